/*
 * Exports a movie as a page-flip book: the first scene becomes the front cover, the last the back
 * cover, and the scenes between them content pages, with optional index pages of thumbnails.
 * AlbumExportThreadProc computes the layout and drives one CAlbumExportRun through its steps,
 * whose order matters: the holder and page shape must exist before pages are made, and the script
 * must be read before it is filled in. Page clips gather on one frame of a holder clip, which then
 * goes on the main timeline ahead of the frame with the book script and the navigation buttons.
 * The thumbnail paints are shared through a global that is filled before the worker runs and
 * released at its end.
 */
#include "Tessel/export/album_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/export/album_template.h"
#include "Tessel/export/effect_building.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_thread.h"
#include "Tessel/export/frame_composition.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "Tessel/swf/render/image_source.h"
#include "platform/com/runtime.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kTemplateFailedMessage = 461;
// Begin and end enclose a call as the body of a release handler, between a pair of marker
// comments.
constexpr const char* kEventBegin = "//{{TESSEL_EVENT\r\non(release)\r\n{\r\n";
constexpr const char* kEventEnd = "\r\n}\r\n//}}TESSEL_EVENT\r\n";
// Index b here goes with kNavigationOffsets[b] and kAlbumButtonFiles[b] in AddNavigation, so the
// three tables must keep the same order: first, previous, next, last.
constexpr const char* kNavigationCalls[4] = {"_root.FirstPage();", "_root.PrevPage();", "_root.NextPage();",
                                             "_root.LastPage();"};
// Twips from the middle of the stage, 20 to a pixel: -3600 puts the first button 180 pixels left
// of the centre.
constexpr int kNavigationOffsets[4] = {-3600, -1200, 1400, 3800};
constexpr int kThumbnailPixels = 26;
constexpr int kThumbnailJpegQuality = 90;
// Guards the growth of an entry's leading dots when text has no width.
constexpr int kMostEntryDots = 200;

const CMatrix kIdentityMatrix;
const CCxform kIdentityCxform;

// The paints the thumbnails are drawn with, copied on the user-interface
// thread before the worker starts (the window may repaint from the same
// groups meanwhile); the worker lets them go when it ends.
std::unique_ptr<CPaintCopies> g_thumbnailPaints;

std::string ButtonEvent(const std::string& call) { return kEventBegin + call + kEventEnd; }

// Key frames hold 16-bit numbers. Clamping keeps 70000 from wrapping round to 4464; it becomes
// 65535, and a negative frame becomes 0.
std::uint16_t ToFrame(int frame) { return static_cast<std::uint16_t>(std::clamp(frame, 0, 0xFFFF)); }

// Creates the action element only when the slot is empty. One that is already there keeps its
// source text and just changes kind, so callers either replace the text with SetSource or append
// to it.
CActionElement* NewActions(std::unique_ptr<CActionElement>& actions, std::uint8_t kind) {
    if (!actions) actions = std::make_unique<CActionElement>();
    actions->actionKind = kind;
    return actions.get();
}

// A one-key-frame layer (0, 1) at the end of the timeline.
CKeyFrame* AddSingleFrameLayer(CTimeline& timeline, CLayer** added = nullptr) {
    auto layer = std::make_unique<CLayer>();
    CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    // The timeline owns the layer from here on; the layer and key frame handed back are borrowed
    // pointers into it.
    CLayer* raw = timeline.AddLayer(std::move(layer));
    if (added) *added = raw;
    return keyFrame;
}

std::unique_ptr<CFillStyle> SolidFill(CRGBA color) {
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = color;
    return fill;
}

// Scales a shape drawn for a page of 160 x 215 pixels to the page.
void ScaleTemplateShape(CShapeElement& shape, int pageWidth, int pageHeight) {
    // The factors are 1/160 and 1/215, so a page of 320 x 430 pixels scales by 2 both ways. The
    // axes are independent, and a page of other proportions stretches the art.
    const float sx = static_cast<float>(pageWidth) * 0.00625f;
    const float sy = static_cast<float>(pageHeight) * 0.0046511628f;
    const CMatrix scale(sx, sy, 0.0f, 0.0f, 0, 0);
    // Results are cut towards zero to whole units: 3 scaled by 1.5 gives 4.
    auto x = [sx](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * sx); };
    auto y = [sy](std::int32_t v) { return static_cast<std::int32_t>(static_cast<float>(v) * sy); };
    // Gradients and bitmaps are positioned by their own matrices, so these must be scaled with the
    // outline, or the paint would keep its old size inside the resized shape. Solid fills have
    // nothing to scale.
    for (auto& fill : shape.fillStyles) {
        if (!fill) continue;
        if (fill->IsGradient()) {
            CMatrix out;
            fill->gradientMatrix.Concat(out, scale);
            fill->gradientMatrix = out;
        } else if (fill->IsBitmap()) {
            CMatrix out;
            fill->bitmapMatrix.Concat(out, scale);
            fill->bitmapMatrix = out;
        }
    }
    for (auto& record : shape.records) {
        // A move holds a position and the edges hold differences. As the scaling is about the
        // origin, the same factors serve for both. A style change without a move has no
        // coordinates to touch.
        if (auto* change = dynamic_cast<CStyleChangeRecord*>(record.get()); change && change->hasMoveTo) {
            change->moveX = x(change->moveX);
            change->moveY = y(change->moveY);
        } else if (auto* line = dynamic_cast<CStraightEdgeRecord*>(record.get())) {
            line->deltaX = x(line->deltaX);
            line->deltaY = y(line->deltaY);
        } else if (auto* curve = dynamic_cast<CCurvedEdgeRecord*>(record.get())) {
            curve->controlDeltaX = x(curve->controlDeltaX);
            curve->controlDeltaY = y(curve->controlDeltaY);
            curve->anchorDeltaX = x(curve->anchorDeltaX);
            curve->anchorDeltaY = y(curve->anchorDeltaY);
        }
    }
    shape.bounds = CElementRect{x(shape.bounds.left), y(shape.bounds.top), x(shape.bounds.right),
                                y(shape.bounds.bottom)};
    // An outline built earlier still describes the unscaled records, so it is rebuilt. A shape
    // without one is left without.
    if (GetElementOutline(&shape).IsSet()) {
        FreeElementOutline(&shape);
        BuildElementOutline(nullptr, &shape);
    }
}

