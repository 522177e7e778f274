// The editing logic of the object property pages over a real document:
// placement numbers and their appliers, the fill and line style editors,
// the fill-image commands, the colour transform arithmetic, instance names
// and the template items behind "Advanced...".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/fill_image_commands.h"
#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editing/style_editors/cxform_values.h"
#include "Tessel/editing/style_editors/fill_style_editor.h"
#include "Tessel/editing/style_editors/instance_names.h"
#include "Tessel/editing/style_editors/line_style_editor.h"
#include "Tessel/editing/style_editors/template_items.h"
#include "Tessel/editing/style_editors/transform_values.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "support/decimal_comma.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;

// ------------------------------------------------------------ placement

TEST(TransformValues, TypedPixelsRoundHalfAwayFromZero) {
    struct Case {
        double pixels;
        std::int32_t twips;
    };
    // A pixel is 20 twips, so 12.34 gives 246.8 and rounds to 247, while 0.025 lands on the half
    // and must go outward to 1, or to -1 when negative. A value past the 32-bit range is held at
    // its limit, and NaN becomes 0 instead of an undefined conversion.
    for (const Case& c : {Case{12.34, 247}, Case{-12.34, -247}, Case{0.025, 1}, Case{-0.025, -1}, Case{0.0, 0},
                          Case{1e300, INT32_MAX}, Case{NAN, 0}}) {
        EXPECT_EQ(PixelsToTwips(c.pixels), c.twips) << c.pixels;
    }
}

TEST(TransformValues, PositionIsTheRegistrationPointNotTheBoundsCorner) {
    CTwipsRect bounds;
    bounds.Set(100, 100, 500, 300);
    CTransformValues values;
    // The bounds start at (100, 100), yet under the identity matrix the position reads 0, 0. Only
    // the size comes from the rectangle: 500 - 100 = 400 and 300 - 100 = 200.
    ComputeTransformValues(values, bounds, CAffineMatrix());
    EXPECT_EQ(values, (CTransformValues{0, 0, 400, 200, 1.0f, 1.0f, 0.0f, 0.0f}));

    // Position is the matrix's translation alone. Had the corner been used, x would read 2 * 100 +
    // 60 = 260 rather than 60. The width does follow the scale, 400 * 2 = 800.
    CAffineMatrix moved(2.0f, 0.0f, 0.0f, 1.0f, 60, -40);
    ComputeTransformValues(values, bounds, moved);
    EXPECT_EQ(values.x, 60);
    EXPECT_EQ(values.y, -40);
    EXPECT_EQ(values.width, 800);
    EXPECT_FLOAT_EQ(values.scaleX, 2.0f);
}

TEST(TransformValues, PositionAndSizeScaleAboutTheRegistrationPoint) {
    CTwipsRect bounds;
    bounds.Set(0, 0, 400, 200);
    const CAffineMatrix start(1.0f, 0.0f, 0.0f, 1.0f, 100, 100);
    // The scale factor is the typed size over the shown one: 800 / 400 = 2 across and 200 / 200 =
    // 1 down. The translation then lands on the typed 300, 100 whatever the factor is.
    const CAffineMatrix m = ApplyPositionAndSize(start, bounds, CTwipsPoint(0, 0), 300, 100, 800, 200);
    EXPECT_EQ(m, CAffineMatrix(2.0f, 0.0f, 0.0f, 1.0f, 300, 100));
}

