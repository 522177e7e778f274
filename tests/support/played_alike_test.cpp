// Copies of corpus movies played against what their cases record and against
// their originals, as the compiler's corpus test and the decompiler's splice
// test play them: small movies whose copies trace a line more, less or other
// than their originals, now or frames later, and a copy that needs the files
// beside its original.

#include "support/played_alike.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace fs = std::filesystem;
using test_support::AlikeCase;
using test_support::AlikeResult;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Action(std::uint8_t code, const Bytes& payload) {
    Bytes out{code, std::uint8_t(payload.size() & 0xFF), std::uint8_t(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Text(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

// trace(text)
Bytes Trace(const std::string& text) {
    Bytes push = Text(text);
    push.insert(push.begin(), 0);
    Bytes out = Action(0x96, push);
    out.push_back(0x26);
    return out;
}

// loadMovieNum(url, 1)
Bytes LoadOnLevel1(const std::string& url) {
    Bytes payload = Text(url);
    const Bytes target = Text("_level1");
    payload.insert(payload.end(), target.begin(), target.end());
    return Action(0x83, payload);
}

Bytes Stop() { return {0x07}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A movie of SWF 6 at 12 frames a second, one frame per block of actions; without a stop it
// plays its frames over and over.
Bytes Movie(const std::vector<Bytes>& frames) {
    Bytes body = {0x00, 0x00, 12, std::uint8_t(frames.size()), 0x00};  // empty frame rectangle
    for (Bytes actions : frames) {
        if (!actions.empty()) {
            actions.push_back(0x00);
            body.push_back(std::uint8_t((12 << 6) | 0x3F));  // DoAction, long length
            body.push_back(std::uint8_t(12 >> 2));
            for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(actions.size() >> (8 * i)));
            body.insert(body.end(), actions.begin(), actions.end());
        }
        for (std::uint8_t b : {0x40, 0x00}) body.push_back(b);  // ShowFrame
    }
    for (std::uint8_t b : {0x00, 0x00}) body.push_back(b);  // End
    Bytes swf = {'F', 'W', 'S', 6};
    for (int i = 0; i < 4; ++i) swf.push_back(std::uint8_t((8 + body.size()) >> (8 * i)));
    swf.insert(swf.end(), body.begin(), body.end());
    return swf;
}

fs::path Write(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
}

struct Pair {
    const char* name;
    Bytes original, copy;
    std::vector<std::string> recorded;  // empty: none
    int frames;                         // the frames the recording covers
    const char* difference;             // a text the difference holds; empty: the copy plays alike
};

TEST(CorpusPlayAlike, LinesAfterTheAwaitedOnesMustBeTheOriginals) {
    const Bytes ab = Cat({Trace("a"), Trace("b")});
    const Bytes idle = {};
    const Pair pairs[] = {
        {"alike", Movie({Cat({ab, Stop()})}), Movie({Cat({ab, Stop()})}), {"a", "b"}, 1, ""},
        {"a line more in the frame of the last awaited one", Movie({Cat({ab, Stop()})}),
         Movie({Cat({ab, Trace("extra"), Stop()})}), {"a", "b"}, 1, "trace 3, after the awaited ones: played 'extra'"},
        {"a line more five frames later, within the recorded frames", Movie({ab, idle, idle, idle, idle, idle, Stop()}),
         Movie({ab, idle, idle, idle, idle, Trace("extra"), Stop()}), {"a", "b"}, 7,
         "trace 3, after the awaited ones: played 'extra'"},
        {"a line more in the frame after the recorded ones", Movie({ab, idle, Stop()}),
         Movie({ab, Trace("extra"), Stop()}), {"a", "b"}, 1, "trace 3, after the awaited ones: played 'extra'"},
        // Frames that trace over and over: the original traces on after the recording as well.
        {"lines after the recording that the original traces too", Movie({Trace("tick"), Trace("tock")}),
         Movie({Trace("tick"), Trace("tock")}), {"tick", "tock"}, 2, ""},
        {"a line missing", Movie({Cat({ab, Stop()})}), Movie({Cat({Trace("a"), Stop()})}), {"a", "b"}, 1,
         "trace 2: awaited 'b', played nothing"},
        {"a line other than the recorded one", Movie({Cat({ab, Stop()})}), Movie({Cat({Trace("a"), Trace("x"), Stop()})}),
         {"a", "b"}, 1, "trace 2: awaited 'b', played 'x'"},
        {"no recording: a line more than the original, frames later", Movie({Cat({ab}), idle, Stop()}),
         Movie({ab, Trace("extra"), Stop()}), {}, 0, "trace 3, after the awaited ones: played 'extra'"},
    };
    test_support::TempFolder folder("alike");
    std::vector<AlikeCase> cases;
    for (const Pair& p : pairs) {
        const fs::path dir = folder.Path() / std::to_string(cases.size());
        AlikeCase c;
        c.original = Write(dir / "original" / "test.swf", p.original);
        c.copy = Write(dir / "copy" / "test.swf", p.copy);
        c.recorded = p.recorded;
        c.hasRecording = !p.recorded.empty();
        c.originalFirst = p.recorded.empty();
        c.recordedFrames = p.frames;
        c.waitMs = 2000;
        // A slow start may cut a run short: a copy that should play alike gets a second run.
        c.retry = !*p.difference;
        cases.push_back(c);
    }
    std::string reason;
    const std::vector<AlikeResult> results = test_support::PlayAlike(cases, reason);
    if (results.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(results.size(), std::size(pairs));
    for (std::size_t k = 0; k < results.size(); ++k) {
        SCOPED_TRACE(pairs[k].name);
        const std::string expected = pairs[k].difference;
        if (expected.empty()) EXPECT_EQ(results[k].difference, "");
        else EXPECT_NE(results[k].difference.find(expected), std::string::npos) << results[k].difference;
    }
    // A copy that traced just what the case records, and no more, needs no original.
    EXPECT_FALSE(results[0].original);
}

// A copy plays among links to the files beside its original: the movie the
// original loads by a relative path traces in the copy's run too.
TEST(CorpusPlayAlike, CopiesPlayBesideTheFilesOfTheirOriginals) {
    test_support::TempFolder folder("beside");
    const Bytes parent = Movie({Cat({Trace("parent"), LoadOnLevel1("child.swf"), Stop()})});
    const fs::path original = Write(folder.Path() / "case" / "test.swf", parent);
    Write(folder.Path() / "case" / "child.swf", Movie({Cat({Trace("child"), Stop()})}));
    AlikeCase beside;
    beside.original = original;
    beside.copy = test_support::PlaceBesideSiblings(original, folder.Path() / "copy", parent);
    beside.recorded = {"parent", "child"};
    beside.hasRecording = true;
    beside.recordedFrames = 1;
    beside.waitMs = 3000;
    EXPECT_EQ(beside.copy, folder.Path() / "copy" / "test.swf");
    EXPECT_TRUE(fs::exists(folder.Path() / "copy" / "child.swf"));
    // The same copy alone in a folder: the child is not there to load.
    AlikeCase alone = beside;
    alone.copy = Write(folder.Path() / "alone" / "test.swf", parent);
    std::string reason;
    const std::vector<AlikeResult> results = test_support::PlayAlike({beside, alone}, reason);
    if (results.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].difference, "");
    EXPECT_NE(results[1].difference.find("trace 2: awaited 'child', played nothing"), std::string::npos)
        << results[1].difference;
}

}  // namespace
