// Reads movies written by the SWF writer back with an independent parser
// (the npm package swf-parser under Node.js) and plays one in a real player.
// Both are skipped when the tools are not available on the machine.

#include <gtest/gtest.h>

#include "support/external_tools.h"
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Tessel/swf/writer/every_tag_movie.h"
#include "Tessel/swf/writer/swf_shape.h"

namespace {

namespace fs = std::filesystem;

// An empty path means that Node or the parser package could not be found. SetUp turns that into a
// skip before a movie is written.
fs::path ParserFolder() { return test_support::NodeReaders(); }

// The parsed movie as path -> value, or an empty map when parsing failed.
std::map<std::string, std::string> Parse(const fs::path& movie, std::string* errors) {
    // A failed parse gives an empty map, which callers must rule out before they look up values.
    // The parser's output goes to errors, which may be null when the caller does not need it.
    test_support::ParsedSwf read = test_support::ParseSwf(movie);
    if (!read.parsed) {
        if (errors) *errors = read.output;
        return {};
    }
    // A tag kept raw is one the parser could not interpret, so the writer's fields in it would go
    // unchecked. The check is not fatal and the values are still returned. The streamed message,
    // with its front() call, is evaluated only when the check fails, that is, when the list has an
    // element.
    EXPECT_TRUE(read.rawTags.empty()) << movie << ": swf-parser keeps " << read.rawTags.front() << " raw";
    // The member of a local struct is not moved implicitly on return, so without std::move the
    // whole map would be copied.
    return std::move(read.values);
}

// Runs each of its tests twice. The bool parameter is handed to SaveToFile as the compress flag,
// so the same expectations must hold for the plain and for the compressed form.
class SwfWriterReadBack : public ::testing::TestWithParam<bool> {
protected:
    // The tool check comes first, and m_dir is filled in only after it. A skipped test therefore
    // leaves m_dir empty and creates no folder.
    void SetUp() override {
        if (ParserFolder().empty()) TESSEL_MISSING_TOOL("node, npm or the swf-parser package");
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Tests within one process share the name, one after another.
        m_dir = fs::temp_directory_path() / ("swf_writer_read_back_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    // Google Test calls this even when SetUp skipped, hence the test for an empty m_dir. Setting
    // TESSEL_KEEP_SWF to any value, even an empty one, keeps the movies for inspection.
    void TearDown() override {
        if (!m_dir.empty() && !std::getenv("TESSEL_KEEP_SWF")) fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

// Expects each path to hold its value; reports every mismatch.
void ExpectValues(const std::map<std::string, std::string>& parsed,
                  std::initializer_list<std::pair<std::string, std::string>> expected) {
    // Values are compared as text in the parser's own spelling: 0.5 must be "0.5", and a field the
    // parser leaves unset is listed as "undefined". Paths that are not listed are not checked.
    for (const auto& [path, value] : expected) {
        const auto found = parsed.find(path);
        // A lookup with find lets one wrong path be reported and the rest still be compared, where
        // at() would throw and end the test.
        if (found == parsed.end()) {
            ADD_FAILURE() << path << " is missing, expected " << value;
        } else {
            EXPECT_EQ(found->second, value) << path;
        }
    }
}

// Ids come back from the helper as numbers, while the parsed map holds strings.
std::string N(int value) { return std::to_string(value); }

// Byte at index of a hex string.
int HexByte(const std::string& hex, std::size_t index) { return std::stoi(hex.substr(2 * index, 2), nullptr, 16); }

// Writes one movie that holds every tag the helper adds, then checks the parsed result tag by tag.
// The paths contain tag positions, so a tag inserted in the helper's movie shifts the index of all
// tags after it in the expectations below.
TEST_P(SwfWriterReadBack, EveryTagReadsBackAsWritten) {
    const bool compress = GetParam();
    CSwfMovie movie;
    // The returned ids are used in the expectations, so a reference such as a button's sound is
    // checked against the id the helper really got.
    const auto ids = tessel_test::AddEveryTag(movie, false);
    // The two runs use different names, so that with TESSEL_KEEP_SWF set the second does not
    // overwrite the first.
    const fs::path path = m_dir / (compress ? "cws.swf" : "fws.swf");
    // The size is in twips, 20 to a pixel, so 11000 x 8000 is 550 x 400 pixels. The rate is stored
    // as 8.8 fixed point, where 24.5 is exactly 6272 / 256 and reads back without rounding.
    // Compressed movies need version 6 or later, which 8 satisfies.
    ASSERT_TRUE(movie.SaveToFile(path, 11000, 8000, 24.5f, 8, compress));
    {
        // The signature is read from the file itself because the parsed values are the same for
        // both forms: a writer that ignored the compress flag would pass all the other checks.
        std::ifstream in(path, std::ios::binary);
        char signature[3] = {};
        in.read(signature, 3);
        // The array has no terminating zero, so the string is built with an explicit length. If
        // the file cannot be read, the zeroed array matches neither signature.
        EXPECT_EQ(std::string(signature, 3), compress ? "CWS" : "FWS");
    }
    std::string errors;
    const auto v = Parse(path, &errors);
    // This must be fatal: with an empty map each path below would be reported missing and the
    // later v.at() calls would throw. The message carries the parser's output.
    ASSERT_FALSE(v.empty()) << errors;

    // Ids are drawn in definition order from 1.
    EXPECT_EQ(ids.shape, 1);
    // The test uses sixteen ids, and the first and last being 1 and 16 shows that none was skipped
    // or drawn twice on the way. Tags that only refer to a character, such as DefineFontInfo or
    // DefineButtonSound, take no id of their own.
    EXPECT_EQ(ids.imported, 16);
    // The length of 36 covers top-level tags only, at indexes 0 to 35; the four tags inside the
    // sprite are counted under tags.20. The frame count of 2 matches the top-level ShowFrame tags
    // at 32 and 35.
    ExpectValues(v, {
        {"header.swfVersion", "8"}, {"header.frameCount", "2"}, {"header.frameRate", "24.5"},
        {"header.frameSize.xMin", "0"}, {"header.frameSize.xMax", "11000"},
        {"header.frameSize.yMin", "0"}, {"header.frameSize.yMax", "8000"},
        {"tags.length", "36"},
        {"tags.0.type", "FileAttributes"}, {"tags.0.useNetwork", "false"},
        {"tags.1.type", "SetBackgroundColor"},
        {"tags.1.color.r", "51"}, {"tags.1.color.g", "102"}, {"tags.1.color.b", "153"},
    });
    // DefineShape: solid fill, style change, straight and curved edges.
    ExpectValues(v, {
        {"tags.2.type", "DefineShape"}, {"tags.2.id", N(ids.shape)},
        {"tags.2.bounds.xMin", "0"}, {"tags.2.bounds.xMax", "2000"},
        {"tags.2.bounds.yMin", "0"}, {"tags.2.bounds.yMax", "1000"},
        {"tags.2.shape.initialStyles.fill.length", "1"},
        {"tags.2.shape.initialStyles.fill.0.type", "Solid"},
        {"tags.2.shape.initialStyles.fill.0.color.r", "255"}, {"tags.2.shape.initialStyles.fill.0.color.g", "0"},
        {"tags.2.shape.initialStyles.fill.0.color.a", "255"},
        {"tags.2.shape.initialStyles.line.length", "0"},
        {"tags.2.shape.records.length", "5"},
        {"tags.2.shape.records.0.type", "StyleChange"}, {"tags.2.shape.records.0.leftFill", "1"},
        {"tags.2.shape.records.0.moveTo.x", "0"}, {"tags.2.shape.records.0.moveTo.y", "0"},
        {"tags.2.shape.records.1.type", "Edge"},
        {"tags.2.shape.records.1.delta.x", "2000"}, {"tags.2.shape.records.1.delta.y", "0"},
        {"tags.2.shape.records.2.delta.x", "0"}, {"tags.2.shape.records.2.delta.y", "1000"},
        {"tags.2.shape.records.3.controlDelta.x", "-1000"}, {"tags.2.shape.records.3.controlDelta.y", "200"},
        {"tags.2.shape.records.3.delta.x", "-2000"}, {"tags.2.shape.records.3.delta.y", "0"},
        {"tags.2.shape.records.4.delta.x", "0"}, {"tags.2.shape.records.4.delta.y", "-1000"},
    });
    // The bitmaps: lossless (format 5), JPEG2, JPEG3 with its alpha offset, lossless2 (format 3).
    ExpectValues(v, {
        {"tags.3.type", "DefineBitmap"}, {"tags.3.id", N(ids.lossless)}, {"tags.3.mediaType", "image/x-swf-lossless1"},
        {"tags.3.width", "2"}, {"tags.3.height", "2"},
        {"tags.15.id", N(ids.jpeg2)}, {"tags.15.mediaType", "image/jpeg"}, {"tags.15.width", "8"},
        {"tags.15.height", "8"},
        {"tags.16.id", N(ids.jpeg3)}, {"tags.16.mediaType", "image/x-swf-jpeg3"}, {"tags.16.width", "8"},
        {"tags.17.id", N(ids.lossless2)}, {"tags.17.mediaType", "image/x-swf-lossless2"}, {"tags.17.width", "3"},
        {"tags.17.height", "2"},
    });
    // The 14 digits are 7 bytes: format 05, width 0200 and height 0200 in little-endian order,
    // both 2, and then 78da, the start of a zlib stream at best compression. A table size byte
    // written by mistake would push 78da out of place.
    EXPECT_EQ(v.at("tags.3.data").substr(0, 14), "050200020078da");  // format 5 has no table size
    // Here there are 8 bytes: format 03, width 0300, height 0200, the size byte 01, then the zlib
    // header. The size is stored as the number of colors minus one.
    EXPECT_EQ(v.at("tags.17.data").substr(0, 16), "03030002000178da");  // ColorTableSize 1 for 2 entries
    {
        const std::string& jpeg3 = v.at("tags.16.data");
        // The data starts with the alpha offset, a 32-bit little-endian number. Only its two low
        // bytes are read, which is enough for the helper's 8 pixel wide image but limits this
        // check to offsets below 65536. The shift binds tighter than the bitwise or, so the second
        // byte is shifted before the two are joined.
        const std::size_t alphaOffset = HexByte(jpeg3, 0) | HexByte(jpeg3, 1) << 8;
        // Digit 8 is byte 4, the first after the offset field. The JPEG part must open with a
        // start marker followed directly by an end marker, ahead of the image proper.
        EXPECT_EQ(jpeg3.substr(8, 8), "ffd8ffd9");
        // The offset counts from the end of its own 4-byte field. With an offset of 600 the alpha
        // data starts at byte 604, which is digit 1208; stepping back 4 digits to 1204 takes in
        // the last two JPEG bytes as well. An offset wrong by a single byte makes the comparison
        // fail.
        EXPECT_EQ(jpeg3.substr(2 * (4 + alphaOffset) - 4, 8), "ffd97801");  // EOI, then a level-1 zlib stream
    }
    // DefineShape2: bitmap fill and a line style; DefineShape3: gradient, RGBA line, new styles.
    ExpectValues(v, {
        {"tags.4.id", N(ids.shape2)},
        {"tags.4.shape.initialStyles.fill.0.type", "Bitmap"}, {"tags.4.shape.initialStyles.fill.0.bitmapId", N(ids.lossless)},
        {"tags.4.shape.initialStyles.fill.0.repeating", "false"},
        {"tags.4.shape.initialStyles.fill.0.matrix.scaleX", "20"}, {"tags.4.shape.initialStyles.fill.0.matrix.translateX", "100"},
        {"tags.4.shape.initialStyles.line.0.width", "20"}, {"tags.4.shape.initialStyles.line.0.fill.color.g", "128"},
        {"tags.4.shape.records.0.lineStyle", "1"}, {"tags.4.shape.records.0.moveTo.x", "100"},
        {"tags.4.shape.records.3.delta.x", "-400"}, {"tags.4.shape.records.3.delta.y", "-400"},
        {"tags.5.id", N(ids.shape3)},
        {"tags.5.bounds.xMin", "-20"}, {"tags.5.bounds.yMax", "1020"},
        {"tags.5.shape.initialStyles.fill.0.type", "LinearGradient"},
        {"tags.5.shape.initialStyles.fill.0.gradient.colors.length", "2"},
        {"tags.5.shape.initialStyles.fill.0.gradient.colors.1.ratio", "255"},
        {"tags.5.shape.initialStyles.fill.0.gradient.colors.1.color.b", "255"},
        {"tags.5.shape.initialStyles.fill.0.gradient.colors.1.color.a", "128"},
        {"tags.5.shape.initialStyles.fill.0.matrix.scaleX", "0.5"},
        {"tags.5.shape.initialStyles.fill.0.matrix.rotateSkew1", "-0.00152587890625"},
        {"tags.5.shape.initialStyles.fill.0.matrix.translateY", "500"},
        {"tags.5.shape.initialStyles.line.0.width", "40"}, {"tags.5.shape.initialStyles.line.0.fill.color.a", "200"},
        {"tags.5.shape.records.length", "9"},
        {"tags.5.shape.records.4.newStyles.fill.length", "3"},
        {"tags.5.shape.records.4.newStyles.fill.2.color.r", "9"},
        {"tags.5.shape.records.4.newStyles.fill.2.color.a", "12"},
        {"tags.5.shape.records.4.newStyles.line.0.width", "60"},
        {"tags.5.shape.records.4.newStyles.line.0.fill.color.a", "16"},
        // Read with the widths of the new group: fill 3 and line 1.
        {"tags.5.shape.records.5.rightFill", "3"}, {"tags.5.shape.records.5.lineStyle", "1"},
        {"tags.5.shape.records.5.moveTo.y", "1000"},
        {"tags.5.shape.records.8.delta.x", "-1000"}, {"tags.5.shape.records.8.delta.y", "1000"},
    });
    // Fonts and texts.
    ExpectValues(v, {
        {"tags.6.type", "DefineGlyphFont"}, {"tags.6.id", N(ids.font)}, {"tags.6.glyphs.length", "2"},
        {"tags.6.glyphs.1.records.0.moveTo.y", "-512"}, {"tags.6.glyphs.1.records.3.controlDelta.x", "-256"},
        {"tags.6.glyphs.1.records.4.delta.y", "-256"},
        {"tags.7.type", "DefineFontInfo"}, {"tags.7.fontId", N(ids.font)}, {"tags.7.fontName", "Tessel Mono"},
        {"tags.7.isAnsi", "true"}, {"tags.7.isBold", "true"}, {"tags.7.isItalic", "false"},
        {"tags.7.codeUnits.0", "65"}, {"tags.7.codeUnits.1", "66"},
        {"tags.8.type", "DefineFont"}, {"tags.8.id", N(ids.font2)}, {"tags.8.fontName", "Tessel Sans"},
        {"tags.8.isItalic", "true"}, {"tags.8.isBold", "false"}, {"tags.8.language", "1"},
        {"tags.8.glyphs.length", "2"}, {"tags.8.glyphs.1.records.0.moveTo.y", "-800"},
        {"tags.8.codeUnits.0", "65"}, {"tags.8.codeUnits.1", "19968"},
        {"tags.8.layout.ascent", "900"}, {"tags.8.layout.descent", "200"}, {"tags.8.layout.leading", "20"},
        {"tags.8.layout.advances.0", "1100"}, {"tags.8.layout.advances.1", "900"},
        {"tags.8.layout.bounds.1.yMin", "-800"}, {"tags.8.layout.kerning.length", "0"},
        {"tags.9.type", "DefineText"}, {"tags.9.id", N(ids.text)}, {"tags.9.bounds.yMin", "-240"},
        {"tags.9.records.length", "1"}, {"tags.9.records.0.fontId", N(ids.font2)},
        {"tags.9.records.0.fontSize", "240"}, {"tags.9.records.0.offsetX", "100"}, {"tags.9.records.0.offsetY", "200"},
        {"tags.9.records.0.color.a", "255"},
        {"tags.9.records.0.entries.0.index", "0"}, {"tags.9.records.0.entries.0.advance", "275"},
        {"tags.9.records.0.entries.1.index", "1"}, {"tags.9.records.0.entries.1.advance", "225"},
        {"tags.10.type", "DefineDynamicText"}, {"tags.10.id", N(ids.editText)}, {"tags.10.fontId", N(ids.font2)},
        {"tags.10.fontSize", "240"}, {"tags.10.color.r", "10"}, {"tags.10.color.b", "30"}, {"tags.10.maxLength", "40"},
        {"tags.10.align", "1"}, {"tags.10.marginLeft", "20"}, {"tags.10.marginRight", "40"}, {"tags.10.indent", "60"},
        {"tags.10.leading", "80"}, {"tags.10.variableName", "field"}, {"tags.10.text", "Hi there"},
        {"tags.10.wordWrap", "true"}, {"tags.10.multiline", "true"}, {"tags.10.border", "true"},
        {"tags.10.readonly", "false"}, {"tags.10.html", "false"}, {"tags.10.useGlyphFont", "true"}, {"tags.10.bounds.xMax", "2000"},
    });
    // Sounds.
    ExpectValues(v, {
        {"tags.11.type", "DefineSound"}, {"tags.11.id", N(ids.sound)}, {"tags.11.format", "3"},
        {"tags.11.soundRate", "5500"}, {"tags.11.soundSize", "16"}, {"tags.11.soundType", "0"},
        {"tags.11.sampleCount", "100"},
        {"tags.12.type", "StartSound"}, {"tags.12.soundId", N(ids.sound)}, {"tags.12.soundInfo.loopCount", "2"},
        {"tags.13.type", "SoundStreamHead"}, {"tags.13.streamFormat", "3"}, {"tags.13.streamSampleCount", "100"},
        {"tags.13.playbackSoundSize", "16"}, {"tags.13.streamSoundSize", "16"},
        {"tags.14.type", "SoundStreamBlock"},
    });
    // 100 mono samples of 16 bits are 200 bytes, so 400 hex digits, all zero for silence. A length
    // that disagreed with the sample count would show here.
    EXPECT_EQ(v.at("tags.11.data"), std::string(400, '0'));
    // The stream block carries the same 100 samples as its head announces, and nothing in front of
    // them.
    EXPECT_EQ(v.at("tags.14.data"), std::string(400, '0'));
    // Button with its records, condition actions and sound.
    ExpectValues(v, {
        {"tags.18.type", "DefineButton"}, {"tags.18.id", N(ids.button)}, {"tags.18.trackAsMenu", "false"},
        {"tags.18.records.length", "2"},
        {"tags.18.records.0.characterId", N(ids.shape)}, {"tags.18.records.0.depth", "1"},
        {"tags.18.records.0.stateUp", "true"}, {"tags.18.records.0.stateOver", "true"},
        {"tags.18.records.0.stateDown", "false"}, {"tags.18.records.0.stateHitTest", "false"},
        {"tags.18.records.1.characterId", N(ids.shape3)}, {"tags.18.records.1.stateHitTest", "true"},
        {"tags.18.records.1.matrix.translateX", "20"}, {"tags.18.records.1.colorTransform.greenMult", "0.5"},
        {"tags.18.records.1.colorTransform.redAdd", "10"}, {"tags.18.records.1.colorTransform.greenAdd", "-10"},
        {"tags.18.actions.length", "2"},
        {"tags.18.actions.0.conditions.overDownToOverUp", "true"},
        {"tags.18.actions.0.actions", "96050001000000409f01000100"},
        {"tags.18.actions.1.conditions.keyPress", "13"}, {"tags.18.actions.1.actions", "0700"},
        {"tags.19.type", "DefineButtonSound"}, {"tags.19.buttonId", N(ids.button)},
        {"tags.19.idleToOverUp.soundId", N(ids.sound)}, {"tags.19.overUpToIdle", "undefined"},
        {"tags.19.overUpToOverDown", "undefined"}, {"tags.19.overDownToOverUp", "undefined"},
    });
    // Sprite, video, assets.
    ExpectValues(v, {
        {"tags.20.type", "DefineSprite"}, {"tags.20.id", N(ids.sprite)}, {"tags.20.frameCount", "2"},
        {"tags.20.tags.length", "4"}, {"tags.20.tags.0.type", "PlaceObject"},
        {"tags.20.tags.0.characterId", N(ids.shape)}, {"tags.20.tags.1.type", "ShowFrame"},
        {"tags.20.tags.2.type", "RemoveObject"}, {"tags.20.tags.2.depth", "1"}, {"tags.20.tags.3.type", "ShowFrame"},
        {"tags.21.type", "DefineVideoStream"}, {"tags.21.id", N(ids.video)}, {"tags.21.frameCount", "1"},
        {"tags.21.width", "16"}, {"tags.21.codec", "2"},
        {"tags.22.type", "VideoFrame"}, {"tags.22.videoId", N(ids.video)}, {"tags.22.frame", "0"},
        {"tags.22.packet", "01020304"},
        {"tags.23.type", "ExportAssets"}, {"tags.23.assets.length", "1"}, {"tags.23.assets.0.id", N(ids.sprite)},
        {"tags.23.assets.0.name", "Clip"},
        {"tags.24.type", "ImportAssets"}, {"tags.24.url", "library.swf"}, {"tags.24.assets.0.id", N(ids.imported)},
        {"tags.24.assets.0.name", "Shared"},
    });
    // The frames: label, placements with transform, name and clip actions, DoAction.
    ExpectValues(v, {
        {"tags.25.type", "FrameLabel"}, {"tags.25.name", "start"},
        {"tags.26.type", "PlaceObject"}, {"tags.26.depth", "1"}, {"tags.26.isUpdate", "false"},
        {"tags.26.characterId", N(ids.shape)}, {"tags.26.matrix.translateX", "200"},
        {"tags.26.matrix.translateY", "300"}, {"tags.26.colorTransform.redAdd", "20"},
        {"tags.26.colorTransform.blueAdd", "40"}, {"tags.26.colorTransform.redMult", "1"}, {"tags.26.name", "box"},
        {"tags.27.characterId", N(ids.sprite)}, {"tags.27.name", "clip"}, {"tags.27.clipActions.length", "2"},
        {"tags.27.clipActions.0.events.load", "true"}, {"tags.27.clipActions.0.events.keyPress", "false"},
        {"tags.27.clipActions.0.actions", "0700"},
        {"tags.27.clipActions.1.events.keyPress", "true"}, {"tags.27.clipActions.1.events.load", "false"},
        {"tags.27.clipActions.1.keyCode", "13"}, {"tags.27.clipActions.1.actions", "960500006b6579002600"},
        {"tags.28.characterId", N(ids.button)}, {"tags.28.depth", "3"},
        {"tags.29.characterId", N(ids.text)}, {"tags.30.characterId", N(ids.editText)},
        {"tags.31.type", "DoAction"},
        {"tags.31.actions", "9617000068656c6c6f2066726f6d2074686520777269746572002600"},
        {"tags.32.type", "ShowFrame"},
        {"tags.33.type", "PlaceObject"}, {"tags.33.isUpdate", "true"}, {"tags.33.ratio", "7"},
        {"tags.33.characterId", "undefined"}, {"tags.33.matrix.translateX", "220"},
        {"tags.34.type", "RemoveObject"}, {"tags.34.depth", "5"},
        {"tags.35.type", "ShowFrame"},
    });
}

// Covers both sides of the limit: a bounds rectangle that is large but fits its field, and an edge
// that does not fit. The frame label behind the shape shows whether the parser is still in step.
TEST_P(SwfWriterReadBack, EmptyMovieAndOverflowingFields) {
    // Values too large for their fields are written as all ones, never as a
    // broken record: the parser still reads the movie and what follows.
    CSwfMovie movie;
    auto bounds = std::make_unique<CTwipsRect>();
    // A rectangle states its own bit width in 5 bits, so up to 31 bits per value. 200000 needs 19
    // with its sign and must read back unchanged.
    bounds->Set(-5, -5, 200000, 5);
    auto shape = std::make_unique<CSwfDefineShapeTag>(std::move(bounds));
    shape->AddSolidFill(std::make_unique<CSwfColor>(1, 2, 3));
    shape->NewStyleGroup();
    // This becomes record 0 of the shape, so the edge added next is the one found at records.1.
    shape->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, true, true, 0, 0, 1, 0, 0, nullptr,
                                                             nullptr));
    // A straight edge stores its width in 4 bits as the width minus 2, which gives 17 bits at most
    // and a range of -65536 to 65535. Writing 200000 with more bits than the field announces would
    // shift the end record and make the rest of the shape unreadable.
    shape->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(200000, 0));  // wider than 17 bits
    shape->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    movie.AddTag(std::move(shape));
    // The label's text is easy to recognize, so its return proves that the tag after the damaged
    // value still starts where the parser expects it.
    movie.AddTag(std::make_unique<CSwfFrameLabelTag>(std::make_unique<CSwfString>("after")));
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    const fs::path path = m_dir / "overflow.swf";
    // A frame size of zero is accepted and reads back as 0. Version 6 is the lowest that allows
    // the compressed form, which half of the runs use.
    ASSERT_TRUE(movie.SaveToFile(path, 0, 0, 12.0f, 6, GetParam()));
    std::string errors;
    const auto v = Parse(path, &errors);
    ASSERT_FALSE(v.empty()) << errors;
    // The count of 3 also shows that SaveToFile adds no tags of its own here: the list is exactly
    // what was passed to AddTag, in that order.
    ExpectValues(v, {
        {"header.frameSize.xMax", "0"}, {"header.frameRate", "12"}, {"header.swfVersion", "6"},
        {"tags.length", "3"}, {"tags.0.bounds.xMax", "200000"},
        {"tags.0.shape.records.1.delta.x", "-1"},  // 17 one bits, read as signed
        {"tags.1.type", "FrameLabel"}, {"tags.1.name", "after"}, {"tags.2.type", "ShowFrame"},
    });
}

// The name generator replaces the default suffixes with readable ones, so a run is listed as
// EveryTagReadsBackAsWritten/Cws, for example. Suffixes must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Compression, SwfWriterReadBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cws" : "Fws"; });

// Checks what a parser cannot: that a player accepts the movie and really runs its actions. It
// needs other tools than the read-back tests, so it stands outside their fixture and manages its
// own folder.
TEST(SwfWriterPlayer, PlaysWithoutWarningsAndTraces) {
    const fs::path dir = fs::temp_directory_path() / ("swf_writer_player_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> movies;
    // Both forms are written first and then played in one call, so the player's slow start is not
    // paid for by a separate call per form.
    for (bool compress : {false, true}) {
        CSwfMovie movie;
        tessel_test::AddEveryTag(movie, true);
        // The path is stored before saving because movies.back() is the target of the save below.
        movies.push_back(dir / (compress ? "player_cws.swf" : "player_fws.swf"));
        ASSERT_TRUE(movie.SaveToFile(movies.back(), 11000, 8000, 24.0f, 8, compress));
    }
    // A generous wait: the player starts slowly on a loaded machine.
    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 5000;
    // The simple actions' traces come last.
    const std::string last = std::string(tessel_test::kSimpleActionTrace) + "\n305";
    // Each movie gets its own entry, all alike. The text joins the marker and 305 with a line
    // break, the same two traces that the loop at the end looks for as neighbors.
    options.each.assign(movies.size(), {last, 0});
    const auto played = test_support::PlayMovies(movies, options, reason);
    // The folder goes before the checks because a skip or a fatal failure below leaves the
    // function at once. The results are already in memory, and the movie path is used only as a
    // label from here on.
    if (!std::getenv("TESSEL_KEEP_SWF")) fs::remove_all(dir);
    // No results at all count as a missing player and reason tells why. This has to come before
    // the size check, which would otherwise report a failure on a machine without the tool.
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    // Once something was played, both movies must have been: a partial result is a failure, not a
    // skip.
    ASSERT_EQ(played.size(), 2u);
    for (const auto& movie : played) {
        SCOPED_TRACE(movie.movie.string());
        EXPECT_TRUE(movie.loaded) << movie.error;
        // Comparing with an empty list instead of calling empty() makes a failure print the
        // problems themselves.
        EXPECT_EQ(movie.problems, std::vector<std::string>());
        EXPECT_NE(std::find(movie.traces.begin(), movie.traces.end(), tessel_test::kEveryTagTrace), movie.traces.end());
        const auto simple = std::find(movie.traces.begin(), movie.traces.end(), tessel_test::kSimpleActionTrace);
        // Fatal, because the next line steps past this iterator, which is not allowed at the end
        // of the list. The check after it guards simple[1] in the same way.
        ASSERT_NE(simple, movie.traces.end());
        ASSERT_NE(simple + 1, movie.traces.end());
        // Indexing the iterator gives the trace right after the marker, so 305 must follow it
        // directly and not merely occur somewhere.
        EXPECT_EQ(simple[1], "305");
    }
}

}  // namespace
