#pragma once
// What the animated GIF and AVI exports share: the settings the user
// chooses, the interface through which the entries reach the settings
// dialogs, the entry's file handling and progress dialog, and the worker's
// walk over every frame of every main scene with the stop question.
//
// Both exports write a new file beside the target and rename it over the
// target when the export completes or the user stops it (a stopped export
// keeps its shorter file); when writing fails, the target is left as it was.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CDlgProgress;
class CPaintCopies;
class CMovie;
class CScene;

// Picture sizes of the bitmap exports, in pixels.
inline constexpr int kMinBitmapExportSize = 10;
inline constexpr int kMaxBitmapExportSize = 4000;

struct CGifSettings {
    int width = 0;
    int height = 0;
    bool dither = false;
};

struct CAviSettings {
    int width = 0;
    int height = 0;
    // Four-character code of the video encoder; 0 = uncompressed.
    std::uint32_t compressor = 0;
    bool enableSound = true;
    // 0 mono, 1 stereo.
    int channel = 1;
    // 0 11025, 1 22050, 2 44100 Hz.
    int sampleRate = 2;
    // kbit/s.
    int bitRate = 128;
};

// The settings dialogs, installed by the application (tests install
// fakes). Each opens with the movie's size and returns the settings after
// OK, nothing after Cancel.
class IBitmapExportDialogs {
public:
    virtual ~IBitmapExportDialogs() = default;
    virtual std::optional<CGifSettings> AskGifSettings(int movieWidth, int movieHeight) = 0;
    virtual std::optional<CAviSettings> AskAviSettings(int movieWidth, int movieHeight) = 0;
};
// Null: the entries offer nothing and return.
// Process-wide: the GIF and AVI exports, below the windows, are reached by
// file type through the export entry, which hands on no windows; the
// application host installs the dialogs once at start-up.
void SetBitmapExportDialogs(IBitmapExportDialogs* dialogs);
IBitmapExportDialogs* GetBitmapExportDialogs();

// What the entry hands to a bitmap export's worker.
struct CBitmapExportParams {
    CDlgProgress* dialog = nullptr;
    CMovie* movie = nullptr;
    // The new file beside the target that the worker writes.
    std::string path;
    // The paints the worker draws with, copied before it started.
    const CPaintCopies* paints = nullptr;
    // Set by the worker when writing failed (after it told the user why):
    // the file is then thrown away.
    bool failed = false;
};

// The entry on the user-interface thread: reserves the file beside the
// target, prepares the element content, shows the progress dialog while
// the worker runs, then renames the file over the target unless writing
// failed. The dialog's end code (1 completed, 2 stopped or failed; 2 too
// when the target cannot be written), or 0 without a document.
int RunBitmapExport(void* parent, const std::string& target, const char* prefix,
                    const std::function<void(CBitmapExportParams&)>& worker);

// The worker's walk: for each main scene, each of its frames (scenes of 0
// frames add none), calls frame(scene, k, g) with g counted over the movie,
// then shows progress (from fromPercent at the start to toPercent after the
// last frame: a worker that walks the movie twice gives each walk a part)
// and, when Cancel was pressed, asks the stop question. Ends early when
// frame returns false. 1 when every frame was done, 2 when the user stopped
// or frame failed.
int ForEachMovieFrame(CMovie& movie, CDlgProgress* dialog,
                      const std::function<bool(const CScene& scene, int frame, int movieFrame)>& frame,
                      int fromPercent = 0, int toPercent = 100);

// The message for a failed write of the file.
void ReportWriteError(const std::string& path, int error);
