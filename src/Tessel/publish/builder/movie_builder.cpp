/*
 * Turns an authoring timeline and its library into the tag list of an SWF movie and saves it.
 * WriteTimeline walks the frames; a placement defines its character on first use, and a clip leads
 * back into WriteTimeline for its own frames. Definitions go to the movie, while placements,
 * actions and sound blocks go to the sprite or movie being filled. An element's characterId is the
 * state shared by all this: 0 means not yet defined in this movie, so the ids must be cleared
 * before a build. The sound preview at the end builds its movie directly, without the builder
 * class.
 */
#include "Tessel/publish/builder/movie_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/frame_entries.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/sound_rate.h"
#include "Tessel/swf/sound/sound_stream.h"
#include "Tessel/swf/writer/swf_button.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_text.h"
#include "platform/text.h"

namespace {

constexpr std::uint8_t kLinkageExport = 0x01;
constexpr std::uint8_t kLinkageImport = 0x02;
// The default sound export settings.
constexpr int kDefaultRateHz = 11025;
constexpr int kDefaultBitRate = 16;
// Per glyph record the glyph count is a 7-bit field.
constexpr std::size_t kMaxGlyphsPerRecord = 127;

// Gives null for a null element, for one of another type and for one whose C++ class does not
// match its type code. The last case is what dynamic_cast adds to the type test, so callers need
// only the one null check.
template <typename T>
T* As(CElement* element, std::uint16_t type) {
    return element && element->IsKindOf(type) ? dynamic_cast<T*>(element) : nullptr;
}

bool Exported(const CElement& element) { return (element.linkageKind & kLinkageExport) != 0; }
bool Imported(const CElement& element) { return (element.linkageKind & kLinkageImport) != 0; }

CSignal* FindCreateMovie() { return CSignalRegistry::Instance()->Find("CreateMovie"); }

void Fire(CSignal* signal, int value) {
    if (signal) signal->Fire(std::intptr_t(value));
}

std::unique_ptr<CTwipsRect> MakeRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    auto rect = std::make_unique<CTwipsRect>();
    rect->Set(left, top, right, bottom);
    return rect;
}

std::unique_ptr<CSwfColor> MakeColor(const CRGBA& color, bool withAlpha) {
    return withAlpha ? std::make_unique<CSwfColor>(color.r, color.g, color.b, color.a)
                     : std::make_unique<CSwfColor>(color.r, color.g, color.b);
}

std::unique_ptr<CSwfString> MakeUtf8FromAnsi(const std::string& text) {
    return std::make_unique<CSwfString>(AnsiToUtf8String(text));
}

bool HasBlocks(const CActionElement* actions) { return actions && !actions->CurrentBlocks().empty(); }

// The first initialisation block of a clip's own actions, or null.
const CActionBlock* FindInitBlock(const CMovieClipElement& clip) {
    const CTimeline* timeline = clip.GetTimeline();
    if (!timeline || !timeline->initActions) return nullptr;
    for (const CActionBlock& block : timeline->initActions->CurrentBlocks())
        if (block.initMarker) return &block;
    return nullptr;
}

// AVM1 code of Object.registerClass(identifier, class).
std::vector<std::uint8_t> RegisterClassCode(const std::string& identifier, const std::string& className) {
    CByteWriter writer;
    auto pushString = [&](const std::string& text) {
        writer.WriteByte(0x96);
        // The length covers the byte before the text and the NUL after it, so "Foo" gives 5. It is
        // a 16-bit field, which is why DefineFirstFrameElements turns away names longer than 65533
        // bytes before calling this function.
        writer.WriteInt16(std::int16_t(std::uint16_t(text.size() + 2)));
        writer.WriteByte(0x00);
        writer.WriteBytes(text.data(), text.size());
        writer.WriteByte(0x00);
    };
    // AVM1 is a stack machine and takes a call's arguments last one first: the class goes on the
    // stack before the identifier, then the argument count, the object and the method name. The
    // class is pushed as a name and looked up as a variable, while the identifier stays a string.
    pushString(className);
    writer.WriteByte(0x1C);
    pushString(identifier);
    static const std::uint8_t pushTwoAndObject[] = {0x96, 0x0D, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00,
                                                    0x00, 'O',  'b',  'j',  'e',  'c',  't',  0x00};
    writer.WriteBytes(pushTwoAndObject, sizeof pushTwoAndObject);
    writer.WriteByte(0x1C);
    static const std::uint8_t pushRegisterClass[] = {0x96, 0x0F, 0x00, 0x00, 'r', 'e', 'g', 'i', 's',
                                                     't',  'e',  'r',  'C',  'l', 'a', 's', 's', 0x00};
    writer.WriteBytes(pushRegisterClass, sizeof pushRegisterClass);
    writer.WriteByte(0x52);
    writer.WriteByte(0x17);
    writer.WriteByte(0x00);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

std::unique_ptr<CSwfFillStyle> MakeFill(const CFillStyle& fill, bool withAlpha) {
    switch (fill.type) {
    case CFillStyle::kSolid:
        return std::make_unique<CSwfSolidFill>(MakeColor(fill.color, withAlpha));
    case CFillStyle::kLinearGradient:
    case CFillStyle::kRadialGradient: {
        auto gradient = std::make_unique<CSwfGradient>();
        if (fill.gradient)
            for (const auto& record : fill.gradient->records)
                if (record)
                    gradient->Add(std::make_unique<CSwfGradientRecord>(
                        std::uint8_t(std::clamp(record->ratio, 0, 255)), MakeColor(record->color, withAlpha)));
        return std::make_unique<CSwfGradientFill>(fill.type == CFillStyle::kLinearGradient,
                                                  MakeSwfMatrix(fill.gradientMatrix), std::move(gradient));
    }
    case CFillStyle::kTiledBitmap:
    case CFillStyle::kClippedBitmap: {
        // The id is read at this moment, so the bitmap must have been defined earlier; DefineShape
        // calls DefineUsedImages first for that. A fill without a bitmap, or with one that got no
        // id, refers to 0xFFFF.
        const std::uint16_t id =
            fill.bitmap && fill.bitmap->characterId != 0 ? fill.bitmap->characterId : std::uint16_t(0xFFFF);
        return std::make_unique<CSwfBitmapFill>(fill.type == CFillStyle::kTiledBitmap, id,
                                                MakeSwfMatrix(fill.bitmapMatrix));
    }
    default:
        // A fill of no known type still holds its index: an invisible solid.
        return std::make_unique<CSwfSolidFill>(MakeColor(CRGBA(0, 0, 0, 0), withAlpha));
    }
}

std::unique_ptr<CSwfLineStyle> MakeLine(const CLineStyle& line, bool withAlpha) {
    return std::make_unique<CSwfLineStyle>(std::uint16_t(std::clamp(line.width, 0, 0xFFFF)),
                                           MakeColor(line.color, withAlpha));
}

std::unique_ptr<CSwfFillStyleArray> MakeFillArray(const std::vector<std::unique_ptr<CFillStyle>>& fills,
                                                  bool withAlpha) {
    auto array = std::make_unique<CSwfFillStyleArray>();
    for (const auto& fill : fills)
        if (fill) array->Add(MakeFill(*fill, withAlpha));
    return array;
}

std::unique_ptr<CSwfLineStyleArray> MakeLineArray(const std::vector<std::unique_ptr<CLineStyle>>& lines,
                                                  bool withAlpha) {
    auto array = std::make_unique<CSwfLineStyleArray>();
    for (const auto& line : lines)
        if (line) array->Add(MakeLine(*line, withAlpha));
    return array;
}

// The shape record of a style change, edge or curve; null for other kinds.
std::unique_ptr<CSwfShapeRecord> MakeRecord(const CShapeRecord& record, bool withAlpha) {
    switch (record.kind) {
    case CShapeRecord::kStyleChange: {
        const auto& change = static_cast<const CStyleChangeRecord&>(record);
        const bool newStyles = change.hasNewStyles != 0;
        return std::make_unique<CSwfStyleChangeRecord>(
            newStyles, change.hasLineStyle != 0, change.hasFillStyle1 != 0, change.hasFillStyle0 != 0,
            change.hasMoveTo != 0, change.moveX, change.moveY, std::int32_t(change.fillStyle0),
            std::int32_t(change.fillStyle1), std::int32_t(change.lineStyle),
            newStyles ? MakeFillArray(change.newFillStyles, withAlpha) : nullptr,
            newStyles ? MakeLineArray(change.newLineStyles, withAlpha) : nullptr);
    }
    case CShapeRecord::kStraightEdge: {
        const auto& edge = static_cast<const CStraightEdgeRecord&>(record);
        return std::make_unique<CSwfStraightEdgeRecord>(edge.deltaX, edge.deltaY);
    }
    case CShapeRecord::kCurvedEdge: {
        const auto& curve = static_cast<const CCurvedEdgeRecord&>(record);
        return std::make_unique<CSwfCurvedEdgeRecord>(curve.controlDeltaX, curve.controlDeltaY, curve.anchorDeltaX,
                                                      curve.anchorDeltaY);
    }
    default:
        return nullptr;
    }
}

// A sound's MP3 data for export, by its export mode.
std::vector<std::uint8_t> EncodeForExport(const CSoundElement& sound, int& rateHz) {
    int bitRate = kDefaultBitRate;
    bool stereo = false;
    rateHz = kDefaultRateHz;
    // Modes 1 and 2 take the sound's own settings, from GetMp3ExportParams or from its stored
    // fields; with other modes the defaults stand: 11025 Hz, bit rate 16, mono. rateHz is also a
    // result, which DefineSound needs to rescale the sample count.
    if (sound.exportMode == 1) {
        sound.GetMp3ExportParams(rateHz, bitRate, stereo);
    } else if (sound.exportMode == 2) {
        rateHz = SoundRateToHz(sound.exportRateCode);
        bitRate = sound.exportBitRate;
        stereo = sound.exportStereo != 0;
    }
    return sound.EncodeMp3(rateHz, bitRate, stereo);
}

}  // namespace