// A position or size given for one field comes back exactly from the new
// matrix, and what the other fields show stays to the twips, over shapes
// scaled, rotated and skewed: the scaling and the move are one exact step,
// not two matrices each rounded up on its own.
TEST(TransformValues, AGivenPositionOrSizeComesBackExactlyAndTheRestStays) {
    CTwipsRect bounds;  // a 120 x 80 pixel rectangle with a line of 1 pixel
    bounds.Set(-10, -10, 2410, 1610);
    // Compose fills an existing matrix in place, so this wrapper lets the table below build its
    // entries as expressions.
    const auto composed = [](float sx, float sy, float ax, float ay, std::int32_t tx, std::int32_t ty) {
        CAffineMatrix m;
        m.Compose(sx, sy, ax, ay, tx, ty);
        return m;
    };
    struct Start {
        const char* what;
        CAffineMatrix matrix;
    };
    // The bounds are 2420 by 1620 twips, so the second start shows a width of 3000 through a
    // quotient that a float cannot hold exactly. Such scales are where a size read back could slip
    // by a twip.
    const Start starts[] = {
        {"at 100 %", CAffineMatrix(1.0f, 0.0f, 0.0f, 1.0f, 2000, 2000)},
        {"scaled across", CAffineMatrix(3000.0f / 2420.0f, 0.0f, 0.0f, 1.0f, 2000, 2000)},
        {"scaled both ways", CAffineMatrix(1.37f, 0.0f, 0.0f, 0.615f, 1234, -567)},
        {"rotated", composed(1.0f, 1.0f, 30.0f, 30.0f, 2000, 2000)},
        {"rotated and scaled", composed(1.25f, 0.8f, -47.5f, -47.5f, 777, 3001)},
        {"skewed", composed(1.1f, 0.9f, 12.0f, -25.0f, 2000, 2000)},
    };
    // The pointer to member lets one loop change any of the four fields without a branch for each.
    struct Typed {
        const char* field;
        std::int32_t CTransformValues::* value;
        std::int32_t typed;
    };
    // 2421 is one twip more than the unscaled width of 2420, so a result that is off by a single
    // twip in either direction shows up here.
    const Typed fields[] = {{"x", &CTransformValues::x, 1000},        {"y", &CTransformValues::y, -3333},
                            {"width", &CTransformValues::width, 3000}, {"height", &CTransformValues::height, 1810},
                            {"width", &CTransformValues::width, 2421}, {"height", &CTransformValues::height, 999}};
    for (const Start& start : starts) {
        CTransformValues was;
        ComputeTransformValues(was, bounds, start.matrix);
        // All four given as they are: the matrix stays bit for bit.
        EXPECT_EQ(ApplyPositionAndSize(start.matrix, bounds, CTwipsPoint(0, 0), was.x, was.y, was.width, was.height),
                  start.matrix)
            << start.what;
        for (const Typed& field : fields) {
            // Three fields go back in just as they were shown and one is replaced, which is what
            // an edit of a single field sends.
            CTransformValues given = was;
            given.*field.value = field.typed;
            const CAffineMatrix m =
                ApplyPositionAndSize(start.matrix, bounds, CTwipsPoint(0, 0), given.x, given.y, given.width, given.height);
            // The new matrix is read back through the same function that filled the fields. Only
            // the four whole-twip values are compared; scales and angles may differ in their last
            // bits.
            CTransformValues now;
            ComputeTransformValues(now, bounds, m);
            EXPECT_EQ(std::make_tuple(now.x, now.y, now.width, now.height),
                      std::make_tuple(given.x, given.y, given.width, given.height))
                << start.what << ", " << field.field << " " << field.typed;
        }
    }
}

// A hairline has a zero extent: the quotient would be infinite.
TEST(TransformValues, ZeroExtentKeepsThatAxisScaleAndMoves) {
    for (const bool vertical : {false, true}) {
        CTwipsRect bounds;
        if (vertical) bounds.Set(0, 0, 0, 200);
        else bounds.Set(0, 0, 400, 0);
        // Both axes start at 1.5, not 1, so an axis that keeps its scale can be told from one that
        // was reset. For the horizontal line the other axis goes from 400 * 1.5 = 600 to 800,
        // giving 1.5 * 800 / 600 = 2.
        const CAffineMatrix start(1.5f, 0.0f, 0.0f, 1.5f, 0, 0);
        const CAffineMatrix m = ApplyPositionAndSize(start, bounds, CTwipsPoint(0, 0), 20, 40, 800, 600);
        EXPECT_TRUE(IsFiniteMatrix(m));
        EXPECT_EQ(m.tx, 20);
        EXPECT_EQ(m.ty, 40);
        // The other axis: 300 twips shown, 600 typed (or 600 and 800).
        EXPECT_FLOAT_EQ(m.a, vertical ? 1.5f : 2.0f);
        EXPECT_FLOAT_EQ(m.d, vertical ? 3.0f : 1.5f);
    }
}

