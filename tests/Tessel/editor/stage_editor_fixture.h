#pragma once
// A stage editor of its own with a profile in a scratch folder and a
// recording canvas window, plus helpers that put drawing-tool shapes on its
// stage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage_editor.h"
#include "platform/profile.h"

namespace stage_test {

// The canvas window: paints into its own image, keeps its scroll bars and
// records what it was asked.
class FakeStageWindow : public IStageWindow {
public:
    bool CaptureMouse() override { return true; }
    void ReleaseMouse() override {}
    void OnTrackRect(int, const CPixelRect&) override {}
    bool HasFocus() const override { return focused; }
    IStagePainter* BeginPaint() override {
        if (!paintable) return nullptr;
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
        painter = std::make_unique<CBufferPainter>(image);
        ++paints;
        return painter.get();
    }
    // With keepsPixels a paint of an area draws over the image as it is,
    // clipped to the area, as a window that keeps its pixels does; without,
    // every paint starts from a cleared image.
    IStagePainter* BeginPaintArea(const CPixelRect& area) override {
        if (!keepsPixels || image.width != width || image.height != height) return BeginPaint();
        if (!paintable) return nullptr;
        painter = std::make_unique<CBufferPainter>(image);
        painter->SetClip(area);
        areas.push_back(area);
        ++paints;
        return painter.get();
    }
    void EndPaint(IStagePainter*) override { painter.reset(); }
    bool GetScrollBar(bool vertical, CScrollBarInfo& info) override {
        if (!scrollBarsReadable) return false;
        info = bars[vertical];
        return true;
    }
    void SetScrollBar(bool vertical, const CScrollBarInfo& info, bool) override { bars[vertical] = info; }
    void SetCursor(CCursorHandle c) override { cursor = c; }
    void StartCaretTimer(std::function<void()> tick) override { caretTick = std::move(tick); }
    void StopCaretTimer() override { caretTick = nullptr; }

    bool focused = true;
    bool paintable = true;
    bool scrollBarsReadable = true;
    int width = 400;
    int height = 300;
    int paints = 0;
    bool keepsPixels = false;
    // The areas painted alone, in order.
    std::vector<CPixelRect> areas;
    CScrollBarInfo bars[2];
    CCursorHandle cursor = nullptr;
    // The running caret timer's tick; empty while none runs.
    std::function<void()> caretTick;
    CPixelBuffer image;
    std::unique_ptr<CBufferPainter> painter;
};

// Cursors whose handles are their ids.
class FakeCursorLibrary : public ICursorLibrary {
public:
    CCursorHandle LoadCursor(int id) override { return reinterpret_cast<CCursorHandle>(static_cast<std::intptr_t>(id)); }
};

inline std::filesystem::path ScratchFolder(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tessel-stage-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class StageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CSignalRegistry::Instance()->Find("Select")) RegisterStartupSignals();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = ScratchFolder(std::string(info->test_suite_name()) + "-" + info->name());
        profile = std::make_unique<CProfile>(folder / "profile.ini");
        editor.SetProfile(profile.get());
        editor.SetCursorLibrary(&cursors);
    }
    void TearDown() override {
        editor.DestroyState();
        for (CStagePos& shape : shapes) shape.DeleteShape(true, true);
        std::filesystem::remove_all(folder);
    }

    // A state with the window bound at its size and a layer made current.
    void Open(bool withLayer = true) {
        editor.CreateState();
        editor.BindWindow(&window);
        editor.SetViewSize(window.width, window.height);
        if (withLayer) {
            NewStageLayer(layer);
            editor.GetRoot()->AddLayer(layer);
            editor.GetRoot()->SetCurrentLayer(layer);
        }
    }

    // A shape and a stage object showing it, on the layer (topmost last).
    CStagePos AddRectangle(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                           std::uint32_t fill = 0xFFFF0000u, CRenderLineStyle* line = nullptr,
                           const CAffineMatrix& matrix = CAffineMatrix()) {
        auto* paint = new CRenderSolidFill(fill);
        paint->AddRef();
        CStagePos shape;
        BuildRectangleShape(shape, left, top, right, bottom, line, paint, false);
        paint->Release();
        return Place(shape, matrix);
    }
    CStagePos AddLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, CRenderLineStyle* line) {
        CStagePos shape;
        BuildLineShape(shape, x1, y1, x2, y2, line);
        return Place(shape, CAffineMatrix());
    }
    CStagePos Place(CStagePos shape, const CAffineMatrix& matrix) {
        shapes.push_back(shape);
        // The builder's own matrix (a centred origin) comes first.
        CAffineMatrix own, placed;
        shape.GetMatrix(own);
        own.Concat(placed, matrix);
        CStagePos object;
        NewStageObject(object, shape, placed, CFixedCxform(), nullptr);
        layer.AddChild(object);
        return object;
    }

    std::filesystem::path folder;
    std::unique_ptr<CProfile> profile;
    FakeCursorLibrary cursors;
    FakeStageWindow window;
    CStageEditor editor;
    CStagePos layer;
    std::vector<CStagePos> shapes;
};

}  // namespace stage_test
