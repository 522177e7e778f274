/*
 * Drives the document through new, save, open, Save As and close, and checks both what lands on
 * disk and what the user is asked or told. The fixture installs recorders for messages and
 * prompts, so a test scripts an answer, calls the document and reads the records. Saved compound
 * files are read into a map from path to bytes, which tests compare whole or damage and write
 * back. The message sink and the serialization context are shared by the whole process, so
 * leftovers of one test would reach the next.
 */
#include "Tessel/model/document/document.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/external_tools.h"
#include "support/temp_folder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/streams/stream_io.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"
#include "model_support.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {

using Streams = std::map<std::string, std::vector<std::uint8_t>>;

std::u16string W(const std::string& text) { return AnsiToWideString(text); }
// The result points into text, so the string has to outlive every use of the pointer.
LPCOLESTR P(const std::u16string& text) { return reinterpret_cast<LPCOLESTR>(text.c_str()); }

// Walks a storage depth first and files each stream's bytes under its path with slashes. A storage
// gets an entry of its own that ends in a slash and has no bytes, so an empty storage still shows
// in a comparison: "Main" holding "Prop" gives "Main/" and "Main/Prop". The result goes through
// out because ASSERT_EQ can be used only in functions that return nothing.
void CollectStreams(IStorage* storage, const std::string& prefix, Streams& out) {
    ComPtr<IEnumSTATSTG> items;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, items.Receive()), S_OK);
    STATSTG stat;
    while (items->Next(1, &stat, nullptr) == S_OK) {
        const std::u16string name(reinterpret_cast<const char16_t*>(stat.pwcsName));
        // The enumerator allocates the name and leaves it to the caller to free; the line above
        // has already copied it.
        CoTaskMemFree(stat.pwcsName);
        const std::string path = prefix + (prefix.empty() ? "" : "/") + WideToAnsiString(name);
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            ASSERT_EQ(storage->OpenStorage(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           child.Receive()),
                      S_OK);
            out[path + "/"] = {};
            // The prefix is passed without its slash, since the next level adds the separator
            // itself.
            CollectStreams(child.Get(), path, out);
        } else {
            ComPtr<IStream> stream;
            ASSERT_EQ(storage->OpenStream(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive()),
                      S_OK);
            out[path] = model_test::ModelTest::Contents(stream.Get());
        }
    }
}

// Returns an empty map when the file cannot be opened. The check is an EXPECT because the function
// returns a value, and the test of root keeps a failed open from being dereferenced.
Streams ReadFile(const std::string& path) {
    Streams streams;
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    if (root) CollectStreams(root.Get(), "", streams);
    return streams;
}

// The reverse of ReadFile: builds a compound file from the map, so that a test can change single
// bytes or leave out streams. It relies on the map's sorted order, in which "Main/" comes before
// "Main/Prop" and every parent is thus created before its children.
void WriteFile(const Streams& streams, const std::string& path) {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    // Keeps the created storages open, under their paths without the closing slash, so that later
    // entries can be created inside them.
    std::map<std::string, ComPtr<IStorage>> storages;
    for (const auto& [entry, bytes] : streams) {
        const bool isStorage = entry.back() == '/';
        const std::string full = isStorage ? entry.substr(0, entry.size() - 1) : entry;
        const std::size_t slash = full.rfind('/');
        // "Main/Scenes/S1" splits into the parent "Main/Scenes" and the name "S1"; a path without
        // a slash belongs to the root. If an entry's parent storage is not in the map, at()
        // throws, so damage that removes a storage must remove its contents as well.
        IStorage* parent = slash == std::string::npos ? root.Get() : storages.at(full.substr(0, slash)).Get();
        const auto name = W(slash == std::string::npos ? full : full.substr(slash + 1));
        if (isStorage) {
            ASSERT_EQ(parent->CreateStorage(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                            storages[full].Receive()),
                      S_OK);
        } else {
            ComPtr<IStream> stream;
            ASSERT_EQ(parent->CreateStream(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                           stream.Receive()),
                      S_OK);
            stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        }
    }
    // Releases the child storages first, so that none is still open when the root is committed.
    storages.clear();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType type) override { shown.push_back({text, type}); }
    std::vector<std::pair<std::string, MessageBoxType>> shown;
};

// Answers the document's questions from preset values and records them in the order asked. The
// presets are Cancel and no path, so a question that a test did not expect calls the action off
// instead of letting it go on.
class RecordingPrompts : public IDocumentPrompts {
public:
    Answer AskSaveChanges(const std::string& name) override {
        asked.push_back("save " + name);
        return saveAnswer;
    }
    Answer AskOkCancel(const std::string& text) override {
        asked.push_back(text);
        return okAnswer;
    }
    // An empty savePath plays the user who cancels the file dialog. The commit count is noted at
    // the moment of the question, which lets a test tell commits made before the dialog from later
    // ones.
    std::optional<std::string> ChooseSavePath(const std::string& current) override {
        asked.push_back("save as " + current);
        commitsBeforeAsking.push_back(commits);
        return savePath;
    }
    void CommitPendingEdits() override { ++commits; }
    void ResetDocumentView() override {
        // Asks for the movie through the global accessor and not through the fixture's document,
        // so the recorded name shows which movie was already in place when the view was reset.
        const CMovie* movie = GetDocumentMovie();
        views.push_back(movie && movie->currentScene ? movie->currentScene->name : "-");
    }

    Answer saveAnswer = Answer::Cancel;
    Answer okAnswer = Answer::Cancel;
    std::optional<std::string> savePath;
    std::vector<std::string> asked;
    // The current scene's name at each view reset ("-" for none).
    std::vector<std::string> views;
    int commits = 0;
    // The commits made before each Save As question.
    std::vector<int> commitsBeforeAsking;
};