// The run of one album export: the SWF export's library handling, the
// pages of the book and what the template adds.
class CAlbumExportRun : public CSwfExportRun {
public:
    CAlbumExportRun(CMovie& movie, CSymbolLibrary* symbols, CDlgProgress* dialog, const AlbumLayout& layout,
                    fs::path folder)
        : CSwfExportRun(movie, symbols, dialog), m_layout(layout), m_folder(std::move(folder)) {}
    // FreeOutlines empties its list, so after the worker's own call this does nothing; it matters
    // when an exception ends the run early.
    ~CAlbumExportRun() { FreeOutlines(); }

    // Each false after message 461.
    bool LoadGraphics();
    bool ReadScript();
    bool AddNavigation();

    void AddBackgroundMusic(const CAlbumFlipInfo& info);
    void MakeHolderAndPageShape();
    void MakePages();
    void AddBookScript(const CAlbumFlipInfo& info);
    void AddPreloaderLayer();
    void AddHolderLayer();
    void FreeOutlines() {
        for (CElement* element : m_outlined) FreeElementOutline(element);
        m_outlined.clear();
    }

private:
    // Loads the element file into a temporary instance and adds what it
    // made to the library; the instance's element, or null after 461.
    CElement* LoadTemplateFile(const fs::path& path, std::vector<CElement*>* made = nullptr);
    // The page number goes into the linkage names of the scene's sounds. A cover gets the page
    // shape inside this timeline, whereas a content page gets it later in AssemblePage.
    std::unique_ptr<CTimeline> ContentTimeline(const CScene& scene, int page, bool frontCover, bool cover);
    void AddInstance(CTimeline& timeline, CInstance& instance, bool frontCover);
    void AddBackground(CTimeline& timeline, const CScene& scene);
    void AddSceneSound(CTimeline& timeline, const CSceneSound& sound, int page, int index);
    void AssemblePage(std::unique_ptr<CTimeline> content, int page, int contentIndex);
    void AddBlankPage(int page);
    // A new page clip that owns the timeline, exported as "page<n>" and
    // placed on the holder.
    void AddPageClip(std::unique_ptr<CTimeline> timeline, int page);
    // Moves a matrix from the movie's top-left origin to the centre origin used by the page clips.
    CMatrix PageMatrix(const CMatrix& matrix) const;
    CElement* AddText(const std::u16string& text);
    std::unique_ptr<CTimeline> ThumbnailTimeline(const CScene& scene);
    CElement* MakeThumbnailShape(const CScene& scene, std::unique_ptr<CTimeline> thumbnail);
    // Consumes the thumbnails: each timeline is moved out into a library clip as its entry is
    // made.
    void MakeIndexPages(std::vector<std::unique_ptr<CTimeline>>& thumbnails,
                        const std::vector<const CScene*>& contentScenes);

    AlbumLayout m_layout;
    fs::path m_folder;
    // The template's script as read, before AddBookScript fills in the album's values.
    std::string m_script;
    // One shape shared by the pages as background and as mask; it is registered as a temporary
    // element, and this is a borrowed pointer.
    CElement* m_pageShape = nullptr;
    // Owned here while pages are added, then moved into the holder clip by AddHolderLayer.
    std::unique_ptr<CTimeline> m_holderTimeline;
    // The holder's second key frame, which lies inside m_holderTimeline and receives the page
    // clips and page sounds.
    CKeyFrame* m_holderFrame = nullptr;
    // Texts whose content this run built.
    std::vector<CElement*> m_outlined;
};

CElement* CAlbumExportRun::LoadTemplateFile(const fs::path& path, std::vector<CElement*>* made) {
    return LoadElementFile(path, made);
}

bool CAlbumExportRun::LoadGraphics() {
    std::vector<CElement*> made;
    if (!LoadTemplateFile(m_folder / kAlbumGraphicsFile, &made)) return false;
    // The file can yield elements of several kinds; the type code is tested first because the
    // static_cast is valid for shapes only.
    for (CElement* element : made)
        if (element->typeCode == ElementType::kShape)
            ScaleTemplateShape(static_cast<CShapeElement&>(*element), m_layout.pageWidth, m_layout.pageHeight);
    return true;
}

bool CAlbumExportRun::ReadScript() {
    std::optional<std::string> script;
    // An empty folder is not joined with the file name, since the result would be a relative path
    // looked up in the current directory. It ends in the same message as an unreadable file.
    if (!m_folder.empty()) script = ReadAlbumScriptFile(m_folder / kAlbumScriptFile);
    if (!script) {
        ShowMessage(LoadStringId(kTemplateFailedMessage), MessageBoxType::Error);
        return false;
    }
    m_script = std::move(*script);
    return true;
}

// Works on a clone, so the linkage settings do not reach the document's own sound. The identifier
// must stay "sound", the name that AddBookScript attaches in the script it appends.
void CAlbumExportRun::AddBackgroundMusic(const CAlbumFlipInfo& info) {
    if (!info.backgroundSound) return;
    std::unique_ptr<CElement> sound = info.backgroundSound->Clone();
    if (!sound) return;
    sound->linkageKind = 1;
    sound->exportInFirstFrame = true;
    sound->linkageIdentifier = "sound";
    AddTemporaryElement(std::move(sound));
}