// --- Conversions ---------------------------------------------------------

std::unique_ptr<CSwfMatrix> MakeSwfMatrix(const CMatrix& m) {
    // Converts to 16.16 fixed point, dropping what lies below 1/65536: 1.5 becomes 98304. A double
    // outside the range of int32_t has no defined conversion, so both ends are clamped first; the
    // negated comparison is what sends NaN to the lower end.
    auto fixed = [](float value) {
        const double scaled = double(value) * 65536.0;
        if (!(scaled > -2147483648.0)) return std::int32_t(INT32_MIN);  // NaN too
        if (scaled >= 2147483647.0) return std::int32_t(INT32_MAX);
        return std::int32_t(scaled);
    };
    const std::int32_t sx = fixed(m.scaleX), sy = fixed(m.scaleY);
    const std::int32_t r0 = fixed(m.rotateSkew0), r1 = fixed(m.rotateSkew1);
    auto matrix = std::make_unique<CSwfMatrix>();
    // The scale pair is marked present unless both values are 1.0 in fixed point, and the rotation
    // pair when either is not 0. Comparing after the conversion means that a scale of 1.000001,
    // which also becomes 65536, counts as no scale.
    matrix->Set(!(sx == 65536 && sy == 65536), sx, sy, r0 != 0 || r1 != 0, r0, r1, m.translateX, m.translateY);
    return matrix;
}

std::unique_ptr<CSwfColorTransform> MakeSwfColorTransform(const CCxform& c) {
    // The same conversion in 8.8 fixed point, where 256 stands for a factor of 1 and 0.5 becomes
    // 128.
    auto fixed = [](float value) {
        const double scaled = double(value) * 256.0;
        if (!(scaled > -2147483648.0)) return std::int32_t(INT32_MIN);
        if (scaled >= 2147483647.0) return std::int32_t(INT32_MAX);
        return std::int32_t(scaled);
    };
    const std::int32_t r = fixed(c.redMul), g = fixed(c.greenMul), b = fixed(c.blueMul), a = fixed(c.alphaMul);
    // One factor other than 1 marks all four factors as present, and one addend other than 0 all
    // four addends.
    const bool hasMult = !(r == 256 && g == 256 && b == 256 && a == 256);
    const bool hasAdd = c.redAdd != 0 || c.greenAdd != 0 || c.blueAdd != 0 || c.alphaAdd != 0;
    return std::make_unique<CSwfColorTransform>(hasAdd, hasMult, r, g, b, a, c.redAdd, c.greenAdd, c.blueAdd,
                                                c.alphaAdd);
}

std::unique_ptr<CSwfSoundInfo> MakeSwfSoundInfo(const CSoundInfo& info) {
    const CSoundSettings& s = info.settings;
    // The two lowest bits of infoFlags tell which points are set, and the bits above the lowest
    // four go into the record as its own flags: 0x23 gives 2 with both an in point and an out
    // point.
    constexpr std::uint8_t kHasInPoint = 0x01, kHasOutPoint = 0x02;
    const bool hasEnvelope = !s.envelopePoints.empty();
    // Clamped before the narrowing, so that 65536 loops become 65535 and not 0.
    const std::uint16_t loops = std::uint16_t(std::clamp<std::int32_t>(info.loopCount, 0, 0xFFFF));
    auto result = std::make_unique<CSwfSoundInfo>(std::uint8_t(s.infoFlags >> 4), hasEnvelope, info.hasLoops,
                                                  (s.infoFlags & kHasOutPoint) != 0, (s.infoFlags & kHasInPoint) != 0,
                                                  s.inPoint, s.outPoint, loops, nullptr);
    // The record counts its points in a byte.
    const std::size_t count = std::min<std::size_t>(s.envelopePoints.size(), 255);
    for (std::size_t i = 0; i < count; ++i) {
        const CSoundEnvelopePoint& p = s.envelopePoints[i];
        result->AddEnvelope(std::make_unique<CSwfSoundEnvelope>(p.position, p.leftLevel, p.rightLevel));
    }
    return result;
}

// Steps over the two-byte id at the front of a stored font definition, since the new tag gets an
// id of its own. Exactly two bytes count as a valid, empty body; with a false result body and
// bodyLength are left as they were. body points into data, so data must outlive it.
bool StoredFontBody(const std::uint8_t* data, std::int32_t length, const std::uint8_t*& body,
                    std::int32_t& bodyLength) {
    constexpr std::int32_t kFontIdBytes = 2;
    if (!data || length < kFontIdBytes) return false;
    body = data + kFontIdBytes;
    bodyLength = length - kFontIdBytes;
    return true;
}

// --- Builder -------------------------------------------------------------

void CMovieBuilder::TagTarget::Add(std::unique_ptr<CSwfTag> tag) {
    // A null sprite means the main timeline. Definitions do not take this route: they are added to
    // the movie directly even while a sprite is being filled.
    if (sprite) {
        sprite->AddTag(std::move(tag));
    } else {
        movie->AddTag(std::move(tag));
    }
}

CMovieBuilder::CMovieBuilder() = default;
CMovieBuilder::~CMovieBuilder() = default;

const std::vector<std::uint8_t>& CMovieBuilder::Keep(std::vector<std::uint8_t> bytes) {
    // Each buffer is its own heap object, so the returned reference stays good while m_kept grows.
    // CreateMovie empties m_kept only after the movie and its tags are gone.
    m_kept.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    return *m_kept.back();
}

