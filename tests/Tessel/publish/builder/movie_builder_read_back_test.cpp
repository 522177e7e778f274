// Movies built from timelines of every element kind, read back by an
// independent parser (the npm package swf-parser under Node.js, through the
// SWF writer tests' parse script) and played in a real player. Both are
// skipped when the tools are not available on the machine.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/external_tools.h"
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Tessel/publish/builder/movie_builder.h"
#include "builder_test_util.h"

namespace {

using namespace builder_test;

fs::path ParserFolder() { return test_support::NodeReaders(); }

using Parsed = std::map<std::string, std::string>;

Parsed Parse(const fs::path& movie, std::string* errors) {
    test_support::ParsedSwf read = test_support::ParseSwf(movie);
    if (!read.parsed) {
        if (errors) *errors = read.output;
        return {};
    }
    EXPECT_TRUE(read.rawTags.empty()) << movie << ": swf-parser keeps " << read.rawTags.front() << " raw";
    return std::move(read.values);
}

std::string Get(const Parsed& v, const std::string& path) {
    const auto it = v.find(path);
    return it == v.end() ? std::string("<missing>") : it->second;
}

int Number(const Parsed& v, const std::string& path) {
    const std::string text = Get(v, path);
    return text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-') ? -1
                                                                                                 : std::stoi(text);
}

std::string N(int value) { return std::to_string(value); }

// What the parser found in one tag list (the movie's or a sprite's).
struct Walk {
    // Per frame, the character ids placed (moves are 0).
    std::vector<std::vector<int>> placed{1};
    // Definitions by id: the tag type.
    std::map<int, std::string> defined;
    std::vector<std::string> problems;
};

void WalkTags(const Parsed& v, const std::string& prefix, Walk& walk, std::set<int>& known) {
    const int count = Number(v, prefix + ".length");
    for (int i = 0; i < count; ++i) {
        const std::string tag = prefix + "." + N(i);
        const std::string type = Get(v, tag + ".type");
        if (type == "ShowFrame") {
            walk.placed.emplace_back();
        } else if (type == "PlaceObject") {
            const int id = Number(v, tag + ".characterId");
            walk.placed.back().push_back(std::max(id, 0));
            if (id > 0 && !known.count(id)) walk.problems.push_back("placement of " + N(id) + " before its definition");
        } else if (type.rfind("Define", 0) == 0) {
            const int id = Number(v, tag + ".id");
            if (!known.insert(id).second) walk.problems.push_back("character " + N(id) + " defined twice");
            walk.defined[id] = type;
            if (type == "DefineSprite") {
                Walk inner;
                WalkTags(v, tag + ".tags", inner, known);
                for (auto& p : inner.problems) walk.problems.push_back("in sprite " + N(id) + ": " + p);
            }
        } else if (type == "ExportAssets") {
            const int id = Number(v, tag + ".assets.0.id");
            if (!known.count(id)) walk.problems.push_back("export of " + N(id) + " before its definition");
        }
    }
    if (walk.placed.size() > 1 && walk.placed.back().empty()) walk.placed.pop_back();
}

class MovieBuilderReadBack : public BuilderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        if (ParserFolder().empty()) TESSEL_MISSING_TOOL("node, npm or the swf-parser package");
    }
};

