// The document's SWF import and vector insertion: the Import SWF question,
// the whole-clip import as one undoable command centred on the clip's
// origin, the messages of failures (which add nothing), and the vector
// insertion through an installed converter.

#include "Tessel/editing/swf_import/swf_document_import.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <pthread.h>
#include <time.h>

#include "../../swf/reader/swf_test_movie.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "support/deadline.h"

// The address sanitizer's runtime, when the program links it: the libraries
// under test are built with it in the sanitizer build, though the tests
// themselves may be built without.
extern "C" void __asan_init() __attribute__((weak));

namespace {

// How many times a sanitizer's build takes the time of a plain one, at most.
const int kSanitizerSlowdown = __asan_init ? 4 : 1;

using namespace swf_test_movie;

class RecordingMessages : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class RecordingQuestion : public ISwfImportQuestion {
public:
    SwfImportMethod AskImportMethod(const std::string& path) override {
        asked.push_back(path);
        return answer;
    }
    SwfImportMethod answer = SwfImportMethod::kWholeClip;
    std::vector<std::string> asked;
};

// Writes a prepared SWF where the drawing should go, or fails. With
// awaitStop it first waits (on the worker) until the stop is requested and
// then fails as a stopped converter does, or, with ignoreStop as well,
// finishes as if the stop came too late for it.
class FakeConverter : public IVectorConverter {
public:
    int Convert(const std::string& extension, const std::string& source, const std::string& target, int flags,
                std::string& reason, const CConversionStop* stop) override {
        calls.push_back(extension + " " + std::to_string(flags));
        targets.push_back(target);
        thread = std::this_thread::get_id();
        converting = true;
        (void)source;
        if (awaitStop) {
            const auto end = std::chrono::steady_clock::now() + test_support::Scaled(std::chrono::seconds(10));
            while (!(stop && stop->Requested()) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
            sawStop = stop && stop->Requested();
            if (!ignoreStop) return -1;
        }
        if (result < 0) {
            reason = "The file is damaged.";
            return result;
        }
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
        return result;
    }
    Bytes movie;
    int result = 0;
    bool awaitStop = false;
    bool ignoreStop = false;
    bool sawStop = false;
    std::vector<std::string> calls;
    std::vector<std::string> targets;
    std::thread::id thread;
    std::atomic<bool> converting{false};
};

Body Shape(unsigned id, int w, int h) {
    Body b;
    b.U16(id).Rect(0, w, 0, h).U8(0).U8(0).U8(0).U8(0);
    return b;
}

Body Place2(unsigned flags, unsigned depth, unsigned id, int x = 0, int y = 0) {
    Body b;
    b.U8(flags).U16(depth);
    if (flags & 0x02) b.U16(id);
    if (flags & 0x04) b.Translate(x, y);
    return b;
}

// Two boxes of 200 x 100 twips, one at (1000, 2000), one at (1400, 2200),
// inside a sprite that a frame action stops.
Bytes BoxesMovie() {
    Movie m;
    m.frames = 2;
    m.Add(2, Shape(1, 200, 100));
    Body sprite;
    sprite.U16(2).U16(1).Raw(Tag(26, Place2(0x06, 1, 1, 1000, 2000))).Raw(Tag(1, Bytes{})).Raw(Tag(0, Bytes{}));
    m.Add(39, sprite);
    m.Add(26, Place2(0x06, 1, 2)).Add(26, Place2(0x06, 2, 1, 1400, 2200));
    m.Add(12, Body().U8(0x07).U8(0)).ShowFrame().ShowFrame().End();
    return m.Build();
}

class SwfDocumentImportTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        InstallActionDecompiler();
        SetMessageSink(&messages);
        SetSwfImportQuestion(&question);
    }
    void TearDown() override {
        SetSwfImportQuestion(nullptr);
        SetSwfPartsBrowser(nullptr);
        SetVectorConverter(nullptr);
        SetProgressDialogFactory(nullptr);
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = (Folder() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The library's movie clip of that name.
    CMovieClipElement* ClipNamed(const std::string& name) {
        for (const auto& [element, count] : Symbols().GetCounts())
            if (element->name == name && element->IsKindOf(ElementType::kMovieClip))
                return static_cast<CMovieClipElement*>(element);
        return nullptr;
    }

    RecordingMessages messages;
    RecordingQuestion question;
};

TEST_F(SwfDocumentImportTest, AWholeMovieIsOneUndoableClipCentredAtTheViewCentre) {
    const std::string path = Write("boxes.swf", BoxesMovie());
    const std::size_t before = Symbols().GetCounts().size();
    const std::size_t instances = Scene().instances.size();
    CheckUndoRedoOf([&] { ASSERT_TRUE(ImportSwf(path)); });
    EXPECT_EQ(question.asked, (std::vector<std::string>{path}));
    EXPECT_TRUE(messages.messages.empty());
    CMovieClipElement* clip = ClipNamed("boxes.swf");
    ASSERT_NE(clip, nullptr);
    // The clip, the shape and the sprite.
    EXPECT_EQ(Symbols().GetCounts().size(), before + 3);
    ASSERT_EQ(Scene().instances.size(), instances + 1);
    // The content spans (1000, 2000) .. (1600, 2300): its centre is now the origin.
    EXPECT_EQ(clip->bounds.left + clip->bounds.right, 0) << clip->bounds.left << " " << clip->bounds.right;
    EXPECT_EQ(clip->bounds.top + clip->bounds.bottom, 0) << clip->bounds.top << " " << clip->bounds.bottom;
    EXPECT_EQ(clip->timeline->GetFrameCount(), 2);
    std::int32_t width = 0, height = 0;
    GetEditWindows().GetViewSize(width, height);
    std::int32_t x = width / 2 * 20, y = height / 2 * 20;
    GetStageEditor().ViewToStage(x, y);
    const CMatrix& placed = Scene().instances.back()->matrix;
    EXPECT_EQ(placed.translateX, x);
    EXPECT_EQ(placed.translateY, y);
    // One Undo removes the clip, its elements and its instance.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Symbols().GetCounts().size(), before);
    EXPECT_EQ(Scene().instances.size(), instances);
}

TEST_F(SwfDocumentImportTest, FailuresShowTheirMessageAndAddNothing) {
    const std::string notSwf = Write("text.swf", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    const std::string good = Write("good.swf", BoxesMovie());
    const std::size_t before = Symbols().GetCounts().size();
    struct Case {
        std::string path;
        SwfImportMethod answer;
        std::vector<std::string> messages;
        std::size_t questions;
    } cases[] = {
        {(Folder() / "missing.swf").string(), SwfImportMethod::kWholeClip, {}, 0},
        {good, SwfImportMethod::kCancel, {}, 1},
        {notSwf,
         SwfImportMethod::kWholeClip,
         {"'" + notSwf + "' is not a valid Flash movie.\r\nNot a Shockwave Flash file (the header is neither FWS nor CWS)."},
         1},
        // No resource explorer has the file.
        {good,
         SwfImportMethod::kParts,
         {"Failed to import \"" + good + "\".\r\nThe resource panel has no folder that holds the file."},
         1},
    };
    for (const Case& c : cases) {
        messages.messages.clear();
        question.asked.clear();
        question.answer = c.answer;
        EXPECT_FALSE(ImportSwf(c.path)) << c.path;
        EXPECT_EQ(messages.messages, c.messages) << c.path;
        EXPECT_EQ(question.asked.size(), c.questions) << c.path;
        EXPECT_EQ(Symbols().GetCounts().size(), before) << c.path;
        EXPECT_FALSE(Manager().CanUndo()) << c.path;
    }
}

// "Parse the file and import the parts" leaves the file to the resource
// panel: what the panel found decides the answer and the message. A failed
// parse has said why already; a movie with nothing to list is told here.
TEST_F(SwfDocumentImportTest, ThePartsImportSaysWhatThePanelFound) {
    class FakeBrowser : public ISwfPartsBrowser {
    public:
        SwfPartsShown ShowSwfParts(const std::string& path) override {
            shown.push_back(path);
            return answer;
        }
        SwfPartsShown answer = SwfPartsShown::kShown;
        std::vector<std::string> shown;
    } browser;
    SetSwfPartsBrowser(&browser);
    const std::string path = Write("parts.swf", BoxesMovie());
    const std::size_t before = Symbols().GetCounts().size();
    question.answer = SwfImportMethod::kParts;
    struct Case {
        SwfPartsShown shown;
        bool result;
        std::vector<std::string> messages;
    } cases[] = {
        {SwfPartsShown::kShown, true, {}},
        {SwfPartsShown::kNotParsed, false, {}},
        {SwfPartsShown::kEmpty,
         false,
         {"Failed to import \"" + path + "\".\r\nThe movie holds no shapes, buttons, movie clips, images or sounds to "
                                         "import."}},
        {SwfPartsShown::kNoItem,
         false,
         {"Failed to import \"" + path + "\".\r\nThe resource panel has no folder that holds the file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shown));
        messages.messages.clear();
        browser.shown.clear();
        browser.answer = c.shown;
        EXPECT_EQ(ImportSwf(path), c.result);
        EXPECT_EQ(browser.shown, (std::vector<std::string>{path}));
        EXPECT_EQ(messages.messages, c.messages);
        EXPECT_EQ(Symbols().GetCounts().size(), before);
        EXPECT_FALSE(Manager().CanUndo());
        EXPECT_FALSE(doc->IsModified());
    }
}

// A movie cut short, uncompressed or compressed, is refused with one message
// that names the file and where it is cut; the document is left as it was,
// not marked modified.
TEST_F(SwfDocumentImportTest, ACutMovieIsRefusedWithItsReasonAndChangesNothing) {
    const Bytes whole = BoxesMovie();
    Bytes compressed = whole;
    {
        swf_test_movie::Movie m;
        m.frames = 2;
        m.Add(2, Shape(1, 200, 100)).Add(26, Place2(0x06, 1, 1, 1000, 2000)).ShowFrame().ShowFrame().End();
        compressed = m.Build(true);
        compressed.resize(compressed.size() - 10);
    }
    const edit_test::Streams before = Snapshot();
    const std::size_t symbols = Symbols().GetCounts().size();
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"inside the sprite tag", Bytes(whole.begin(), whole.begin() + 40),
         "The file is cut short: tag 39 at byte 38 needs 20 bytes, but the data ends at byte 40."},
        {"before the End tag", Bytes(whole.begin(), whole.end() - 2),
         "The file is cut short: the data ends at byte " + std::to_string(whole.size() - 2) +
             " before the End tag, and its header gives " + std::to_string(whole.size()) + " bytes."},
        {"compressed", compressed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("cut.swf", c.bytes);
        messages.messages.clear();
        EXPECT_FALSE(ImportSwf(path));
        ASSERT_EQ(messages.messages.size(), 1u);
        const std::string head = "'" + path + "' is not a valid Flash movie.\r\n";
        if (c.reason.empty())
            EXPECT_TRUE(messages.messages[0].starts_with(head + "The file is cut short")) << messages.messages[0];
        else
            EXPECT_EQ(messages.messages[0], head + c.reason);
        EXPECT_EQ(Symbols().GetCounts().size(), symbols);
        EXPECT_FALSE(Manager().CanUndo());
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(SwfDocumentImportTest, VectorFilesNeedAConverterAndInsertTheirDrawing) {
    const std::string drawing = Write("drawing.svg", Bytes{'<', 's', 'v', 'g', '/', '>'});
    const std::size_t before = Symbols().GetCounts().size();
    // Without a converter, and with one that fails, nothing is inserted.
    EXPECT_FALSE(InsertVectorFile(drawing, 10, 10));
    FakeConverter converter;
    SetVectorConverter(&converter);
    converter.result = -1;
    EXPECT_FALSE(InsertVectorFile(drawing, 10, 10));
    EXPECT_FALSE(InsertVectorFile(Write("drawing.svgz", Bytes{1}), 10, 10));
    const std::string failed = "Failed to import '" + drawing + "'.\n";
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages[0], failed + "No drawing converter is installed.");
    EXPECT_EQ(messages.messages[1], failed + "The file is damaged.");
    EXPECT_EQ(Symbols().GetCounts().size(), before);
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_EQ(converter.calls, (std::vector<std::string>{".svg 70"}));

    converter.result = 0;
    converter.movie = BoxesMovie();
    messages.messages.clear();
    const std::size_t instances = Scene().instances.size();
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertVectorFile(drawing, 10, 10)); });
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_GT(Symbols().GetCounts().size(), before);
    EXPECT_EQ(Scene().instances.size(), instances + 1);
}

// A progress dialog without a window whose user presses Cancel as soon as
// the work lends the flag (pressAtOnce), or leaves it to the work.
class CancellingDialog : public CWaitingProgressDialog {
public:
    explicit CancellingDialog(bool pressAtOnce) : CWaitingProgressDialog("", ""), m_pressAtOnce(pressAtOnce) {}
    void SetCancelFlag(std::atomic<bool>* flag) override {
        CWaitingProgressDialog::SetCancelFlag(flag);
        if (flag && m_pressAtOnce) PressCancel();
    }

private:
    bool m_pressAtOnce;
};

TEST_F(SwfDocumentImportTest, ImportsRunOnAWorkerAndCancelLeavesTheDocumentAsItWas) {
    const std::string drawing = Write("drawing.svg", Bytes{'<', 's', 'v', 'g', '/', '>'});
    const std::string movie = Write("boxes.swf", BoxesMovie());
    CancellingDialog* dialog = nullptr;
    bool pressAtOnce = false;
    SetProgressDialogFactory([&](void*, const std::string&, const std::string&) {
        auto made = std::make_unique<CancellingDialog>(pressAtOnce);
        dialog = made.get();
        return std::unique_ptr<CDlgProgress>(std::move(made));
    });
    FakeConverter converter;
    converter.movie = BoxesMovie();
    SetVectorConverter(&converter);
    const edit_test::Streams before = Snapshot();
    const std::size_t symbols = Symbols().GetCounts().size();
    const struct {
        const char* what;
        bool pressAtOnce, awaitStop, ignoreStop;
        bool swf;
    } cases[] = {
        {"Cancel while the converter runs, which stops", false, true, false, false},
        {"Cancel as the converter finishes without looking", false, true, true, false},
        {"Cancel before the conversion starts", true, false, false, false},
        {"Cancel of a movie clip import", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pressAtOnce = c.pressAtOnce;
        converter.awaitStop = c.awaitStop;
        converter.ignoreStop = c.ignoreStop;
        converter.targets.clear();
        converter.converting = false;
        converter.sawStop = false;
        converter.thread = {};
        // The user's Cancel from the worker's side, as the window's would.
        std::thread user;
        if (c.awaitStop)
            user = std::thread([&] {
                const auto end = std::chrono::steady_clock::now() + test_support::Scaled(std::chrono::seconds(10));
                while (!converter.converting && std::chrono::steady_clock::now() < end) std::this_thread::yield();
                if (dialog) dialog->PressCancel();
            });
        const bool inserted = c.swf ? ImportSwfAsMovieClip(movie) : InsertVectorFile(drawing, 10, 10);
        if (user.joinable()) user.join();
        EXPECT_FALSE(inserted);
        EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();
        messages.messages.clear();
        EXPECT_EQ(Symbols().GetCounts().size(), symbols);
        EXPECT_FALSE(Manager().CanUndo());
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(Snapshot(), before);
        if (c.awaitStop) {
            EXPECT_TRUE(converter.sawStop);
            EXPECT_NE(converter.thread, std::this_thread::get_id());
        }
        for (const std::string& target : converter.targets)
            EXPECT_FALSE(std::filesystem::exists(target)) << "left behind: " << target;
    }

    // Without a Cancel the same converter's drawing comes in, converted on
    // the worker.
    pressAtOnce = false;
    converter.awaitStop = false;
    CheckUndoRedoOf([&] { ASSERT_TRUE(InsertVectorFile(drawing, 10, 10)); });
    EXPECT_NE(converter.thread, std::this_thread::get_id());
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_GT(Symbols().GetCounts().size(), symbols);
}

// Teeth of the huge shape below: 400,000 edges, a quarter as many in a
// sanitizer's build, so that freeing what a stopped phase made stays as
// quick as in a plain build.
const int kHugeShapeTeeth = 200000 / kSanitizerSlowdown;

// A movie placing one shape of teeth x 2 straight edges: a saw of teeth
// 20 twips wide and 200 high that never crosses itself, closed below, filled
// red.
Bytes HugeShapeMovie(int teeth) {
    const std::int32_t width = 40 * teeth;
    Body shape;
    shape.U16(1);
    // The bounds, 25-bit fields.
    shape.Bits(25, 5).Bits(0, 25).Bits(static_cast<std::uint32_t>(width), 25).Bits(0, 25).Bits(600, 25);
    shape.used = 8;
    shape.U8(1).U8(0x00).U8(0xFF).U8(0).U8(0).U8(0);  // one solid red fill, no lines
    shape.Bits(1, 4).Bits(0, 4);                          // one fill bit, no line bits
    // A move to (0, 200) taking fill 1.
    shape.Bits(0, 1).Bits(0x05, 5).Bits(10, 5).Bits(0, 10).Bits(200, 10).Bits(1, 1);
    // General straight edges of 9-bit deltas.
    auto line = [&shape](std::int32_t dx, std::int32_t dy) {
        shape.Bits(1, 1).Bits(1, 1).Bits(9 - 2, 4).Bits(1, 1);
        shape.Bits(static_cast<std::uint32_t>(dx) & 0x1FF, 9).Bits(static_cast<std::uint32_t>(dy) & 0x1FF, 9);
    };
    for (int i = 0; i < teeth; ++i) {
        line(20, -200);
        line(20, 200);
    }
    line(0, 200);
    for (std::int32_t left = width; left > 0; left -= 200) line(-std::min<std::int32_t>(200, left), 0);
    line(0, -200);
    shape.Bits(0, 6);  // the end record
    Movie m;
    m.Add(Tag(2, shape.b));
    m.Add(26, Place2(0x02, 1, 1)).ShowFrame().End();
    return m.Build();
}

double ThreadCpuMs(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return -1.0;
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One run of a phase of an import on a worker thread of its own.
struct PhaseRun {
    // The worker's processor time in the phase, and after the stop.
    double phaseMs = 0.0;
    double afterStopMs = 0.0;
    // Whether the stop was asked while the phase ran.
    bool stoppedWhileRunning = false;
    // From the stop to the phase's end.
    std::chrono::steady_clock::duration waited{};
};

// Runs run on a worker; run calls begin where the phase begins (what it
// did before does not count). With stopAtMs not negative, stop is called
// once the phase has used that much processor time.
PhaseRun RunPhase(const std::function<void(const std::function<void()>& begin)>& run, double stopAtMs,
                  const std::function<void()>& stop) {
    PhaseRun result;
    std::atomic<bool> begun{false}, ended{false};
    std::atomic<clockid_t> clock{};
    double beginMs = 0.0, endMs = 0.0;
    std::thread worker([&] {
        clockid_t own{};
        pthread_getcpuclockid(pthread_self(), &own);
        clock = own;
        run([&] {
            beginMs = ThreadCpuMs(own);
            begun = true;
        });
        endMs = ThreadCpuMs(own);
        ended = true;
    });
    double stopMs = 0.0;
    std::chrono::steady_clock::time_point asked{};
    if (stopAtMs >= 0.0) {
        for (;;) {
            if (ended) break;
            if (begun) {
                const double now = ThreadCpuMs(clock);
                if (now >= beginMs + stopAtMs) {
                    stopMs = now;
                    break;
                }
            }
            std::this_thread::yield();
        }
        asked = std::chrono::steady_clock::now();
        result.stoppedWhileRunning = !ended;
        stop();
    }
    worker.join();
    result.waited = std::chrono::steady_clock::now() - asked;
    result.phaseMs = endMs - beginMs;
    result.afterStopMs = endMs - stopMs;
    return result;
}

// A stop asked a quarter of the way into a phase that takes the drawing's
// one huge shape through (its outline built, stored back, merged) ends the
// phase at once: the worker goes on for a small part of the phase's time,
// and the stop never waits longer than a moment.
void ExpectStoppedAtOnce(const PhaseRun& unstopped, const PhaseRun& stopped) {
    ASSERT_GT(unstopped.phaseMs, 0.0);
    EXPECT_TRUE(stopped.stoppedWhileRunning) << "the phase ended before the stop";
    EXPECT_LT(stopped.afterStopMs, unstopped.phaseMs / 2)
        << "the phase took " << unstopped.phaseMs << " ms, and went on for " << stopped.afterStopMs
        << " ms after the stop";
    EXPECT_LT(stopped.waited, test_support::Scaled(std::chrono::milliseconds(200 * kSanitizerSlowdown)))
        << std::chrono::duration<double>(stopped.waited).count() << " s";
}

// The elements of the library, taken out of it, as the vector insertion
// takes them.
std::vector<CElement*> TakeAll(CLibrary& library) {
    std::vector<CElement*> taken;
    for (auto& element : library.elements)
        if (element) taken.push_back(element.release());
    library.elements.clear();
    return taken;
}

TEST_F(SwfDocumentImportTest, ACancelWhileAHugeShapeIsImportedEndsTheImportAtOnce) {
    const std::string path = Write("saw.swf", HugeShapeMovie(kHugeShapeTeeth));
    CSwfReader reader;
    ASSERT_TRUE(reader.ParseFile(path.c_str()));
    bool imported = false;
    CImportedSwf out;
    const auto import = [&](const std::function<void()>& begin) {
        begin();
        imported = ImportParsedSwf(reader, out);
    };
    const PhaseRun unstopped = RunPhase(import, -1.0, [] {});
    ASSERT_TRUE(imported);
    ASSERT_EQ(out.library->elements.size(), 1u);
    out = CImportedSwf();
    const PhaseRun stopped = RunPhase(import, unstopped.phaseMs / 4, [&] { reader.cancel = true; });
    ExpectStoppedAtOnce(unstopped, stopped);
    EXPECT_FALSE(imported);
    EXPECT_EQ(out.library, nullptr);
    EXPECT_EQ(out.clip, nullptr);
}

TEST_F(SwfDocumentImportTest, ACancelWhileAHugeShapeIsMergedEndsTheMergeAtOnce) {
    const std::string path = Write("saw.swf", HugeShapeMovie(kHugeShapeTeeth));
    CSwfReader reader;
    ASSERT_TRUE(reader.ParseFile(path.c_str()));
    const CConversionStop stop(&reader.cancel);
    std::unique_ptr<CElement> drawing;
    std::vector<CElement*> elements;
    CImportedSwf imported;
    int stopped = 0;
    // Imported as the insertion imports it, then merged into one shape.
    const auto merge = [&](const std::function<void()>& begin) {
        ASSERT_TRUE(ImportParsedSwf(reader, imported));
        CContextLibraryScope scope(imported.library.get());
        std::unique_ptr<CTimeline> timeline = std::move(imported.clip->timeline);
        imported.clip->timeline = std::make_unique<CTimeline>();
        timeline->owner = nullptr;
        timeline->flags |= CTimeline::kGroupTimeline;
        elements = TakeAll(*imported.library);
        begin();
        try {
            drawing = CombineVectorDrawing(elements, std::move(timeline), "saw", &stop);
        } catch (const CXMFException& e) {
            if (e.GetCode() == XmfError::Stopped) ++stopped;
        }
    };
    const auto discard = [&] {
        {
            CContextLibraryScope scope(imported.library.get());
            DeleteElement(drawing.release());
            for (CElement* element : elements) DeleteElement(element);
            elements.clear();
        }
        imported = CImportedSwf();
    };
    const PhaseRun unstopped = RunPhase(merge, -1.0, [] {});
    ASSERT_NE(drawing, nullptr);
    EXPECT_TRUE(elements.empty());
    discard();
    const PhaseRun asked = RunPhase(merge, unstopped.phaseMs / 4, [&] { reader.cancel = true; });
    ExpectStoppedAtOnce(unstopped, asked);
    // The stop's exception, the merged shape gone; the file's shape, when
    // not yet merged, is left for the caller to free as after any Cancel.
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(drawing, nullptr);
    EXPECT_LE(elements.size(), 1u);
    discard();
}

TEST_F(SwfDocumentImportTest, ImportedTextsAreRichTextsLaidOutAgain) {
    // DefineFont2 "Sans" with the empty glyphs A, B, C and a, wide codes.
    const Bytes font = {0x84, 1, 4, 'S', 'a', 'n', 's', 4, 0, 10, 0, 12, 0, 14, 0, 16, 0, 18, 0, 0x10, 0, 0x10, 0,
                        0x10, 0, 0x10, 0, 'A', 0, 'B', 0, 'C', 0, 'a', 0, 0x84, 3, 0xC8, 0, 20, 0, 0xF4, 1, 0xF4,
                        1, 0xF4, 1, 0xF4, 1, 0, 0, 0, 0, 0, 0};
    // DefineText of the glyphs 0 to 3 in font 1, at 10 points.
    const Bytes text = {0x50, 0x00, 0x19, 0x00, 0x64, 0x00, 0x00, 2, 8, 0x88, 1, 0, 0xF0, 0x00, 4, 0x0F, 0x13, 0xC8,
                        0xF3, 0x3C, 0x00};
    swf_test_movie::Movie m;
    m.Add(48, Body().U16(1).Raw(font));
    m.Add(11, Body().U16(2).Raw(text));
    // A dynamic field of font 1 holding "Cab".
    m.Add(37, Body().U16(3).Rect(0, 2000, 0, 400).U8(0x80 | 0x01).U8(0x00).U16(1).U16(240).Str("").Str("Cab"));
    m.Add(26, Place2(0x06, 1, 2, 100, 100)).Add(26, Place2(0x06, 2, 3, 100, 600)).ShowFrame().End();
    const std::string path = Write("texts.swf", m.Build());
    ASSERT_TRUE(ImportSwfAsMovieClip(path));
    int texts = 0;
    for (const auto& [element, count] : Symbols().GetCounts()) {
        if (element->typeCode != ElementType::kText) continue;
        ++texts;
        auto* rich = dynamic_cast<CRichTextElement*>(element);
        ASSERT_NE(rich, nullptr) << element->name;
        EXPECT_FALSE(rich->lines.empty()) << element->name;
        EXPECT_FALSE(rich->chars.empty()) << element->name;
    }
    EXPECT_EQ(texts, 2);
}

}  // namespace