bool CMovieBuilder::CreateMovie(const std::filesystem::path& path, CTimeline& timeline, float frameRate,
                                std::uint32_t background, int width, int height, const char* metadata, bool compress,
                                std::uint8_t version, bool singleElement) {
    Fire(FindCreateMovie(), 0);
    m_spriteStreams = true;
    m_glyphIndex.clear();
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* library = context ? context->GetCurrentLibrary() : nullptr;
    if (library) {
        // Ids left from an earlier build would make DefineElement treat characters as already
        // written, and this movie would refer to definitions it does not hold.
        library->ClearCharacterIds();
        library->CollectFontCharacters();
    }
    m_frameRate = frameRate;

    auto movie = std::make_unique<CSwfMovie>();
    if (metadata) {
        // FileAttributes must be the first tag of an SWF file, so nothing may be added to the
        // movie before this block.
        const auto& attributes = Keep({0x10, 0x00, 0x00, 0x00});
        movie->AddTag(std::make_unique<CSwfGenericTag>(kSwfFileAttributes, std::int32_t(attributes.size()),
                                                       attributes.data(), false, 0));
        // An SWF string: the text and its terminating NUL.
        const std::string text(metadata);
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        const auto& body = Keep(std::move(bytes));
        movie->AddTag(std::make_unique<CSwfGenericTag>(kSwfMetadata, std::int32_t(body.size()), body.data(), false, 0));
    }
    // The lowest byte is red: background 0x000000FF gives red 255 and no green or blue.
    movie->AddTag(std::make_unique<CSwfSetBackgroundColorTag>(std::make_unique<CSwfColor>(
        std::uint8_t(background & 0xFF), std::uint8_t((background >> 8) & 0xFF),
        std::uint8_t((background >> 16) & 0xFF))));

    // Elements without an owner and those exported in the first frame are defined ahead of the
    // timeline. A movie of a single element leaves them out and holds just what its timeline
    // reaches.
    if (!singleElement && library) {
        for (CElement* element : library->unownedElements) DefineElement(*movie, element);
        DefineFirstFrameElements(*movie, *library);
    }

    // The null sprite makes the movie itself the target. The result is false only after a cancel,
    // and then no file is written.
    bool result = WriteTimeline(*movie, nullptr, timeline, true);
    if (result) {
        // The flag is handed to the writer and tested again after it, so a cancel during saving
        // makes the result false even when SaveToFile reports success. Sizes go from pixels to
        // twips here: 550 becomes 11000.
        movie->cancelFlag = &m_cancel;
        result = movie->SaveToFile(path, width * 20, height * 20, frameRate, version, compress) && !m_cancel.load();
    }
    // The writer resets the id counter only when it gets to write; after a
    // cancel or a file that could not be created the next build must still
    // number its characters from 1.
    CSwfTag::ResetCharacterId();
    // The movie goes before the buffers made by Keep, because its generic tags were given pointers
    // into them.
    movie.reset();
    m_kept.clear();
    return result;
}

void CMovieBuilder::DefineFirstFrameElements(CSwfMovie& movie, CLibrary& library) {
    struct Ordered {
        CElement* element;
        bool hasValue;
        std::uint8_t value;
    };
    std::vector<Ordered> order;
    for (const auto& owned : library.elements) {
        CElement* element = owned.get();
        // Exported elements without exportInFirstFrame are left to PlaceEntry, which writes their
        // export when a frame places them.
        if (!element || !Exported(*element) || !element->exportInFirstFrame) continue;
        auto* clip = As<CMovieClipElement>(element, ElementType::kMovieClips);
        // A Push carries at most 65,535 bytes: longer names cannot be registered.
        constexpr std::size_t kMaxPushedName = 0xFFFF - 2;
        if (clip && !clip->className.empty() && clip->className.size() <= kMaxPushedName &&
            clip->linkageIdentifier.size() <= kMaxPushedName) {
            CTimeline* timeline = clip->GetTimeline();
            // A clip without initialisation actions gets a fresh element for them to carry the
            // registration. The change is made to the clip's own timeline and outlasts the build.
            // DefineSprite later writes these actions behind the sprite through AddInitActionTags.
            if (!timeline->initActions) {
                timeline->initActions = std::make_unique<CActionElement>();
                timeline->initActions->actionKind = CActionElement::kInit;
                timeline->initActions->swfVersion = 7;
            }
            const std::vector<std::uint8_t> code = RegisterClassCode(clip->linkageIdentifier, clip->className);
            timeline->initActions->SetActionData(code.data(), std::int32_t(code.size()));
        }
        Ordered item{element, false, 0};
        if (const CActionBlock* block = clip ? FindInitBlock(*clip) : nullptr) {
            item.hasValue = true;
            item.value = block->valueByte;
        }
        auto before = order.end();
        if (item.hasValue)
            for (auto it = order.begin(); it != order.end(); ++it)
                if (it->hasValue && it->value > item.value) before = it;
        order.insert(before, item);
    }
    for (const Ordered& item : order) DefineElement(movie, item.element);
}

// Writes the definition of an element once and returns its id. An id already set is returned as it
// is; 0 means that no definition could be made, and since that is also the undefined state, the
// next use tries again. The type tests run in order, and the last branch copies the stored tag of
// an element that fits none of them.
std::uint16_t CMovieBuilder::DefineElement(CSwfMovie& movie, CElement* element) {
    if (!element) return 0;
    if (element->characterId != 0) return element->characterId;
    // An imported element gets only an id and the place it comes from; whatever content it has
    // here is not written.
    if (Imported(*element)) {
        const std::uint16_t id = CSwfTag::NextCharacterId();
        movie.AddTag(std::make_unique<CSwfImportAssetsTag>(id, element->linkageIdentifier, element->importUrl));
        element->characterId = id;
        return id;
    }
    std::uint16_t id = 0;
    if (auto* shape = As<CShapeElement>(element, ElementType::kShape)) {
        id = DefineShape(movie, *shape);
    } else if (auto* morph = As<CMorphShapeElement>(element, ElementType::kMorphShape)) {
        // A morph shape is copied from its stored bytes, so its images must have ids before
        // PatchBitmapIds runs, and the patch must be done before the copy is made.
        DefineUsedImages(movie, *morph);
        morph->PatchBitmapIds();
        id = DefineStoredTag(movie, *morph);
    } else if (auto* clip = As<CMovieClipElement>(element, ElementType::kMovieClips)) {
        id = DefineSprite(movie, *clip);
    } else if (auto* text = As<CTextElement>(element, ElementType::kText)) {
        id = DefineText(movie, *text);
    } else if (auto* sound = As<CSoundElement>(element, ElementType::kSound)) {
        id = DefineSound(movie, *sound);
    } else if (auto* video = As<CVideoElement>(element, ElementType::kVideo)) {
        // Only the stream's description is written here. The frames follow one at a time from
        // PlaceEntry, next to the placements of the video.
        auto tag = std::make_unique<CSwfDefineVideoStreamTag>(video->frameCount, video->width, video->height,
                                                              video->videoFlags, std::uint8_t(video->codecId));
        id = tag->GetCharacterId();
        movie.AddTag(std::move(tag));
    } else if (auto* button = As<CButtonElement>(element, ElementType::kButton)) {
        // No actions are passed: this is the plain button that placements without actions share.
        // PlaceEntry calls DefineButton itself for a button with actions.
        id = DefineButton(movie, *button, nullptr);
    } else if (auto* font = As<CFontElement>(element, ElementType::kFont)) {
        id = DefineFont(movie, *font);
    } else if (auto* image = As<CImageElement>(element, ElementType::kImage)) {
        id = DefineImage(movie, *image);
    } else {
        id = DefineStoredTag(movie, *element);
    }
    element->characterId = id;
    if (id != 0 && Exported(*element))
        movie.AddTag(std::make_unique<CSwfExportAssetsTag>(id, element->linkageIdentifier));
    return id;
}