TEST_P(MovieBuilderReadBack, EveryKindReadsBackAsTheTimelineHoldsIt) {
    const bool compress = GetParam();
    const EveryKindElements e = MakeEveryKind(true, {0x07, 0x00}, {0x06, 0x00}, 0x01);
    e.clip->linkageKind = 1;
    e.clip->linkageIdentifier = "Clip";
    e.clip->exportInFirstFrame = false;
    CMovieBuilder builder;
    const fs::path path = dir / "every.swf";
    ASSERT_TRUE(builder.CreateMovie(path, *main, 24.0f, 0x00FFFFFF, 550, 400, nullptr, compress, 8, false));
    std::string errors;
    const Parsed v = Parse(path, &errors);
    ASSERT_FALSE(v.empty()) << errors;

    EXPECT_EQ(Get(v, "header.swfVersion"), "8");
    EXPECT_EQ(Get(v, "header.frameCount"), "4");
    EXPECT_EQ(Get(v, "header.frameRate"), "24");
    EXPECT_EQ(Get(v, "header.frameSize.xMax"), "11000");
    Walk walk;
    std::set<int> known;
    WalkTags(v, "tags", walk, known);
    EXPECT_TRUE(walk.problems.empty()) << testing::PrintToString(walk.problems);

    // The definitions, by the ids the elements hold after the build.
    EXPECT_EQ(walk.defined[e.shape->characterId], "DefineShape");
    EXPECT_EQ(walk.defined[e.lossless->characterId], "DefineBitmap");
    EXPECT_EQ(walk.defined[e.jpeg->characterId], "DefineBitmap");
    EXPECT_EQ(walk.defined[e.losslessShape->characterId], "DefineShape");
    EXPECT_EQ(walk.defined[e.font->characterId], "DefineFont");
    EXPECT_EQ(walk.defined[e.text->characterId], "DefineText");
    EXPECT_EQ(walk.defined[e.edit->characterId], "DefineDynamicText");
    EXPECT_EQ(walk.defined[e.clip->characterId], "DefineSprite");
    EXPECT_EQ(walk.defined[e.sound->characterId], "DefineSound");
    EXPECT_EQ(walk.defined[e.video->characterId], "DefineVideoStream");
    int buttonId = 0;
    for (const auto& [id, type] : walk.defined)
        if (type == "DefineButton") buttonId = id;
    ASSERT_NE(buttonId, 0);
    EXPECT_EQ(walk.defined.size(), 12u);

    // Placements per frame, bottom layer first; the video moves to its next frame in each frame.
    ASSERT_EQ(walk.placed.size(), 4u);
    EXPECT_EQ(walk.placed[0], (std::vector<int>{e.text->characterId, e.edit->characterId, e.losslessShape->characterId,
                                                e.jpegShape->characterId, buttonId, e.video->characterId,
                                                e.shape->characterId}));
    EXPECT_EQ(walk.placed[1], (std::vector<int>{0}));
    EXPECT_EQ(walk.placed[2], (std::vector<int>{0, e.clip->characterId}));
    EXPECT_EQ(walk.placed[3], (std::vector<int>{0}));

    // Selected contents: each tag says what the model holds.
    std::map<std::string, int> at;
    for (int i = 0; i < Number(v, "tags.length"); ++i) {
        const std::string type = Get(v, "tags." + N(i) + ".type");
        if (!at.count(type)) at[type] = i;
    }
    auto tag = [&](const std::string& type) { return "tags." + N(at.at(type)); };
    ASSERT_TRUE(at.count("DefineText") && at.count("DefineDynamicText") && at.count("DefineButton") &&
                at.count("DefineSprite") && at.count("DefineSound") && at.count("FrameLabel") &&
                at.count("ExportAssets") && at.count("DoAction") && at.count("StartSound"));
    EXPECT_EQ(Get(v, tag("DefineText") + ".records.0.fontId"), N(e.font->characterId));
    EXPECT_EQ(Get(v, tag("DefineText") + ".records.0.entries.length"), "2");
    EXPECT_EQ(Get(v, tag("DefineDynamicText") + ".fontId"), N(e.font->characterId));
    EXPECT_EQ(Get(v, tag("DefineDynamicText") + ".text"), "h\xC3\xA9llo");
    EXPECT_EQ(Get(v, tag("DefineDynamicText") + ".variableName"), "field");
    EXPECT_EQ(Get(v, tag("DefineDynamicText") + ".bounds.yMax"), "500");
    EXPECT_EQ(Get(v, tag("DefineFont") + ".codeUnits.length"), "2");
    EXPECT_EQ(Get(v, tag("DefineButton") + ".records.0.characterId"), N(e.shape->characterId));
    EXPECT_EQ(Get(v, tag("DefineButton") + ".actions.0.actions"), "0600");
    EXPECT_EQ(Get(v, tag("DefineButton") + ".actions.0.conditions.overDownToOverUp"), "true");
    EXPECT_EQ(Get(v, tag("DefineSprite") + ".frameCount"), "3");
    EXPECT_EQ(Get(v, tag("DefineSprite") + ".tags.0.type"), "SoundStreamHead");
    EXPECT_EQ(Get(v, tag("DefineSound") + ".format"), "2");
    EXPECT_EQ(Get(v, tag("StartSound") + ".soundId"), N(e.sound->characterId));
    EXPECT_EQ(Get(v, tag("FrameLabel") + ".name"), "start");
    EXPECT_EQ(Get(v, tag("DoAction") + ".actions"), "0700");
    EXPECT_EQ(Get(v, tag("ExportAssets") + ".assets.0.id"), N(e.clip->characterId));
    EXPECT_EQ(Get(v, tag("ExportAssets") + ".assets.0.name"), "Clip");
    // The clip's placement: its name and its load event.
    bool clipPlaced = false;
    for (int i = 0; i < Number(v, "tags.length"); ++i) {
        const std::string t = "tags." + N(i);
        if (Get(v, t + ".type") != "PlaceObject" || Get(v, t + ".characterId") != N(e.clip->characterId)) continue;
        clipPlaced = true;
        EXPECT_EQ(Get(v, t + ".name"), "clip1");
        EXPECT_EQ(Get(v, t + ".ratio"), "2");
        EXPECT_EQ(Get(v, t + ".clipActions.0.events.load"), "true");
        EXPECT_EQ(Get(v, t + ".clipActions.0.actions"), "0600");
    }
    EXPECT_TRUE(clipPlaced);
}

