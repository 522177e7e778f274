/*
 * Keeps a working copy of one fill of a shape and turns it into paints and commands. Loading an
 * entry copies its type, colour, stops, image and matrix into the editor; edits change that copy,
 * and those that touch the matrix refresh the displayed transform values. BuildPaint makes a paint
 * from the copy, and MakeCommand binds a paint to a list entry. List entries point into an outline
 * that can be rebuilt, so they are checked against the current outline before use. A colour set
 * through SetColor also goes into the selected gradient stop.
 */
#include "Tessel/editing/style_editors/fill_style_editor.h"

#include <algorithm>

#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/image_element.h"

namespace {

// The position in this table is the combo index, so the order must match FillTypeIndex; both
// lookup functions below depend on it.
constexpr int kTypeCodes[] = {kFillCodeNone,
                              kRenderFillSolid,
                              kRenderFillLinearGradient,
                              kRenderFillRadialGradient,
                              kRenderFillClampedBitmap,
                              kRenderFillTiledBitmap};

bool IsGradientCode(int code) { return code == kRenderFillLinearGradient || code == kRenderFillRadialGradient; }

// The null and type tests guard the cast: only an image element's outline may be read as a bitmap.
// The size functions, the paint builder and the import check all take a null result to mean there
// is nothing to draw.
CRenderBitmap* ImageBitmap(const CElement* image) {
    if (!image || image->typeCode != ElementType::kImage) return nullptr;
    return static_cast<CRenderBitmap*>(GetRefElementOutline(image));
}

}  // namespace

int FillTypeCode(int typeIndex) {
    if (typeIndex < 0 || typeIndex >= static_cast<int>(std::size(kTypeCodes))) return kFillCodeNone;
    return kTypeCodes[typeIndex];
}

int FillTypeIndexOfCode(int code) {
    for (int i = 0; i < static_cast<int>(std::size(kTypeCodes)); ++i)
        if (kTypeCodes[i] == code) return i;
    // kFillCodeNone is found in the table as entry 0, so this is reached only for codes the table
    // does not hold.
    return kFillTypeNone;
}

bool IsGradientType(int typeIndex) { return typeIndex == kFillTypeLinear || typeIndex == kFillTypeRadial; }
bool IsBitmapType(int typeIndex) { return typeIndex == kFillTypeClipped || typeIndex == kFillTypeTiled; }

bool IsNoneFill(const CRenderFill* fill) {
    if (!fill) return true;
    // Only a solid paint can count as None; a gradient whose stops are all transparent still shows
    // as a gradient. This test also makes the cast below valid.
    if (fill->GetFillType() != kRenderFillSolid) return false;
    return static_cast<const CRenderSolidFill*>(fill)->GetColor().a == 0;
}

int FillTypeIndexOf(const CRenderFill* fill) {
    return IsNoneFill(fill) ? kFillTypeNone : FillTypeIndexOfCode(fill->GetFillType());
}

// The stops are assigned directly instead of through SetStops, which would replace the red page
// colour with the black of stop 0. Stop 0 is nevertheless the selected one, so the next colour
// change recolours it.
CFillStyleEditor::CFillStyleEditor() {
    m_color.Set(MakeColorRef(255, 0, 0), 255);
    // A fresh gradient: black at 0, white at 255.
    m_stops = {{0xFF000000u, 0}, {0xFFFFFFFFu, 255}};
}

CFillStyleEditor::CFillStyleEditor(CElement* shape) : CFillStyleEditor() { SetShape(shape); }

CFillStyleEditor::~CFillStyleEditor() = default;

void CFillStyleEditor::SetShape(CElement* shape) {
    m_shape = shape;
    RebuildItems();
}

CStagePos CFillStyleEditor::GetOutline() const { return GetShapeOutline(m_shape); }

CTwipsRect CFillStyleEditor::GetBounds() const {
    CTwipsRect bounds;
    const CStagePos outline = GetOutline();
    if (outline.IsValid()) outline.GetBounds(bounds);
    return bounds;
}

void CFillStyleEditor::RebuildItems() {
    m_items = ListFillStyles(GetOutline());
    // A selection past the end of the new list is dropped. One still in range keeps its index, and
    // the loaded type, colour and matrix are not read again; that takes another LoadStyle.
    if (m_item >= static_cast<int>(m_items.size())) m_item = -1;
}

CRenderFill* CFillStyleEditor::GetStyle(int item) const {
    if (item < 0 || item >= static_cast<int>(m_items.size())) return nullptr;
    const CStyleListItem& entry = m_items[static_cast<std::size_t>(item)];
    // The outline may have been rebuilt since the list was made.
    if (!IsOutlineGroup(GetOutline(), entry.group)) return nullptr;
    return entry.group.Group()->fillStyles.GetAt(entry.index);
}