// Gives each test a document wired to recorders, with one known effect installed and a profile in
// the test's own folder.
class DocumentTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model_test::RegisterTestSignals();
        // The profile is a file in the test folder, so settings that a test writes do not touch
        // the user's own.
        GetAppProfile().SetPath(Folder() / "profile.ini");
        SetMessageSink(&sink);
        // The effect's class id is kept because BuildRichDocument makes an instance of it and the
        // damage test looks for its 16 bytes in a saved stream.
        spin = AddEffect(1, {"Spin", 1, 10});
        LoadEffects();
        doc = std::make_unique<CTesselDoc>();
        doc->SetPrompts(&prompts);
    }
    // The document goes first, while the sink, the prompts and the base fixture's state are still
    // there for its destructor.
    void TearDown() override {
        doc.reset();
        SetMessageSink(nullptr);
        ModelTest::TearDown();
    }

    std::string PathOf(const char* name) const { return (Folder() / name).string(); }

    // Makes a clip and enters it in the document's symbol library. The tests never delete the
    // returned pointer, and it is meant for use only while that library exists.
    CMovieClipElement* NewClip(const char* name) {
        auto* clip = new CMovieClipElement();
        clip->name = name;
        doc->GetSymbolLibrary()->AddRef(clip);
        return clip;
    }

    // A document with scenes, background scenes, a movie sound, nested
    // clips, instances with effects and a scene background.
    void BuildRichDocument() {
        ASSERT_TRUE(doc->OnNewDocument());
        CMovie& movie = *doc->GetMovie();
        CMovieClipElement* leaf = NewClip("leaf");
        CMovieClipElement* holder = NewClip("holder");
        auto layer = std::make_unique<CLayer>("", 3);
        auto placement = std::make_unique<CPlacement>();
        // Makes the holder clip refer to the leaf clip, so saving has to follow a reference from
        // one symbol to another and opening has to restore it.
        placement->SetElement(leaf);
        layer->keyFrames.front()->placements.push_back(std::move(placement));
        holder->timeline->layers.push_back(std::move(layer));
        CMovieClipElement* picture = NewClip("picture");
        picture->bounds = {0, 0, 200, 100};

        CScene& first = *movie.scenes[0];
        auto instance = std::make_unique<CInstance>(holder, CMatrix(1, 1, 0, 0, 40, 60), CCxform());
        instance->name = "holder1";
        auto effect = std::make_unique<CEffectInstance>(spin);
        effect->start = 2;
        effect->length = 12;
        instance->effects.push_back(std::move(effect));
        first.instances.push_back(std::move(instance));
        first.background = std::make_unique<CSceneBackground>();
        first.background->mode = CSceneBackground::kCentered;
        first.background->SetContent(std::make_unique<CInstance>(picture, CMatrix(), CCxform()));
        auto bk = std::make_unique<CBkScene>();
        bk->name = "Sky";
        // The leaf is used here a second time, besides its placement in the holder. It must still
        // be saved once: three clips and nine other kinds make the 12 symbols that the tests
        // expect.
        bk->instances.push_back(std::make_unique<CInstance>(leaf, CMatrix(), CCxform()));
        // The plain pointer is taken before bk is moved into the movie. Moving the unique_ptr
        // changes the owner and not the address, so it stays valid.
        first.usedBkScenes = {bk.get()};
        movie.bkScenes.push_back(std::move(bk));
        auto second = std::make_unique<CScene>(&movie);
        second->name = "Scene 2";
        // One instance of every other element kind the factory makes.
        for (std::uint16_t code : kOtherKinds) {
            std::unique_ptr<CElement> element = CreateElementByType(code);
            ASSERT_NE(element, nullptr) << code;
            element->name = "kind " + std::to_string(code);
            // Gives up the unique_ptr before the element is entered in the library, so that
            // leaving the loop body does not delete it.
            CElement* kept = element.release();
            doc->GetSymbolLibrary()->AddRef(kept);
            second->instances.push_back(std::make_unique<CInstance>(kept, CMatrix(), CCxform()));
            // The scene sound and the movie sound below both point at this one element, which lets
            // a test check that they still share it after loading.
            if (code == ElementType::kSound) sound = kept;
        }
        auto sceneSound = std::make_unique<CSceneSound>();
        sceneSound->soundInfo->sound = sound;
        sceneSound->startFrame = 3;
        second->sounds.push_back(std::move(sceneSound));
        movie.scenes.push_back(std::move(second));
        movie.movieSound = std::make_unique<CMovieSound>();
        movie.movieSound->startScene = "Scene 1";
        movie.movieSound->soundInfo->sound = sound;
    }

    // The order matters to the tests: the sound is at index 1, where the reopened document is
    // checked for it, and the component comes last and so is saved as Lib/S1.
    static constexpr std::uint16_t kOtherKinds[] = {ElementType::kImage, ElementType::kSound, ElementType::kFont,
                                                    ElementType::kVideo, ElementType::kShape, ElementType::kText, ElementType::kButton,
                                                    ElementType::kMorphShape, ElementType::kComponent};
    // Null until BuildRichDocument has run; it points at an element entered in the document's
    // library and is not deleted here.
    CElement* sound = nullptr;


    GUID spin;
    RecordingSink sink;
    RecordingPrompts prompts;
    std::unique_ptr<CTesselDoc> doc;
};

TEST_F(DocumentTest, NewDocumentFromTheProfile) {
    CProfile& profile = GetAppProfile();
    profile.WriteProfileInt("Movie", "Width", 5000);
    // Far above the highest rate a document takes: it has no effect until "Set Default" is 1, and
    // then comes out as 120.
    profile.WriteProfileString("Movie", "Frame Rate", "200");
    ASSERT_TRUE(doc->OnNewDocument());
    CMovie* movie = doc->GetMovie();
    // "Set Default" 0: the fixed defaults, whatever the other values say.
    EXPECT_EQ(movie->width, 400);
    EXPECT_EQ(movie->height, 300);
    EXPECT_EQ(movie->frameRate, 24.0f);
    EXPECT_EQ(movie->backgroundColor, 0xFFFFFF);
    ASSERT_EQ(movie->scenes.size(), 1u);
    EXPECT_EQ(movie->scenes[0]->name, LoadStringId(342) + " 1");
    EXPECT_EQ(movie->currentScene, movie->scenes[0].get());
    EXPECT_EQ(doc->GetTitle(), "Untitled");
    EXPECT_FALSE(doc->IsModified());

    profile.WriteProfileInt("Movie", "Set Default", 1);
    // Zero is below the smallest height and is raised to 1, while the width of 5000 written
    // earlier is cut to 2880.
    profile.WriteProfileInt("Movie", "Height", 0);
    // The top byte is not part of the colour and is dropped, which leaves 0x123456.
    profile.WriteProfileInt("Movie", "Background", 0x7F123456);
    ASSERT_TRUE(doc->OnNewDocument());
    movie = doc->GetMovie();
    EXPECT_EQ(movie->width, 2880);
    EXPECT_EQ(movie->height, 1);
    EXPECT_EQ(movie->frameRate, 120.0f);
    EXPECT_EQ(movie->backgroundColor, 0x123456);
    profile.WriteProfileString("Movie", "Frame Rate", "0");
    // A negative width ends at the upper limit of 2880 and not at 1, unlike the zero height above.
    profile.WriteProfileInt("Movie", "Width", -1);
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_FLOAT_EQ(doc->GetMovie()->frameRate, 0.01f);
    EXPECT_EQ(doc->GetMovie()->width, 2880);
}

