/*
 * Draws and synthesises the stock buttons, pictures, sounds and shapes from small tables and
 * writes them as files. Buttons and shapes are built through COM objects and saved by
 * WriteObjectFile; pictures are painted point by point and sounds computed sample by sample, then
 * encoded and written by WriteBytes. StockResourceFiles and WriteStockResources walk the same
 * tables, so the list and the files on disk share one source, but each spells the folder names
 * itself.
 */
#include "Tessel/export/stock_resources.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <system_error>
#include <utility>

#include "Tessel/effects/element_file.h"
#include "Tessel/export/navigation_templates.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"

namespace fs = std::filesystem;

namespace {

template <class T>
HRESULT Create(const CLSID& clsid, ComPtr<T>& out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, out.ReceiveVoid());
}

// ------------------------------------------------------------------ shapes

struct Rgb {
    BYTE r, g, b;
};

// One closed outline from its first point: straight edges, or quadratic
// curves when a control point is given.
struct Edge {
    LONG x, y;
    bool curved = false;
    LONG cx = 0, cy = 0;
};

struct StockShape {
    const char* file;
    const char* description;
    Rgb fill;
    Rgb line;
    std::vector<Edge> outline;  // absolute points, twips; the first is the start
};

// An inner radius above 0 makes a star: the number of points doubles and the odd ones take the
// inner radius. Angles start at the top and run clockwise, as y grows downwards. A triangle of 700
// gives (0, -700), (606, 350) and (-606, 350); a turn of pi / 6 lays the hexagon's flat side on
// top.
std::vector<Edge> RegularPolygon(int corners, double outer, double inner, double turn) {
    std::vector<Edge> points;
    const int count = inner > 0 ? corners * 2 : corners;
    for (int i = 0; i < count; ++i) {
        const double radius = inner > 0 && i % 2 ? inner : outer;
        const double angle = turn + 2 * std::numbers::pi * i / count;
        points.push_back({static_cast<LONG>(std::lround(radius * std::sin(angle))),
                          static_cast<LONG>(std::lround(-radius * std::cos(angle)))});
    }
    return points;
}

// A circle of eight quadratic curves.
std::vector<Edge> Circle(double radius) {
    std::vector<Edge> points;
    const double control = radius / std::cos(std::numbers::pi / 8);
    // Nine points make eight curves: the last repeats the first and carries the closing curve's
    // control point. For radius 620 the first curve goes from (620, 0) by control (620, 257) to
    // (438, 438).
    for (int i = 0; i <= 8; ++i) {
        const double angle = std::numbers::pi / 4 * i;
        Edge edge{static_cast<LONG>(std::lround(radius * std::cos(angle))),
                  static_cast<LONG>(std::lround(radius * std::sin(angle)))};
        if (i > 0) {
            const double middle = angle - std::numbers::pi / 8;
            edge.curved = true;
            edge.cx = static_cast<LONG>(std::lround(control * std::cos(middle)));
            edge.cy = static_cast<LONG>(std::lround(control * std::sin(middle)));
        }
        points.push_back(edge);
    }
    return points;
}

// Built on the first call and kept for the life of the program. Every outline runs clockwise on
// the screen, because MakeShape sets only fill style 1, the fill on the right of the pen; a new
// one has to do the same.
const std::vector<StockShape>& StockShapes() {
    static const std::vector<StockShape> shapes = {
        {"Square.zvs", "A blue square", {80, 140, 220}, {30, 60, 120},
         {{-600, -600}, {600, -600}, {600, 600}, {-600, 600}}},
        {"Triangle.zvs", "An orange triangle", {240, 170, 40}, {140, 90, 10}, RegularPolygon(3, 700, 0, 0)},
        {"Star.zvs", "A yellow five-pointed star", {250, 210, 50}, {170, 120, 0},
         RegularPolygon(5, 720, 300, 0)},
        {"Hexagon.zvs", "A green hexagon", {110, 190, 110}, {40, 110, 50},
         RegularPolygon(6, 640, 0, std::numbers::pi / 6)},
        {"Circle.zvs", "A red circle", {220, 90, 90}, {130, 40, 40}, Circle(620)},
        {"Arrow.zvs", "A blue arrow pointing right", {90, 170, 200}, {30, 90, 120},
         {{-700, -220}, {120, -220}, {120, -520}, {700, 0}, {120, 520}, {120, 220}, {-700, 220}}},
    };
    return shapes;
}

