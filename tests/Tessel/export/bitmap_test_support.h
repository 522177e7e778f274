#pragma once
// Helpers of the bitmap export tests: the settings dialogs answered by the
// test, the frames the exports should show drawn by the composer itself,
// and simulated file-size limits.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/export/bitmap_export.h"
#include "Tessel/export/frame_composition.h"
#include "Tessel/model/document/stage_hooks.h"
#include "export_support.h"
#include "support/external_tools.h"

namespace export_test {

// The export fixture with the stage hooks installed, so that elements free
// the content the exports build for them.
class BitmapExportTest : public ExportTest {
protected:
    void SetUp() override {
        InstallDocumentStageHooks();
        ExportTest::SetUp();
    }
    void TearDown() override {
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
};

class FakeBitmapDialogs : public IBitmapExportDialogs {
public:
    std::optional<CGifSettings> AskGifSettings(int w, int h) override {
        asked.emplace_back(w, h);
        return gif;
    }
    std::optional<CAviSettings> AskAviSettings(int w, int h) override {
        asked.emplace_back(w, h);
        return avi;
    }
    std::optional<CGifSettings> gif;
    std::optional<CAviSettings> avi;
    std::vector<std::pair<int, int>> asked;
};

// Files may grow to `bytes` while the guard lives: a write beyond fails
// with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_handler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    sighandler_t m_handler;
};

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The movie's frames as the exports draw them, each as top-first rows of
// 0xRRGGBB words.
inline std::vector<std::vector<std::uint32_t>> ComposeMovieFrames(CMovie& movie, int w, int h) {
    std::vector<std::vector<std::uint32_t>> frames;
    CFrameComposer composer(movie, w, h);
    for (const auto& scene : movie.scenes) {
        for (int k = 0; k < scene->GetFrameCount(false); ++k) {
            composer.DrawFrame(*scene, k);
            const CPixelBuffer& pixels = composer.GetPixels();
            std::vector<std::uint32_t> frame;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame.push_back(pixels.pixels[static_cast<std::size_t>(h - 1 - y) * w + x] & 0xFFFFFF);
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

}  // namespace export_test
