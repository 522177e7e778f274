/*
 * Undoable edits to element content: text, symbol names, template shapes and the transparency of
 * one image colour. The text command keeps both states as serialized bytes and loads one of them
 * back into the same element. The rename and template commands hold the other value and swap it
 * in, so one Exchange serves both directions. The transparency command works in two layers:
 * Preview and Restore change the alpha of the decoded bitmap, while Execute and Unexecute also
 * swap the image's encoded data with a holder.
 */
#include "Tessel/model/edit_commands/content_commands.h"

#include <utility>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/stage/scene_stage.h"
#include "Tessel/model/edit_commands/instance_commands.h"
#include "Tessel/model/edit_commands/stage_refresh.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/values/byte_stream.h"
#include "Tessel/model/document/stage/element_outline.h"
#include "Tessel/model/document/stage/element_refs.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"

namespace {

// The states a placement holds: one shared by every frame, or one per frame.
int DistinctStateCount(const CPlacement& placement) {
    // Ten frames sharing one state give 1, ten frames with their own states give 10, and a
    // placement without frames gives 0.
    return placement.IsPerFrame() ? placement.GetFrameCount() : (placement.GetFrameCount() > 0 ? 1 : 0);
}

}  // namespace

// The writer gathers the record first, so the buffer can be sized exactly before the bytes are
// flattened into it.
std::vector<std::uint8_t> SerializeElement(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

// Loads into a fresh element of the same type and only then copies over the target, so a type that
// cannot be created or a record that ends in a read error leaves the target untouched. The target
// object itself stays in place, which keeps pointers to it valid.
bool ReloadElement(CElement& element, const std::vector<std::uint8_t>& bytes) {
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
    const bool copied = fresh->CopyTo(&element) == 1;
    element.elementId = id;
    return copied;
}

// Both states are captured here, so the text must still have its old content when the command is
// made. The new element is needed only for its bytes and is released once construction ends.
CChangeTextCommand::CChangeTextCommand(CElement* text, std::unique_ptr<CElement> newState)
    : CShapeEditCommand(text), m_newState(SerializeElement(*newState)), m_oldState(SerializeElement(*text)),
      m_text(text) {
    m_type = kType;
}

// Reloads the text, then brings the stage up to date for the first instance in the current scene
// that uses it. Without a scene or such an instance, the element has still been changed. Only a
// run with placeNew set goes on to give an undisplayed text its stage object.
void CChangeTextCommand::Apply(const std::vector<std::uint8_t>& state, bool placeNew) {
    CUpdateLock lock;
    RefreshAllStageObjects();
    ReloadElement(*m_text, state);
    CSceneBase* scene = GetCurrentScene();
    if (!scene) return;
    CInstance* instance = nullptr;
    for (const auto& candidate : scene->instances) {
        if (candidate->element == m_text) {
            instance = candidate.get();
            break;
        }
    }
    if (!instance) return;
    if (instance->stageObject || !placeNew) {
        UpdateInstanceStage(instance);
        return;
    }
    // A text that the stage does not show yet gets its object, selected.
    RefreshCurrentScene(true);
    CStageEditor& editor = GetStageEditor();
    // Checked again because the refresh may not have produced a stage object, and without an
    // editor state there is nothing to select in.
    if (editor.HasState() && instance->stageObject) {
        CStageObjectList list;
        list.Add(CStagePos(instance->stageObject));
        editor.PrepareTargets(list, true, true);
    }
    RepaintStage();
}

bool CChangeTextCommand::Execute() {
    Apply(m_newState, true);
    return CCommand::Execute();
}

bool CChangeTextCommand::Unexecute() {
    // With placeNew false, undo only updates the instance and never selects it.
    Apply(m_oldState, false);
    return CCommand::Unexecute();
}

CRenameSymbolCommand::CRenameSymbolCommand(CElement* element, std::string name)
    : CCommand(kType), m_name(std::move(name)), m_element(element) {}

// After the swap m_name holds the previous name, so a second call puts it back. The signal comes
// after the swap, so a listener that reads the element finds the name now in force.
void CRenameSymbolCommand::Exchange() {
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

// Prepares the shifted matrices up front without touching the placement. One is stored per
// distinct state, in the order in which Exchange walks them.
CReplaceTemplateShapeCommand::CReplaceTemplateShapeCommand(CPlacement* placement, CElement* element, std::int32_t dx,
                                                           std::int32_t dy)
    : CTimelineEditCommand(placement->GetElement()), m_placement(placement), m_element(element) {
    m_type = kType;
    for (int i = 0; i < DistinctStateCount(*placement); ++i) {
        CMatrix matrix = placement->GetFrame(i)->matrix;
        matrix.translateX += dx;
        matrix.translateY += dy;
        m_matrices.push_back(matrix);
    }
}

// Element and matrices change together, since the offset belongs to the new element. If a matrix
// shared by ten frames were swapped once per frame, the even number of swaps would leave it
// unchanged.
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
    if (!outline.IsValid() || !outline.Content() || !(outline.GetContentFlags() & kContentOutline)) return nullptr;
    for (CStagePos group = outline.GetGroupsBegin(); group != outline.GetGroupsEnd(); ++group) {
        const CRenderFillArray& fills = group.GetFillStyles();
        // Fill indices start at 1, so the count itself is a valid index.
        for (int i = 1; i <= fills.GetCount(); ++i) {
            CRenderFill* fill = fills.GetAt(i);
            if (fill && (fill->GetFillType() == kRenderFillClampedBitmap || fill->GetFillType() == kRenderFillTiledBitmap))
                return static_cast<CRenderBitmapFill*>(fill)->GetBitmap();
        }
    }
    return nullptr;
}

}  // namespace