HRESULT MakeShape(const StockShape& stock, ComPtr<ITSL_Shape>& shape) {
    HRESULT hr;
    ComPtr<ITSL_SolidFill> fill;
    ComPtr<ITSL_Color> fillColor, lineColor;
    ComPtr<ITSL_LineStyle> line;
    ComPtr<ITSL_FillStyleList> fills;
    ComPtr<ITSL_LineStyleList> lines;
    ComPtr<ITSL_ShapeRecordList> records;
    ComPtr<ITSL_StyleChangeRecord> start;
    const std::vector<Edge>& outline = stock.outline;
    if (outline.size() < 3) return E_INVALIDARG;
    // The chain stops at the first failure with its code in hr. Both styles are added before the
    // start record, which refers to them by their index, 1.
    if (FAILED(hr = Create(CLSID_TSL_Shape, shape)) || FAILED(hr = Create(CLSID_TSL_SolidFill, fill)) ||
        FAILED(hr = fill->GetColor(fillColor.Receive())) ||
        FAILED(hr = fillColor->SetColor(stock.fill.r, stock.fill.g, stock.fill.b, 255)) ||
        FAILED(hr = Create(CLSID_TSL_LineStyle, line)) || FAILED(hr = line->PutWidth(40)) ||
        FAILED(hr = line->GetColor(lineColor.Receive())) ||
        FAILED(hr = lineColor->SetColor(stock.line.r, stock.line.g, stock.line.b, 255)) ||
        FAILED(hr = shape->GetFillStyles(fills.Receive())) || FAILED(hr = fills->Add(fill.Get())) ||
        FAILED(hr = shape->GetLineStyles(lines.Receive())) || FAILED(hr = lines->Add(line.Get())) ||
        FAILED(hr = shape->GetRecords(records.Receive())) ||
        FAILED(hr = Create(CLSID_TSL_StyleChangeRecord, start)) || FAILED(hr = start->PutMoveX(outline[0].x)) ||
        FAILED(hr = start->PutMoveY(outline[0].y)) || FAILED(hr = start->PutFillStyle1(1)) ||
        FAILED(hr = start->PutLineStyle(1)) || FAILED(hr = records->Add(start.Get())))
        return hr;
    // Back to the first point: the outline closes.
    LONG x = outline[0].x, y = outline[0].y;
    const bool closedByCurve = outline.back().curved;
    // A straight outline leaves its last side out of the list, so one more step returns to the
    // first point: the square's 4 points give 4 edges. A curved one ends on its start already: the
    // circle's 9 points give 8 curves.
    const std::size_t count = closedByCurve ? outline.size() : outline.size() + 1;
    for (std::size_t i = 1; i < count; ++i) {
        const Edge& to = i < outline.size() ? outline[i] : outline[0];
        if (to.curved) {
            // Curves are stored as steps, the control from the pen and the anchor from the
            // control: the circle's first is (0, 257) and (-182, 181).
            ComPtr<ITSL_CurvedEdgeRecord> curve;
            if (FAILED(hr = Create(CLSID_TSL_CurvedEdgeRecord, curve)) || FAILED(hr = curve->PutControlDx(to.cx - x)) ||
                FAILED(hr = curve->PutControlDy(to.cy - y)) || FAILED(hr = curve->PutAnchorDx(to.x - to.cx)) ||
                FAILED(hr = curve->PutAnchorDy(to.y - to.cy)) || FAILED(hr = records->Add(curve.Get())))
                return hr;
        } else {
            ComPtr<ITSL_StraightEdgeRecord> edge;
            if (FAILED(hr = Create(CLSID_TSL_StraightEdgeRecord, edge)) || FAILED(hr = edge->PutDx(to.x - x)) ||
                FAILED(hr = edge->PutDy(to.y - y)) || FAILED(hr = records->Add(edge.Get())))
                return hr;
        }
        x = to.x, y = to.y;
    }
    return shape->UpdateBounds();
}

// ----------------------------------------------------------------- buttons

struct StockButton {
    const char* file;
    const char* description;
    NavigationTemplateStyle style;
};

const std::vector<StockButton>& StockButtons() {
    static const std::vector<StockButton> buttons = {
        {"Blue Button.zvb", "A blue button labelled Play",
         {"", "", "", 1400, 480, {40, 90, 170}, {70, 130, 220}, {255, 255, 255}, "Play"}},
        {"Green Button.zvb", "A green button labelled Next",
         {"", "", "", 1400, 480, {40, 140, 70}, {70, 180, 100}, {255, 255, 255}, "Next"}},
        {"Orange Button.zvb", "An orange button labelled Back",
         {"", "", "", 1400, 480, {220, 110, 40}, {245, 160, 60}, {255, 255, 240}, "Back"}},
        {"Red Button.zvb", "A red button labelled Stop",
         {"", "", "", 1400, 480, {180, 40, 40}, {220, 70, 70}, {255, 255, 255}, "Stop"}},
        {"Slate Button.zvb", "A slate button labelled Home",
         {"", "", "", 1600, 420, {60, 66, 76}, {95, 104, 118}, {230, 236, 240}, "Home"}},
    };
    return buttons;
}