// Every way to a new or loaded movie hands it to the view once, with its
// stage built: new (with and without the first scene), open, and the new
// movie a failed open leaves.
TEST_F(DocumentTest, NewAndLoadedMoviesResetTheViewOnce) {
    const std::string first = LoadStringId(342) + " 1";
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(prompts.views, (std::vector<std::string>{first}));
    // Without a first scene there is no current scene, and the recorder writes "-" for that.
    ASSERT_TRUE(doc->CreateNewMovie(false));
    EXPECT_EQ(prompts.views, (std::vector<std::string>{first, "-"}));

    BuildRichDocument();
    const std::string path = PathOf("views.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // BuildRichDocument makes a new document and so resets the view itself; those entries are
    // dropped to leave just what the open adds.
    prompts.views.clear();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    ASSERT_NE(doc->GetMovie()->currentScene, nullptr);
    EXPECT_EQ(prompts.views, (std::vector<std::string>{doc->GetMovie()->currentScene->name}));

    prompts.views.clear();
    {
        // The inner block closes the stream, so the bytes are on disk before the file is opened
        // below.
        std::ofstream damaged(PathOf("damaged.zva"), std::ios::binary);
        damaged << "not a document";
    }
    // A file that cannot be read leaves the movie and its view as they were.
    EXPECT_FALSE(doc->OnOpenDocument(PathOf("damaged.zva")));
    EXPECT_TRUE(prompts.views.empty());
}

// Saves a document that uses every element kind of the fixture, opens it in a second document and
// saves it from there. The stream names and some header bytes are checked first, then the loaded
// objects, and at last the two files against each other, where a field lost or reordered in either
// direction would show.
TEST_F(DocumentTest, SaveOpenAndSaveAgainGiveIdenticalStreams) {
    BuildRichDocument();
    doc->SetTemplateInfo(CreateTemplateInfo(CTemplateInfo::kAlbum));
    static_cast<CAlbumFlipInfo*>(doc->GetTemplateInfo())->SetPassword("pw");
    const std::string first = PathOf("movie.zva");
    ASSERT_TRUE(doc->OnSaveDocument(first));
    EXPECT_TRUE(sink.shown.empty());
    const Streams saved = ReadFile(first);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : saved) names.push_back(name);
    std::vector<std::string> expected = {"Doc/", "Doc/Magic", "Doc/Template", "Doc/Version", "Lib/", "Lib/Index"};
    for (int i = 1; i <= 12; ++i) expected.push_back("Lib/S" + std::to_string(i));
    // Sorting puts "S10" before "S2", as the map does. The "Main" names are added after the sort
    // because they are already in order and follow everything under "Lib".
    std::sort(expected.begin(), expected.end());
    for (const char* name : {"Main/", "Main/Bkgnd Scenes/", "Main/Bkgnd Scenes/S1", "Main/MovieSound/",
                             "Main/MovieSound/Sound", "Main/Prop", "Main/Scenes/", "Main/Scenes/S1", "Main/Scenes/S2"})
        expected.push_back(name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(saved.at("Doc/Magic"), (std::vector<std::uint8_t>{0x5A, 0x56}));
    // The version is a 16-bit number with its low byte first, so 4 is stored as 4, 0.
    EXPECT_EQ(saved.at("Doc/Version"), (std::vector<std::uint8_t>{4, 0}));
    // The index starts with its format, 1, in two bytes and the symbol count, 12, in four. Each
    // name follows as a four-byte length and its characters, here 2 and "S1".
    EXPECT_EQ(std::vector<std::uint8_t>(saved.at("Lib/Index").begin(), saved.at("Lib/Index").begin() + 12),
              (std::vector<std::uint8_t>{1, 0, 12, 0, 0, 0, 2, 0, 0, 0, 'S', '1'}));
    // The reversed walk puts the last collected element (the component of
    // the second scene) first and the movie sound, collected first, last.
    EXPECT_EQ(saved.at("Lib/S1")[0], 0x00);
    EXPECT_EQ(saved.at("Lib/S1")[1], 0x07);
    EXPECT_EQ(saved.at("Lib/S12")[0], 0x02);
    EXPECT_EQ(saved.at("Lib/S12")[1], 0x01);

    // No leftover temporary file beside the target.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("~zvf")) << entry.path();

    CTesselDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(first));
    EXPECT_EQ(reopened.GetTitle(), "movie.zva");
    CMovie& movie = *reopened.GetMovie();
    ASSERT_EQ(movie.scenes.size(), 2u);
    ASSERT_EQ(movie.bkScenes.size(), 1u);
    // The scene must refer to the background scene object of its own movie and not to a copy.
    EXPECT_EQ(movie.scenes[0]->usedBkScenes, (std::vector<CBkScene*>{movie.bkScenes[0].get()}));
    const CInstance& holder = *movie.scenes[0]->instances[0];
    EXPECT_EQ(holder.name, "holder1");
    EXPECT_EQ(holder.element->name, "holder");
    EXPECT_EQ(holder.effects[0]->GetName(), "Spin");
    // The nested clip's placement found the clip it places.
    auto* holderClip = static_cast<CMovieClipElement*>(holder.element);
    // Compares addresses, not contents: the leaf placed in the holder and the leaf in the
    // background scene have to be one object after loading, as they were before saving.
    EXPECT_EQ(holderClip->timeline->layers[0]->keyFrames[0]->placements[0]->GetElement(),
              movie.bkScenes[0]->instances[0]->element);
    EXPECT_EQ(movie.scenes[0]->background->GetContent()->element->name, "picture");
    // A new text element takes a default font from the library it is made
    // in, so the library may hold one font more than the file.
    EXPECT_GE(reopened.GetSymbolLibrary()->GetCounts().size(), 12u);
    EXPECT_LE(reopened.GetSymbolLibrary()->GetCounts().size(), 13u);
    const CScene& second = *movie.scenes[1];
    ASSERT_EQ(second.instances.size(), std::size(kOtherKinds));
    for (std::size_t i = 0; i < std::size(kOtherKinds); ++i) {
        EXPECT_EQ(second.instances[i]->element->typeCode, kOtherKinds[i]);
        EXPECT_EQ(second.instances[i]->element->name, "kind " + std::to_string(kOtherKinds[i]));
    }
    // Index 1 is the sound in kOtherKinds. The movie sound and the scene sound both have to
    // resolve to that instance's element.
    EXPECT_EQ(movie.movieSound->soundInfo->sound, second.instances[1]->element);
    EXPECT_EQ(second.sounds[0]->soundInfo->sound, second.instances[1]->element);
    auto* album = dynamic_cast<CAlbumFlipInfo*>(reopened.GetTemplateInfo());
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->GetPassword(), "pw");
    // The context is shared by all documents, so an open has to leave it at 2.60, the format of
    // the save that follows.
    EXPECT_EQ(CSerializeContext::Instance()->majorVersion, 2);
    EXPECT_EQ(CSerializeContext::Instance()->minorVersion, 60);

    const std::string againPath = PathOf("again.zva");
    ASSERT_TRUE(reopened.OnSaveDocument(againPath));
    // Compares every path and every byte. The symbols must therefore also be numbered in the same
    // order when they are collected from loaded objects.
    EXPECT_EQ(ReadFile(againPath), saved);
}

