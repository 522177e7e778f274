/*
 * Exports the movie as an animated GIF in which all frames share one palette. A first pass over
 * the frames counts colours, a median cut reduces them to at most 256, and a second pass maps each
 * frame to palette indices, with optional dithering, and writes it through giflib. The counter is
 * exact up to 65536 colours and then changes over to coarse cells for good. The palette must reach
 * the writer before the first frame, because that frame triggers the header holding the colour
 * table. ExportGifMovie asks for settings and ExportGifMovieWith checks the size and launches the
 * export.
 */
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
// Frames restore the background before the next one is drawn.
constexpr int kDisposeBackground = 2;

// Slots of the exact colour table; it holds at most half as many colours.
constexpr std::size_t kColourSlots = std::size_t(1) << 17;
// Keeping half of the slots free keeps probing short and guarantees an empty slot, without which
// the search in Add might not end.
constexpr std::size_t kMaxExactColours = kColourSlots / 2;
// Marks an empty slot. Colours are masked to 24 bits before they are stored, so none can equal it.
constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;
// Beyond the exact table: cells of 32 levels a channel.
constexpr int kCellBits = 5;
constexpr std::size_t kCellCount = std::size_t(1) << (3 * kCellBits);
// The most a GIF colour table can hold, and also what fits the 8-bit indices.
constexpr std::size_t kPaletteSize = 256;

