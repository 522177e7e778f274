/*
 * Builds the preloader clips and the components' library clips and icons in memory and writes them
 * to disk. MakeRectangle and MakeDot produce shapes in twips, 20 to the pixel; a writer for each
 * item places them on the timeline of a clip and passes that clip to WritePreloader or
 * WriteComponent, which do the saving. Each of these writers declares its shapes before its clip,
 * so they are destroyed after it. The two public writers stop at the first failure and leave in
 * place whatever was written before it.
 */
#include "Tessel/export/shipped_content.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <utility>

#include "Tessel/effects/element_file.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "Tessel/swf/reader/bitmap_decoding.h"

namespace fs = std::filesystem;

namespace {

// The preview movies' stage, in pixels, with the clip at its centre.
constexpr int kPreviewWidth = 260;
constexpr int kPreviewHeight = 80;
constexpr float kPreviewRate = 12.0f;

// The first frame holds the movie; the last lets it go on once loaded.
const char* const kHoldScript = "_root.stop();\r\n";
// The test total > 0 keeps a size that is still unknown from passing as loaded, since 0 >= 0 would
// be true. The traced text repeats kPreloaderDoneTrace of the header, so the two must change
// together.
const char* const kReleaseScript =
    "var loaded = _root.getBytesLoaded();\r\n"
    "var total = _root.getBytesTotal();\r\n"
    "if (total > 0 && loaded >= total) {\r\n"
    "    trace(\"Preloader: movie loaded\");\r\n"
    "    _root.play();\r\n"
    "}\r\n";
// The bar follows what has arrived.
const char* const kBarScript =
    "var barTotal = _root.getBytesTotal();\r\n"
    "bar._xscale = barTotal > 0 ? Math.min(100, Math.round(_root.getBytesLoaded() * 100 / barTotal)) : 100;\r\n";

std::unique_ptr<CFillStyle> SolidFill(CRGBA color) {
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = color;
    return fill;
}

// A rectangle from (left, top), w x h twips, filled and, with a line width
// above 0, outlined.
std::unique_ptr<CShapeElement> MakeRectangle(int left, int top, int w, int h, CRGBA fill, int lineWidth,
                                             CRGBA line) {
    auto shape = std::make_unique<CShapeElement>();
    shape->fillStyles.push_back(SolidFill(fill));
    // The outline runs right, down, left and up, clockwise on a y-down stage, which puts the
    // inside on the right of the pen, the side that fill style 1 colours. Style indices count from
    // 1.
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = left;
    move->moveY = top;
    move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    if (lineWidth > 0) {
        auto style = std::make_unique<CLineStyle>();
        style->width = static_cast<std::uint16_t>(lineWidth);
        style->color = line;
        shape->lineStyles.push_back(std::move(style));
        move->hasLineStyle = 1;
        move->lineStyle = 1;
    }
    shape->records.push_back(std::move(move));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(w, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, h));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-w, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -h));
    // The line straddles the edge, so the bounds grow by half its width: the 4000 x 320 frame at
    // (-2000, -160) with a line of 20 gets -2010, -170, 2010, 170.
    const int half = lineWidth / 2;
    shape->bounds = CElementRect{left - half, top - half, left + w + half, top + h + half};
    return shape;
}

// A filled circle of the radius (twips) about the origin: eight quadratic
// arcs.
std::unique_ptr<CShapeElement> MakeDot(int radius, CRGBA color) {
    auto shape = std::make_unique<CShapeElement>();
    shape->fillStyles.push_back(SolidFill(color));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = radius;
    move->moveY = 0;
    move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->records.push_back(std::move(move));
    const double step = 3.14159265358979323846 / 4;
    // The control point of an arc of 45 degrees lies at r / cos(22.5).
    const double reach = radius / std::cos(step / 2);
    int x = radius;
    int y = 0;
    for (int i = 1; i <= 8; ++i) {
        // The control point sits at the middle angle of the arc. For radius 140 the first arc has
        // its control at (140, 58) and ends at (99, 99), stored as the steps (0, 58) and (-41,
        // 41).
        const int cx = static_cast<int>(std::lround(reach * std::cos(step * (i - 0.5))));
        const int cy = static_cast<int>(std::lround(reach * std::sin(step * (i - 0.5))));
        // The last arc is pinned to the start point, so the outline closes without relying on how
        // the cosine rounds.
        const int ax = i == 8 ? radius : static_cast<int>(std::lround(radius * std::cos(step * i)));
        const int ay = i == 8 ? 0 : static_cast<int>(std::lround(radius * std::sin(step * i)));
        shape->records.push_back(std::make_unique<CCurvedEdgeRecord>(cx - x, cy - y, ax - cx, ay - cy));
        // Steps are taken between rounded points, so rounding errors do not add up around the
        // circle.
        x = ax;
        y = ay;
    }
    shape->bounds = CElementRect{-radius, -radius, radius, radius};
    return shape;
}

