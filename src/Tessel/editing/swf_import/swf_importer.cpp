/*
 * Turns a parsed SWF tag tree into library elements and layered timelines. Import makes an element
 * for each definition under the root by way of CreateElement, then lays out the main timeline with
 * BuildTimeline; a sprite builds its own timeline in the same way while it is being created.
 * Placements and buttons ask FindOrCreate for their characters, so a definition may be made before
 * the loop reaches it. These nested calls share m_created, m_creating and m_depth, which stop
 * repeated and endless creation. Tag bytes are views into the reader's buffer, so the reader has
 * to stay alive for the whole import.
 */
#include "Tessel/editing/swf_import/swf_importer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "Tessel/core/signals/signals.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/element_ref.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/swf/reader/action_list.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/reader/swf_tag_node.h"

namespace {

// Layer words of the imported timelines.
constexpr const char* kLayer = "Layer";
// Apart from the dummy layer's, these names are also keys: while a timeline is built, its layers
// are found again by comparing names, so a changed word must change everywhere at once.
constexpr const char* kMaskLayer = "Mask Layer";
constexpr const char* kMaskedLayer = "Masked Layer";
constexpr const char* kDummyLayer = "Dummy Layer";
constexpr const char* kActionLayer = "Action Layer";
constexpr const char* kStreamSoundLayer = "Stream Sound Layer";
constexpr const char* kEventSoundLayer = "Event Sound Layer";
constexpr const char* kLabelLayer = "Label Layer";

// SOUNDINFO flags.
constexpr std::uint8_t kHasInPoint = 0x01;
constexpr std::uint8_t kHasOutPoint = 0x02;
constexpr std::uint8_t kHasLoops = 0x04;
constexpr std::uint8_t kHasEnvelope = 0x08;

// Envelope levels run from 0 to 32768, so full level does not fit in a signed 16-bit value.
constexpr std::uint16_t kFullLevel = 32768;

// Depth 3 with the plain layer word gives "Layer 3". BuildTimeline and PlaceEntries must form the
// name alike, or a depth's layer is not found again.
std::string DepthName(const char* word, int depth) { return std::string(word) + " " + std::to_string(depth); }

// Depth 5 under the mask at depth 3 gives "Masked Layer 5 - 3". The mask's depth is part of the
// name so that one depth under two different masks gets two layers.
std::string MaskedName(int depth, int maskDepth) {
    return std::string(kMaskedLayer) + " " + std::to_string(depth) + " - " + std::to_string(maskDepth);
}

// The two skew terms must keep their order, rotateSkew0 to b and rotateSkew1 to c: exchanged, they
// would turn a rotation the other way.
CMatrix ToMatrix(const CSwfMatrixRecord& m) {
    SwfMatrixRecord in;
    in.a = m.scaleX;
    in.b = m.rotateSkew0;
    in.c = m.rotateSkew1;
    in.d = m.scaleY;
    in.tx = m.translateX;
    in.ty = m.translateY;
    CMatrix out;
    SwfMatrixToMatrix(in, out);
    return out;
}

CCxform ToCxform(const CSwfCxformRecord& c) {
    SwfCxformRecord in;
    in.alphaMul = c.alphaMul;
    in.alphaAdd = c.alphaAdd;
    in.redMul = c.redMul;
    in.redAdd = c.redAdd;
    in.greenMul = c.greenMul;
    in.greenAdd = c.greenAdd;
    in.blueMul = c.blueMul;
    in.blueAdd = c.blueAdd;
    CCxform out;
    SwfCxformToCxform(in, out);
    return out;
}

// One frame's state of a placement, as ContinueKeyFrame appends it. The filters are cloned, so the
// state does not depend on the filter objects of the reader's record; null entries are left out.
std::unique_ptr<CPlacementFrame> StateOf(const CPlaceObjectInfo& record) {
    auto state = std::make_unique<CPlacementFrame>(ToMatrix(record.matrix), ToCxform(record.cxform), record.ratio);
    for (const auto& filter : record.filters)
        if (filter) state->filters.push_back(filter->Clone());
    return state;
}

// A bounded cursor over one tag body: reads past the end give nothing and
// mark the cursor as overrun.
class CBodyCursor {
public:
    // The bytes are viewed, not copied: they must outlive the cursor and every string view that
    // CString returns.
    explicit CBodyCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    // The position is compared with the size before the subtraction, because an unsigned
    // difference would wrap to a huge number. After an overrun nothing fits any more, not even
    // zero bytes.
    bool Fits(std::size_t n) const { return !m_overrun && m_at <= m_bytes.size() && m_bytes.size() - m_at >= n; }
    std::uint8_t U8() {
        if (!Fits(1)) return Fail();
        return m_bytes[m_at++];
    }
    std::uint16_t U16() {
        if (!Fits(2)) return Fail();
        // Little-endian: the bytes 34 12 give 0x1234.
        const std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_at] | m_bytes[m_at + 1] << 8);
        m_at += 2;
        return v;
    }
    std::uint32_t U32() {
        // ReadU32 moves m_at only when all four bytes are there, so a short tail leaves the
        // position alone, gives 0 and marks the overrun.
        if (const auto v = CSwfImporter::ReadU32(m_bytes, m_at)) return *v;
        return Fail();
    }
    // An empty result may be an empty string or a failed read; callers tell them apart with
    // Overrun().
    std::string_view CString() {
        if (m_overrun) return {};
        if (const auto v = CSwfImporter::ReadCString(m_bytes, m_at)) return *v;
        Fail();
        return {};
    }
    void Skip(std::size_t n) {
        if (!Fits(n)) Fail();
        else m_at += n;
    }
    bool Overrun() const { return m_overrun; }
    std::size_t Tell() const { return m_at; }
    std::span<const std::uint8_t> Rest() const {
        return m_at <= m_bytes.size() ? m_bytes.subspan(m_at) : std::span<const std::uint8_t>();
    }

private:
    // The zero serves as the result of each numeric read, and the mark is never taken back. A
    // caller can therefore make several reads in a row and test Overrun() once after them.
    std::uint8_t Fail() {
        m_overrun = true;
        return 0;
    }
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    bool m_overrun = false;
};

// SOUNDINFO after the sound id: the flag byte and what it announces. False,
// with the settings untouched, when the record does not fit in the body.
bool ReadSoundInfo(CBodyCursor& in, CSoundInfo& info) {
    // Filled apart from info, because only after the last field is it known whether the whole
    // record fitted.
    CSoundSettings read;
    bool hasLoops = false;
    read.infoFlags = in.U8();
    // The optional fields follow the flag byte in this fixed order: in point, out point, loops,
    // envelope. Testing the flags in another order would read one field's bytes as another's.
    if (read.infoFlags & kHasInPoint) read.inPoint = in.U32();
    if (read.infoFlags & kHasOutPoint) read.outPoint = in.U32();
    if (read.infoFlags & kHasLoops) {
        read.loopCount = in.U16();
        hasLoops = true;
    }
    if (read.infoFlags & kHasEnvelope) {
        // One byte of count allows up to 255 points of 8 bytes each. The overrun test ends the
        // loop early when the body is shorter than the count claims, and the half-read point goes
        // away with the local settings.
        const int count = in.U8();
        for (int i = 0; i < count && !in.Overrun(); ++i) {
            CSoundEnvelopePoint point;
            point.position = in.U32();
            point.leftLevel = in.U16();
            point.rightLevel = in.U16();
            read.envelopePoints.push_back(point);
        }
    }
    if (in.Overrun()) return false;
    info.settings.CopyFrom(read);
    info.hasLoops = hasLoops;
    // Without a loop field, info keeps the loop count it came with; only hasLoops tells that none
    // was given.
    if (hasLoops) info.loopCount = read.loopCount;
    return true;
}