TEST_P(MovieBuilderReadBack, ButtonHitAreaOfAClipIsFlattenedAndItsSoundsFollow) {
    // A clip holding a shape and a nested clip with another shape, shown in
    // all four states of a button; a click sound on the Down frame.
    CShapeElement* outer = AddShape(400, 200);
    CShapeElement* inner = AddShape(100, 100, CRGBA(0, 0, 255));
    CMovieClipElement* nested = AddClip(inner, 1);
    nested->timeline->layers[0]->keyFrames[0]->placements[0]->GetFrame(0)->matrix = At(30, 40);
    CMovieClipElement* clip = AddClip(outer, 1);
    clip->timeline->layers[0]->keyFrames[0]->AddPlacement(nested, At(100, 0), CCxform(), 0, nullptr);
    CButtonElement* button = AddButton(clip);
    for (auto& k : button->timeline->layers[0]->keyFrames) k->placements[0]->GetFrame(0)->matrix = At(1000, 2000);
    CSoundElement* click = AddSound(0.1);
    button->timeline->layers[0]->keyFrames[2]->sound = std::make_unique<CSoundInfo>(click);
    MainLayer(1)->keyFrames[0]->AddPlacement(button, At(0, 0), CCxform(), 0, nullptr);

    CMovieBuilder builder;
    const fs::path path = dir / "button.swf";
    ASSERT_TRUE(builder.CreateMovie(path, *main, 12.0f, 0, 550, 400, nullptr, GetParam(), 8, false));
    std::string errors;
    const Parsed v = Parse(path, &errors);
    ASSERT_FALSE(v.empty()) << errors;
    Walk walk;
    std::set<int> known;
    WalkTags(v, "tags", walk, known);
    EXPECT_TRUE(walk.problems.empty()) << testing::PrintToString(walk.problems);
    int at = -1, soundAt = -1;
    for (int i = 0; i < Number(v, "tags.length"); ++i) {
        if (Get(v, "tags." + N(i) + ".type") == "DefineButton") at = i;
        if (Get(v, "tags." + N(i) + ".type") == "DefineButtonSound") soundAt = i;
    }
    ASSERT_GE(at, 0);
    const std::string b = "tags." + N(at);
    ASSERT_EQ(Get(v, b + ".records.length"), "5");
    // The clip shows in the up, over and down states (one key frame each)...
    const char* states[] = {"stateUp", "stateOver", "stateDown"};
    for (int r = 0; r < 3; ++r) {
        const std::string record = b + ".records." + N(r);
        EXPECT_EQ(Get(v, record + ".characterId"), N(clip->characterId));
        EXPECT_EQ(Get(v, record + "." + states[r]), "true");
        EXPECT_EQ(Get(v, record + ".stateHitTest"), "false");
    }
    // ...and its shapes, with the matrices composed, make the hit area.
    EXPECT_EQ(Get(v, b + ".records.3.characterId"), N(outer->characterId));
    EXPECT_EQ(Get(v, b + ".records.3.stateHitTest"), "true");
    EXPECT_EQ(Get(v, b + ".records.3.stateUp"), "false");
    EXPECT_EQ(Get(v, b + ".records.3.depth"), "1");
    EXPECT_EQ(Get(v, b + ".records.3.matrix.translateX"), "1000");
    EXPECT_EQ(Get(v, b + ".records.4.characterId"), N(inner->characterId));
    EXPECT_EQ(Get(v, b + ".records.4.depth"), "2");
    EXPECT_EQ(Get(v, b + ".records.4.matrix.translateX"), "1130");
    EXPECT_EQ(Get(v, b + ".records.4.matrix.translateY"), "2040");
    // The sound of the Down frame plays on the press, right after the button.
    ASSERT_EQ(soundAt, at + 1);
    const std::string s = "tags." + N(soundAt);
    EXPECT_EQ(Get(v, s + ".buttonId"), Get(v, b + ".id"));
    EXPECT_EQ(Get(v, s + ".overUpToOverDown.soundId"), N(click->characterId));
    EXPECT_EQ(Get(v, s + ".overUpToIdle"), "undefined");
}