// ---------------------------------------------------------------- pictures

// A painter gives the colour at a point of a 120 x 90 picture; larger
// pictures ask it at fractional points.
constexpr double kPaintWidth = 120, kPaintHeight = 90;
using Painter = Rgb (*)(double x, double y);

Rgb Mix(Rgb a, Rgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [t](BYTE p, BYTE q) { return static_cast<BYTE>(std::lround(p + (q - p) * t)); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// Layers are tested front to back: sun, then ground, then sky. The ground's edge waves between y
// 66 and 74, and below 70 the clamp in Mix holds the sky at its palest.
Rgb BlueSky(double x, double y) {
    const double sun = std::hypot(x - 92.0, y - 22.0);
    if (sun < 11) return {255, 226, 90};
    if (y > 70 + 4 * std::sin(x / 9.0)) return {70, 150, 70};
    return Mix({60, 120, 210}, {190, 225, 250}, y / 70.0);
}

Rgb Sunset(double x, double y) {
    const double sun = std::hypot(x - 60.0, y - 62.0);
    // The part below the horizon is tested before the sun, whose centre lies on the horizon at y
    // 62, so only its upper half shows.
    if (y >= 62) return Mix({40, 40, 90}, {10, 10, 40}, (y - 62) / 28.0);
    if (sun < 18) return {255, 200, 80};
    return Mix({250, 120, 60}, {120, 50, 110}, 1.0 - y / 62.0);
}

Rgb Checkers(double x, double y) {
    return (static_cast<int>(x / 15) + static_cast<int>(y / 15)) % 2 ? Rgb{40, 40, 40} : Rgb{235, 235, 235};
}

Rgb Diamonds(double x, double y) {
    // Folds the point into its 20 x 20 cell with the origin at the centre. |u| + |v| < 8 is then a
    // diamond 16 units across; the picture's 90 units cut the fifth row in half.
    const double u = std::fmod(x, 20.0) - 10, v = std::fmod(y, 20.0) - 10;
    return std::abs(u) + std::abs(v) < 8 ? Rgb{90, 150, 220} : Rgb{225, 235, 248};
}

Rgb Night(double x, double y) {
    // Stars where a small hash of the place says so; a crescent moon.
    const unsigned h =
        (static_cast<unsigned>(x * 4) * 73856093u ^ static_cast<unsigned>(y * 4) * 19349663u) % 389u;
    const double moon = std::hypot(x - 30.0, y - 25.0), cut = std::hypot(x - 36.0, y - 21.0);
    // The crescent is a disc of radius 12 with a disc of radius 11, shifted 6 right and 4 up,
    // taken out. It is tested before the stars, so none shows on it.
    if (moon < 12 && cut >= 11) return {245, 240, 200};
    // The hash depends only on the place, so the stars are the same on every run. Its cells are a
    // quarter unit wide, less than a pixel at both sizes in use (1 and 0.3 units), so no two
    // pixels share one.
    if (h == 0) return {255, 255, 255};
    return Mix({10, 15, 50}, {30, 40, 100}, y / 90.0);
}

Rgb Stripes(double x, double y) {
    static const Rgb colours[] = {{230, 70, 70}, {245, 170, 50}, {240, 230, 80}, {80, 190, 90}, {70, 130, 220}};
    // Points with equal x + y share a colour, which makes diagonal bands 12 units long on either
    // axis, repeating after 60: (30, 40) gives 70 / 12 = 5, the first colour again.
    return colours[static_cast<int>((x + y) / 12) % 5];
}

Rgb SoftGlow(double x, double y) {
    // 75 is the distance from the centre (60, 45) to a corner, so the second colour is reached
    // just there.
    return Mix({255, 245, 225}, {240, 190, 200}, std::hypot(x - 60.0, y - 45.0) / 75.0);
}

struct StockPicture {
    const char* file;  // relative to the stock folder
    Painter paint;
    // In pixels. The painters work on 120 x 90 whatever the size, so a ratio other than 4 : 3
    // would stretch the picture.
    int width, height;
};

// The pictures: small ones in "Images", and backgrounds of the default movie
// size under "Backgrounds". The resource tab opens, on the first start, on
// the first picture folder of the second folder of the stock folder's first
// folder: "Backgrounds/Scenery/Day".
const StockPicture kPictures[] = {
    {"Backgrounds/Patterns/Geometric/Checkers.png", Checkers, 400, 300},
    {"Backgrounds/Patterns/Geometric/Diamonds.png", Diamonds, 400, 300},
    {"Backgrounds/Patterns/Soft/Soft Glow.png", SoftGlow, 400, 300},
    {"Backgrounds/Scenery/Day/Meadow.png", BlueSky, 400, 300},
    {"Backgrounds/Scenery/Day/Sunset.png", Sunset, 400, 300},
    {"Backgrounds/Scenery/Night/Starry Night.png", Night, 400, 300},
    {"Images/Blue Sky.png", BlueSky, 120, 90},
    {"Images/Checkers.png", Checkers, 120, 90},
    {"Images/Night Sky.png", Night, 120, 90},
    {"Images/Stripes.bmp", Stripes, 120, 90},
    {"Images/Sunset.png", Sunset, 120, 90},
};

bool WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Low byte first, whatever the machine's own order, as BMP and WAV files need; bits above the 16th
// are dropped.
void Put16(std::vector<std::uint8_t>& bytes, std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t v) {
    Put16(bytes, v & 0xFFFF);
    Put16(bytes, v >> 16);
}

bool WritePicture(const fs::path& file, const StockPicture& picture) {
    const int width = picture.width, height = picture.height;
    auto colour = [&](int x, int y) {
        // Samples the centre of the pixel: at width 400 pixel 0 is asked at 0.15 and pixel 399 at
        // 119.85, so a painter never sees a point outside its 120 x 90.
        return picture.paint((x + 0.5) * kPaintWidth / width, (y + 0.5) * kPaintHeight / height);
    };
    std::vector<std::uint8_t> bytes;
    if (file.extension() == ".bmp") {
        // BMP rows fill up to a multiple of 4 bytes: 360 bytes for 120 pixels need none, 363 for
        // 121 would become 364.
        const int row = (width * 3 + 3) / 4 * 4;
        const std::uint32_t size = static_cast<std::uint32_t>(row * height);
        bytes = {'B', 'M'};
        // 54 is the length of the two headers (14 + 40) and so the place where the pixels start;
        // at 120 x 90 the file has 54 + 32400 bytes.
        Put32(bytes, 54 + size), Put32(bytes, 0), Put32(bytes, 54);
        Put32(bytes, 40), Put32(bytes, static_cast<std::uint32_t>(width));
        Put32(bytes, static_cast<std::uint32_t>(height));
        Put16(bytes, 1), Put16(bytes, 24);
        Put32(bytes, 0), Put32(bytes, size), Put32(bytes, 2835), Put32(bytes, 2835), Put32(bytes, 0), Put32(bytes, 0);
        for (int y = height - 1; y >= 0; --y) {  // rows bottom up
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                bytes.push_back(c.b), bytes.push_back(c.g), bytes.push_back(c.r);
            }
            for (int pad = width * 3; pad < row; ++pad) bytes.push_back(0);
        }
    } else {
        std::vector<std::uint8_t> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgb c = colour(x, y);
                pixels.insert(pixels.end(), {c.r, c.g, c.b, 255});
            }
        }
        if (!EncodePngRgba(bytes, pixels.data(), pixels.size(), width, height)) return false;
    }
    return WriteBytes(file, bytes);
}