// The clip actions' all-events header and each record's flags are u32 from
// version 6 on, u16 before.
int EventFlagBytes(std::int32_t swfVersion) { return swfVersion >= 6 ? 4 : 2; }

}  // namespace

// Finds the preset effect that an envelope's points spell out. One or two points are compared with
// the presets, and current stays when none fits; no points, or more than two, give kNone. n is the
// position where a fade over the whole sound has to end. For example, the points (0: left 0, right
// 32768) and (n: left 32768, right 0) give kFadeRightToLeft.
std::uint8_t ClassifySoundEnvelope(const CSoundInfo& info, std::uint32_t n, std::uint8_t current) {
    const auto& p = info.settings.envelopePoints;
    auto is = [](const CSoundEnvelopePoint& point, std::uint32_t position, int left, int right) {
        return point.position == position && point.leftLevel == left && point.rightLevel == right;
    };
    auto levels = [](const CSoundEnvelopePoint& point, int left, int right) {
        return point.leftLevel == left && point.rightLevel == right;
    };
    if (p.size() == 1) {
        if (is(p[0], 0, 0, kFullLevel)) return CSoundSettings::kRightOnly;
        if (is(p[0], 0, kFullLevel, 0)) return CSoundSettings::kLeftOnly;
        return current;
    }
    if (p.size() == 2) {
        if (is(p[0], 0, 0, kFullLevel) && is(p[1], n, kFullLevel, 0)) return CSoundSettings::kFadeRightToLeft;
        if (is(p[0], 0, kFullLevel, 0) && is(p[1], n, 0, kFullLevel)) return CSoundSettings::kFadeLeftToRight;
        // A fade in may reach full level at any position and a fade out may start from any
        // position. Only the silent point is tied to a place: 0 for the fade in, n for the fade
        // out.
        if (is(p[0], 0, 0, 0) && levels(p[1], kFullLevel, kFullLevel)) return CSoundSettings::kFadeIn;
        if (levels(p[0], kFullLevel, kFullLevel) && is(p[1], n, 0, 0)) return CSoundSettings::kFadeOut;
        return current;
    }
    return CSoundSettings::kNone;
}

// Both pointers are borrowed: the destructor clears them and deletes neither.
CSwfImporter::CSwfImporter(CSwfReader* reader, CLibrary* library) : reader(reader), library(library) {}

CSwfImporter::~CSwfImporter() {
    reader = nullptr;
    library = nullptr;
}

// Reads four little-endian bytes, the highest first into value, so 01 02 00 00 gives 0x0201. On
// failure the cursor stays where it was.
std::optional<std::uint32_t> CSwfImporter::ReadU32(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
    if (cursor > bytes.size() || bytes.size() - cursor < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[cursor + static_cast<std::size_t>(i)];
    cursor += 4;
    return value;
}

// The terminating zero must lie inside the span: a tail without one is a failure and leaves the
// cursor alone. A lone zero byte is a valid empty string and moves the cursor by one.
std::optional<std::string_view> CSwfImporter::ReadCString(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
    if (cursor >= bytes.size()) return std::nullopt;
    const auto* begin = bytes.data() + cursor;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, bytes.size() - cursor));
    if (!end) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(end - begin);
    cursor += length + 1;
    return std::string_view(reinterpret_cast<const char*>(begin), length);
}

// The whole tag, header included, as it lies in the reader's buffer. A length that runs past the
// buffer's end is cut there; a missing reader, a negative offset or a length of zero or less gives
// an empty span.
std::span<const std::uint8_t> CSwfImporter::TagBytes(const CSwfTagNode& node) const {
    if (!reader) return {};
    const auto& buffer = reader->GetBuffer();
    if (node.dataOffset < 0 || node.dataLength <= 0 || std::size_t(node.dataOffset) >= buffer.size()) return {};
    const std::size_t length = std::min<std::size_t>(std::size_t(node.dataLength), buffer.size() - node.dataOffset);
    return {buffer.data() + node.dataOffset, length};
}

std::span<const std::uint8_t> CSwfImporter::TagBody(const CSwfTagNode& node, bool skipId) const {
    std::span<const std::uint8_t> tag = TagBytes(node);
    if (tag.size() < 2) return {};
    // The upper ten bits hold the tag code and the lower six the length, where 0x3F announces a
    // 32-bit length after them. The bytes BF 00 give 0x00BF: code 2, long form, so the body starts
    // at offset 6 instead of 2.
    const std::uint16_t codeAndLength = static_cast<std::uint16_t>(tag[0] | tag[1] << 8);
    std::size_t header = 2;
    std::size_t length = codeAndLength & 0x3F;
    if (length == 0x3F) {
        header = 6;
        std::size_t at = 2;
        const auto longLength = ReadU32(tag, at);
        if (!longLength) return {};
        length = *longLength;
    }
    if (tag.size() < header) return {};
    // The body never reaches past the tag: a tag of 10 bytes with a short header that declares 20
    // gives 8.
    std::span<const std::uint8_t> body = tag.subspan(header, std::min(length, tag.size() - header));
    // The character id takes the first two bytes of a definition's body; a body too short to hold
    // one gives an empty span.
    if (skipId) body = body.size() >= 2 ? body.subspan(2) : std::span<const std::uint8_t>();
    return body;
}

// ------------------------------------------------------------------ import

bool CSwfImporter::Import(CSwfTagNode* root, CMovieClipElement* clip) {
    // ReadSymbolClass uses target for id 0, the movie itself. Each return below clears it, so that
    // it does not outlast the caller's clip.
    target = clip;
    m_notification = CSignalRegistry::Instance()->Find("ImportSWF");
    // Nothing to import counts as success; false is kept for a cancelled import.
    if (!root || !library) {
        target = nullptr;
        return true;
    }
    const std::size_t n = root->children.size();
    try {
        for (std::size_t index = 1; index <= n; ++index) {
            CSwfTagNode* node = root->children[index - 1];
            // An earlier definition may have made this one already, through FindOrCreate or
            // CreateChildren.
            if (node && !m_created.count(node)) {
                if (CElement* element = CreateElement(node)) {
                    const bool isFont = element->IsKindOf(ElementType::kFont);
                    // An element without an id, or whose id is taken, is dropped. Fonts are kept
                    // even when the id is taken, because a DefineFontInfo tag carries the id of
                    // the font it describes. The hook runs before the delete, while the element is
                    // still whole.
                    if (element->characterId == 0 || (!isFont && library->FindByCharacterId(element->characterId))) {
                        if (library->hooks.beforeDelete) library->hooks.beforeDelete(element);
                        delete element;
                    } else {
                        // From here the library owns the element; m_created only notes that the
                        // node is done.
                        AddToLibrary(element);
                        m_created[node] = element;
                    }
                }
            }
            // This loop fills the part of the progress from 40 to 80: with four definitions it
            // reports 50, 60, 70 and 80.
            if (m_notification)
                m_notification->Fire(static_cast<std::intptr_t>((double(index) / double(n) + 1.0) * 40.0));
            if (reader && reader->cancel.load()) {
                target = nullptr;
                return false;
            }
        }
        // The timeline may create definitions it places that are not made yet.
        if (root->tagCode == kSwfMainMovie || root->tagCode == kSwfDefineSprite)
            BuildTimeline(static_cast<CSwfContainerNode*>(root), clip);
    } catch (const CXMFException& e) {
        // The cancel flag seen while a large definition's content was built.
        target = nullptr;
        // Only the stop becomes a plain false; any other error code goes on to the caller.
        if (e.GetCode() != XmfError::Stopped) throw;
        return false;
    }
    // PlaceObject copies a button's actions to each of its placements, so the button's own may go
    // only now that all timelines are built. Cleared earlier, the later placements would get none.
    for (const auto& element : library->elements)
        if (element && element->typeCode == ElementType::kButton) static_cast<CButtonElement*>(element.get())->actions.reset();
    target = nullptr;
    return true;
}