// Lists the saved file with the Python package olefile, so the layout is confirmed by a reader
// other than the storage code that wrote it. Reading back with the same code would not notice an
// error made alike in writing and reading.
TEST_F(DocumentTest, IndependentReaderListsTheStoragesAndStreams) {
    BuildRichDocument();
    const std::string path = PathOf("listed.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // The last part sends Python's error output into the same pipe; without it the test for a
    // missing module below would have nothing to find.
    const std::string command = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                "print(' '.join(sorted('/'.join(e) for e in o.listdir(streams=True, storages=True))))\" " +
                                path + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buffer{};
    std::string output;
    while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
    ::pclose(pipe);
    if (output.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-olefile");
    // The names are sorted as text, so S10 to S12 stand before S2. Storages have no closing slash
    // here, and Doc/Template is absent because this document was given no template.
    EXPECT_EQ(output,
              "Doc Doc/Magic Doc/Version Lib Lib/Index Lib/S1 Lib/S10 Lib/S11 Lib/S12 Lib/S2 Lib/S3 Lib/S4 Lib/S5 Lib/S6 "
              "Lib/S7 Lib/S8 Lib/S9 Main Main/Bkgnd Scenes Main/Bkgnd Scenes/S1 Main/MovieSound "
              "Main/MovieSound/Sound Main/Prop Main/Scenes Main/Scenes/S1 Main/Scenes/S2\n");
}

TEST_F(DocumentTest, EmptyMovieAndPlainTemplate) {
    ASSERT_TRUE(doc->OnNewDocument());
    doc->SetTemplateInfo(CreateTemplateInfo(CTemplateInfo::kPlain));
    const std::string path = PathOf("empty.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    Streams saved = ReadFile(path);
    // An empty library still has an index: format 1 in two bytes and a count of 0 in four.
    EXPECT_EQ(saved.at("Lib/Index"), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0}));
    // The kind is in the second group of four bytes, 0 for a plain template. The damage test
    // writes 9 there to get an unknown kind.
    EXPECT_EQ(saved.at("Doc/Template"), (std::vector<std::uint8_t>{4, 0, 0, 0, 0, 0, 0, 0}));
    CTesselDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    EXPECT_EQ(reopened.GetMovie()->scenes.size(), 1u);
    ASSERT_NE(reopened.GetTemplateInfo(), nullptr);
    EXPECT_EQ(reopened.GetTemplateInfo()->GetKind(), 0);
    // A plain descriptor outlives the contents; an album one does not.
    reopened.DeleteContents();
    EXPECT_NE(reopened.GetTemplateInfo(), nullptr);
    ComPtr<ITSL_TemplateParameters> parameters;
    ASSERT_EQ(CoCreateInstance(CLSID_TSL_TemplateParameters, nullptr, CLSCTX_ALL, ITSL_TemplateParameters::iid,
                               parameters.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(parameters->SetKind(1), S_OK);
    // DeleteContents has just emptied the document, so a movie is made again before the template
    // parameters are applied.
    reopened.CreateNewMovie(true);
    ASSERT_TRUE(reopened.SetTemplateParameters(parameters.Get()));
    EXPECT_EQ(reopened.GetTemplateInfo()->GetKind(), 1);
    // The test sets just the kind, so the page width of 900 is a default.
    EXPECT_EQ(static_cast<CAlbumFlipInfo*>(reopened.GetTemplateInfo())->GetPageWidth(), 900);
    // Null parameters are refused with false; the album set above is still what DeleteContents
    // then removes.
    EXPECT_FALSE(reopened.SetTemplateParameters(nullptr));
    reopened.DeleteContents();
    EXPECT_EQ(reopened.GetTemplateInfo(), nullptr);
}

// Takes one good file, damages a fresh copy of it in one way per case and tries to open it in a
// document that already holds changed contents. A failed open has to report one message and leave
// that document alone, down to the addresses of its movie and library. This works only if the new
// contents are read completely before they replace the old ones.
TEST_F(DocumentTest, DamagedFilesFailWithTheirMessageAndLeaveTheOpenDocumentAsItWas) {
    BuildRichDocument();
    const std::string good = PathOf("good.zva");
    ASSERT_TRUE(doc->OnSaveDocument(good));
    const Streams saved = ReadFile(good);

    // The number is the id of the message expected for the damage; 0 marks the case that must open
    // without failing.
    struct Case {
        const char* what;
        std::function<void(Streams&)> damage;
        unsigned message;
    } cases[] = {
        {"wrong magic", [](Streams& s) { s["Doc/Magic"] = {0x5A, 0x57}; }, 287},
        {"version 0", [](Streams& s) { s["Doc/Version"] = {0, 0}; }, 287},
        {"version 3", [](Streams& s) { s["Doc/Version"] = {3, 0}; }, 288},
        {"version 5", [](Streams& s) { s["Doc/Version"] = {5, 0}; }, 288},
        {"short version", [](Streams& s) { s["Doc/Version"] = {4}; }, 290},
        {"index format 2", [](Streams& s) { s["Lib/Index"][0] = 2; }, 290},
        {"index count too large", [](Streams& s) { s["Lib/Index"][5] = 0x7F; }, 290},
        {"missing symbol", [](Streams& s) { s.erase("Lib/S2"); }, 290},
        {"truncated symbol", [](Streams& s) { s["Lib/S2"].resize(30); }, 290},
        {"symbol count larger than data", [](Streams& s) { s["Lib/S1"][5] = 0x10; }, 290},
        {"unknown type code", [](Streams& s) { s["Lib/S1"][1] = 0x09; }, 290},
        {"type without a class", [](Streams& s) { s["Lib/S1"][0] = 0x02; s["Lib/S1"][1] = 0x02; }, 290},
        {"unknown template kind", [](Streams& s) { s["Doc/Template"] = {4, 0, 0, 0, 9, 0, 0, 0}; }, 290},
        {"missing Main", [](Streams& s) { std::erase_if(s, [](const auto& e) { return e.first.starts_with("Main"); }); }, 290},
        {"missing Doc", [](Streams& s) { std::erase_if(s, [](const auto& e) { return e.first.starts_with("Doc"); }); }, 290},
        {"scene naming a missing symbol",
         [](Streams& s) {
             // This index is well formed by itself: format 1, one symbol, the name "S1". The
             // scenes still refer to symbols that it no longer lists, so the fault shows only when
             // those references are resolved.
             s["Lib/Index"] = {1, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'S', '1'};
             s.erase("Lib/S2");
             s.erase("Lib/S3");
         },
         290},
        {"unknown effect class",
         [this](Streams& s) {
             auto& scene = s["Main/Scenes/S1"];
             // Looks for the effect's class id as its 16 raw bytes in the stream of the first
             // scene, which spares the test from knowing the offset.
             auto at = std::search(scene.begin(), scene.end(), reinterpret_cast<const std::uint8_t*>(&spin),
                                   reinterpret_cast<const std::uint8_t*>(&spin) + 16);
             ASSERT_NE(at, scene.end());
             // Changing the last byte of the id in place keeps the stream's length and structure,
             // so nothing but the lookup of the effect is affected.
             at[15] ^= 0xFF;
         },
         0},
    };
    // The open document: another file, changed since it was opened.
    const std::string openPath = PathOf("open.zva");
    // A second document in the same process. Being the latest to be filled, it is the one whose
    // movie GetDocumentMovie returns in the checks below.
    CTesselDoc reader;
    ASSERT_TRUE(reader.OnNewDocument());
    reader.GetMovie()->scenes[0]->name = "Kept";
    ASSERT_TRUE(reader.OnSaveDocument(openPath));
    ASSERT_TRUE(reader.OnOpenDocument(openPath));
    // Set after the open so that the checks can tell a kept mark from one that a failed open has
    // cleared.
    reader.SetModified(true);
    const CMovie* openMovie = reader.GetMovie();
    const CSymbolLibrary* openSymbols = reader.GetSymbolLibrary();
    // Captures by reference, so it follows openMovie and openSymbols when the loop sets them anew.
    // The context's version is checked too, since reading a file works with it and a failure
    // halfway must not leave it altered.
    auto expectUnchanged = [&] {
        EXPECT_EQ(reader.GetMovie(), openMovie);
        EXPECT_EQ(reader.GetSymbolLibrary(), openSymbols);
        EXPECT_EQ(GetDocumentMovie(), openMovie);
        ASSERT_EQ(openMovie->scenes.size(), 1u);
        EXPECT_EQ(openMovie->scenes[0]->name, "Kept");
        EXPECT_EQ(openMovie->currentScene, openMovie->scenes[0].get());
        EXPECT_EQ(reader.GetPathName(), openPath);
        EXPECT_EQ(reader.GetTitle(), "open.zva");
        EXPECT_TRUE(reader.IsModified());
        EXPECT_EQ(CSerializeContext::Instance()->majorVersion, 2);
        EXPECT_EQ(CSerializeContext::Instance()->minorVersion, 60);
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a copy of the good streams, so damage does not add up from case to
        // case.
        Streams damaged = saved;
        c.damage(damaged);
        const std::string path = PathOf("damaged.zva");
        WriteFile(damaged, path);
        sink.shown.clear();
        if (c.message == 0) {
            // An effect that is not installed keeps its record and its name.
            EXPECT_TRUE(reader.OnOpenDocument(path));
            const auto& effect = reader.GetMovie()->scenes[0]->instances[0]->effects[0];
            EXPECT_FALSE(effect->generator);
            EXPECT_EQ(effect->GetName(), "Spin");
            // The open above succeeded and replaced the reader's contents. The baseline file is
            // opened again and the compared pointers are taken anew, or the checks that follow
            // would use those of the movie that is gone.
            ASSERT_TRUE(reader.OnOpenDocument(openPath));
            reader.SetModified(true);
            openMovie = reader.GetMovie();
            openSymbols = reader.GetSymbolLibrary();
            continue;
        }
        EXPECT_FALSE(reader.OnOpenDocument(path));
        ASSERT_EQ(sink.shown.size(), 1u);
        // Message 290 goes on with the reason on a line of its own.
        EXPECT_EQ(sink.shown[0].first.substr(0, sink.shown[0].first.find("\r\n")), FormatStringId(c.message, path));
        // Only message 290 carries a reason; 287 and 288 are a single line and are shown as
        // warnings.
        EXPECT_EQ(sink.shown[0].first.find("\r\n") != std::string::npos, c.message == 290) << sink.shown[0].first;
        EXPECT_EQ(sink.shown[0].second, c.message == 290 ? MessageBoxType::Error : MessageBoxType::Warning);
        expectUnchanged();
    }

    // Not a compound file at all (random bytes), an empty file, and no file:
    // one message each, and the document as it was.
    const std::string noise = PathOf("noise.zva");
    {
        std::vector<char> bytes(4096);
        std::uint32_t state = 12345;
        // A small generator with a fixed start gives the same 4096 bytes on each run. The top 8
        // bits are used because the low bits of such a generator repeat after short periods.
        for (char& byte : bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        std::ofstream(noise, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string empty = PathOf("empty.zva");
    std::ofstream(empty).close();
    // Each kind of unreadable file has its own reason text: content without a header, no content,
    // and no file. All three are reported with message 290.
    const std::pair<std::string, std::string> unreadable[] = {
        {noise, "The file has no document header."},
        {empty, "The file is empty."},
        {PathOf("absent.zva"), "No such file or directory."},
    };
    for (const auto& [path, reason] : unreadable) {
        SCOPED_TRACE(path);
        sink.shown.clear();
        EXPECT_FALSE(reader.OnOpenDocument(path));
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].first, FormatStringId(290, path) + "\r\n" + reason);
        expectUnchanged();
    }
    // The document still saves and reads back as it was.
    ASSERT_TRUE(reader.OnSaveDocument(openPath));
    // Reads the file into a fresh document, so the name comes from the disk and not from the
    // objects still in memory.
    CTesselDoc again;
    ASSERT_TRUE(again.OnOpenDocument(openPath));
    EXPECT_EQ(again.GetMovie()->scenes[0]->name, "Kept");
}

// Covers the table from document version to element format and the reading of files marked with an
// old version. A format holds the major number in its high byte and the minor in its low byte, so
// 0x13D is 1.61 and 0x23C is 2.60; 0 means that the version is not known.
TEST_F(DocumentTest, OlderDocumentVersionsReadWithTheirElementFormat) {
    EXPECT_EQ(DocumentVersionToFormat(1), 0x105);
    EXPECT_EQ(DocumentVersionToFormat(2), 0x13D);
    EXPECT_EQ(DocumentVersionToFormat(4), 0x23C);
    EXPECT_EQ(DocumentVersionToFormat(3), 0);
    EXPECT_FALSE(IsKnownDocumentVersion(0));
    EXPECT_EQ(FormatVersionMajor(0x13D), 1);
    EXPECT_EQ(FormatVersionMinor(0x13D), 61);

    // An empty movie reads in every known version, into a new document and
    // into one that holds a movie (as the program's one document does when
    // a file is opened, whose contents go with the read's context); the
    // format is back at 2.60 afterwards.
    ASSERT_TRUE(doc->OnNewDocument());
    const std::string path = PathOf("old.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    for (std::uint8_t version : {1, 2}) {
        Streams streams = ReadFile(path);
        // Changes only the version mark. The streams themselves keep the current layout, which is
        // why the movie has to be an empty one.
        streams["Doc/Version"] = {version, 0};
        WriteFile(streams, path);
        {
            // The inner block destroys this reader before doc opens the same file, and the check
            // after it makes sure that doc still has its movie.
            CTesselDoc reader;
            EXPECT_TRUE(reader.OnOpenDocument(path)) << int{version};
            EXPECT_EQ(CSerializeContext::Instance()->majorVersion, 2);
            EXPECT_EQ(CSerializeContext::Instance()->minorVersion, 60);
        }
        ASSERT_TRUE(doc->GetMovie());
        EXPECT_TRUE(doc->OnOpenDocument(path)) << int{version};
        EXPECT_EQ(CSerializeContext::Instance()->majorVersion, 2) << int{version};
        EXPECT_EQ(CSerializeContext::Instance()->minorVersion, 60) << int{version};
    }
}

// A save writes a new file and renames it over the target, so the old permissions would be lost
// unless they are carried over. Without that step the second save would give the file the mode of
// a newly made one.
TEST_F(DocumentTest, SavedFileKeepsThePermissionsOfTheFileItReplaces) {
    ASSERT_TRUE(doc->OnNewDocument());
    const std::string path = PathOf("shared.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Makes a save fail in three ways: the target cannot be replaced, its folder does not exist, and a
// stream cannot be written. Each failure must show one message, and the previous file must come
// through the last one unchanged.
TEST_F(DocumentTest, FailedSaveKeepsThePreviousFile) {
    BuildRichDocument();
    const std::string path = PathOf("keep.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    const Streams before = ReadFile(path);

    // The target is a folder now: the rename fails every time.
    const std::string folderTarget = PathOf("folder.zva");
    // A file cannot be renamed onto a directory; the system answers EISDIR, which is the reason
    // expected in the message.
    std::filesystem::create_directory(folderTarget);
    std::ofstream(folderTarget + "/inside") << "x";
    doc->SetModified(true);
    sink.shown.clear();
    EXPECT_FALSE(doc->OnSaveDocument(folderTarget));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].first, "Failed to save " + folderTarget +
                                       ". Please check if you have write permission to the file.\r\n" +
                                       std::strerror(EISDIR));
    // The changes are not on disk, so the mark has to stay, or closing the document would drop
    // them without a question.
    EXPECT_TRUE(doc->IsModified());
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("~zvf")) << entry.path();

    sink.shown.clear();
    // A folder that does not exist: nothing can be written; the message
    // names the file and the system's reason.
    EXPECT_FALSE(doc->OnSaveDocument(PathOf("missing/keep.zva")));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].first, "Failed to save " + PathOf("missing/keep.zva") +
                                       ". Please check if you have write permission to the file.\r\n" +
                                       std::strerror(ENOENT));

    // A stream that cannot be saved (a parameter value of a type the object
    // model does not store) fails the save and leaves the old file.
    VARIANT unsaveable;
    VariantInit(&unsaveable);
    ComPtr<IStream> foreign = NewStream();
    unsaveable.vt = VT_UNKNOWN;
    // The variant only borrows this pointer. The reference belongs to foreign, so the variant is
    // not cleared here; VariantClear would release a reference it does not own.
    unsaveable.punkVal = foreign.Get();
    CComBSTR key("Common.Odd");
    // Set on an instance of the first scene, so the save has already begun to write when it meets
    // the value it cannot store.
    doc->GetMovie()->scenes[0]->instances[0]->commonParameters->SetValue(key.Get(), unsaveable);
    sink.shown.clear();
    EXPECT_FALSE(doc->OnSaveDocument(path));
    ASSERT_EQ(sink.shown.size(), 1u);
    // The text differs from that of a failed write to the target, because here the contents are at
    // fault and not the place. Only the start is compared, as more text may follow the path.
    EXPECT_TRUE(sink.shown[0].first.starts_with("Failed to save the document.\r\n" + path)) << sink.shown[0].first;
    EXPECT_EQ(ReadFile(path), before);
}

// Save As onto a file that the user may not write (mode 0444 in a folder the
// user may write) keeps the file and says why. Root may write any file, so
// under root the save runs in a child process under another user id.
TEST_F(DocumentTest, SaveKeepsATargetTheUserMayNotWrite) {
    BuildRichDocument();
    // A folder of its own, because it is opened to every user below so that the child process can
    // create files in it.
    const test_support::TempFolder scratch("tessel-readonly");
    const std::string folder = scratch.Path().string();
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "/locked.zva";
    std::ofstream(path) << "OLD";
    // Renaming over a file needs write permission for its folder and not for the file, so the
    // rename alone would replace this one. The save has to look at the file's own mode to refuse
    // it.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    // 0: kept with message 210 and the reason; 1: saved; 2: wrong message;
    // 3: the file changed.
    auto attempt = [&]() -> int {
        sink.shown.clear();
        doc->SetModified(true);
        if (doc->OnSaveDocument(path)) return 1;
        const std::string expected = "Failed to save " + path +
                                     ". Please check if you have write permission to the file.\r\n" +
                                     std::strerror(EACCES);
        // Also requires the modified mark to be still set, since nothing was saved.
        if (sink.shown.size() != 1 || sink.shown[0].first != expected || !doc->IsModified()) return 2;
        std::ifstream in(path);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        return text == "OLD" ? 0 : 3;
    };
    int outcome = -1;
    if (::geteuid() != 0) {
        outcome = attempt();
    } else {
        // The child works on its own copy of the document and the recorders. A failed check there
        // would not reach the parent's test result, so the outcome travels back as the exit
        // status.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            constexpr uid_t kNobody = 65534;
            // The group is changed first, because after setuid the process no longer has the right
            // to do it. The child leaves through _exit, which runs no destructors, so it does not
            // remove the temporary folders that the parent still uses.
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(9);
            ::_exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by a signal has no exit status to read, so that case fails here before the
        // status is used.
        ASSERT_TRUE(WIFEXITED(status));
        outcome = WEXITSTATUS(status);
    }
    EXPECT_EQ(outcome, 0) << "0 kept, 1 saved, 2 wrong message, 3 changed, 9 no other user";
    // The locked file must be the only entry, which also shows that no temporary file was left in
    // the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "locked.zva") << entry.path();
}

TEST_F(DocumentTest, ModifiedFlagSaveModifiedAndReadOnlyFiles) {
    ASSERT_TRUE(doc->OnNewDocument());
    // The mark can be changed by the named signal as well as by SetModified: 1 sets it and 0
    // clears it.
    FireNamedSignal("ModifyDocument", 1);
    EXPECT_TRUE(doc->IsModified());
    FireNamedSignal("ModifyDocument", 0);
    EXPECT_FALSE(doc->IsModified());
    // An unmodified document needs no saving, so the answer is true at once and no question is
    // recorded.
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_TRUE(prompts.asked.empty());

    doc->SetModified(true);
    prompts.saveAnswer = IDocumentPrompts::Answer::Cancel;
    // False tells the caller to stop what it was about to do. Cancel gives false, while No gives
    // true and lets the changes go.
    EXPECT_FALSE(doc->SaveModified());
    prompts.saveAnswer = IDocumentPrompts::Answer::No;
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_EQ(prompts.asked, (std::vector<std::string>{"save Untitled", "save Untitled"}));

    // Yes on an untitled document asks for a path.
    prompts.asked.clear();
    // The document has no path yet, so Yes leads on to the file dialog, and SaveModified is true
    // only because that save succeeds.
    prompts.saveAnswer = IDocumentPrompts::Answer::Yes;
    prompts.savePath = PathOf("chosen.zva");
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), PathOf("chosen.zva"));
    EXPECT_EQ(doc->GetTitle(), "chosen.zva");
    EXPECT_GE(prompts.commits, 2);

    // A read-only file offers Save As; cancelling leaves the document modified.
    doc->SetModified(true);
    ::chmod(PathOf("chosen.zva").c_str(), 0444);
    prompts.asked.clear();
    prompts.okAnswer = IDocumentPrompts::Answer::Cancel;
    EXPECT_FALSE(doc->DoFileSave());
    EXPECT_TRUE(doc->IsModified());
    ASSERT_EQ(prompts.asked.size(), 1u);
    // One question means that refusing the offer ends the save there, before any file dialog.
    EXPECT_EQ(prompts.asked[0], FormatStringId(224, PathOf("chosen.zva")));

    // OK leads to Save As under another name.
    prompts.asked.clear();
    prompts.okAnswer = IDocumentPrompts::Answer::Ok;
    prompts.savePath = PathOf("copy.zva");
    EXPECT_TRUE(doc->DoFileSave());
    // The dialog proposes the read-only file's path, and the document then moves to the copy.
    EXPECT_EQ(prompts.asked.back(), "save as " + PathOf("chosen.zva"));
    EXPECT_EQ(doc->GetPathName(), PathOf("copy.zva"));
    EXPECT_FALSE(doc->IsModified());
}

