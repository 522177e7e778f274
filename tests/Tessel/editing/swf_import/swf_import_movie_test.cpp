// Round trips through the SWF import: a document with every kind of content
// is exported, the movie imported as one movie clip into a new document and
// that exported again. The independent swf-parser must find the first
// movie's main timeline again in the second movie's clip (frames, labels,
// placements, definitions by kind, sounds and action bytes), and both must
// play with the same traces and no warnings. Movies of other writers
// (ffmpeg's swf muxer) import and export again the same way.

#include <png.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/script/avm1/avm1_test_bytes.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"

namespace {

using namespace export_test;

// What swf-parser reads of a movie, by path.
struct Parsed {
    std::map<std::string, std::string> values;
    std::string Get(const std::string& path) const {
        const auto found = values.find(path);
        return found == values.end() ? std::string() : found->second;
    }
    int Int(const std::string& path) const {
        const std::string text = Get(path);
        return text.empty() || text == "undefined" ? -1 : std::stoi(text);
    }
    // The timeline of a tag list as text: per frame its labels, sounds,
    // actions, removes and placements (without character ids).
    std::string Timeline(const std::string& list) const {
        static const char* const kPlaceFields[] = {
            "isUpdate", "depth", "matrix.scaleX", "matrix.scaleY", "matrix.rotateSkew0", "matrix.rotateSkew1",
            "matrix.translateX", "matrix.translateY", "colorTransform.redMult", "colorTransform.alphaMult",
            "colorTransform.redAdd", "colorTransform.alphaAdd", "ratio", "name", "clipDepth", "clipActions.length"};
        // Control tags and placements of a frame in a fixed order: writers
        // order a frame's tags differently.
        std::ostringstream out;
        std::vector<std::string> lines;
        auto flush = [&] {
            std::sort(lines.begin(), lines.end());
            for (const auto& line : lines) out << line;
            lines.clear();
        };
        const int n = Int(list + ".length");
        int frame = 0;
        out << "frame 0\n";
        for (int i = 0; i < n; ++i) {
            const std::string at = list + "." + std::to_string(i) + ".";
            const std::string type = Get(at + "type");
            if (type == "ShowFrame") {
                flush();
                out << "frame " << ++frame << "\n";
            } else if (type == "FrameLabel") {
                lines.push_back("  label " + Get(at + "name") + "\n");
            } else if (type == "DoAction") {
                lines.push_back("  actions " + Get(at + "actions") + "\n");
            } else if (type == "StartSound") {
                lines.push_back("  sound\n");
            } else if (type == "RemoveObject") {
                lines.push_back("  remove " + Get(at + "depth") + "\n");
            } else if (type == "PlaceObject") {
                std::string line = "  place";
                for (const char* field : kPlaceFields) line += " " + Get(at + field);
                lines.push_back(line + "\n");
            }
        }
        flush();
        return out.str();
    }
    // Tag types by count over the whole movie, sprites included.
    std::map<std::string, int> Kinds() const {
        std::map<std::string, int> kinds;
        for (const auto& [path, value] : values)
            if (path.size() > 5 && path.compare(path.size() - 5, 5, ".type") == 0 && path.rfind("tags.", 0) == 0)
                ++kinds[value];
        return kinds;
    }
    // Every action block's bytes, sorted.
    std::vector<std::string> ActionBytes() const {
        std::vector<std::string> bytes;
        for (const auto& [path, value] : values)
            if (path.size() > 8 && path.compare(path.size() - 8, 8, ".actions") == 0) bytes.push_back(value);
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    }
    // The tag list of the sprite with the id.
    std::string SpriteList(const std::string& id) const {
        for (int i = 0; i < Int("tags.length"); ++i) {
            const std::string at = "tags." + std::to_string(i);
            if (Get(at + ".type") == "DefineSprite" && Get(at + ".id") == id) return at + ".tags";
        }
        return {};
    }
};

// The player's warnings that the movie itself causes: not those of the
// harness closing a movie, nor a load of a file beside the original that its
// copy in another folder cannot find, nor a closing "quit" command, which a
// run reaches or not by timing.
std::vector<std::string> NewProblems(const std::vector<std::string>& problems) {
    std::vector<std::string> kept;
    for (const std::string& problem : problems)
        if (problem.find("Instance ID does not exist") == std::string::npos &&
            problem.find("Error during movie loading") == std::string::npos &&
            problem.find("Unhandled FSCommand: quit") == std::string::npos)
            kept.push_back(problem);
    return kept;
}


// A stage picture of the player, composited on white.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

bool LoadPng(const fs::path& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (std::size_t i = 0, n = picture.rgb.size() / 3; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            picture.rgb[3 * i + c] = static_cast<std::uint8_t>(
                (rgba[4 * i + c] * rgba[4 * i + 3] + 255 * (255 - rgba[4 * i + 3])) / 255);
    return true;
}

// The share of pixels whose colours differ by more than a quarter of the
// range in some channel; pictures of different sizes differ wholly.
double DifferingShare(const Picture& a, const Picture& b) {
    if (a.width == 0 || a.width != b.width || a.height != b.height) return 1.0;
    long differing = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
        differing += worst > 64;
    }
    return static_cast<double>(differing) / (static_cast<double>(a.width) * a.height);
}

// The share of pixels that are not white: a picture that shows nothing has none.
double DrawnShare(const Picture& p) {
    long drawn = 0;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3)
        drawn += p.rgb[i] < 240 || p.rgb[i + 1] < 240 || p.rgb[i + 2] < 240;
    return p.width == 0 ? 0.0 : static_cast<double>(drawn) / (static_cast<double>(p.width) * p.height);
}