// Takes over the element and returns the library's pointer to it. The name is made unique before
// the element joins, so it is not compared with itself.
CElement* CSwfImporter::AddToLibrary(CElement* element) {
    library->MakeUniqueName(element->name, true);
    return library->Add(std::unique_ptr<CElement>(element), true);
}

// Gives the library's element for a character id, made from its tag if need be. Callers must be
// ready for null: id 0, an id without a definition, a tag that yields no element, or a definition
// that is still being created further up the call chain.
CElement* CSwfImporter::FindOrCreate(std::uint16_t id) {
    if (id == 0 || !library) return nullptr;
    if (CElement* found = library->FindByCharacterId(id)) return found;
    if (!reader || !reader->GetRoot()) return nullptr;
    CSwfTagNode* root = reader->GetRoot();
    CSwfTagNode* node = root->FindById(id, true);
    // The movie itself is no character, and creating it from within would lead back into its own
    // content.
    if (!node || node == root || node->tagCode == kSwfMainMovie) return nullptr;
    CElement* element = CreateElement(node);
    if (!element) return nullptr;
    // Lets Import's loop pass over this node when it gets there.
    m_created[node] = element;
    return AddToLibrary(element);
}

// CreateElement calls this before the element joins the library, ReadImportAssets after it. An
// exception from a hook is not caught here, so the caller has to clean up.
void CSwfImporter::RunAddHooks(CElement* element, const CSwfTagNode& node) {
    // The content of a large shape takes a while to build: the hook looks at
    // the reader's cancel flag on the way.
    const CConversionStop stop(&reader->cancel);
    if (library->hooks.afterAdd) library->hooks.afterAdd(&stop, element);
    if (library->hooks.afterLoad) library->hooks.afterLoad(element);
    // Set after the hooks, so that the tag's own rectangle and scaling grid stand whatever the
    // hooks left in these fields.
    element->bounds = {node.bounds.xmin, node.bounds.ymin, node.bounds.xmax, node.bounds.ymax};
    if (node.hasScalingGrid) {
        element->hasScalingGrid = 1;
        element->scalingGrid = {node.scalingGrid.xmin, node.scalingGrid.ymin, node.scalingGrid.xmax,
                                node.scalingGrid.ymax};
    }
}

// Picks the maker by tag code and runs the hooks on the result, which the caller then owns and
// must add or delete. Tags that only describe other characters (button sounds, exports, imports,
// symbol classes) are applied at once and give null, like unknown tags. They look characters up by
// id, so those have to be in the library by then.
CElement* CSwfImporter::CreateElement(CSwfTagNode* node) {
    if (!node || !library || !reader) return nullptr;
    // A definition met again while it is being created (directly or through
    // what it places or fills with) is not created a second time.
    if (m_creating.count(node) || m_depth >= kMaxCreateDepth) return nullptr;
    // Marked until the hooks are done. A sprite that places itself comes back here through
    // PlaceObject and FindOrCreate, gets null, and its key frame stays without a placement.
    m_creating.insert(node);
    ++m_depth;
    CElement* element = nullptr;
    switch (node->tagCode) {
        case kSwfDefineShape:
        case kSwfDefineShape2:
        case kSwfDefineShape3:
        case kSwfDefineShape4: element = CreateShape(node); break;
        case kSwfDefineBits:
        case kSwfDefineBitsJpeg2:
        case kSwfDefineBitsLossless:
        case kSwfDefineBitsJpeg3:
        case kSwfDefineBitsLossless2: element = CreateImage(node); break;
        case kSwfDefineButton:
        case kSwfDefineButton2: element = CreateButton(node); break;
        case kSwfDefineSprite: element = CreateSprite(node); break;
        case kSwfDefineMorphShape:
        case kSwfDefineMorphShape2: element = CreateMorphShape(node); break;
        case kSwfDefineText:
        case kSwfDefineText2:
        case kSwfDefineEditText: element = CreateText(node); break;
        case kSwfDefineFontInfo:
        case kSwfDefineFontInfo2:
        case kSwfDefineFont2:
        case kSwfDefineFont3: element = CreateFont(node); break;
        case kSwfDefineSound: element = CreateSound(node); break;
        case kSwfDefineVideoStream: element = CreateVideo(node); break;
        case kSwfDefineButtonSound: ReadButtonSounds(*node); break;
        case kSwfExportAssets: ReadExportAssets(*node); break;
        case kSwfImportAssets:
        case kSwfImportAssets2: ReadImportAssets(*node); break;
        case kSwfSymbolClass: ReadSymbolClass(*node); break;
        default: break;
    }
    if (element) {
        try {
            RunAddHooks(element, *node);
        } catch (...) {
            // Cancelled while its content was built: the element goes
            // unfinished.
            if (library->hooks.beforeDelete) library->hooks.beforeDelete(element);
            delete element;
            // The marks are undone here as well, because the rethrow skips the lines that do it at
            // the normal end.
            --m_depth;
            m_creating.erase(node);
            throw;
        }
    }
    --m_depth;
    m_creating.erase(node);
    return element;
}

// Makes the definitions nested under a shape or morph shape and adds them to the library ahead of
// it. It works from the child nodes directly, without FindOrCreate's search of the tree; children
// without an id or already in the library are passed over.
void CSwfImporter::CreateChildren(CSwfTagNode* node) {
    for (CSwfTagNode* child : node->children) {
        if (!child || child->id == 0 || library->FindByCharacterId(child->id)) continue;
        if (CElement* element = CreateElement(child)) {
            m_created[child] = element;
            AddToLibrary(element);
        }
    }
}

CElement* CSwfImporter::CreateShape(CSwfTagNode* node) {
    auto shape = std::make_unique<CShapeElement>();
    const auto tag = TagBytes(*node);
    shape->characterId = node->id;
    shape->sourceTagCode = node->tagCode;
    // The form of the raw data depends on the kind of element: shapes, buttons, sprites and videos
    // keep the whole tag with its header, texts and fonts the body with the id, morph shapes and
    // sounds the body after the id.
    shape->SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    // The shape's content is built later, by the hooks CreateElement runs, so making the children
    // here is early enough for them to be found by id.
    CreateChildren(node);
    return shape.release();
}