// Save As: the chosen file becomes the document's path and title, so the
// next save goes there without asking; a cancelled or failed Save As keeps
// the document's path, title and modified mark.
TEST_F(DocumentTest, SaveAsMakesTheChosenFileTheDocuments) {
    ASSERT_TRUE(doc->OnNewDocument());
    doc->SetModified(true);
    prompts.savePath = PathOf("named.zva");
    // An empty path makes DoSave ask for one. The document has no path either, so the recorded
    // question has nothing after "save as ".
    ASSERT_TRUE(doc->DoSave({}));
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"save as "});
    EXPECT_EQ(doc->GetPathName(), PathOf("named.zva"));
    EXPECT_EQ(doc->GetTitle(), "named.zva");
    EXPECT_FALSE(doc->IsModified());

    // The next save goes to that file without a question.
    prompts.asked.clear();
    doc->SetModified(true);
    ASSERT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_FALSE(doc->IsModified());

    // Save As proposes the current file; a cancelled one changes nothing.
    doc->SetModified(true);
    // An empty savePath is what the recorder returns for a cancelled dialog.
    prompts.savePath.reset();
    EXPECT_FALSE(doc->DoSave({}));
    EXPECT_EQ(prompts.asked, std::vector<std::string>{"save as " + PathOf("named.zva")});
    EXPECT_EQ(doc->GetPathName(), PathOf("named.zva"));
    EXPECT_TRUE(doc->IsModified());

    // A failed one neither.
    prompts.savePath = PathOf("missing/other.zva");
    EXPECT_FALSE(doc->DoSave({}));
    EXPECT_EQ(doc->GetPathName(), PathOf("named.zva"));
    EXPECT_EQ(doc->GetTitle(), "named.zva");
    EXPECT_TRUE(doc->IsModified());
    // The sink is not cleared in this test, so a count of one also shows that cancelling and the
    // successful saves reported nothing.
    EXPECT_EQ(sink.shown.size(), 1u);

    prompts.savePath = PathOf("second.zva");
    ASSERT_TRUE(doc->DoSave({}));
    EXPECT_EQ(doc->GetPathName(), PathOf("second.zva"));
    EXPECT_EQ(doc->GetTitle(), "second.zva");
    EXPECT_TRUE(std::filesystem::exists(PathOf("second.zva")));
}

