#pragma once
// The document's edit handlers: Copy, Cut, Paste and Delete routed by the
// focused window, Undo and Redo, z-order, group, break apart, ungroup and
// lock, as a table keyed by command id that the application binds to its
// actions; the clipboard operations behind them; and the insertion of an
// image file, which pasting a bitmap from another program uses.
//
// Every change runs as one undoable command through the stage editor's
// command manager. Clipboard data from other programs is checked before use:
// damage shows a message and changes nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Tessel/model/document/clipboard_blocks.h"

class CCommand;
class CEffectInstance;
class CElement;
class CImageElement;
class CInstance;
class CShapeElement;

// Command ids of the document's edit handlers.
namespace EditCommandId {
constexpr int kUndo = 57643;
constexpr int kRedo = 57644;
constexpr int kBringToFront = 32985;
constexpr int kSendToBack = 32986;
constexpr int kGroup = 32991;
constexpr int kBreakApart = 32992;
constexpr int kBringForward = 33007;
constexpr int kSendBackward = 33008;
constexpr int kUngroup = 33065;
constexpr int kCopy = 57634;
constexpr int kCut = 57635;
constexpr int kPaste = 57637;
constexpr int kDelete = 281;
constexpr int kLock = 33396;
constexpr int kUnlock = 33395;
constexpr int kOpenNewWindow = 32962;
}  // namespace EditCommandId

// A command id's handler and its update rule (whether it is enabled).
struct CDocumentEditHandler {
    void (*handler)() = nullptr;
    bool (*enabled)() = nullptr;
};
const std::map<int, CDocumentEditHandler>& GetDocumentEditHandlers();

enum ClipboardOperation : int { kClipboardCopy = 0, kClipboardCut = 1, kClipboardPaste = 2, kClipboardDelete = 3 };

// Whether the operation is available for the focused window.
bool CanEditClipboard(int operation);
// Each does nothing when its operation is not available.
bool CopyFromFocusedWindow();
void CutFromFocusedWindow();
void PasteToFocusedWindow();
void DeleteFromFocusedWindow();

// Removes the selected instances as one command.
void DeleteSelection();
// Shows the neighbouring scene and removes the current one as one command; a
// main scene only when it is not the only one.
void DeleteCurrentScene();
bool CopyCurrentScene();
void CutCurrentScene();
bool CopySelectionToClipboard();
bool CopyTimelineSound();
bool CopyTimelineEffect();

// Inserts the scene of a Scene or Bkgnd Scene block at the index (past the
// end: appended) with the elements it brings, renamed as a copy, and makes
// it current, as one command.
HRESULT InsertSceneFromGlobal(const ClipboardBlock& block, int index);
// Places the instances of an Instance block moved by (dx, dy) twips on top
// of the current scene, renamed as copies, as one command.
HRESULT PasteInstancesFromGlobal(const ClipboardBlock& block, std::int32_t dx, std::int32_t dy);
// 0 the Scene format, 1 the Bkgnd Scene format; appended to its list.
void PasteScene(int which);
// The same for a Scene or Bkgnd Scene block handed over as it is, not
// through the clipboard.
void PasteScene(const ClipboardBlock& block);
void PasteInstances();
// Imports the CF_DIB picture as an image at the centre of the view.
void PasteDibAsImage();
void PasteTimelineSound();
void PasteTimelineEffect();

// Makes the focused control finish its edit.
void CommitFocusedEdit();
// The instance of the first selected stage object; null without one.
CInstance* GetFirstSelectedInstance();
// The effect selected in the timeline when its selection is an effect.
CEffectInstance* GetSelectedTimelineEffect();

// The centre of the design view in pixels.
void GetViewCentre(std::int32_t& x, std::int32_t& y);
// A view point (x, y) in pixels as stage twips: scaled by 20, then through
// the stage editor's view transform.
void ViewPointToStage(std::int32_t& x, std::int32_t& y);

// Imports the image file and, with a current scene, places a shape of it
// with its centre at the view point (x, y) in pixels, as one command. False
// (after a message) when the file cannot be imported.
bool InsertImage(const std::string& path, std::int32_t x, std::int32_t y, bool ask);
// A rectangle filled with the image's bitmap: the image's pixel size (the
// movie's size for a background) in twips, its top-left corner 7 twips off
// the centre; tiled for a tiled background, else clamped. Null when the
// image has no decoded bitmap.
std::unique_ptr<CShapeElement> CreateImageShape(CImageElement* image, bool clamp, bool background);

// A BMP file of a packed device-independent bitmap: the file header and the
// block. False when the block is not a bitmap with a 40-byte header whose
// colour table and masks fit inside it.
bool MakeBitmapFileFromDib(const ClipboardBlock& dib, ClipboardBlock& file);
