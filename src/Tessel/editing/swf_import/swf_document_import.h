#pragma once
// SWF movies and vector drawings entering the document: File > Import of an
// SWF (as a whole movie clip, or shown as parts in the resource explorer)
// and the insertion of WMF, EMF, SVG and Illustrator drawings, which are
// converted into a temporary SWF first. Each insertion is one undoable
// command; a failure shows its message and adds nothing.

#include <cstdint>
#include <memory>
#include <string>

class CConversionStop;
class CElement;
class CLibrary;
class CMovieClipElement;
class CSwfReader;

// The reading and converting of these run on a worker thread while the
// window waits in a progress window (shown once the work takes a moment),
// whose Cancel stops them with nothing added and no message; the document
// changes on the calling thread only, at the end.

// Asks how to import the SWF file, imports it and reports; false when the
// file does not exist, the user cancels or the import fails.
bool ImportSwf(const std::string& path);
// Imports the whole movie as one movie clip centred on its origin and, with
// a current scene, places it at the view centre.
bool ImportSwfAsMovieClip(const std::string& path);
// Converts the drawing by its extension and inserts it at the view point
// (x, y) in pixels.
bool InsertVectorFile(const std::string& path, std::int32_t x, std::int32_t y);

// The Import SWF question (dialog 455): parse the file into parts, or take
// it as one movie clip. The application installs one over its dialog;
// tests install one that records.
enum class SwfImportMethod { kCancel = -1, kParts = 0, kWholeClip = 1 };
class ISwfImportQuestion {
public:
    virtual ~ISwfImportQuestion() = default;
    virtual SwfImportMethod AskImportMethod(const std::string& path) = 0;
};
// Null: no question can be asked, and File > Import of an SWF cancels.
// Process-wide: File > Import and canvas drops reach the SWF import, which
// lies below the windows; the application host installs the question once
// at start-up.
void SetSwfImportQuestion(ISwfImportQuestion* question);
ISwfImportQuestion* GetSwfImportQuestion();

// The resource explorer's side of "parse the file and import the parts":
// shows its panel and selects the file, parsed, in its folder tree.
// kNoItem when the tree has no item for the file (without a browser
// installed, no tree has it); kNotParsed when the parse failed, after its
// own message with the reason, or was stopped; kEmpty when the movie parsed
// but holds nothing the panel lists.
enum class SwfPartsShown { kShown, kNoItem, kNotParsed, kEmpty };
class ISwfPartsBrowser {
public:
    virtual ~ISwfPartsBrowser() = default;
    virtual SwfPartsShown ShowSwfParts(const std::string& path) = 0;
};
// Process-wide: as SetSwfImportQuestion; the browser is the explorer panel,
// installed once at start-up by the application host.
void SetSwfPartsBrowser(ISwfPartsBrowser* browser);

// Converts a WMF, EMF, SVG or Illustrator drawing (by the source's lower-case
// extension, dot included) into an SWF file at target; negative on failure,
// with reason set to a sentence that tells the user why. On success reason
// is empty, or says what of the drawing came in otherwise than it shows. The application
// installs the vector import's converters (vector_file_converter.h); until
// one is installed every vector file fails to insert. Convert runs on a
// worker thread while the window waits, and ends early, negative and with
// no target left behind, once stop (when given) is requested.
class IVectorConverter {
public:
    virtual ~IVectorConverter() = default;
    virtual int Convert(const std::string& extension, const std::string& source, const std::string& target,
                        int flags, std::string& reason, const CConversionStop* stop) = 0;
};
// Process-wide: as SetSwfImportQuestion; the application host installs its
// converter once at start-up.
void SetVectorConverter(IVectorConverter* converter);

// The flags the insertion hands every converter.
inline constexpr int kVectorConvertFlags = 70;

// One SWF movie imported into a library of its own and a movie clip for
// its main timeline, as the document imports take it. The library has the
// document's hooks; it was the serialization context's library while the
// import ran, and the context has its own library back now.
struct CImportedSwf {
    std::unique_ptr<CLibrary> library;
    std::unique_ptr<CMovieClipElement> clip;
    CImportedSwf();
    ~CImportedSwf();
    CImportedSwf(CImportedSwf&&) noexcept;
    CImportedSwf& operator=(CImportedSwf&&) noexcept;
};
// Imports the parsed movie; false, with nothing left behind, when the
// reader's cancel flag stops it.
bool ImportParsedSwf(CSwfReader& reader, CImportedSwf& out);
// Lays an imported text out again through the text editor core, so that it
// is held as the document's own rich text, and updates its bounds; other
// elements are left alone.
void LayOutImportedText(CElement* element);