std::uint16_t CMovieBuilder::DefineStoredTag(CSwfMovie& movie, CElement& element) {
    if (element.characterId != 0) return element.characterId;
    const std::uint8_t* data = element.GetRawData();
    const std::int32_t length = element.GetRawDataLength();
    // Without a source tag code or stored bytes there is nothing to copy, and the element stays
    // undefined with id 0.
    if (element.sourceTagCode == 0 || !data || length <= 0) return 0;
    auto tag = std::make_unique<CSwfGenericTag>(element.sourceTagCode, length, data, true, 0);
    const std::uint16_t id = tag->GetCharacterId();
    movie.AddTag(std::move(tag));
    return id;
}

std::uint16_t CMovieBuilder::DefineUsedImages(CSwfMovie& movie, CElement& element) {
    std::vector<CElement*> used;
    element.CollectUsedElements(used);
    std::uint16_t count = 0;
    // Elements of other types in the list are passed over. The count includes images for which
    // DefineImage returned 0, so it tells how many were tried and not how many were written.
    for (CElement* image : used)
        if (auto* bitmap = As<CImageElement>(image, ElementType::kImage); bitmap && bitmap->characterId == 0) {
            bitmap->characterId = DefineImage(movie, *bitmap);
            ++count;
        }
    return count;
}

std::uint16_t CMovieBuilder::DefineImage(CSwfMovie& movie, CImageElement& image) {
    if (image.characterId != 0) return image.characterId;
    // Builds the tag from decoded pixels: a 256-colour picture as a palette image, a 32-bit one
    // with alpha. In other cases the image's stored bytes go out in a JPEG tag, and without such
    // bytes the result is null and the image stays undefined.
    auto lossless = [&]() -> std::unique_ptr<CSwfCharacterTag> {
        std::vector<std::uint8_t> palette, pixels;
        const int depth = image.DecodePixels(palette, pixels);
        if (depth == 8 && palette.size() >= 1024) {
            bool alpha = false;
            // Four bytes per palette entry, the fourth being alpha. One entry that is not fully
            // opaque gives the whole table an alpha column, so it holds 1024 bytes in place of
            // 768.
            for (std::size_t i = 3; i < 1024; i += 4) alpha = alpha || palette[i] != 255;
            std::vector<std::uint8_t> table;
            for (std::size_t i = 0; i < 1024; i += 4) {
                table.insert(table.end(), {palette[i], palette[i + 1], palette[i + 2]});
                if (alpha) table.push_back(palette[i + 3]);
            }
            return std::make_unique<CSwfDefineBitsLosslessTag>(CSwfDefineBitsLosslessTag::ColorMapped8, image.width,
                                                               image.height, 256, table.data(), pixels.data(), alpha);
        }
        if (depth == 32) {
            // The format stores colours premultiplied by alpha.
            for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
                // Alpha comes first in each pixel and is left as it is. A colour of 200 at alpha
                // 128 becomes 200 * 128 / 255 = 100. pixels is a local buffer, so the image
                // element itself is not changed.
                const unsigned a = pixels[i];
                for (std::size_t c = 1; c <= 3; ++c) pixels[i + c] = std::uint8_t(pixels[i + c] * a / 255);
            }
            return std::make_unique<CSwfDefineBitsLosslessTag>(CSwfDefineBitsLosslessTag::Rgb32, image.width,
                                                               image.height, 0, nullptr, pixels.data(), true);
        }
        if (image.GetData() && image.dataLength > 0)
            return std::make_unique<CSwfDefineBitsJpeg2Tag>(image.GetData(), image.dataLength, false);
        return nullptr;
    };
    std::unique_ptr<CSwfCharacterTag> tag;
    // Compression 1 asks for JPEG and falls back to the lossless form when encoding fails or
    // yields nothing. An alpha channel needs the JPEG3 tag, which carries it as a second block.
    // Values other than 1, 2 and 3 write no image.
    if (image.exportCompression == 1) {
        std::vector<std::uint8_t> jpeg, alpha;
        if (image.EncodeJpegWithAlpha(jpeg, alpha) && !jpeg.empty()) {
            if (!alpha.empty()) {
                tag = std::make_unique<CSwfDefineBitsJpeg3Tag>(jpeg.data(), std::int32_t(jpeg.size()), alpha.data(),
                                                               std::int32_t(alpha.size()));
            } else {
                tag = std::make_unique<CSwfDefineBitsJpeg2Tag>(jpeg.data(), std::int32_t(jpeg.size()), true);
            }
        } else {
            tag = lossless();
        }
    } else if (image.exportCompression == 2 || image.exportCompression == 3) {
        tag = lossless();
    }
    if (!tag) return 0;
    const std::uint16_t id = tag->GetCharacterId();
    movie.AddTag(std::move(tag));
    return id;
}

std::uint16_t CMovieBuilder::DefineShape(CSwfMovie& movie, CShapeElement& shape) {
    // The version fixes the tag class and whether colours carry alpha, so it must be final before
    // any style is made. A version 1 shape that uses an image is raised to 2; version 3 stays 3.
    int version = shape.GetDefineShapeVersion();
    if (version < 1 || version > 3) return 0;
    std::vector<CElement*> used;
    shape.CollectUsedElements(used);
    const bool usesOthers = !used.empty();
    // The styles of a shape that uses other characters go in a record of new
    // styles below, which DefineShape does not allow.
    if (usesOthers) version = std::max(version, 2);
    // The images get their ids here, before MakeFill reads them; the other way round the fills
    // would point to 0xFFFF.
    DefineUsedImages(movie, shape);
    const bool alpha = version == 3;
    auto bounds = MakeRect(shape.bounds.left, shape.bounds.top, shape.bounds.right, shape.bounds.bottom);
    std::unique_ptr<CSwfDefineShapeTag> tag;
    if (version == 1) {
        tag = std::make_unique<CSwfDefineShapeTag>(std::move(bounds));
    } else if (version == 2) {
        tag = std::make_unique<CSwfDefineShape2Tag>(std::move(bounds));
    } else {
        tag = std::make_unique<CSwfDefineShape3Tag>(std::move(bounds));
    }
    if (usesOthers) {
        // The shape starts with empty style lists and its first record brings the real ones. That
        // record carries only new styles: the move and the style selections come from the shape's
        // own records after it.
        tag->NewStyleGroup();
        tag->AddRecord(std::make_unique<CSwfStyleChangeRecord>(true, false, false, false, false, 0, 0, 0, 0, 0,
                                                               MakeFillArray(shape.fillStyles, alpha),
                                                               MakeLineArray(shape.lineStyles, alpha)));
    } else {
        for (const auto& fill : shape.fillStyles)
            if (fill) tag->AddFillStyle(MakeFill(*fill, alpha));
        for (const auto& line : shape.lineStyles) {
            if (!line) continue;
            const std::uint16_t width = std::uint16_t(std::clamp(line->width, 0, 0xFFFF));
            if (alpha) {
                tag->AddLineStyleRGBA(width, MakeColor(line->color, true));
            } else {
                tag->AddLineStyle(width, MakeColor(line->color, false));
            }
        }
        tag->NewStyleGroup();
    }
    for (const auto& record : shape.records)
        if (record)
            if (auto swfRecord = MakeRecord(*record, alpha)) tag->AddRecord(std::move(swfRecord));
    // A reader finds the end of the shape by this record, so no other may be added after it.
    tag->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    const std::uint16_t id = tag->GetCharacterId();
    movie.AddTag(std::move(tag));
    return id;
}