TEST(TransformValues, SizeZeroKeepsTheScale) {
    CTwipsRect bounds;
    bounds.Set(0, 0, 400, 200);
    // A typed width of 0 is ignored for its axis, because a scale of 0 would flatten the shape and
    // leave a matrix without an inverse. The height is still applied: 400 / 200 = 2.
    const CAffineMatrix m = ApplyPositionAndSize(CAffineMatrix(), bounds, CTwipsPoint(0, 0), 0, 0, 0, 400);
    EXPECT_FLOAT_EQ(m.a, 1.0f);
    EXPECT_FLOAT_EQ(m.d, 2.0f);
}

TEST(TransformValues, ScaleAndSkewKeepThePivotAndRaiseTinyScales) {
    const CAffineMatrix start(1.0f, 0.0f, 0.0f, 1.0f, 1000, 0);
    // The pivot is given in the element's own coordinates. The start matrix maps (100, 100) to
    // (1100, 100), and the result must map it there too, so the translation has to make up for the
    // new scales. The scale 0.005 is below the smallest allowed and is raised to 0.01.
    const CAffineMatrix m = ApplyScaleAndSkew(start, CTwipsPoint(100, 100), 0.005f, 2.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(m.a, 0.01f);
    EXPECT_FLOAT_EQ(m.d, 2.0f);
    std::int32_t x = 100, y = 100;
    // TransformPoint overwrites its arguments, so x and y go in as the pivot and come out as its
    // place on the parent.
    m.TransformPoint(x, y);
    EXPECT_EQ(x, 1100);
    EXPECT_EQ(y, 100);
    // An angle that is not a number leaves the whole matrix as it was, even though the other
    // values are valid.
    EXPECT_EQ(ApplyScaleAndSkew(start, CTwipsPoint(), 1.0f, 1.0f, NAN, 0.0f), start);
}

// --------------------------------------------------------------- colour

TEST(StyleColor, AlphaPercentAndHexText) {
    // The percent is rounded to the nearest: 127 * 100 / 255 is 49.8 and shows 50, and 1 is 0.39
    // and shows 0. Several alphas therefore share one percent.
    for (const auto& [alpha, percent] : std::vector<std::pair<int, int>>{{255, 100}, {128, 50}, {127, 50}, {1, 0}, {0, 0}})
        EXPECT_EQ(StyleAlphaToPercent(alpha), percent) << alpha;
    // The way back drops the fraction of 127.5. Typing 50 gives 127, which again shows 50, but an
    // alpha of 128 does not survive a trip through its percent.
    EXPECT_EQ(StylePercentToAlpha(50), 127);
    CStyleColor color;
    // Short text is read as a number and not padded on the right, so "#ff" is 0x0000ff, pure blue.
    // The leading # is optional on input, and Hex writes it back.
    ASSERT_TRUE(color.SetHex("#ff"));
    EXPECT_EQ(color.GetColorRef(), MakeColorRef(0, 0, 255));
    ASSERT_TRUE(color.SetHex("12ab3c"));
    EXPECT_EQ(color.Hex(), "#12ab3c");
    // Refused text must leave the earlier colour in place.
    EXPECT_FALSE(color.SetHex(""));
    EXPECT_EQ(color.Hex(), "#12ab3c");
}

// ----------------------------------------------------------------- fills

// A tiny 24-bit BMP of w x h pixels.
std::string WriteBmp(const std::filesystem::path& path, int w, int h) {
    // BMP rows are padded to a multiple of 4 bytes: 2 pixels take 6 bytes and are stored in 8,
    // while 4 pixels take 12 and need no padding.
    const int row = (w * 3 + 3) & ~3;
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * h);
    std::vector<std::uint8_t> bytes(size, 0);
    // Header numbers are little-endian, so they are written byte by byte and do not depend on the
    // machine's own order.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    // A positive height means that the rows are stored from the bottom up.
    put32(22, static_cast<std::uint32_t>(h));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, static_cast<std::uint32_t>(row * h));
    // The pattern varies from byte to byte, so the image is not one flat colour. Padding bytes get
    // it too, which readers ignore.
    for (std::size_t i = 54; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37);
    // The stream is a temporary, destroyed at the end of this statement. The file is thus flushed
    // and closed before its path reaches an importer.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size);
    return path.string();
}

