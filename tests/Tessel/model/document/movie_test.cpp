/*
 * Checks how a movie is stored in and read from a compound file, and how its scenes answer
 * questions about frames, names, symbols and links. The storage tests build a movie with
 * RichMovie, save it, and read the file back as a map from path to bytes. They then patch single
 * bytes or entries of that map, write it out as a new file and load that, which gives older,
 * damaged or incomplete files without an old writer. The other tests work on movies in memory.
 * Saving and loading share the fixture's library, so loaded elements can be compared by pointer.
 */
#include "Tessel/model/document/movie.h"

#include <climits>
#include <map>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/streams/stream_io.h"
#include "model_support.h"
#include "platform/text.h"

namespace {

std::u16string W(const char* text) { return AnsiToWideString(text); }
// The pointer belongs to text and is valid while text lives unchanged, which is why callers keep
// the string in a local name.
LPCOLESTR P(const std::u16string& text) { return reinterpret_cast<LPCOLESTR>(text.c_str()); }

// Every stream below the storage, by path.
void CollectStreams(IStorage* storage, const std::string& prefix, std::map<std::string, std::vector<std::uint8_t>>& out) {
    ComPtr<IEnumSTATSTG> items;
    // ASSERT_EQ returns from the current call alone: after a failure in a child storage the caller
    // records it and goes on with its next item.
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, items.Receive()), S_OK);
    STATSTG stat;
    while (items->Next(1, &stat, nullptr) == S_OK) {
        // The name is copied first because the enumerator hands over memory that the next line has
        // to free.
        const std::u16string name(reinterpret_cast<const char16_t*>(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
        const std::string path = prefix + "/" + WideToAnsiString(name);
        // Storages add no entry of their own, so an empty storage leaves no trace in the map.
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            ASSERT_EQ(storage->OpenStorage(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                           child.Receive()),
                      S_OK);
            CollectStreams(child.Get(), path, out);
        } else {
            ComPtr<IStream> stream;
            ASSERT_EQ(storage->OpenStream(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive()),
                      S_OK);
            out[path] = model_test::ModelTest::Contents(stream.Get());
        }
    }
}

class MovieTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model_test::RegisterTestSignals();
    }

    // The library owns the clip and the returned pointer is borrowed. The id is set before the
    // clip goes in; the tests give each of their clips a different one.
    CMovieClipElement* AddClip(std::uint16_t id) {
        auto clip = std::make_unique<CMovieClipElement>();
        clip->characterId = id;
        return static_cast<CMovieClipElement*>(library.Add(std::move(clip), true));
    }

    // Saves the movie into a "Main" storage of a new file and returns its
    // streams.
    std::map<std::string, std::vector<std::uint8_t>> SaveMovie(const CMovie& movie, const std::string& file) {
        std::map<std::string, std::vector<std::uint8_t>> streams;
        const auto path = Folder() / file;
        {
            // The block closes the file before it is opened again below; with exclusive sharing
            // the second open needs the first one gone. The map therefore shows what reached the
            // file.
            ComPtr<IStorage> root;
            EXPECT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()),
                      S_OK);
            ComPtr<IStorage> main;
            const auto name = W("Main");
            EXPECT_EQ(root->CreateStorage(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                          main.Receive()),
                      S_OK);
            EXPECT_EQ(movie.Save(main.Get(), &library), S_OK);
            // The child storage is released before the root is committed, so nothing is still open
            // below it.
            main.Reset();
            EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
        }
        ComPtr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        CollectStreams(root.Get(), "", streams);
        return streams;
    }

    // Failures to open the file or its "Main" storage come back through the same result as
    // failures of Load itself.
    HRESULT LoadMovie(CMovie& movie, const std::string& file) {
        ComPtr<IStorage> root;
        HRESULT hr = StgOpenStorage(Folder() / file, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive());
        if (FAILED(hr)) return hr;
        ComPtr<IStorage> main;
        const auto name = W("Main");
        hr = root->OpenStorage(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, main.Receive());
        if (FAILED(hr)) return hr;
        return movie.Load(main.Get(), &library);
    }

    // Writes the streams as a compound file.
    void WriteFile(const std::map<std::string, std::vector<std::uint8_t>>& streams, const std::string& file) {
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(Folder() / file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                                   root.Receive()),
                  S_OK);
        // Keeps the created storages open by path, since several streams share a parent. Creating
        // "/Main" again with STGM_CREATE for the next stream would replace the storage and lose
        // what it holds.
        std::map<std::string, ComPtr<IStorage>> storages;
        for (const auto& [path, bytes] : streams) {
            IStorage* parent = root.Get();
            std::string walked;
            // Skips the leading slash. For "/Main/Scenes/S1" the loop passes through storages
            // "/Main" and "/Main/Scenes" and ends by creating stream "S1" in the latter. Paths
            // must start with a slash.
            std::size_t begin = 1;
            while (true) {
                const std::size_t slash = path.find('/', begin);
                const std::string part = path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
                if (slash == std::string::npos) {
                    ComPtr<IStream> stream;
                    const auto name = W(part.c_str());
                    ASSERT_EQ(parent->CreateStream(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                                   stream.Receive()),
                              S_OK);
                    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
                    break;
                }
                walked += "/" + part;
                auto& storage = storages[walked];
                if (!storage) {
                    const auto name = W(part.c_str());
                    ASSERT_EQ(parent->CreateStorage(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                    0, storage.Receive()),
                              S_OK);
                }
                parent = storage.Get();
                begin = slash + 1;
            }
        }
        // Child storages are closed before the commit, as in SaveMovie.
        storages.clear();
        ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    }

    // Being a fixture member, it outlives the movies local to a test body, whose instances point
    // at its clips.
    CLibrary library;
};