// Exchanges the lowest and third bytes of the colour to match the bitmap's 0xRRGGBB order and
// drops the top byte: 0x112233 becomes 0x332211.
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

// Finds the bitmap on the first call and keeps it for later ones. Every pixel's alpha is saved in
// the same pass that changes the matching ones, so a Restore has to come between two previews;
// otherwise the changed alpha would be saved as the original.
void CSetImageTransparencyCommand::Preview(bool refresh) {
    if (!m_bitmap) {
        m_bitmap = FindFillBitmap(m_instance->element);
        if (!m_bitmap || !m_bitmap->HasBits()) return;
        m_savedAlpha.resize(static_cast<std::size_t>(m_bitmap->GetWidth()) * m_bitmap->GetHeight());
    }
    std::uint32_t* bits = m_bitmap->GetBits();
    for (std::size_t i = 0; i < m_savedAlpha.size(); ++i) {
        m_savedAlpha[i] = static_cast<std::uint8_t>(bits[i] >> 24);
        // Compares colour without alpha, so pixels of that colour match whatever their current
        // transparency.
        if ((bits[i] & 0xFFFFFF) == m_color) bits[i] = (bits[i] & 0xFFFFFF) | std::uint32_t(m_alpha) << 24;
    }
    m_previewed = true;
    if (refresh) Refresh();
}

// Puts back the saved alpha of every pixel and leaves the colour bits alone. Does nothing if no
// bitmap was ever found.
void CSetImageTransparencyCommand::Restore(bool refresh) {
    if (!m_bitmap) return;
    std::uint32_t* bits = m_bitmap->GetBits();
    for (std::size_t i = 0; i < m_savedAlpha.size(); ++i)
        bits[i] = (bits[i] & 0xFFFFFF) | std::uint32_t(m_savedAlpha[i]) << 24;
    m_previewed = false;
    if (refresh) Refresh();
}

bool CSetImageTransparencyCommand::Execute() {
    // A preview already showing is kept on the first run. A redo follows Unexecute, which restored
    // the alpha, so it has to apply the change again.
    if (!IsFirstExecution() || !m_previewed) Preview(false);
    if (!m_bitmap) return false;
    // The replacement is encoded once; later runs reuse the holder, which after an undo has the
    // encoded PNG in it again.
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
            // Flips the rows: with a height of 3, output row 0 reads bitmap row 2. A pixel
            // 0x80112233 is written as 11, 22, 33, 80.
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
        // These settings depend on the format of the image being replaced, so they are worked out
        // before the swap below.
        m_holder->exportCompression = m_image->format == CImageElement::kFormatJpeg ? 1 : 2;
        m_holder->jpegQuality = m_image->format == CImageElement::kFormatJpeg ? 100 : m_image->jpegQuality;
        m_holder->ownJpegSettings = m_image->ownJpegSettings;
    }
    // From here the holder keeps the original data and settings, which is all that undo needs.
    m_image->SwapData(*m_holder);
    std::swap(m_image->exportCompression, m_holder->exportCompression);
    std::swap(m_image->jpegQuality, m_holder->jpegQuality);
    // A redo ran Preview without a refresh, so the stage is refreshed here.
    if (!IsFirstExecution()) Refresh();
    return CCommand::Execute();
}

bool CSetImageTransparencyCommand::Unexecute() {
    // The decoded pixels are restored without a refresh, so that the single one below comes after
    // the image data is back too.
    Restore(false);
    if (m_image && m_holder) {
        m_image->SwapData(*m_holder);
        std::swap(m_image->exportCompression, m_holder->exportCompression);
        std::swap(m_image->jpegQuality, m_holder->jpegQuality);
    }
    Refresh();
    return CCommand::Unexecute();
}
