/*
 * Draws a small square through RenderObjectTree on a 40 x 40 canvas and reads pixels back to check
 * matrices, groups and colour transforms. The fixture paints the canvas white and builds the
 * square before each test; the placed objects share its outline, so tests delete those without
 * deleting the square.
 */
#include "Tessel/editor/render_object_tree.h"

#include <gtest/gtest.h>

#include "Tessel/editor/shape_builders.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kRed = 0xFF0000u;

uint32_t Rgb(const CRasterCanvas& canvas, int x, int y) { return canvas.GetPixel(x, y) & 0xFFFFFFu; }

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.SetColor(CColor(255, 255, 255, 255));
        canvas.Clear();
        auto* red = new CRenderSolidFill(0xFFFF0000u);
        red->AddRef();
        // A 10 x 10 pixel square at the origin.
        BuildRectangleShape(square, 0, 0, 200, 200, nullptr, red, false);
        red->Release();
    }
    void TearDown() override { square.DeleteShape(true, true); }

    CRasterCanvas canvas{40, 40};
    CStagePos square;
};

TEST_F(RenderFixture, ObjectMatrixFollowsTheCanvasMatrixWhichIsRestored) {
    CStagePos placed;
    // 200 twips are 10 pixels, and the view doubles them: the square covers pixels 20 to 39.
    NewStageObject(placed, square, CAffineMatrix(1, 0, 0, 1, 200, 200), CFixedCxform(), nullptr);
    const CAffineMatrix view(2.0f, 0, 0, 2.0f, 0, 0);  // the canvas shows twice the size
    canvas.SetMatrix(view);
    RenderObjectTree(placed, canvas);
    EXPECT_EQ(canvas.GetMatrix(), view);
    EXPECT_EQ(Rgb(canvas, 5, 5), kWhite);    // the square was moved by 20 pixels
    EXPECT_EQ(Rgb(canvas, 30, 30), kRed);
    EXPECT_EQ(Rgb(canvas, 39, 39), kRed);
    placed.DeleteObject(true);
}

TEST_F(RenderFixture, GroupsRecurseAndColourTransformsCompose) {
    CStagePos group, child;
    NewGroupObject(group);
    NewStageObject(child, square, CAffineMatrix(), CFixedCxform(), nullptr);
    group.AddToGroup(child);
    CFixedCxform toBlue;
    toBlue.rMul = 0;
    // The term is 16.16 fixed point: red times 0 and blue plus 255 turn the square pure blue.
    toBlue.bAdd = 255 << 16;
    group.SetCxform(toBlue);
    RenderObjectTree(group, canvas);
    EXPECT_EQ(Rgb(canvas, 5, 5), 0x0000FFu);
    EXPECT_EQ(Rgb(canvas, 15, 15), kWhite);
    EXPECT_EQ(canvas.GetColorTransform(), CFixedCxform());
    // The second flag keeps the outline, which TearDown deletes.
    group.DeleteShape(true, false);
}

}  // namespace