std::uint16_t CMovieBuilder::DefineSound(CSwfMovie& movie, CSoundElement& sound) {
    if (sound.characterId != 0) return sound.characterId;
    int exportRate = kDefaultRateHz;
    std::vector<std::uint8_t> frames = EncodeForExport(sound, exportRate);
    std::size_t first = 0;
    Mp3FrameHeader header;
    // The header of the first MP3 frame is the source for rate and channels, so a sound without
    // one, or with fewer than the four bytes of a frame header left, gets no definition. The 0
    // returned leaves the id unset.
    if (frames.empty() || !FindFirstMp3Frame(frames.data(), frames.size(), first) || first + 4 > frames.size() ||
        !ParseMp3FrameHeader(frames.data() + first, header))
        return 0;
    auto tag = std::make_unique<CSwfDefineSoundTag>();
    tag->format = 2;
    // The tag describes what was actually encoded, from the frame header, and not what the export
    // settings asked for. Channel mode 3 is single channel in MP3; the other three count as
    // stereo.
    tag->rate = std::uint8_t(std::clamp(HzToRateCode(header.sampleRate), 0, 3));
    tag->size = 1;
    tag->type = header.channelMode == 3 ? 0 : 1;
    const int storedRate = sound.GetSampleRateHz();
    // The stored count is in samples at the sound's own rate and has to be scaled to the exported
    // one: 88200 samples at 44100 Hz exported at 22050 Hz give 44100. The product is formed as a
    // double, so a large count cannot overflow. Without a usable stored rate the count is 0.
    tag->sampleCount = storedRate > 0 ? std::uint32_t(double(sound.sampleCount) * exportRate / storedRate) : 0;
    tag->soundData.reserve(frames.size() + 2);
    // MP3 data in a sound tag starts with a 16-bit number of samples to skip, low byte first; the
    // two extra bytes of the reserve above are for it.
    tag->soundData.push_back(std::uint8_t(kMp3DecoderDelay & 0xFF));
    tag->soundData.push_back(std::uint8_t(kMp3DecoderDelay >> 8));
    tag->soundData.insert(tag->soundData.end(), frames.begin(), frames.end());
    const std::uint16_t id = tag->GetCharacterId();
    movie.AddTag(std::move(tag));
    return id;
}

std::uint16_t CMovieBuilder::DefineFont(CSwfMovie& movie, CFontElement& font) {
    if (font.characterId != 0) return font.characterId;
    // A font read from a movie carries its definition; its glyphs need no face.
    const std::uint8_t* body = nullptr;
    std::int32_t bodyLength = 0;
    if (font.sourceTagCode != 0 && StoredFontBody(font.GetRawData(), font.GetRawDataLength(), body, bodyLength)) {
        auto tag = std::make_unique<CSwfGenericTag>(font.sourceTagCode, bodyLength, body, true, 0);
        const std::uint16_t id = tag->GetCharacterId();
        movie.AddTag(std::move(tag));
        // The id is set on the element here, since DefineText calls this function directly and not
        // through DefineElement.
        font.characterId = id;
        return id;
    }
    if (!font.GetFace()) font.CreateFontObjects();
    std::vector<std::uint16_t> codes;
    for (const auto& [code, glyph] : font.glyphs)
        if (glyph && glyph->used) codes.push_back(code);
    // DefineFont2 needs its characters in ascending order of code, and the order of font.glyphs is
    // not relied on for that.
    std::sort(codes.begin(), codes.end());
    int ascent = 0, descent = 0;
    if (const FontMetrics* metrics = font.GetMetrics()) {
        ascent = metrics->ascent;
        descent = metrics->descent;
    }
    const int leading = ascent + descent - kFontDesignHeight;
    const std::string name = AnsiToUtf8String(font.movieName.empty() ? font.GetFontName() : font.movieName);
    auto tag = std::make_unique<CSwfDefineFont2Tag>(name.c_str(), 0, font.italic, font.bold,
                                                    std::int16_t(std::clamp(ascent, -32768, 32767)),
                                                    std::int16_t(std::clamp(descent, -32768, 32767)),
                                                    std::int16_t(std::clamp(leading, -32768, 32767)),
                                                    font.GetLanguageCode());
    // DefineText looks up its glyph numbers in this table, so a font has to be defined before the
    // text that uses it.
    auto& index = m_glyphIndex[&font];
    index.clear();
    for (std::uint16_t code : codes) {
        CShapeElement* outline = font.GetGlyphShape(char16_t(code), false);
        // Glyphs are numbered as they are written, not by their place in codes: if 65, 66 and 67
        // are used and 66 has no outline, 65 gets 0 and 67 gets 1.
        if (!outline) continue;
        auto glyph = std::make_unique<CSwfShape>();
        for (const auto& record : outline->records)
            if (record)
                if (auto swfRecord = MakeRecord(*record, false)) glyph->AddRecord(std::move(swfRecord));
        glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
        const int advance = font.GetAdvance(char16_t(code), 0);
        // The right side is evaluated first, so size() does not yet count the new entry and the
        // first glyph gets 0. Each entry goes with one AddGlyph call, which keeps the table and
        // the tag in step.
        index[code] = std::uint16_t(index.size());
        tag->AddGlyph(std::move(glyph), code, std::int16_t(std::clamp(advance, -32768, 32767)),
                      std::make_unique<CTwipsRect>());
    }
    const std::uint16_t id = tag->GetCharacterId();
    movie.AddTag(std::move(tag));
    font.characterId = id;
    return id;
}

std::uint16_t CMovieBuilder::DefineText(CSwfMovie& movie, CTextElement& text) {
    const CElementRect& box = text.bounds;
    // Text of kind 1 is written as fixed glyphs further down; every other kind becomes an edit
    // field, which stores its characters as a string and refers to a font only by id.
    if (text.textKind != 1) {
        const CEditTextRecord& edit = text.editText;
        std::uint16_t fontId = 0;
        if (edit.HasFont() && edit.font) fontId = DefineFont(movie, *edit.font);
        // A field that names no font element is written without one.
        auto tag = std::make_unique<CSwfDefineEditTextTag>(
            MakeRect(box.left, box.top, box.right, box.bottom + 100), fontId != 0, edit.HasMaxLength(),
            edit.HasTextColor(), edit.IsReadOnly(), edit.IsPassword(), edit.IsMultiline(), edit.IsWordWrap(),
            edit.HasText(), edit.UsesOutlines(), edit.IsHtml(), edit.HasBorder(), !edit.IsSelectable(),
            edit.HasLayout(), edit.IsAutoSize(), fontId, edit.height, MakeColor(edit.color, true), edit.maxLength,
            edit.align, edit.leftMargin, edit.rightMargin, edit.indent, edit.leading,
            std::make_unique<CSwfString>(WideToUtf8(edit.variableName)),
            std::make_unique<CSwfString>(WideToUtf8(edit.initialText)));
        const std::uint16_t id = tag->GetCharacterId();
        movie.AddTag(std::move(tag));
        return id;
    }

    // Fonts first, so that their definitions come before the text's.
    for (const auto& c : text.chars)
        if (c && c->font && c->font->characterId == 0) DefineFont(movie, *c->font);
    auto tag = std::make_unique<CSwfDefineTextTag>(MakeRect(box.left, box.top, box.right, box.bottom),
                                                   std::make_unique<CSwfMatrix>());
    const CFontElement* font = nullptr;
    std::uint16_t height = 0;
    CRGBA color;
    // font, height, color and the pen hold what the last records established. first forces a full
    // style record for the first character, whatever these start values happen to be.
    bool first = true;
    std::int32_t penX = 0, penY = 0;
    std::unique_ptr<CSwfGlyphRecord> glyphs;
    std::size_t glyphCount = 0;
    // The open glyph record is closed before each style record, so the order in the tag stays the
    // order of the characters. Nothing is added when none is open, as before the first character.
    auto flush = [&] {
        if (glyphs && glyphCount > 0) tag->AddRecord(std::move(glyphs));
        glyphs.reset();
        glyphCount = 0;
    };
    for (auto it = text.chars.begin(); it != text.chars.end(); ++it) {
        const CTextChar* c = it->get();
        if (!c) continue;
        const bool fontChange = first || c->font != font || c->height != height;
        const bool colorChange = first || !(c->color.r == color.r && c->color.g == color.g &&
                                            c->color.b == color.b && c->color.a == color.a);
        // The pen is where the previous glyph's advance ended. Characters at x 0, 200 and 390 on
        // one line get the advances 200 and 190, so the pen meets each next x and no new record is
        // needed. A jump back or to another line makes x or y differ and starts one.
        const bool xChange = first || c->x != penX;
        const bool yChange = first || c->y != penY;
        // The count limit splits long runs even when nothing changes: 300 characters of one style
        // make glyph records of 127, 127 and 46.
        if (fontChange || colorChange || xChange || yChange || glyphCount >= kMaxGlyphsPerRecord) {
            flush();
            const std::uint16_t fontId = c->font ? c->font->characterId : 0;
            tag->AddRecord(std::make_unique<CSwfTextStyleRecord>(
                fontChange, colorChange, xChange, yChange, fontId, c->height, MakeColor(c->color, true),
                std::int16_t(std::clamp(c->x, -32768, 32767)), std::int16_t(std::clamp(c->y, -32768, 32767))));
            font = c->font;
            height = c->height;
            color = c->color;
            first = false;
        }
        // The advance reaches the next character on the line; the last one
        // of a line takes the font's advance at the character's height.
        std::int32_t advance = 0;
        auto next = std::next(it);
        while (next != text.chars.end() && !*next) ++next;
        if (next != text.chars.end() && (*next)->y == c->y && (*next)->x >= c->x) {
            advance = (*next)->x - c->x;
        } else if (c->font) {
            // GetAdvance answers for the design height, so the value is scaled to the character's
            // height, in 64 bits because the product may pass 32.
            advance = std::int32_t(std::int64_t(c->font->GetAdvance(c->code, 0)) * c->height / kFontDesignHeight);
        }
        advance = std::clamp(advance, 0, 0xFFFF);
        std::uint16_t glyphIndex = 0;
        if (c->font) {
            const auto fontIt = m_glyphIndex.find(c->font);
            if (fontIt != m_glyphIndex.end()) {
                const auto codeIt = fontIt->second.find(c->code);
                if (codeIt != fontIt->second.end()) glyphIndex = codeIt->second;
            }
        }
        if (!glyphs) glyphs = std::make_unique<CSwfGlyphRecord>();
        glyphs->AddGlyph(glyphIndex, std::uint16_t(advance));
        ++glyphCount;
        penX = c->x + advance;
        penY = c->y;
    }
    flush();
    const std::uint16_t id = tag->GetCharacterId();
    movie.AddTag(std::move(tag));
    return id;
}