Parsed Parse(const fs::path& movie) {
    test_support::ParsedSwf read = test_support::ParseSwf(movie);
    EXPECT_TRUE(read.parsed) << movie << ": " << read.output;
    EXPECT_TRUE(read.rawTags.empty()) << movie << ": swf-parser keeps " << read.rawTags.front() << " raw";
    Parsed parsed;
    parsed.values = std::move(read.values);
    return parsed;
}

class SwfImportMovieTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        InstallActionDecompiler();
        // As in the program: elements the document deletes free the outlines
        // the import built for them.
        InstallDocumentStageHooks();
        if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node, npm or the npm SWF readers");
    }
    void TearDown() override {
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }

    fs::path ExportTo(const std::string& name, bool compress) {
        const fs::path path = folder_ / name;
        EXPECT_TRUE(ExportSwfMovie(nullptr, path.c_str(), compress ? 1 : 0, 0)) << name;
        EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
        EXPECT_TRUE(sink_.questions.empty()) << pane_.text;
        return path;
    }

    // A new document holding the movie as one clip placed at the origin; of
    // the movie's size and rate when header is set, else of the current
    // document's. False (with the reason) when the movie does not parse or
    // import.
    bool ImportIntoNewDocument(const fs::path& movie, bool header = false, std::string* why = nullptr) {
        int width = movie_->width, height = movie_->height;
        float rate = movie_->frameRate;
        // The classes the movie registers are compiled again from their files.
        const auto classPath = movie_->classPath;
        CSwfReader reader;
        if (reader.ParseFile(movie.c_str()) != 1) {
            if (why) *why = "does not parse: " + reader.GetError().message;
            return false;
        }
        if (header) {
            width = std::max(1, reader.frameWidth);
            height = std::max(1, reader.frameHeight);
            rate = reader.frameRate > 0 ? reader.frameRate : 12.0f;
        }
        doc_.reset();
        font_ = nullptr;
        doc_ = std::make_unique<CTesselDoc>();
        EXPECT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = width;
        movie_->height = height;
        movie_->frameRate = rate;
        movie_->classPath = classPath;
        if (header) movie_->backgroundColor = static_cast<std::int32_t>(reader.backgroundColor);
        SetDocumentSymbolLibrary(doc_->GetSymbolLibrary());
        CImportedSwf imported;
        if (!ImportParsedSwf(reader, imported)) {
            if (why) *why = "import stopped";
            return false;
        }
        for (auto& element : imported.library->elements) Symbols().AddRef(element.release());
        imported.library->elements.clear();
        CMovieClipElement* clip = imported.clip.release();
        clip->name = movie.filename().string();
        Symbols().AddRef(clip);
        Scene().totalFrames = std::max<int>(1, clip->timeline->GetFrameCount());
        Place(Scene(), clip, "imported");
        return true;
    }

    // Scenes Intro (3 frames) and Main (2 frames) with shapes, a text, a
    // button and a clip with actions, an input field, a mask, a picture, a
    // class and a movie sound.
    void BuildRichDocument() {
        CShapeElement* box = NewShape("box");
        CTextElement* text = NewText("word", u"Hi");
        CButtonElement* button = NewButton("button", box);
        CMovieClipElement* clip = NewClip("clip", box, 2);
        NewGreeterClass(box);

        CScene& intro = Scene();
        intro.name = "Intro";
        intro.totalFrames = 3;
        intro.enterScript = "trace(\"enter intro\"); trace(Greeter.greet(\"world\"));";
        intro.exitScript = "trace(\"exit intro\");";
        Place(intro, box, "named box", 100, 100);
        Place(intro, text, "", 400, 400);
        Place(intro, button, "go", 1000, 100).actionScript = "on(release){ trace(\"pressed\"); }";
        Place(intro, clip, "spinner", 2000, 100).actionScript = "onClipEvent(load){ trace(\"clip loaded\"); }";
        Place(intro, NewAnswerField("field"), "field", 200, 1200);

        CScene& main = AddScene("Main");
        main.totalFrames = 2;
        main.enterScript = "trace(\"enter main\");";
        main.exitScript = "trace(\"the end\"); stop();";
        Place(main, box).mask = 1;
        Place(main, box, "", 50, 50);
        auto image = std::make_unique<CImageElement>();
        EXPECT_TRUE(image->ImportFile(TESSEL_TEST_PNG));
        CImageElement* photo = Keep(std::move(image), "photo");
        Place(main, NewPicture("picture", photo), "", 2000, 500);

        CSoundElement* tune = NewSound("tune");
        movie_->movieSound = std::make_unique<CMovieSound>();
        movie_->movieSound->soundInfo->sound = tune;
        movie_->movieSound->soundInfo->useSound = CSoundInfo::kEventSound;
        movie_->movieSound->startScene = "Intro";
    }
};