CElement* CSwfImporter::CreateImage(CSwfTagNode* node) {
    auto image = std::make_unique<CImageElement>();
    image->characterId = node->id;
    image->sourceTagCode = node->tagCode;
    std::vector<std::uint8_t> data;
    const bool read = reader->GetBitmapData(data, *node) && !data.empty();
    // Bitmaps from DefineBitsJpeg3 and DefineBitsLossless2, the tags with alpha, stay with this
    // format. exportCompression still records the kind of source: 1 for the JPEG tags, 2 for the
    // lossless ones.
    std::int32_t format = CImageElement::kFormatPng;
    switch (node->tagCode) {
        case kSwfDefineBits:
        case kSwfDefineBitsJpeg2:
            format = CImageElement::kFormatJpeg;
            image->exportCompression = 1;
            break;
        case kSwfDefineBitsLossless: {
            image->exportCompression = 2;
            ByteVector png;
            // The reader's data is a BMP in this case. It is stored as PNG, or left as the BMP
            // when the conversion fails.
            if (read && BmpToPng(png, data.data(), data.size(), false) && !png.empty()) {
                data.assign(png.begin(), png.end());
            } else {
                format = CImageElement::kFormatBmp;
            }
            break;
        }
        case kSwfDefineBitsJpeg3: image->exportCompression = 1; break;
        default: image->exportCompression = 2; break;
    }
    // An image whose data cannot be read is still made, without data.
    if (read) {
        // The image takes over an array of its own, so the bytes are copied out of the vector.
        auto bytes = std::make_unique<std::uint8_t[]>(data.size());
        std::memcpy(bytes.get(), data.data(), data.size());
        image->SetImageData(std::move(bytes), static_cast<std::int32_t>(data.size()), format);
    }
    return image.release();
}

CElement* CSwfImporter::CreateButton(CSwfTagNode* node) {
    auto button = std::make_unique<CButtonElement>();
    const auto tag = TagBytes(*node);
    button->characterId = node->id;
    button->sourceTagCode = node->tagCode;
    button->SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    // The states place characters by id: those not made yet are made first.
    for (CSwfTagNode* child : node->children)
        if (child && child->id != 0 && child != node) FindOrCreate(child->id);
    // Reading comes after the loop above, so that the characters of the states can be found in the
    // library. The id is set once more afterwards, so that the tag's id holds whatever the reading
    // did to the field.
    button->ReadSwf(static_cast<int>(reader->version));
    button->characterId = node->id;
    return button.release();
}

CElement* CSwfImporter::CreateSprite(CSwfTagNode* node) {
    auto clip = std::make_unique<CMovieClipElement>();
    const auto tag = TagBytes(*node);
    clip->characterId = node->id;
    clip->sourceTagCode = node->tagCode;
    clip->SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    // Placements in the sprite may create further definitions from here, each one level deeper in
    // m_depth. The cast relies on CreateElement sending only DefineSprite nodes to this method.
    BuildTimeline(static_cast<CSwfContainerNode*>(node), clip.get());
    return clip.release();
}

CElement* CSwfImporter::CreateMorphShape(CSwfTagNode* node) {
    // The children come first here, unlike in CreateShape, because ReadSwf reads the morph shape
    // before this method returns.
    CreateChildren(node);
    auto morph = std::make_unique<CMorphShapeElement>();
    const auto body = TagBody(*node, true);
    morph->characterId = node->id;
    morph->sourceTagCode = node->tagCode;
    morph->SetRawData(body.data(), static_cast<std::int32_t>(body.size()));
    morph->morphVersion = node->tagCode == kSwfDefineMorphShape ? 1 : 2;
    morph->ReadSwf();
    return morph.release();
}

CElement* CSwfImporter::CreateText(CSwfTagNode* node) {
    std::unique_ptr<CTextElement> text;
    // The hook may supply a text class of its own. What it returns is used only if it is a text
    // element; anything else is deleted with made, and a plain text element takes its place.
    if (library->hooks.createText) {
        std::unique_ptr<CElement> made(library->hooks.createText());
        if (made && made->typeCode == ElementType::kText) text.reset(static_cast<CTextElement*>(made.release()));
    }
    if (!text) text = std::make_unique<CTextElement>();
    const auto body = TagBody(*node, false);
    text->characterId = node->id;
    text->sourceTagCode = node->tagCode;
    text->SetRawData(body.data(), static_cast<std::int32_t>(body.size()));
    text->bounds = {node->bounds.xmin, node->bounds.ymin, node->bounds.xmax, node->bounds.ymax};
    for (CSwfTagNode* child : node->children) {
        if (!child) continue;
        // Text settings are no definition: they apply to this text. Their body starts with the id
        // of the text they belong to, which is skipped.
        if (child->tagCode == kSwfCsmTextSettings) {
            const auto settings = TagBody(*child, true);
            text->ReadCsmTextSettings(settings.data(), static_cast<std::int32_t>(settings.size()));
            continue;
        }
        // The font may sit one level down: when the child has children of its own, the first of
        // them is taken.
        CSwfTagNode* font = child->children.empty() ? child : child->children.front();
        if (!font || font->id == 0 || library->FindByCharacterId(font->id)) continue;
        if (CElement* element = CreateElement(font)) {
            m_created[font] = element;
            AddToLibrary(element);
        }
    }
    // Runs after the loop, with the fonts in the library. The flag is true from version 6 on,
    // where SWF strings are UTF-8.
    text->ReadSwf(reader->version > 5);
    text->characterId = node->id;
    text->EnsureGlyphs();
    return text.release();
}

CElement* CSwfImporter::CreateFont(CSwfTagNode* node) {
    auto font = std::make_unique<CFontElement>();
    const auto body = TagBody(*node, false);
    font->characterId = node->id;
    font->sourceTagCode = node->tagCode;
    font->SetRawData(body.data(), static_cast<std::int32_t>(body.size()));
    // Font info tags hold a name and a table of character codes but no outlines, so their layout
    // differs from a font tag's and needs its own reading.
    if (node->tagCode == kSwfDefineFontInfo || node->tagCode == kSwfDefineFontInfo2)
        font->ReadSwfFontInfo(reader->version > 5);
    else
        font->ReadSwfFont(reader->version > 5);
    font->characterId = node->id;
    return font.release();
}

// An image without readable data is still made, but a sound is not: null is returned, and button
// sounds and start sounds that name its id are passed over.
CElement* CSwfImporter::CreateSound(CSwfTagNode* node) {
    std::vector<std::uint8_t> data;
    if (!reader->GetSoundData(data, *node) || data.empty()) return nullptr;
    auto sound = std::make_unique<CSoundElement>();
    const auto body = TagBody(*node, true);
    sound->characterId = node->id;
    sound->sourceTagCode = node->tagCode;
    sound->SetRawData(body.data(), static_cast<std::int32_t>(body.size()));
    auto bytes = std::make_unique<std::uint8_t[]>(data.size());
    std::memcpy(bytes.get(), data.data(), data.size());
    if (!sound->SetSoundData(std::move(bytes), static_cast<std::int32_t>(data.size()))) return nullptr;
    return sound.release();
}

CElement* CSwfImporter::CreateVideo(CSwfTagNode* node) {
    auto video = std::make_unique<CVideoElement>();
    const auto tag = TagBytes(*node);
    video->characterId = node->id;
    video->sourceTagCode = node->tagCode;
    video->SetRawData(tag.data(), static_cast<std::int32_t>(tag.size()));
    // After the id come the frame count, the width and height, a flag byte and the codec. A body
    // that ends early gives zeros for the rest, and the video is still made.
    CBodyCursor in(TagBody(*node, true));
    video->frameCount = in.U16();
    video->width = in.U16();
    video->height = in.U16();
    video->videoFlags = in.U8();
    const std::uint8_t codec = in.U8();
    // Codecs 2 to 5 are kept and any other number is stored as 0, so 7 becomes 0.
    video->codecId = codec >= 2 && codec <= 5 ? codec : 0;
    for (CSwfTagNode* child : node->children) {
        if (!child || child->tagCode != kSwfVideoFrame) continue;
        const auto frame = TagBody(*child, false);
        // A frame's body starts with the stream id and the frame number, two bytes each. A body of
        // just these four bytes still counts as a frame, with no data.
        if (frame.size() < 4) continue;
        video->frames.emplace_back(frame.begin() + 4, frame.end());
    }
    // The count is lowered to the frames found but never raised: 10 declared and 8 found gives 8,
    // while 8 declared and 10 found stays at 8.
    if (video->frames.size() < video->frameCount) video->frameCount = static_cast<std::uint16_t>(video->frames.size());
    return video.release();
}

