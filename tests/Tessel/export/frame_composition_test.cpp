// Frame composition: the fit of the movie into the picture, the frame items
// of looping and nested clips, and frames drawn equal to what the stage
// renderer draws of the same content.
#include "Tessel/export/frame_composition.h"

#include <thread>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "bitmap_test_support.h"

namespace export_test {
namespace {

TEST(FitMovieToBitmap, KeepsProportionsAndCentres) {
    struct Case {
        int mw, mh, w, h;
        float scale;
        int x, y;
    } cases[] = {
        {400, 300, 800, 400, 4.0f / 3.0f, 133, 0},
        {400, 300, 400, 400, 1.0f, 0, 50},
        {400, 300, 400, 300, 1.0f, 0, 0},
        {200, 100, 10, 4000, 0.05f, 0, 1997},
        {0, 0, 100, 100, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const CBitmapFit fit = FitMovieToBitmap(c.mw, c.mh, c.w, c.h);
        EXPECT_FLOAT_EQ(fit.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(fit.offsetX, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(fit.offsetY, c.y) << c.w << "x" << c.h;
    }
}

class FrameCompositionTest : public BitmapExportTest {
protected:
    // A clip of `frames` one-frame key frames placing the element 20 twips
    // further right each frame.
    CMovieClipElement* NewStepClip(const std::string& name, CElement* content, int frames) {
        auto clip = std::make_unique<CMovieClipElement>();
        auto layer = std::make_unique<CLayer>("Layer 1");
        for (int i = 0; i < frames; ++i) {
            auto key = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(i), 1);
            key->AddPlacement(content, CMatrix(1, 1, 0, 0, 20 * i, 0), CCxform(), 0, nullptr);
            layer->InsertKeyFrame(std::move(key), i, false);
        }
        clip->timeline->AddLayer(std::move(layer));
        return Keep(std::move(clip), name);
    }
    // The pixels the stage renderer draws of the element placed with the
    // matrix on a canvas of the movie's size and background.
    CPixelBuffer StagePicture(CElement* element, const CAffineMatrix& matrix, int w, int h) {
        CRasterCanvas canvas(w, h);
        canvas.SetColor(CColor(255, 255, 255, 255));
        canvas.Clear();
        CStagePos object;
        NewStageObject(object, GetElementOutline(element), matrix, CFixedCxform(), nullptr);
        RenderObjectTree(object, canvas);
        object.DeleteObject(true);
        return canvas.DetachBitmap();
    }
};

TEST_F(FrameCompositionTest, LoopingAndNestedClipsShowTheirOwnFrames) {
    CShapeElement* box = NewShape("box");
    CMovieClipElement* inner = NewStepClip("inner", box, 10);
    // The outer clip places the inner one from its frame 3 on, for 20 frames.
    auto outer = std::make_unique<CMovieClipElement>();
    auto layer = std::make_unique<CLayer>("Layer 1");
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 3), 0, false);
    auto key = std::make_unique<CKeyFrame>(3, 20);
    key->AddPlacement(inner, CMatrix(1, 1, 0, 0, 1000, 0), CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(key), 3, false);
    outer->timeline->AddLayer(std::move(layer));
    CMovieClipElement* outerClip = Keep(std::move(outer), "outer");

    struct Case {
        const CTimeline* timeline;
        int frame;
        int expectedX;  // -1: nothing shown
    } cases[] = {
        {inner->timeline.get(), 0, 0},
        {inner->timeline.get(), 4, 80},
        // A 10-frame clip in a 25-frame scene shows its frame 4 at frame 24.
        {inner->timeline.get(), 24, 80},
        {outerClip->timeline.get(), 2, -1},
        {outerClip->timeline.get(), 3, 1000},
        {outerClip->timeline.get(), 17, 1000 + 20 * 4},
        // The outer layer is 23 frames long and loops; the inner clip runs
        // on from the frame the outer one placed it in.
        {outerClip->timeline.get(), 26, 1000 + 20 * 3},
    };
    for (const Case& c : cases) {
        std::vector<CTimelineFrameItem> items;
        CollectTimelineFrameItems(*c.timeline, items, c.frame);
        if (c.expectedX < 0) {
            EXPECT_TRUE(items.empty()) << c.frame;
            continue;
        }
        ASSERT_EQ(items.size(), 1u) << c.frame;
        EXPECT_EQ(items[0].element, box);
        EXPECT_EQ(items[0].matrix.translateX, c.expectedX) << c.frame;
    }
}

TEST_F(FrameCompositionTest, ClipPlacingItselfShowsNothingInside) {
    CShapeElement* box = NewShape("box");
    CMovieClipElement* clip = NewClip("self", box, 2);
    clip->timeline->layers[0]->keyFrames[0]->AddPlacement(clip, CMatrix(), CCxform(), 0, nullptr);
    std::vector<CTimelineFrameItem> items;
    CollectTimelineFrameItems(*clip->timeline, items, 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].element, box);
}

TEST_F(FrameCompositionTest, FramesEqualTheStageRenderer) {
    CShapeElement* box = NewShape("box");
    CTextElement* text = NewText("text", u"Ab");
    Place(Scene(), box, "box", 400, 300);
    Place(Scene(), text, "text", 1000, 800);
    movie_->backgroundColor = -1;
    PrepareFrameContent(*movie_);

    CFrameComposer composer(*movie_, 200, 100);
    composer.DrawFrame(Scene(), 0);
    CRasterCanvas canvas(200, 100);
    canvas.SetColor(CColor(255, 255, 255, 255));
    canvas.Clear();
    for (auto [element, x, y] : {std::tuple{static_cast<CElement*>(box), 400, 300},
                                 std::tuple{static_cast<CElement*>(text), 1000, 800}}) {
        CStagePos object;
        NewStageObject(object, GetElementOutline(element), CAffineMatrix(1, 0, 0, 1, x, y), CFixedCxform(), nullptr);
        RenderObjectTree(object, canvas);
        object.DeleteObject(true);
    }
    EXPECT_EQ(composer.GetPixels().pixels, canvas.GetBitmap().pixels);
    // The box is red where it lies (20, 15 pixels from the top left).
    EXPECT_EQ(canvas.GetPixel(25, 17) & 0xFFFFFF, 0xFF0000u);

    // At twice the size, the box doubles and the bands stay background.
    CFrameComposer wide(*movie_, 600, 200);
    wide.DrawFrame(Scene(), 0);
    const CPixelBuffer& pixels = wide.GetPixels();
    auto at = [&](int x, int y) {
        return pixels.pixels[static_cast<std::size_t>(pixels.height - 1 - y) * pixels.width + x] & 0xFFFFFF;
    };
    EXPECT_EQ(wide.GetFit().offsetX, 100);
    EXPECT_EQ(at(100 + 45, 35), 0xFF0000u);
    EXPECT_EQ(at(50, 35), 0xFFFFFFu);
    EXPECT_EQ(at(100 + 39, 35), 0xFFFFFFu);
}

TEST_F(FrameCompositionTest, BackgroundColourAndSceneOrder) {
    CShapeElement* box = NewShape("box");
    movie_->backgroundColor = 0xFF0000;  // blue as a colour reference
    auto& bk = *movie_->bkScenes.emplace_back(std::make_unique<CBkScene>());
    Place(bk, box, "under");
    Scene().usedBkScenes.insert(Scene().usedBkScenes.begin(), &bk);
    Place(Scene(), box, "over", 100, 0);
    PrepareFrameContent(*movie_);
    std::vector<CFrameRenderItem> items;
    CollectSceneFrameObjects(Scene(), movie_->width, movie_->height, items, 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].object.Object()->matrix.tx, 0);
    EXPECT_EQ(items[1].object.Object()->matrix.tx, 100);
    DeleteFrameRenderItems(items);

    CFrameComposer composer(*movie_, 200, 100);
    composer.DrawFrame(Scene(), 0);
    const CPixelBuffer& pixels = composer.GetPixels();
    EXPECT_EQ(pixels.pixels[0] & 0xFFFFFF, 0x0000FFu);
}

// The stage repaints from the same content while an export draws: the
// export prepares copies of the paints, never the stage's.
TEST_F(FrameCompositionTest, DrawingBesideAStageRepaint) {
    CShapeElement* box = NewShape("box");
    Place(Scene(), box, "box");
    CPaintCopies paints;
    PrepareFrameContent(*movie_, &paints);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        CFrameComposer composer(*movie_, 64, 32, &paints);
        for (int i = 0; i < 20; ++i) composer.DrawFrame(Scene(), i);
        done = true;
    });
    int repaints = 0;
    while (!done || repaints == 0) {
        StagePicture(box, CAffineMatrix(0.5f, 0, 0, 0.5f, 10, 10), 40, 20);
        ++repaints;
    }
    worker.join();
    EXPECT_GT(repaints, 0);
}

}  // namespace
}  // namespace export_test
