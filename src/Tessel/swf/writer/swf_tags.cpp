/*
 * Turns movie control, placement, sprite and asset tags into SWF bytes, together with the small
 * records they share. A tag with content gathers its fields in a fresh body stream, and Emit then
 * writes a header with the finished length in front of it. A sprite does the same one level down,
 * with its child tags writing into its body. Character ids are drawn from a per-thread counter at
 * construction, so the counter has to be reset before a movie's tags are built, not before they
 * are written.
 */
#include "Tessel/swf/writer/swf_tags.h"

#include <algorithm>

#include "Tessel/swf/writer/swf_action.h"

namespace {

// One counter a thread: a drawing converted into a movie on a worker
// numbers its characters apart from a movie built meanwhile on another
// thread (an export, a preview).
thread_local uint16_t g_characterId = 0;

// Bit counts of the 5-bit and 4-bit count fields.
constexpr int kMax5BitCount = 31;
constexpr int kMax4BitCount = 15;

// The size counts deferred blocks as well as buffered bytes, so the header covers payloads that
// are not copied yet. The body must be byte-aligned by now, since a partial byte is not counted.
void Emit(CSwfStream& stream, uint16_t code, CSwfStream& body) {
    stream.WriteTag(code, static_cast<uint32_t>(body.GetSize()), &body);
}

}  // namespace

// Increments before returning, so 0 stays free to mean no character while at most 65535 ids are
// drawn between resets.
uint16_t CSwfTag::NextCharacterId() { return ++g_characterId; }

void CSwfTag::ResetCharacterId() { g_characterId = 0; }

void CSwfColor::Write(CSwfStream& stream) const {
    stream.WriteByte(red);
    stream.WriteByte(green);
    stream.WriteByte(blue);
    if (hasAlpha) stream.WriteByte(alpha);
}

// The widths are fixed here from the stored terms, so code that changes a term afterwards must
// call Set again or the term may not fit. A scale of 1.0 is 65536, which has 17 significant bits
// and gets 18 with the sign. A zero translation still gets one bit a term.
void CSwfMatrix::Set(bool hasScale_, int32_t scaleX_, int32_t scaleY_, bool hasRotate_, int32_t skew0_, int32_t skew1_,
                     int32_t translateX_, int32_t translateY_) {
    hasScale = hasScale_;
    scaleX = scaleX_;
    scaleY = scaleY_;
    hasRotate = hasRotate_;
    skew0 = skew0_;
    skew1 = skew1_;
    translateX = translateX_;
    translateY = translateY_;
    scaleBits = CountBits(MaxMagnitude(scaleX, scaleY, 0, 0), 1);
    rotateBits = CountBits(MaxMagnitude(skew0, skew1, 0, 0), 1);
    translateBits = CountBits(MaxMagnitude(translateX, translateY, 0, 0), 1);
    identity = false;
}

void CSwfMatrix::Write(CSwfStream& stream) {
    if (identity) {
        // HasScale 0, HasRotate 0, NTranslateBits 0, then the padding.
        stream.WriteBits(0, 7);
        stream.FlushBits();
        return;
    }
    // A 5-bit count holds at most 31. An uncapped 32 would be stored as 31 while the terms took 32
    // bits each, and a reader would lose its place.
    scaleBits = std::min(scaleBits, kMax5BitCount);
    rotateBits = std::min(rotateBits, kMax5BitCount);
    translateBits = std::min(translateBits, kMax5BitCount);
    stream.WriteBits(hasScale ? 1 : 0, 1);
    if (hasScale) {
        stream.WriteBits(static_cast<uint32_t>(scaleBits), 5);
        stream.WriteBits(static_cast<uint32_t>(scaleX), scaleBits);
        stream.WriteBits(static_cast<uint32_t>(scaleY), scaleBits);
    }
    stream.WriteBits(hasRotate ? 1 : 0, 1);
    if (hasRotate) {
        stream.WriteBits(static_cast<uint32_t>(rotateBits), 5);
        stream.WriteBits(static_cast<uint32_t>(skew0), rotateBits);
        stream.WriteBits(static_cast<uint32_t>(skew1), rotateBits);
    }
    stream.WriteBits(static_cast<uint32_t>(translateBits), 5);
    stream.WriteBits(static_cast<uint32_t>(translateX), translateBits);
    stream.WriteBits(static_cast<uint32_t>(translateY), translateBits);
    stream.FlushBits();
}