// A movie with every part the "Main" storage holds.
std::unique_ptr<CMovie> RichMovie(CMovieClipElement* shape, CMovieClipElement* picture) {
    // The caller's two clips are borrowed, not owned. Background scenes are added first because
    // the main scenes refer to them by pointer.
    auto movie = std::make_unique<CMovie>();
    movie->width = 550;
    movie->height = 400;
    movie->frameRate = 15.5f;
    movie->backgroundColor = 0x336699;
    movie->preloader = "bar.swf";
    movie->linkToAllScenes = true;
    for (const char* name : {"Sky", "Ground"}) {
        auto bk = std::make_unique<CBkScene>();
        bk->name = name;
        bk->horizontalGuides = {5};
        bk->instances.push_back(std::make_unique<CInstance>(shape, CMatrix(), CCxform()));
        movie->bkScenes.push_back(std::move(bk));
    }
    for (const char* name : {"Intro", "Main"}) {
        auto scene = std::make_unique<CScene>(movie.get());
        scene->name = name;
        scene->enterScript = "trace(1);";
        scene->exitScript = "trace(2);";
        scene->linkUrl = "http://example.org/";
        scene->linkTarget = "_blank";
        scene->horizontalGuides = {10, 20};
        scene->verticalGuides = {-30};
        // Reversed order with a gap in the middle: the stored positions are 1, -1 and 0, so a
        // loader that sorts or skips entries is noticed.
        scene->usedBkScenes = {movie->bkScenes[1].get(), nullptr, movie->bkScenes[0].get()};
        scene->totalFrames = 40;
        auto instance = std::make_unique<CInstance>(shape, CMatrix(1, 1, 0, 0, 200, 300), CCxform());
        instance->name = std::string(name) + "_ball";
        scene->instances.push_back(std::move(instance));
        auto sound = std::make_unique<CSceneSound>();
        sound->name = "beep";
        sound->startFrame = 9;
        sound->frameCount = 4;
        scene->sounds.push_back(std::move(sound));
        movie->scenes.push_back(std::move(scene));
    }
    // Just the first scene gets a background and, further down, just the second loses its link
    // target, so both the present and the missing case are stored.
    movie->scenes[0]->background = std::make_unique<CSceneBackground>();
    movie->scenes[0]->background->mode = CSceneBackground::kStretched;
    movie->scenes[0]->background->SetContent(std::make_unique<CInstance>(picture, CMatrix(), CCxform()));
    movie->scenes[1]->linkTarget.clear();
    movie->movieSound = std::make_unique<CMovieSound>();
    movie->movieSound->startScene = "Main";
    return movie;
}

