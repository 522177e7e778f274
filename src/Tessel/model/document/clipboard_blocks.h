#pragma once
// The byte layouts of the five clipboard formats, built from and read into
// model objects. The commands that add what a paste read to the document
// come with the edit commands.
//
// Instance: counted element block of the elements the instances use, u16
// instance count, the instance records. Scene and Bkgnd Scene: u32 kind (0
// main, 1 background), counted element block, the scene record. Effect: the
// effect record. Sound: u32 byte count and the bytes of the sound element's
// id (three u32) and record (character id 1), then the scene sound record.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/document/element_block.h"
#include "platform/storage/storage.h"

class CEffectInstance;
class CInstance;
class CMovie;
class CSceneBase;
class CSceneSound;

using ClipboardBlock = std::vector<std::uint8_t>;

HRESULT SaveSceneToBlock(const CSceneBase& scene, ClipboardBlock& out);
// The scene (kind 0 main, otherwise background) and the elements it uses.
// On failure nothing stays allocated.
HRESULT ReadSceneBlock(const ClipboardBlock& block, std::unique_ptr<CSceneBase>& scene, PastedElementList& pasted);

HRESULT CopyInstancesToBlock(const std::vector<CInstance*>& instances, ClipboardBlock& out);
// The instances moved by (dx, dy) twips, and the elements they use.
HRESULT ReadInstancesBlock(const ClipboardBlock& block, std::int32_t dx, std::int32_t dy,
                           std::vector<std::unique_ptr<CInstance>>& instances, PastedElementList& pasted);

HRESULT SaveEffectToBlock(const CEffectInstance& effect, ClipboardBlock& out);
HRESULT ReadEffectBlock(const ClipboardBlock& block, std::unique_ptr<CEffectInstance>& effect);

HRESULT SaveSoundToBlock(const CSceneSound& sound, ClipboardBlock& out);
// The scene sound and its sound element: the document's own when its symbol
// library has one with the id (not owned), else a new one (owned).
HRESULT ReadSoundBlock(const ClipboardBlock& block, std::unique_ptr<CSceneSound>& sound, PastedElement& element);

// "Copy of <name>", or "Copy of <name> <n>" with the first n from 1 that no
// scene of the same kind has (ignoring case).
std::string MakeCopySceneName(const CSceneBase& scene, const CMovie& movie);
// A pasted instance's new name: none for an unnamed instance, else
// "CopyOf_<name>", or "CopyOf_<name>_<n>" with the first n from 1 that the
// scene does not use.
std::string MakePastedInstanceName(const std::string& name, const CSceneBase& scene);
// The same with the test of whether a name is in use.
std::string MakePastedInstanceName(const std::string& name, const std::function<bool(const std::string&)>& taken);