void CFillStyleEditor::LoadStyle(int item) {
    // An index outside the list becomes -1, for which GetStyle gives null and the None branch
    // below runs.
    m_item = item >= 0 && item < static_cast<int>(m_items.size()) ? item : -1;
    const CRenderFill* style = GetStyle(m_item);
    // This is the style's own code: a fully transparent solid keeps the solid code here although
    // it is shown as None.
    m_loadedCode = style ? style->GetFillType() : kFillCodeNone;
    m_matrix = CAffineMatrix();
    if (IsNoneFill(style)) {
        m_typeIndex = kFillTypeNone;
        // IsNoneFill accepts a non-null style only when it is solid, so the cast holds. With no
        // style at all the previous page colour stays.
        if (style) {
            const CColor color = static_cast<const CRenderSolidFill*>(style)->GetColor();
            m_color.SetRgb(color.r, color.g, color.b);
            ColorChanged();
        }
        Recompute();
        return;
    }
    m_typeIndex = FillTypeIndexOf(style);
    switch (style->GetFillType()) {
        case kRenderFillSolid:
            m_color.Set(static_cast<const CRenderSolidFill*>(style)->GetColor());
            // The selected stop of the kept gradient takes the solid colour as well. Loading a
            // blue solid into a fresh editor turns its stops into blue and white, and that is what
            // a switch to a gradient type then offers.
            ColorChanged();
            break;
        case kRenderFillLinearGradient:
        case kRenderFillRadialGradient: {
            const auto* gradient = static_cast<const CRenderGradientFill*>(style);
            SetStops(gradient->GetStops(), 0);
            break;
        }
        default:
            // When no image is found for the bitmap, the one chosen before is kept.
            if (CElement* image = GetFillImage(style)) m_image = image;
            break;
    }
    m_matrix = style->GetMatrix();
    Recompute();
}

void CFillStyleEditor::SetColor(COLORREF color, int alpha) {
    m_color.Set(color, alpha);
    ColorChanged();
}

void CFillStyleEditor::ColorChanged() {
    // The type is not tested, so the stop follows the colour for solid fills too. The range test
    // covers a selection of -1 and an empty stop list.
    if (m_selectedStop >= 0 && m_selectedStop < static_cast<int>(m_stops.size()))
        m_stops[static_cast<std::size_t>(m_selectedStop)].color = m_color.GetColor().GetARGB();
}

void CFillStyleEditor::SetStops(std::vector<CRenderGradientStop> stops, int selected) {
    m_stops = std::move(stops);
    SelectStop(selected);
}

void CFillStyleEditor::SelectStop(int index) {
    // An index outside the stops, which includes 0 for an empty list, clears the selection. The
    // page colour stays, and later colour changes reach no stop until one is selected again.
    if (index < 0 || index >= static_cast<int>(m_stops.size())) {
        m_selectedStop = -1;
        return;
    }
    m_selectedStop = index;
    const CColor color(m_stops[static_cast<std::size_t>(index)].color);
    m_color.Set(color);
}

void CFillStyleEditor::SetMatrix(const CAffineMatrix& matrix) {
    m_matrix = matrix;
    Recompute();
}

// Must run after each change of m_matrix, or GetValues would still describe the previous matrix.
void CFillStyleEditor::Recompute() { ComputeTransformValues(m_values, GetBounds(), m_matrix); }

// Scales image pixels to twips so that the image exactly covers the bounds, starting at their
// minimum corner: 100 pixels over a width of 2000 twips give a scale of 20. It divides by the
// image size, so callers first check that neither side is 0.
CAffineMatrix CFillStyleEditor::StretchMatrix(const CElement* image) const {
    const CTwipsRect b = GetBounds();
    CAffineMatrix m;
    m.Set(static_cast<float>(b.Width()) / static_cast<float>(ImageWidth(image)), 0.0f, 0.0f,
          static_cast<float>(b.Height()) / static_cast<float>(ImageHeight(image)), b.xmin, b.ymin);
    return m;
}

CAffineMatrix CFillStyleEditor::TileMatrix() const {
    const CTwipsRect b = GetBounds();
    CAffineMatrix m;
    // A pixel is 20 twips, so an image 50 pixels wide repeats every 1000 twips, with the first
    // tile at the minimum corner of the bounds.
    m.Set(20.0f, 0.0f, 0.0f, 20.0f, b.xmin, b.ymin);
    return m;
}

