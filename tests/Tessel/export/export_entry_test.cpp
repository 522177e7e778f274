#include "Tessel/export/export_entry.h"

#include <fstream>
#include <sstream>

#include "Tessel/export/export_support.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/sound_element.h"

namespace {

using namespace export_test;

// A missing file gives an empty string, because the stream fails to open without throwing, so a
// comparison with "OLD" or "NEW" then simply fails. Binary mode keeps the bytes unchanged for the
// header checks.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces whatever the file held. The stream is flushed and closed when it goes out of scope, so
// the bytes are in the file before the caller goes on.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Files in the folder other than the profile and the listed ones.
std::vector<std::string> Leftovers(const fs::path& folder, std::initializer_list<const char*> expected) {
    std::vector<std::string> names;
    // Only the top level is walked: a subfolder counts by its own name, and its contents are not
    // seen.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "profile.ini") continue;
        if (std::find_if(expected.begin(), expected.end(), [&](const char* e) { return name == e; }) != expected.end())
            continue;
        names.push_back(name);
    }
    return names;
}

// Workers standing in for the export thread.
std::string g_workerBytes;
int g_workerResult = CDlgProgress::kCompleted;
std::string g_workerPath;
// Waits for the dialog, notes the path it was handed, writes the bytes and only then posts the
// result, so the file is complete by the time the dialog is told to end. It writes even when the
// result is kStopped, which leaves a file behind that the export has to clear away.
int WritingWorker(CExportThreadParams* params) {
    params->progressDialog->WaitReady();
    g_workerPath = params->path;
    WriteFile(params->path, g_workerBytes);
    params->progressDialog->PostEndDialog(g_workerResult);
    return 0;
}

class ExportEntryTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        Place(Scene(), NewShape("box"));
        target_ = PathOf("movie.swf");
        g_workerBytes = "NEW";
        g_workerResult = CDlgProgress::kCompleted;
    }
    // A default argument cannot name the member target_, so an empty path stands for it.
    bool Export(ExportThreadProc worker = &WritingWorker, const std::string& path = {}) {
        return ExportSwfMovieWith(nullptr, (path.empty() ? target_ : path).c_str(), 0, 0, worker);
    }
    std::string target_;
};