void CAlbumExportRun::MakeHolderAndPageShape() {
    m_holderTimeline = std::make_unique<CTimeline>();
    auto layer = std::make_unique<CLayer>();
    CKeyFrame* first = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    // The stop keeps the holder on its empty first frame. The pages sit on the second, where they
    // are part of the file without being shown by the holder itself.
    NewActions(first->frameActions, CActionElement::kFrame)->SetSource("stop();");
    m_holderFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(1, 1), 1, false);
    m_holderTimeline->AddLayer(std::move(layer));

    const CRGBA grey(150, 150, 150, 255);
    // Sizes are in twips, 20 to a pixel. The rectangle is centred on the origin, which is why
    // PageMatrix shifts the contents by half a page.
    m_pageShape = AddTemporaryElement(MakeCentredRectangle(m_layout.pageWidth * 20, m_layout.pageHeight * 20,
                                                           SolidFill(CRGBA(255, 255, 255, 255)), &grey));
}

// On a page of 550 x 400 pixels the shift is 5500 and 4000 twips, so an instance at (1000, 1000)
// goes to (-4500, -3000). Only the translation changes; scale and rotation stay.
CMatrix CAlbumExportRun::PageMatrix(const CMatrix& matrix) const {
    CMatrix moved = matrix;
    moved.translateX -= (m_layout.pageWidth * 20) / 2;
    moved.translateY -= (m_layout.pageHeight * 20) / 2;
    return moved;
}

// Puts one instance on a layer of its own. Scripts and instance names need something that can
// carry them, so a bare shape or image is wrapped in a one-element clip when the conditions below
// call for it.
void CAlbumExportRun::AddInstance(CTimeline& timeline, CInstance& instance, bool frontCover) {
    CKeyFrame* keyFrame = AddSingleFrameLayer(timeline);
    CElement* element = instance.element;
    const bool hasScript = !instance.actionScript.empty();
    const CMatrix matrix = PageMatrix(instance.matrix);
    CPlacement* placement = nullptr;
    if (instance.builtTimeline) {
        // The effect plays inside the page, however the instance loops.
        placement = keyFrame->AddPlacement(BorrowEffectTimeline(instance), matrix, kIdentityCxform, 0, nullptr);
        placement->instanceName = instance.name;
        // What is placed here is a timeline, whatever the element was, so the script goes in as
        // clip events.
        if (hasScript) NewActions(placement->clipActions, CActionElement::kClipEvent)->SetSource(instance.actionScript);
        return;
    }
    // A button takes button events; the other placed kinds take clip events.
    const std::uint8_t kind = IsButtonElement(element) ? CActionElement::kButton : CActionElement::kClipEvent;
    if (frontCover) {
        const bool plain = !IsButtonElement(element) && !IsClipElement(element) && !IsComponentElement(element) && !IsEditTextElement(element);
        // An edit text can bear an instance name itself, so a name alone does not get it wrapped;
        // a script does. Components are never wrapped here but go through PlaceComponent.
        if (element && ((plain && (hasScript || !instance.name.empty())) || (IsEditTextElement(element) && hasScript))) {
            CMovieClipElement* wrapper =
                AddTemporaryClip(std::make_unique<CMovieClipElement>(element, kIdentityMatrix, kIdentityCxform));
            placement = keyFrame->AddPlacement(wrapper, matrix, instance.cxform, 0, nullptr);
        } else if (IsComponentElement(element)) {
            placement = PlaceComponent(*keyFrame, element, matrix, instance.cxform);
        } else {
            placement = keyFrame->AddPlacement(element, matrix, instance.cxform, 0, nullptr);
        }
        placement->instanceName = instance.name;
        // After a component's event code.
        if (hasScript) {
            CActionElement* actions = placement->clipActions.get();
            if (!actions) actions = NewActions(placement->clipActions, kind);
            actions->actionKind = kind;
            // Appended instead of set, because PlaceComponent may already have put event code on
            // the placement, and SetSource would lose it.
            actions->sourceText += instance.actionScript;
        }
        return;
    }
    if (element && !IsButtonElement(element) && !IsClipElement(element) && (!element->name.empty() || hasScript)) {
        CMovieClipElement* wrapper =
            AddTemporaryClip(std::make_unique<CMovieClipElement>(element, kIdentityMatrix, kIdentityCxform));
        placement = keyFrame->AddPlacement(wrapper, matrix, instance.cxform, 0, nullptr);
    } else {
        placement = keyFrame->AddPlacement(element, matrix, instance.cxform, 0, nullptr);
    }
    placement->instanceName = instance.name;
    if (hasScript) NewActions(placement->clipActions, kind)->SetSource(instance.actionScript);
}

// The caller has checked that the scene has a background with content. The placement comes from
// the background itself, computed for the movie's size, and the name and script come from the
// content.
void CAlbumExportRun::AddBackground(CTimeline& timeline, const CScene& scene) {
    CInstance& content = *scene.background->GetContent();
    CMatrix matrix = PageMatrix(scene.background->ComputeMatrix(m_movie.width, m_movie.height));
    const CCxform cxform = scene.background->GetCxform();
    CKeyFrame* keyFrame = AddSingleFrameLayer(timeline);
    CElement* element = content.element;
    const bool hasScript = !content.actionScript.empty();
    const bool hasEffects = content.builtTimeline != nullptr;
    CPlacement* placement = nullptr;
    if (hasEffects) {
        placement = keyFrame->AddPlacement(BorrowEffectTimeline(content), matrix, cxform, 0, nullptr);
    } else if (element && !IsButtonElement(element) && !IsClipElement(element) && (hasScript || !content.name.empty())) {
        CMovieClipElement* wrapper =
            AddTemporaryClip(std::make_unique<CMovieClipElement>(element, kIdentityMatrix, kIdentityCxform));
        placement = keyFrame->AddPlacement(wrapper, matrix, cxform, 0, nullptr);
    } else {
        placement = keyFrame->AddPlacement(element, matrix, cxform, 0, nullptr);
    }
    placement->instanceName = content.name;
    if (hasScript) {
        // With effects a timeline is placed, so even a button element takes clip events then; only
        // a button placed directly takes button events.
        const std::uint8_t kind =
            !hasEffects && IsButtonElement(element) ? CActionElement::kButton : CActionElement::kClipEvent;
        NewActions(placement->clipActions, kind)->SetSource(content.actionScript);
    }
}

