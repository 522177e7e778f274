#include "Tessel/export/gif_export.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "Tessel/export/effect_building.h"
#include "Tessel/export/frame_composition.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "platform/com/runtime.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kBuildingEffectsText = 516;
constexpr unsigned kExportingGifText = 519;
constexpr int kCubeLevels = 6;
constexpr int kCubeStep = 51;
constexpr int kGreys = 40;
// Frames restore the background before the next one is drawn.
constexpr int kDisposeBackground = 2;

std::array<std::uint32_t, 256> MakePalette() {
    std::array<std::uint32_t, 256> palette{};
    int i = 0;
    for (int r = 0; r < kCubeLevels; ++r)
        for (int g = 0; g < kCubeLevels; ++g)
            for (int b = 0; b < kCubeLevels; ++b)
                palette[i++] = static_cast<std::uint32_t>((r * kCubeStep) << 16 | (g * kCubeStep) << 8 | b * kCubeStep);
    for (int k = 1; k <= kGreys; ++k) {
        const std::uint32_t v = static_cast<std::uint32_t>(k * 255 / (kGreys + 1));
        palette[i++] = v << 16 | v << 8 | v;
    }
    return palette;
}

int Distance(std::uint32_t entry, int r, int g, int b) {
    const int dr = static_cast<int>(entry >> 16 & 0xFF) - r;
    const int dg = static_cast<int>(entry >> 8 & 0xFF) - g;
    const int db = static_cast<int>(entry & 0xFF) - b;
    return dr * dr + dg * dg + db * db;
}

int NearestLevel(int v) { return std::clamp((v + kCubeStep / 2) / kCubeStep, 0, kCubeLevels - 1); }

void GifExportThreadProc(CBitmapExportParams& p, const CGifSettings& settings) {
    CDlgProgress* dialog = p.dialog;
    dialog->WaitReady();
    CMovie& movie = *p.movie;
    CFrameComposer composer(movie, settings.width, settings.height, p.paints);
    errno = 0;
    CGifWriter writer(p.path);
    const bool comInitialized = SUCCEEDED(CoInitialize(nullptr));
    int result = CDlgProgress::kCompleted;
    if (!writer.IsOpen()) {
        ReportWriteError(p.path, errno);
        p.failed = true;
        result = CDlgProgress::kStopped;
    } else {
        dialog->SetText(LoadStringId(kBuildingEffectsText));
        // A failed or cancelled build leaves the effects out; the frames
        // are still exported.
        BuildMovieEffects(movie, dialog);
        dialog->SetText(LoadStringId(kExportingGifText));
        const int delay = GifFrameDelay(movie.frameRate);
        result = ForEachMovieFrame(movie, dialog, [&](const CScene& scene, int k, int g) {
            composer.DrawFrame(scene, k);
            errno = 0;
            if (writer.WriteFrame(QuantizeGifFrame(composer.GetPixels(), settings.dither), settings.width,
                                  settings.height, delay, g == 0))
                return true;
            ReportWriteError(p.path, errno);
            p.failed = true;
            return false;
        });
        errno = 0;
        if (!p.failed && !writer.Close()) {
            ReportWriteError(p.path, errno);
            p.failed = true;
            result = CDlgProgress::kStopped;
        }
    }
    writer.Close();
    ReleaseEffectTimelines(&movie);
    if (comInitialized) CoUninitialize();
    dialog->PostEndDialog(result);
}

bool ValidSize(int width, int height) {
    return width >= kMinBitmapExportSize && width <= kMaxBitmapExportSize && height >= kMinBitmapExportSize &&
           height <= kMaxBitmapExportSize;
}

}  // namespace

CGifWriter::CGifWriter(const std::string& path) {
    int error = 0;
    m_file = EGifOpenFileName(path.c_str(), false, &error);
}

CGifWriter::~CGifWriter() { Close(); }

bool CGifWriter::WriteFrame(const std::vector<std::uint8_t>& indices, int width, int height, int delay, bool first) {
    if (!m_file) return false;
    if (first && !WriteHeader(width, height)) return false;
    GraphicsControlBlock control{};
    control.DisposalMode = kDisposeBackground;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(m_file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR)
        return false;
    if (EGifPutImageDesc(m_file, 0, 0, width, height, false, nullptr) == GIF_ERROR) return false;
    for (int y = 0; y < height; ++y) {
        auto* row = const_cast<GifPixelType*>(indices.data() + static_cast<std::size_t>(y) * width);
        if (EGifPutLine(m_file, row, width) == GIF_ERROR) return false;
    }
    return true;
}

bool CGifWriter::Close() {
    if (!m_file) return true;
    int error = 0;
    const bool ok = EGifCloseFile(m_file, &error) != GIF_ERROR;
    m_file = nullptr;
    return ok;
}