CActionElement* FrameActions(CKeyFrame& keyFrame, const std::string& source) {
    keyFrame.frameActions = std::make_unique<CActionElement>();
    keyFrame.frameActions->actionKind = CActionElement::kFrame;
    keyFrame.frameActions->SetSource(source);
    return keyFrame.frameActions.get();
}

// The script layer of a clip of the frames: hold on the first, release on
// the last (both on the first when there is one frame). extra runs on every
// frame before.
void AddScriptLayer(CTimeline& timeline, int frames, const std::string& extra) {
    auto layer = std::make_unique<CLayer>("Actions");
    for (int f = 0; f < frames; ++f) {
        std::string script = extra;
        if (f == 0) script += kHoldScript;
        // The release comes after the hold, because in a one-frame clip both are in the same
        // script and a later stop() would undo the play(). Of five frames, 0 holds, 4 releases and
        // 1 to 3 carry only extra.
        if (f == frames - 1) script += kReleaseScript;
        CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(f, 1), f, false);
        FrameActions(*keyFrame, script);
    }
    timeline.AddLayer(std::move(layer));
}

// Saves the clip as an element file and as a movie of the clip alone.
HRESULT WritePreloader(CMovieClipElement& clip, const fs::path& folder, const std::string& name) {
    CInstance instance(&clip, CMatrix(), CCxform());
    HRESULT hr = SaveInstanceToFile(instance, folder / (name + ".zvm"));
    if (FAILED(hr)) return hr;
    CMovieBuilder builder;
    // The stage is given in twips from its top left corner: -2600, -800 and 5200 x 1600 put the
    // clip's origin at the centre of 260 x 80 pixels.
    if (!builder.CreateElementMovie(folder / (name + ".swf"), &clip, kPreviewRate, 0xFFFFFFFFu,
                                    -kPreviewWidth * 10, -kPreviewHeight * 10, kPreviewWidth * 20,
                                    kPreviewHeight * 20, 8))
        return E_FAIL;
    return S_OK;
}

// A frame of 200 x 16 pixels whose inner bar ("bar", drawn from its left
// end) grows with the bytes loaded.
HRESULT WriteBar(const fs::path& folder) {
    const CRGBA frameLine(70, 70, 80, 255);
    std::unique_ptr<CShapeElement> frame =
        MakeRectangle(-2000, -160, 4000, 320, CRGBA(235, 235, 240, 255), 20, frameLine);
    // The bar is drawn from its own origin rightwards, so that _xscale stretches it from the left
    // end; a centred shape would grow both ways. Its 196 x 12 pixels leave 2 pixels to the frame
    // on every side.
    std::unique_ptr<CShapeElement> fill = MakeRectangle(0, 0, 3920, 240, CRGBA(60, 130, 200, 255), 0, frameLine);
    CMovieClipElement clip;
    clip.name = "Bar";
    CTimeline& timeline = *clip.timeline;
    AddScriptLayer(timeline, 1, kBarScript);
    auto barLayer = std::make_unique<CLayer>("Bar");
    CKeyFrame* barFrame = barLayer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    // The script can scale only something it can address by name, so the shape is wrapped in a
    // clip of its own.
    CMovieClipElement barClip(fill.get(), CMatrix(), CCxform());
    barClip.name = "Bar fill";
    CPlacement* bar = barFrame->AddPlacement(&barClip, CMatrix(1, 1, 0, 0, -1960, -120), CCxform(), 0, nullptr);
    // kBarScript looks the bar up under this name. With 30000 of 120000 bytes loaded it sets
    // _xscale to 25, a bar 49 pixels wide.
    bar->instanceName = "bar";
    timeline.AddLayer(std::move(barLayer));
    auto frameLayer = std::make_unique<CLayer>("Frame");
    frameLayer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false)
        ->AddPlacement(frame.get(), CMatrix(), CCxform(), 0, nullptr);
    // The frame has an opaque fill and covers the bar's whole area, so it has to lie beneath the
    // bar's layer.
    timeline.AddLayer(std::move(frameLayer));
    return WritePreloader(clip, folder, "Bar");
}