// Makes two things: an exported copy of the sound on the holder, and on the page a small clip
// whose script asks for that sound by page and index.
void CAlbumExportRun::AddSceneSound(CTimeline& timeline, const CSceneSound& sound, int page, int index) {
    CElement* source = sound.soundInfo ? sound.soundInfo->sound : nullptr;
    if (!source) return;
    // A copy of the sound for each page it plays on: one element has one
    // linkage name, and the document's own sound keeps its settings.
    std::unique_ptr<CElement> copy = source->Clone();
    if (!copy) return;
    copy->linkageKind = 1;
    copy->exportInFirstFrame = false;
    // Sound 0 of page 3 is "sound3_0", and its trigger calls _root.addSound(3,0). Both are built
    // from the same two numbers and must stay in step.
    copy->linkageIdentifier = "sound" + std::to_string(page) + "_" + std::to_string(index);
    CElement* exported = AddTemporaryElement(std::move(copy));
    // The sound is not exported in the first frame, so it has to be placed on some frame to get
    // into the file; the holder's page frame serves for that.
    m_holderFrame->AddPlacement(exported, kIdentityMatrix, kIdentityCxform, 0, nullptr);

    // The trigger starts the sound at its frame of the page.
    const int start = std::clamp<std::int32_t>(sound.startFrame, 0, 0xFFFE);
    auto trigger = std::make_unique<CTimeline>();
    auto layer = std::make_unique<CLayer>();
    // For a start of 5 an empty key frame covers frames 0 to 4 and the call sits on frame 5. A
    // start of 0 needs no lead-in, and a frame of length zero is avoided.
    if (start >= 1) layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, ToFrame(start)), 0, false);
    CKeyFrame* call = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(ToFrame(start), 1), start, false);
    // Without the stop the trigger clip would loop and ask for the sound again on each pass.
    NewActions(call->frameActions, CActionElement::kFrame)
        ->SetSource("_root.addSound(" + std::to_string(page) + "," + std::to_string(index) + ");stop();");
    trigger->AddLayer(std::move(layer));
    auto clip = std::make_unique<CMovieClipElement>();
    clip->SetTimeline(std::move(trigger));
    CMovieClipElement* triggerClip = AddTemporaryClip(std::move(clip));
    AddSingleFrameLayer(timeline)->AddPlacement(triggerClip, kIdentityMatrix, kIdentityCxform, 0, nullptr);
}