TEST_F(MovieTest, MainStorageRoundTripsToIdenticalStreams) {
    CMovieClipElement* shape = AddClip(1);
    CMovieClipElement* picture = AddClip(2);
    auto movie = RichMovie(shape, picture);
    const auto streams = SaveMovie(*movie, "a.cfb");
    // The map is sorted by path, so this list shows which streams exist, not the order in which
    // they were written.
    std::vector<std::string> names;
    for (const auto& [path, bytes] : streams) names.push_back(path);
    EXPECT_EQ(names, (std::vector<std::string>{"/Main/Bkgnd Scenes/S1", "/Main/Bkgnd Scenes/S2", "/Main/MovieSound/Sound",
                                               "/Main/Prop", "/Main/Scenes/S1", "/Main/Scenes/S2"}));
    // Little-endian: version 3 in two bytes, width 0x226 = 550, height 0x190 = 400, 15.5 as the
    // float 0x41780000, the color, the two scene counts, then the preloader with a length of 8
    // that includes its final zero, and last the link flag.
    const std::vector<std::uint8_t> prop = {3, 0, 0x26, 2, 0, 0, 0x90, 1, 0, 0, 0, 0, 0x78, 0x41, 0x99, 0x66, 0x33, 0,
                                            2, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 'b', 'a', 'r', '.', 's', 'w', 'f', 0, 1};
    EXPECT_EQ(streams.at("/Main/Prop"), prop);

    CMovie loaded;
    ASSERT_EQ(LoadMovie(loaded, "a.cfb"), S_OK);
    EXPECT_EQ(loaded.width, 550);
    EXPECT_EQ(loaded.frameRate, 15.5f);
    EXPECT_EQ(loaded.preloader, "bar.swf");
    EXPECT_TRUE(loaded.linkToAllScenes);
    ASSERT_EQ(loaded.scenes.size(), 2u);
    ASSERT_EQ(loaded.bkScenes.size(), 2u);
    // "Prop" of version 3 holds no current scene, and loading selects the first main scene.
    EXPECT_EQ(loaded.currentScene, loaded.scenes[0].get());
    EXPECT_EQ(loaded.lastMainScene, loaded.scenes[0].get());
    const CScene& intro = *loaded.scenes[0];
    EXPECT_EQ(intro.movie, &loaded);
    EXPECT_EQ(intro.name, "Intro");
    // The pointers must lead to the background scenes of the loaded movie, not to those of the
    // saved one.
    EXPECT_EQ(intro.usedBkScenes,
              (std::vector<CBkScene*>{loaded.bkScenes[1].get(), nullptr, loaded.bkScenes[0].get()}));
    EXPECT_EQ(intro.horizontalGuides, (std::vector<std::int32_t>{10, 20}));
    EXPECT_EQ(intro.verticalGuides, (std::vector<std::int32_t>{-30}));
    EXPECT_EQ(intro.enterScript, "trace(1);");
    EXPECT_EQ(intro.linkUrl, "http://example.org/");
    EXPECT_EQ(intro.linkTarget, "_blank");
    EXPECT_EQ(loaded.scenes[1]->linkTarget, "");
    ASSERT_NE(intro.background, nullptr);
    EXPECT_EQ(intro.background->mode, CSceneBackground::kStretched);
    EXPECT_EQ(intro.background->GetContent()->element, picture);
    ASSERT_EQ(intro.instances.size(), 1u);
    EXPECT_EQ(intro.instances[0]->element, shape);
    EXPECT_EQ(intro.instances[0]->name, "Intro_ball");
    ASSERT_EQ(intro.sounds.size(), 1u);
    EXPECT_EQ(intro.sounds[0]->startFrame, 9);
    EXPECT_EQ(loaded.bkScenes[1]->name, "Ground");
    ASSERT_NE(loaded.movieSound, nullptr);
    EXPECT_EQ(loaded.movieSound->startScene, "Main");
    // Saving the loaded movie again must give the same bytes, which also covers stored fields that
    // have no check of their own above.
    EXPECT_EQ(SaveMovie(loaded, "b.cfb"), streams);
}