void CFillStyleEditor::ChangeType(int typeIndex) {
    if (typeIndex < kFillTypeNone || typeIndex > kFillTypeTiled) return;
    // The style as the document holds it now: earlier edits of this page
    // included.
    const CRenderFill* current = GetStyle(m_item);
    const int oldCode = current ? current->GetFillType() : kFillCodeNone;
    const int newCode = FillTypeCode(typeIndex);
    // A default matrix is set only when the new type differs from the style in the document;
    // choosing that same type again leaves the working matrix alone. None and solid leave it alone
    // as well, since their paints take no matrix.
    if (newCode != oldCode && typeIndex != kFillTypeNone && typeIndex != kFillTypeSolid) {
        const CTwipsRect b = GetBounds();
        if (IsGradientType(typeIndex)) {
            // Between the two gradient kinds the matrix stays.
            if (!IsGradientCode(oldCode)) {
                // Spreads a span of 32768 units over the bounds, centred on them: a width of 16384
                // gives a scale of 0.5, and xmin 100 with xmax 500 puts the centre at 300.
                m_matrix.Set(static_cast<float>(b.Width()) / 32768.0f, 0.0f, 0.0f,
                             static_cast<float>(b.Height()) / 32768.0f, (b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2);
            }
        } else if (typeIndex == kFillTypeClipped) {
            // Without a decoded image there is no size to divide by, so the matrix stays until
            // ChooseImage supplies one.
            if (ImageWidth(m_image) != 0 && ImageHeight(m_image) != 0) m_matrix = StretchMatrix(m_image);
        } else {
            m_matrix = TileMatrix();
        }
    }
    m_typeIndex = typeIndex;
    Recompute();
}

void CFillStyleEditor::ChooseImage(CElement* image) {
    // The image is remembered for every type, but only the bitmap types get a new matrix, which
    // replaces any offset, scale or angle typed before.
    m_image = image;
    if (m_typeIndex == kFillTypeClipped && ImageWidth(image) != 0 && ImageHeight(image) != 0)
        m_matrix = StretchMatrix(image);
    else if (m_typeIndex == kFillTypeTiled)
        m_matrix = TileMatrix();
    Recompute();
}

void CFillStyleEditor::ApplyOffsetAndSize(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    CTwipsPoint pivot;
    const CStagePos outline = GetOutline();
    // Without an outline the pivot keeps its default value and the bounds are zeros.
    if (outline.IsValid()) outline.GetPivot(pivot);
    m_matrix = ApplyPositionAndSize(m_matrix, GetBounds(), pivot, x, y, width, height);
    Recompute();
}

void CFillStyleEditor::ApplyScaleAndAngle(double scaleWPercent, double scaleHPercent, double angleX, double angleY) {
    // Must come before the matrix is built, so that a linear gradient ignores the second angle the
    // caller passes.
    if (m_typeIndex == kFillTypeLinear) angleY = angleX;
    CTwipsPoint pivot;
    const CStagePos outline = GetOutline();
    if (outline.IsValid()) outline.GetPivot(pivot);
    m_matrix = ApplyScaleAndSkew(m_matrix, pivot, static_cast<float>(scaleWPercent / 100.0),
                                 static_cast<float>(scaleHPercent / 100.0), static_cast<float>(angleX),
                                 static_cast<float>(angleY));
    Recompute();
}

CRenderFill* CFillStyleEditor::BuildBitmapPaint(bool tiled) const {
    CRenderBitmap* bitmap = ImageBitmap(m_image);
    if (!bitmap) return new CRenderSolidFill(m_color.GetColor());
    CRenderFill* paint = tiled ? static_cast<CRenderFill*>(new CRenderTiledBitmapFill(bitmap))
                               : static_cast<CRenderFill*>(new CRenderClampedBitmapFill(bitmap));
    return paint;
}

CRenderFill* CFillStyleEditor::BuildPaint() const {
    switch (m_typeIndex) {
        case kFillTypeNone:
            // None is written as a solid paint carrying the current colour at alpha 0. IsNoneFill
            // recognises it when it is loaded again, and LoadStyle gets the red, green and blue
            // back from it.
            return new CRenderSolidFill(m_color.GetColor(0));
        case kFillTypeSolid:
            return new CRenderSolidFill(m_color.GetColor());
        case kFillTypeLinear:
        case kFillTypeRadial: {
            CRenderGradientFill* gradient = m_typeIndex == kFillTypeLinear
                                                ? static_cast<CRenderGradientFill*>(new CRenderLinearGradient)
                                                : static_cast<CRenderGradientFill*>(new CRenderRadialGradient);
            for (const CRenderGradientStop& stop : m_stops) gradient->AddStop(CColor(stop.color), stop.ratio);
            gradient->SetMatrix(m_matrix);
            return gradient;
        }
        default: {
            CRenderFill* paint = BuildBitmapPaint(m_typeIndex == kFillTypeTiled);
            // BuildBitmapPaint may have fallen back to a solid paint, which gets no matrix.
            if (paint->GetFillType() != kRenderFillSolid) paint->SetMatrix(m_matrix);
            return paint;
        }
    }
}

CRenderFill* CFillStyleEditor::BuildPreview() const {
    switch (m_typeIndex) {
        case kFillTypeNone:
            // Unlike BuildPaint, None gives no paint here, so the caller has to handle null.
            return nullptr;
        case kFillTypeSolid:
            return new CRenderSolidFill(m_color.GetColor());
        case kFillTypeLinear:
        case kFillTypeRadial: {
            CRenderGradientFill* gradient = m_typeIndex == kFillTypeLinear
                                                ? static_cast<CRenderGradientFill*>(new CRenderLinearGradient)
                                                : static_cast<CRenderGradientFill*>(new CRenderRadialGradient);
            for (const CRenderGradientStop& stop : m_stops) gradient->AddStop(CColor(stop.color), stop.ratio);
            return gradient;
        }
        default:
            return BuildBitmapPaint(true);
    }
}

std::unique_ptr<CChangeFillStyleCommand> CFillStyleEditor::MakeCommand(int item, CRenderFill* paint) const {
    // On a null result the paint has not been passed on, so it is still the caller's to deal with.
    if (!m_shape || item < 0 || item >= static_cast<int>(m_items.size())) return nullptr;
    const CStyleListItem& entry = m_items[static_cast<std::size_t>(item)];
    // The outline may have been rebuilt since the list was made.
    if (!IsOutlineGroup(GetOutline(), entry.group)) return nullptr;
    return std::make_unique<CChangeFillStyleCommand>(m_shape, entry.group, entry.index, paint);
}

std::vector<CElement*> CFillStyleEditor::ListImages(const CSymbolLibrary& symbols) {
    std::vector<CElement*> images;
    // The counts are not looked at, so images that no shape uses are listed too.
    for (const auto& [element, count] : symbols.GetCounts())
        if (element && element->typeCode == ElementType::kImage) images.push_back(element);
    return images;
}

CElement* CFillStyleEditor::GetFillImage(const CRenderFill* fill) {
    if (!fill) return nullptr;
    const int code = fill->GetFillType();
    // Only these two codes are bitmap fills, so the cast below depends on this test.
    if (code != kRenderFillClampedBitmap && code != kRenderFillTiledBitmap) return nullptr;
    const CRenderBitmap* bitmap = static_cast<const CRenderBitmapFill*>(fill)->GetBitmap();
    if (!bitmap) return nullptr;
    CElement* image = nullptr;
    return GetBitmapRefElement(image, bitmap);
}

int CFillStyleEditor::ImageWidth(const CElement* image) {
    if (const CRenderBitmap* bitmap = ImageBitmap(image)) return bitmap->GetWidth();
    // Zero also tells ChangeType and ChooseImage not to build a stretch matrix.
    return 0;
}

int CFillStyleEditor::ImageHeight(const CElement* image) {
    if (const CRenderBitmap* bitmap = ImageBitmap(image)) return bitmap->GetHeight();
    return 0;
}

ImageDeleteCheck CFillStyleEditor::CheckImageDelete(const CSymbolLibrary& symbols, CElement* image, int item) const {
    std::vector<CElement*> shapes;
    // The image passes this step if no shape uses it or if the only user is the shape being
    // edited; a second shape is enough to refuse.
    if (symbols.FindShapesUsing(image, &shapes) && !shapes.empty() &&
        (shapes.size() > 1 || shapes.front() != m_shape)) {
        return ImageDeleteCheck::kUsedElsewhere;
    }
    // The library search works by shape, so this shape's other entries are checked one by one. If
    // entries 0 and 2 share the image and 0 is being edited, entry 2 refuses the delete. An item
    // of -1 skips no entry.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        if (i == item) continue;
        if (GetFillImage(GetStyle(i)) == image) return ImageDeleteCheck::kUsedElsewhere;
    }
    return ImageDeleteCheck::kAllowed;
}

std::unique_ptr<CElement> CFillStyleEditor::ImportImage(const std::string& path, CSymbolLibrary* symbols) {
    auto image = std::make_unique<CImageElement>();
    if (!image->ImportFile(path)) return nullptr;
    // The display bitmap has to be built before ImageBitmap can find it, and the check below
    // relies on that.
    BuildElementOutline(nullptr, image.get());
    if (!ImageBitmap(image.get())) {
        // Accepted bytes that do not decode: nothing to fill with.
        FreeElementOutline(image.get());
        return nullptr;
    }
    // The id and name are assigned only after decoding has succeeded, so a failed import takes
    // neither from the library. Without a library the image is returned without them.
    if (symbols) {
        symbols->AssignElementId(image.get());
        symbols->NewSymbolName(image->name);
    }
    return image;
}
