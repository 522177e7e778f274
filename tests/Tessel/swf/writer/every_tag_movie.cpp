/*
 * Builds a two-frame SWF movie out of the writer's tag classes and returns the character ids it
 * used. AddEveryTag first adds the definitions (shapes, bitmaps, fonts, text, sounds, a button, a
 * sprite) and then the frame tags that place them at numbered depths. An id is read from a tag
 * before the tag is moved into the movie, and later tags refer to it, so a definition has to come
 * before its users. Small helpers supply the rectangles, matrices, glyph outlines and raw action
 * bytes. With forPlayer set, the video and the import give way to a second action tag, generated
 * from simple actions, whose traces show their effect.
 */
#include "Tessel/swf/writer/every_tag_movie.h"

#include <cstring>
#include <deque>
#include <string>

#include "Tessel/swf/writer/swf_button.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/simple_action.h"
#include "Tessel/swf/writer/swf_text.h"

namespace tessel_test {
namespace {

// An 8 x 8 red baseline JPEG without its final EOI marker, which the JPEG
// tags add themselves.
const uint8_t kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x14, 0x14, 0x17, 0x14, 0x17, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x20,
    0x1e, 0x20, 0x21, 0x21, 0x21, 0x20, 0x20, 0x20, 0x20, 0x21, 0x21, 0x21, 0x24, 0x24, 0x24, 0x2a, 0x2a, 0x2a, 0x24,
    0x24, 0x24, 0x21, 0x21, 0x24, 0x24, 0x28, 0x28, 0x2a, 0x2a, 0x2e, 0x2f, 0x2e, 0x2b, 0x2b, 0x2a, 0x2b, 0x2f, 0x2f,
    0x32, 0x32, 0x32, 0x3c, 0x3c, 0x39, 0x39, 0x46, 0x46, 0x48, 0x56, 0x56, 0x67, 0xff, 0xc4, 0x00, 0x4c, 0x00, 0x01,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x01,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x07, 0x10, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11,
    0x08, 0x00, 0x08, 0x00, 0x08, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xff, 0xda, 0x00, 0x0c,
    0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8b, 0x00, 0x51, 0x7f, 0x7f};

// Coordinates are twips, 20 to a pixel, so Rect(0, 0, 2000, 1000) is 100 by 50 pixels.
std::unique_ptr<CTwipsRect> Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    auto rect = std::make_unique<CTwipsRect>();
    rect->Set(l, t, r, b);
    return rect;
}

// Both flags are false, so the matrix has no scale and no rotation part and the zeros after them
// do not count as factors. Translate(200, 300) moves by 10 and 15 pixels.
std::unique_ptr<CSwfMatrix> Translate(int32_t x, int32_t y) {
    auto m = std::make_unique<CSwfMatrix>();
    m->Set(false, 0, 0, false, 0, 0, x, y);
    return m;
}

// Factors are fixed point with 256 as 1.0. Both flags are off as well, so neither factors nor
// offsets are in force.
std::unique_ptr<CSwfColorTransform> IdentityTransform() {
    return std::make_unique<CSwfColorTransform>(false, false, 256, 256, 256, 256, 0, 0, 0, 0);
}

// Draws a closed outline above the baseline, where y is negative. For size 1024 it runs from (0,
// -1024) to (1024, -1024) and (1024, 0), curves to (0, -512) and rises back to (0, -1024). The
// size must be even: the halves are integer divisions, and an odd size would leave the path one
// unit open.
std::unique_ptr<CSwfShape> SquareGlyph(int32_t size) {
    auto glyph = std::make_unique<CSwfShape>();
    glyph->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, true, true, 0, -size, 1, 0, 0,
                                                             nullptr, nullptr));
    glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(size, 0));
    glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, size));
    glyph->AddRecord(std::make_unique<CSwfCurvedEdgeRecord>(-size / 2, 0, -size / 2, -size / 2));
    glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, -size / 2));
    glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    return glyph;
}