TEST_F(MovieTest, OlderPropVersionsAndMissingStorages) {
    CMovieClipElement* shape = AddClip(1);
    auto movie = RichMovie(shape, AddClip(2));
    movie->movieSound.reset();
    auto streams = SaveMovie(*movie, "a.cfb");

    // Version 1: the current scene index follows the main scene count; no
    // background scenes are read.
    for (std::int32_t index : {1, 2}) {
        auto v1 = streams;
        // The rate is 12.0 (0x41400000). After the color comes one count of 2 for the main scenes,
        // followed by the index under test; there is no background count and no preloader.
        v1["/Main/Prop"] = {1, 0, 0x26, 2, 0, 0, 0x90, 1, 0, 0, 0, 0, 0x40, 0x41, 0, 0, 0, 0, 2, 0, 0, 0,
                            static_cast<std::uint8_t>(index), 0, 0, 0};
        // Keeps the main scene streams and "Prop" and erases the rest, so the background scene
        // streams are gone from the file.
        for (auto it = v1.begin(); it != v1.end();) it = it->first.starts_with("/Main/Scenes") ? ++it : (it->first == "/Main/Prop" ? ++it : v1.erase(it));
        // Main scenes that listed background scenes lose them.
        WriteFile(v1, "v1.cfb");
        CMovie loaded;
        ASSERT_EQ(LoadMovie(loaded, "v1.cfb"), S_OK) << index;
        EXPECT_TRUE(loaded.bkScenes.empty());
        EXPECT_EQ(loaded.preloader, "");
        // With two scenes, index 1 selects the second. Index 2 is past the end and gives no
        // current scene, yet the load succeeds.
        EXPECT_EQ(loaded.currentScene, index == 1 ? loaded.scenes[1].get() : nullptr);
        // The stored positions were 1, -1 and 0. With no background scenes 1 and 0 are out of
        // range and dropped, while -1 remains as a null entry.
        EXPECT_EQ(loaded.scenes[0]->usedBkScenes, (std::vector<CBkScene*>{nullptr}));
    }

    // Version 2 has no link flag; no "MovieSound" storage is no failure.
    auto v2 = streams;
    auto& prop = v2["/Main/Prop"];
    prop[0] = 2;
    // The link flag is the last byte of the stream, so removing it gives the version 2 layout.
    prop.pop_back();
    WriteFile(v2, "v2.cfb");
    CMovie loaded;
    ASSERT_EQ(LoadMovie(loaded, "v2.cfb"), S_OK);
    EXPECT_FALSE(loaded.linkToAllScenes);
    EXPECT_EQ(loaded.preloader, "bar.swf");
    EXPECT_EQ(loaded.movieSound, nullptr);
    EXPECT_EQ(loaded.bkScenes.size(), 2u);

    // A "MovieSound" storage without its "Sound" stream fails.
    auto noSound = streams;
    // Writing some other stream is what makes WriteFile create the "MovieSound" storage at all.
    noSound["/Main/MovieSound/Other"] = {1};
    WriteFile(noSound, "nosound.cfb");
    CMovie failed;
    EXPECT_TRUE(FAILED(LoadMovie(failed, "nosound.cfb")));

    // Other "Prop" versions, a missing scene stream, and no "Scenes" fail.
    for (std::uint8_t version : {0, 4}) {
        // Versions 1 to 3 load; 0 and 4 are the nearest values on either side.
        auto bad = streams;
        bad["/Main/Prop"][0] = version;
        WriteFile(bad, "bad.cfb");
        CMovie badMovie;
        EXPECT_EQ(LoadMovie(badMovie, "bad.cfb"), E_FAIL);
    }
    auto lost = streams;
    // "Prop" still counts two main scenes, so the loader looks for a stream that is no longer
    // there.
    lost.erase("/Main/Scenes/S2");
    WriteFile(lost, "lost.cfb");
    CMovie lostMovie;
    EXPECT_TRUE(FAILED(LoadMovie(lostMovie, "lost.cfb")));
}