// Five dots, one lit after the other over five frames.
HRESULT WriteDots(const fs::path& folder) {
    std::unique_ptr<CShapeElement> dim = MakeDot(140, CRGBA(190, 190, 200, 255));
    std::unique_ptr<CShapeElement> lit = MakeDot(140, CRGBA(220, 110, 40, 255));
    constexpr int kDots = 5;
    constexpr int kSpacing = 480;
    CMovieClipElement clip;
    clip.name = "Dots";
    CTimeline& timeline = *clip.timeline;
    AddScriptLayer(timeline, kDots, std::string());
    auto layer = std::make_unique<CLayer>("Dots");
    for (int f = 0; f < kDots; ++f) {
        CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(f, 1), f, false);
        for (int d = 0; d < kDots; ++d) {
            // The offsets are -960, -480, 0, 480 and 960 twips. The row is centred only for an odd
            // kDots, as the halving is in whole numbers.
            const int x = (d - kDots / 2) * kSpacing;
            keyFrame->AddPlacement(d == f ? lit.get() : dim.get(), CMatrix(1, 1, 0, 0, x, 0), CCxform(), 0, nullptr);
        }
    }
    timeline.AddLayer(std::move(layer));
    return WritePreloader(clip, folder, "Dots");
}

}  // namespace

// WriteBar and WriteDots carry these names as literals for their files, so a new or renamed
// preloader needs both places changed.
std::vector<std::string> ShippedPreloaderNames() { return {"Bar", "Dots"}; }

HRESULT WritePreloaders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return E_FAIL;
    HRESULT hr = WriteBar(folder);
    if (SUCCEEDED(hr)) hr = WriteDots(folder);
    return hr;
}

// ---------------------------------------------------------------- components