// Marks library elements as exported under a name. The tag is a count followed by pairs of id and
// string, and the reading stops at the first pair that does not fit.
void CSwfImporter::ReadExportAssets(const CSwfTagNode& node) {
    CBodyCursor in(TagBody(node, false));
    const std::string* first = node.GetProperty("Export in first frame");
    const bool inFirstFrame = first && *first == "true";
    const int count = in.U16();
    for (int i = 0; i < count && !in.Overrun(); ++i) {
        const std::uint16_t id = in.U16();
        const std::string_view name = in.CString();
        if (in.Overrun()) break;
        // The name has been read by now, so passing over an unknown id leaves the cursor at the
        // next pair.
        if (CElement* element = library->FindByCharacterId(id)) {
            element->linkageKind = 1;
            element->exportInFirstFrame = inFirstFrame;
            element->linkageIdentifier = reader->DecodeString(name);
        }
    }
}

// Each asset that comes from another movie is represented by a movie clip with a single one-frame
// layer, which holds the URL and the name. It carries the asset's id, so placements find it like
// any other character.
void CSwfImporter::ReadImportAssets(const CSwfTagNode& node) {
    CBodyCursor in(TagBody(node, false));
    const std::string url = reader->DecodeString(in.CString());
    // The second form of the tag has two more bytes between the URL and the count; left unskipped,
    // they would be read as the count.
    if (node.tagCode == kSwfImportAssets2) in.Skip(2);
    const int count = in.U16();
    for (int i = 0; i < count && !in.Overrun(); ++i) {
        const std::uint16_t id = in.U16();
        const std::string_view name = in.CString();
        if (in.Overrun()) break;
        auto clip = std::make_unique<CMovieClipElement>();
        std::string layerName;
        clip->timeline->MakeLayerName(layerName);
        clip->timeline->AddLayer(std::make_unique<CLayer>(layerName, 1));
        clip->characterId = id;
        // Both forms of the tag are recorded under the code of the first.
        clip->sourceTagCode = kSwfImportAssets;
        clip->linkageKind = 2;
        clip->exportInFirstFrame = true;
        clip->linkageIdentifier = reader->DecodeString(name);
        clip->importUrl = url;
        // The library owns the clip before the hooks run. CreateElement returns null for this tag,
        // so Import does not add anything for it again.
        CElement* added = AddToLibrary(clip.release());
        RunAddHooks(added, node);
    }
}

void CSwfImporter::ReadSymbolClass(const CSwfTagNode& node) {
    CBodyCursor in(TagBody(node, false));
    const int count = in.U16();
    for (int i = 0; i < count && !in.Overrun(); ++i) {
        const std::uint16_t id = in.U16();
        const std::string_view text = in.CString();
        if (in.Overrun()) break;
        // Id 0 stands for the main movie, which is the clip given to Import and not a library
        // element.
        CElement* element = id == 0 ? target : library->FindByCharacterId(id);
        if (!element) continue;
        element->linkageKind = 1;
        element->exportInFirstFrame = true;
        element->linkageIdentifier = reader->DecodeString(text);
        element->className = element->linkageIdentifier;
    }
}

// The tag holds the button's id and then four entries, one for each state: a sound id and, when
// that is not zero, a SOUNDINFO record. Entry 2 goes to the key frame that covers frame 2 of the
// button's "Layer 1". The button and its sounds must be in the library already, as nothing is
// created here.
void CSwfImporter::ReadButtonSounds(const CSwfTagNode& node) {
    CBodyCursor in(TagBody(node, false));
    CElement* found = library->FindByCharacterId(in.U16());
    if (!found || found->typeCode != ElementType::kButton || in.Overrun()) return;
    auto* button = static_cast<CButtonElement*>(found);
    CLayer* layer = button->timeline ? button->timeline->FindLayerByName(DepthName(kLayer, 1)) : nullptr;
    for (int state = 0; state < 4 && !in.Overrun(); ++state) {
        const std::uint16_t id = in.U16();
        // A zero id has no record after it, so the next entry follows at once.
        if (id == 0 || in.Overrun()) continue;
        CSoundInfo info;
        // The record follows every non-zero id, also one that names nothing.
        if (!ReadSoundInfo(in, info)) break;
        CElement* sound = library->FindByCharacterId(id);
        if (!sound) continue;
        // An id that names some other kind of character ends the reading, while an unknown id only
        // skips its state.
        if (sound->typeCode != ElementType::kSound) break;
        CKeyFrame* keyFrame = layer ? layer->FindKeyFrame(state) : nullptr;
        // A state the button's layer does not cover has nowhere to play.
        if (!keyFrame) continue;
        keyFrame->sound = info.Clone();
        keyFrame->sound->useSound = CSoundInfo::kEventSound;
        // The key frame points at the library's sound element; the settings beside it are a copy
        // for this state alone.
        keyFrame->sound->sound = sound;
    }
}

// ---------------------------------------------------------------- timelines

CActionElement* CSwfImporter::NewActions(std::uint8_t kind) const {
    // The caller takes ownership. The version matters later: ConvertClipActions chooses the width
    // of the event flags by it. Without a reader, version 6 is assumed.
    auto* actions = new CActionElement();
    actions->actionKind = kind;
    actions->swfVersion = reader ? static_cast<std::int32_t>(reader->version) : 6;
    actions->compiled = false;
    return actions;
}