std::uint16_t CMovieBuilder::DefineSprite(CSwfMovie& movie, CMovieClipElement& clip) {
    CTimeline* timeline = clip.GetTimeline();
    auto sprite = std::make_unique<CSwfDefineSpriteTag>();
    const std::uint16_t id = sprite->GetCharacterId();
    // The id is known before the timeline is walked, so that a clip that
    // places itself refers to its own definition instead of recursing.
    clip.characterId = id;
    // Characters the clip uses are defined in the movie during this walk, while the sprite is
    // still held back; adding it afterwards keeps their definitions ahead of the sprite that
    // refers to them. The result can be ignored, as only a main timeline returns false.
    if (timeline) WriteTimeline(movie, sprite.get(), *timeline, false);
    movie.AddTag(std::move(sprite));
    // Init actions name the sprite by its id and so follow its definition.
    if (timeline && timeline->initActions) timeline->initActions->AddInitActionTags(movie, id);
    return id;
}

// Builds the button tag in full before adding it to the movie, so that characters and sounds
// defined on the way come out ahead of it. actions may be null; they become conditions of this one
// definition, which is why PlaceEntry asks for a separate button for each new placement that has
// some.
std::uint16_t CMovieBuilder::DefineButton(CSwfMovie& movie, CButtonElement& button, const CActionElement* actions) {
    auto tag = std::make_unique<CSwfDefineButton2Tag>(0);
    const std::uint16_t id = tag->GetCharacterId();
    // Known before the states are walked, so that a button inside its own
    // hit area cannot recurse.
    button.characterId = id;
    // Without a timeline the button is written empty; it still has an id to be placed by.
    if (!button.timeline) {
        movie.AddTag(std::move(tag));
        return id;
    }
    CTimelineEntries entries;
    entries.BuildButtonStates(*button.timeline);

    auto defineCharacter = [&](CElement* element) -> std::uint16_t {
        if (!element) return 0;
        if (element == &button) return id;
        if (element->characterId != 0) return element->characterId;
        return DefineElement(movie, element);
    };
    // Hit records are numbered from 1 across all flattened elements of the button, because the
    // depths inside different clips may coincide.
    int hitDepth = 1;
    // Walks the first frame of a clip or button into hit-state records.
    std::vector<const CElement*> walking;
    // Goes down through nested clips and buttons to the characters that hold no timeline, and
    // writes each as a record for the hit state alone. matrix and cxform are the combined
    // transforms handed down from the levels above. Of an inner timeline only frame 0 counts.
    std::function<void(CElement*, const CMatrix&, const CCxform&)> flatten = [&](CElement* element,
                                                                                const CMatrix& matrix,
                                                                                const CCxform& cxform) {
        CTimeline* inner = nullptr;
        if (auto* clip = As<CMovieClipElement>(element, ElementType::kMovieClips)) inner = clip->GetTimeline();
        if (auto* other = As<CButtonElement>(element, ElementType::kButton)) inner = other->timeline.get();
        if (inner) {
            // walking is the path from the button down to here. A clip that contains itself is cut
            // off at its second appearance, while the same clip placed twice side by side is
            // walked twice, since it is popped after each walk.
            if (std::find(walking.begin(), walking.end(), element) != walking.end()) return;
            walking.push_back(element);
            std::vector<CPlacementFrame*> states;
            inner->CollectFrameStates(states, 0);
            for (CPlacementFrame* state : states) {
                if (!state || !state->owner) continue;
                CMatrix composed;
                state->matrix.Concat(composed, matrix);
                CCxform combined = state->cxform;
                // Two colour transforms in a row fold into one: the factors multiply, and the
                // inner addend is scaled by the outer factor before the outer addend joins. Inner
                // factor 0.5 and addend 40 under outer 0.5 and 10 give 0.25 and 40 * 0.5 + 10 =
                // 30.
                combined.redMul *= cxform.redMul;
                combined.greenMul *= cxform.greenMul;
                combined.blueMul *= cxform.blueMul;
                combined.alphaMul *= cxform.alphaMul;
                combined.redAdd = std::int32_t(state->cxform.redAdd * cxform.redMul) + cxform.redAdd;
                combined.greenAdd = std::int32_t(state->cxform.greenAdd * cxform.greenMul) + cxform.greenAdd;
                combined.blueAdd = std::int32_t(state->cxform.blueAdd * cxform.blueMul) + cxform.blueAdd;
                combined.alphaAdd = std::int32_t(state->cxform.alphaAdd * cxform.alphaMul) + cxform.alphaAdd;
                flatten(state->owner->GetElement(), composed, combined);
            }
            walking.pop_back();
            return;
        }
        const std::uint16_t characterId = defineCharacter(element);
        if (characterId == 0) return;
        tag->AddRecord(std::make_unique<CSwfButtonRecord>(true, false, false, false, characterId,
                                                          std::uint16_t(hitDepth++), MakeSwfMatrix(matrix),
                                                          MakeSwfColorTransform(cxform)));
    };

    std::array<const CSoundInfo*, 4> sounds{};
    for (const auto& record : entries.GetButtonStates()) {
        if (!record) continue;
        // A record without a state can only carry a sound. For each of the four transitions the
        // first sound met is kept and later ones are ignored.
        if (!record->state) {
            if (record->sound)
                for (int i = 0; i < 4; ++i)
                    if (record->Has(i) && !sounds[std::size_t(i)]) sounds[std::size_t(i)] = record->sound;
            continue;
        }
        CPlacementFrame* state = record->state;
        CPlacement* placement = state->owner;
        CElement* element = placement ? placement->GetElement() : nullptr;
        const std::uint16_t depth = placement ? placement->depth : 0;
        const bool container = element && (element->IsKindOf(ElementType::kMovieClips) ||
                                            element->IsKindOf(ElementType::kButton));
        // A clip or button in the hit state is taken apart into plain characters by flatten. If it
        // also shows in Up, Over or Down, it first gets an ordinary record for those states, with
        // the hit flag off.
        if (container && record->Has(CButtonStateRecord::kHit)) {
            if (record->Has(CButtonStateRecord::kUp) || record->Has(CButtonStateRecord::kOver) ||
                record->Has(CButtonStateRecord::kDown)) {
                const std::uint16_t characterId = defineCharacter(element);
                if (characterId != 0)
                    tag->AddRecord(std::make_unique<CSwfButtonRecord>(
                        false, record->Has(CButtonStateRecord::kDown), record->Has(CButtonStateRecord::kOver),
                        record->Has(CButtonStateRecord::kUp), characterId, depth, MakeSwfMatrix(state->matrix),
                        MakeSwfColorTransform(state->cxform)));
            }
            // The button itself is put on the path, so a copy of it inside the hit area ends the
            // walk there.
            walking.push_back(&button);
            flatten(element, state->matrix, state->cxform);
            walking.pop_back();
            continue;
        }
        const std::uint16_t characterId = defineCharacter(element);
        if (characterId == 0) continue;
        tag->AddRecord(std::make_unique<CSwfButtonRecord>(
            record->Has(CButtonStateRecord::kHit), record->Has(CButtonStateRecord::kDown),
            record->Has(CButtonStateRecord::kOver), record->Has(CButtonStateRecord::kUp), characterId, depth,
            MakeSwfMatrix(state->matrix), MakeSwfColorTransform(state->cxform)));
    }
    if (actions) actions->AddButtonConditions(*tag);

    // Sounds of the transitions into the Up, Over and Down states and of
    // the release, in the order of the sound tag.
    std::array<std::uint16_t, 4> soundIds{};
    bool anySound = false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!sounds[i]) continue;
        CSoundElement* sound = GetSoundElement(*sounds[i]);
        if (!sound) continue;
        // A sound first used here is defined now, ahead of the button. One that yields no data
        // leaves id 0, and info below then gives null for that slot.
        soundIds[i] = sound->characterId != 0 ? sound->characterId : DefineElement(movie, sound);
        anySound = anySound || soundIds[i] != 0;
    }
    movie.AddTag(std::move(tag));
    // The sound tag refers to the button by id and so comes after it; without a single usable
    // sound it is left out.
    if (anySound) {
        auto info = [&](std::size_t i) { return soundIds[i] != 0 ? MakeSwfSoundInfo(*sounds[i]) : nullptr; };
        movie.AddTag(std::make_unique<CSwfDefineButtonSoundTag>(id, soundIds[0], info(0), soundIds[1], info(1),
                                                                soundIds[2], info(2), soundIds[3], info(3)));
    }
    return id;
}

