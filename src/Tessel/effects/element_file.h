#pragma once
// Element files: the library files of shapes (".zvs"), buttons (".zvb") and
// movie clips (".zvm"). A compound file whose root storage holds one object
// of the object model (its class id and its own storage form) and the
// optional streams of CElementFileInfo ("Desc", "Trans") and "Elm", the
// placed instance's data: u16 version 1; a byte block (u32 count and bytes)
// holding name, transform centre x and y, ActionScript, colour mode, fade
// colour, mask and expanded; u32 effect count and the effect records; the
// common parameters as an object. A shape may also come as the plain file
// of the object model's shape.
//
// An element file may hold only the object model's element classes; every
// count and length is checked against the stream before anything is
// allocated.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/effects/element_file_info.h"
#include "TesselCom/tesselcom.h"

class CElement;
class CInstance;

inline constexpr std::uint16_t kElementDataVersion = 1;

// Writes the object into a new compound file through its storage
// persistence, then the parts the info names. E_POINTER for a null object,
// E_NOINTERFACE when it has no storage persistence.
HRESULT WriteObjectFile(IUnknown* object, const std::filesystem::path& path, const CElementFileInfo& info);
// The same compound file as bytes, made in memory.
HRESULT WriteObjectFileBytes(IUnknown* object, const CElementFileInfo& info, std::vector<std::uint8_t>& bytes);
// Reads the object of an element file (or of a plain shape file, which
// gives flags 0) and the parts the info's flags name. E_POINTER for a null
// output; REGDB_E_CLASSNOTREG for a class id that names no element class of
// the object model.
HRESULT ReadObjectFile(const std::filesystem::path& path, ITSL_Object** object, CElementFileInfo& info);

// Adds a description to an element file.
HRESULT WriteDescription(const std::filesystem::path& path, const std::string& text);
// The object and the description (up to 1024 bytes) of an element file.
HRESULT ReadDescription(const std::filesystem::path& path, ITSL_Object** object, std::string& text);

// The instance's element, transform, placed data and effects as an element
// file.
HRESULT SaveInstanceToFile(const CInstance& instance, const std::filesystem::path& path);
// Makes the file's object the instance's element and, when the file holds
// the placed data whole, takes over its transform, name, script, colours,
// mask and effects (appended). Without that data, or with any of it
// damaged, the instance keeps its own values and the object is prepared as
// a fresh placement. E_UNEXPECTED for an object that is not a shape, button
// or movie clip. The elements the conversion made are appended to created
// (the caller adds them to the library); on failure none are.
HRESULT LoadInstanceFromFile(CInstance& instance, const std::filesystem::path& path,
                             std::vector<std::unique_ptr<CElement>>& created);

// The type name string and the extension of an element kind that can be
// saved as a file; false for other kinds.
bool GetElementFileKind(const CElement* element, std::string& typeName, std::string& extension);
