// The filters the reader finds on a placed clip, against what the player
// makes of the same bytes: the movie traces the filters' fields as the player
// read them, and the reader's values must give the same texts.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "Tessel/core/geometry/filters.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "support/external_tools.h"
#include "swf_test_movie.h"

namespace fs = std::filesystem;

namespace {

using namespace swf_test_movie;

// AVM1 bytes of trace(mc.filters[index].field).
Bytes TraceFilterField(int index, const std::string& field) {
    Body a;
    auto pushString = [&](const std::string& s) {
        a.U8(0x96).U16(static_cast<unsigned>(s.size() + 2)).U8(0).Str(s);
    };
    pushString("mc");
    a.U8(0x1C);  // GetVariable
    pushString("filters");
    a.U8(0x4E);                                                         // GetMember
    a.U8(0x96).U16(5).U8(7).U32(static_cast<std::uint32_t>(index));  // Push int
    a.U8(0x4E);
    pushString(field);
    a.U8(0x4E).U8(0x26);  // GetMember, Trace
    return a.b;
}

// A number as the player prints it, for the values these filters hold.
std::string Text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// The model's colour (the record's bytes red, green, blue, alpha as one
// little-endian value) as the player's 0xRRGGBB number.
std::string RgbText(std::uint32_t c) {
    return std::to_string((c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF));
}

TEST(SwfFiltersPlayer, TheReadersFiltersAreThePlayers) {
    Movie m;
    m.version = 8;
    // A shape, and a clip holding it.
    m.Add(2, Body().U16(1).Rect(0, 2000, 0, 2000).U8(0).U8(0).U8(0).U8(0));
    Body sprite;
    sprite.U16(2).U16(1);
    sprite.Raw(Tag(26, Body().U8(0x02).U16(1).U16(1)));
    sprite.Raw(Tag(1, Bytes{})).Raw(Tag(0, Bytes{}));
    m.Add(39, sprite);
    // The clip placed as "mc" with a blur (three passes, the reserved bits
    // set), a drop shadow and a glow.
    Body place;
    place.U16(0x0100 | 0x20 | 0x04 | 0x02).U16(1).U16(2).Translate(2000, 2000).Str("mc");
    place.U8(3);
    place.U8(kBlurFilterId).U32(0x40000).U32(0x28000).U8(3 << 3 | 0x07);
    place.U8(kDropShadowFilterId).U8(0x11).U8(0x22).U8(0x33).U8(0xFF).U32(0x40000).U32(0x40000).U32(0xC90F)
        .U32(0x60000).U16(0x100).U8(0x20 | 2);
    place.U8(kGlowFilterId).U8(0xFF).U8(0x80).U8(0x00).U8(0xFF).U32(0x20000).U32(0x20000).U16(0x200).U8(0x01);
    m.Add(70, place);
    Body actions;
    const std::vector<std::pair<int, std::string>> traced = {
        {0, "quality"}, {0, "blurX"}, {0, "blurY"}, {1, "color"}, {1, "quality"},
        {1, "distance"}, {2, "color"}, {2, "quality"}, {2, "blurX"},
    };
    for (const auto& [index, field] : traced) actions.Raw(TraceFilterField(index, field));
    actions.U8(0x96).U16(5).U8(0).Str("END").U8(0x26).U8(0);
    m.Add(12, actions).ShowFrame().End();
    const Bytes bytes = m.Build();

    // What the reader makes of it.
    CSwfReader reader;
    ASSERT_EQ(reader.ParseData(bytes.data(), bytes.size()), 1);
    const CSwfContainerNode& root = *reader.GetRoot();
    const CActionList& frame = *root.frames.at(0);
    const CPlaceObjectInfo* record = nullptr;
    for (const auto& placement : frame.placements)
        if (placement.record->characterId == 2) record = placement.record;
    ASSERT_TRUE(record);
    ASSERT_EQ(record->filters.size(), 3u);
    const auto& blur = dynamic_cast<const CBlurFilter&>(*record->filters[0]);
    const auto& shadow = dynamic_cast<const CDropShadowFilter&>(*record->filters[1]);
    const auto& glow = dynamic_cast<const CGlowFilter&>(*record->filters[2]);
    const std::vector<std::string> expected = {
        Text(blur.passes),           Text(blur.blurX / 65536.0),       Text(blur.blurY / 65536.0),
        RgbText(shadow.color),       Text(shadow.flags & 0x1F),        Text(shadow.distance / 65536.0),
        RgbText(glow.color),         Text(glow.flags & 0x1F),          Text(glow.blurX / 65536.0),
        "END",
    };
    EXPECT_EQ(blur.passes, 3);

    // What the player makes of it.
    const fs::path dir = fs::temp_directory_path() / ("swf_filters_player_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path movie = dir / "filters.swf";
    std::ofstream(movie, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    test_support::PlayOptions options;
    options.until = "END";
    std::string reason;
    const auto played = test_support::PlayMovies({movie}, options, reason);
    fs::remove_all(dir);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    EXPECT_EQ(played[0].traces, expected);
}

}  // namespace