// Save As, also the one Save gives to an untitled document, commits what is
// being typed before the file dialog takes the keyboard; a cancelled one has
// committed it too.
TEST_F(DocumentTest, SaveAsCommitsPendingEditsBeforeItAsksForTheFile) {
    ASSERT_TRUE(doc->OnNewDocument());
    doc->SetModified(true);
    prompts.savePath.reset();
    // Both ways end in a cancelled dialog and so return false. The first pass goes straight to
    // Save As, the second reaches it from Save because the document has no path.
    for (const bool saveAs : {true, false}) {
        const int before = prompts.commits;
        EXPECT_FALSE(saveAs ? doc->DoSave({}) : doc->DoFileSave());
        ASSERT_FALSE(prompts.commitsBeforeAsking.empty());
        // Exactly one commit is expected before the question, so Save must not commit once for
        // itself and again on the way through Save As.
        EXPECT_EQ(prompts.commitsBeforeAsking.back(), before + 1) << (saveAs ? "Save As" : "Save");
    }
    EXPECT_EQ(prompts.commitsBeforeAsking.size(), 2u);
    EXPECT_TRUE(doc->IsModified());
}

// The status bar's progress is shown for the length of a save or an open and
// is gone when a failure is reported and after it, however the work ends.
TEST_F(DocumentTest, ProgressEndsBeforeAFailureIsReported) {
    // One object takes the place of both the progress reporter and the message sink, so their
    // calls land in a single list and their order can be compared. The counter shown is above zero
    // while progress is on display, which marks a message that comes too early.
    struct Recorder : IProgressReporter, IMessageSink {
        std::vector<std::string> events;
        int shown = 0;
        void BeginProgress() override {
            ++shown;
            events.push_back("begin");
        }
        void SetProgress(int) override {}
        void EndProgress() override {
            --shown;
            events.push_back("end");
        }
        void ShowMessage(const std::string&, MessageBoxType) override {
            events.push_back(shown ? "message under progress" : "message");
        }
    } recorder;
    SetProgressReporter(&recorder);
    SetMessageSink(&recorder);
    BuildRichDocument();
    const std::string good = PathOf("good.zva");
    ASSERT_TRUE(doc->OnSaveDocument(good));
    ASSERT_TRUE(doc->OnOpenDocument(good));
    // Two pairs, one for the save and one for the open; making the new document in
    // BuildRichDocument shows no progress.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end", "begin", "end"}));

    const std::string noise = PathOf("noise.zva");
    std::ofstream(noise) << "not a document";
    std::filesystem::create_directory(PathOf("folder.zva"));
    std::ofstream(PathOf("folder.zva") + "/inside") << "x";
    // Covers a save that cannot create its file, a save that fails at the final rename, and an
    // open that fails to read.
    const std::vector<std::function<bool()>> failures = {
        [&] { return doc->OnSaveDocument(PathOf("missing/doc.zva")); },
        [&] { return doc->OnSaveDocument(PathOf("folder.zva")); },
        [&] { return doc->OnOpenDocument(noise); },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        recorder.events.clear();
        EXPECT_FALSE(failures[i]());
        // The progress has to end before the message, or the status bar would still show work
        // under way while the user reads about the failure.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end", "message"}));
        EXPECT_EQ(recorder.shown, 0);
    }
    // The recorder is a local variable, so both pointers are taken back before it goes out of
    // scope; TearDown still destroys the document after that.
    SetMessageSink(&sink);
    SetProgressReporter(nullptr);
}