TEST_F(ExportEntryTest, TheFrameLimitCountsMainScenesOnly) {
    // 40000 + 25535 = 65535 is the largest total that passes, and one more frame is refused. The
    // third row passes although its background has 70000 frames, since those are not added. The
    // last row shows that a single scene can be too long on its own.
    struct Case {
        int first, second, background;
        bool passes;
    } cases[] = {
        {40000, 25535, 0, true},
        {40000, 25536, 0, false},
        {65535, 0, 70000, true},
        {70000, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Written anew each round, because a passing round leaves "NEW" behind and a refused one
        // must find "OLD".
        WriteFile(target_, "OLD");
        sink_.messages.clear();
        titles_.clear();
        pane_.clears = 0;
        Scene().totalFrames = c.first;
        // Drops the second scene of the round before; its frames would otherwise be added to this
        // round's total.
        movie_->scenes.resize(1);
        if (c.second) AddScene("Two").totalFrames = c.second;
        movie_->bkScenes.clear();
        if (c.background) {
            movie_->bkScenes.push_back(std::make_unique<CBkScene>());
            // An effect description only: the stand-in worker builds nothing.
            AddEffect(Place(*movie_->bkScenes.back(), NewShape("tall")), kBigBang, 0, c.background);
            // Makes sure the background really is that long, or the row would pass without testing
            // anything.
            ASSERT_EQ(movie_->bkScenes.back()->GetFrameCount(false), c.background);
        }
        EXPECT_EQ(Export(), c.passes) << c.first << "+" << c.second;
        if (c.passes) {
            EXPECT_EQ(ReadFile(target_), "NEW");
        } else {
            // Refused before anything is written or shown.
            ASSERT_EQ(sink_.messages.size(), 1u);
            EXPECT_EQ(sink_.messages[0], "Total frame number exceeds 65535!");
            EXPECT_EQ(sink_.types[0], MessageBoxType::Error);
            EXPECT_EQ(ReadFile(target_), "OLD");
            EXPECT_TRUE(titles_.empty());
            EXPECT_EQ(pane_.clears, 0);
        }
    }
}

TEST_F(ExportEntryTest, AnExportEndingWithOkReplacesTheTarget) {
    WriteFile(target_, "OLD");
    // A fixed mode is set, so the comparison at the end does not rest on the mode a new file
    // happens to get.
    fs::permissions(target_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    pane_.text = "old errors";
    ASSERT_TRUE(Export());
    EXPECT_EQ(ReadFile(target_), "NEW");
    EXPECT_EQ(pane_.clears, 1);
    EXPECT_EQ(titles_, std::vector<std::string>{"Export|Exporting movie..."});
    // The worker wrote beside the target, not into it.
    EXPECT_NE(g_workerPath, target_);
    // The same folder means the same file system, so the finished file can be put in place by a
    // rename rather than a copy.
    EXPECT_EQ(fs::path(g_workerPath).parent_path(), folder_);
    EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
    // The replaced file keeps its permissions.
    EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ExportEntryTest, AFailedOrCancelledExportLeavesThePreviousFile) {
    WriteFile(target_, "OLD");
    // The worker still writes "NEW" before it reports this result, so finding "OLD" proves that
    // its bytes were thrown away.
    g_workerResult = CDlgProgress::kStopped;
    EXPECT_FALSE(Export());
    EXPECT_EQ(ReadFile(target_), "OLD");
    EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
    // Without a previous file nothing is left at all.
    fs::remove(target_);
    EXPECT_FALSE(Export());
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_TRUE(Leftovers(folder_, {}).empty());
}

TEST_F(ExportEntryTest, ATargetThatCannotBeWrittenIsReportedWithoutADialog) {
    fs::create_directories(folder_ / "folder.swf");
    // The first path lies in a folder that does not exist, the second names an existing folder
    // instead of a file.
    const std::string cases[] = {PathOf("missing/movie.swf"), PathOf("folder.swf")};
    for (const std::string& path : cases) {
        sink_.messages.clear();
        EXPECT_FALSE(Export(&WritingWorker, path)) << path;
        ASSERT_EQ(sink_.messages.size(), 1u) << path;
        EXPECT_NE(sink_.messages[0].find(path), std::string::npos);
        EXPECT_TRUE(titles_.empty());
    }
    EXPECT_TRUE(Leftovers(folder_, {"folder.swf"}).empty());
}

TEST_F(ExportEntryTest, AnAlbumDocumentIsNotExportedByTheSwfThread) {
    ASSERT_TRUE(doc_->SetTemplateParameters(CTemplateInfo::kAlbum));
    WriteFile(target_, "OLD");
    EXPECT_FALSE(Export());
    EXPECT_TRUE(titles_.empty());
    EXPECT_EQ(ReadFile(target_), "OLD");
    EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
}

TEST_F(ExportEntryTest, CharacterIdsOfTheContextLibraryAreCleared) {
    CLibrary* library = CSerializeContext::Instance()->currentLibrary;
    ASSERT_TRUE(library);
    auto kept = std::make_unique<CShapeElement>();
    kept->characterId = 7;
    // The library takes over the element, so the test reaches it through the returned pointer
    // after the move.
    CElement* element = library->Add(std::move(kept), true);
    ASSERT_TRUE(Export());
    EXPECT_EQ(element->characterId, 0);
}

// ---------------------------------------------------------------- real exports

TEST_F(ExportEntryTest, TheExportThreadWritesTheMovieAndEndsWithOk) {
    for (int compress : {0, 1}) {
        events_.clear();
        ASSERT_TRUE(ExportSwfMovie(nullptr, target_.c_str(), compress, 0)) << compress;
        const std::string bytes = ReadFile(target_);
        // An SWF header starts with 8 bytes: a three-letter signature, one version byte and a
        // four-byte length. "CWS" marks a zlib-compressed body, "FWS" a plain one.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 3), compress ? "CWS" : "FWS");
        EXPECT_EQ(static_cast<int>(bytes[3]), 8);
        ASSERT_FALSE(events_.empty());
        // A successful export closes the log with "end 1"; the refused and cancelled ones below
        // close it with "end 2".
        EXPECT_EQ(events_.back(), "end 1");
        EXPECT_NE(std::find(events_.begin(), events_.end(), "text Exporting movie..."), events_.end());
        // Every lent flag was taken back.
        EXPECT_EQ(std::count(events_.begin(), events_.end(), "cancel on"),
                  std::count(events_.begin(), events_.end(), "cancel off"));
        EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
    }
    EXPECT_TRUE(sink_.messages.empty());
}

// The scene's stored length can be short of what its background scene
// holds; the thread counts the frames it actually made before writing.
TEST_F(ExportEntryTest, AMainTimelineLongerThanAnSwfHoldsIsRefusedByTheThread) {
    WriteFile(target_, "OLD");
    auto* bk = new CBkScene();
    movie_->bkScenes.emplace_back(bk);
    auto sound = std::make_unique<CSceneSound>();
    sound->soundInfo->sound = Keep(std::make_unique<CSoundElement>(), "late");
    // The sound runs to 69999 + 1 = 70000 frames, past the limit of 65535, while the scene itself
    // claims only 10. The check on stored lengths therefore lets the movie through, and the thread
    // has to catch it.
    sound->startFrame = 69999;
    sound->frameCount = 1;
    bk->sounds.push_back(std::move(sound));
    // movie_->bkScenes owns the background and the scene only points to it; the second slot stays
    // empty.
    Scene().usedBkScenes = {bk, nullptr};
    Scene().totalFrames = 10;
    EXPECT_FALSE(ExportSwfMovie(nullptr, target_.c_str(), 0, 0));
    EXPECT_EQ(ReadFile(target_), "OLD");
    EXPECT_EQ(events_.back(), "end 2");
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "Total frame number exceeds 65535!");
    EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
}

TEST_F(ExportEntryTest, CancelWhileTheFileIsWrittenKeepsThePreviousFile) {
    WriteFile(target_, "OLD");
    cancelAt_ = "90";
    EXPECT_FALSE(ExportSwfMovie(nullptr, target_.c_str(), 0, 0));
    EXPECT_EQ(ReadFile(target_), "OLD");
    EXPECT_EQ(events_.back(), "end 2");
    // A cancel is the user's own choice, so it ends without a message, unlike the refusal above.
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
}

TEST_F(ExportEntryTest, CancelWhileEffectsAreBuiltStopsTheExport) {
    CInstance& a = Place(Scene(), NewShape("a"));
    AddEffect(a, kBigBang, 0, 4);
    CInstance& b = Place(Scene(), NewShape("b"));
    AddEffect(b, kBigBang, 0, 4);
    // Two instances carry effects, so 50 is logged once the first is finished; the box placed by
    // SetUp has none and does not count.
    cancelAt_ = "50";
    EXPECT_FALSE(ExportSwfMovie(nullptr, target_.c_str(), 0, 0));
    EXPECT_FALSE(fs::exists(target_));
    EXPECT_EQ(events_.back(), "end 2");
    EXPECT_TRUE(sink_.messages.empty());
    // The effect timelines are released at the end.
    EXPECT_FALSE(a.builtTimeline);
}

TEST_F(ExportEntryTest, ScriptErrorsAreListedAndNoCancelsTheExport) {
    // The assignment has no value, so the script does not parse.
    Scene().enterScript = "var x = ;";
    // The refusal has to come first: a file written by the accepted round would still be there and
    // break the check that none exists.
    for (bool goOn : {false, true}) {
        sink_.questions.clear();
        pane_.shown.clear();
        sink_.answer = goOn;
        EXPECT_EQ(ExportSwfMovie(nullptr, target_.c_str(), 0, 0), goOn);
        ASSERT_EQ(sink_.questions.size(), 1u);
        EXPECT_EQ(sink_.questions[0],
                  "The ActionScript contains errors. The errors are listed in the Output panel. Continue exporting "
                  "movie?");
        // The list of types is not cleared between rounds, so only its latest entry belongs to
        // this one.
        EXPECT_EQ(sink_.types.back(), MessageBoxType::Warning);
        EXPECT_NE(pane_.text.find("line1: "), std::string::npos) << pane_.text;
        EXPECT_FALSE(pane_.shown.empty());
        EXPECT_EQ(fs::exists(target_), goOn);
        EXPECT_TRUE(Leftovers(folder_, {"movie.swf"}).empty());
    }
}

}  // namespace