// Gives each test a placed shape of 2000 by 1000 twips with one fill entry, on which the expected
// default matrices below depend. The tests change fills through Apply, so that each change goes
// through the undo history.
class FillEditorTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        shape = NewShape(2000, 1000);
        instance = AddInstance(shape, 0, "box");
        RefreshCurrentScene(false);
    }
    // An image of the library, built from a w x h BMP.
    CElement* NewImage(int w = 4, int h = 2) {
        auto image = CFillStyleEditor::ImportImage(WriteBmp(Folder() / "image.bmp", w, h), &Symbols());
        // The fatal assertions return without a value and cannot be used in a function that
        // returns a pointer, hence the plain check and the explicit return.
        EXPECT_TRUE(image);
        if (!image) return nullptr;
        // The element is released before the command gets it, since the command and its history
        // take over the deletion.
        CElement* raw = image.release();
        EXPECT_TRUE(Manager().Execute(std::make_unique<CAddFillImageCommand>(raw)));
        return raw;
    }
    // Applies the editor's paint to the entry through the history.
    void Apply(CFillStyleEditor& editor, int item) {
        // The reference keeps the built paint alive while the command takes it as a plain pointer.
        // A fatal failure here leaves only this helper, not the test that called it.
        CRef<CRenderFill> paint(editor.BuildPaint());
        ASSERT_TRUE(Manager().Execute(editor.MakeCommand(item, paint.Get())));
    }
    CShapeElement* shape = nullptr;
    CInstance* instance = nullptr;
};

TEST_F(FillEditorTest, ListNumbersEntriesAcrossGroups) {
    CStagePos outline = GetShapeOutline(shape);
    ASSERT_TRUE(outline.IsValid());
    CStagePos second;
    NewOutlineGroup(second);
    outline.AddGroup(second);
    second.Group()->fillStyles.Add(new CRenderSolidFill(0xFF00FF00u));
    second.Group()->fillStyles.Add(new CRenderSolidFill(0x000000FFu));
    CFillStyleEditor editor(shape);
    // One entry comes with the new shape and two from the group added above. The place in this
    // list counts from 0 over all groups, and LoadStyle takes that; the index counts from 1 and
    // starts again in each group.
    ASSERT_EQ(editor.GetItems().size(), 3u);
    EXPECT_EQ(editor.GetItems()[0].index, 1);
    EXPECT_EQ(editor.GetItems()[1].index, 1);
    EXPECT_EQ(editor.GetItems()[2].index, 2);
    EXPECT_EQ(editor.GetItems()[1].group, editor.GetItems()[2].group);
    // A solid paint of alpha 0 is None; the colour is kept, the alpha not.
    editor.LoadStyle(1);
    EXPECT_EQ(editor.GetTypeIndex(), kFillTypeSolid);
    EXPECT_EQ(editor.Color().GetColorRef(), MakeColorRef(0, 255, 0));
    // The stored paint is 0x000000FF, blue with alpha 0. The editor offers 100 percent for it, so
    // switching this entry back to Solid does not give an invisible fill.
    editor.LoadStyle(2);
    EXPECT_EQ(editor.GetTypeIndex(), kFillTypeNone);
    EXPECT_EQ(editor.Color().GetColorRef(), MakeColorRef(0, 0, 255));
    EXPECT_EQ(editor.Color().AlphaPercent(), 100);
    EXPECT_TRUE(HasFillStyles(shape));
    EXPECT_FALSE(HasLineStyles(shape));
}

TEST_F(FillEditorTest, NoneKeepsTheColourWithAlphaZeroAndChangesFireOnlyOnUndoAndRedo) {
    CFillStyleEditor editor(shape);
    editor.LoadStyle(0);
    // The opaque alpha set here must not reach the stored paint once the type is None, while the
    // red must.
    editor.SetColor(MakeColorRef(255, 0, 0), 255);
    editor.ChangeType(kFillTypeNone);
    SignalRecorder recorder({"ChangeFillStyle"});
    CheckUndoRedoOf([&] { Apply(editor, 0); });
    const CRenderFill* style = editor.GetStyle(0);
    ASSERT_EQ(style->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<const CRenderSolidFill*>(style)->GetColor(), CColor(255, 0, 0, 0));
    EXPECT_EQ(recorder.Take().size(), 4u);  // two undos and two redos, never the first run
}

