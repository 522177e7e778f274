// Vector drawings of other programs inserted through the real converters:
// each becomes one new element on the stage in one undo step; a file the
// converters cannot take gives one message that names it and says why, and
// leaves the document and the temporary folder as they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editing/swf_import/vector_file_converter.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/script/avm1/install.h"
#include "support/external_tools.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

class RecordingMessages : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class VectorFileInsertTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        // A temporary folder of this process alone, so that the movies of
        // tests running beside it are not counted.
        ::setenv("TESSEL_TEMP_HOME", TemporaryHome().c_str(), 1);
        EditTest::SetUp();
        InstallActionDecompiler();
        SetMessageSink(&messages);
        SetVectorConverter(&GetVectorFileConverter());
    }
    void TearDown() override {
        SetVectorConverter(nullptr);
        SetMessageSink(nullptr);
        EditTest::TearDown();
        std::error_code ec;
        fs::remove_all(TemporaryHome(), ec);
    }
    static fs::path TemporaryHome() {
        return fs::temp_directory_path() / ("tessel-vector-insert-" + std::to_string(::getpid()));
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (Folder() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The converters' temporary movies left in the private temporary folder.
    static int TemporaryMovies() {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(GetPrivateTempDirectory(), ec))
            if (entry.path().filename().string().rfind("~vector", 0) == 0) ++count;
        return count;
    }

    RecordingMessages messages;
};

TEST_F(VectorFileInsertTest, DrawingsOfOtherProgramsEachBecomeOneElementInOneUndoStep) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) TESSEL_MISSING_CORPUS("svg, metafile, ai");
    for (const char* file : {"svg/scene.svg", "metafile/scene_inkscape.emf", "metafile/scene_lo.wmf",
                             "metafile/scene_inkscape.wmf", "ai/tcpdf_box.ai", "ai/art_ps2ai.ai"}) {
        SCOPED_TRACE(file);
        const fs::path path = corpus / file;
        ASSERT_TRUE(fs::exists(path)) << path;
        NewDocument();
        const std::size_t symbols = Symbols().GetCounts().size();
        const std::size_t instances = Scene().instances.size();
        CheckUndoRedoOf([&] { ASSERT_TRUE(InsertVectorFile(path.string(), 100, 100)); });
        EXPECT_EQ(messages.messages, std::vector<std::string>{});
        messages.messages.clear();
        EXPECT_GT(Symbols().GetCounts().size(), symbols);
        ASSERT_EQ(Scene().instances.size(), instances + 1);
        const CElement* element = Scene().instances.back()->element;
        ASSERT_NE(element, nullptr);
        // A drawing of shapes alone is one shape named after its file.
        if (element->IsKindOf(ElementType::kShape)) EXPECT_EQ(element->name, path.filename().string());
        EXPECT_EQ(Selected().size(), 1u);
        EXPECT_EQ(TemporaryMovies(), 0);
    }
}