bool CGifWriter::WriteHeader(int width, int height) {
    const auto& palette = GetGifExportPalette();
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) {
        colors[i].Red = static_cast<GifByteType>(palette[i] >> 16);
        colors[i].Green = static_cast<GifByteType>(palette[i] >> 8);
        colors[i].Blue = static_cast<GifByteType>(palette[i]);
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    if (!map) return false;
    EGifSetGifVersion(m_file, true);
    const bool ok = EGifPutScreenDesc(m_file, width, height, 8, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok) return false;
    // Loop count 0: the animation repeats for ever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    static const GifByteType kLoop[] = {1, 0, 0};
    return EGifPutExtensionLeader(m_file, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(m_file, 11, kNetscape) != GIF_ERROR &&
           EGifPutExtensionBlock(m_file, 3, kLoop) != GIF_ERROR && EGifPutExtensionTrailer(m_file) != GIF_ERROR;
}

const std::array<std::uint32_t, 256>& GetGifExportPalette() {
    static const std::array<std::uint32_t, 256> palette = MakePalette();
    return palette;
}

std::uint8_t NearestGifPaletteIndex(int red, int green, int blue) {
    // The cube is separable: its nearest entry has each channel's nearest
    // level. The greys are searched; the nearer of the two wins.
    const auto& palette = GetGifExportPalette();
    int best = (NearestLevel(red) * kCubeLevels + NearestLevel(green)) * kCubeLevels + NearestLevel(blue);
    int bestDistance = Distance(palette[best], red, green, blue);
    for (int i = kCubeLevels * kCubeLevels * kCubeLevels; i < 256; ++i) {
        const int d = Distance(palette[i], red, green, blue);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

std::vector<std::uint8_t> QuantizeGifFrame(const CPixelBuffer& pixels, bool dither) {
    const int w = pixels.width, h = pixels.height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto& palette = GetGifExportPalette();
    // Pictures repeat few colours: a direct-mapped cache of nearest entries
    // keeps the search off most pixels.
    constexpr std::uint32_t kCacheBits = 12;
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::vector<std::uint32_t> cachedColor(1u << kCacheBits, kEmpty);
    std::vector<std::uint8_t> cachedIndex(1u << kCacheBits);
    auto nearest = [&](int r, int g, int b) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        const std::uint32_t slot = (rgb * 2654435761u) >> (32 - kCacheBits);
        if (cachedColor[slot] != rgb) {
            cachedColor[slot] = rgb;
            cachedIndex[slot] = NearestGifPaletteIndex(r, g, b);
        }
        return cachedIndex[slot];
    };
    // Errors carried to this row and the next, per channel, one pixel of
    // margin on each side.
    std::vector<int> current(static_cast<std::size_t>(w + 2) * 3), next(current.size());
    for (int y = 0; y < h; ++y) {
        // Canvas rows are stored bottom first.
        const std::uint32_t* row = pixels.pixels.data() + static_cast<std::size_t>(h - 1 - y) * w;
        std::uint8_t* target = out.data() + static_cast<std::size_t>(y) * w;
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = row[x];
            int rgb[3] = {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                          static_cast<int>(c & 0xFF)};
            if (dither)
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = std::clamp(rgb[ch] + current[static_cast<std::size_t>(x + 1) * 3 + ch] / 16, 0, 255);
            const std::uint8_t index = nearest(rgb[0], rgb[1], rgb[2]);
            target[x] = index;
            if (!dither) continue;
            const std::uint32_t chosen = palette[index];
            const int got[3] = {static_cast<int>(chosen >> 16 & 0xFF), static_cast<int>(chosen >> 8 & 0xFF),
                                static_cast<int>(chosen & 0xFF)};
            for (int ch = 0; ch < 3; ++ch) {
                const int e = rgb[ch] - got[ch];
                current[static_cast<std::size_t>(x + 2) * 3 + ch] += e * 7;
                next[static_cast<std::size_t>(x) * 3 + ch] += e * 3;
                next[static_cast<std::size_t>(x + 1) * 3 + ch] += e * 5;
                next[static_cast<std::size_t>(x + 2) * 3 + ch] += e;
            }
        }
        std::swap(current, next);
    }
    return out;
}

int GifFrameDelay(float frameRate) {
    if (!(frameRate > 0.0f)) return 0;
    const double delay = (1.0 / frameRate) * 100.0;
    return delay >= 65535.0 ? 65535 : static_cast<int>(delay);
}

int ExportGifMovieWith(void* parent, const char* path, const CGifSettings& settings) {
    if (!path || !*path || !ValidSize(settings.width, settings.height)) return 0;
    return RunBitmapExport(parent, path, "~gif",
                           [settings](CBitmapExportParams& p) { GifExportThreadProc(p, settings); });
}

int ExportGifMovie(void* parent, const char* path) {
    IBitmapExportDialogs* dialogs = GetBitmapExportDialogs();
    CMovie* movie = nullptr;
    if (CTesselDoc* document = GetDocument()) movie = document->GetMovie();
    if (!dialogs || !movie) return 0;
    const std::optional<CGifSettings> settings = dialogs->AskGifSettings(movie->width, movie->height);
    if (!settings) return 0;
    return ExportGifMovieWith(parent, path, *settings);
}