INSTANTIATE_TEST_SUITE_P(Compression, MovieBuilderReadBack, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cws" : "Fws"; });

// Push the string, Trace, End.
Bytes TraceCode(const std::string& text) {
    Bytes code = {0x96, std::uint8_t(text.size() + 2), 0x00, 0x00};
    for (char c : text) code.push_back(std::uint8_t(c));
    for (std::uint8_t b : {0x00, 0x26, 0x00}) code.push_back(b);
    return code;
}

using MovieBuilderPlayer = BuilderTest;

TEST_F(MovieBuilderPlayer, PlaysWithoutWarnings) {
    // The every-kind movie FWS and CWS, then a sound preview. The video's
    // frames are not real pictures; the rest plays as the model holds it.
    // The edit text embeds its characters: the player has no device fonts.
    // The preview plays last: the player shares one page between movies, and
    // on a busy machine a message of the movie before can reach the next.
    const EveryKindElements e = MakeEveryKind(false, TraceCode("frame script"), TraceCode("clip loaded"), 0x01);
    e.edit->editText.Set(CEditTextRecord::kUseOutlines, true);
    e.edit->embedChars = std::make_unique<CEmbedCharSet>();
    for (char16_t c : e.edit->editText.initialText) e.edit->embedChars->extraChars.push_back(c);
    std::vector<fs::path> movies;
    for (bool compress : {false, true}) {
        CMovieBuilder builder;
        movies.push_back(dir / (compress ? "cws.swf" : "fws.swf"));
        ASSERT_TRUE(builder.CreateMovie(movies.back(), *main, 12.0f, 0x00FFFFFF, 550, 400, nullptr, compress, 8,
                                        false));
    }
    CSoundElement* sound = AddSound(0.3);
    movies.push_back(dir / "preview.swf");
    ASSERT_TRUE(BuildSoundPreviewMovie(movies.back(), *sound, 12.0f));
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 5000;
    // The movies end once both their scripts have traced; the preview plays
    // its whole wait, telling its host of every frame.
    options.each = {{"frame script\nclip loaded", 0}, {"frame script\nclip loaded", 0}, {"", 0}};
    const auto played = test_support::PlayMovies(movies, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 3u);
    const auto traced = [](const test_support::PlayedMovie& m, const char* text) {
        return std::find(m.traces.begin(), m.traces.end(), text) != m.traces.end();
    };
    for (const auto& movie : played) {
        SCOPED_TRACE(movie.movie.string());
        EXPECT_TRUE(movie.loaded) << movie.error;
        if (movie.movie.filename() == "preview.swf") {
            // The preview tells its host every frame; without a host the
            // player says so, and says nothing else.
            std::size_t sent = 0;
            for (const std::string& p : movie.problems)
                if (p.find("Unhandled FSCommand: OnFrameChanged") != std::string::npos) ++sent;
            EXPECT_GE(sent, 3u);
            EXPECT_EQ(sent, movie.problems.size());
            continue;
        }
        EXPECT_EQ(movie.problems, std::vector<std::string>());
        EXPECT_TRUE(traced(movie, "frame script"));
        EXPECT_TRUE(traced(movie, "clip loaded"));
    }
}

}  // namespace