TEST_F(VectorFileInsertTest, AFileThatCannotBeConvertedIsNamedWithTheReasonAndChangesNothing) {
    const std::string svgTail = "<rect width='10' height='10'/></svg>";
    std::string emf;
    if (const fs::path corpus = test_support::CorpusDir(); !corpus.empty())
        emf = Read(corpus / "metafile/scene_inkscape.emf").substr(0, 300);
    else
        TESSEL_MISSING_CORPUS("metafile");
    const struct {
        std::string name;
        std::string bytes;
        std::string reason;  // how the second line of the message begins
    } cases[] = {
        {"random.svg", std::string("\x89\x01\xff\x00garbage", 11), "The file is not well-formed XML."},
        {"cut.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='10' he", "The file is not well-formed XML."},
        {"path.svg", "<svg xmlns='http://www.w3.org/2000/svg'><path d='M 0 0 L x y'/>" + svgTail,
         "A path has data of the wrong syntax."},
        {"notsvg.svg", "<html><body/></html>", "The file is damaged or holds nothing that can be drawn."},
        {"cut.emf", emf, "The file is damaged or holds nothing that can be drawn."},
        {"random.wmf", std::string(64, '\x7f'), "The file is damaged or holds nothing that can be drawn."},
        {"empty.ai", "", "The file is damaged or holds nothing that can be drawn."},
        {"text.ai", "%!PS-Adobe-3.0\n%%EOF\n", "The file is damaged or holds nothing that can be drawn."},
        {"drawing.eps", "%!PS", "Only WMF, EMF, SVG and Illustrator drawings can be inserted."},
    };
    const auto before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        messages.messages.clear();
        EXPECT_FALSE(InsertVectorFile(path, 100, 100));
        ASSERT_EQ(messages.messages.size(), 1u);
        const std::string& text = messages.messages[0];
        const std::string first = "Failed to import '" + path + "'.\n";
        EXPECT_EQ(text.substr(0, first.size()), first) << text;
        EXPECT_EQ(text.substr(first.size(), c.reason.size()), c.reason) << text;
        EXPECT_FALSE(Manager().CanUndo());
        EXPECT_EQ(TemporaryMovies(), 0);
    }
    // A file that is not there cannot be opened.
    messages.messages.clear();
    const std::string missing = (Folder() / "missing.wmf").string();
    EXPECT_FALSE(InsertVectorFile(missing, 0, 0));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0], "Failed to import '" + missing + "'.\nThe file cannot be opened.");
    EXPECT_EQ(Snapshot(), before);
}

// A drawing that comes in otherwise than it shows (a path too large for
// its non-zero fill to be cut) is inserted, and one message names the file
// and the path.
TEST_F(VectorFileInsertTest, ADrawingThatComesInOtherwiseIsInsertedAndSaysWhat) {
    std::string d;
    for (int i = 0; i < 1000; ++i)
        d += "M 0 " + std::to_string(5 * i) + " h 6000 v 1 h -6000 Z M " + std::to_string(5 * i + 2) +
             " -1 v 6000 h 1 v -6000 Z ";
    const std::string path =
        Write("hatching.svg", "<svg xmlns='http://www.w3.org/2000/svg'><path id='hatch' d='" + d + "'/></svg>");
    messages.messages.clear();
    ASSERT_TRUE(InsertVectorFile(path, 100, 100));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].rfind("hatching.svg\nThe path \"hatch\" crosses itself too often", 0), 0u)
        << messages.messages[0];
    EXPECT_TRUE(Manager().CanUndo());
    EXPECT_EQ(TemporaryMovies(), 0);
}

TEST(VectorFailure, TheFrontDoorsSayWhyAndTheSentencesKeepTheDetail) {
    CVectorFailure failure;
    EXPECT_EQ(RunVectorConversion([] { throw CXMFException(XmfError::ReadSource); }, &failure), -1);
    EXPECT_EQ(failure.code, XmfError::ReadSource);
    EXPECT_EQ(failure.detail, "");
    EXPECT_EQ(RunVectorConversion([] { throw std::bad_alloc(); }, &failure), -1);
    EXPECT_EQ(failure.code, XmfError::OutOfMemory);
    EXPECT_EQ(RunVectorConversion([] { throw 1; }, &failure), -1);
    EXPECT_EQ(DescribeVectorFailure(failure), "The drawing cannot be converted.");
    EXPECT_EQ(DescribeVectorFailure({1001, "a.svg:3:: mismatched tag"}),
              "The file is not well-formed XML.\na.svg:3:: mismatched tag");
    // Without a report to fill, the results stay those of the front door.
    EXPECT_EQ(RunVectorConversion([] { throw CXMFException(XmfError::OpenSource); }), -2);
    EXPECT_EQ(RunVectorConversion([] { throw CXMFException(XmfError::CreateTarget); }), -3);
}

}  // namespace