TEST_F(MovieTest, OlderSceneRecords) {
    CMovieClipElement* shape = AddClip(1);
    auto movie = RichMovie(shape, AddClip(2));
    auto streams = SaveMovie(*movie, "a.cfb");

    // A background scene of version 3 is empty but listed.
    auto bk3 = streams;
    // The stream is nothing but its version number. The scene must still take its place in the
    // list, or the positions stored in main scenes would point to the wrong one.
    bk3["/Main/Bkgnd Scenes/S1"] = {3, 0};
    // A used background position past the end is dropped, -1 stays as none.
    auto& scene = bk3["/Main/Scenes/S2"];
    // Guards the byte offset: if the layout changes, the test stops here instead of patching some
    // other field.
    ASSERT_EQ(scene[6], 1);  // the first position (Ground)
    scene[6] = 7;
    WriteFile(bk3, "old.cfb");
    CMovie loaded;
    ASSERT_EQ(LoadMovie(loaded, "old.cfb"), S_OK);
    EXPECT_EQ(loaded.bkScenes[0]->name, "");
    EXPECT_TRUE(loaded.bkScenes[0]->instances.empty());
    // The positions are now 7, -1 and 0. With two background scenes 7 is dropped, -1 becomes null
    // and 0 finds the first, so the list shrinks from three entries to two.
    EXPECT_EQ(loaded.scenes[1]->usedBkScenes, (std::vector<CBkScene*>{nullptr, loaded.bkScenes[0].get()}));

    // Version 4 of a main scene: no link, even when the record holds one.
    auto v4 = streams;
    // Only the version changes and the link text stays in the stream. The background must still
    // load, so the older version affects the link without losing the rest of the record.
    v4["/Main/Scenes/S1"][0] = 4;
    WriteFile(v4, "v4.cfb");
    CMovie linkless;
    ASSERT_EQ(LoadMovie(linkless, "v4.cfb"), S_OK);
    EXPECT_EQ(linkless.scenes[0]->linkUrl, "");
    EXPECT_NE(linkless.scenes[0]->background, nullptr);

    for (std::uint8_t version : {0}) {
        auto bad = streams;
        bad["/Main/Scenes/S1"][0] = version;
        WriteFile(bad, "bad.cfb");
        CMovie badMovie;
        EXPECT_EQ(LoadMovie(badMovie, "bad.cfb"), E_FAIL);
    }
    auto badBk = streams;
    // Background scenes have a version range of their own: 3 was accepted above, 5 is refused.
    badBk["/Main/Bkgnd Scenes/S2"][0] = 5;
    WriteFile(badBk, "badbk.cfb");
    CMovie badBkMovie;
    EXPECT_EQ(LoadMovie(badBkMovie, "badbk.cfb"), E_FAIL);

    // Every cut of a scene stream fails cleanly.
    const auto full = streams.at("/Main/Scenes/S1");
    // Starts with an empty stream and grows by 7 bytes, so the cuts fall at many different places
    // in the record. The length is streamed on failure to tell which cut got through.
    for (std::size_t cut = 0; cut < full.size(); cut += 7) {
        auto truncated = streams;
        truncated["/Main/Scenes/S1"].resize(cut);
        WriteFile(truncated, "cut.cfb");
        CMovie cutMovie;
        EXPECT_TRUE(FAILED(LoadMovie(cutMovie, "cut.cfb"))) << cut;
    }
}