int Red(std::uint32_t rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
int Green(std::uint32_t rgb) { return static_cast<int>(rgb >> 8 & 0xFF); }
int Blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

// Squared distance is enough for comparing. Its maximum, 3 * 255 * 255 = 195075, fits an int
// easily.
int Distance(std::uint32_t entry, int r, int g, int b) {
    const int dr = Red(entry) - r;
    const int dg = Green(entry) - g;
    const int db = Blue(entry) - b;
    return dr * dr + dg * dg + db * db;
}

// Multiplicative hash: the product wraps at 32 bits and the shift keeps its top 17, exactly the
// width of the table. The shift has to change along with kColourSlots.
std::size_t ColourSlot(std::uint32_t rgb) {
    return static_cast<std::size_t>((rgb * 2654435761u) >> 15) & (kColourSlots - 1);
}

// Packs the top five bits of each channel into a cell number. For 0xFF8000 the levels are 31, 16
// and 0, giving 31 * 1024 + 16 * 32 = 32256.
std::size_t CellOf(std::uint32_t rgb) {
    constexpr int drop = 8 - kCellBits;
    return static_cast<std::size_t>(Red(rgb) >> drop) << (2 * kCellBits) |
           static_cast<std::size_t>(Green(rgb) >> drop) << kCellBits | static_cast<std::size_t>(Blue(rgb) >> drop);
}

// What the median cut works on: a colour (exact, or a cell's mean) with
// its pixel count, and the one colour of it that holds at least `mainCount`
// of those pixels.
struct CutColour {
    double channel[3];
    double weight;
    std::uint32_t main;
    double mainCount;
};

// A box of the cut: a range of the colours with its sums.
struct CutBox {
    // The range is half open and refers to positions in the shared colour vector. The sums are
    // weighted by pixel count, and squares covers all three channels together.
    std::size_t begin = 0, end = 0;
    double weight = 0, sum[3] = {0, 0, 0}, squares = 0;
    // The summed squared distance of the pixels from the box's mean.
    double Error() const {
        if (weight <= 0) return 0;
        // Gets the error from the sums alone, without visiting the colours again. For single
        // pixels at 10 and 20 in one channel it is 500 - 30 * 30 / 2 = 50, the same as 25 + 25
        // around the mean of 15.
        return squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / weight;
    }
};

CutBox MakeBox(const std::vector<CutColour>& colours, std::size_t begin, std::size_t end) {
    CutBox box;
    box.begin = begin;
    box.end = end;
    for (std::size_t i = begin; i < end; ++i) {
        const CutColour& c = colours[i];
        box.weight += c.weight;
        for (int ch = 0; ch < 3; ++ch) {
            box.sum[ch] += c.weight * c.channel[ch];
            box.squares += c.weight * c.channel[ch] * c.channel[ch];
        }
    }
    return box;
}

// Splits the box along the channel of widest spread, where the two halves'
// summed squared error is least. False when it holds one colour.
bool SplitBox(std::vector<CutColour>& colours, const CutBox& box, CutBox& low, CutBox& high) {
    // A single colour cannot be divided, however many pixels it has.
    if (box.end - box.begin < 2) return false;
    int axis = 0;
    double spread = -1;
    for (int ch = 0; ch < 3; ++ch) {
        double squares = 0;
        for (std::size_t i = box.begin; i < box.end; ++i)
            squares += colours[i].weight * colours[i].channel[ch] * colours[i].channel[ch];
        // Spread is the weighted squared deviation, not the distance between extremes, so a few
        // stray pixels do not decide the axis. It is summed again per channel because the box
        // keeps only the combined squares.
        const double s = squares - box.sum[ch] * box.sum[ch] / box.weight;
        if (s > spread) {
            spread = s;
            axis = ch;
        }
    }
    const auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    // Only the box's own range is reordered, so the ranges of other boxes stay valid. Comparing
    // main on equal levels fixes the order, which std::sort alone would leave open, and makes the
    // palette repeatable.
    std::sort(first, last, [axis](const CutColour& a, const CutColour& b) {
        if (a.channel[axis] != b.channel[axis]) return a.channel[axis] < b.channel[axis];
        return a.main < b.main;
    });
    // Running sums of the low half; the high half is the rest.
    double weight = 0, sum[3] = {0, 0, 0}, squares = 0;
    double bestError = -1;
    // This start value leaves a colour in each half even if every candidate below is skipped.
    std::size_t bestSplit = box.begin + 1;
    // Stops one short of the end so that the high half is never empty.
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        const CutColour& c = colours[i];
        weight += c.weight;
        for (int ch = 0; ch < 3; ++ch) {
            sum[ch] += c.weight * c.channel[ch];
            squares += c.weight * c.channel[ch] * c.channel[ch];
        }
        const double highWeight = box.weight - weight;
        // Both weights are divisors below.
        if (weight <= 0 || highWeight <= 0) continue;
        double lowMean = 0, highMean = 0;
        for (int ch = 0; ch < 3; ++ch) {
            lowMean += sum[ch] * sum[ch];
            const double rest = box.sum[ch] - sum[ch];
            highMean += rest * rest;
        }
        // Adds the errors of the two halves. For single pixels at 0, 10 and 100 in one channel,
        // splitting after 0 costs 4050 and splitting after 10 costs 50, so the second split wins.
        const double error = (squares - lowMean / weight) + ((box.squares - squares) - highMean / highWeight);
        if (bestError < 0 || error < bestError) {
            bestError = error;
            bestSplit = i + 1;
        }
    }
    // The halves are summed afresh instead of by subtraction, so rounding errors do not build up
    // over many splits.
    low = MakeBox(colours, box.begin, bestSplit);
    high = MakeBox(colours, bestSplit, box.end);
    return true;
}

// The colour a box stands for: its main colour when that holds half of its
// pixels or more, else the mean of its pixels.
std::uint32_t BoxColour(const std::vector<CutColour>& colours, const CutBox& box) {
    const CutColour* main = nullptr;
    for (std::size_t i = box.begin; i < box.end; ++i)
        if (!main || colours[i].mainCount > main->mainCount) main = &colours[i];
    // Keeps flat areas at their exact colour. In a box of 100 pixels a main colour with 60 is used
    // as it is; with 40 the mean is used instead.
    if (main && 2 * main->mainCount >= box.weight) return main->main;
    std::uint32_t rgb = 0;
    for (int ch = 0; ch < 3; ++ch) {
        // The mean is rounded to the nearest level. Shifting rgb before each channel is added
        // leaves red in the top byte and blue in the lowest.
        const long level = box.weight > 0 ? std::lround(box.sum[ch] / box.weight) : 0;
        rgb = rgb << 8 | static_cast<std::uint32_t>(std::clamp(level, 0L, 255L));
    }
    return rgb;
}