TEST_F(DocumentTest, CloseRemembersTheLastFileAndStampsAdvance) {
    ASSERT_TRUE(doc->OnNewDocument());
    const std::string path = PathOf("last.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    ASSERT_TRUE(doc->OnOpenDocument(path));
    const std::int32_t stamp = g_documentStamp;
    doc->OnCloseDocument();
    EXPECT_EQ(GetAppProfile().GetProfileString("Last File", "Last File"), path);
    // The stamp moves on at close, so a value remembered from before no longer equals the current
    // one.
    EXPECT_GT(g_documentStamp, stamp);
    ASSERT_TRUE(doc->OnNewDocument());
    doc->OnCloseDocument();
    // The default "unset" would come back if the entry were missing. An empty result therefore
    // shows that closing an untitled document writes an empty path over the previous one.
    EXPECT_EQ(GetAppProfile().GetProfileString("Last File", "Last File", "unset"), "");
}

}  // namespace

namespace {

// FNV-1a over a file's bytes.
std::uint64_t FileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Each byte is mixed in by exclusive or before the multiplication, and it is taken as unsigned
    // because a signed char above 127 would change the upper bits as well. A file that cannot be
    // opened gives this start value.
    std::uint64_t h = 1469598103934665603ull;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it)
        h = (h ^ static_cast<unsigned char>(*it)) * 1099511628211ull;
    return h;
}

}  // namespace