// Walks through the sources of a scene's length one at a time, then sums scenes. A scene with
// nothing in it counts as one frame.
TEST_F(MovieTest, FrameCounts) {
    CMovie movie;
    auto scene = std::make_unique<CScene>(&movie);
    EXPECT_EQ(scene->GetFrameCount(false), 1);
    // Zero is a fixed length of its own, not a request to compute one. Passing true ignores the
    // fixed value and computes from the content, which gives 1 here.
    scene->totalFrames = 0;
    EXPECT_EQ(scene->GetFrameCount(false), 0);
    EXPECT_EQ(scene->GetFrameCount(true), 1);
    // A negative total returns to the computed length.
    scene->totalFrames = -1;
    auto sound = std::make_unique<CSceneSound>();
    // Start frames count from 1: a sound of 2 frames starting at 9 covers 9 and 10, so the scene
    // has 10 frames.
    sound->startFrame = 9;
    sound->frameCount = 2;
    scene->sounds.push_back(std::move(sound));
    EXPECT_EQ(scene->GetFrameCount(false), 10);
    auto bk = std::make_unique<CBkScene>();
    auto effect = std::make_unique<CEffectInstance>();
    effect->length = 25;
    auto instance = std::make_unique<CInstance>();
    instance->effects.push_back(std::move(effect));
    bk->instances.push_back(std::move(instance));
    // A background scene the main scene uses can lengthen it: the effect's 25 frames win over the
    // sound's 10. The pointer is borrowed and stays good when the owner moves into the movie
    // below.
    scene->usedBkScenes.push_back(bk.get());
    EXPECT_EQ(scene->GetFrameCount(false), 25);
    movie.bkScenes.push_back(std::move(bk));
    movie.scenes.push_back(std::move(scene));
    auto second = std::make_unique<CScene>(&movie);
    second->totalFrames = 7;
    movie.scenes.push_back(std::move(second));
    // 25 computed frames of the first scene plus 7 fixed ones of the second.
    EXPECT_EQ(movie.GetTotalFrameCount(), 32);
    {
        // Lengths from a damaged file never wrap the sum.
        CMovie huge;
        for (int i = 0; i < 2; ++i) {
            huge.scenes.push_back(std::make_unique<CScene>(&huge));
            huge.scenes.back()->totalFrames = INT32_MAX;
        }
        // The true sum of 4294967294 does not fit in 32 bits, so the result stops at 2147483647.
        EXPECT_EQ(huge.GetTotalFrameCount(), INT32_MAX);
    }
    // The start is the number of frames before the scene, counted from 0. A scene that is not
    // found gives -1.
    EXPECT_EQ(movie.GetSceneStartFrame(movie.scenes[1].get()), 25);
    EXPECT_EQ(movie.GetSceneStartFrame(nullptr), -1);
    // The one instance with an effect sits in a background scene, so those are counted as well.
    EXPECT_EQ(movie.CountInstancesWithEffects(), 1);
}

TEST_F(MovieTest, LookupsAndCurrentScene) {
    CMovie movie;
    for (const char* name : {"Intro", "Outro"}) {
        auto scene = std::make_unique<CScene>(&movie);
        scene->name = name;
        movie.scenes.push_back(std::move(scene));
    }
    auto bk = std::make_unique<CBkScene>();
    bk->name = "Sky";
    movie.bkScenes.push_back(std::move(bk));
    // Names match without regard to case, and main and background scenes are searched separately:
    // "Sky" is no main scene.
    EXPECT_EQ(movie.FindScene("outro"), movie.scenes[1].get());
    EXPECT_EQ(movie.FindScene("Sky"), nullptr);
    EXPECT_EQ(movie.FindBkScene("SKY"), movie.bkScenes[0].get());
    // The index is the position within the scene's own list, so a background scene and a main
    // scene can both have 0.
    EXPECT_EQ(movie.GetSceneIndex(movie.bkScenes[0].get()), 0);
    EXPECT_EQ(movie.GetSceneIndex(movie.scenes[1].get()), 1);
    EXPECT_EQ(movie.GetScene(2), nullptr);
    EXPECT_EQ(movie.GetBkScene(-1), nullptr);

    // Declared before the listeners, so it is destroyed after them and their captured reference
    // stays valid.
    std::vector<std::string> fired;
    CScopedSignalListener a("ChangeCurrentScene2", [&](std::intptr_t) { fired.push_back("ChangeCurrentScene2"); });
    CScopedSignalListener b("ScenePropSet", [&](std::intptr_t) { fired.push_back("ScenePropSet"); });
    CScopedSignalListener c("BkScenePropSet", [&](std::intptr_t) { fired.push_back("BkScenePropSet"); });
    // With false a change of scene sends just the property signal.
    movie.SetCurrentScene(movie.scenes[0].get(), false);
    EXPECT_EQ(fired, (std::vector<std::string>{"ScenePropSet"}));
    fired.clear();
    // Selecting the scene that is already current sends nothing, even with true.
    movie.SetCurrentScene(movie.scenes[0].get(), true);
    EXPECT_TRUE(fired.empty());
    // Null is a valid choice and counts as a change. ChangeCurrentScene2 comes first, and the
    // property signal is the background one because no main scene is current.
    movie.SetCurrentScene(nullptr, true);
    EXPECT_EQ(fired, (std::vector<std::string>{"ChangeCurrentScene2", "BkScenePropSet"}));

    auto& scene = *movie.scenes[0];
    scene.instances.push_back(std::make_unique<CInstance>());
    scene.instances.back()->name = "hero";
    EXPECT_TRUE(scene.HasInstanceNamed("hero"));
    // Instance names are compared with case, unlike scene names, and an empty name matches
    // nothing.
    EXPECT_FALSE(scene.HasInstanceNamed("Hero"));
    EXPECT_FALSE(scene.HasInstanceNamed(""));
}

