/*
 * SetUp points the shared CSerializeContext at the fixture's library, and the Add makers hand each
 * element to that library and return a plain pointer, valid as long as the library keeps it. Tests
 * place those elements on the main timeline, by hand or through MakeEveryKind. To check a written
 * movie, ReadMovie unpacks the file and steps over its header, and SplitTags cuts the rest into
 * tags, descending into sprites. TearDown drops the timeline first and then gives the context its
 * own library back.
 */
#pragma once
// Helpers of the movie builder tests: a fresh serialization context with a
// library of the test's own, makers of every element kind, and a plain tag
// splitter for the movies the builder writes (FWS or CWS), so that tests can
// check tag order and bytes without the builder's own code.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/swf/writer/swf_tags.h"

namespace builder_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One tag of a movie; a sprite's tags are in its children.
struct Tag {
    std::uint16_t code = 0;
    Bytes body;
    std::vector<Tag> children;

    // Reads a little-endian value at a byte offset. An offset without two bytes left gives 0, so a
    // body that is too short looks like a zero field.
    std::uint16_t U16(std::size_t at) const { return at + 1 < body.size() ? body[at] | body[at + 1] << 8 : 0; }
    // The character id of a definition (its first two bytes).
    std::uint16_t Id() const { return U16(0); }
};

struct Movie {
    // Stays false unless the header could be read and the tag list, sprites included, ended with
    // an End tag. Other fields may already be set when it is false.
    bool ok = false;
    char signature = 0;
    std::uint8_t version = 0;
    std::uint16_t frameCount = 0;
    std::vector<Tag> tags;
};

// Cuts data into tags from offset at up to the End tag, which is not added to the result. The
// function only ever clears ok, so the caller has to set it to true beforehand. On damaged data
// the tags split so far are returned.
inline std::vector<Tag> SplitTags(const Bytes& data, std::size_t at, bool& ok) {
    std::vector<Tag> tags;
    while (at + 2 <= data.size()) {
        // The upper ten bits are the code and the lower six the length: bytes 43 02 form 0x0243,
        // which is code 9 with 3 bytes of body. A length of 0x3F means that the real one follows
        // in 32 bits.
        const std::uint16_t header = data[at] | data[at + 1] << 8;
        at += 2;
        std::uint32_t length = header & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > data.size()) return ok = false, tags;
            length = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t(data[at + 3]) << 24;
            at += 4;
        }
        // Compared with the bytes left, which cannot wrap because at is within the data here;
        // adding a huge length to at might.
        if (length > data.size() - at) return ok = false, tags;
        Tag tag;
        tag.code = header >> 6;
        tag.body.assign(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + length));
        at += length;
        if (tag.code == 0) return tags;
        // A sprite body starts with a two-byte id and a two-byte frame count, so its own tags
        // begin at offset 4. Passing ok on makes a broken sprite mark the whole movie as broken.
        if (tag.code == 39 && tag.body.size() >= 4) tag.children = SplitTags(tag.body, 4, ok);
        tags.push_back(std::move(tag));
    }
    // Reached only when the data runs out before an End tag.
    ok = false;
    return tags;
}

// Reads a movie file into a Movie, inflating it first when the signature starts with C; any other
// signature is taken as uncompressed. Each early return leaves ok false.
inline Movie ReadMovie(const fs::path& path) {
    Movie movie;
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 8) return movie;
    movie.signature = char(file[0]);
    movie.version = file[3];
    const std::uint32_t length = file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t(file[7]) << 24;
    // The first 8 bytes are never compressed, so they are copied and the inflated rest goes behind
    // them.
    Bytes data(file.begin(), file.begin() + 8);
    if (movie.signature == 'C') {
        // The length in the header counts the uncompressed movie including these 8 bytes. The
        // lower bound keeps size() - 8 from wrapping when the field holds less.
        data.resize(std::max<std::uint32_t>(length, 8));
        uLongf size = data.size() - 8;
        if (uncompress(data.data() + 8, &size, file.data() + 8, uLong(file.size() - 8)) != Z_OK) return movie;
        // uncompress has replaced size with the number of bytes it really produced.
        data.resize(8 + size);
    } else {
        data = file;
    }
    if (data.size() < 9) return movie;
    const int bits = data[8] >> 3;
    // The frame rectangle is a 5-bit width followed by four fields of that width, rounded up to
    // whole bytes: a width of 15 gives 65 bits and so 9 bytes.
    const std::size_t rectBytes = (5 + 4 * std::size_t(bits) + 7) / 8;
    // Two bytes of frame rate and two of frame count follow the rectangle, so the count is in the
    // last two bytes before the tags.
    const std::size_t at = 8 + rectBytes + 4;
    if (at > data.size()) return movie;
    movie.frameCount = data[at - 2] | data[at - 1] << 8;
    // Must be set before the split, which can only clear it.
    movie.ok = true;
    movie.tags = SplitTags(data, at, movie.ok);
    return movie;
}