namespace {

// A 16 x 16 RGBA picture drawn pixel by pixel.
struct Icon {
    // Zeroed pixels are fully transparent, so whatever is not drawn lets the background show.
    std::uint8_t pixels[16 * 16 * 4] = {};
    void Set(int x, int y, CRGBA c) {
        if (x < 0 || y < 0 || x >= 16 || y >= 16) return;
        std::uint8_t* p = pixels + (y * 16 + x) * 4;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    // All four edges are inclusive: Box(1, 4, 14, 11) covers 14 x 8 pixels. Colours replace what
    // was there, alpha included, without blending.
    void Box(int left, int top, int right, int bottom, CRGBA fill, CRGBA border) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                Set(x, y, x == left || x == right || y == top || y == bottom ? border : fill);
    }
    HRESULT Save(const fs::path& path) const {
        std::vector<std::uint8_t> png;
        if (!EncodePngRgba(png, pixels, sizeof pixels, 16, 16)) return E_FAIL;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        return out ? S_OK : E_FAIL;
    }
};

const CRGBA kBorder(90, 96, 110, 255);

// Saves the clip as the component's library file.
HRESULT WriteComponent(CMovieClipElement& clip, const fs::path& folder, const ShippedComponent& component) {
    std::error_code error;
    // The icon is saved into the same folder afterwards and relies on its being made here.
    fs::create_directories(folder, error);
    if (error) return E_FAIL;
    CInstance instance(&clip, CMatrix(), CCxform());
    return SaveInstanceToFile(instance, folder / component.libraryFile);
}

// The face of the push button: a light body with a lighter upper half,
// outlined, over the whole size from the origin.
HRESULT WritePushButton(const fs::path& folder, const ShippedComponent& component) {
    const int w = component.width * 20;
    const int h = component.height * 20;
    std::unique_ptr<CShapeElement> body = MakeRectangle(0, 0, w, h, CRGBA(214, 219, 228, 255), 20, kBorder);
    // Inset by one pixel to spare the outline: for 100 x 24 pixels it covers x 1 to 99 and y 1 to
    // 12.
    std::unique_ptr<CShapeElement> shine = MakeRectangle(20, 20, w - 40, h / 2 - 20, CRGBA(236, 239, 244, 255), 0,
                                                         kBorder);
    CMovieClipElement clip;
    clip.name = "Push Button";
    auto layer = std::make_unique<CLayer>("Face");
    CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    keyFrame->AddPlacement(body.get(), CMatrix(), CCxform(), 0, nullptr);
    keyFrame->AddPlacement(shine.get(), CMatrix(), CCxform(), 0, nullptr);
    clip.timeline->AddLayer(std::move(layer));
    HRESULT hr = WriteComponent(clip, folder, component);
    if (FAILED(hr)) return hr;

    Icon icon;
    icon.Box(1, 4, 14, 11, CRGBA(214, 219, 228, 255), kBorder);
    for (int x = 2; x <= 13; ++x) icon.Set(x, 5, CRGBA(245, 247, 250, 255));
    for (int x = 5; x <= 10; ++x) icon.Set(x, 8, CRGBA(40, 40, 50, 255));
    return icon.Save(folder / "icon.png");
}

// The check box: a white box of 14 pixels at the left, and a clear area
// over the whole size that takes the clicks.
HRESULT WriteCheckBox(const fs::path& folder, const ShippedComponent& component) {
    const int w = component.width * 20;
    const int h = component.height * 20;
    // Alpha 0 makes the area invisible, yet it is still a filled shape and so still counts for
    // mouse hits.
    std::unique_ptr<CShapeElement> area = MakeRectangle(0, 0, w, h, CRGBA(255, 255, 255, 0), 0, kBorder);
    // At a height of 22 pixels the box runs from (2, 4) to (16, 18) pixels, which kCheckBoxPreview
    // in shipped_content_tool.cpp repeats as literals; the two must stay equal.
    std::unique_ptr<CShapeElement> box = MakeRectangle(40, (h - 280) / 2, 280, 280, CRGBA(255, 255, 255, 255), 20,
                                                       kBorder);
    CMovieClipElement clip;
    clip.name = "Check Box";
    auto layer = std::make_unique<CLayer>("Box");
    CKeyFrame* keyFrame = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    keyFrame->AddPlacement(area.get(), CMatrix(), CCxform(), 0, nullptr);
    keyFrame->AddPlacement(box.get(), CMatrix(), CCxform(), 0, nullptr);
    clip.timeline->AddLayer(std::move(layer));
    HRESULT hr = WriteComponent(clip, folder, component);
    if (FAILED(hr)) return hr;

    Icon icon;
    icon.Box(2, 2, 13, 13, CRGBA(255, 255, 255, 255), kBorder);
    const CRGBA ink(30, 110, 60, 255);
    const int mark[][2] = {{4, 8}, {5, 9}, {6, 10}, {7, 9}, {8, 8}, {9, 7}, {10, 6}, {11, 5}};
    // Each point is drawn with the one above it, which makes the stroke two pixels thick: down
    // from (4, 8) to (6, 10), then up to (11, 5).
    for (const auto& p : mark) {
        icon.Set(p[0], p[1], ink);
        icon.Set(p[0], p[1] - 1, ink);
    }
    return icon.Save(folder / "icon.png");
}

}  // namespace

// WriteComponentParts picks entries by position, 0 for the push button and 1 for the check box, so
// the order is fixed.
std::vector<ShippedComponent> ShippedComponents() {
    return {{"PushButton", "PushButton.zvm", 100, 24}, {"CheckBox", "CheckBox.zvm", 100, 22}};
}

HRESULT WriteComponentParts(const fs::path& objectsFolder) {
    const std::vector<ShippedComponent> components = ShippedComponents();
    HRESULT hr = WritePushButton(objectsFolder / components[0].folder, components[0]);
    if (SUCCEEDED(hr)) hr = WriteCheckBox(objectsFolder / components[1].folder, components[1]);
    return hr;
}