TEST_F(FillEditorTest, DefaultMatricesOfATypeChange) {
    CFillStyleEditor editor(shape);
    editor.LoadStyle(0);
    editor.ChangeType(kFillTypeLinear);
    // A gradient is defined over a square 32768 units wide. The default matrix stretches it over
    // the 2000 by 1000 bounds and puts its middle at their centre, (1000, 500).
    EXPECT_EQ(editor.GetMatrix(), CAffineMatrix(2000.0f / 32768, 0, 0, 1000.0f / 32768, 1000, 500));
    Apply(editor, 0);
    // Between the gradient kinds the matrix stays.
    editor.ChangeType(kFillTypeRadial);
    EXPECT_EQ(editor.GetMatrix(), CAffineMatrix(2000.0f / 32768, 0, 0, 1000.0f / 32768, 1000, 500));
    Apply(editor, 0);
    EXPECT_EQ(editor.GetStyle(0)->GetFillType(), kRenderFillRadialGradient);
    EXPECT_EQ(editor.GetStyle(0)->GetMatrix(), editor.GetMatrix());

    CElement* image = NewImage(4, 2);
    // The image is chosen before the type, as the default matrix of a clipped image is computed
    // from its pixel size.
    editor.SetImage(image);
    editor.ChangeType(kFillTypeClipped);
    // A clipped image is stretched over the shape: 2000 / 4 = 500 twips per pixel across and 1000
    // / 2 = 500 down.
    EXPECT_EQ(editor.GetMatrix(), CAffineMatrix(500.0f, 0, 0, 500.0f, 0, 0));
    editor.ChangeType(kFillTypeTiled);
    // A tiled image keeps its natural size of 20 twips to the pixel, whatever the shape measures.
    EXPECT_EQ(editor.GetMatrix(), CAffineMatrix(20.0f, 0, 0, 20.0f, 0, 0));
    Apply(editor, 0);
    EXPECT_EQ(CFillStyleEditor::GetFillImage(editor.GetStyle(0)), image);
    // Loading the entry again shows that type and image are found from the stored paint and not
    // left over from the editor's own state.
    editor.LoadStyle(0);
    EXPECT_EQ(editor.GetTypeIndex(), kFillTypeTiled);
    EXPECT_EQ(editor.GetImage(), image);
}

// The one-decimal percent the page reads back: a 200-twip default gradient
// shows 0.6 %, and an Angle edit applies 0.006, raised to 0.01.
TEST_F(FillEditorTest, AngleEditReadsTheShownScale) {
    CShapeElement* narrow = NewShape(200, 100);
    CFillStyleEditor editor(narrow);
    editor.LoadStyle(0);
    editor.ChangeType(kFillTypeLinear);
    // The scale is 200 / 32768 = 0.0061. Times 1000 and rounded it is 6, which shows as 0.6
    // percent, so the edit starts from the rounded text and not from the matrix.
    const double shown = std::round(editor.GetValues().scaleX * 1000.0) / 10.0;
    EXPECT_DOUBLE_EQ(shown, 0.6);
    editor.ApplyScaleAndAngle(shown, shown, 30.0, 0.0);
    float sx, sy, ax, ay;
    editor.GetMatrix().Decompose(sx, sy, ax, ay);
    EXPECT_NEAR(sx, 0.01f, 1e-6);
    EXPECT_NEAR(ax, 30.0f, 1e-3);
    EXPECT_NEAR(ay, 30.0f, 1e-3);  // a linear gradient turns both axes
}

TEST_F(FillEditorTest, ImageImportFailuresLeaveNothing) {
    // The first two files have a correct signature and nothing usable behind it, the third name is
    // a directory and the fourth does not exist. Each must give a null result without registering
    // a symbol.
    const auto folder = Folder();
    std::ofstream(folder / "damaged.png", std::ios::binary) << "\x89PNG\r\n\x1a\nbroken";
    std::ofstream(folder / "short.jpg", std::ios::binary) << "\xff\xd8\xff\xe0";
    std::filesystem::create_directories(folder / "dir.png");
    const auto count = Symbols().GetCounts().size();
    for (const auto& name : {"damaged.png", "short.jpg", "dir.png", "missing.bmp"})
        EXPECT_FALSE(CFillStyleEditor::ImportImage((folder / name).string(), &Symbols())) << name;
    EXPECT_EQ(Symbols().GetCounts().size(), count);
}

