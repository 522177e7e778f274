// A text moved along the oval effect's path, exported through the whole
// road (the effect found in the build tree's registry, the build, the
// movie builder), read back with the independent swf-parser and played.

#include <cmath>

#include "Quorvel/Quorvel.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Trevant/motion_path.h"
#include "support/external_tools.h"

namespace {

using namespace export_test;
using Matrix6 = std::array<double, 6>;

#include "Trevant/motion_literals.inc"

const CLSID kOvalPath = MakeGuid("{91C866B4-D1B9-4732-BDB6-563815ECE69D}");
constexpr int kLength = 12;

class PathMovieTest : public ExportTest {
protected:
    // The text on a scene of its own with the oval effect over the scene's
    // frames, and a clip that traces "end" in the last frame.
    fs::path ExportOval(const std::string& name, int orient) {
        movie_->scenes.clear();
        CScene& scene = AddScene("Scene 1");
        scene.totalFrames = kLength;
        CInstance& instance = Place(scene, text_, "", 1000, 800);
        CEffectInstance& effect = AddEffect(instance, kOvalPath, 0, kLength);
        EXPECT_TRUE(effect.generator && effect.parameters) << "the oval effect is not in the effect category";
        if (!effect.generator || !effect.parameters) return {};
        // The host fetches the ready path from the effect.
        ComPtr<ITSL_PathSource> source;
        EXPECT_EQ(effect.generator.As(&source), S_OK);
        LONG kind = -1;
        EXPECT_EQ(source->GetPathKind(&kind), E_NOTIMPL);
        EXPECT_EQ(kind, 0);
        ComPtr<IUnknown> path;
        EXPECT_EQ(source->GetPath(path.Receive()), S_OK);
        CComVariant value(path.Get());
        CComBSTR key("Path");
        EXPECT_EQ(effect.parameters->SetValue(key.Get(), value), S_OK);
        SetInt(effect.parameters.Get(), "Path.OrientToPath", orient);
        SetInt(instance.commonParameters.Get(), "Common.Loop", 0);
        Place(scene, clock_, "clock").actionScript =
            "onClipEvent(load){ shown = 0; } onClipEvent(enterFrame){ if (++shown == " + std::to_string(kLength) +
            ") trace(\"end\"); }";
        const fs::path file = folder_ / name;
        EXPECT_TRUE(ExportSwfMovie(nullptr, file.c_str(), 0, 0)) << name;
        EXPECT_TRUE(sink_.messages.empty()) << (sink_.messages.empty() ? "" : sink_.messages[0]);
        EXPECT_TRUE(sink_.questions.empty()) << pane_.text;
        return file;
    }

    CTextElement* text_ = nullptr;
    CMovieClipElement* clock_ = nullptr;
};

// The placements of each frame of a sprite: the translation of each.
using FramePlacements = std::vector<std::vector<std::pair<double, double>>>;

FramePlacements PlacementsOf(const test_support::ParsedSwf& movie, const std::string& sprite) {
    FramePlacements frames(1);
    const auto get = [&](const std::string& path) {
        const auto found = movie.values.find(path);
        return found == movie.values.end() ? std::string() : found->second;
    };
    const std::string count = get(sprite + ".tags.length");
    for (int i = 0; !count.empty() && i < std::stoi(count); ++i) {
        const std::string tag = sprite + ".tags." + std::to_string(i);
        const std::string type = get(tag + ".type");
        if (type == "ShowFrame") frames.emplace_back();
        if (type != "PlaceObject") continue;
        const std::string x = get(tag + ".matrix.translateX"), y = get(tag + ".matrix.translateY");
        frames.back().emplace_back(x.empty() ? NAN : std::stod(x), y.empty() ? NAN : std::stod(y));
    }
    frames.pop_back();
    return frames;
}

TEST_F(PathMovieTest, ATextMovedAlongTheOvalExportsReadsBackAndPlays) {
    if (test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("node, npm or the npm SWF readers");
    movie_->width = 400;
    movie_->height = 300;
    movie_->frameRate = 24.0f;
    text_ = NewText("word", u"Path");
    clock_ = NewClip("clock", nullptr, 1);
    const fs::path moved = ExportOval("oval.swf", 0);
    const fs::path turned = ExportOval("oval_turned.swf", 1);
    ASSERT_FALSE(moved.empty());

    for (const fs::path& file : {moved, turned}) {
        const test_support::ParsedSwf movie = test_support::ParseSwf(file);
        ASSERT_TRUE(movie.parsed) << movie.output;
        EXPECT_TRUE(movie.rawTags.empty()) << file;
        EXPECT_EQ(movie.values.at("header.frameCount"), std::to_string(kLength));
        // The effect's clip: the sprite whose frames place the four letters.
        std::string sprite;
        for (const auto& [path, value] : movie.values)
            if (value == "DefineSprite" && path.ends_with(".type")) {
                const std::string candidate = path.substr(0, path.size() - 5);
                const FramePlacements frames = PlacementsOf(movie, candidate);
                if (!frames.empty() && frames[0].size() == 4) sprite = candidate;
            }
        ASSERT_FALSE(sprite.empty()) << file;
        EXPECT_EQ(movie.values.at(sprite + ".frameCount"), std::to_string(kLength));
        const FramePlacements frames = PlacementsOf(movie, sprite);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(kLength));
        if (file != moved) continue;
        // Every letter goes round the oval: its way from the last frame
        // (back at the start) is the path's, to the twip.
        for (std::size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(frames[f].size(), 4u) << "frame " << f;
            for (std::size_t letter = 0; letter < 4; ++letter) {
                EXPECT_NEAR(frames[f][letter].first - frames.back()[letter].first, kOvalMove12[f][0][4], 1.0)
                    << "frame " << f << " letter " << letter;
                EXPECT_NEAR(frames[f][letter].second - frames.back()[letter].second, kOvalMove12[f][0][5], 1.0)
                    << "frame " << f << " letter " << letter;
            }
        }
    }

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 6000;
    options.until = "end";
    options.width = 400;
    options.height = 300;
    const auto played = test_support::PlayMovies({moved, turned}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 2u);
    for (const auto& movie : played) {
        EXPECT_TRUE(movie.loaded) << movie.movie << ": " << movie.error;
        EXPECT_EQ(movie.problems, std::vector<std::string>()) << movie.movie;
        EXPECT_EQ(movie.traces, std::vector<std::string>{"end"}) << movie.movie;
    }
}

}  // namespace