class SwfImportRoundTripTest : public SwfImportMovieTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SwfImportRoundTripTest, TheMainTimelineComesBackAsTheImportedClip) {
    const bool compress = GetParam();
    BuildRichDocument();
    const fs::path first = ExportTo(compress ? "first_cws.swf" : "first_fws.swf", compress);
    ASSERT_TRUE(ImportIntoNewDocument(first));
    const fs::path second = ExportTo(compress ? "second_cws.swf" : "second_fws.swf", compress);

    const Parsed a = Parse(first);
    const Parsed b = Parse(second);
    // The second movie places the clip once; the clip holds the first movie.
    std::string clipId;
    for (int i = 0; i < b.Int("tags.length"); ++i)
        if (b.Get("tags." + std::to_string(i) + ".name") == "imported")
            clipId = b.Get("tags." + std::to_string(i) + ".characterId");
    const std::string list = b.SpriteList(clipId);
    ASSERT_FALSE(list.empty()) << "no clip " << clipId;
    EXPECT_EQ(b.Timeline(list), a.Timeline("tags"));

    // The same definitions by kind: the second movie adds the clip itself.
    std::map<std::string, int> kindsA = a.Kinds(), kindsB = b.Kinds();
    for (auto* kinds : {&kindsA, &kindsB})
        for (auto it = kinds->begin(); it != kinds->end();)
            it = it->first.rfind("Define", 0) == 0 || it->first == "StartSound" || it->first == "DoInitAction"
                     ? std::next(it)
                     : kinds->erase(it);
    --kindsB["DefineSprite"];
    // The registered class is compiled again from its file beside the one
    // kept from the first movie: one more class clip and its init block.
    --kindsB["DefineSprite"];
    --kindsB["DoInitAction"];
    EXPECT_EQ(kindsB, kindsA);
    const std::vector<std::string> bytesA = a.ActionBytes(), bytesB = b.ActionBytes();
    for (const std::string& block : bytesA)
        EXPECT_NE(std::find(bytesB.begin(), bytesB.end(), block), bytesB.end()) << block;

    // Both play alike, without warnings.
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 8000;
    options.until = "the end";
    const auto played = test_support::PlayMovies({first, second}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 2u);
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.error;
        EXPECT_EQ(NewProblems(movie.problems), std::vector<std::string>()) << movie.movie;
    }
    EXPECT_FALSE(played[0].traces.empty());
    EXPECT_EQ(test_support::WithoutPlayerAddress(played[1].traces), test_support::WithoutPlayerAddress(played[0].traces));
}