// Fills the clip's timeline from the container's frames. The fixed layers and one plain layer for
// each depth are made first; then the frames are taken strictly in order, because PlaceEntries
// extends the key frame that the frame before left at the end of a layer. Layers that stayed empty
// are removed at the end.
bool CSwfImporter::BuildTimeline(CSwfContainerNode* container, CMovieClipElement* clip) {
    if (!container || !clip || !clip->timeline) return true;
    CTimeline& timeline = *clip->timeline;
    timeline.AddLayer(std::make_unique<CLayer>(kStreamSoundLayer));
    timeline.AddLayer(std::make_unique<CLayer>(kActionLayer));
    std::set<int> depths;
    for (const auto& frame : container->frames)
        if (frame)
            for (const CDisplayEntry& entry : frame->placements)
                if (entry.record) depths.insert(entry.record->depth);
    // Highest depth first, because upper layers draw over lower ones: depths 1, 3 and 7 give
    // "Layer 7", "Layer 3", "Layer 1". Collecting the depths of all frames beforehand keeps this
    // order even when a high depth first appears late.
    for (auto it = depths.rbegin(); it != depths.rend(); ++it) {
        const std::string name = DepthName(kLayer, *it);
        if (!timeline.FindLayerByName(name)) timeline.AddLayer(std::make_unique<CLayer>(name));
    }
    // Raised to the highest number used in the names above and never lowered: depths 1 and 7 make
    // it at least 7.
    if (!depths.empty()) timeline.layerCounter = std::max(timeline.layerCounter, *depths.rbegin());

    AddInitClips(container, timeline);
    TakeRegisteredClassName(clip);

    for (std::size_t index = 0; index < container->frames.size(); ++index) {
        const CActionList* frame = container->frames[index].get();
        if (!frame) continue;
        const int i = static_cast<int>(index);
        // Placements go before the frame's tags, because AddStartSound attaches its sound to a key
        // frame that starts on this frame, if there is one.
        PlaceEntries(timeline, *frame, i);
        for (const auto& tag : frame->tagNodes) {
            if (!tag) continue;
            switch (tag->tagCode) {
                case kSwfDoAction: AddFrameActions(timeline, *tag, i); break;
                case kSwfFrameLabel: AddFrameLabel(timeline, *tag, i); break;
                case kSwfStartSound: AddStartSound(timeline, *tag, i); break;
                default: break;
            }
        }
        if (CLayer* actions = timeline.FindLayerByName(kActionLayer))
            if (CKeyFrame* key = actions->FindKeyFrame(i); key && key->start == i && key->frameActions) {
                key->frameActions->Decompile();
                key->frameActions->compiled = false;
            }
        if (frame->soundStreamHead) AddStreamSound(timeline, frame->soundStreamHead, i);
    }

    // Layers that hold nothing go.
    timeline.layers.erase(std::remove_if(timeline.layers.begin(), timeline.layers.end(),
                                         [](const auto& layer) { return layer->IsEmpty(); }),
                          timeline.layers.end());
    // Keeps the movie's length when its last frames hold nothing: with 10 frames and layers that
    // end after 6, a dummy layer of 10 frames is added. It has to come after the removal of the
    // empty layers.
    const int frames = static_cast<int>(container->frames.size());
    if (timeline.GetFrameCount() < frames) timeline.AddLayer(std::make_unique<CLayer>(kDummyLayer, frames));
    return true;
}

namespace {

// An unchanged frame after per-frame states splits the key frame instead of
// growing it.
bool SplitsOnContinue(const CKeyFrame& keyFrame, bool change) {
    // With a length of one there is no earlier state to split from, so such a key frame simply
    // grows.
    return !change && !keyFrame.placements.empty() && keyFrame.placements.front()->IsPerFrame() &&
           keyFrame.length > 1;
}

}  // namespace

// Puts each entry of frame i's display list on the layer for its depth and mask. An entry with
// changed set starts a key frame, one with only owns set adds a new state to the running key
// frame, and one with neither carries it on as it is. An entry is known as masked only if its mask
// came earlier in the list.
void CSwfImporter::PlaceEntries(CTimeline& timeline, const CActionList& frame, int i) {
    // Mask ranges restart every frame.
    int start = -1, end = -1;
    for (const CDisplayEntry& entry : frame.placements) {
        if (!entry.record) continue;
        const CPlaceObjectInfo& record = *entry.record;
        const bool places = entry.changed != 0;
        const bool change = entry.owns != 0;
        const int depth = record.depth;
        // A mask at depth 3 with clip depth 6 covers depths 4 to 6. Another mask at depth 5 opens
        // no range of its own and becomes "Masked Layer 5 - 3", while depth 7 is outside and stays
        // on "Layer 7".
        if (record.clipDepth != 0 && !(start < depth && depth <= end)) {
            start = depth;
            end = record.clipDepth;
        }
        std::string name;
        if (depth == start)
            name = DepthName(kMaskLayer, depth);
        else if (start < depth && depth <= end)
            name = MaskedName(depth, start);
        else
            name = DepthName(kLayer, depth);
        CLayer* layer = timeline.FindLayerByName(name);
        if (layer) {
            CKeyFrame* last = layer->keyFrames.empty() ? nullptr : layer->keyFrames.back().get();
            // Only a key frame that ends just before this frame can go on: one from frame 2 with
            // length 3 covers 2 to 4 and continues at 5. After a gap the object is placed anew.
            if (!places && last && last->start + last->length == i)
                ContinueKeyFrame(*last, record, change, i);
            else
                PlaceObject(layer, i, record);
            continue;
        }
        CLayer* plain = timeline.FindLayerByName(DepthName(kLayer, depth));
        // BuildTimeline has made a plain layer for each depth, so only mask and masked layers are
        // made here, the first time their name comes up.
        auto made = std::make_unique<CLayer>(name);
        if (depth == start) {
            made->mask = 1;
            // Directly above the plain layer of the same depth, so the mask takes that depth's
            // place in the stack.
            layer = timeline.InsertLayerBefore(plain, std::move(made));
        } else {
            // Below the range's mask, among its masked layers by descending depth.
            made->masked = 1;
            const std::string maskName = DepthName(kMaskLayer, start);
            auto at = std::find_if(timeline.layers.begin(), timeline.layers.end(),
                                   [&](const auto& l) { return l->name == maskName; });
            // With masked depths 6 and 4 below the mask, depth 5 goes in between. The walk ends at
            // the first layer that is not masked, so it does not leave the range; at the end of
            // the list the layer is appended.
            if (at != timeline.layers.end()) {
                ++at;
                while (at != timeline.layers.end() && (*at)->masked && ParseLayerNumber(**at) > depth) ++at;
            }
            layer = at == timeline.layers.end() ? timeline.AddLayer(std::move(made))
                                                : timeline.InsertLayerBefore(at->get(), std::move(made));
        }
        CKeyFrame* last = plain && !plain->keyFrames.empty() ? plain->keyFrames.back().get() : nullptr;
        // A placement that goes on into the mask moves to the new layer with
        // its key frame. When going on would split a per-frame key frame, the
        // new layer starts a key frame of its own at this frame instead, so
        // that no frame before the mask began ends up masked.
        if (!places && last && last->start + last->length == i && !SplitsOnContinue(*last, change) &&
            !last->placements.empty()) {
            ContinueKeyFrame(*last, record, change, i);
            // The start is noted before the key frame leaves the plain layer, so that it goes in
            // at the same frame with its full length, this frame included.
            const int at = last->start;
            std::unique_ptr<CKeyFrame> moved = plain->RemoveKeyFrameAt(at);
            if (moved) layer->InsertKeyFrame(std::move(moved), at, false);
        } else {
            PlaceObject(layer, i, record);
        }
    }
}

// Extends a running key frame by one frame. A changed entry adds a state of its own, an unchanged
// one repeats the first state, and an unchanged one after per-frame states moves to a new key
// frame. Without a placement there is nothing to extend, and the length stays.
void CSwfImporter::ContinueKeyFrame(CKeyFrame& keyFrame, const CPlaceObjectInfo& record, bool change, int frame) {
    if (keyFrame.placements.empty()) return;
    CPlacement& placement = *keyFrame.placements.front();
    if (change) {
        // The placement has to hold one state for each frame before a differing one can be
        // appended.
        placement.MakePerFrame();
        placement.AppendFrame(StateOf(record));
        // A key frame from frame 4 that reaches frame 6 is 6 - 4 + 1 = 3 frames long.
        keyFrame.length = static_cast<std::uint16_t>(frame - keyFrame.start + 1);
        // Only the first placement gets states of its own; the others are stretched to the same
        // number of frames.
        for (std::size_t p = 1; p < keyFrame.placements.size(); ++p)
            keyFrame.placements[p]->SetFrameCount(keyFrame.length);
        return;
    }
    if (SplitsOnContinue(keyFrame, change)) {
        // The unchanged frame goes on from the last state: split it off.
        CLayer* layer = keyFrame.owner;
        // With a key frame over frames 0 to 2 and frame 3 unchanged, the split is made at frame 2.
        // The old key frame keeps 0 and 1, and the new one, of length 2, covers 2 and 3 with one
        // shared state.
        CKeyFrame* split = layer ? layer->SplitKeyFrameAt(frame - 1) : nullptr;
        if (!split || split->placements.empty()) return;
        CPlacement& last = *split->placements.front();
        last.ShareFirstFrame();
        split->length = 2;
        for (const auto& p : split->placements) p->SetFrameCount(2);
        return;
    }
    // The record serves only when the placement has no first state to copy.
    placement.AppendFrame(placement.GetFrame(0) ? placement.GetFrame(0)->Clone() : StateOf(record));
    keyFrame.length = static_cast<std::uint16_t>(frame - keyFrame.start + 1);
    for (std::size_t p = 1; p < keyFrame.placements.size(); ++p)
        keyFrame.placements[p]->SetFrameCount(keyFrame.length);
}