// The inner clip is reached twice, through the outer clip's timeline and through an instance of
// its own, and must be listed once.
TEST_F(MovieTest, SymbolsAreCollectedClosedUnderUse) {
    CMovieClipElement* inner = AddClip(1);
    CMovieClipElement* outer = AddClip(2);
    CMovieClipElement* lone = AddClip(3);
    auto layer = std::make_unique<CLayer>("", 1);
    auto placement = std::make_unique<CPlacement>();
    placement->SetElement(inner);
    layer->keyFrames.front()->placements.push_back(std::move(placement));
    outer->timeline->layers.push_back(std::move(layer));

    CMovie movie;
    auto scene = std::make_unique<CScene>(&movie);
    scene->instances.push_back(std::make_unique<CInstance>(outer, CMatrix(), CCxform()));
    scene->instances.push_back(std::make_unique<CInstance>(inner, CMatrix(), CCxform()));
    movie.scenes.push_back(std::move(scene));
    auto bk = std::make_unique<CBkScene>();
    bk->instances.push_back(std::make_unique<CInstance>(lone, CMatrix(), CCxform()));
    movie.bkScenes.push_back(std::move(bk));
    std::vector<CElement*> symbols;
    movie.CollectSymbols(symbols);
    // Main scenes come before background scenes, in the order of first use.
    EXPECT_EQ(symbols, (std::vector<CElement*>{outer, inner, lone}));

    std::vector<CElement*> direct;
    movie.scenes[0]->CollectSymbols(direct);
    EXPECT_EQ(direct, (std::vector<CElement*>{outer, inner}));
}

// Covers the undo of a link command for a single scene, for two merged commands and for one that
// sets the link of the whole movie.
TEST_F(MovieTest, LinkCommandsMergeAndUndo) {
    CMovie movie;
    for (int i = 0; i < 2; ++i) {
        auto scene = std::make_unique<CScene>(&movie);
        scene->linkUrl = "old" + std::to_string(i);
        movie.scenes.push_back(std::move(scene));
    }
    CScene* first = movie.scenes[0].get();
    auto* one = new CSetSceneLinkCommand(&movie, first, "a", "t", false);
    one->Execute();
    EXPECT_EQ(first->linkUrl, "a");
    auto* two = new CSetSceneLinkCommand(&movie, first, "b", "u", false);
    two->Execute();
    // CanMerge and Merge answer differently here: the first says no, yet Merge joins two commands
    // for the same scene and returns the one that goes on.
    EXPECT_FALSE(one->CanMerge(two));
    // After this the test does not touch or delete the second command again; it belongs to the
    // merged one.
    EXPECT_EQ(one->Merge(two), one);
    // Undo goes back past both commands to the link from before the first, and redo applies the
    // values of the second.
    one->Unexecute();
    EXPECT_EQ(first->linkUrl, "old0");
    one->Execute();
    EXPECT_EQ(first->linkUrl, "b");
    EXPECT_EQ(first->linkTarget, "u");

    auto* all = new CSetSceneLinkCommand(&movie, first, "x", "", true);
    // A command for one scene does not take in one for all scenes. Null means nothing was merged,
    // so that command stays with the test, which runs and deletes it.
    EXPECT_EQ(one->Merge(all), nullptr);
    all->Execute();
    EXPECT_TRUE(movie.linkToAllScenes);
    EXPECT_EQ(movie.scenes[1]->linkUrl, "x");
    // A new scene takes the shared link of the document's first scene.
    SetDocumentMovie(&movie);
    CScene added(&movie);
    EXPECT_EQ(added.linkUrl, "x");
    SetDocumentMovie(nullptr);
    // Each scene gets its own earlier link back: "old1" for the second and "b", left by the merged
    // command, for the first.
    all->Unexecute();
    EXPECT_FALSE(movie.linkToAllScenes);
    EXPECT_EQ(movie.scenes[1]->linkUrl, "old1");
    EXPECT_EQ(first->linkUrl, "b");
    delete all;
    delete one;
}

}  // namespace