// ------------------------------------------------------------------ sounds

const char* const kSounds[] = {"Beep", "Chime", "Click", "Pop", "Rise"};

// The length in seconds and the sample at time t (seconds) of a sound,
// in -1..1.
std::pair<double, double> SoundSample(const std::string& name, double t, unsigned& noise) {
    constexpr double tau = 2 * std::numbers::pi;
    if (name == "Beep") return {0.25, 0.6 * std::sin(tau * 880 * t)};
    if (name == "Chime") {
        const double decay = std::exp(-4.5 * t);
        return {0.9, decay * (0.35 * std::sin(tau * 1046.5 * t) + 0.25 * std::sin(tau * 1318.5 * t) +
                              0.2 * std::sin(tau * 1568 * t))};
    }
    if (name == "Click") {
        // Each call moves the generator on, so samples must be asked for once each and in order to
        // give the same click.
        noise = noise * 1103515245u + 12345u;
        const double white = static_cast<double>((noise >> 16) & 0x7FFF) / 16383.5 - 1.0;
        return {0.04, 0.8 * std::exp(-120 * t) * white};
    }
    if (name == "Pop") {
        // 600 Hz falling to 150 Hz: the phase is the integral of the frequency.
        const double phase = tau * (600 * t - 2250 * t * t);
        return {0.1, 0.7 * std::exp(-30 * t) * std::sin(phase)};
    }
    if (name == "Rise") {
        // The frequency, the phase's slope over tau, climbs from 300 Hz at the start to 1200 Hz at
        // 0.5 seconds: 300 + 1800 t.
        const double phase = tau * (300 * t + 900 * t * t);
        return {0.5, 0.5 * std::sin(phase)};
    }
    return {0, 0};
}

}  // namespace