// Starts a one-frame key frame on the layer and places the record's character in it. The key frame
// is inserted even when the character is missing or of a kind that cannot be placed (image, sound,
// font), and is then returned empty. FindOrCreate may build whole definitions first, nested
// timelines included.
CKeyFrame* CSwfImporter::PlaceObject(CLayer* layer, int frame, const CPlaceObjectInfo& record) {
    if (!layer) return nullptr;
    CElement* element = FindOrCreate(record.characterId);
    CKeyFrame* keyFrame = layer->InsertKeyFrame(
        std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(frame), std::uint16_t{1}), frame, false);
    if (!element || element->typeCode == 0 || element->typeCode == ElementType::kImage ||
        element->typeCode == ElementType::kSound || element->typeCode == ElementType::kFont)
        return keyFrame;
    const CMatrix matrix = ToMatrix(record.matrix);
    const CCxform cxform = ToCxform(record.cxform);
    CPlacement* placement = keyFrame->AddPlacement(element, matrix, cxform, record.ratio, &record.filters);
    if (!placement) return keyFrame;
    placement->instanceName = record.instanceName;
    placement->clipDepth = record.clipDepth;
    placement->blendMode = record.blendMode;
    placement->bitmapCaching = record.cacheAsBitmap;
    if (record.clipActionAddress && record.clipActionLength > 0) {
        std::unique_ptr<CActionElement> actions(NewActions(CActionElement::kClipEvent));
        ConvertClipActions(*actions, record);
        actions->Decompile();
        actions->compiled = false;
        placement->clipActions = std::move(actions);
    }
    if (element->typeCode == ElementType::kButton) {
        auto* button = static_cast<CButtonElement*>(element);
        // The button's own actions replace any that came with the record. Each placement gets a
        // copy, since Import clears the button's at the end.
        if (button->actions) placement->clipActions = button->actions->CloneAction();
    }
    return keyFrame;
}

// Splits the record's clip actions into blocks, one for each event record: flags, a 32-bit size, a
// key code for key presses, then the code. It ends at zero flags or where the bytes run out, and
// the blocks stored up to there are kept.
void CSwfImporter::ConvertClipActions(CActionElement& actions, const CPlaceObjectInfo& record) const {
    // The record's bytes lie in the reader's buffer: they end at its end.
    std::size_t length = static_cast<std::size_t>(record.clipActionLength);
    if (reader) {
        const auto& buffer = reader->GetBuffer();
        const std::uint8_t* begin = buffer.data();
        const std::uint8_t* end = begin + buffer.size();
        if (record.clipActionAddress < begin || record.clipActionAddress >= end) return;
        length = std::min<std::size_t>(length, static_cast<std::size_t>(end - record.clipActionAddress));
    }
    const std::span<const std::uint8_t> bytes(record.clipActionAddress, length);
    const int flagBytes = EventFlagBytes(actions.swfVersion);
    // Two reserved bytes and the flags of all events come before the first record, so reading
    // starts at offset 6 from version 6 on and at 4 before that.
    std::size_t at = 2 + static_cast<std::size_t>(flagBytes);
    while (at + static_cast<std::size_t>(flagBytes) <= bytes.size()) {
        std::uint32_t flags = 0;
        if (flagBytes == 4) {
            // The loop's condition has made sure of four bytes, so the optional holds a value
            // here.
            flags = *ReadU32(bytes, at);
        } else {
            flags = static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
            at += 2;
        }
        if (flags == 0) break;
        const auto size = ReadU32(bytes, at);
        if (!size) break;
        std::size_t codeLength = *size;
        CActionBlock block;
        block.conditions = flags;
        // The key code counts as part of the size: a key press record of size 10 has one byte of
        // key and 9 of code. A size of 0 has no room for the key and ends the reading, as the
        // subtraction would wrap.
        if (flags & CActionElement::kClipEventKeyPress) {
            if (at >= bytes.size() || codeLength == 0) break;
            block.valueByte = bytes[at++];
            --codeLength;
        }
        // A record that claims more code than is left is not stored, and the reading ends with it.
        if (codeLength > bytes.size() - at) break;
        block.code.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + codeLength));
        actions.storedBlocks.push_back(std::move(block));
        at += codeLength;
        if (at >= bytes.size()) break;
    }
}

void CSwfImporter::AddInitClips(CSwfContainerNode* container, CTimeline& timeline) {
    for (const auto& decompiler : container->decompilers) {
        if (!decompiler || decompiler->kind != 4) continue;
        if (!timeline.initActions) timeline.initActions.reset(NewActions(CActionElement::kInit));
        std::uint8_t* data = nullptr;
        std::int32_t length = 0;
        decompiler->CopyData(data, length);
        // CopyData hands out an array for the caller to free; held here, it is released in every
        // case. Null or empty data still gives a block, without code.
        std::unique_ptr<std::uint8_t[]> owned(data);
        CActionBlock block;
        if (owned && length > 0) block.code.assign(owned.get(), owned.get() + length);
        block.valueByte = decompiler->GetInitOrder();
        block.initMarker = true;
        CActionElement& actions = *timeline.initActions;
        actions.storedBlocks.push_back(std::move(block));
        actions.Decompile();
        actions.compiled = false;
        if (actions.decompiledClassFound) actions.definesClass = true;
    }
}

// When the init code is nothing but one Object.registerClass call, the class name moves to the
// clip and the init actions are dropped. With the line Object.registerClass("Item", Foo);
// className becomes Foo. Any other init code is left as it is.
void CSwfImporter::TakeRegisteredClassName(CMovieClipElement* clip) {
    CTimeline& timeline = *clip->timeline;
    if (!timeline.initActions) return;
    const std::string& text = timeline.initActions->sourceText;
    const std::size_t firstBreak = text.find('\n');
    constexpr std::size_t kClosing = 14;  // "#endinitclip" and its line break
    // Makes sure that the text has room for its first line and its closing, or the unsigned length
    // in the next statement would wrap.
    if (firstBreak == std::string::npos || text.size() < firstBreak + 1 + kClosing) return;
    const std::string body = text.substr(firstBreak + 1, text.size() - kClosing - firstBreak - 1);
    static constexpr std::string_view kRegister = "Object.registerClass(";
    // The text between the first line and the closing must be a single line that begins with the
    // call; a second line means there is other code, which must not be lost.
    if (body.empty() || body.back() != '\n' || body.find('\n') != body.size() - 1 || body.rfind(kRegister, 0) != 0)
        return;
    const std::size_t comma = body.find(", ");
    if (comma == std::string::npos) return;
    const std::size_t close = body.find(')', comma + 2);
    if (close == std::string::npos) return;
    clip->className = body.substr(comma + 2, close - comma - 2);
    // Comes last, because text refers to a string inside the init actions; className was cut from
    // a copy.
    timeline.initActions.reset();
}

