#pragma once
// The editing logic of a fill page, free of windows, selection and
// notifications: the list of a shape's fill styles, the fill being edited
// (type, colour, gradient stops, image, fill matrix and the transform
// numbers shown for it), the default fill matrices of a type change, the
// paint a page applies, and the checks and steps of importing and deleting
// the images bitmap fills use. The page that owns an editor shows its
// state, feeds it what the user typed and executes the commands it makes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/editing/style_editors/style_color.h"
#include "Tessel/editing/style_editors/style_lists.h"
#include "Tessel/editing/style_editors/transform_values.h"
#include "Tessel/swf/render/render_paint.h"

class CChangeFillStyleCommand;
class CElement;
class CSymbolLibrary;

// The fill-type combo's entries, in order.
enum FillTypeIndex : int {
    kFillTypeNone = 0,
    kFillTypeSolid = 1,
    kFillTypeLinear = 2,
    kFillTypeRadial = 3,
    kFillTypeClipped = 4,
    kFillTypeTiled = 5,
};
// The type code that no style has: None.
inline constexpr int kFillCodeNone = 255;

// The type code of a combo entry (255 for None) and back (unknown: None).
int FillTypeCode(int typeIndex);
int FillTypeIndexOfCode(int code);
bool IsGradientType(int typeIndex);
bool IsBitmapType(int typeIndex);
// No style, or a solid paint of alpha 0.
bool IsNoneFill(const CRenderFill* fill);
// The combo entry a style shows as.
int FillTypeIndexOf(const CRenderFill* fill);

// What the delete check answers.
enum class ImageDeleteCheck {
    kAllowed,
    // Another shape, or another fill of this shape, uses the image.
    kUsedElsewhere,
};

class CFillStyleEditor {
public:
    // Shown before any style is loaded: pure red, 100 %.
    CFillStyleEditor();
    explicit CFillStyleEditor(CElement* shape);
    ~CFillStyleEditor();
    CFillStyleEditor(const CFillStyleEditor&) = delete;
    CFillStyleEditor& operator=(const CFillStyleEditor&) = delete;

    // --- the shape and its list ------------------------------------------
    // Takes the shape (null: none) and lists its fill styles again.
    void SetShape(CElement* shape);
    CElement* GetShape() const { return m_shape; }
    CStagePos GetOutline() const;
    // The outline's bounds in its own space (zeros without an outline).
    CTwipsRect GetBounds() const;
    // Lists the fill styles of the shape again.
    void RebuildItems();
    const std::vector<CStyleListItem>& GetItems() const { return m_items; }
    // The style of an entry; null outside the list.
    CRenderFill* GetStyle(int item) const;

    // --- the fill being edited -------------------------------------------
    // Loads the entry's style (-1: none selected): type, colour, stops,
    // image and fill matrix, then the transform numbers.
    void LoadStyle(int item);
    int GetLoadedItem() const { return m_item; }
    // The type of the loaded style (255 when none or None).
    int GetLoadedTypeCode() const { return m_loadedCode; }
    int GetTypeIndex() const { return m_typeIndex; }
    void SetTypeIndex(int typeIndex) { m_typeIndex = typeIndex; }
    CStyleColor& Color() { return m_color; }
    const CStyleColor& Color() const { return m_color; }
    // The page colour from a colour value and alpha 0..255; for a
    // gradient the selected stop takes it too.
    void SetColor(COLORREF color, int alpha);
    // After the colour was changed through Color(): the selected stop
    // follows it for a gradient.
    void ColorChanged();

    // The gradient stops (colour with alpha, ratio) and the selected one.
    const std::vector<CRenderGradientStop>& GetStops() const { return m_stops; }
    void SetStops(std::vector<CRenderGradientStop> stops, int selected);
    int GetSelectedStop() const { return m_selectedStop; }
    // Selects a stop; the page colour becomes its colour.
    void SelectStop(int index);

    // The image a bitmap fill uses (null: none chosen).
    CElement* GetImage() const { return m_image; }
    void SetImage(CElement* image) { m_image = image; }

    const CAffineMatrix& GetMatrix() const { return m_matrix; }
    void SetMatrix(const CAffineMatrix& matrix);
    const CTransformValues& GetValues() const { return m_values; }

    // --- edits ---------------------------------------------------------------
    // A new type from the combo: a default fill matrix when the type is a
    // gradient or bitmap one and differs from the loaded style's (see the
    // rules in the source), then the transform numbers.
    void ChangeType(int typeIndex);
    // A new image chosen for a bitmap type: stretched over the bounds for a
    // clipped fill, one image pixel per pixel for a tiled one.
    void ChooseImage(CElement* image);
    // Typed offset and size in twips.
    void ApplyOffsetAndSize(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    // Typed scales in percent and angles in degrees; a linear gradient uses
    // the x angle for both axes.
    void ApplyScaleAndAngle(double scaleWPercent, double scaleHPercent, double angleX, double angleY);

    // --- results ---------------------------------------------------------------
    // A new unreferenced paint of the current type, colour, stops, image and
    // matrix; a bitmap type without an image gives a solid paint of the
    // colour.
    CRenderFill* BuildPaint() const;
    // The preview's paint (null for None): gradients with an identity
    // matrix, bitmaps tiled.
    CRenderFill* BuildPreview() const;
    // The command that puts the paint into the entry; null outside the list.
    std::unique_ptr<CChangeFillStyleCommand> MakeCommand(int item, CRenderFill* paint) const;

    // --- images -------------------------------------------------------------
    // The library's images (kind 0x101) in the library's order.
    static std::vector<CElement*> ListImages(const CSymbolLibrary& symbols);
    // The image whose display bitmap the paint draws; null otherwise.
    static CElement* GetFillImage(const CRenderFill* fill);
    // The image's size in pixels (0 when not decoded).
    static int ImageWidth(const CElement* image);
    static int ImageHeight(const CElement* image);
    // May the image go, the entry `item` being the one edited?
    ImageDeleteCheck CheckImageDelete(const CSymbolLibrary& symbols, CElement* image, int item) const;
    // Reads an image file into a new element with its display bitmap, id and
    // default name. Null, with nothing left behind, when the file does not
    // import; the caller owns the element until a command holds it.
    static std::unique_ptr<CElement> ImportImage(const std::string& path, CSymbolLibrary* symbols);

private:
    void Recompute();
    CRenderFill* BuildBitmapPaint(bool tiled) const;
    CAffineMatrix StretchMatrix(const CElement* image) const;
    CAffineMatrix TileMatrix() const;

    CElement* m_shape = nullptr;
    std::vector<CStyleListItem> m_items;
    int m_item = -1;
    int m_loadedCode = kFillCodeNone;
    int m_typeIndex = kFillTypeNone;
    CStyleColor m_color;
    std::vector<CRenderGradientStop> m_stops;
    int m_selectedStop = 0;
    CElement* m_image = nullptr;
    CAffineMatrix m_matrix;
    CTransformValues m_values;
};