INSTANTIATE_TEST_SUITE_P(Compression, SwfImportRoundTripTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cws" : "Fws"; });


// ffmpeg's swf muxer writes bitmaps and videos with id 0, which the import
// drops, and its MP3 as a stream sound.
TEST_F(SwfImportMovieTest, MoviesOfFfmpegsMuxerImportAndPlayAgain) {
    if (!test_support::HaveCommand("ffmpeg")) TESSEL_MISSING_TOOL("ffmpeg");
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"mjpeg.swf", "-c:v mjpeg -c:a libmp3lame -ar 22050"},
        {"flv1.swf", "-c:v flv1 -c:a libmp3lame -ar 22050"},
    };
    std::vector<fs::path> movies;
    for (const auto& [name, codecs] : kinds) {
        const fs::path source = folder_ / name;
        const auto made = test_support::RunCommand(
            "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=12:duration=1 -f lavfi -i "
            "sine=frequency=440:duration=1 " + codecs + " -f swf " + test_support::ShellQuote(source) + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        std::string why;
        ASSERT_TRUE(ImportIntoNewDocument(source, true, &why)) << name << ": " << why;
        // The MP3 comes back as stream-sound key frames.
        bool streamSound = false;
        for (const auto& [element, count] : Symbols().GetCounts())
            if (auto* clip = dynamic_cast<CMovieClipElement*>(element))
                for (const auto& layer : clip->timeline->layers)
                    for (const auto& key : layer->keyFrames)
                        if (key->sound && key->sound->useSound == CSoundInfo::kStreamSound && key->sound->sound)
                            streamSound = true;
        EXPECT_TRUE(streamSound) << name;
        movies.push_back(ExportTo("again_" + name, false));
        const Parsed again = Parse(movies.back());
        EXPECT_GE(again.Kinds()["DefineSound"] + again.Kinds()["SoundStreamHead"], 1) << name;
    }
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 1500;
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.movie << ": " << movie.error;
        EXPECT_EQ(NewProblems(movie.problems), std::vector<std::string>()) << movie.movie;
    }
}

// Byte code no compiler writes: a for...in whose pass leaves a call's value
// on one branch only. The player takes that value as the next name, so the
// loop ends after one pass; no printed loop does that. The imported clip
// keeps the byte code for the export (its text says so), and the movie
// exported again plays as the original, also after the document is saved
// and opened again.
TEST_F(SwfImportMovieTest, AScriptWhoseTextPlaysOtherwiseKeepsItsByteCode) {
    using namespace avm1_test;
    const Bytes call = Cat({Push({PInt(0), PStr("f")}), Op(0x3D)});
    const Bytes code = Cat({
        Action(0x9B, Cat({Str("f"), U16(0), U16(7)})), Push({PStr("f")}), Op(0x26),  // function f() { trace("f"); }
        Push({PStr("c"), PBool(true)}), Op(0x1D),                                      // c = true;
        Push({PStr("o"), PInt(0), PStr("Object")}), Op(0x40), Op(0x1D),               // o = new Object();
        Push({PStr("o")}), Op(0x1C), Push({PStr("a"), PInt(1)}), Op(0x4F),            // o.a = 1;
        Push({PStr("o")}), Op(0x1C), Push({PStr("b"), PInt(2)}), Op(0x4F),            // o.b = 2;
        ForIn("o", Cat({Push({PStr("pass")}), Op(0x26), Push({PStr("c")}), Op(0x1C), Op(0x12),
                        If(static_cast<int>(call.size())), call})),
        Push({PStr("after")}), Op(0x26), Op(0x07), Op(0)});
    const fs::path original = folder_ / "uneven.swf";
    {
        const std::vector<std::uint8_t> movie = halvix_test::MakeMovie({code}, {}, {}, 6);
        std::ofstream out(original, std::ios::binary);
        out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    }
    std::string why;
    ASSERT_TRUE(ImportIntoNewDocument(original, true, &why)) << why;
    const CActionElement* kept = nullptr;
    for (const auto& [element, count] : Symbols().GetCounts())
        if (auto* clip = dynamic_cast<CMovieClipElement*>(element))
            for (const auto& layer : clip->timeline->layers)
                for (const auto& key : layer->keyFrames)
                    if (key->frameActions) kept = key->frameActions.get();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->keepsByteCode);
    EXPECT_NE(kept->sourceText.find("the movie keeps this script's byte code"), std::string::npos) << kept->sourceText;
    const fs::path again = ExportTo("uneven_again.swf", false);

    // Saved and opened again, the document still exports the byte code.
    const fs::path document = folder_ / "uneven.zva";
    ASSERT_TRUE(doc_->OnSaveDocument(document.string()));
    doc_.reset();
    doc_ = std::make_unique<CTesselDoc>();
    ASSERT_TRUE(doc_->OnOpenDocument(document.string()));
    movie_ = doc_->GetMovie();
    SetDocumentSymbolLibrary(doc_->GetSymbolLibrary());
    const fs::path reopened = ExportTo("uneven_reopened.swf", false);

    std::string reason;
    test_support::PlayOptions options;
    options.until = "after";
    const auto played = test_support::PlayMovies({original, again, reopened}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 3u);
    const std::vector<std::string> expected = {"pass", "f", "after"};
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.movie << ": " << movie.error;
        EXPECT_EQ(movie.traces, expected) << movie.movie;
        EXPECT_EQ(NewProblems(movie.problems), std::vector<std::string>()) << movie.movie;
    }
}