void CSwfImporter::AddFrameActions(CTimeline& timeline, const CSwfTagNode& node, int frame) {
    CLayer* layer = timeline.FindLayerByName(kActionLayer);
    if (!layer) return;
    CKeyFrame* keyFrame = layer->FindKeyFrame(frame);
    if (!keyFrame || !keyFrame->frameActions) {
        // A key frame that merely covers this frame from an earlier start is not reused: the
        // actions have to begin exactly here.
        if (!keyFrame || keyFrame->start != frame)
            keyFrame = layer->InsertKeyFrame(
                std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(frame), std::uint16_t{1}), frame, false);
        keyFrame->frameActions.reset(NewActions(CActionElement::kFrame));
    }
    const auto body = TagBody(node, false);
    CActionBlock block;
    block.code.assign(body.begin(), body.end());
    keyFrame->frameActions->storedBlocks.push_back(std::move(block));
}

// Gives the label a key frame on a label layer that is still free at this frame, or on a new one.
// A second label on the same frame thus gets a second label layer, below the first, when other
// layers follow.
void CSwfImporter::AddFrameLabel(CTimeline& timeline, const CSwfTagNode& node, int frame) {
    CKeyFrame* keyFrame = nullptr;
    CLayer* lastLabel = nullptr;
    auto newKey = [frame](CLayer* layer) {
        return layer->InsertKeyFrame(std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(frame), std::uint16_t{1}),
                                     frame, false);
    };
    for (std::size_t i = 0; i < timeline.layers.size() && !keyFrame; ++i) {
        CLayer* layer = timeline.layers[i].get();
        if (layer->name == kStreamSoundLayer || layer->name == kActionLayer) continue;
        if (layer->name == kLabelLayer) {
            lastLabel = layer;
            if (!layer->FindKeyFrame(frame)) keyFrame = newKey(layer);
            continue;
        }
        // Reached at the first layer that is neither a fixed nor a label layer, so label layers
        // gather above the content. The key frame ends the loop, so the shifted positions are not
        // used again.
        CLayer* inserted = timeline.InsertLayerBefore(layer, std::make_unique<CLayer>(kLabelLayer));
        keyFrame = newKey(inserted);
    }
    if (!keyFrame) {
        // Every label layer is taken at this frame and no other layer follows, so the new label
        // replaces the one on the last of them.
        if (lastLabel) {
            keyFrame = lastLabel->FindKeyFrame(frame);
        } else {
            keyFrame = newKey(timeline.AddLayer(std::make_unique<CLayer>(kLabelLayer)));
        }
    }
    if (keyFrame) keyFrame->label = node.name;
}

void CSwfImporter::AddStartSound(CTimeline& timeline, const CSwfTagNode& node, int frame) {
    CBodyCursor in(TagBody(node, false));
    // Unlike a placement, a start sound does not create its character: the sound has to be in the
    // library already, with data.
    CElement* found = library->FindByCharacterId(in.U16());
    if (!found || found->typeCode != ElementType::kSound || in.Overrun()) return;
    auto* sound = static_cast<CSoundElement*>(found);
    if (!sound->GetSoundData() || sound->GetSoundDataLength() <= 0) return;
    CSoundInfo info;
    if (!ReadSoundInfo(in, info)) return;
    // A key frame that already starts on this frame takes the sound. Otherwise one is made on an
    // event sound layer that is free here, and such a layer is inserted above the first content
    // layer when there is none.
    CKeyFrame* keyFrame = timeline.FindKeyFrameStartingAt(frame);
    auto newKey = [frame](CLayer* layer) {
        return layer->InsertKeyFrame(std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(frame), std::uint16_t{1}),
                                     frame, false);
    };
    for (std::size_t i = 0; i < timeline.layers.size() && !keyFrame; ++i) {
        CLayer* layer = timeline.layers[i].get();
        if (layer->name == kStreamSoundLayer || layer->name == kActionLayer || layer->name == kLabelLayer) continue;
        if (layer->name == kEventSoundLayer) {
            if (!layer->FindKeyFrame(frame)) keyFrame = newKey(layer);
            continue;
        }
        keyFrame = newKey(timeline.InsertLayerBefore(layer, std::make_unique<CLayer>(kEventSoundLayer)));
    }
    if (!keyFrame) keyFrame = newKey(timeline.AddLayer(std::make_unique<CLayer>(kEventSoundLayer)));
    keyFrame->sound = info.Clone();
    keyFrame->sound->useSound = CSoundInfo::kEventSound;
    keyFrame->sound->sound = sound;
    // Envelope positions count samples at 44 kHz whatever the sound's own rate, so the length is
    // passed in the same unit.
    keyFrame->sound->settings.effect =
        ClassifySoundEnvelope(*keyFrame->sound, sound->GetSampleCount44k(), keyFrame->sound->settings.effect);
}

// Turns the blocks of a streamed sound into sounds on the stream layer, one for each run of
// consecutive frames. A block's ordinal serves as its frame number: blocks at 0, 1, 2, 5 and 6
// give a key frame at 0 of length 3 and one at 5 of length 2.
void CSwfImporter::AddStreamSound(CTimeline& timeline, CSwfTagNode* head, int frame) {
    std::vector<std::vector<CSwfTagNode*>> runs;
    int previous = frame - 1;
    for (CSwfTagNode* block : head->children) {
        if (!block || block->tagCode != kSwfSoundStreamBlock) continue;
        const int at = block->ordinal;
        if (runs.empty() || at != previous + 1) runs.emplace_back();
        runs.back().push_back(block);
        previous = at;
    }
    CLayer* layer = timeline.FindLayerByName(kStreamSoundLayer);
    if (runs.empty() || !layer) return;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const bool last = r + 1 == runs.size();
        const auto& run = runs[r];
        std::vector<std::uint8_t> data;
        {
            // A copy of the head that holds only this run's blocks.
            std::unique_ptr<CSwfTagNode> copy(
                new CSwfTagNode(head->id, head->tagCode, head->ordinal, head->dataOffset, head->dataLength));
            for (CSwfTagNode* block : run) copy->children.push_back(block);
            if (!reader->GetSoundData(data, *copy)) data.clear();
            // The blocks still belong to head, so the borrowed list is emptied before the copy is
            // destroyed.
            copy->children.clear();
        }
        // A last run without data is left out; an earlier one still gets its key frame and a sound
        // element without data.
        if (last && data.empty()) continue;
        const int start = run.front()->ordinal;
        if (start < layer->GetFrameCount()) continue;  // a run never overwrites one before it
        CKeyFrame* keyFrame = layer->InsertKeyFrame(
            std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(run.size())),
            start, false);
        auto sound = std::make_unique<CSoundElement>();
        // This sound does not come through CreateElement: the add hooks do not run for it here,
        // and it is given no character id.
        CElement* added = AddToLibrary(sound.release());
        if (!data.empty()) {
            auto bytes = std::make_unique<std::uint8_t[]>(data.size());
            std::memcpy(bytes.get(), data.data(), data.size());
            static_cast<CSoundElement*>(added)->SetSoundData(std::move(bytes), static_cast<std::int32_t>(data.size()));
        }
        auto info = std::make_unique<CSoundInfo>();
        info->useSound = CSoundInfo::kStreamSound;
        info->sound = added;
        info->loopCount = 1;
        info->hasLoops = false;
        keyFrame->sound = std::move(info);
    }
}