// Indices of the tags with the code.
inline std::vector<std::size_t> Find(const std::vector<Tag>& tags, std::uint16_t code) {
    // Looks at the given list only, in file order. Tags inside a sprite are found by passing its
    // children instead.
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (tags[i].code == code) found.push_back(i);
    return found;
}

inline std::size_t Count(const std::vector<Tag>& tags, std::uint16_t code) { return Find(tags, code).size(); }

// Each test starts with a fresh context at format 2.60 whose current library
// is the fixture's own.
class BuilderTest : public testing::Test {
protected:
    void SetUp() override {
        // The id counter and the context outlive a single test, so both are renewed here;
        // otherwise ids and settings would depend on which tests ran before.
        CSwfTag::ResetCharacterId();
        CSerializeContext::FreeInstance();
        CSerializeContext* context = CSerializeContext::Instance();
        context->majorVersion = 2;
        context->minorVersion = 60;
        // Remembered so that TearDown can put it back before the context is freed.
        m_ownLibrary = context->currentLibrary;
        context->currentLibrary = &library;
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterised tests contain slashes, which would turn into subdirectories.
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("movie_builder_" + std::to_string(::getpid()) + "_" + name);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The timeline's placements point at library elements, so it goes first, while the library
        // is still the current one.
        main.reset();
        // Without this the context would be freed while still pointing at a library that belongs
        // to the fixture.
        CSerializeContext::Instance()->currentLibrary = m_ownLibrary;
        CSerializeContext::FreeInstance();
        // With TESSEL_KEEP_SWF set, the directory stays behind so that the written movies can be
        // inspected.
        if (!std::getenv("TESSEL_KEEP_SWF")) fs::remove_all(dir);
    }

    template <typename T>
    T* Add(std::unique_ptr<T> element) {
        // The pointer is taken before the move, after which element is empty. The library owns the
        // object, so callers must not delete it.
        T* raw = element.get();
        library.Add(std::move(element), true);
        return raw;
    }

