/*
 * Edits what library elements hold, keeping both sides of a change so that it can be undone. Text
 * edits keep two serialized records and load one of them into the living element, while renames,
 * template shapes and button texts swap stored values with the document's, which makes one
 * exchange serve both directions. Button texts are first collected by a walk over nested timelines
 * and then swapped as a batch. Image transparency alters the alpha in the decoded bitmap and swaps
 * the encoded data behind it, so the two must change together.
 */
#include "Tessel/editing/commands/content_commands.h"

#include <map>
#include <set>
#include <utility>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/stage_refresh.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"
#include "platform/text.h"

namespace {

// The states a placement holds: one shared by every frame, or one per frame.
int DistinctStateCount(const CPlacement& placement) {
    // Counts stored states, not frames: a placement of 30 frames gives 30 when it is per-frame, 1
    // when the frames share a state, and 0 when it has no frames.
    return placement.IsPerFrame() ? placement.GetFrameCount() : (placement.GetFrameCount() > 0 ? 1 : 0);
}

}  // namespace

std::vector<std::uint8_t> SerializeElement(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    // The size is known once Save has run, so the buffer is allocated here and filled in one go.
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

bool ReloadElement(CElement& element, const std::vector<std::uint8_t>& bytes) {
    // Reading into a fresh element keeps a damaged record away from the living one: the copy below
    // is reached after Load has come through without a CByteReadError.
    std::unique_ptr<CElement> fresh = CreateElementByType(static_cast<std::uint16_t>(element.typeCode));
    if (!fresh) return false;
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    try {
        fresh->Load(reader);
    } catch (const CByteReadError&) {
        return false;
    }
    // The id is not part of the record: the element keeps its own.
    const CElementId id = element.elementId;
    // The copy counts as done at a return of exactly 1; the id is put back in either case.
    const bool copied = fresh->CopyTo(&element) == 1;
    element.elementId = id;
    return copied;
}

// Both records are taken here, so the old one shows the text as it stands at construction, and the
// command must be made before the text is changed. The new-state element is destroyed when the
// constructor is done; its bytes live on.
CChangeTextCommand::CChangeTextCommand(CElement* text, std::unique_ptr<CElement> newState)
    : CShapeEditCommand(text), m_newState(SerializeElement(*newState)), m_oldState(SerializeElement(*text)),
      m_text(text) {
    m_type = kType;
}

// Execute passes the new record with placeNew set, Unexecute the old one without it. The stage
// work concerns the first instance in the current scene that shows the text; if there is none, the
// reloaded record is the whole change and the result is still true.
bool CChangeTextCommand::Apply(const std::vector<std::uint8_t>& state, bool placeNew) {
    CUpdateLock lock;
    RefreshAllStageObjects();
    // A record that does not read back changes nothing, and the change fails:
    // it must not reach the history as done.
    if (!ReloadElement(*m_text, state)) return false;
    CSceneBase* scene = GetCurrentScene();
    if (!scene) return true;
    CInstance* instance = nullptr;
    for (const auto& candidate : scene->instances) {
        if (candidate->element == m_text) {
            instance = candidate.get();
            break;
        }
    }
    if (!instance) return true;
    // An instance that already has a stage object is updated in place. Undo takes this branch even
    // without one, so it does not go on to the selecting step.
    if (instance->stageObject || !placeNew) {
        UpdateInstanceStage(instance);
        return true;
    }
    // A text that the stage does not show yet gets its object, selected.
    RefreshCurrentScene(true);
    CStageEditor& editor = GetStageEditor();
    // stageObject is read again because the refresh above may have created it; without one there
    // is nothing to select.
    if (editor.HasState() && instance->stageObject) {
        CStageObjectList list;
        list.Add(CStagePos(instance->stageObject));
        editor.PrepareTargets(list, true, true);
    }
    RepaintStage();
    return true;
}

bool CChangeTextCommand::Execute() {
    return Apply(m_newState, true) && CCommand::Execute();
}

bool CChangeTextCommand::Unexecute() {
    return Apply(m_oldState, false) && CCommand::Unexecute();
}

CRenameSymbolCommand::CRenameSymbolCommand(CElement* element, std::string name)
    : CCommand(kType), m_name(std::move(name)), m_element(element) {}

void CRenameSymbolCommand::Exchange() {
    // The old name moves into m_name, ready for the next exchange. By the time the signal goes out
    // the element already bears its other name.
    std::swap(m_element->name, m_name);
    FireNamedSignal("RenameSymbol", static_cast<long>(reinterpret_cast<std::intptr_t>(m_element)));
}

bool CRenameSymbolCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CRenameSymbolCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

CReplaceTemplateShapeCommand::CReplaceTemplateShapeCommand(CPlacement* placement, CElement* element, std::int32_t dx,
                                                           std::int32_t dy)
    : CTimelineEditCommand(placement->GetElement()), m_placement(placement), m_element(element) {
    m_type = kType;
    // The target matrices are worked out up front, one per stored state: a translation of 100 with
    // dx 40 is kept as 140. The placement itself stays untouched until Execute.
    for (int i = 0; i < DistinctStateCount(*placement); ++i) {
        CMatrix matrix = placement->GetFrame(i)->matrix;
        matrix.translateX += dx;
        matrix.translateY += dy;
        m_matrices.push_back(matrix);
    }
}

// Swapping a shared state once per frame would go wrong: over 30 frames the even number of swaps
// would leave the old matrix in place. The bound on m_matrices covers a placement whose state
// count has grown since construction.
void CReplaceTemplateShapeCommand::Exchange() {
    CElement* previous = m_placement->GetElement();
    m_placement->SetElement(m_element);
    m_element = previous;
    // A state shared by every frame is exchanged once.
    for (int i = 0; i < DistinctStateCount(*m_placement) && i < static_cast<int>(m_matrices.size()); ++i)
        std::swap(m_placement->GetFrame(i)->matrix, m_matrices[static_cast<std::size_t>(i)]);
    RepaintStage();
}

bool CReplaceTemplateShapeCommand::Execute() {
    Exchange();
    return CCommand::Execute();
}

bool CReplaceTemplateShapeCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

// ------------------------------------------------------- transparency

namespace {

// The bitmap of the first bitmap fill of the element's outline groups.
CRenderBitmap* FindFillBitmap(const CElement* element) {
    const CStagePos outline = GetElementOutline(element);
    // Groups are walked when the content is flagged as an outline. An element without one gives
    // null, as does an outline without a bitmap fill.
    if (!outline.IsValid() || !outline.Content() || !(outline.GetContentFlags() & kContentOutline)) return nullptr;
    for (CStagePos group = outline.GetGroupsBegin(); group != outline.GetGroupsEnd(); ++group) {
        const CRenderFillArray& fills = group.GetFillStyles();
        // Fill styles are numbered from 1, so the last index equals the count.
        for (int i = 1; i <= fills.GetCount(); ++i) {
            CRenderFill* fill = fills.GetAt(i);
            if (fill && (fill->GetFillType() == kRenderFillClampedBitmap || fill->GetFillType() == kRenderFillTiledBitmap))
                return static_cast<CRenderBitmapFill*>(fill)->GetBitmap();
        }
    }
    return nullptr;
}

}  // namespace

// Red and blue change places to match the bitmap's pixels: 0x00112233 becomes 0x00332211. An alpha
// of 0x180 is stored as 0x80.
CSetImageTransparencyCommand::CSetImageTransparencyCommand(CInstance* instance, std::uint32_t color,
                                                           std::uint32_t alpha)
    : CCommand(kType), m_instance(instance),
      m_color((color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF)),
      m_alpha(static_cast<std::uint8_t>(alpha)) {}

CSetImageTransparencyCommand::~CSetImageTransparencyCommand() = default;

void CSetImageTransparencyCommand::Refresh() {
    if (!m_instance->stageObject) return;
    CStagePos pos(m_instance->stageObject);
    RefreshStageObject(&pos, true);
}

// The bitmap is looked up once and the buffer gets one byte per pixel. A call saves the alphas it
// finds before changing them, so two calls need a Restore in between; otherwise the second would
// save the altered values as the former ones.
void CSetImageTransparencyCommand::Preview(bool refresh) {
    if (!m_bitmap) {
        m_bitmap = FindFillBitmap(m_instance->element);
        if (!m_bitmap || !m_bitmap->HasBits()) return;
        m_savedAlpha.resize(static_cast<std::size_t>(m_bitmap->GetWidth()) * m_bitmap->GetHeight());
    }
    std::uint32_t* bits = m_bitmap->GetBits();
    for (std::size_t i = 0; i < m_savedAlpha.size(); ++i) {
        m_savedAlpha[i] = static_cast<std::uint8_t>(bits[i] >> 24);
        // The alpha byte is masked off for the comparison, so a pixel matches whatever its
        // transparency. With m_color 0x00FF0000 and m_alpha 0x40, 0xFFFF0000 becomes 0x40FF0000,
        // while 0xFFFE0000 stays as it is.
        if ((bits[i] & 0xFFFFFF) == m_color) bits[i] = (bits[i] & 0xFFFFFF) | std::uint32_t(m_alpha) << 24;
    }
    m_previewed = true;
    if (refresh) Refresh();
}

void CSetImageTransparencyCommand::Restore(bool refresh) {
    // No bitmap means that no preview has got as far as changing pixels, so there is nothing to
    // put back.
    if (!m_bitmap) return;
    std::uint32_t* bits = m_bitmap->GetBits();
    for (std::size_t i = 0; i < m_savedAlpha.size(); ++i)
        bits[i] = (bits[i] & 0xFFFFFF) | std::uint32_t(m_savedAlpha[i]) << 24;
    m_previewed = false;
    if (refresh) Refresh();
}

bool CSetImageTransparencyCommand::Execute() {
    // After a live preview the first execution finds the pixels already changed, and previewing
    // again would overwrite the saved alphas. A redo follows Unexecute, which has restored them,
    // so it has to apply the change anew.
    if (!IsFirstExecution() || !m_previewed) Preview(false);
    if (!m_bitmap) return false;
    // The PNG is made once. From then on m_holder carries whichever version of the image data is
    // not in use, and undo and redo just swap it.
    if (!m_holder) {
        CElement* owner = nullptr;
        m_image = dynamic_cast<CImageElement*>(GetBitmapRefElement(owner, m_bitmap));
        if (!m_image) {
            // The image whose decoded bitmap the fill shows.
            std::vector<CElement*> used;
            m_instance->element->CollectUsedElements(used);
            for (CElement* element : used)
                if (element->displayObject == m_bitmap) m_image = dynamic_cast<CImageElement*>(element);
        }
        if (!m_image) return false;
        // The bitmap is stored bottom row first, 0xAARRGGBB; PNG rows are top
        // first, R, G, B, A.
        const int width = m_bitmap->GetWidth(), height = m_bitmap->GetHeight();
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
        const std::uint32_t* bits = m_bitmap->GetBits();
        for (int y = 0; y < height; ++y) {
            // Flips the row order: at height 3, output row 0 reads stored row 2. A pixel of
            // 0x80FF0010 is then written as the bytes FF 00 10 80.
            const std::uint32_t* row = bits + static_cast<std::size_t>(height - 1 - y) * width;
            std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                out[4 * x] = static_cast<std::uint8_t>(row[x] >> 16);
                out[4 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
                out[4 * x + 2] = static_cast<std::uint8_t>(row[x]);
                out[4 * x + 3] = static_cast<std::uint8_t>(row[x] >> 24);
            }
        }
        ByteVector png;
        if (!EncodePngRgba(png, rgba.data(), rgba.size(), width, height)) return false;
        m_holder = std::make_unique<CImageElement>();
        auto bytes = std::make_unique<std::uint8_t[]>(png.size());
        std::copy(png.begin(), png.end(), bytes.get());
        m_holder->SetImageData(std::move(bytes), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
        // An image in JPEG format gets 1 here and a quality of 100; one in another format gets 2
        // and keeps its quality.
        m_holder->exportCompression = m_image->format == CImageElement::kFormatJpeg ? 1 : 2;
        m_holder->jpegQuality = m_image->format == CImageElement::kFormatJpeg ? 100 : m_image->jpegQuality;
        m_holder->ownJpegSettings = m_image->ownJpegSettings;
    }
    // SwapData is accompanied by separate swaps of compression and quality. Unexecute repeats the
    // same three, and the two places must stay alike, or undo would leave settings of the other
    // version behind.
    m_image->SwapData(*m_holder);
    std::swap(m_image->exportCompression, m_holder->exportCompression);
    std::swap(m_image->jpegQuality, m_holder->jpegQuality);
    if (!IsFirstExecution()) Refresh();
    return CCommand::Execute();
}

bool CSetImageTransparencyCommand::Unexecute() {
    // The redraw is put off until the pixels and the image data are both back, so the stage is
    // refreshed once.
    Restore(false);
    if (m_image && m_holder) {
        m_image->SwapData(*m_holder);
        std::swap(m_image->exportCompression, m_holder->exportCompression);
        std::swap(m_image->jpegQuality, m_holder->jpegQuality);
    }
    Refresh();
    return CCommand::Unexecute();
}

// ---------------------------------------------------------------- button texts

namespace {

CTimeline* ContainerTimeline(CElement* element) {
    // Null doubles as the answer that the element is no container. A button is recognised by its
    // exact type code, a movie clip by its kind and then a checked cast.
    if (!element) return nullptr;
    if (element->typeCode == ElementType::kButton) return static_cast<CButtonElement*>(element)->timeline.get();
    if (element->IsKindOf(ElementType::kMovieClip))
        if (auto* clip = dynamic_cast<CMovieClipElement*>(element)) return clip->GetTimeline();
    return nullptr;
}

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The format of the text's first run: its first line's, else its first
// glyph record's font, height and colour.
CTextFormat FirstRunFormat(const CTextElement& text) {
    // The first line that has a run decides, so lines without runs are passed over. A rich text in
    // which no line has one falls through to the glyph records, and a text without those keeps the
    // defaults.
    if (auto* rich = dynamic_cast<const CRichTextElement*>(&text))
        for (const auto& line : rich->lines)
            if (CTextRun* run = line->GetFirstRun()) return *run;
    CTextFormat format("Arial", 240, 0, 0, 0, 0, 0, "", "");
    if (!text.chars.empty()) {
        const CTextChar& c = *text.chars.front();
        if (c.font) {
            format.face = c.font->faceName;
        }
        format.size = c.height;
        // Packs red into the low byte: r 0x33, g 0x22 and b 0x11 give 0x00112233.
        format.color = std::uint32_t(c.color.r) | std::uint32_t(c.color.g) << 8 | std::uint32_t(c.color.b) << 16;
    }
    return format;
}

struct Centre {
    int x, y;
};

Centre BoundsCentre(const CElement& element) {
    // The sum is formed in 64 bits because two large coordinates could overflow an int. Halving
    // rounds toward zero, so bounds of -3 and 0 give -1.
    return {int(((long long)element.bounds.left + element.bounds.right) / 2),
            int(((long long)element.bounds.top + element.bounds.bottom) / 2)};
}

int TruncateCoordinate(double value) {
    // The negated comparison also catches NaN, which becomes 0. Values beyond the ends stop at the
    // int limits, since converting them directly would be undefined; others lose their fraction,
    // so -2.7 gives -2.
    if (!(value > -2147483648.0)) return value != value ? 0 : -2147483647 - 1;
    return value >= 2147483647.0 ? 2147483647 : int(value);
}

}  // namespace

void ForEachButtonStaticText(CElement* button, const std::function<void(CPlacement*, CTextElement*)>& visit) {
    // Depth first with an explicit stack: a deeply nested (or self-placing)
    // document cannot exhaust the call stack; a container already on the
    // stack is not entered again.
    struct Cursor {
        CTimeline* timeline;
        std::size_t layer = 0, frame = 0, placement = 0;
    };
    std::vector<Cursor> stack;
    std::vector<CTimeline*> open;
    if (CTimeline* timeline = ContainerTimeline(button)) {
        stack.push_back({timeline});
        open.push_back(timeline);
    }
    while (!stack.empty()) {
        Cursor& cursor = stack.back();
        CTimeline* timeline = cursor.timeline;
        if (cursor.layer >= timeline->layers.size()) {
            stack.pop_back();
            open.pop_back();
            continue;
        }
        CLayer& layer = *timeline->layers[cursor.layer];
        if (cursor.frame >= layer.keyFrames.size()) {
            ++cursor.layer;
            cursor.frame = cursor.placement = 0;
            continue;
        }
        CKeyFrame& frame = *layer.keyFrames[cursor.frame];
        if (cursor.placement >= frame.placements.size()) {
            ++cursor.frame;
            cursor.placement = 0;
            continue;
        }
        // The index moves on before the visit or a push, so the walk later resumes after this
        // placement. The cursor reference must not be used once push_back has run, because that
        // may move the stack's storage.
        CPlacement* placement = frame.placements[cursor.placement++].get();
        CElement* element = placement ? placement->GetElement() : nullptr;
        if (!element) continue;
        if (element->typeCode == ElementType::kText) {
            auto* text = dynamic_cast<CTextElement*>(element);
            if (text && text->textKind == 1) visit(placement, text);
        } else if (CTimeline* inner = ContainerTimeline(element)) {
            // open lists the timelines on the current path, in step with the stack. A clip placed
            // twice side by side is therefore walked twice, whereas a clip that places itself is
            // not entered again from within.
            if (std::find(open.begin(), open.end(), inner) == open.end()) {
                stack.push_back({inner});
                open.push_back(inner);
            }
        }
    }
}

std::string GetPlainText(const CTextElement& text) {
    std::u16string wide;
    auto* rich = dynamic_cast<const CRichTextElement*>(&text);
    // Rich text with lines is read from its runs, other text from its glyph records. Lines of
    // "One" and "Two" give "One Two " and, once trimmed, "One Two".
    if (rich && !rich->lines.empty()) {
        for (const auto& line : rich->lines) {
            for (const auto& run : line->runs) wide += run->text;
            wide += u' ';
        }
    } else {
        for (const auto& c : text.chars) wide += char16_t(c->code);
        if (!text.chars.empty()) wide += u' ';
    }
    std::string plain = WideToAnsiString(wide);
    std::size_t first = 0, last = plain.size();
    while (first < last && IsWhite(plain[first])) ++first;
    while (last > first && IsWhite(plain[last - 1])) --last;
    plain = plain.substr(first, last - first);
    // Blank texts come out as the label, so they compare equal to one another and can be picked
    // for replacement by passing the label as the old text.
    return plain.empty() ? kEmptyTextLabel : plain;
}

CChangeButtonTextCommand::CChangeButtonTextCommand(CElement* button, std::string newText, std::string oldText,
                                                   int fitBox)
    : CTimelineEditCompositeCommand(button),
      m_button(button),
      m_newText(std::move(newText)),
      m_oldText(std::move(oldText)),
      m_fitBox(fitBox) {
    m_type = kType;
}

void CChangeButtonTextCommand::CollectReplacements() {
    // Keyed by the old element: a text placed three times gets one replacement and three records.
    std::map<CElement*, CElement*> made;
    std::set<CPlacement*> recorded;
    const std::u16string text = AnsiToWideString(m_newText);
    ForEachButtonStaticText(m_button, [&](CPlacement* placement, CTextElement* old) {
        // A placement reached twice (its clip placed twice) is recorded
        // once: a second record would exchange it back.
        if (!recorded.insert(placement).second) return;
        if (GetPlainText(*old) != m_oldText) return;
        CElement*& replacement = made[old];
        if (!replacement) {
            std::unique_ptr<CRichTextElement> sample = MakeSampleText(text, FirstRunFormat(*old));
            if (!sample) return;
            CElement* element = sample.release();
            if (!AddCommand(std::make_unique<CAddSymbolCommand>(element))) {
                // Erasing the entry lets a later placement of the same text try again. The
                // reference into the map is dead after this, hence the immediate return.
                made.erase(old);
                return;
            }
            replacement = element;
        }
        const CPlacementFrame* state = placement->GetFrame(0);
        const CMatrix frameMatrix = state ? state->matrix : CMatrix();
        const Centre old_ = BoundsCentre(*old);
        // The old centre in the coordinates of the frame. For a box of 0 to 2000 by 0 to 400 under
        // a plain translation of (500, 300), the centre (1000, 200) lands at (1500, 500).
        const int x = TruncateCoordinate(old_.x * double(frameMatrix.scaleX) + old_.y * double(frameMatrix.rotateSkew1) +
                                         frameMatrix.translateX);
        const int y = TruncateCoordinate(old_.x * double(frameMatrix.rotateSkew0) + old_.y * double(frameMatrix.scaleY) +
                                         frameMatrix.translateY);
        const Centre fresh = BoundsCentre(*replacement);
        CMatrix m = frameMatrix;
        if (m_fitBox == 0) {
            const double oldWidth = double(old->bounds.right) - old->bounds.left;
            const double oldHeight = double(old->bounds.bottom) - old->bounds.top;
            const double newWidth = double(replacement->bounds.right) - replacement->bounds.left;
            const double newHeight = double(replacement->bounds.bottom) - replacement->bounds.top;
            CMatrix scale;
            // The ratio of old to new size on each axis, combined with the frame's matrix so that
            // its own scale and rotation still count. A new text 1000 wide in place of one 2000
            // wide gets 2; a zero size gets 1 instead of a division by zero.
            scale.scaleX = newWidth != 0 ? float(oldWidth / newWidth) : 1.0f;
            scale.scaleY = newHeight != 0 ? float(oldHeight / newHeight) : 1.0f;
            scale.Concat(m, frameMatrix);
        }
        // Solves for the translation that brings the new centre onto the old one. With the numbers
        // above and a new centre at x 500, the scaled text gets 1500 - 500 * 2 = 500, and an
        // unscaled one 1500 - 500 = 1000.
        m.translateX = TruncateCoordinate(x - fresh.x * double(m.scaleX) - fresh.y * double(m.rotateSkew1));
        m.translateY = TruncateCoordinate(y - fresh.x * double(m.rotateSkew0) - fresh.y * double(m.scaleY));
        m_replacements.push_back({placement, m, replacement});
    });
}

void CChangeButtonTextCommand::Exchange() {
    CUpdateLock lock;
    for (Replacement& record : m_replacements) {
        // The record keeps what the placement gives up, both matrix and element, so a second pass
        // over the records restores the first state.
        if (CPlacementFrame* state = record.placement->GetFrame(0)) std::swap(record.matrix, state->matrix);
        CElement* shown = record.placement->GetElement();
        record.placement->SetElement(record.element);
        record.element = shown;
    }
    // The button's stage content shows what it places now.
    UpdateElementBounds(m_button);
    RefreshCurrentScene(true);
    if (GetStageEditor().HasState()) {
        GetStageEditor().RepaintAll();
        GetStageEditor().RepaintNow();
    }
}

bool CChangeButtonTextCommand::Execute() {
    CSelectionKeeper keeper;
    // Existing records mean a redo: they now hold the new texts again, and collecting afresh would
    // make a second set of elements.
    if (m_replacements.empty()) CollectReplacements();
    if (!CCompositeCommand::Execute()) return false;
    Exchange();
    return true;
}

bool CChangeButtonTextCommand::Unexecute() {
    CSelectionKeeper keeper;
    CCompositeCommand::Unexecute();
    Exchange();
    return true;
}