CSwfColorTransform::CSwfColorTransform(bool hasAdd, bool hasMult, int32_t redMult, int32_t greenMult, int32_t blueMult,
                                       int32_t alphaMult, int32_t redAdd, int32_t greenAdd, int32_t blueAdd,
                                       int32_t alphaAdd)
    : hasAddTerms(hasAdd),
      hasMultTerms(hasMult),
      mult{redMult, greenMult, blueMult, alphaMult},
      add{redAdd, greenAdd, blueAdd, alphaAdd} {
    // One width serves all eight terms, and a group that is switched off still counts. A
    // multiplier of 256 needs 9 bits plus the sign; an added -255 becomes 254 and needs 8 plus the
    // sign, so bits is 10.
    const uint32_t largest = std::max(MaxMagnitude(mult[0], mult[1], mult[2], mult[3]),
                                      MaxMagnitude(add[0], add[1], add[2], add[3]));
    bits = CountBits(largest, 1);
}

void CSwfColorTransform::Write(CSwfStream& stream) {
    bits = std::min(bits, kMax4BitCount);
    stream.WriteBits(hasAddTerms ? 1 : 0, 1);
    stream.WriteBits(hasMultTerms ? 1 : 0, 1);
    stream.WriteBits(static_cast<uint32_t>(bits), 4);
    // The add flag comes first above, but the multipliers come before the add terms here; the
    // format has it this way round.
    if (hasMultTerms)
        for (int32_t term : mult) stream.WriteBits(static_cast<uint32_t>(term), bits);
    if (hasAddTerms)
        for (int32_t term : add) stream.WriteBits(static_cast<uint32_t>(term), bits);
    stream.FlushBits();
}

void CSwfString::Write(CSwfStream& stream, bool terminate) const {
    for (char c : *this) stream.WriteByte(static_cast<uint8_t>(c));
    if (terminate) stream.WriteByte(0);
}

// Both x limits come before both y limits. For 0, 11000, 0, 8000 the largest value has 14
// significant bits, so each field is 15 wide and the record takes 5 + 4 * 15 = 65 bits, padded to
// 9 bytes.
void WriteSwf(const CTwipsRect& rect, CSwfStream& stream) {
    const int bits = std::min(CountBits(MaxMagnitude(rect.xmin, rect.xmax, rect.ymin, rect.ymax), 1), kMax5BitCount);
    stream.WriteBits(static_cast<uint32_t>(bits), 5);
    stream.WriteBits(static_cast<uint32_t>(rect.xmin), bits);
    stream.WriteBits(static_cast<uint32_t>(rect.xmax), bits);
    stream.WriteBits(static_cast<uint32_t>(rect.ymin), bits);
    stream.WriteBits(static_cast<uint32_t>(rect.ymax), bits);
    stream.FlushBits();
}

// A non-zero id from the caller is kept and leaves the counter alone; without hasId the base holds
// 0 and the id argument is ignored.
CSwfGenericTag::CSwfGenericTag(uint16_t code, int32_t length, const uint8_t* data, bool hasId, uint16_t id)
    : CSwfCharacterTag(hasId ? (id != 0 ? id : NextCharacterId()) : 0),
      m_code(code),
      m_length(length),
      m_data(data),
      m_hasId(hasId) {}

void CSwfGenericTag::Write(CSwfStream& stream) {
    CSwfStream body;
    if (m_hasId) body.WriteUI16(m_id);
    if (m_length > 0) body.AppendBlock(m_data, m_length);
    Emit(stream, m_code, body);
}

void CSwfShowFrameTag::Write(CSwfStream& stream) { stream.WriteTag(kSwfShowFrame, 0, nullptr); }

// Clearing the flag makes the colour three bytes, which is all this tag takes. The colour must not
// be null.
CSwfSetBackgroundColorTag::CSwfSetBackgroundColorTag(std::unique_ptr<CSwfColor> color) : m_color(std::move(color)) {
    m_color->hasAlpha = false;
}

void CSwfSetBackgroundColorTag::Write(CSwfStream& stream) {
    CSwfStream body;
    m_color->Write(body);
    Emit(stream, kSwfSetBackgroundColor, body);
}

CSwfFrameLabelTag::CSwfFrameLabelTag(std::unique_ptr<CSwfString> name) : m_name(std::move(name)) {}

void CSwfFrameLabelTag::Write(CSwfStream& stream) {
    CSwfStream body;
    m_name->Write(body, true);
    Emit(stream, kSwfFrameLabel, body);
}