// Writes what one timeline entry does to a depth: remove, place or change. Definitions it needs go
// to movie, the placement itself to target, and within a sprite these differ.
void CMovieBuilder::PlaceEntry(CSwfMovie& movie, TagTarget& target, const CFrameEntry& entry) {
    CPlacementFrame* state = entry.state;
    CPlacement* placement = state ? state->owner : nullptr;
    if (entry.remove) {
        if (placement) target.Add(std::make_unique<CSwfRemoveObject2Tag>(placement->depth));
        return;
    }
    if (!placement) return;
    CElement* element = placement->GetElement();
    auto* button = As<CButtonElement>(element, ElementType::kButton);
    const CActionElement* actions = placement->clipActions.get();
    const bool buttonActions = button && HasBlocks(actions);
    // Actions on a placed button are written as conditions inside the button's definition, so each
    // new placement with actions gets a definition of its own. Without them one definition is
    // enough and is reused through characterId.
    if (button && entry.newCharacter && (buttonActions || button->characterId == 0)) {
        const std::uint16_t id = DefineButton(movie, *button, buttonActions ? actions : nullptr);
        if (Exported(*button)) movie.AddTag(std::make_unique<CSwfExportAssetsTag>(id, button->linkageIdentifier));
    }
    if (entry.newCharacter && element && element->characterId == 0) DefineElement(movie, element);
    // Exports belong to the movie: a sprite may not hold them.
    if (entry.newCharacter && element && Exported(*element) && !element->exportInFirstFrame &&
        element->characterId != 0)
        movie.AddTag(std::make_unique<CSwfExportAssetsTag>(element->characterId, element->linkageIdentifier));
    // Read before the reset at the end of the function, since the placement needs the id of this
    // very definition.
    const std::uint16_t characterId = element ? element->characterId : 0;
    // The ratio counts through the video's frames and starts over at the end: ratio 12 with 10
    // frames sends frame 2. The frame goes out ahead of the placement tag for the same state.
    if (auto* video = As<CVideoElement>(element, ElementType::kVideo); video && !video->frames.empty())
        target.Add(std::make_unique<CSwfVideoFrameTag>(characterId, state->ratio,
                                                       video->frames[state->ratio % video->frames.size()]));
    std::unique_ptr<CSwfString> name;
    if (entry.newCharacter && !placement->instanceName.empty()) name = MakeUtf8FromAnsi(placement->instanceName);
    auto tag = std::make_unique<CSwfPlaceObject2Tag>(
        entry.hasClipDepth != 0, entry.hasRatio != 0, entry.newCharacter != 0, entry.move != 0, placement->depth,
        characterId, MakeSwfMatrix(state->matrix), MakeSwfColorTransform(state->cxform), state->ratio,
        std::move(name), placement->clipDepth);
    // Only clips take their actions on the placement tag; a button's actions went into its
    // definition above.
    if (entry.newCharacter && HasBlocks(actions) && As<CMovieClipElement>(element, ElementType::kMovieClips))
        actions->AddClipActions(*tag);
    target.Add(std::move(tag));
    // Clears the id so that the next new placement of this button is defined afresh and does not
    // inherit these conditions.
    if (buttonActions && entry.newCharacter) button->characterId = 0;
}