std::vector<std::int16_t> MakeStockSound(const std::string& name) {
    unsigned noise = 1;
    // Asked only for the length, which is 0 for an unknown name and then yields no samples. For
    // Click this call also moves noise on, which is why the seed is set again below.
    const double length = SoundSample(name, 0, noise).first;
    const int count = static_cast<int>(length * kStockSoundRate);
    const int fade = kStockSoundRate / 200;  // 5 ms in and out: no clicks at the ends
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(count));
    noise = 1;
    for (int i = 0; i < count; ++i) {
        double value = SoundSample(name, static_cast<double>(i) / kStockSoundRate, noise).second;
        // The distance to the nearer end scales the first and last 5 ms; at either end it is 0, so
        // the sound starts and stops in silence.
        const int edge = std::min(i, count - 1 - i);
        if (edge < fade) value *= static_cast<double>(edge) / fade;
        samples.push_back(static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767)));
    }
    return samples;
}

std::vector<std::uint8_t> WavFileBytes(const std::vector<std::int16_t>& samples, int rate) {
    const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
    Put32(bytes, 36 + data);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(bytes, 16), Put16(bytes, 1), Put16(bytes, 1), Put32(bytes, static_cast<std::uint32_t>(rate));
    Put32(bytes, static_cast<std::uint32_t>(rate * 2)), Put16(bytes, 2), Put16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    Put32(bytes, data);
    for (std::int16_t s : samples) Put16(bytes, static_cast<std::uint16_t>(s));
    return bytes;
}

// Paths relative to the stock folder, put together without looking at the disk. The folder names
// here must match those WriteStockResources writes into.
std::vector<std::string> StockResourceFiles() {
    std::vector<std::string> files;
    for (const StockButton& button : StockButtons()) files.push_back(std::string("Buttons/") + button.file);
    for (const StockPicture& picture : kPictures) files.push_back(picture.file);
    for (const char* sound : kSounds) files.push_back(std::string("Misc/Sounds/") + sound + ".wav");
    for (const StockShape& shape : StockShapes()) files.push_back(std::string("Shapes/") + shape.file);
    return files;
}

HRESULT WriteStockResources(const fs::path& folder) {
    std::error_code error;
    for (const char* sub : {"Buttons", "Images", "Misc/Sounds", "Shapes"}) {
        fs::create_directories(folder / sub, error);
        if (error) return E_FAIL;
    }
    HRESULT hr;
    // Each library file says what it holds and is placed untransformed.
    CElementFileInfo info;
    info.flags = CElementFileInfo::kDescription | CElementFileInfo::kTransform;
    for (const StockButton& stock : StockButtons()) {
        // One info serves all the library files; only its description is set anew for each. A
        // failure returns at once and leaves the files written so far.
        info.description = stock.description;
        ComPtr<ITSL_Button> button;
        if (FAILED(hr = MakeNavigationButton(stock.style, button.Receive()))) return hr;
        if (FAILED(hr = WriteObjectFile(button.Get(), folder / "Buttons" / stock.file, info))) return hr;
    }
    for (const StockPicture& picture : kPictures) {
        const fs::path file = folder / picture.file;
        fs::create_directories(file.parent_path(), error);
        if (error || !WritePicture(file, picture)) return E_FAIL;
    }
    for (const char* sound : kSounds) {
        const fs::path file = folder / "Misc" / "Sounds" / (std::string(sound) + ".wav");
        if (!WriteBytes(file, WavFileBytes(MakeStockSound(sound), kStockSoundRate))) return E_FAIL;
    }
    for (const StockShape& stock : StockShapes()) {
        info.description = stock.description;
        ComPtr<ITSL_Shape> shape;
        if (FAILED(hr = MakeShape(stock, shape))) return hr;
        if (FAILED(hr = WriteObjectFile(shape.Get(), folder / "Shapes" / stock.file, info))) return hr;
    }
    return S_OK;
}