std::unique_ptr<CTimeline> CAlbumExportRun::ContentTimeline(const CScene& scene, int page, bool frontCover,
                                                            bool cover) {
    const SceneParts parts = GatherSceneParts(scene);
    auto timeline = std::make_unique<CTimeline>();
    // The first layer added lies on top, so the instances go in from last to first. The background
    // follows below them, and on a cover the page shape comes last, behind everything.
    for (auto it = parts.instances.rbegin(); it != parts.instances.rend(); ++it)
        AddInstance(*timeline, **it, frontCover);
    if (scene.background && scene.background->GetContent()) AddBackground(*timeline, scene);
    for (std::size_t i = 0; i < parts.sounds.size(); ++i)
        AddSceneSound(*timeline, *parts.sounds[i], page, static_cast<int>(i));
    if (cover) AddSingleFrameLayer(*timeline)->AddPlacement(m_pageShape, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    return timeline;
}

// Builds text in 180-twip (9-point) type and remembers it in m_outlined, so that FreeOutlines can
// drop its outline when the run ends. Null when no text could be made; callers then leave the text
// out.
CElement* CAlbumExportRun::AddText(const std::u16string& text) {
    const CTextFormat format("Arial Black", 180, 0, 0, 0, 0, 0, "", "");
    std::unique_ptr<CRichTextElement> made = MakeSampleText(text, format);
    if (!made) return nullptr;
    CElement* raw = AddTemporaryElement(std::move(made));
    m_outlined.push_back(raw);
    return raw;
}

void CAlbumExportRun::AddPageClip(std::unique_ptr<CTimeline> timeline, int page) {
    auto clip = std::make_unique<CMovieClipElement>();
    clip->SetTimeline(std::move(timeline));
    clip->linkageKind = 1;
    clip->exportInFirstFrame = false;
    clip->linkageIdentifier = "page" + std::to_string(page);
    CMovieClipElement* raw = AddTemporaryClip(std::move(clip));
    // The clip is not exported in the first frame either, so this placement is what brings it into
    // the file.
    m_holderFrame->AddPlacement(raw, kIdentityMatrix, kIdentityCxform, 0, nullptr);
}

// Layers a page from the top: the mask, the page number, the content clipped by the mask, and the
// page shape. A contentIndex of -1 marks a cover, which has no number and already carries the page
// shape in its content.
void CAlbumExportRun::AssemblePage(std::unique_ptr<CTimeline> content, int page, int contentIndex) {
    auto timeline = std::make_unique<CTimeline>();
    CLayer* layer = nullptr;
    CMovieClipElement* mask =
        AddTemporaryClip(std::make_unique<CMovieClipElement>(m_pageShape, kIdentityMatrix, kIdentityCxform));
    AddSingleFrameLayer(*timeline, &layer)->AddPlacement(mask, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    // Marks the layer as a mask, so content that reaches past the page edge is cut off instead of
    // showing over the facing page or the stage.
    layer->mask = 1;
    layer->masked = 0;
    const bool contentPage = contentIndex >= 0;
    if (contentPage) {
        const std::string number = std::to_string(contentIndex + 1);
        if (CElement* text = AddText(std::u16string(number.begin(), number.end()))) {
            const int halfWidth = m_layout.pageWidth / 2;
            // Numbers sit 20 pixels in from one side edge, alternating between right and left so
            // that neighbouring pages mirror each other. On a page 360 pixels wide, index 0 gets
            // (180 - 20) * 20 = 3200 and index 1 gets -3200.
            const int x = contentIndex % 2 == 0 ? (halfWidth - 20) * 20 : (20 - halfWidth) * 20;
            // For a page 500 pixels high this is 250 * 20 - 400 = 4600, which is 20 pixels above
            // the bottom edge.
            const int y = (m_layout.pageHeight / 2) * 20 - 400;
            AddSingleFrameLayer(*timeline)->AddPlacement(text, CMatrix(1, 1, 0, 0, x, y), kIdentityCxform, 0, nullptr);
        }
    }
    auto clip = std::make_unique<CMovieClipElement>();
    // Nesting the content in a clip puts all of its layers under the mask through a single masked
    // layer.
    clip->SetTimeline(std::move(content));
    CMovieClipElement* contentClip = AddTemporaryClip(std::move(clip));
    AddSingleFrameLayer(*timeline, &layer)->AddPlacement(contentClip, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    layer->mask = 0;
    layer->masked = 1;
    if (contentPage)
        AddSingleFrameLayer(*timeline)->AddPlacement(m_pageShape, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    AddPageClip(std::move(timeline), page);
}

void CAlbumExportRun::AddBlankPage(int page) {
    auto timeline = std::make_unique<CTimeline>();
    AddSingleFrameLayer(*timeline)->AddPlacement(m_pageShape, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    AddPageClip(std::move(timeline), page);
}

// The still counterpart of ContentTimeline: it places the elements in the same stacking order but
// leaves out scripts, names, sounds, effects and wrapper clips.
std::unique_ptr<CTimeline> CAlbumExportRun::ThumbnailTimeline(const CScene& scene) {
    const SceneParts parts = GatherSceneParts(scene);
    auto timeline = std::make_unique<CTimeline>();
    for (auto it = parts.instances.rbegin(); it != parts.instances.rend(); ++it) {
        CKeyFrame* keyFrame = AddSingleFrameLayer(*timeline);
        // An instance without an element leaves its layer empty.
        if ((*it)->element)
            keyFrame->AddPlacement((*it)->element, PageMatrix((*it)->matrix), (*it)->cxform, 0, nullptr);
    }
    if (scene.background && scene.background->GetContent() && scene.background->GetContent()->element)
        AddSingleFrameLayer(*timeline)->AddPlacement(
            scene.background->GetContent()->element,
            PageMatrix(scene.background->ComputeMatrix(m_movie.width, m_movie.height)),
            scene.background->GetCxform(), 0, nullptr);
    return timeline;
}

// Renders the first frame of the scene into a small square, packs it as a JPEG image and returns a
// square shape filled with it.
CElement* CAlbumExportRun::MakeThumbnailShape(const CScene& scene, std::unique_ptr<CTimeline> thumbnail) {
    // The clip of the thumbnail goes into the library with the rest.
    auto clip = std::make_unique<CMovieClipElement>();
    clip->SetTimeline(std::move(thumbnail));
    AddTemporaryClip(std::move(clip));

    // The page drawn small, with private copies of the paints: the window
    // may repaint the same elements meanwhile.
    CFrameComposer composer(m_movie, kThumbnailPixels, kThumbnailPixels, g_thumbnailPaints.get());
    composer.DrawFrame(scene, 0);
    const CPixelBuffer& picture = composer.GetPixels();
    std::vector<std::uint8_t> argb;
    argb.reserve(static_cast<std::size_t>(picture.width) * picture.height * 4);
    // Rows are emitted from the last to the first, each one left to right, with the bytes of a
    // pixel in the order alpha, red, green, blue.
    for (int row = picture.height - 1; row >= 0; --row) {
        for (int column = 0; column < picture.width; ++column) {
            std::uint32_t pixel = picture.pixels[static_cast<std::size_t>(row) * picture.width + column];
            // A page without a background colour is white.
            const std::uint32_t alpha = pixel >> 24;
            // Blends a channel over white: alpha 0 gives 255, alpha 255 gives the channel itself,
            // and black at alpha 128 gives 255 * 127 / 255 = 127. The stored alpha is therefore a
            // constant 255.
            auto over = [alpha](std::uint32_t c) { return (c * alpha + 255 * (255 - alpha)) / 255; };
            argb.push_back(255);
            argb.push_back(static_cast<std::uint8_t>(over((pixel >> 16) & 0xFF)));
            argb.push_back(static_cast<std::uint8_t>(over((pixel >> 8) & 0xFF)));
            argb.push_back(static_cast<std::uint8_t>(over(pixel & 0xFF)));
        }
    }
    std::vector<std::uint8_t> jpeg;
    WriteBitmapAsJpeg(32, picture.width, picture.height, argb.data(), argb.size(), nullptr, 0, jpeg,
                      kThumbnailJpegQuality);

    auto fill = std::make_unique<CFillStyle>(CFillStyle::kClippedBitmap);
    // An empty result means that the encoding failed. The square is still returned, just without a
    // bitmap, so the index entry keeps its place and its button.
    if (!jpeg.empty()) {
        auto image = std::make_unique<CImageElement>();
        // The image element takes over its buffer, so the bytes are copied out of the vector,
        // which ends with this method.
        auto bytes = std::make_unique<std::uint8_t[]>(jpeg.size());
        std::copy(jpeg.begin(), jpeg.end(), bytes.get());
        image->SetImageData(std::move(bytes), static_cast<std::int32_t>(jpeg.size()), CImageElement::kFormatJpeg);
        image->width = static_cast<std::uint16_t>(picture.width);
        image->height = static_cast<std::uint16_t>(picture.height);
        image->bitsPerPixel = 24;
        fill->bitmap = AddTemporaryElement(std::move(image));
    }
    // One picture pixel a pixel, the picture's corner at the square's.
    const int side = kThumbnailPixels * 20;
    // The square is 26 * 20 = 520 twips wide, so the bitmap's corner goes to -260, -260 and each
    // bitmap pixel covers 20 twips.
    fill->bitmapMatrix = CMatrix(20.0f, 20.0f, 0.0f, 0.0f, -(side / 2), -(side / 2));
    return AddTemporaryElement(MakeCentredRectangle(side, side, std::move(fill), nullptr));
}

// Fills the index pages with rows made of a thumbnail, a dotted leader and a page number; each row
// is a button that turns to its content page.
void CAlbumExportRun::MakeIndexPages(std::vector<std::unique_ptr<CTimeline>>& thumbnails,
                                     const std::vector<const CScene*>& contentScenes) {
    const AlbumLayout& l = m_layout;
    const CTextFormat format("Arial Black", 180, 0, 0, 0, 0, 0, "", "");
    for (int j = 0; j < l.indexPages; ++j) {
        auto timeline = std::make_unique<CTimeline>();
        const int first = j * l.rows;
        // The last index page may be partly filled: with 25 content pages and 11 rows, page j = 2
        // starts at entry 22 and holds min(11, 25 - 22) = 3.
        const int count = std::min(l.rows, l.contentCount - first);
        for (int m = first; m < first + count; ++m) {
            // Rows are 800 twips (40 pixels) apart, the same pitch ComputeAlbumLayout uses to
            // count them. On a page 500 pixels high the first row starts at 400 - 5000 = -4600 and
            // the second at -3800.
            const int y = 400 - (l.pageHeight / 2) * 20 + 800 * (m - first);
            const int x = 700 - (l.pageWidth / 2) * 20;
            CElement* thumbnail =
                MakeThumbnailShape(*contentScenes[static_cast<std::size_t>(m)], std::move(thumbnails[m]));

            const std::string number = std::to_string(m + 1);
            std::u16string entry = u"     " + std::u16string(number.begin(), number.end());
            // A page of 80 pixels or less has no room for a leader, so the entry stays five spaces
            // and the number.
            if (l.pageWidth - 80 > 0) {
                for (int dots = 0; dots < kMostEntryDots; ++dots) {
                    const TextBoxSize size = CalcTextBoxSize(entry, format);
                    if (static_cast<int>(size.width * 0.06) >= l.pageWidth - 80) break;
                    // Dots grow at the front, three at a time, and the text is measured again
                    // before each step. After two steps entry 7 reads six dots, five spaces and
                    // "7". The loop's limit stops it at 600 dots.
                    entry.insert(0, u"...");
                }
            }
            CElement* text = AddText(entry);

            const CRGBA black(0, 0, 0, 255);
            // The bar leaves 15 pixels free at either side and is 30 pixels high, less than the
            // 40-pixel row pitch, so highlights of adjacent rows do not touch.
            CElement* highlight = AddTemporaryElement(
                MakeCentredRectangle(l.pageWidth * 20 - 600, 600, SolidFill(CRGBA(255, 255, 255, 255)), &black));

            auto button = std::make_unique<CButtonElement>();
            auto states = std::make_unique<CTimeline>();
            states->flags |= 0x80000000u;
            // The button lives on the heap, so this back pointer stays right when its unique_ptr
            // is moved to the library below.
            states->owner = button.get();
            auto layer = std::make_unique<CLayer>();
            // Thumbnail and highlight are both centred 300 twips below the row's top: the bar
            // spans 0 to 600 of the row and the 520-twip thumbnail 40 to 560.
            const CMatrix thumbAt(1, 1, 0, 0, x, y + 300);
            const CMatrix textAt(1, 1, 0, 0, x + 600, y + 100);
            CKeyFrame* up = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
            up->AddPlacement(thumbnail, thumbAt, kIdentityCxform, 0, nullptr);
            if (text) up->AddPlacement(text, textAt, kIdentityCxform, 0, nullptr);
            // Over, down and hit: a button without a hit state could not be
            // clicked.
            CKeyFrame* over = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(1, 3), 1, false);
            // Added ahead of the thumbnail and the text, which its opaque white fill would hide if
            // it lay above them.
            over->AddPlacement(highlight, CMatrix(1, 1, 0, 0, 0, y + 300), kIdentityCxform, 0, nullptr);
            over->AddPlacement(thumbnail, thumbAt, kIdentityCxform, 0, nullptr);
            if (text) over->AddPlacement(text, textAt, kIdentityCxform, 0, nullptr);
            states->AddLayer(std::move(layer));
            button->timeline = std::move(states);
            if (m_symbols) m_symbols->AssignElementId(button.get());
            CElement* entryButton = AddTemporaryElement(std::move(button));

            CPlacement* placement =
                AddSingleFrameLayer(*timeline)->AddPlacement(entryButton, kIdentityMatrix, kIdentityCxform, 0, nullptr);
            // Uses ContentPage(m), the same function that numbers the content pages in MakePages,
            // so the link follows any change in the layout.
            NewActions(placement->clipActions, CActionElement::kButton)
                ->SetSource(ButtonEvent("_root.GotoPage(" + std::to_string(l.ContentPage(m)) + ");"));
        }
        // The last layer is the lowest, so the page shape lies behind the entries.
        AddSingleFrameLayer(*timeline)->AddPlacement(m_pageShape, kIdentityMatrix, kIdentityCxform, 0, nullptr);
        // The front cover is page 1, so the index pages start at 2.
        AddPageClip(std::move(timeline), j + 2);
    }
}

// Relies on ComputeAlbumLayout having refused movies with fewer than two scenes; with exactly two,
// the loop over the middle scenes does not run and the book has covers and blank filler pages
// only.
void CAlbumExportRun::MakePages() {
    const auto& scenes = m_movie.scenes;
    const std::size_t last = scenes.size() - 1;
    AssemblePage(ContentTimeline(*scenes.front(), 1, true, true), 1, -1);
    AssemblePage(ContentTimeline(*scenes[last], m_layout.BackCover(), false, true), m_layout.BackCover(), -1);
    // An even number of content pages leaves one slot over. With 4 of them and 1 index slot, the
    // blank page is 1 + 4 + 2 = 7.
    if (m_layout.contentCount % 2 == 0) AddBlankPage(m_layout.indexSlots + m_layout.contentCount + 2);
    // Two index pages use pages 2 and 3 of three slots, and the blank page takes 3 + 1 = 4.
    // Without an index there are 0 pages and 1 slot, so page 2 is blank.
    if (m_layout.indexSlots != m_layout.indexPages) AddBlankPage(m_layout.indexSlots + 1);

    std::vector<const CScene*> contentScenes;
    std::vector<std::unique_ptr<CTimeline>> contents;
    // Skips both covers: scene 1 is content index 0.
    for (std::size_t s = 1; s < last; ++s) {
        const int k = static_cast<int>(s - 1);
        contentScenes.push_back(scenes[s].get());
        contents.push_back(ContentTimeline(*scenes[s], m_layout.ContentPage(k), false, false));
    }
    std::vector<std::unique_ptr<CTimeline>> thumbnails;
    // Without index pages the vector stays empty, and MakeIndexPages, which then loops zero times,
    // never reads it.
    if (m_layout.indexPages > 0)
        for (const CScene* scene : contentScenes) thumbnails.push_back(ThumbnailTimeline(*scene));
    for (std::size_t k = 0; k < contents.size(); ++k)
        AssemblePage(std::move(contents[k]), m_layout.ContentPage(static_cast<int>(k)), static_cast<int>(k));
    MakeIndexPages(thumbnails, contentScenes);
}

void CAlbumExportRun::AddBookScript(const CAlbumFlipInfo& info) {
    AlbumScriptValues values;
    values.count = m_layout.SheetCount();
    values.xpos = m_layout.stageWidth / 2 + 80;
    values.ypos = m_layout.stageHeight / 2 - 20;
    values.pageWidth = m_layout.pageWidth;
    std::string script = FillAlbumScript(m_script, values);
    // Attaches the clip exported by AddBackgroundMusic and starts it from the beginning with the
    // album's loop count.
    if (info.backgroundSound)
        script += "\r\nvar bgsound = new Sound();\r\nbgsound.attachSound(\"sound\");\r\nbgsound.start(0," +
                  std::to_string(info.GetSoundLoops()) + ");";
    auto layer = std::make_unique<CLayer>("as");
    // Frame 2 comes after the holder's frame 1, so the page clips have reached the player by the
    // time the script runs.
    CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 1), 2, false);
    NewActions(keyFrame->frameActions, CActionElement::kFrame)->SetSource(script);
    GetMainTimeline()->AddLayer(std::move(layer));
}

// Optional, unlike the template: if the preloader cannot be loaded, a message is shown and the
// export goes on without it.
void CAlbumExportRun::AddPreloaderLayer() {
    if (m_movie.preloader.empty()) return;
    const fs::path path = PreloaderPath(m_movie.preloader);
    CElement* preloader = nullptr;
    if (path.empty())
        ShowMessage(LoadStringId(kTemplateFailedMessage), MessageBoxType::Error);
    else
        preloader = LoadTemplateFile(path);
    if (!preloader) return;
    auto layer = std::make_unique<CLayer>("Preload");
    CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    keyFrame->AddPlacement(preloader,
                           CMatrix(1, 1, 0, 0, m_layout.stageWidth * 20 / 2, m_layout.stageHeight * 20 / 2),
                           kIdentityCxform, 0, nullptr);
    // Holds the main timeline on frame 0 with the preloader. With no preloader there is no such
    // stop, and the movie plays straight on to the book.
    NewActions(keyFrame->frameActions, CActionElement::kFrame)->SetSource("Stage.showMenu = false;stop();");
    GetMainTimeline()->AddLayer(std::move(layer));
}

// Hands the holder timeline over to a clip, after which m_holderTimeline is null. It is therefore
// called once, when the pages have been added.
void CAlbumExportRun::AddHolderLayer() {
    auto clip = std::make_unique<CMovieClipElement>();
    clip->SetTimeline(std::move(m_holderTimeline));
    CMovieClipElement* holder = AddTemporaryClip(std::move(clip));
    auto layer = std::make_unique<CLayer>();
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(1, 1), 1, false)
        ->AddPlacement(holder, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    GetMainTimeline()->AddLayer(std::move(layer));
}

// Loads one template file per button and places it on the script's frame. The first failure
// returns false, and although layers added before it remain, the worker then writes no file.
bool CAlbumExportRun::AddNavigation() {
    for (int b = 0; b < 4; ++b) {
        std::vector<CElement*> made;
        if (!LoadTemplateFile(m_folder / kAlbumButtonFiles[b], &made)) return false;
        CElement* button = nullptr;
        for (CElement* element : made)
            if (element->typeCode == ElementType::kButton) button = element;
        if (!button) {
            ShowMessage(LoadStringId(kTemplateFailedMessage), MessageBoxType::Error);
            return false;
        }
        auto layer = std::make_unique<CLayer>();
        CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 1), 2, false);
        // On a stage 820 pixels wide the centre is 8200 twips, which puts the first button at 8200
        // - 3600 = 4600. The row lies 40 pixels above the bottom edge.
        const int x = (m_layout.stageWidth / 2) * 20 + kNavigationOffsets[b];
        const int y = m_layout.stageHeight * 20 - 800;
        CPlacement* placement = keyFrame->AddPlacement(button, CMatrix(1, 1, 0, 0, x, y), kIdentityCxform, 0, nullptr);
        NewActions(placement->clipActions, CActionElement::kButton)->SetSource(ButtonEvent(kNavigationCalls[b]));
        GetMainTimeline()->AddLayer(std::move(layer));
    }
    return true;
}