TEST_F(FillEditorTest, DeleteCheckRefusesImagesUsedElsewhere) {
    CElement* image = NewImage();
    CFillStyleEditor editor(shape);
    editor.LoadStyle(0);
    editor.SetImage(image);
    editor.ChangeType(kFillTypeClipped);
    Apply(editor, 0);
    // Used by the edited fill only: allowed.
    EXPECT_EQ(editor.CheckImageDelete(Symbols(), image, 0), ImageDeleteCheck::kAllowed);
    // Another fill of the same shape.
    CStagePos group = editor.GetItems()[0].group;
    // This fill is added straight to the group, behind the editor's back, so the item list has to
    // be rebuilt before the check.
    group.Group()->fillStyles.Add(new CRenderTiledBitmapFill(static_cast<CRenderBitmap*>(GetRefElementOutline(image))));
    editor.RebuildItems();
    EXPECT_EQ(editor.CheckImageDelete(Symbols(), image, 0), ImageDeleteCheck::kUsedElsewhere);
    // Another shape of the library.
    CShapeElement* other = NewShape(100);
    CFillStyleEditor otherEditor(other);
    otherEditor.LoadStyle(0);
    otherEditor.SetImage(image);
    otherEditor.ChangeType(kFillTypeTiled);
    Apply(otherEditor, 0);
    // The new shape's own fill does not use the image, so leaving out item 0 excuses nothing and
    // the uses in other shapes decide.
    CFillStyleEditor fresh(NewShape(300));
    EXPECT_EQ(fresh.CheckImageDelete(Symbols(), image, 0), ImageDeleteCheck::kUsedElsewhere);
}

TEST_F(FillEditorTest, FillImageCommandsKeepCountsAndFireOnUndoRedo) {
    auto image = CFillStyleEditor::ImportImage(WriteBmp(Folder() / "a.bmp", 2, 2), &Symbols());
    ASSERT_TRUE(image);
    // An rfind limited to position 0 tests for a prefix: the imported image gets a generated name.
    EXPECT_EQ(image->name.rfind("Symbol ", 0), 0u);
    CElement* raw = image.release();
    SignalRecorder recorder({"ChangeFillImage"});
    // An image no fill uses is not saved: the saved bytes stay.
    CheckUndoRedo(std::make_unique<CAddFillImageCommand>(raw), "same bytes");
    // After being run, undone and redone twice, the addition must leave one reference, not one for
    // each run.
    EXPECT_EQ(Symbols().GetCount(raw), 1);
    EXPECT_EQ(recorder.Take().size(), 4u);
    CheckUndoRedo(std::make_unique<CRemoveFillImageCommand>(raw), "same bytes");
    EXPECT_FALSE(Symbols().Contains(raw));
    // Undoing the removal and the addition, then dropping the history
    // (a new edit), leaves the addition to delete the image once.
    ASSERT_TRUE(Manager().Undo());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_FALSE(Symbols().Contains(raw));
    // The new edit discards both undone commands, and the image goes with them, so raw must not be
    // used from here on.
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRenameInstanceCommand>(instance, "other")));
}

// ------------------------------------------------------------------ lines

class LineEditorTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        shape = NewShape(400, 200);
        AddInstance(shape, 0);
        RefreshCurrentScene(false);
        // The group of the shape's first fill is kept so that the tests can put line styles into
        // the outline that already exists.
        group = ListFillStyles(GetShapeOutline(shape)).front().group;
    }
    CShapeElement* shape = nullptr;
    CStagePos group;
};