// FreeHEP's writer puts a whole drawing under one clipping placement at the
// lowest depth, placed after the shapes it clips, and writes every shape,
// the clipping one too, as DefineShape4. Imported and exported again, the
// movie must show what the original shows.
TEST_F(SwfImportMovieTest, DrawingsUnderAClippingPlacementShowAsTheOriginals) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) TESSEL_MISSING_CORPUS("swf-other-writers/misc");
    // The last square of TestPaint repeats its gradient (a spread mode),
    // which the document's gradient fills do not keep: drawn padded, it
    // differs in about six hundredths of the picture.
    const std::map<std::string, double> tolerance = {{"TestPaint.swf", 0.08}, {"TestShapes.swf", 0.01}};
    std::vector<fs::path> movies;
    for (const auto& [name, share] : tolerance) {
        const fs::path source = corpus / "swf-other-writers/misc" / name;
        std::string why;
        ASSERT_TRUE(ImportIntoNewDocument(source, true, &why)) << name << ": " << why;
        // The clipping shape becomes a mask layer over the shapes it clips.
        const CMovieClipElement* clip = nullptr;
        for (const auto& [element, count] : Symbols().GetCounts())
            if (element->name == name) clip = dynamic_cast<const CMovieClipElement*>(element);
        ASSERT_NE(clip, nullptr) << name;
        int masks = 0, masked = 0;
        for (const auto& layer : clip->timeline->layers) {
            masks += layer->mask != 0;
            masked += layer->masked != 0;
        }
        EXPECT_EQ(masks, 1) << name;
        EXPECT_GE(masked, 10) << name;
        movies.push_back(source);
        movies.push_back(ExportTo(std::string("again_") + name, false));
    }
    std::string reason;
    test_support::PlayOptions options;
    options.width = 600;
    options.height = 600;
    options.waitMs = 2000;
    options.pngFolder = folder_ / "png";
    fs::create_directories(options.pngFolder);
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
        ASSERT_TRUE(played[i].loaded && played[i + 1].loaded) << played[i].error << played[i + 1].error;
        EXPECT_EQ(NewProblems(played[i + 1].problems), std::vector<std::string>()) << played[i + 1].movie;
        Picture original, again;
        ASSERT_TRUE(LoadPng(played[i].png, original)) << played[i].png;
        ASSERT_TRUE(LoadPng(played[i + 1].png, again)) << played[i + 1].png;
        const double share = DifferingShare(original, again);
        std::printf("%s: drawn %.3f, again drawn %.3f, %.4f of the pixels differ\n", played[i].movie.filename().c_str(),
                    DrawnShare(original), DrawnShare(again), share);
        EXPECT_GT(DrawnShare(again), 0.5 * DrawnShare(original)) << played[i + 1].png;
        EXPECT_LE(share, tolerance.at(played[i].movie.filename().string())) << played[i + 1].png;
    }
}