// Writes the frames of a timeline into a sprite, or into the movie when sprite is null. Within a
// frame the entries come first, then the stream sound block, then the ShowFrame tag that closes
// it. False means a cancel, which is tested on the main timeline only.
bool CMovieBuilder::WriteTimeline(CSwfMovie& movie, CSwfDefineSpriteTag* sprite, CTimeline& timeline,
                                  bool mainTimeline) {
    TagTarget target{&movie, sprite};
    CTimelineEntries entries;
    entries.BuildFrameEntries(timeline);

    std::unique_ptr<CSoundStreamEncoder> encoder;
    int rateHz = kDefaultRateHz, bitRate = kDefaultBitRate;
    bool stereo = false, several = false;
    if ((mainTimeline || m_spriteStreams) && FindStreamSoundFormat(timeline, rateHz, bitRate, stereo, several)) {
        // One encoder serves the whole timeline, so there can be only one format. When several is
        // set, or the rate or bit rate is not positive, the defaults replace all three values.
        if (several || rateHz <= 0 || bitRate <= 0) {
            rateHz = kDefaultRateHz;
            bitRate = kDefaultBitRate;
            stereo = false;
        }
        encoder = std::make_unique<CSoundStreamEncoder>();
        if (encoder->Init(m_frameRate, stereo, HzToRateCode(rateHz), bitRate)) {
            // The stream head has to come before the first sound block. If Init fails the encoder
            // is dropped, and the null pointer switches off the stream handling below while event
            // sounds are still written.
            target.Add(encoder->CreateStreamHead());
        } else {
            encoder.reset();
        }
    }
    // A multimap because the same sound info can be started more than once, and each start gets an
    // id of its own.
    std::multimap<const CSoundInfo*, int> streamIds;

    const int frameCount = timeline.GetFrameCount();
    CSignal* progress = mainTimeline ? FindCreateMovie() : nullptr;
    for (int i = 0; i < frameCount; ++i) {
        // A stream sound stops after the last frame of its key frame: it
        // still plays in this frame's block.
        std::vector<const CSoundInfo*> stopping;
        for (const auto& owned : entries.GetFrameEntries(i)) {
            const CFrameEntry& entry = *owned;
            if (entry.state) PlaceEntry(movie, target, entry);
            if (entry.streamSoundStart && entry.sound && encoder) {
                // A negative id means the sound could not be added; with no entry in streamIds it
                // has no effect when it stops.
                const int id = AddSoundInfo(*encoder, *entry.sound, i);
                if (id >= 0) streamIds.emplace(entry.sound, id);
            }
            if (entry.streamSoundStop && entry.sound && encoder) stopping.push_back(entry.sound);
            if (entry.frameActions && entry.actions)
                for (const CActionBlock& block : entry.actions->CurrentBlocks())
                    if (!block.code.empty())
                        target.Add(std::make_unique<CSwfGenericTag>(kSwfDoAction, block.GetLength(), block.code.data(),
                                                                    false, 0));
            if (entry.eventSound && entry.sound)
                if (CSoundElement* sound = GetSoundElement(*entry.sound)) {
                    const std::uint16_t id = sound->characterId != 0 ? sound->characterId : DefineElement(movie, sound);
                    // A sound that gave no data has no definition to start.
                    if (id != 0) target.Add(std::make_unique<CSwfStartSoundTag>(id, MakeSwfSoundInfo(*entry.sound)));
                }
            if (entry.hasLabel)
                target.Add(std::make_unique<CSwfFrameLabelTag>(MakeUtf8FromAnsi(entry.label)));
        }
        if (encoder) {
            std::size_t stopped = 0;
            for (const CSoundInfo* sound : stopping) stopped += streamIds.count(sound);
            // Tells the encoder that nothing follows, on the last frame or when the running
            // streams all end in this one. With two ids running and one stopping it is false. The
            // test for stopped > 0 keeps a frame without running sounds, where 0 equals 0, from
            // counting as an end.
            const bool last = i + 1 == frameCount || (stopped > 0 && stopped == streamIds.size());
            if (auto block = encoder->EncodeFrame(last)) target.Add(std::move(block));
            for (const CSoundInfo* sound : stopping) {
                auto [from, to] = streamIds.equal_range(sound);
                for (auto it = from; it != to; ++it) encoder->RemoveSound(it->second);
                streamIds.erase(from, to);
            }
        }
        target.Add(std::make_unique<CSwfShowFrameTag>());
        if (mainTimeline) {
            // The frames fill the range from 30 to just below 90: frame 5 of 10 gives 60 and frame
            // 9 gives 84.
            Fire(progress, int(double(i) / frameCount * 60.0 + 30.0));
            // Sprites are defined within this loop by PlaceEntry, so a cancel during a long clip
            // takes effect only when the main frame that reached it is complete.
            if (m_cancel.load()) return false;
        }
    }
    return true;
}

// Builds a movie around a single element by placing it on a temporary one-layer timeline. It goes
// through CreateMovie and therefore also clears the ids of the current library. x, y, width and
// height are in twips: the element is moved by -x and -y so that this corner lands on the stage's
// origin.
bool CMovieBuilder::CreateElementMovie(const std::filesystem::path& path, CElement* element, float frameRate,
                                       std::uint32_t background, std::int32_t x, std::int32_t y, std::int32_t width,
                                       std::int32_t height, std::uint8_t version) {
    CTimeline timeline;
    // A morph shape gets 24 frames, as a single one could not show its change.
    const int frames = element && element->IsKindOf(ElementType::kMorphShape) ? 24 : 1;
    CLayer* layer = timeline.AddLayer(std::make_unique<CLayer>("Layer 1", frames));
    if (element && layer && !layer->keyFrames.empty())
        layer->keyFrames.front()->AddPlacement(element, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, -x, -y), CCxform(), 0,
                                               nullptr);
    // The size is passed in whole pixels and turned back into twips there, so a width of 4015
    // comes out as 200 pixels, or 4000 twips.
    return CreateMovie(path, timeline, frameRate, background, width / 20, height / 20, nullptr, false, version, true);
}

// Writes a movie that plays one sound as a stream and reports its frames to the host. The seek
// action is added ahead of the sound, so it runs in the first frame. CMovieBuilder is not
// involved, so there is neither progress nor a way to cancel.
bool BuildSoundPreviewMovie(const std::filesystem::path& path, CSoundElement& sound, float frameRate) {
    // Push "FSCommand:OnFrameChanged", "" and 4, GetProperty, GetURL2: the
    // host learns the current frame number.
    static const std::uint8_t kFrameChanged[42] = {
        0x96, 0x21, 0x00, 0x00, 'F',  'S', 'C', 'o',  'm',  'm',  'a',  'n',  'd',  ':',
        'O',  'n',  'F',  'r',  'a',  'm', 'e', 'C',  'h',  'a',  'n',  'g',  'e',  'd',
        0x00, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x22, 0x9A, 0x01, 0x00, 0x00, 0x00};
    // A new tag for each use, because AddTag takes ownership. The bytes behind it are static and
    // shared by all of them.
    auto frameChanged = [] {
        return std::make_unique<CSwfGenericTag>(kSwfDoAction, std::int32_t(sizeof kFrameChanged), kFrameChanged, false, 0);
    };
    // The player cannot jump to a frame: a seek loads the movie again with
    // the frame in the variable "tesselSeek", which the first frame reads,
    // clears (the movie comes back to it once the sound is over) and goes
    // to when it is not 0.
    static const std::uint8_t kSeek[50] = {
        0x96, 0x0C, 0x00, 0x00, 't',  'e',  's',  's',  'e',  'l',  'S',  'e',  'e',  'k',  0x00, 0x1C, 0x18,
        0x96, 0x11, 0x00, 0x00, 't',  'e',  's',  's',  'e',  'l',  'S',  'e',  'e',  'k',  0x00, 0x07, 0x00,
        0x00, 0x00, 0x00, 0x1D, 0x4C, 0x12, 0x9D, 0x02, 0x00, 0x04, 0x00, 0x9F, 0x01, 0x00, 0x01, 0x00};
    CSwfMovie movie;
    movie.AddTag(std::make_unique<CSwfSetBackgroundColorTag>(std::make_unique<CSwfColor>(0, 0, 0)));
    movie.AddTag(std::make_unique<CSwfGenericTag>(kSwfDoAction, std::int32_t(sizeof kSeek), kSeek, false, 0));
    // Rounded up so that the tail of the sound still has a frame: 2.51 seconds at 12 frames per
    // second are 30.12 and give 31.
    const double frames = std::ceil(sound.GetDuration() * double(frameRate));
    // A length that is not positive, is NaN or reaches ten million frames becomes 0, so the
    // conversion to int stays within its range.
    const int n = frames > 0 && frames < 1e7 ? int(frames) : 0;
    // With fewer than three sound frames the seek action gets a frame of its own in front;
    // otherwise it shares the first frame that follows.
    if (n < 3) movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    CSoundStreamEncoder encoder;
    if (encoder.Init(frameRate, false, 1, kDefaultBitRate)) {
        CSoundInfo info(&sound);
        AddSoundInfo(encoder, info, 0);
        movie.AddTag(encoder.CreateStreamHead());
        for (int i = 0; i < n; ++i) {
            // A frame for which the encoder returns no block is shown without sound and without a
            // notice to the host.
            if (auto block = encoder.EncodeFrame(i + 1 == n)) {
                movie.AddTag(std::move(block));
                movie.AddTag(frameChanged());
            }
            movie.AddTag(std::make_unique<CSwfShowFrameTag>());
        }
    }
    // One more frame follows the sound with a notice of its own, so the host hears of the end as
    // well.
    movie.AddTag(frameChanged());
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    return movie.SaveToFile(path, 0, 0, frameRate, 6, true);
}