TEST_F(LineEditorTest, WidthsAndTheInvisibleLine) {
    struct Case {
        std::int32_t twips;
        std::uint8_t alpha;
        const char* shown;
        int percent;
    };
    // Widths show as twips / 20: 25 is "1.25" and 1 is "0.05". One twip with alpha 0 is the mark
    // of an invisible line and shows as width "0" at 100 percent; the same twip with any alpha of
    // 255 stays a real thin line.
    for (const Case& c : {Case{20, 255, "1", 100}, Case{25, 255, "1.25", 100}, Case{1, 255, "0.05", 100},
                          Case{1, 0, "0", 100}, Case{40, 128, "2", 50}}) {
        group.Group()->lineStyles.Add(new CRenderLineStyle(c.twips, CColor(10, 20, 30, c.alpha)));
    }
    CLineStyleEditor editor(shape);
    ASSERT_EQ(editor.GetItems().size(), 5u);
    EXPECT_TRUE(HasLineStyles(shape));
    int item = 0;
    // The rows repeat those above in the order they were added, because the item number is simply
    // counted along.
    for (const Case& c : {Case{20, 255, "1", 100}, Case{25, 255, "1.25", 100}, Case{1, 255, "0.05", 100},
                          Case{1, 0, "0", 100}, Case{40, 128, "2", 50}}) {
        ASSERT_TRUE(editor.LoadStyle(item++));
        EXPECT_EQ(editor.GetWidthText(), c.shown) << c.twips;
        EXPECT_EQ(editor.Color().AlphaPercent(), c.percent) << c.twips;
    }
    // A position past the end of the list is refused by the return value.
    EXPECT_FALSE(editor.LoadStyle(9));
}

TEST_F(LineEditorTest, TypedWidthsBecomeOneUndoStepEach) {
    group.Group()->lineStyles.Add(new CRenderLineStyle(20, CColor(0, 0, 0, 255)));
    CLineStyleEditor editor(shape);
    ASSERT_TRUE(editor.LoadStyle(0));
    SignalRecorder recorder({"ChangeLineStyle"});
    // Line widths drop the fraction, unlike positions: 0.33 * 20 = 6.6 becomes 6. Width 0 is
    // stored as 1 twip with alpha 0. The same editor serves all rows, so the last one also shows
    // that the opaque alpha comes back after an invisible line.
    for (const auto& [typed, twips, alpha] :
         std::vector<std::tuple<double, std::int32_t, std::uint8_t>>{{0.33, 6, 255}, {0.0, 1, 0}, {2.5, 50, 255}}) {
        editor.SetWidth(typed);
        CheckUndoRedoOf([&] {
            CRef<CRenderLineStyle> style(editor.BuildStyle());
            ASSERT_TRUE(Manager().Execute(editor.MakeCommand(0, style.Get())));
        });
        EXPECT_EQ(editor.GetStyle(0)->GetWidth(), twips) << typed;
        EXPECT_EQ(editor.GetStyle(0)->GetColor().a, alpha) << typed;
    }
    // Three edits, each undone twice and redone twice, give 3 * 4 = 12 signals; the first runs add
    // none.
    EXPECT_EQ(recorder.Take().size(), 12u);
    EXPECT_EQ(LineWidthToTwips(-1.0), 0);
    EXPECT_EQ(FormatLineWidth(30), "1.5");
}