// Push of one string, then an action of one code byte (Trace is 0x26).
std::vector<uint8_t> PushAndCall(const std::string& text, uint8_t code, bool end) {
    // The length counts the type byte, the text and its terminating zero, hence size + 2. "key"
    // gives 96 05 00 00, the three letters, 00 and then the code. The high length byte is fixed at
    // zero, so the text may have at most 253 characters.
    std::vector<uint8_t> bytes = {0x96, static_cast<uint8_t>(text.size() + 2), 0, 0};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    bytes.push_back(code);
    // A zero byte ends an action list. Ask for it when these bytes are the whole list, and leave
    // it off when more actions follow.
    if (end) bytes.push_back(0);
    return bytes;
}

}  // namespace

// Appends to whatever the movie already holds. The order of the calls is the order of the tags in
// the file, so new definitions belong above the sprite, button or placement that uses them.
EveryTagIds AddEveryTag(CSwfMovie& movie, bool forPlayer) {
    // Zeroed, so an id that is skipped below reads as 0. With forPlayer set that holds for video
    // and imported.
    EveryTagIds ids{};
    // FileAttributes: no flags (ActionScript 1 and 2, local access).
    static const uint8_t fileAttributes[4] = {0, 0, 0, 0};
    // FileAttributes has to be the first tag of a file from SWF 8 on, so nothing may be added
    // before it. The byte array is static because a generic tag refers to its bytes until the
    // movie is written.
    movie.AddTag(std::make_unique<CSwfGenericTag>(69, 4, fileAttributes, false, 0));
    movie.AddTag(std::make_unique<CSwfSetBackgroundColorTag>(std::make_unique<CSwfColor>(0x33, 0x66, 0x99)));

    // DefineShape: one solid fill, straight and curved edges.
    auto shape = std::make_unique<CSwfDefineShapeTag>(Rect(0, 0, 2000, 1000));
    // Taken now because the pointer is empty once the shape has been moved into the movie. The
    // same pattern repeats for the definitions below.
    ids.shape = shape->GetCharacterId();
    shape->AddSolidFill(std::make_unique<CSwfColor>(255, 0, 0));
    shape->NewStyleGroup();
    // Of the five flags, the last two are set here: choose fill 0 and move the pen. Style numbers
    // count from 1 and 0 means no style, so this picks the red fill and no line.
    shape->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, true, true, 0, 0, 1, 0, 0, nullptr,
                                                             nullptr));
    shape->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(2000, 0));
    shape->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, 1000));
    // The control point is relative to the pen and the end point is relative to the control point.
    // From (2000, 1000) the two offsets lead to (0, 1000), and the next edge closes the path at
    // (0, 0).
    shape->AddRecord(std::make_unique<CSwfCurvedEdgeRecord>(-1000, 200, -1000, -200));
    shape->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, -1000));
    shape->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    movie.AddTag(std::move(shape));

    // DefineBitsLossless: 2 x 2 pixels of 32 bits.
    static const uint8_t argb[16] = {0xFF, 255, 0, 0, 0xFF, 0, 255, 0, 0xFF, 0, 0, 255, 0xFF, 255, 255, 255};
    // A 32-bit bitmap needs no colour table, so the table size is 0 and its pointer null. The
    // pixel data is 2 x 2 x 4 = 16 bytes with the alpha byte first: red, green, blue, white.
    auto lossless = std::make_unique<CSwfDefineBitsLosslessTag>(CSwfDefineBitsLosslessTag::Rgb32, 2, 2, 0, nullptr,
                                                                argb, false);
    ids.lossless = lossless->GetCharacterId();
    movie.AddTag(std::move(lossless));

    // DefineShape2: a clipped bitmap fill and a line style, a general edge.
    auto shape2 = std::make_unique<CSwfDefineShape2Tag>(Rect(90, 90, 510, 510));
    ids.shape2 = shape2->GetCharacterId();
    auto bitmapMatrix = std::make_unique<CSwfMatrix>();
    // Bitmap fills measure in twips, so a bitmap pixel would be a twentieth of a screen pixel
    // without scaling. 20 << 16 is 20.0 in 16.16 fixed point and restores full size. The offset of
    // 100 puts the bitmap at the corner where the outline starts.
    bitmapMatrix->Set(true, 20 << 16, 20 << 16, false, 0, 0, 100, 100);
    // The fill names the bitmap by its id, so the lossless tag has to be in the movie already.
    shape2->AddFillStyle(std::make_unique<CSwfBitmapFill>(false, ids.lossless, std::move(bitmapMatrix)));
    shape2->AddLineStyle(20, std::make_unique<CSwfColor>(0, 128, 0));
    shape2->NewStyleGroup();
    shape2->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, false, true, true, 100, 100, 1, 0, 1,
                                                              nullptr, nullptr));
    shape2->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(400, 0));
    shape2->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, 400));
    // Neither offset is zero, so this edge cannot use the short horizontal or vertical form that
    // the two before it can. It also closes the triangle at (100, 100).
    shape2->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(-400, -400));
    shape2->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    movie.AddTag(std::move(shape2));

    // DefineShape3: a linear gradient, an RGBA line, then a new style group.
    auto shape3 = std::make_unique<CSwfDefineShape3Tag>(Rect(-20, -20, 1020, 1020));
    ids.shape3 = shape3->GetCharacterId();
    auto gradient = std::make_unique<CSwfGradient>();
    // Stops run from ratio 0 to 255. The alpha falls from 255 to 128 along the way, which needs
    // DefineShape3, as the earlier shape tags store colours without alpha.
    gradient->Add(std::make_unique<CSwfGradientRecord>(0, std::make_unique<CSwfColor>(255, 0, 0, 255)));
    gradient->Add(std::make_unique<CSwfGradientRecord>(255, std::make_unique<CSwfColor>(0, 0, 255, 128)));
    auto gradientMatrix = std::make_unique<CSwfMatrix>();
    // 1 << 15 is 0.5 in 16.16 fixed point, and the skews of 100 and -100 are tiny but make the
    // matrix carry its rotation part. The gradient is defined on a square 32768 twips wide, so at
    // half scale it is still 16384 wide, centred on the shape at (500, 500).
    gradientMatrix->Set(true, 1 << 15, 1 << 15, true, 100, -100, 500, 500);
    shape3->AddFillStyle(std::make_unique<CSwfGradientFill>(true, std::move(gradientMatrix), std::move(gradient)));
    shape3->AddLineStyleRGBA(40, std::make_unique<CSwfColor>(0, 0, 0, 200));
    shape3->NewStyleGroup();
    shape3->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, false, true, true, 0, 0, 1, 0, 1, nullptr,
                                                              nullptr));
    shape3->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(1000, 0));
    shape3->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, 1000));
    shape3->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(-1000, -1000));
    // New style arrays replace the ones in force, and numbering starts again at 1. With three
    // fills the highest index, 3, needs two bits where the first group's single fill needed one,
    // so the index width has to change in mid shape.
    auto newFills = std::make_unique<CSwfFillStyleArray>();
    newFills->Add(std::make_unique<CSwfSolidFill>(std::make_unique<CSwfColor>(1, 2, 3, 4)));
    newFills->Add(std::make_unique<CSwfSolidFill>(std::make_unique<CSwfColor>(5, 6, 7, 8)));
    newFills->Add(std::make_unique<CSwfSolidFill>(std::make_unique<CSwfColor>(9, 10, 11, 12)));
    auto newLines = std::make_unique<CSwfLineStyleArray>();
    newLines->Add(std::make_unique<CSwfLineStyle>(60, std::make_unique<CSwfColor>(13, 14, 15, 16)));
    // Only the new-styles flag is set. This record brings in the arrays and selects nothing from
    // them.
    shape3->AddRecord(std::make_unique<CSwfStyleChangeRecord>(true, false, false, false, false, 0, 0, 0, 0, 0,
                                                              std::move(newFills), std::move(newLines)));
    shape3->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, true, true, false, true, 0, 1000, 0, 3, 1,
                                                              nullptr, nullptr));
    shape3->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(1000, 0));
    shape3->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(0, -1000));
    shape3->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(-1000, 1000));
    shape3->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    movie.AddTag(std::move(shape3));

    // DefineFont with DefineFontInfo.
    auto font = std::make_unique<CSwfDefineFontTag>();
    ids.font = font->GetCharacterId();
    // Glyphs are known by position: this one is glyph 0 and the next glyph 1. The codes 'A' and
    // 'B' of the font info below pair with them in that order, so both lists must keep the same
    // length and order.
    font->AddGlyph(SquareGlyph(1024));
    font->AddGlyph(SquareGlyph(512));
    movie.AddTag(std::move(font));
    auto info = std::make_unique<CSwfDefineFontInfoTag>("Tessel Mono", ids.font, SwfFontEncoding::Ansi, false, true);
    info->AddCode('A');
    info->AddCode('B');
    movie.AddTag(std::move(info));

    // DefineFont2 with wide codes and layout.
    auto font2 = std::make_unique<CSwfDefineFont2Tag>("Tessel Sans", SwfFontEncoding::Ansi, true, false, 900, 200, 20, 1);
    ids.font2 = font2->GetCharacterId();
    font2->AddGlyph(SquareGlyph(1024), 'A', 1100, Rect(0, -1024, 1024, 0));
    // 0x4E00 does not fit in one byte, which is why this font needs wide codes. Codes in a
    // DefineFont2 table go in ascending order, so 'A' comes first.
    font2->AddGlyph(SquareGlyph(800), 0x4E00, 900, Rect(0, -800, 800, 0));
    movie.AddTag(std::move(font2));

    // DefineText2 in the DefineFont2 font.
    auto text = std::make_unique<CSwfDefineTextTag>(Rect(0, -240, 600, 40), std::make_unique<CSwfMatrix>());
    ids.text = text->GetCharacterId();
    text->AddRecord(std::make_unique<CSwfTextStyleRecord>(true, true, true, true, ids.font2, 240,
                                                          std::make_unique<CSwfColor>(0, 0, 0, 255), 100, 200));
    auto glyphs = std::make_unique<CSwfGlyphRecord>();
    // Glyphs are named by their index in the font, not by character code, and carry their own
    // advances in twips. Index 1 is therefore the 0x4E00 glyph.
    glyphs->AddGlyph(0, 275);
    glyphs->AddGlyph(1, 225);
    text->AddRecord(std::move(glyphs));
    movie.AddTag(std::move(text));

    // DefineEditText with font outlines, colour, length, layout and text.
    auto edit = std::make_unique<CSwfDefineEditTextTag>(
        Rect(0, 0, 2000, 400), true, true, true, false, false, true, true, true, true, false, true, false, true,
        false, ids.font2, 240, std::make_unique<CSwfColor>(10, 20, 30, 255), 40, 1, 20, 40, 60, 80,
        std::make_unique<CSwfString>("field"), std::make_unique<CSwfString>("Hi there"));
    ids.editText = edit->GetCharacterId();
    movie.AddTag(std::move(edit));

    // DefineSound: 100 samples of 16-bit little-endian silence at 5.5 kHz.
    auto sound = std::make_unique<CSwfDefineSoundTag>();
    ids.sound = sound->GetCharacterId();
    // These four fields are codes, not quantities: rate 0 stands for 5.5 kHz, size 1 for 16 bits
    // and type 0 for mono.
    sound->format = 3;
    sound->rate = 0;
    sound->size = 1;
    sound->type = 0;
    sound->sampleCount = 100;
    // 100 samples of two bytes in one channel make 200 bytes. Change sampleCount, size or type and
    // this length has to follow.
    sound->soundData.assign(200, 0);
    movie.AddTag(std::move(sound));
    movie.AddTag(std::make_unique<CSwfStartSoundTag>(
        ids.sound, std::make_unique<CSwfSoundInfo>(0, false, true, false, false, 0, 0, 2, nullptr)));
    // The head has to precede the stream blocks, because it tells how their bytes are to be read.
    // The block after it again holds 200 bytes for 100 samples.
    movie.AddTag(std::make_unique<CSwfSoundStreamHead2Tag>(0x02, 3, 1, 0, 100, 0));
    movie.AddTag(std::make_unique<CSwfSoundStreamBlockTag>(std::vector<uint8_t>(200, 0)));

    // The JPEG tags; DefineBitsJPEG3 with an alpha plane deflated at level 1.
    auto jpeg2 = std::make_unique<CSwfDefineBitsJpeg2Tag>(kJpeg, static_cast<int32_t>(sizeof kJpeg), true);
    ids.jpeg2 = jpeg2->GetCharacterId();
    movie.AddTag(std::move(jpeg2));
    // One alpha byte for each of the 8 x 8 pixels of the JPEG, about half opaque. The count must
    // match the image, and the tag takes the plane in packed form, so it is compressed first.
    std::vector<uint8_t> alpha(64, 0x80), packedAlpha;
    SwfCompress(alpha.data(), alpha.size(), 1, packedAlpha);
    auto jpeg3 = std::make_unique<CSwfDefineBitsJpeg3Tag>(kJpeg, static_cast<int32_t>(sizeof kJpeg), packedAlpha.data(),
                                                          static_cast<int32_t>(packedAlpha.size()));
    ids.jpeg3 = jpeg3->GetCharacterId();
    movie.AddTag(std::move(jpeg3));

    // DefineBitsLossless2: 3 x 2 colour-mapped pixels, two RGBA entries, rows padded to 4.
    static const uint8_t table[8] = {255, 0, 0, 255, 0, 0, 255, 128};
    // The width of 3 is padded to 4, so the rows are 0 1 0 and 1 0 1, each with one filler byte,
    // and two rows make 8 bytes.
    static const uint8_t indices[8] = {0, 1, 0, 0, 1, 0, 1, 0};
    auto lossless2 =
        std::make_unique<CSwfDefineBitsLosslessTag>(CSwfDefineBitsLosslessTag::ColorMapped8, 3, 2, 2, table, indices);
    ids.lossless2 = lossless2->GetCharacterId();
    movie.AddTag(std::move(lossless2));

    // DefineButton2 with two condition actions, and its sounds.
    auto button = std::make_unique<CSwfDefineButton2Tag>(0);
    ids.button = button->GetCharacterId();
    // The four state flags here and in the next record are exact opposites, so in any button state
    // one of the two shapes applies and not both.
    button->AddRecord(std::make_unique<CSwfButtonRecord>(false, false, true, true, ids.shape, 1, Translate(0, 0),
                                                         IdentityTransform()));
    // Both flags are on, so offsets and factors both take part. The factor 128 halves its channel,
    // and -10 makes a negative offset go through the writer.
    button->AddRecord(std::make_unique<CSwfButtonRecord>(true, true, false, false, ids.shape3, 2, Translate(20, 20),
                                                         std::make_unique<CSwfColorTransform>(
                                                             true, true, 256, 128, 256, 256, 10, -10, 0, 0)));
    auto release = std::make_unique<CSwfButtonCondAction>();
    release->SetCondition(0x0008);  // OverDownToOverUp
    // The frame number has to be on the stack before GotoFrame2 takes it off. The argument 1 of
    // that action asks to go on playing from there.
    release->AddAction(std::make_unique<CSwfActionPush>(SwfFloatBits(2.0f)));
    release->AddAction(std::make_unique<CSwfActionGotoFrame2>(1));
    auto key = std::make_unique<CSwfButtonCondAction>();
    // The key code sits in the upper seven bits of the condition word, above the nine transition
    // bits: 13 << 9 is 0x1A00.
    key->SetCondition(13 << 9);  // KeyPress of Enter
    key->AddAction(std::make_unique<CSwfActionStop>());
    button->AddCondAction(std::move(release));
    button->AddCondAction(std::move(key));
    movie.AddTag(std::move(button));
    // A button sound tag has four slots for mouse transitions, and id 0 with no sound info leaves
    // a slot silent. Here the second slot is filled, the one for the pointer entering the button.
    movie.AddTag(std::make_unique<CSwfDefineButtonSoundTag>(
        ids.button, 0, nullptr, ids.sound,
        std::make_unique<CSwfSoundInfo>(0, false, false, false, false, 0, 0, 0, nullptr), 0, nullptr, 0, nullptr));

    // DefineSprite: place, show, remove, show.
    auto sprite = std::make_unique<CSwfDefineSpriteTag>();
    ids.sprite = sprite->GetCharacterId();
    // A sprite has a display list of its own, so depth 1 here does not clash with depth 1 of the
    // main timeline. The shape is visible in the sprite's first frame and gone in its second.
    sprite->AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, 1, ids.shape, Translate(0, 0),
                                                         nullptr, 0, nullptr, 0));
    sprite->AddTag(std::make_unique<CSwfShowFrameTag>());
    sprite->AddTag(std::make_unique<CSwfRemoveObject2Tag>(1));
    sprite->AddTag(std::make_unique<CSwfShowFrameTag>());
    movie.AddTag(std::move(sprite));

    if (!forPlayer) {
        auto video = std::make_unique<CSwfDefineVideoStreamTag>(1, 16, 16, 0, 2);
        ids.video = video->GetCharacterId();
        movie.AddTag(std::move(video));
        movie.AddTag(std::make_unique<CSwfVideoFrameTag>(ids.video, 0, std::vector<uint8_t>{1, 2, 3, 4}));
    }
    movie.AddTag(std::make_unique<CSwfExportAssetsTag>(ids.sprite, "Clip"));
    if (!forPlayer) {
        // An import defines no character in this movie that could supply an id, so one is drawn
        // from the shared counter to keep it distinct.
        ids.imported = CSwfTag::NextCharacterId();
        movie.AddTag(std::make_unique<CSwfImportAssetsTag>(ids.imported, "Shared", "library.swf"));
    }

    // Frame 1: label, placements (one with clip actions), a traced DoAction.
    movie.AddTag(std::make_unique<CSwfFrameLabelTag>(std::make_unique<CSwfString>("start")));
    // The name "box" matters: the transform built for the player and the trace after it find the
    // clip by that name.
    movie.AddTag(std::make_unique<CSwfPlaceObject2Tag>(
        false, false, true, false, 1, ids.shape, Translate(200, 300),
        std::make_unique<CSwfColorTransform>(true, false, 0, 0, 0, 0, 20, 30, 40, 0), 0,
        std::make_unique<CSwfString>("box"), 0));
    // Held back in a variable, since the clip actions must be attached before the tag is moved
    // into the movie.
    auto place = std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, 2, ids.sprite, Translate(4000, 400),
                                                       nullptr, 0, std::make_unique<CSwfString>("clip"), 0);
    auto onLoad = std::make_unique<CSwfClipActionRecord>();
    onLoad->SetEventFlags(0x01);
    // Stops the sprite on its first frame. Without this it would run on into its empty second
    // frame and loop.
    onLoad->AddAction(std::make_unique<CSwfActionStop>());
    auto onKey = std::make_unique<CSwfClipActionRecord>();
    onKey->SetEventFlags(CSwfClipActionRecord::kClipEventKeyPress);
    // A key press event needs its key as well as its flag. 13 is Enter.
    onKey->SetKeyCode(13);
    const auto trace = PushAndCall("key", 0x26, true);
    onKey->AddAction(std::make_unique<CSwfActionBytes>(static_cast<uint16_t>(trace.size()), trace.data()));
    // The raw bytes already finish with the zero that ends an action list, so the record is told
    // not to count on another. The load handler above holds no end action and leaves the flag
    // alone.
    onKey->actionsEndThemselves = true;
    place->AddClipAction(std::move(onLoad));
    place->AddClipAction(std::move(onKey));
    movie.AddTag(std::move(place));
    movie.AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, 3, ids.button, Translate(400, 4000),
                                                       nullptr, 0, nullptr, 0));
    movie.AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, 4, ids.text, Translate(400, 6000),
                                                       nullptr, 0, nullptr, 0));
    movie.AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, false, true, false, 5, ids.editText,
                                                       Translate(4000, 6000), nullptr, 0, nullptr, 0));
    // Static, because the generic tag keeps referring to these bytes after the function has
    // returned.
    static const std::vector<uint8_t> doAction = PushAndCall(kEveryTagTrace, 0x26, true);
    movie.AddTag(std::make_unique<CSwfGenericTag>(12, static_cast<int32_t>(doAction.size()), doAction.data(), false, 0));
    if (forPlayer) {
        // Simple actions: a variable set inside tellTarget inside
        // ifFrameLoaded, and a transform that sets the _x of the clip named
        // "box" and adds to it; the results are traced.
        CIfFrameLoadedAction loaded;
        // Frames count from 1 here. The code runs in frame 1, which is loaded by then, so the
        // block is not skipped.
        loaded.frame = 1;
        auto tell = std::make_unique<CTellTargetAction>();
        // The target "this" changes no timeline, so v is set on the main timeline, where the trace
        // below looks for it.
        tell->target = "this";
        auto variable = std::make_unique<CSetVariableAction>();
        variable->name = "v";
        variable->text = kSimpleActionTrace;
        tell->InsertChild(std::move(variable), false, nullptr);
        loaded.InsertChild(std::move(tell), false, nullptr);
        CTransformAction transform;
        transform.target = "this.box";
        // Entries apply in order: _x, property 0, is set to 300, and the addition then reads it
        // back and stores 305.
        transform.entries = {{0, CTransformAction::Set, 300}, {0, CTransformAction::Add, 5}};
        CSwfActionList records;
        // BuildActions appends to the list, so the variable's records come before the transform's
        // when both are written out.
        loaded.BuildActions(records);
        transform.BuildActions(records);
        CSwfStream code;
        for (auto& record : records) record->Write(code);
        // Length 3 covers the type byte, the letter and its terminator. 0x1C replaces the name on
        // the stack with the variable's value, and 0x26 traces it.
        for (int b : {0x96, 3, 0, 0, int('v'), 0, 0x1C, 0x26}) code.WriteByte(b);  // trace(v)
        for (int b : {0x96, 5, 0, 0, int('b'), int('o'), int('x'), 0}) code.WriteByte(b);  // trace(box._x)
        // Pushes property 0 as a float, a type byte and four value bytes, on top of "box". 0x22
        // fetches that property, 0x26 traces it, and the last zero ends the list.
        for (int b : {0x96, 5, 0, 1, 0, 0, 0, 0, 0x22, 0x26, 0}) code.WriteByte(b);
        // The tag references its bytes until the movie is written.
        static std::deque<std::vector<uint8_t>> keep;
        // A deque does not move its earlier elements when it grows, so tags of a movie made by a
        // previous call still point at valid bytes.
        keep.emplace_back(static_cast<std::size_t>(code.GetSize()));
        code.CopyTo(keep.back().data());
        movie.AddTag(std::make_unique<CSwfGenericTag>(12, static_cast<int32_t>(keep.back().size()), keep.back().data(),
                                                      false, 0));
    }
    // Ends frame 1. The placements above appear together, and its actions run with the clips
    // already in place.
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());

    // Frame 2: move with a ratio, remove.
    movie.AddTag(std::make_unique<CSwfPlaceObject2Tag>(false, true, false, true, 1, 0, Translate(220, 320), nullptr, 7,
                                                       nullptr, 0));
    // Removal goes by depth alone, and depth 5 holds the edit field. The move before it works the
    // same way: it gives no character and changes what sits at depth 1.
    movie.AddTag(std::make_unique<CSwfRemoveObject2Tag>(5));
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    return ids;
}

}  // namespace tessel_test