// At most `size` colours standing for the colours counted.
std::vector<std::uint32_t> MedianCut(std::vector<CutColour> colours, std::size_t size) {
    std::vector<CutBox> boxes;
    if (colours.empty()) return {};
    boxes.push_back(MakeBox(colours, 0, colours.size()));
    while (boxes.size() < size) {
        // The box whose pixels are farthest from its colour splits next.
        std::size_t worst = boxes.size();
        double worstError = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Boxes of one colour count as free of error, so they are never picked.
            const double error = boxes[i].end - boxes[i].begin > 1 ? boxes[i].Error() : 0;
            if (error > worstError) {
                worstError = error;
                worst = i;
            }
        }
        CutBox low, high;
        // When no box has any error left the cut ends early, with fewer colours than asked for.
        // The halves are separate variables because SplitBox still reads the old box while it
        // fills them.
        if (worst == boxes.size() || !SplitBox(colours, boxes[worst], low, high)) break;
        // Low takes the old box's place and high is appended, so the boxes go on covering every
        // colour exactly once.
        boxes[worst] = low;
        boxes.push_back(high);
    }
    std::vector<std::uint32_t> palette;
    for (const CutBox& box : boxes) palette.push_back(BoxColour(colours, box));
    return palette;
}

void GifExportThreadProc(CBitmapExportParams& p, const CGifSettings& settings) {
    CDlgProgress* dialog = p.dialog;
    // The dialog is used for texts and progress from here on, so the thread first waits until it
    // is ready.
    dialog->WaitReady();
    CMovie& movie = *p.movie;
    CFrameComposer composer(movie, settings.width, settings.height, p.paints);
    // Cleared so that a failed open reports its own error code and not one left over from earlier.
    errno = 0;
    CGifWriter writer(p.path);
    // A successful CoInitialize must be balanced on this same thread and a failed one must not,
    // hence the flag.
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
        // The palette comes from every frame's colours, so the frames are
        // drawn twice: once to count their colours, once to write them
        // (drawn again rather than kept: the count stays the same size
        // however long the movie is). A stop while counting writes the
        // frames counted until then.
        CGifColourCounter colours;
        // Number of frames that went into the palette; it limits how many the second pass writes.
        int counted = 0;
        // Counting fills the first half of the progress range and writing the second.
        result = ForEachMovieFrame(
            movie, dialog,
            [&](const CScene& scene, int k, int) {
                composer.DrawFrame(scene, k);
                colours.AddFrame(composer.GetPixels());
                ++counted;
                return true;
            },
            0, 50);
        const CGifPalette palette = colours.MakePalette();
        // Has to happen before the first WriteFrame, which puts the palette into the file header.
        writer.SetPalette(palette);
        const int delay = GifFrameDelay(movie.frameRate);
        const int written = ForEachMovieFrame(
            movie, dialog,
            [&](const CScene& scene, int k, int g) {
                // After a stop at 12 counted frames, frames 0 to 11 are written and g == 12 ends
                // the pass.
                if (g >= counted) return false;
                composer.DrawFrame(scene, k);
                errno = 0;
                // The first frame, g == 0, also makes the writer put out the header.
                if (writer.WriteFrame(QuantizeGifFrame(composer.GetPixels(), palette, settings.dither),
                                      settings.width, settings.height, delay, g == 0))
                    return true;
                ReportWriteError(p.path, errno);
                // Besides telling the caller, this keeps the close below from reporting a second
                // error.
                p.failed = true;
                return false;
            },
            50, 100);
        // An early stop in the counting pass outranks the result of writing, so the export is not
        // shown as completed just because the shorter second pass ran through.
        if (result == CDlgProgress::kCompleted) result = written;
        errno = 0;
        // Closing can fail as well, for instance when the last data does not fit on the disk, so
        // the result is checked before the export counts as done.
        if (!p.failed && !writer.Close()) {
            ReportWriteError(p.path, errno);
            p.failed = true;
            result = CDlgProgress::kStopped;
        }
    }
    // Closes the file on the paths that have not done so yet; after an earlier Close it does
    // nothing.
    writer.Close();
    // The frames drawn above use the effect timelines, so they are released only after the last
    // pass.
    ReleaseEffectTimelines(&movie);
    if (comInitialized) CoUninitialize();
    // The dialog is told last, when the file is closed and the effect timelines are gone.
    dialog->PostEndDialog(result);
}