    // A red rectangle of w by h twips (DefineShape version 1).
    CShapeElement* AddShape(int w = 400, int h = 200, CRGBA color = CRGBA(255, 0, 0)) {
        auto shape = std::make_unique<CShapeElement>();
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        fill->color = color;
        shape->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->hasFillStyle0 = 1;
        // Fill indices count from 1, so this is the one fill added above.
        move->fillStyle0 = 1;
        shape->AddRecord(std::move(move));
        // Edges are relative to the current point. The four add up to zero, which closes the
        // outline.
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(w, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, h));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-w, 0));
        shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -h));
        // Set by hand and not derived from the records, so it has to be kept in step with the
        // edges.
        shape->bounds = {0, 0, w, h};
        return Add(std::move(shape));
    }

    // A 2 by 2 image as a 24-bit BMP (converted to PNG by the element).
    CImageElement* AddImage(std::int32_t exportCompression) {
        Bytes bmp = {'B', 'M'};
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto put16 = [&](std::uint16_t v) {
            bmp.push_back(std::uint8_t(v));
            bmp.push_back(std::uint8_t(v >> 8));
        };
        // The whole file is 70 bytes: a 14-byte file header, a 40-byte info header and 16 bytes of
        // pixels, which start at offset 54.
        put32(14 + 40 + 16);
        put32(0);
        put32(14 + 40);
        put32(40);
        put32(2);
        put32(2);
        put16(1);
        put16(24);
        put32(0);
        put32(16);
        put32(2835);
        put32(2835);
        put32(0);
        put32(0);
        // Two pixels take 6 bytes, padded to 8 because BMP rows are multiples of four. Rows run
        // bottom up and pixels are blue, green, red: red and green below, blue and white above.
        const std::uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
        bmp.insert(bmp.end(), rows, rows + 16);
        auto image = std::make_unique<CImageElement>();
        auto data = std::make_unique<std::uint8_t[]>(bmp.size());
        std::copy(bmp.begin(), bmp.end(), data.get());
        image->SetImageData(std::move(data), std::int32_t(bmp.size()), CImageElement::kFormatBmp);
        image->exportCompression = exportCompression;
        return Add(std::move(image));
    }

    // A shape filled with the image (clipped bitmap fill).
    CShapeElement* AddBitmapShape(CImageElement* image) {
        // 40 twips are 2 pixels. The matrix scales each image pixel to 20 twips, so the 2 by 2
        // image covers the shape exactly once.
        CShapeElement* shape = AddShape(40, 40);
        shape->fillStyles[0]->type = CFillStyle::kClippedBitmap;
        // A plain pointer: the image must stay in the library for as long as the shape is used.
        shape->fillStyles[0]->bitmap = image;
        shape->fillStyles[0]->bitmapMatrix = CMatrix(20.0f, 20.0f, 0.0f, 0.0f, 0, 0);
        return shape;
    }

    // A 16-bit mono WAV sine of the duration at 11025 Hz.
    CSoundElement* AddSound(double seconds = 0.5) {
        const int rate = 11025;
        // The fraction is cut off: half a second gives 5512 samples, or 11024 bytes.
        const int n = int(seconds * rate);
        Bytes data;
        for (int i = 0; i < n; ++i) {
            const auto s = std::int16_t(8000 * std::sin(i * 2 * 3.14159265 * 440 / rate));
            data.push_back(std::uint8_t(s));
            // The conversion to unsigned keeps the sign of a negative sample out of the shift.
            data.push_back(std::uint8_t(std::uint16_t(s) >> 8));
        }
        Bytes wav = {'R', 'I', 'F', 'F'};
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) wav.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto put16 = [&](std::uint16_t v) {
            wav.push_back(std::uint8_t(v));
            wav.push_back(std::uint8_t(v >> 8));
        };
        // The RIFF size counts what follows this field: 4 bytes for WAVE, 8 + 16 for the format
        // chunk and 8 plus the samples for the data chunk. Half a second gives 11060.
        put32(std::uint32_t(4 + 8 + 16 + 8 + data.size()));
        wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put32(16);
        // Format 1 is PCM, followed by one channel, the sample rate, the bytes per second, 2 bytes
        // per sample frame and 16 bits per sample.
        put16(1);
        put16(1);
        put32(rate);
        put32(rate * 2);
        put16(2);
        put16(16);
        wav.insert(wav.end(), {'d', 'a', 't', 'a'});
        put32(std::uint32_t(data.size()));
        wav.insert(wav.end(), data.begin(), data.end());
        auto sound = std::make_unique<CSoundElement>();
        auto bytes = std::make_unique<std::uint8_t[]>(wav.size());
        std::copy(wav.begin(), wav.end(), bytes.get());
        EXPECT_TRUE(sound->SetSoundData(std::move(bytes), std::int32_t(wav.size())));
        return Add(std::move(sound));
    }

    // The library looks up or makes the font itself, so this does not go through Add, and repeated
    // calls ask for the same font.
    CFontElement* AddFont() { return library.FindOrCreateFont("Arial", false, false); }

    // A static text of the characters at 240 twips, 12 pixels apart.
    CTextElement* AddStaticText(const std::u16string& text, CFontElement* font) {
        auto element = std::make_unique<CTextElement>();
        element->textKind = 1;
        int x = 0;
        for (char16_t c : text) {
            // Every character is a run of its own. For "Hi" the runs start at x = 0 and 240, and
            // the bounds become 480 wide.
            element->AddRun(std::uint16_t(c), font, CRGBA(0, 0, 128), x, 200, 240, 0);
            x += 240;
        }
        element->bounds = {0, 0, x, 300};
        return Add(std::move(element));
    }

    CTextElement* AddEditText(CFontElement* font) {
        auto element = std::make_unique<CTextElement>();
        element->textKind = 2;
        element->bounds = {0, 0, 2000, 400};
        // Presence flags are separate from the values: font, colour and initial text each have
        // their flag set next to the value.
        element->editText.SetHasFont(true);
        element->editText.font = font;
        element->editText.height = 240;
        element->editText.SetHasTextColor(true);
        element->editText.color = CRGBA(10, 20, 30, 255);
        element->editText.SetHasText(true);
        // The accented letter takes a different number of bytes in different encodings, so a test
        // can tell which one was written.
        element->editText.initialText = u"h\u00e9llo";
        element->editText.variableName = u"field";
        return Add(std::move(element));
    }

    // A clip whose own timeline shows the element for frames frames.
    CMovieClipElement* AddClip(CElement* content, int frames = 2) {
        auto clip = std::make_unique<CMovieClipElement>();
        std::string name;
        clip->timeline->MakeLayerName(name);
        CLayer* layer = clip->timeline->AddLayer(std::make_unique<CLayer>(name, frames));
        // Without content the clip still has its layer and frames but shows nothing.
        if (content) layer->keyFrames[0]->AddPlacement(content, CMatrix(), CCxform(), 0, nullptr);
        return Add(std::move(clip));
    }

    // A button showing the shape in every state.
    CButtonElement* AddButton(CElement* shape) {
        auto button = std::make_unique<CButtonElement>();
        // A new button brings its own timeline with the layer and key frames for its states, so
        // nothing is added here.
        CLayer* layer = button->timeline->layers[0].get();
        for (auto& k : layer->keyFrames) k->AddPlacement(shape, CMatrix(), CCxform(), 0, nullptr);
        return Add(std::move(button));
    }

    CVideoElement* AddVideo() {
        auto video = std::make_unique<CVideoElement>();
        video->codecId = 2;
        video->width = 32;
        video->height = 16;
        video->frameCount = 2;
        // Arbitrary bytes, not real pictures, good only for checking that data is carried over.
        // The two lengths differ, so swapped frames would show, and frameCount must match the
        // number of entries.
        video->frames = {{0x11, 0x22, 0x33}, {0x44, 0x55}};
        return Add(std::move(video));
    }

    // Wraps ready action bytes in a single stored block; no script source is involved. The caller
    // gets ownership and hands it to a key frame or a placement.
    static std::unique_ptr<CActionElement> Actions(std::uint8_t kind, Bytes code, std::uint32_t conditions = 0) {
        auto actions = std::make_unique<CActionElement>();
        actions->actionKind = kind;
        actions->compiled = false;
        CActionBlock block;
        block.code = std::move(code);
        block.conditions = conditions;
        block.initMarker = kind == CActionElement::kInit;
        actions->storedBlocks.push_back(std::move(block));
        return actions;
    }

    // The main timeline; layer i is created on demand with the frame count.
    CLayer* MainLayer(int frames) {
        // The timeline is made once, but each call adds another layer. With 0 frames the caller
        // inserts the key frames itself, as MakeEveryKind does for its first layer.
        if (!main) main = std::make_unique<CTimeline>();
        std::string name;
        main->MakeLayerName(name);
        return main->AddLayer(std::make_unique<CLayer>(name, frames));
    }

    static CMatrix At(int x, int y) { return CMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y); }

    // The elements of the main timeline that EveryKind builds.
    struct EveryKindElements {
        // These point at elements owned by the library.
        CShapeElement* shape;
        CImageElement* lossless;
        CImageElement* jpeg;
        CShapeElement* losslessShape;
        CShapeElement* jpegShape;
        CFontElement* font;
        CTextElement* text;
        CTextElement* edit;
        CButtonElement* button;
        CMovieClipElement* clip;
        CSoundElement* sound;
        CSoundElement* streamed;
        CVideoElement* video;
    };

    // Four frames: layer 1 shows the shape in frames 0-1 (label "start",
    // frame actions) and the clip "clip1" from frame 2 with clip actions;
    // layer 2 shows a static and an edit text, two bitmap-filled shapes, the
    // button with its actions and (withVideo) the video, and starts an event
    // sound. The clip (3 frames) shows the shape and streams a sound.
    EveryKindElements MakeEveryKind(bool withVideo, Bytes frameCode = {0x07, 0x00}, Bytes clipCode = {0x06, 0x00},
                                    std::uint32_t clipEvents = 0x40, Bytes buttonCode = {0x06, 0x00}) {
        // Starts with all pointers null, so video stays null when withVideo is false.
        EveryKindElements e{};
        e.shape = AddShape();
        e.lossless = AddImage(2);
        e.jpeg = AddImage(1);
        e.losslessShape = AddBitmapShape(e.lossless);
        e.jpegShape = AddBitmapShape(e.jpeg);
        e.font = AddFont();
        e.text = AddStaticText(u"Hi", e.font);
        e.edit = AddEditText(e.font);
        e.button = AddButton(e.shape);
        // The shape is now used by the button and the clip, and is placed on the main timeline
        // below: one library element in three places.
        e.clip = AddClip(e.shape, 3);
        e.sound = AddSound();
        e.streamed = AddSound(0.2);
        auto stream = std::make_unique<CSoundInfo>(e.streamed);
        // Changes the sound's use from the default, which the sound of the second layer keeps.
        stream->useSound = CSoundInfo::kStreamSound;
        e.clip->timeline->layers[0]->keyFrames[0]->sound = std::move(stream);
        if (withVideo) e.video = AddVideo();

        CLayer* layer = MainLayer(0);
        // The first argument is the start frame and the second the length: 0 to 1 here and 2 to 3
        // for the next one, matching the four frames of the other layer.
        auto* k0 = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 2), 0, false);
        k0->AddPlacement(e.shape, At(100, 100), CCxform(), 0, nullptr);
        k0->label = "start";
        k0->frameActions = Actions(CActionElement::kFrame, std::move(frameCode));
        auto* k1 = layer->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 2), 2, false);
        CPlacement* clipPlacement = k1->AddPlacement(e.clip, At(0, 0), CCxform(), 0, nullptr);
        clipPlacement->instanceName = "clip1";
        clipPlacement->clipActions = Actions(CActionElement::kClipEvent, std::move(clipCode), clipEvents);
        CLayer* other = MainLayer(4);
        // This single key frame spans all four frames, so its contents stay on show throughout.
        CKeyFrame* all = other->keyFrames[0].get();
        all->AddPlacement(e.text, At(0, 0), CCxform(), 0, nullptr);
        all->AddPlacement(e.edit, At(0, 400), CCxform(), 0, nullptr);
        all->AddPlacement(e.losslessShape, At(500, 0), CCxform(), 0, nullptr);
        all->AddPlacement(e.jpegShape, At(600, 0), CCxform(), 0, nullptr);
        CPlacement* buttonPlacement = all->AddPlacement(e.button, At(0, 800), CCxform(), 0, nullptr);
        buttonPlacement->clipActions = Actions(CActionElement::kButton, std::move(buttonCode), 0x08);
        if (withVideo) all->AddPlacement(e.video, At(0, 1000), CCxform(), 0, nullptr);
        all->sound = std::make_unique<CSoundInfo>(e.sound);
        return e;
    }

    // Declared before main so that, when the fixture is destroyed, any timeline left is destroyed
    // before the elements it refers to.
    CLibrary library;
    std::unique_ptr<CTimeline> main;
    fs::path dir;

private:
    // The context's own library, only borrowed between SetUp and TearDown.
    CLibrary* m_ownLibrary = nullptr;
};

}  // namespace builder_test