// The saved file, byte for byte as documents have always been saved: the
// rich document, and one of many clips and instances whose scene streams
// leave the mini stream and whose allocation table spans several sectors.
TEST_F(DocumentTest, SavesTheSameBytesAsBefore) {
    BuildRichDocument();
    CMovie& movie = *doc->GetMovie();
    std::vector<CMovieClipElement*> clips;
    for (int i = 0; i < 300; ++i) {
        CMovieClipElement* clip = NewClip(("clip " + std::to_string(i)).c_str());
        // Every odd clip places the even clip made just before it, which gives 150 nested pairs.
        // The first clip has index 0 and takes no placement, so clips.back() is not called on an
        // empty list.
        if (i % 2 == 1) {
            auto layer = std::make_unique<CLayer>("", 1);
            auto placement = std::make_unique<CPlacement>();
            placement->SetElement(clips.back());
            layer->keyFrames.front()->placements.push_back(std::move(placement));
            clip->timeline->layers.push_back(std::move(layer));
        }
        clips.push_back(clip);
    }
    // Each of the 300 clips is used five times. Even numbers go to the first scene and odd ones to
    // the second, 750 each, so the first scene gets the plain clips and the second the nested
    // ones.
    for (int i = 0; i < 1500; ++i) {
        auto instance = std::make_unique<CInstance>(clips[static_cast<std::size_t>(i % 300)],
                                                    CMatrix(1, 1, 0, 0, i, -i), CCxform());
        instance->name = "i" + std::to_string(i);
        movie.scenes[static_cast<std::size_t>(i % 2)]->instances.push_back(std::move(instance));
    }
    const std::string path = PathOf("pinned.zva");
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // The size is compared before the digest, so a failure tells whether bytes were added or lost
    // or only changed. Any intended change to the file layout, the symbol order or the written
    // fields needs both numbers taken anew.
    EXPECT_EQ(std::filesystem::file_size(path), 364032u);
    EXPECT_EQ(FileDigest(path), 0x2b3100c714e67c74ull);
}