// The line width's text as in the C locale under a decimal comma too.
TEST(LineStyleEditor, WidthTextIsAlikeUnderADecimalComma) {
    // The same values are checked before and after the locale changes. The largest, 2000000 / 20 =
    // 100000, also guards against digit grouping and an exponent.
    const auto check = [](const char* where) {
        EXPECT_EQ(FormatLineWidth(30), "1.5") << where;
        EXPECT_EQ(FormatLineWidth(25), "1.25") << where;
        EXPECT_EQ(FormatLineWidth(40), "2") << where;
        EXPECT_EQ(FormatLineWidth(2000000), "100000") << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

// ---------------------------------------------------------------- cxform

TEST(CxformValues, PercentsOffsetsAndModes) {
    // Multipliers are 16.16 fixed point, where 0x10000 is 100 percent. 33 percent is 21626.88 and
    // loses its fraction, so the way back, 32.999, has to round to show 33 again.
    for (const auto& [percent, fixed] : std::vector<std::pair<int, std::int32_t>>{
             {100, 0x10000}, {50, 0x8000}, {33, 21626}, {-100, -0x10000}, {0, 0}}) {
        EXPECT_EQ(PercentToFixed(percent), fixed) << percent;
        EXPECT_EQ(FixedToPercent(fixed), percent) << percent;
    }
    EXPECT_EQ(FixedToOffset(OffsetToFixed(-255)), -255);
    EXPECT_EQ(FadeToAlphaCxform(100), CFixedCxform());
    EXPECT_EQ(FadeToAlphaCxform(0).aMul, 0);

    std::uint32_t word = 0;
    // Half a fade halves the three colour multipliers and adds half of the target colour, 255 *
    // 0.5 * 65536 for red. The alpha multiplier stays at 100 percent, so fading to a colour does
    // not change transparency.
    const CFixedCxform red = FadeToColorCxform(MakeColorRef(255, 0, 0), 50, word);
    EXPECT_EQ(red.rMul, 0x8000);
    EXPECT_EQ(red.gMul, 0x8000);
    EXPECT_EQ(red.bMul, 0x8000);
    EXPECT_EQ(red.aMul, 0x10000);
    EXPECT_EQ(red.rAdd, static_cast<std::int32_t>(255 * 0.5 * 65536));
    EXPECT_EQ(red.gAdd, 0);
    // The word packs the amount into the top byte, 0x80 for 50 percent, above the colour with red
    // in its lowest byte.
    EXPECT_EQ(word, 0x800000FFu);
    EXPECT_EQ(FadeAmountToPercent(word), 50);
    // At amount 0 the transform is the identity and no longer tells the colour, but the word still
    // keeps it.
    EXPECT_EQ(FadeToColorCxform(MakeColorRef(1, 2, 3), 0, word), CFixedCxform());
    EXPECT_EQ(word, MakeColorRef(1, 2, 3));

    // Both arrays run red, green, blue, alpha. The values differ within each array, so a swapped
    // channel would be noticed.
    const int multipliers[4] = {100, 50, -100, 33};
    const int offsets[4] = {-255, 0, 255, 1};
    const CFixedCxform advanced = AdvancedCxform(multipliers, offsets);
    EXPECT_EQ(advanced.bMul, -0x10000);
    EXPECT_EQ(advanced.aMul, 21626);
    EXPECT_EQ(advanced.rAdd, -255 * 65536);
    EXPECT_EQ(advanced.aAdd, 65536);
}

// ----------------------------------------------------------------- names

TEST(InstanceNames, TrimmedAndChecked) {
    // A name starts with a letter or underscore and goes on with letters, digits or underscores.
    // The empty name passes, while the two bytes of a non-ASCII letter do not.
    for (const char* good : {"_a1", "x", "", "Abc_9"}) EXPECT_TRUE(IsValidInstanceName(good)) << good;
    for (const char* bad : {"1a", "a-b", "a b", "\xc3\xa9"}) EXPECT_FALSE(IsValidInstanceName(bad)) << bad;
    EXPECT_EQ(TrimInstanceName("  ab \t"), "ab");
    EXPECT_EQ(TrimInstanceName("   "), "");
}

// -------------------------------------------------------- template items

class TemplateItemsTest : public EditTest {};

TEST_F(TemplateItemsTest, AdvancedNeedsAClipWithSomethingInside) {
    CShapeElement* shape = NewShape(100);
    // The three clips are one that holds a shape, one that holds nothing, and below them one that
    // holds the first clip, so its shape lies two levels down.
    auto* clip = new CMovieClipElement(shape, CMatrix(), CCxform());
    Symbols().AddRef(clip);
    auto* empty = new CMovieClipElement;
    Symbols().AddRef(empty);
    // The clip placed inside itself is walked once.
    auto* outer = new CMovieClipElement(clip, CMatrix(), CCxform());
    Symbols().AddRef(outer);
    CInstance* withShape = AddInstance(clip, 0);
    CInstance* nothing = AddInstance(empty, 100);
    CInstance* nested = AddInstance(outer, 200);
    CInstance* plain = AddInstance(shape, 300);

    CTemplateItems items;
    CollectTemplateItems(items, outer);
    // The shape is reached through the inner clip and listed once, with a single place.
    ASSERT_EQ(items.shapes.size(), 1u);
    EXPECT_EQ(items.shapes[0]->element, shape);
    EXPECT_EQ(items.shapes[0]->places.size(), 1u);
    EXPECT_TRUE(items.texts.empty());

    EXPECT_TRUE(CanEditTemplate(withShape));
    EXPECT_TRUE(CanEditTemplate(nested));
    EXPECT_FALSE(CanEditTemplate(nothing));
    // An instance of a bare shape is refused although there is something to see, since it is not a
    // movie clip.
    EXPECT_FALSE(CanEditTemplate(plain));
    // The lock alone must turn the answer round, as the clip's content has not changed.
    withShape->locked = 1;
    EXPECT_FALSE(CanEditTemplate(withShape));
}

}  // namespace