void CSwfRemoveObject2Tag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_depth);
    Emit(stream, kSwfRemoveObject2, body);
}

CSwfPlaceObject2Tag::CSwfPlaceObject2Tag(bool hasClipDepth, bool hasRatio, bool hasCharacter, bool move, uint16_t depth,
                                         uint16_t characterId, std::unique_ptr<CSwfMatrix> matrix,
                                         std::unique_ptr<CSwfColorTransform> colorTransform, uint16_t ratio,
                                         std::unique_ptr<CSwfString> name, uint16_t clipDepth)
    : m_hasClipDepth(hasClipDepth),
      m_hasRatio(hasRatio),
      m_hasCharacter(hasCharacter),
      m_move(move),
      m_depth(depth),
      m_characterId(characterId),
      m_matrix(std::move(matrix)),
      m_colorTransform(std::move(colorTransform)),
      m_ratio(ratio),
      m_name(std::move(name)),
      m_clipDepth(clipDepth) {}

CSwfPlaceObject2Tag::~CSwfPlaceObject2Tag() = default;

void CSwfPlaceObject2Tag::AddClipAction(std::unique_ptr<CSwfClipActionRecord> record) {
    m_clipActions.push_back(std::move(record));
}

// The eight flags fill one byte and announce which fields follow, so each later condition must
// match its flag. A matrix and a character without move give 00000110. The matrix and the colour
// transform pad themselves, so the fields after them start on a whole byte.
void CSwfPlaceObject2Tag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteBits(m_clipActions.empty() ? 0 : 1, 1);
    body.WriteBits(m_hasClipDepth ? 1 : 0, 1);
    body.WriteBits(m_name ? 1 : 0, 1);
    body.WriteBits(m_hasRatio ? 1 : 0, 1);
    body.WriteBits(m_colorTransform ? 1 : 0, 1);
    body.WriteBits(m_matrix ? 1 : 0, 1);
    body.WriteBits(m_hasCharacter ? 1 : 0, 1);
    body.WriteBits(m_move ? 1 : 0, 1);
    body.WriteUI16(m_depth);
    if (m_hasCharacter) body.WriteUI16(m_characterId);
    if (m_matrix) m_matrix->Write(body);
    if (m_colorTransform) m_colorTransform->Write(body);
    if (m_hasRatio) body.WriteUI16(m_ratio);
    if (m_name) m_name->Write(body, true);
    if (m_hasClipDepth) body.WriteUI16(m_clipDepth);
    if (!m_clipActions.empty()) {
        // AllEventFlags precedes the records, so they are written aside first.
        CSwfStream records;
        uint32_t allFlags = 0;
        for (auto& record : m_clipActions) {
            allFlags |= record->GetEventFlags();
            record->Write(records);
        }
        body.WriteUI16(0);
        body.WriteUI32(allFlags);
        body.Append(records);
        // A zero flags word in place of another record ends the list.
        body.WriteUI32(0);
    }
    Emit(stream, kSwfPlaceObject2, body);
}

void CSwfExportAssetsTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(1);
    body.WriteUI16(m_exportId);
    m_name.Write(body, true);
    Emit(stream, kSwfExportAssets, body);
}

void CSwfImportAssetsTag::Write(CSwfStream& stream) {
    CSwfStream body;
    m_url.Write(body, true);
    body.WriteUI16(1);
    body.WriteUI16(m_importId);
    m_name.Write(body, true);
    Emit(stream, kSwfImportAssets, body);
}

CSwfDefineSpriteTag::CSwfDefineSpriteTag() : CSwfCharacterTag(NextCharacterId()) {}

void CSwfDefineSpriteTag::AddTag(std::unique_ptr<CSwfTag> tag) {
    if (tag->IsShowFrame()) ++m_frameCount;
    m_tags.push_back(std::move(tag));
}

// Children answer for themselves, nested sprites included, so one failed tag at any depth makes
// the sprite incomplete. An empty sprite is complete.
bool CSwfDefineSpriteTag::IsComplete() const {
    return std::all_of(m_tags.begin(), m_tags.end(), [](const auto& tag) { return tag->IsComplete(); });
}

void CSwfDefineSpriteTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    body.WriteUI16(static_cast<uint32_t>(m_frameCount));
    for (auto& tag : m_tags) tag->Write(body);
    // The End tag is added here, so callers need not add one to the sprite.
    body.WriteTag(kSwfEnd, 0, nullptr);
    Emit(stream, kSwfDefineSprite, body);
}