bool ValidSize(int width, int height) {
    return width >= kMinBitmapExportSize && width <= kMaxBitmapExportSize && height >= kMinBitmapExportSize &&
           height <= kMaxBitmapExportSize;
}

}  // namespace

// Passing false lets giflib overwrite an existing file. If opening fails m_file is null, which the
// other methods test for.
CGifWriter::CGifWriter(const std::string& path) {
    int error = 0;
    m_file = EGifOpenFileName(path.c_str(), false, &error);
}

// The result of closing is lost here, so a caller who needs it must call Close first.
CGifWriter::~CGifWriter() { Close(); }

// Writes one full-size frame from width * height palette indices, top row first. The delay is in
// hundredths of a second. After a failure the file is incomplete and the caller is expected to
// stop.
bool CGifWriter::WriteFrame(const std::vector<std::uint8_t>& indices, int width, int height, int delay, bool first) {
    if (!m_file) return false;
    // The header waits for the first frame because it needs the picture size and the finished
    // palette.
    if (first && !WriteHeader(width, height)) return false;
    GraphicsControlBlock control{};
    control.DisposalMode = kDisposeBackground;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control block applies to the image that follows it, so it must precede the image
    // descriptor.
    if (EGifPutExtension(m_file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR)
        return false;
    // No colour map is given for the image itself, so it uses the global one from the header. The
    // frame is not interlaced, which lets the rows be written in plain order.
    if (EGifPutImageDesc(m_file, 0, 0, width, height, false, nullptr) == GIF_ERROR) return false;
    for (int y = 0; y < height; ++y) {
        // The cast is there because giflib's function takes a pointer to non-const data.
        auto* row = const_cast<GifPixelType*>(indices.data() + static_cast<std::size_t>(y) * width);
        if (EGifPutLine(m_file, row, width) == GIF_ERROR) return false;
    }
    return true;
}

bool CGifWriter::Close() {
    if (!m_file) return true;
    int error = 0;
    const bool ok = EGifCloseFile(m_file, &error) != GIF_ERROR;
    // The handle is dropped even when closing failed, so the file is never closed twice. A later
    // call then returns true, which makes the first result the one that counts.
    m_file = nullptr;
    return ok;
}

bool CGifWriter::WriteHeader(int width, int height) {
    // Always 256 entries; those past the palette's colours are black and
    // never used.
    const auto& palette = m_palette.GetColours();
    GifColorType colors[kPaletteSize] = {};
    for (std::size_t i = 0; i < palette.size() && i < kPaletteSize; ++i) {
        colors[i].Red = static_cast<GifByteType>(Red(palette[i]));
        colors[i].Green = static_cast<GifByteType>(Green(palette[i]));
        colors[i].Blue = static_cast<GifByteType>(Blue(palette[i]));
    }
    // giflib accepts only powers of two as map sizes, which the fixed 256 satisfies whatever the
    // palette holds.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(kPaletteSize), colors);
    if (!map) return false;
    // Must come before the screen descriptor, which writes the version stamp. The control and
    // looping extensions belong to GIF89a.
    EGifSetGifVersion(m_file, true);
    const bool ok = EGifPutScreenDesc(m_file, width, height, 8, 0, map) != GIF_ERROR;
    // giflib keeps its own copy of the map, so this one is freed on success and on failure alike.
    GifFreeMapObject(map);
    if (!ok) return false;
    // Loop count 0: the animation repeats for ever.
    static const GifByteType kNetscape[] = "NETSCAPE2.0";
    // The sub-block number 1, then the loop count as two bytes, low byte first.
    static const GifByteType kLoop[] = {1, 0, 0};
    return EGifPutExtensionLeader(m_file, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(m_file, 11, kNetscape) != GIF_ERROR &&
           EGifPutExtensionBlock(m_file, 3, kLoop) != GIF_ERROR && EGifPutExtensionTrailer(m_file) != GIF_ERROR;
}

CGifPalette::CGifPalette() : CGifPalette(std::vector<std::uint32_t>{}) {}

CGifPalette::CGifPalette(std::vector<std::uint32_t> colours) : m_colours(std::move(colours)) {
    // At least one entry, black, is guaranteed, so Nearest always has something to return.
    if (m_colours.empty()) m_colours.push_back(0);
    // More entries could not be addressed by the 8-bit indices.
    if (m_colours.size() > kPaletteSize) m_colours.resize(kPaletteSize);
    for (std::uint32_t& c : m_colours) c &= 0xFFFFFF;
    // The sorted order is kept in a separate index list. The colours themselves stay where they
    // are, since their positions are the indices written to the file.
    m_byGreen.resize(m_colours.size());
    for (std::size_t i = 0; i < m_byGreen.size(); ++i) m_byGreen[i] = static_cast<std::uint8_t>(i);
    std::stable_sort(m_byGreen.begin(), m_byGreen.end(),
                     [this](std::uint8_t a, std::uint8_t b) { return Green(m_colours[a]) < Green(m_colours[b]); });
}

// Finds the closest entry while looking at few of them. With greens 10, 100 and 200 and otherwise
// equal channels, green 110 first meets 200 (8100), then 100 (100), and stops at 10 because 10000
// exceeds 100.
std::uint8_t CGifPalette::Nearest(int red, int green, int blue) const {
    // Walk out both ways from the first entry of this green or more; a
    // side ends once its green alone is farther than the best found.
    const auto start = std::lower_bound(m_byGreen.begin(), m_byGreen.end(), green,
                                        [this](std::uint8_t i, int g) { return Green(m_colours[i]) < g; });
    int best = static_cast<int>(m_byGreen.empty() ? 0 : m_byGreen.front());
    // Larger than any possible distance, so the first entry considered is always taken.
    int bestDistance = 1 << 30;
    auto consider = [&](std::uint8_t i) {
        const int d = Distance(m_colours[i], red, green, blue);
        // Equal distances go to the lower index, so the result does not depend on the walking
        // order. This is also why the walks stop only when the green distance is greater, not when
        // it is equal.
        if (d < bestDistance || (d == bestDistance && i < best)) {
            best = i;
            bestDistance = d;
        }
    };
    for (auto it = start; it != m_byGreen.end(); ++it) {
        const int dg = Green(m_colours[*it]) - green;
        if (dg * dg > bestDistance) break;
        consider(*it);
    }
    for (auto it = start; it != m_byGreen.begin();) {
        --it;
        const int dg = green - Green(m_colours[*it]);
        if (dg * dg > bestDistance) break;
        consider(*it);
    }
    return static_cast<std::uint8_t>(best);
}

// A cell beyond the exact table: its pixels, their colour sums, and the
// colour that holds most of them (a running majority vote: the colour
// holds at least `votes` of the pixels).
struct CGifColourCounter::Cell {
    std::uint64_t count = 0;
    std::uint64_t sum[3] = {0, 0, 0};
    std::uint32_t main = 0;
    std::uint64_t votes = 0;
};

// Every slot starts out with the empty mark; counts mean something only where a key is set.
CGifColourCounter::CGifColourCounter() : m_keys(kColourSlots, kNoColour), m_counts(kColourSlots, 0) {}

// Defined here because Cell is a complete type only in this file.
CGifColourCounter::~CGifColourCounter() = default;

void CGifColourCounter::AddFrame(const CPixelBuffer& pixels) {
    // Runs of one colour are counted at once.
    std::uint32_t run = kNoColour;
    std::uint64_t length = 0;
    for (const std::uint32_t word : pixels.pixels) {
        // Alpha is dropped, so pixels that differ in it alone count as one colour.
        const std::uint32_t rgb = word & 0xFFFFFF;
        if (rgb == run) {
            ++length;
            continue;
        }
        // The length is 0 before the first pixel, which keeps the start marker from being counted
        // as a colour.
        if (length) Add(run, length);
        run = rgb;
        length = 1;
    }
    // The last run has no following colour to end it.
    if (length) Add(run, length);
}

// Returns 0 once cells are in use, as the number of distinct colours is no longer known.
std::size_t CGifColourCounter::GetExactCount() const { return m_cells.empty() ? m_exactCount : 0; }

void CGifColourCounter::Add(std::uint32_t rgb, std::uint64_t count) {
    // A filled cell table doubles as the sign that exact counting has ended.
    if (!m_cells.empty()) {
        AddToCell(rgb, count);
        return;
    }
    // Linear probing with wrap-around: the search ends at the colour itself or at the empty slot
    // where it belongs.
    std::size_t slot = ColourSlot(rgb);
    while (m_keys[slot] != kNoColour && m_keys[slot] != rgb) slot = (slot + 1) & (kColourSlots - 1);
    if (m_keys[slot] == rgb) {
        m_counts[slot] += count;
        return;
    }
    // Tested only after the lookup, so colours already known are still counted exactly in a full
    // table. The 65537th distinct colour causes the change to cells.
    if (m_exactCount == kMaxExactColours) {
        SpillIntoCells();
        AddToCell(rgb, count);
        // The slot found above is void now, because spilling has emptied the exact table.
        return;
    }
    m_keys[slot] = rgb;
    m_counts[slot] = count;
    ++m_exactCount;
}

void CGifColourCounter::AddToCell(std::uint32_t rgb, std::uint64_t count) {
    Cell& cell = m_cells[CellOf(rgb)];
    cell.count += count;
    cell.sum[0] += static_cast<std::uint64_t>(Red(rgb)) * count;
    cell.sum[1] += static_cast<std::uint64_t>(Green(rgb)) * count;
    cell.sum[2] += static_cast<std::uint64_t>(Blue(rgb)) * count;
    // The vote takes whole runs at once. If A comes 5 times, then B 3 times and B 4 times, the
    // votes go from 5 for A to 2 for A to 2 for B, and B does hold at least 2 of the 12 pixels.
    if (cell.votes == 0 || cell.main == rgb) {
        if (cell.main != rgb) cell.main = rgb;
        cell.votes += count;
    } else if (cell.votes >= count) {
        cell.votes -= count;
    } else {
        cell.main = rgb;
        cell.votes = count - cell.votes;
    }
}

// Moves all exact counts into cells and gives up the exact table. There is no way back, so later
// frames go straight to the cells.
void CGifColourCounter::SpillIntoCells() {
    m_cells.assign(kCellCount, Cell{});
    for (std::size_t slot = 0; slot < kColourSlots; ++slot)
        if (m_keys[slot] != kNoColour) AddToCell(m_keys[slot], m_counts[slot]);
    // The exact table is no longer needed.
    std::vector<std::uint32_t>().swap(m_keys);
    // Swapping with an empty temporary releases the memory, whereas clear() would keep the
    // capacity.
    std::vector<std::uint64_t>().swap(m_counts);
    m_exactCount = 0;
}

CGifPalette CGifColourCounter::MakePalette() const {
    std::vector<CutColour> colours;
    if (m_cells.empty()) {
        std::vector<std::uint32_t> exact;
        for (std::size_t slot = 0; slot < m_keys.size(); ++slot)
            if (m_keys[slot] != kNoColour) exact.push_back(m_keys[slot]);
        std::sort(exact.begin(), exact.end());
        // With 256 colours or fewer the palette is exact and no cut is needed. If nothing was
        // counted the list is empty and the palette becomes a single black entry.
        if (exact.size() <= kPaletteSize) return CGifPalette(std::move(exact));
        for (std::uint32_t rgb : exact) {
            // Every colour in the list came from this table, so the probe is certain to find it
            // and need not test for empty slots.
            std::size_t slot = ColourSlot(rgb);
            while (m_keys[slot] != rgb) slot = (slot + 1) & (kColourSlots - 1);
            const double n = static_cast<double>(m_counts[slot]);
            // An exact colour is its own main colour, held by all of its pixels.
            colours.push_back({{double(Red(rgb)), double(Green(rgb)), double(Blue(rgb))}, n, rgb, n});
        }
    } else {
        for (const Cell& cell : m_cells) {
            // Skips unused cells, which would otherwise divide by zero.
            if (!cell.count) continue;
            const double n = static_cast<double>(cell.count);
            colours.push_back({{double(cell.sum[0]) / n, double(cell.sum[1]) / n, double(cell.sum[2]) / n}, n,
                               cell.main, static_cast<double>(cell.votes)});
        }
    }
    return CGifPalette(MedianCut(std::move(colours), kPaletteSize));
}

// Maps each pixel to its nearest palette entry and returns the indices top row first. With
// dithering, the difference between wanted and chosen colour is spread over neighbouring pixels
// not yet visited.
std::vector<std::uint8_t> QuantizeGifFrame(const CPixelBuffer& pixels, const CGifPalette& gifPalette, bool dither) {
    const int w = pixels.width, h = pixels.height;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const auto& palette = gifPalette.GetColours();
    // Pictures repeat few colours: a direct-mapped cache of nearest entries
    // keeps the search off most pixels.
    constexpr std::uint32_t kCacheBits = 12;
    std::vector<std::uint32_t> cachedColor(1u << kCacheBits, kNoColour);
    std::vector<std::uint8_t> cachedIndex(1u << kCacheBits);
    auto nearest = [&](int r, int g, int b) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        const std::uint32_t slot = (rgb * 2654435761u) >> (32 - kCacheBits);
        // Two colours that share a slot simply replace each other. That costs another search but
        // never gives a wrong index, since the full colour is compared.
        if (cachedColor[slot] != rgb) {
            cachedColor[slot] = rgb;
            cachedIndex[slot] = gifPalette.Nearest(r, g, b);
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
        // After the swap this buffer still holds the errors of the row just finished.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = row[x];
            int rgb[3] = {static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                          static_cast<int>(c & 0xFF)};
            // Errors are stored in sixteenths and divided only when used. Clamping keeps each
            // channel within 0 to 255, which nearest needs to pack the three into one number.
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
                // The Floyd-Steinberg weights 7, 3, 5 and 1 add up to 16. An error of 32 sends 14
                // to the right, then 6, 10 and 2 to the three pixels below.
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
    // Written as a negation so that NaN is caught along with zero and negative rates.
    if (!(frameRate > 0.0f)) return 0;
    // In hundredths of a second, rounded down: 12 frames a second give 8.33 and so 8.
    const double delay = (1.0 / frameRate) * 100.0;
    // GIF stores the delay in 16 bits. The limit is applied before the cast, because converting a
    // double too large for int is undefined.
    return delay >= 65535.0 ? 65535 : static_cast<int>(delay);
}

int ExportGifMovieWith(void* parent, const char* path, const CGifSettings& settings) {
    // A missing path or a size outside the limits returns 0 before anything is started.
    if (!path || !*path || !ValidSize(settings.width, settings.height)) return 0;
    // The settings are captured by value, so the export does not depend on the caller's object
    // staying alive.
    return RunBitmapExport(parent, path, "~gif",
                           [settings](CBitmapExportParams& p) { GifExportThreadProc(p, settings); });
}

int ExportGifMovie(void* parent, const char* path) {
    IBitmapExportDialogs* dialogs = GetBitmapExportDialogs();
    CMovie* movie = nullptr;
    if (CTesselDoc* document = GetDocument()) movie = document->GetMovie();
    if (!dialogs || !movie) return 0;
    const std::optional<CGifSettings> settings = dialogs->AskGifSettings(movie->width, movie->height);
    // No settings means that the dialog gave no answer to work with, and nothing is exported.
    if (!settings) return 0;
    return ExportGifMovieWith(parent, path, *settings);
}