void PrepareAlbumContent(CMovie& movie) {
    // Starts from a new set, so copies from an earlier export are dropped before the movie's
    // paints are gathered.
    g_thumbnailPaints = std::make_unique<CPaintCopies>();
    PrepareFrameContent(movie, g_thumbnailPaints.get());
}

}  // namespace

// Works out the book's sizes in pixels and its page counts. The output is assigned only on
// success, so a refused movie leaves the caller's layout as it was.
bool ComputeAlbumLayout(int pageWidth, int pageHeight, int albumWidth, int albumHeight, int sceneCount,
                        int createIndex, AlbumLayout& layout) {
    // Two scenes are needed for the covers. The height limit also guards the division below: 80
    // pixels give (80 - 40) / 40 = 1 row, while less would give 0.
    if (sceneCount < 2 || pageHeight < 80 || pageWidth < 1) return false;
    AlbumLayout l;
    l.pageWidth = pageWidth;
    l.pageHeight = pageHeight;
    // The stage must take two facing pages with a margin, whatever size was asked for: pages of
    // 360 x 500 need at least 820 x 620.
    l.stageWidth = std::max(albumWidth, 2 * pageWidth + 100);
    l.stageHeight = std::max(albumHeight, pageHeight + 120);
    l.contentCount = sceneCount - 2;
    // Rounds up to an odd number: 4 becomes 5, 5 stays, 0 becomes 1. The index slots are odd too,
    // so together with the two covers the total is even, as sheets with two sides need.
    l.contentSlots = l.contentCount % 2 == 1 ? l.contentCount : l.contentCount + 1;
    l.rows = (pageHeight - 40) / 40;
    if (createIndex == 1) {
        // The cast keeps the division from being cut to a whole number before the rounding up: 25
        // entries in 11 rows need 3 pages. No entries give 0 pages.
        l.indexPages = static_cast<int>(std::ceil(static_cast<double>(l.contentCount) / l.rows));
        l.indexSlots = l.indexPages % 2 == 1 ? l.indexPages : l.indexPages + 1;
    } else {
        l.indexPages = 0;
        l.indexSlots = 1;
    }
    layout = l;
    return true;
}

