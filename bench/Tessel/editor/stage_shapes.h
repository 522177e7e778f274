#pragma once
// What the stage benchmarks share: a canvas window, drawing-tool shapes spread over a view
// (count rectangles and ovals of 20 to 80 pixels with a line and a fill,
// placed on the layer, always the same ones), and the plain fill of a
// canvas of the view's size that they are measured against.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_window.h"
#include "Tessel/editor/twips_dc.h"
#include "Tessel/swf/render/raster_canvas.h"

namespace stage_bench {

// A canvas window of a given size that paints into its own image.
class BenchWindow : public IStageWindow {
public:
    BenchWindow(int width, int height) {
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    }
    bool CaptureMouse() override { return true; }
    void ReleaseMouse() override {}
    void OnTrackRect(int, const CPixelRect&) override {}
    bool HasFocus() const override { return true; }
    IStagePainter* BeginPaint() override { return &painter; }
    // The image keeps its pixels: a paint of an area draws that area alone.
    IStagePainter* BeginPaintArea(const CPixelRect& area) override {
        painter.SetClip(area);
        return &painter;
    }
    void EndPaint(IStagePainter*) override { painter.ClearClip(); }
    bool GetScrollBar(bool, CScrollBarInfo&) override { return false; }
    void SetScrollBar(bool, const CScrollBarInfo&, bool) override {}
    void SetCursor(CCursorHandle) override {}
    CPixelBuffer image;
    CBufferPainter painter{image};
};

// The shapes (to delete with DeleteShape) and their stage objects are
// appended to the vectors.
inline void AddShapes(CStagePos layer, int count, int viewWidth, int viewHeight, std::vector<CStagePos>& shapes,
                      std::vector<CStagePos>& objects) {
    auto* line = new CRenderLineStyle(40, CColor(0xFF202020u));
    line->AddRef();
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> size(20 * 20, 80 * 20), x(0, (viewWidth - 80) * 20),
        y(0, (viewHeight - 80) * 20), colour(0, 0xFFFFFF);
    for (int i = 0; i < count; ++i) {
        auto* fill = new CRenderSolidFill(0xFF000000u | static_cast<std::uint32_t>(colour(random)));
        fill->AddRef();
        const int left = x(random), top = y(random), w = size(random), h = size(random);
        CStagePos shape;
        if (i % 2)
            BuildOvalShape(shape, left, top, left + w, top + h, line, fill);
        else
            BuildRectangleShape(shape, left, top, left + w, top + h, line, fill, true);
        fill->Release();
        shapes.push_back(shape);
        CAffineMatrix m;
        shape.GetMatrix(m);
        CStagePos object;
        NewStageObject(object, shape, m, CFixedCxform(), nullptr);
        layer.AddChild(object);
        objects.push_back(object);
    }
    line->Release();
}

// Sizes the editor's stage to the view, centres it and gives it an empty
// current layer.
inline void AddStageLayer(CStageEditor& editor, int viewWidth, int viewHeight, CStagePos& layer) {
    CPixelSize stage{viewWidth, viewHeight};
    editor.SetStageSize(stage, false);
    editor.CenterStage();
    NewStageLayer(layer);
    editor.GetRoot()->AddLayer(layer);
    editor.GetRoot()->SetCurrentLayer(layer);
}

// An editor with a state on a view of the given size, bound to a canvas
// window, its stage filling the view with an empty current layer, and count
// drawing-tool shapes on it; the shapes are freed with the scene.
class StageScene {
public:
    StageScene(int viewWidth, int viewHeight, int count) : window{viewWidth, viewHeight} {
        editor.SetProfile(nullptr);
        editor.CreateState();
        editor.BindWindow(&window);
        editor.SetViewSize(viewWidth, viewHeight);
        AddStageLayer(editor, viewWidth, viewHeight, layer);
        if (count > 0) AddShapes(layer, count, viewWidth, viewHeight, shapes, objects);
    }
    ~StageScene() {
        editor.DestroyState();
        for (CStagePos& s : shapes) s.DeleteShape(true, true);
    }
    StageScene(const StageScene&) = delete;
    StageScene& operator=(const StageScene&) = delete;

    BenchWindow window;
    CStageEditor editor;
    CStagePos layer;
    std::vector<CStagePos> shapes;
    std::vector<CStagePos> objects;
};

inline void PlainFill(benchmark::State& state, int viewWidth, int viewHeight) {
    CRasterCanvas canvas(viewWidth, viewHeight);
    canvas.SetColor(CColor(0xFFC0C0C0u));
    for (auto _ : state) {
        canvas.FillRect(0, 0, viewWidth - 1, viewHeight - 1);
        benchmark::DoNotOptimize(canvas.GetBitmap().pixels.data());
    }
}

}  // namespace stage_bench