// The AVM1 movies of the corpus and those of other writers: every movie the
// reader takes imports as a clip and exports again; a fixed sample of them
// (every movie with TESSEL_CORPUS_PLAY_ALL=1) is played beside its original
// in the same run and must load without new warnings. Movies whose traces
// differ are listed with both traces (the test output and
// swf_import_corpus_traces.txt beside the test folder).
TEST_F(SwfImportMovieTest, CorpusMoviesImportExportAndPlayAsTheOriginals) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) TESSEL_MISSING_CORPUS("swf-avm1 and swf-other-writers");
    std::vector<fs::path> sources;
    for (const char* folder : {"swf-avm1", "swf-other-writers"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(corpus / folder, error); it != fs::recursive_directory_iterator();
             it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".swf") sources.push_back(it->path());
    }
    std::sort(sources.begin(), sources.end());
    ASSERT_GT(sources.size(), 400u);
    if (const char* limit = std::getenv("TESSEL_CORPUS_LIMIT"))
        sources.resize(std::min<std::size_t>(sources.size(), std::stoul(limit)));

    std::vector<fs::path> played;  // original, exported again, pairwise
    std::vector<test_support::PlayOptions::Movie> each;
    std::vector<std::string> failures;
    std::vector<std::string> differences;
    const bool playAll = std::getenv("TESSEL_CORPUS_PLAY_ALL") != nullptr;
    int index = 0;
    for (const fs::path& source : sources) {
        const std::string name = fs::relative(source, corpus).string();
        std::string why;
        sink_.messages.clear();
        sink_.questions.clear();
        pane_.text.clear();
        if (!ImportIntoNewDocument(source, true, &why)) {
            // Movies the reader refuses are the reader's to explain.
            if (why.rfind("does not parse", 0) != 0) failures.push_back(name + ": " + why);
            continue;
        }
        // The exported movie stands among links to the files beside the
        // original, which it loads by relative paths as the original does.
        const fs::path beside = folder_ / ("again_" + std::to_string(index++));
        fs::create_directories(beside);
        std::error_code linkError;
        for (const auto& sibling : fs::directory_iterator(source.parent_path(), linkError))
            if (sibling.path() != source)
                fs::create_symlink(sibling.path(), beside / sibling.path().filename(), linkError);
        const fs::path again = beside / source.filename();
        if (!ExportSwfMovie(nullptr, again.c_str(), 0, 0) || !fs::exists(again)) {
            failures.push_back(name + ": export failed " +
                               (sink_.messages.empty() ? pane_.text : sink_.messages.front()));
            continue;
        }
        // Play until the original's last expected trace, when it has one.
        std::string last;
        std::ifstream expected(source.parent_path() / "output.txt");
        for (std::string line; std::getline(expected, line);)
            if (!line.empty()) last = line;
        if (!playAll && index % 16 != 1) continue;
        played.push_back(source);
        played.push_back(again);
        each.push_back({last, 0});
        each.push_back({last, 0});
    }
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 1500;
    options.each = each;
    const auto results = test_support::PlayMovies(played, options, reason);
    if (results.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(results.size(), played.size());
    for (std::size_t i = 0; i + 1 < results.size(); i += 2) {
        const auto& original = results[i];
        const auto& again = results[i + 1];
        const std::string name = fs::relative(original.movie, corpus).string();
        if (!original.loaded) continue;  // nothing to compare with
        if (!again.loaded)
            failures.push_back(name + ": does not load again: " + again.error);
        else if (NewProblems(again.problems).size() > NewProblems(original.problems).size())
            failures.push_back(name + ": warnings " + ::testing::PrintToString(again.problems));
        if (again.loaded &&
            test_support::WithoutPlayerAddress(again.traces) != test_support::WithoutPlayerAddress(original.traces))
            differences.push_back(name + ": " + ::testing::PrintToString(original.traces) + " vs " +
                                  ::testing::PrintToString(again.traces));
    }
    {
        std::ofstream list(folder_.parent_path() / "swf_import_corpus_traces.txt");
        for (const std::string& line : differences) list << line << "\n";
    }
    std::cout << differences.size() << " of " << played.size() / 2 << " played movies trace otherwise again\n";
    for (const std::string& line : differences) std::cout << "  " << line.substr(0, 300) << "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << sources.size() << " movies:\n"
                                  << ::testing::PrintToString(failures);
}

}  // namespace