// Runs the export inside RunExportThread, which supplies the document, movie and dialog. Each step
// runs only while the ones before it have succeeded, but the cleanup at the end is reached either
// way.
int AlbumExportThreadProc(CExportThreadParams* params) {
    const int ended = RunExportThread(params, [params](CTesselDoc& document, CMovie& movie, CDlgProgress* dialog) {
        const auto* info = dynamic_cast<const CAlbumFlipInfo*>(document.GetTemplateInfo());
        AlbumLayout layout;
        // The entry refuses movies that cannot be books; nothing to build.
        if (!info || !ComputeAlbumLayout(movie.width, movie.height, info->GetPageWidth(), info->GetPageHeight(),
                                         static_cast<int>(movie.scenes.size()),
                                         GetAppProfile().GetProfileInt("Flip Album", "CreateIndex", 1), layout))
            return false;
        CAlbumExportRun run(movie, document.GetSymbolLibrary(), dialog, layout, GetAlbumTemplateFolder());
        run.PrepareLibrary();
        // The template is part of the program: without it there is no book
        // to write.
        bool completed = run.LoadGraphics();
        if (completed) {
            run.AddBackgroundMusic(*info);
            run.MakeHolderAndPageShape();
            // Read before any page is made, so a missing script ends the run without the costly
            // work on pages and thumbnails.
            completed = run.ReadScript();
        }
        if (completed) {
            run.MakePages();
            run.AddBookScript(*info);
            run.AddPreloaderLayer();
            run.AddHolderLayer();
            completed = run.AddNavigation();
        }
        if (completed) {
            completed = run.CompileOrAsk();
            // Called whatever the compile step returned; only the building of the file depends on
            // its result.
            run.PackageClasses();
            if (completed && !run.BuildFile(params->path, params->compress != 0, layout.stageWidth,
                                            layout.stageHeight))
                completed = false;
        }
        // Outlines go first, while the elements that the list points to are still there; the
        // library cleanup follows.
        run.FreeOutlines();
        run.CleanUp();
        return completed;
    });
    // Released once the run is over, because the thumbnails drawn during it use these copies.
    g_thumbnailPaints.reset();
    return ended;
}

// Registers the worker and the preparation step together: the worker's thumbnails depend on the
// paints that the preparation copies.
void InstallAlbumExport() {
    AlbumExportHooks hooks;
    hooks.worker = &AlbumExportThreadProc;
    hooks.prepare = &PrepareAlbumContent;
    SetAlbumExportHooks(hooks);
}
