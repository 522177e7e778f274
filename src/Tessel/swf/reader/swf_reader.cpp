/*
 * Turns a loaded movie into a tree of tag nodes, frames and display-list records, writing a text
 * dump and C++ builder code on the way if asked. ParseFile and ParseData fill m_buffer; Parse then
 * reads the frame header and runs either a quick scan or ParseTags. That loop confines m_in to one
 * tag at a time and hands it to Dispatch, and a sprite tag re-enters the loop through
 * ParseDefineSprite with its own frame and display list. Nodes hold offsets into m_buffer that
 * GetBitmapData reads again, so the buffer must stay as loaded. CSwfHeaderReader shares the header
 * steps but builds no tree.
 */
#include "Tessel/swf/reader/swf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ostream>

#include "Tessel/core/signals/signals.h"
#include "Tessel/swf/bits/swf_filters.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace {

// Limits the dump's indentation: a depth of 40 would still be indented by 32 tabs.
constexpr std::size_t kMaxPrefixTabs = 32;

// The frame rectangle, rate and count after the 8-byte header; the cursor
// ends at the first tag.
void ReadFrameHeader(CSwfBitReader& in, CSwfRectRecord& rect, std::int32_t& width, std::int32_t& height,
                     float& rate, std::uint32_t& count) {
    in.Seek(8);
    in.ReadRect(rect);
    // Twips become whole pixels, 11000 / 20 = 550, with the fraction cut off. The 64-bit
    // difference keeps extreme edges from overflowing.
    width = static_cast<std::int32_t>((std::int64_t(rect.xmax) - rect.xmin) / 20);
    height = static_cast<std::int32_t>((std::int64_t(rect.ymax) - rect.ymin) / 20);
    // The rate is 8.8 fixed point, and 0.00390625 is 1/256: 0x1800 is 6144, which gives 24 frames
    // a second.
    rate = static_cast<float>(in.ReadU16() * 0.00390625);
    count = in.ReadU16();
}

// Background colour and protect flag from the tags at the cursor.
void ScanHeaderTags(CSwfBitReader& in, std::uint32_t& background, std::uint8_t& protect) {
    const auto size = static_cast<std::int64_t>(in.Limit());
    for (;;) {
        const CSwfTagHeader h = in.ReadTagHeader();
        // Stops without an error at the End tag, at the end of the data, or at a tag that runs
        // past it; what was found before that stands.
        if (in.Overrun() || h.code == kSwfEnd || h.End() > size) return;
        // A later colour tag replaces an earlier one. The seek below counts from the tag's own
        // end, so it does not matter how much of a body was read, and colour tags inside a sprite
        // are stepped over with it.
        if (h.code == kSwfSetBackgroundColor) background = in.ReadColor(false) & 0xFFFFFF;
        if (h.code == kSwfProtect) protect = 1;
        in.Seek(h.End());
    }
}

// The text as a C string literal, quotes included.
std::string CLiteral(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Bytes outside printable ASCII become octal with exactly three digits. C reads at
                // most three octal digits, so a digit that follows stays separate: byte 0xE9
                // before "1" is written as \3511.
                if (u < 0x20 || u >= 0x7F) {
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "\\%03o", u);
                    out += octal;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Subtracts through unsigned values because signed overflow is undefined. The operands come from
// the file and can be extreme; the result wraps, so the smallest value minus 1 gives the largest.
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader object

CSwfReader::CSwfReader()
    : m_currentFrame(std::make_unique<CActionList>()),
      m_root(std::make_unique<CSwfContainerNode>(0, kSwfMainMovie, 0, 0, 0)) {}

CSwfReader::~CSwfReader() {
    // Frames and decompilers of the root go before the nodes and records they
    // point at.
    m_root.reset();
    m_rootOwned.clear();
    m_records.clear();
}

// Records the error and nothing more; the caller still has to return its failure value. A tag code
// or offset of -1 means that none applies.
void CSwfReader::Fail(std::string message, int tagCode, std::int64_t offset) {
    m_error.message = std::move(message);
    m_error.tagCode = tagCode;
    m_error.offset = offset;
}

// The one gate for both outputs: a null stream or a switched-off one prints nothing, so handlers
// call it without testing. The arguments are evaluated even then, which is why OnShowFrame and
// OnPlaceObject2 test m_builder before they build strings for it.
void CSwfReader::Print(std::ostream* output, const char* format, ...) {
    if (!output) return;
    if (output == m_builder && !builderSwitch) return;
    if (output == m_dump && !dumpSwitch) return;
    // In the C locale: "0.05", never "0,05".
    va_list args;
    va_start(args, format);
    const std::string text = VFormatC(format, args);
    va_end(args);
    if (!text.empty()) *output << text;
}

std::string CSwfReader::DecodeString(std::string_view bytes) const {
    // From version 6 on, strings are stored as UTF-8 and are converted; older ones pass through
    // byte for byte.
    if (version >= 6) return Utf8ToAnsiString(bytes);
    return std::string(bytes);
}

// Gives the variable name that the builder code uses for the current timeline: ordinal -1 is the
// main movie, "flashObjects", and ordinal 3 is "sprite3".
std::string CSwfReader::Owner() const {
    return m_currentSpriteOrdinal < 0 ? std::string("flashObjects") : "sprite" + std::to_string(m_currentSpriteOrdinal);
}

// The reader owns the records until it is destroyed, while display-list entries point at them. A
// record replaced or removed at some depth therefore stays valid for frames that captured it.
// Growth of the vector moves the owning pointers, not the records.
CPlaceObjectInfo* CSwfReader::KeepRecord(std::unique_ptr<CPlaceObjectInfo> record) {
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

void CSwfReader::AddToRoot(std::unique_ptr<CSwfTagNode> node) {
    // The tree gets a plain pointer and m_rootOwned the ownership. The child must be added before
    // the move, which leaves node null.
    m_root->AddChild(node.get());
    m_rootOwned.push_back(std::move(node));
}

int CSwfReader::ParseFile(const char* path, bool quick) {
    // A reader takes one movie. Parse sets m_parsed, so a load that failed before it can be tried
    // again on the same reader.
    if (m_parsed) {
        Fail("the reader already holds a movie; use a new reader for another file", -1, -1);
        return 0;
    }
    CSwfMovieData movie;
    // sourceName, not path, decides whether the file is probed as a projector, so it has to be set
    // before this call.
    if (!path || !LoadSwfFile(path, sourceName, 8, movie, m_error, maxDataBytes)) {
        if (!path) Fail("no file name", -1, -1);
        Print(m_dump, "ERROR: %s\n", m_error.message.c_str());
        return 0;
    }
    m_buffer = std::move(movie.bytes);
    version = versionByte = movie.version;
    fileLength = movie.fileLength;
    return Parse(quick);
}

// Follows the same one-movie rule as ParseFile. No probing is done here, so the data must begin
// with the movie's own signature.
int CSwfReader::ParseData(const std::uint8_t* data, std::size_t size, bool quick) {
    if (m_parsed) {
        Fail("the reader already holds a movie; use a new reader for another file", -1, -1);
        return 0;
    }
    CSwfMovieData movie;
    if (!LoadSwfBytes(data, size, movie, m_error, maxDataBytes)) {
        Print(m_dump, "ERROR: %s\n", m_error.message.c_str());
        return 0;
    }
    m_buffer = std::move(movie.bytes);
    version = versionByte = movie.version;
    fileLength = movie.fileLength;
    return Parse(quick);
}

void CSwfReader::ReportProgress(int step, int value) {
    // What the caller makes meanwhile is not part of this movie's tree.
    const CSwfNodeArena::Scope heap(nullptr);
    // Does not test whether a callback is set; callers do that first.
    progress(step, value);
}

int CSwfReader::Parse(bool quick) {
    const CSwfNodeArena::Scope arena(&m_arena);
    m_parsed = true;
    m_error = CSwfReadError{};
    m_truncation = CSwfReadError{};
    // Reading m_buffer[0] needs no test, as Decode refuses anything shorter than 8 bytes. An
    // inflated movie keeps its original header, so the C of CWS is still there.
    Print(m_dump, "----- Reading the file header -----\n%s\nFile version \t%u\nFile size \t%u\n",
          m_buffer[0] == 'C' ? "CWS" : "FWS", version, fileLength);
    m_in.Reset(m_buffer.data(), m_buffer.size());
    ReadFrameHeader(m_in, frameRect, frameWidth, frameHeight, frameRate, frameCount);
    Print(m_dump, "Movie Rect:");
    WriteRect(frameRect, "");
    Print(m_dump, "Movie width \t%u\nMovie height \t%u\n", static_cast<unsigned>(frameWidth),
          static_cast<unsigned>(frameHeight));
    Print(m_dump, "Frame rate \t%g\nFrame count \t%u\n", frameRate, frameCount);
    // ParseTags and QuickScan both seek back to this position, the first tag after the frame
    // header.
    m_tagsStart = m_in.Tell();
    // A frame header cut off by the end of the data leaves the overrun mark set; it is cleared so
    // that the tag reading judges the data afresh.
    m_in.ClearOverrun();
    Print(m_dump, "\n----- Reading movie details -----\n");
    // Declares the variables, such as mx, cx, rc and cl, that later builder lines assign to, so
    // these must be printed before any tag.
    for (const char* line : {"\tFMatrix* mx;\n", "\tFCXFormWAlpha* cx;\n", "\tFGradient* grad;\n",
                             "\tFFillStyleArray* fsArray = NULL;\n", "\tFLineStyleArray* lsArray = NULL;\n",
                             "\tFButtonRecord2* bRec;\n", "\tFActionCondition *ac;\n", "\tFCTDoAction *dAction;\n",
                             "\tFColor* cl;\n", "\tFRect* rc;\n", "\tU32 *fs=NULL, *ls=NULL;\n",
                             "\tchar sName[256];\n", "\tU32 tag0ID = 0;\n",
                             "\tFObjCollection* flashObjects = new FObjCollection();\n"})
        Print(m_builder, "%s", line);

    int result = 1;
    if (quick) {
        result = QuickScan();
    } else {
        // Step 0 announces a total 5% above the data size, 1,050,000 for 1,000,000; step 1 in
        // ParseTags then reports byte positions.
        if (progress) ReportProgress(0, static_cast<int>(GetDataSize() / 100 * 105));
        result = ParseTags(false, 0, static_cast<std::int64_t>(m_buffer.size())) ? 1 : 0;
        // Each sprite or shape gets the definitions it uses as children.
        for (CSwfTagNode* child : m_root->children) {
            for (const std::uint16_t id : child->referencedIds) {
                if (child->FindById(id, false)) continue;
                Link(child, m_root->FindById(id, false));
            }
        }
        for (CSwfTagNode* child : m_root->children) {
            if (child->tagCode != kSwfExportAssets || !child->userIds.empty()) continue;
            // OnExportAssets leaves the last exported id in the node's ordinal. If nothing places
            // that character, the property is set to "true" whatever the tag's position gave.
            CSwfTagNode* exported = m_root->FindById(child->ordinal, true);
            if (exported && exported->userIds.empty()) child->SetProperty("Export in first frame", "true");
        }
    }
    if (!result) {
        // Frames of a cancelled sprite are gone with it.
        labelledFrames.clear();
        framesWithNamedPlacements.clear();
        // Keeps a message that is already there; otherwise a zero result means that cancel was
        // set.
        if (m_error.message.empty()) Fail("the parse was cancelled", m_tagCode, m_tagStart);
    }
    Print(m_dump, "\n***** Finished Dumping SWF File Information *****\n");
    return result;
}

// Reads the background colour and the protect flag and builds no nodes. The scan has no failure to
// report, so the result is 1.
int CSwfReader::QuickScan() {
    m_in.Seek(m_tagsStart);
    ScanHeaderTags(m_in, backgroundColor, protectedFlag);
    return 1;
}

// Publishes the tag's start, length, end and code in members that the handlers read. A header that
// cannot be trusted to fit is turned into an End tag, so the loop in ParseTags closes the timeline
// instead of reading on.
std::uint16_t CSwfReader::ReadTagHeader(bool mainTimeline) {
    const CSwfTagHeader h = m_in.ReadTagHeader();
    const auto end = static_cast<std::int64_t>(m_in.Limit());
    std::uint16_t code = h.code;
    m_tagStart = std::min(h.start, end);
    m_tagLength = h.length;
    m_tagEnd = h.End();
    // Only the main timeline reports a cut file, and the first report is kept: a sprite's limit is
    // the end of its own tag, not of the data.
    if (mainTimeline && m_truncation.message.empty()) {
        // Data that simply ends where its header says, without an End tag,
        // is whole: some writers leave the End tag out.
        const bool endsEarly = h.start < end || end < static_cast<std::int64_t>(fileLength);
        if (!m_in.Overrun() && m_tagEnd > end) {
            m_truncation = {"the file is cut short: tag " + std::to_string(h.code) + " at byte " +
                                std::to_string(h.start) + " needs " + std::to_string(h.length) +
                                " bytes, but the data ends at byte " + std::to_string(end),
                            h.code, h.start};
        } else if (m_in.Overrun() && endsEarly) {
            m_truncation = {"the file is cut short: the data ends at byte " + std::to_string(end) +
                                " before the End tag, and its header gives " + std::to_string(fileLength) +
                                " bytes",
                            -1, end};
        }
    }
    // A tag that runs past its timeline (or the data) reads as the End tag.
    if (m_in.Overrun() || m_tagEnd > end) {
        m_tagEnd = end;
        code = kSwfEnd;
    }
    struct Threshold {
        std::uint8_t version;
        std::uint16_t limit;
    };
    // Each limit that the code passes raises the version: code 70 passes 56 and both 67s, going
    // through 6 and 7 to 8, and stops below 86.
    for (const Threshold t : {Threshold{6, 56}, Threshold{7, 67}, Threshold{8, 67}, Threshold{9, 86}})
        if (code > t.limit && requiredVersion < t.version) requiredVersion = t.version;
    // These two codes lie below the limit of 86, so the table alone would leave them at 8.
    if (code == kSwfSymbolClass || code == kSwfDoAbc) requiredVersion = 9;
    // The offset points at the tag header, not the body, because GetBitmapData reads the header
    // again from there.
    m_nodeOffset = static_cast<std::int32_t>(m_tagStart);
    m_nodeLength = static_cast<std::int32_t>(m_tagEnd - m_tagStart);
    m_tagCode = code;
    return code;
}

// ---------------------------------------------------------------------------
// Tag loop

bool CSwfReader::ParseTags(bool isSprite, int depth, std::int64_t endOffset) {
    const std::string prefix(std::min<std::size_t>(static_cast<std::size_t>(depth), kMaxPrefixTabs), '\t');
    std::unique_ptr<CSwfContainerNode> sprite;
    // For a sprite the outer loop has already read the tag header, so m_in stands at the sprite id
    // and m_nodeOffset and m_nodeLength still describe the DefineSprite tag. ParseDefineSprite has
    // raised the counter, which makes the ordinal count minus one.
    if (isSprite) {
        m_currentCharacterId = m_in.ReadU16();
        sprite = std::make_unique<CSwfContainerNode>(m_currentCharacterId, kSwfDefineSprite,
                                                     static_cast<std::uint16_t>(counters[kSprites] - 1), m_nodeOffset,
                                                     m_nodeLength);
        // A plain pointer that outlives the unique_ptr's move in close, since the node itself
        // stays where it is.
        m_currentSprite = sprite.get();
        const unsigned spriteFrames = m_in.ReadU16();
        m_currentSpriteOrdinal = counters[kSprites] - 1;
        Print(m_builder, "\n// Create sprite, tag id: %u\n", m_currentCharacterId);
        Print(m_builder, "\tFDTSprite* sprite%u = new FDTSprite();\n", static_cast<unsigned>(m_currentSpriteOrdinal));
        Print(m_dump, "%stagDefineSprite \ttagid %-5u \tframe count %-5u\n", prefix.c_str(), m_currentCharacterId,
              spriteFrames);
    } else {
        m_displayList = &m_mainDisplayList;
        Print(m_dump, "\n%s<----- dumping frame %d file offset 0x%04x ----->\n", prefix.c_str(), 0,
              static_cast<unsigned>(m_in.Tell()));
        m_currentSprite = nullptr;
        m_currentSpriteOrdinal = -1;
        m_in.Seek(m_tagsStart);
    }
    // Limits reading to this timeline, so a sprite cannot run on into the tags that follow it.
    m_in.SetLimit(static_cast<std::size_t>(endOffset));
    m_in.ClearOverrun();
    int frameIndex = 0;
    int initOrder = 0;
    m_signal = CSignalRegistry::Instance()->Find("ImportSWF");
    const double dataSize = std::max<double>(1.0, static_cast<double>(m_buffer.size()));

    // The order matters: CloseTimeline may add a last frame to m_currentSprite and raise
    // frameIndex, so the frame count and the hand-over to the root come after it. A sprite thus
    // enters the root behind the definitions found inside it.
    auto close = [&] {
        CloseTimeline(prefix, frameIndex);
        if (sprite) {
            sprite->AddProperty("Frame Count", frameIndex);
            AddToRoot(std::move(sprite));
        }
        return true;
    };

    for (;;) {
        // Maps the position onto 0 to 40: halfway through the data sends 20.
        if (m_signal) m_signal->Fire(static_cast<std::intptr_t>(static_cast<double>(m_in.Tell()) * 40.0 / dataSize));
        // Returning here destroys an unfinished sprite together with its frames; Parse then clears
        // the lists that may point at them.
        if (cancel.load(std::memory_order_relaxed)) return false;
        if (progress) ReportProgress(1, static_cast<int>(m_in.Tell()));
        const std::uint16_t code = ReadTagHeader(!isSprite);
        // The limit is narrowed to this tag while its handler runs, so reading too much sets the
        // overrun mark instead of eating the next tag.
        m_in.SetLimit(static_cast<std::size_t>(m_tagEnd));
        bool failed = false;
        Dispatch(prefix, code, depth, isSprite, frameIndex, initOrder, failed);
        // Puts the cursor on the next header whatever the handler read. The limit must be widened
        // first, and the overrun mark cleared so that one damaged tag does not end the timeline.
        m_in.SetLimit(static_cast<std::size_t>(endOffset));
        m_in.Seek(m_tagEnd);
        m_in.ClearOverrun();
        if (failed) return false;
        if (code == kSwfEnd) return close();
        // A sprite whose body ends without an End tag closes here. The main timeline needs no such
        // test, as ReadTagHeader gives End once the data runs out.
        if (isSprite && m_tagEnd >= endOffset) return close();
    }
}

void CSwfReader::CloseTimeline(const std::string& prefix, int& frameIndex) {
    // Tags after the last ShowFrame get a frame of their own: three ShowFrame tags followed by a
    // script make four frames. The count goes back through frameIndex for the sprite's property.
    if (!m_currentFrame->tagNodes.empty()) {
        OnShowFrame(prefix, frameIndex, m_tagEnd);
        ++frameIndex;
    }
    if (m_currentSpriteOrdinal < 0) {
        Print(m_builder, "\tflashObjects->CreateMovie(%s, %u, %u, %u);\n", "filename", 12800u, 9600u, 12u);
        Print(m_builder, "\tdelete flashObjects;\n");
    } else {
        Print(m_builder, "\tflashObjects->AddFObj(sprite%u);\n", static_cast<unsigned>(m_currentSpriteOrdinal));
        Print(m_builder, "\tU16 tag%uID = sprite%u->ID();\n", m_currentCharacterId,
              static_cast<unsigned>(m_currentSpriteOrdinal));
    }
    Print(m_dump, "%stagEnd\n", prefix.c_str());
}

// Counts the tag in the first switch and parses it in the second. frameIndex and initOrder belong
// to the timeline being read and are advanced here, after their handlers have used the old value.
void CSwfReader::Dispatch(const std::string& prefix, std::uint16_t code, int depth, bool isSprite, int& frameIndex,
                          int& initOrder, bool& failed) {
    const char* p = prefix.c_str();
    // Counting comes first, so a handler's zero-based ordinal is the count minus one: the first
    // image sees 1 and gets 0. Sprites, exports and imports are counted by their own handlers
    // instead.
    switch (code) {
        case 2: case 22: case 32: case 83: ++counters[kShapes]; break;
        case 6: case 20: case 21: case 35: case 36: ++counters[kImages]; break;
        case 7: case 34: ++counters[kButtons]; break;
        case 8: ++counters[kJpegTables]; break;
        case 10: case 48: case 75: ++counters[kFonts]; break;
        case 11: case 33: case 37: ++counters[kTexts]; break;
        case 14: ++counters[kSounds]; break;
        case 17: ++counters[kButtonSounds]; break;
        case 18: case 45: ++counters[kStreamHeads]; break;
        case 46: case 84: ++counters[kMorphs]; break;
        default: break;
    }
    switch (code) {
        case kSwfEnd: break;
        case kSwfShowFrame:
            OnShowFrame(prefix, frameIndex, m_tagEnd);
            ++frameIndex;
            break;
        case kSwfPlaceObject: OnPlaceObject(prefix); break;
        case kSwfPlaceObject2: OnPlaceObject2(prefix, frameIndex, 2); break;
        case kSwfPlaceObject3: OnPlaceObject2(prefix, frameIndex, 3); break;
        case kSwfRemoveObject: OnRemoveObject(prefix, false); break;
        case kSwfRemoveObject2: OnRemoveObject(prefix, true); break;
        case kSwfFreeCharacter: OnFreeCharacter(prefix); break;
        case kSwfSetBackgroundColor: OnSetBackgroundColor(prefix); break;
        case kSwfFrameLabel: OnFrameLabel(prefix); break;
        case kSwfNameCharacter: OnNameCharacter(prefix); break;
        case kSwfProtect:
            Print(m_dump, "%stagProtect\n", p);
            protectedFlag = 1;
            break;
        case kSwfDefineSprite:
            // Past the depth limit a sprite is kept as an unknown node and its body is skipped,
            // which bounds the recursion between ParseTags and ParseDefineSprite.
            if (depth + 1 > kMaxSpriteDepth) {
                OnUnknownTag(prefix, code);
                break;
            }
            // A false result means that the parse was cancelled inside the sprite; failed carries
            // that out through the outer loops.
            if (!ParseDefineSprite(prefix, depth, m_tagEnd)) failed = true;
            break;
        case kSwfDoAction: OnDoAction(prefix, m_tagEnd - m_in.Tell()); break;
        case kSwfDoInitAction:
            OnDoInitAction(prefix, initOrder);
            ++initOrder;
            break;
        case kSwfDoAbc: OnDoAbc(m_tagEnd - m_in.Tell()); break;
        // Marks an export as first-frame when it stands on the main timeline before the first
        // ShowFrame.
        case kSwfExportAssets: OnExportAssets(prefix, !isSprite && frameIndex == 0); break;
        case kSwfImportAssets: OnImportAssets(prefix, 1); break;
        case kSwfImportAssets2: OnImportAssets(prefix, 2); break;
        case kSwfFileAttributes: OnFileAttributes(); break;
        case kSwfMetadata: OnMetadata(); break;
        case kSwfDefineScalingGrid: OnDefineScalingGrid(); break;
        case kSwfSymbolClass: OnSymbolClass(); break;
        case kSwfEnableDebugger: OnEnableDebugger(prefix, false); break;
        case kSwfEnableDebugger2: OnEnableDebugger(prefix, true); break;
        case kSwfScriptLimits: OnScriptLimits(prefix); break;
        case kSwfSetTabIndex: OnSetTabIndex(prefix); break;
        // These tags are recognised and passed over without a node, whereas codes that reach the
        // default get one from OnUnknownTag.
        case kSwfDefineFontAlignZones:
        case kSwfDefineSceneAndFrameLabelData:
        case kSwfDefineBinaryData:
        case kSwfDefineFontName: break;
        case kSwfDefineShape: ParseDefineShape(prefix, 1); break;
        case kSwfDefineShape2: ParseDefineShape(prefix, 2); break;
        case kSwfDefineShape3: ParseDefineShape(prefix, 3); break;
        case kSwfDefineShape4: ParseDefineShape(prefix, 4); break;
        case kSwfDefineMorphShape: ParseDefineMorphShape(prefix, 1); break;
        case kSwfDefineMorphShape2: ParseDefineMorphShape(prefix, 2); break;
        case kSwfJpegTables: ParseJpegTables(prefix); break;
        case kSwfDefineBits: case kSwfDefineBitsJpeg2: case kSwfDefineBitsJpeg3: ParseDefineBits(prefix, code); break;
        case kSwfDefineBitsLossless: ParseDefineBitsLossless(prefix, false); break;
        case kSwfDefineBitsLossless2: ParseDefineBitsLossless(prefix, true); break;
        case kSwfDefineSound: ParseDefineSound(prefix); break;
        case kSwfSoundStreamHead: ParseSoundStreamHead(prefix, false); break;
        case kSwfSoundStreamHead2: ParseSoundStreamHead(prefix, true); break;
        case kSwfSoundStreamBlock: ParseSoundStreamBlock(prefix, frameIndex); break;
        case kSwfStartSound: ParseStartSound(prefix, 1); break;
        case kSwfStartSound2: ParseStartSound(prefix, 2); break;
        case kSwfDefineVideoStream: ParseDefineVideoStream(prefix); break;
        case kSwfVideoFrame: ParseVideoFrame(prefix); break;
        case kSwfDefineButton: ParseDefineButton(prefix); break;
        case kSwfDefineButton2: ParseDefineButton2(prefix); break;
        case kSwfDefineButtonCxform: ParseDefineButtonCxform(prefix); break;
        case kSwfDefineButtonSound: ParseDefineButtonSound(prefix); break;
        case kSwfDefineFont: ParseDefineFont(prefix); break;
        case kSwfDefineFontInfo: ParseDefineFontInfo(prefix, false); break;
        case kSwfDefineFontInfo2: ParseDefineFontInfo(prefix, true); break;
        case kSwfDefineFont2: ParseDefineFont2(prefix, 2); break;
        case kSwfDefineFont3: ParseDefineFont2(prefix, 3); break;
        case kSwfDefineText: ParseDefineText(prefix, false); break;
        case kSwfDefineText2: ParseDefineText(prefix, true); break;
        case kSwfDefineEditText: ParseDefineEditText(prefix); break;
        case kSwfCsmTextSettings: ParseCsmTextSettings(prefix); break;
        default: OnUnknownTag(prefix, code); break;
    }
}

// Runs ParseTags on the sprite's body and puts back the members it overwrites, also when the parse
// is cancelled. m_tagEnd matters most: the outer loop seeks to it to find its next tag. The
// current frame is moved aside, so tags already gathered for the outer frame are not mixed with
// the sprite's.
bool CSwfReader::ParseDefineSprite(const std::string& prefix, int depth, std::int64_t tagEnd) {
    ++counters[kSprites];
    const std::int64_t savedTagStart = m_tagStart, savedTagEnd = m_tagEnd;
    const std::uint32_t savedTagLength = m_tagLength;
    const std::uint16_t savedCode = m_tagCode;
    const std::int32_t savedOrdinal = m_currentSpriteOrdinal;
    CSwfContainerNode* savedSprite = m_currentSprite;
    SwfMap* savedList = m_displayList;
    std::unique_ptr<CActionList> savedFrame = std::move(m_currentFrame);
    const int savedStream[4] = {m_streamCompression, m_streamRate, m_streamSize, m_streamType};
    CSwfTagNode* savedStreamHead = m_currentStreamHead;
    CSwfTagNode* savedVideoStream = m_currentVideoStream;

    // The list lives in this call, so m_displayList must be set back before returning. Its entries
    // refer to records that m_records owns, so nothing is lost with it.
    SwfMap spriteList;
    m_displayList = &spriteList;
    m_currentFrame = std::make_unique<CActionList>();
    const bool ok = ParseTags(true, depth + 1, tagEnd);

    m_tagStart = savedTagStart;
    m_tagEnd = savedTagEnd;
    m_tagLength = savedTagLength;
    m_tagCode = savedCode;
    m_currentSpriteOrdinal = savedOrdinal;
    m_currentSprite = savedSprite;
    m_displayList = savedList;
    m_currentFrame = std::move(savedFrame);
    // The stream values are put back because a stream head inside the sprite would otherwise apply
    // to the outer timeline's sound blocks.
    m_streamCompression = savedStream[0];
    m_streamRate = savedStream[1];
    m_streamSize = savedStream[2];
    m_streamType = savedStream[3];
    m_currentStreamHead = savedStreamHead;
    m_currentVideoStream = savedVideoStream;
    return ok;
}

// ---------------------------------------------------------------------------
// Frames, display list and sprite tags

void CSwfReader::OnShowFrame(const std::string& prefix, int frameIndex, std::int64_t tagEnd) {
    // Closes the current frame and starts an empty one at once, since the tag handlers add to
    // m_currentFrame without testing it. The finished frame then takes a snapshot of the display
    // list, depth by depth.
    std::unique_ptr<CActionList> frame = std::move(m_currentFrame);
    m_currentFrame = std::make_unique<CActionList>();
    // Start and length cover the ShowFrame tag itself, or the closing tag when CloseTimeline makes
    // the frame.
    frame->frameStart = static_cast<std::int32_t>(m_tagStart);
    frame->frameLength = static_cast<std::int32_t>(tagEnd - m_tagStart);
    frame->frameIndex = frameIndex;
    frame->placements.reserve(m_displayList->size());
    for (auto& [depth, entry] : *m_displayList) {
        if (!entry.record) continue;
        // A placement whose character is not defined yet stays out of this frame. Its marks are
        // left as they are, so it still counts as changed once the definition arrives.
        if (!m_root->FindById(entry.record->characterId, true)) continue;
        frame->AddPlacement(entry);
        // From here on the record is shared with this frame. With both marks at 0, OnPlaceObject2
        // clones it before the next change, so the frame keeps what it showed.
        entry.changed = entry.owns = 0;
    }
    // The pointer stays good after the move below, which hands over ownership without moving the
    // frame.
    if (frame->hasNamedPlacement) framesWithNamedPlacements.push_back(frame.get());
    if (m_currentSpriteOrdinal < 0 || !m_currentSprite)
        m_root->AddFrame(std::move(frame));
    else
        m_currentSprite->AddFrame(std::move(frame));
    if (m_builder) Print(m_builder, "\t%s->AddFObj(new FCTShowFrame());\n", Owner().c_str());
    Print(m_dump, "%stagShowFrame\n", prefix.c_str());
    Print(m_dump, "\n%s<----- dumping frame %d file offset 0x%04x ----->\n", prefix.c_str(), frameIndex + 1,
          static_cast<unsigned>(tagEnd));
}

void CSwfReader::OnPlaceObject(const std::string& prefix) {
    auto owned = std::make_unique<CSwfPlaceNode>(0, kSwfPlaceObject, 0, m_nodeOffset, m_nodeLength);
    CSwfPlaceNode* node = owned.get();
    // The frame owns the node from here on, and the fields are filled in through the plain
    // pointer.
    m_currentFrame->AddTagNode(std::move(owned));
    node->characterId = m_in.ReadU16();
    node->depth = m_in.ReadU16();
    Print(m_dump, "%stagPlaceObject \ttagid %-5u depth %-5u\n", prefix.c_str(), node->characterId, node->depth);
    // With detailSwitch at 0 the placement stops here: the tag node exists, but nothing enters the
    // display list.
    if (detailSwitch == 0) return;
    m_in.ReadMatrix(node->matrix);
    WriteMatrix(node->matrix, prefix);
    // The main timeline is shifted so that the frame's corner is the origin: a translation of 1000
    // with xmin 200 becomes 800. Sprites have no frame rectangle and stay as read. This follows
    // WriteMatrix, so the dump shows the stored values.
    if (m_currentSpriteOrdinal < 0) {
        node->matrix.translateX = WrapSub(node->matrix.translateX, frameRect.xmin);
        node->matrix.translateY = WrapSub(node->matrix.translateY, frameRect.ymin);
    }
    // No flag announces the colour transform in this tag; it is there if bytes are left after the
    // matrix.
    if (m_in.Tell() < m_tagEnd) {
        m_in.ReadCxform(node->cxform, false);
        WriteCxform(prefix, node->cxform);
    }
    CPlaceObjectInfo* record = KeepRecord(std::make_unique<CPlaceObjectInfo>(node->depth, node->characterId, 0, 0));
    record->SetMatrix(node->matrix);
    record->SetCxform(node->cxform);
    // Replaces whatever stood at this depth. The older record lives on in m_records for the frames
    // that captured it.
    m_displayList->insert_or_assign(node->depth, CDisplayEntry(record, 1, 0));
}

namespace {

// The bits up to 0x80 fit the single flag byte of PlaceObject2. Those from 0x100 up can come only
// from the 16-bit flags of PlaceObject3.
enum : std::uint16_t {
    kPlaceMove = 0x01,
    kPlaceHasCharacter = 0x02,
    kPlaceHasMatrix = 0x04,
    kPlaceHasCxform = 0x08,
    kPlaceHasRatio = 0x10,
    kPlaceHasName = 0x20,
    kPlaceHasClipDepth = 0x40,
    kPlaceHasClipActions = 0x80,
    kPlaceHasFilters = 0x100,
    kPlaceHasBlendMode = 0x200,
    kPlaceHasCache = 0x400,
    kPlaceHasClassName = 0x800,
    kPlaceHasVisible = 0x2000,
    kPlaceHasBackground = 0x4000,
};

constexpr std::uint32_t kClipEventKeyPress = 0x20000;

std::string ClipEventText(std::uint32_t flags, std::uint8_t keyCode) {
    const std::pair<std::uint32_t, const char*> single[] = {
        {0x1, "Load"},       {0x2, "Enter Frame"}, {0x4, "Unload"}, {0x8, "Mouse Move"}, {0x10, "Mouse Down"},
        {0x20, "Mouse Up"},  {0x40, "Key Down"},   {0x80, "Key Up"}, {0x100, "Data"},      {0x200, "Initial"},
        {0x40000, "Construct"},
    };
    // The first match here is returned alone, so a block that names several of these events shows
    // just one.
    for (const auto& [bit, text] : single)
        if (flags & bit) return text;
    const std::pair<std::uint32_t, const char*> buttons[] = {
        {0x400, ", press"},    {0x800, ", release"}, {0x1000, ", releaseOutside"}, {0x2000, ", rollOver"},
        {0x4000, ", rollOut"}, {0x8000, ", dragOver"}, {0x10000, ", dragOut"},
    };
    // Button events are gathered instead, each part with its own leading comma: 0x400 and 0x800
    // together give ", press, release".
    std::string text;
    for (const auto& [bit, part] : buttons)
        if (flags & bit) text += part;
    if (flags & kClipEventKeyPress) {
        text += ", keyPress \"";
        text += static_cast<char>(keyCode);
        text += '"';
    }
    return text;
}

}  // namespace

// Reads the optional fields in the order in which the file stores them, so moving one read shifts
// the rest. Then it records who uses the character, and applies the tag to the display list: a
// move edits the entry at that depth, and a character without a move makes a new one. The node
// keeps what the tag said, while the record holds the state that frames capture.
void CSwfReader::OnPlaceObject2(const std::string& prefix, int frameIndex, int placeVersion) {
    const char* p = prefix.c_str();
    auto owned = std::make_unique<CSwfPlaceNode>(0, placeVersion == 2 ? kSwfPlaceObject2 : kSwfPlaceObject3, 0,
                                                 m_nodeOffset, m_nodeLength);
    CSwfPlaceNode* node = owned.get();
    m_currentFrame->AddTagNode(std::move(owned));
    node->flags = placeVersion == 2 ? m_in.ReadU8() : m_in.ReadU16();
    node->depth = m_in.ReadU16();
    if (placeVersion == 3 && (node->flags & kPlaceHasClassName)) {
        node->className = DecodeString(m_in.ReadString());
        Print(m_dump, "%stagPlaceObject3 \tplace class name is %s\n", p, node->className.c_str());
    }
    Print(m_dump, placeVersion == 2 ? "%stagPlaceObject2 \tflags 0x%-5x depth %-5u " : "%stagPlaceObject3 \tflags 0x%-5x depth %-5u ",
          p, node->flags, node->depth);
    const bool move = node->flags & kPlaceMove;
    if (move) Print(m_dump, "move ");
    if (node->flags & kPlaceHasCharacter) {
        node->characterId = m_in.ReadU16();
        Print(m_dump, "tag %-5u\n", node->characterId);
    } else {
        Print(m_builder, "\n");
        Print(m_dump, "\n");
    }
    if (node->flags & kPlaceHasMatrix) {
        m_in.ReadMatrix(node->matrix);
        const CSwfMatrixRecord& m = node->matrix;
        const double det = (m.scaleX / 65536.0) * (m.scaleY / 65536.0) - (m.rotateSkew0 / 65536.0) * (m.rotateSkew1 / 65536.0);
        // A matrix that flattens the object, such as scaleX 0 with no skew, has a determinant near
        // 0. Its bytes are still consumed, but dropping the flag makes the record below keep the
        // matrix it has.
        if (std::fabs(det) < 1e-8) node->flags &= static_cast<std::uint16_t>(~kPlaceHasMatrix);
        WriteMatrix(node->matrix, prefix);
    } else {
        Print(m_builder, "\tmx = NULL;\n");
    }
    // Applies to the node's matrix even if the tag had none; the record takes that matrix only
    // when the flag is still set.
    if (m_currentSpriteOrdinal < 0) {
        node->matrix.translateX = WrapSub(node->matrix.translateX, frameRect.xmin);
        node->matrix.translateY = WrapSub(node->matrix.translateY, frameRect.ymin);
    }
    if (node->flags & kPlaceHasCxform) {
        m_in.ReadCxform(node->cxform, true);
        WriteCxform(prefix, node->cxform);
    } else {
        Print(m_builder, "\tcx = NULL;\n");
    }
    if (node->flags & kPlaceHasRatio) {
        node->ratio = m_in.ReadU16();
        Print(m_dump, "      _placeTag->m_ratio %u\n", node->ratio);
    }
    if (node->flags & kPlaceHasName) {
        node->instanceName = DecodeString(m_in.ReadString());
        lastInstanceName = node->instanceName;
        Print(m_dump, "      instance name %s\n", node->instanceName.c_str());
    }
    if (node->flags & kPlaceHasClipDepth) {
        node->clipDepth = m_in.ReadU16();
        Print(m_dump, "      clipDepth %i\n", node->clipDepth);
    }
    // Id 0 is the root's own id, so it is not looked up as a character.
    CSwfTagNode* character = node->characterId != 0 ? m_root->FindById(node->characterId, true) : nullptr;
    std::vector<std::unique_ptr<CFilter>> filters;
    bool hasBlendMode = false, hasCache = false;
    std::uint8_t blendMode = 0;
    if (placeVersion == 3) {
        if (node->flags & kPlaceHasFilters) ReadFilterList(filters);
        if (node->flags & kPlaceHasBlendMode) {
            hasBlendMode = true;
            blendMode = m_in.ReadU8();
        }
        hasCache = (node->flags & kPlaceHasCache) != 0;
        // Later players' visibility byte and background colour come before
        // the clip actions; they are skipped so that those read right.
        if (node->flags & kPlaceHasVisible) m_in.ReadU8();
        if (node->flags & kPlaceHasBackground) m_in.ReadU32();
    }
    std::int32_t clipLength = 0;
    const std::uint8_t* clipAddress = nullptr;
    if (node->flags & kPlaceHasClipActions) {
        // Address and length are noted before ReadClipActions moves the cursor. They span the raw
        // block to the tag's end, and the record gets them further down.
        clipAddress = m_in.Here();
        clipLength = clipAddress ? static_cast<std::int32_t>(m_tagEnd - m_in.Tell()) : 0;
        ReadClipActions(prefix, character, frameIndex, m_currentSprite ? m_currentSprite : m_root.get());
    }

    // Who uses what.
    if (m_currentSprite && node->characterId != 0) {
        m_currentSprite->referencedIds.insert(node->characterId);
        if (!m_currentSprite->FindById(node->characterId, false) && character) Link(m_currentSprite, character);
    }
    // The main timeline goes in as -1, which is enough to make userIds non-empty and mark the
    // character as used.
    if (character) character->userIds.insert(m_currentSpriteOrdinal);

    CDisplayEntry* entry = nullptr;
    if (move) {
        const auto it = m_displayList->find(node->depth);
        entry = it == m_displayList->end() ? nullptr : &it->second;
        if (entry && entry->record) {
            // Neither mark set means that a frame has captured this record since its last change,
            // so a copy is edited instead. An object placed in frame 0 and moved twice in frame 1
            // is cloned at the first move and edited in place at the second.
            if (!entry->changed && !entry->owns) {
                std::unique_ptr<CPlaceObjectInfo> copy = entry->record->Clone();
                copy->filters.clear();
                entry->record = KeepRecord(std::move(copy));
            }
            entry->owns = 1;
            if (node->flags & kPlaceHasCharacter) {
                entry->record->characterId = node->characterId;
                entry->changed = 1;
            }
        } else {
            // A move at an empty depth changes nothing, as the null entry skips the updates below.
            entry = nullptr;
        }
    } else if (node->flags & kPlaceHasCharacter) {
        CPlaceObjectInfo* record = KeepRecord(std::make_unique<CPlaceObjectInfo>(
            node->depth, node->characterId, node->ratio, static_cast<std::uint16_t>(node->clipDepth)));
        // The returned iterator gives the entry inside the list, so the updates below act on the
        // stored one and not on a temporary.
        entry = &m_displayList->insert_or_assign(node->depth, CDisplayEntry(record, 1, 0)).first->second;
    }
    // The sprite's bounds grow to hold the character's transformed box. This needs an id in the
    // tag and a definition already read, so a move without an id leaves the bounds alone.
    if (m_currentSprite && entry && character) {
        const CSwfRectRecord b = node->matrix.TransformBounds(character->bounds);
        CSwfRectRecord& s = m_currentSprite->bounds;
        s = {std::min(s.xmin, b.xmin), std::max(s.xmax, b.xmax), std::min(s.ymin, b.ymin), std::max(s.ymax, b.ymax)};
    }
    if (entry) {
        CPlaceObjectInfo& r = *entry->record;
        // Only fields announced by a flag are written, so a move keeps the earlier values of the
        // rest.
        if (node->flags & kPlaceHasRatio) r.ratio = node->ratio;
        if (node->flags & kPlaceHasClipDepth) r.clipDepth = static_cast<std::uint16_t>(node->clipDepth);
        if (node->flags & kPlaceHasName) r.instanceName = node->instanceName;
        if (node->flags & kPlaceHasMatrix) r.matrix = node->matrix;
        if (node->flags & kPlaceHasCxform) r.cxform = node->cxform;
        if (node->flags & kPlaceHasClipActions) r.SetClipActions(clipLength, clipAddress);
        if (!filters.empty())
            r.filters.insert(r.filters.begin(), std::make_move_iterator(filters.begin()),
                             std::make_move_iterator(filters.end()));
        if (hasBlendMode) {
            // The entry is marked as changed only if the value differs; repeating the same blend
            // mode does not mark it.
            if (r.blendMode != blendMode) entry->changed = 1;
            r.blendMode = blendMode;
        }
        if (hasCache) {
            if (r.cacheAsBitmap != 1) entry->changed = 1;
            r.cacheAsBitmap = 1;
        }
    }
    if (!m_builder) return;
    auto yes = [](bool b) { return b ? "true" : "false"; };
    Print(m_builder,
          placeVersion == 2
              ? "\t%s->AddFObj(new FCTPlaceObject2(%s, %s, %s, %s, %u, tag%uID, mx, (FCXForm*)cx, %u, %s, %u));\n"
              : "\t%s->AddFObj(new FCTPlaceObject3(%s, %s, %s, %s, %u, tag%uID, mx, (FCXForm*)cx, %u, %s, %u));\n",
          Owner().c_str(), yes(node->flags & kPlaceHasClipDepth), yes(node->flags & kPlaceHasRatio),
          yes(node->flags & kPlaceHasCharacter), yes(move), node->depth, node->characterId, node->ratio,
          CLiteral(node->instanceName).c_str(), static_cast<unsigned>(node->clipDepth));
}

void CSwfReader::ReadClipActions(const std::string& prefix, CSwfTagNode* character, int frameIndex,
                                 CSwfContainerNode* owner) {
    // Event flags are 32 bits wide from version 6 on and 16 bits before. Each entry holds its
    // flags, a byte count, a key code for key presses, and the actions; zero flags end the list.
    const bool wide = version >= 6;
    m_in.ReadU16();  // reserved
    if (wide) m_in.ReadU32(); else m_in.ReadU16();  // all event flags
    std::uint32_t flags = wide ? m_in.ReadU32() : m_in.ReadU16();
    while (flags != 0 && !m_in.Overrun()) {
        std::uint32_t size = m_in.ReadU32();
        // A size beyond the tag's end stops the list, and the entries read before it stay. The
        // overrun test comes first, so that the remaining length is not computed from a failed
        // read.
        if (m_in.Overrun() || size > static_cast<std::uint64_t>(m_tagEnd - m_in.Tell())) {
            m_in.Seek(m_tagEnd);
            return;
        }
        std::uint8_t keyCode = 0;
        if (flags & kClipEventKeyPress) {
            keyCode = m_in.ReadU8();
            // The size counts the key byte: 21 leaves 20 bytes of actions. The test keeps a size
            // of 0 from wrapping to 4294967295.
            if (size > 0) --size;
        }
        Print(m_dump, "%sOn ClipEvent %s: %04x\n", prefix.c_str(), ClipEventText(flags, keyCode).c_str(), flags);
        // AddEventActions takes the block at the cursor without moving it, so the skip has to
        // follow. An id of 0xFFFF stands for a placement whose character is not known here.
        AddEventActions(prefix, 3, flags, size, owner, keyCode, character ? character->id : 0xFFFF, frameIndex);
        m_in.Skip(size);
        // Covers a list that reaches the tag's end without its closing zero flags.
        if (m_in.Tell() >= m_tagEnd) return;
        flags = wide ? m_in.ReadU32() : m_in.ReadU16();
    }
}

void CSwfReader::ReadFilterList(std::vector<std::unique_ptr<CFilter>>& out) {
    // A list that fails is noted in the dump and the placement goes on with whatever out holds.
    if (!ReadSwfFilterList(m_in, m_tagEnd, out)) Print(m_dump, "Incorrect filter record, out of the tag end.\n\n");
}

void CSwfReader::OnRemoveObject(const std::string& prefix, bool version2) {
    m_currentFrame->AddTagNode(std::make_unique<CSwfTagNode>(0, version2 ? kSwfRemoveObject2 : kSwfRemoveObject, 0,
                                                             m_nodeOffset, m_nodeLength));
    // The older tag stores a character id before the depth. It must be read to reach the depth,
    // but the depth alone decides what is removed.
    const std::uint16_t id = version2 ? 0 : m_in.ReadU16();
    const std::uint16_t depth = m_in.ReadU16();
    // Erases the entry, not the record, which earlier frames may still refer to.
    m_displayList->erase(depth);
    if (version2) {
        Print(m_dump, "%stagRemoveObject2 depth %-5u\n", prefix.c_str(), depth);
        Print(m_builder, "\t%s->AddFObj(new FCTRemoveObject2(%u));\n", Owner().c_str(), depth);
    } else {
        Print(m_dump, "%stagRemoveObject \ttagid %-5u depth %-5u\n", prefix.c_str(), id, depth);
    }
}

void CSwfReader::OnFreeCharacter(const std::string& prefix) {
    m_currentFrame->AddTagNode(std::make_unique<CSwfTagNode>(0, kSwfFreeCharacter, 0, m_nodeOffset, m_nodeLength));
    const unsigned id = m_in.ReadU16();
    Print(m_dump, "%stagFreeCharacter \ttagid %-5u\n", prefix.c_str(), id);
}

void CSwfReader::OnSetBackgroundColor(const std::string& prefix) {
    // The mask leaves 0xRRGGBB: 0xFF8000 splits into 255, 128 and 0. A later tag overwrites
    // backgroundColor.
    const std::uint32_t colour = m_in.ReadColor(false) & 0xFFFFFF;
    backgroundColor = colour;
    const unsigned r = colour >> 16, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    Print(m_builder, "\n// Create background color\n");
    Print(m_builder, "\tconst FColor bkColor(0x%x, 0x%x, 0x%x);\n", r, g, b);
    Print(m_builder, "\t%s->AddFObj(new FCTSetBackgroundColor(new FColor(bkColor)));\n", Owner().c_str());
    Print(m_dump, "%stagSetBackgroundColor \tRGB_HEX %06x\n", prefix.c_str(), colour);
}

void CSwfReader::OnFrameLabel(const std::string& prefix) {
    auto node = std::make_unique<CSwfTagNode>(0, kSwfFrameLabel, 0, m_nodeOffset, m_nodeLength);
    const std::string_view label = m_in.ReadString();
    node->name = DecodeString(label);
    m_currentFrame->AddTagNode(std::move(node));
    // The frame is still being filled, but its address does not change when OnShowFrame hands it
    // over, so it can be listed now. A frame with two labels is listed twice.
    labelledFrames.push_back(m_currentFrame.get());
    Print(m_dump, "%stagFrameLabel lable \"%s\"\n", prefix.c_str(), std::string(label).c_str());
}

void CSwfReader::OnNameCharacter(const std::string& prefix) {
    m_currentFrame->AddTagNode(std::make_unique<CSwfTagNode>(0, kSwfNameCharacter, 0, m_nodeOffset, m_nodeLength));
    const unsigned id = m_in.ReadU16();
    const std::string name = DecodeString(m_in.ReadString());
    Print(m_dump, "%stagNameCharacter \ttagid %-5u label '%s'\n", prefix.c_str(), id, name.c_str());
}

// ---------------------------------------------------------------------------
// Action tags

void CSwfReader::OnDoAction(const std::string& prefix, std::int64_t length) {
    // The length is what is left of the tag at the cursor. A negative one would mean that the
    // cursor has passed the tag's end, and the tag is ignored.
    if (length < 0) return;
    const std::uint8_t* data = m_buffer.data() + m_in.Tell();
    // The fourth argument is the block's kind: 1 for frame scripts here, 3 for clip events and 4
    // for init actions.
    m_currentFrame->AddDecompiler(std::make_unique<CActionDecompiler>(data, static_cast<std::int32_t>(length),
                                                                      static_cast<std::int32_t>(version), 1, 0,
                                                                      nullptr, 0, 1));
    m_currentFrame->AddTagNode(std::make_unique<CSwfTagNode>(0, kSwfDoAction, 0, m_nodeOffset, m_nodeLength));
}

void CSwfReader::AddEventActions(const std::string&, std::uint8_t kind, std::uint32_t flags, std::int64_t length,
                                 CSwfContainerNode* owner, std::uint8_t eventByte, std::int32_t placedId,
                                 int frameIndex) {
    // Makes a script block from the bytes at the cursor and gives it to owner, which may be a
    // sprite or the root. The cursor is not moved; the caller steps over the block.
    if (length < 0 || !owner) return;
    const std::int64_t at = std::clamp<std::int64_t>(m_in.Tell(), 0, static_cast<std::int64_t>(m_buffer.size()));
    // The length is cut at the tag's end: 300 bytes asked for at 900 in a tag that ends at 1000
    // become 100.
    length = std::min<std::int64_t>(length, m_tagEnd - at);
    if (length < 0) return;
    auto block = std::make_unique<CActionDecompiler>(m_buffer.data() + at, static_cast<std::int32_t>(length),
                                                     static_cast<std::int32_t>(version), kind, flags, owner,
                                                     eventByte, 1);
    // A negative placedId means that the block belongs to no placement, and no place info is set.
    if (placedId >= 0)
        block->SetPlaceInfo(static_cast<std::uint16_t>(placedId), static_cast<std::uint16_t>(frameIndex));
    owner->AddDecompiler(std::move(block));
}

void CSwfReader::OnDoInitAction(const std::string&, int initOrder) {
    const std::uint16_t id = m_in.ReadU16();
    CSwfTagNode* found = m_root->FindById(id, false);
    // The actions belong to a sprite, not to the current frame, so the sprite must already be in
    // the root; otherwise the tag is dropped. The tag code test has to precede the cast, because
    // other nodes need not be containers.
    if (!found || found == m_root.get() || found->tagCode != kSwfDefineSprite) return;
    auto* sprite = static_cast<CSwfContainerNode*>(found);
    const std::int64_t at = m_in.Tell();
    const std::int64_t length = m_tagEnd - at;
    if (length < 0) return;
    auto block = std::make_unique<CActionDecompiler>(m_buffer.data() + at, static_cast<std::int32_t>(length),
                                                     static_cast<std::int32_t>(version), 4, 0, sprite,
                                                     static_cast<std::uint8_t>(initOrder), 1);
    block->SetPlaceInfo(sprite->id, 0);
    sprite->AddDecompiler(std::move(block));
}

void CSwfReader::OnDoAbc(std::int64_t length) {
    if (length < 0) return;
    // One such tag is enough to mark the movie's script kind as 2. The code block goes into
    // m_abcBlocks, and the node in the tree records just the tag's place.
    scriptKind = 2;
    m_abcBlocks.push_back(std::make_unique<CAbcReader>(m_buffer.data() + m_in.Tell(), static_cast<std::int32_t>(length),
                                                       static_cast<std::int32_t>(version)));
    AddToRoot(std::make_unique<CSwfTagNode>(0, kSwfDoAbc, 0, m_nodeOffset, m_nodeLength));
}

// ---------------------------------------------------------------------------
// Asset and movie-attribute tags

void CSwfReader::OnExportAssets(const std::string& prefix, bool inFirstFrame) {
    const unsigned count = m_in.ReadU16();
    auto owned = std::make_unique<CSwfTagNode>(0, kSwfExportAssets, static_cast<std::uint16_t>(counters[kExports]),
                                               m_nodeOffset, m_nodeLength);
    // Raised after use, so the first export tag has ordinal 0 until an exported id replaces it
    // below.
    ++counters[kExports];
    CSwfTagNode* node = owned.get();
    AddToRoot(std::move(owned));
    Print(m_dump, "%stagExportAssets \tcount: %-5u\n", prefix.c_str(), count);
    // The stated count is not relied on: the loop also ends at the tag's end or at a failed read,
    // so a count of 65535 in a short tag costs little.
    for (unsigned i = 0; i < count && m_in.Tell() < m_tagEnd; ++i) {
        const std::uint16_t id = m_in.ReadU16();
        const std::string name(m_in.ReadString());
        if (m_in.Overrun()) break;
        // One node serves the whole tag, so its ordinal and name end up as those of the last
        // export. Parse looks that id up again after the tag loop.
        node->ordinal = id;
        node->name = name;
        Print(m_dump, "Export Tag No. %-5u: tagid %-5u\tname: %s\n", i, id, name.c_str());
        CSwfTagNode* character = m_root->FindById(id, true);
        // An export of a character not read yet, or of the root itself, adds no properties and
        // names nothing.
        if (!character || character == m_root.get()) continue;
        node->AddProperty("Export in first frame", inFirstFrame ? "true" : "false");
        character->name = name;
        node->AddProperty("Export", character->GetDisplayName(false, false) + " as \"" + name + "\"");
    }
}

void CSwfReader::OnImportAssets(const std::string& prefix, int assetsVersion) {
    const std::string url(m_in.ReadString());
    // The second version has two more bytes between the URL and the count.
    if (assetsVersion == 2) m_in.Skip(2);
    const unsigned count = m_in.ReadU16();
    Print(m_dump, assetsVersion == 2 ? "%stagImportAssets2 \turl: %s\tcount: %-5u\n" : "%stagImportAssets \turl: %s\tcount: %-5u\n",
          prefix.c_str(), url.c_str(), count);
    for (unsigned i = 0; i < count && m_in.Tell() < m_tagEnd; ++i) {
        const std::uint16_t id = m_in.ReadU16();
        const std::string name(m_in.ReadString());
        if (m_in.Overrun()) break;
        // Unlike an export tag, an import tag gives one node per symbol, all with the same offset
        // and length.
        auto node = std::make_unique<CSwfTagNode>(id, assetsVersion == 2 ? kSwfImportAssets2 : kSwfImportAssets,
                                                  static_cast<std::uint16_t>(counters[kImports]), m_nodeOffset,
                                                  m_nodeLength);
        ++counters[kImports];
        node->AddProperty("From", url);
        node->name = name;
        node->AddProperty("Import", "Symbol " + std::to_string(id) + " as \"" + name + "\"");
        Print(m_dump, "Import Tag No. %-5u: tagid %-5u\tname: %s\n", i, id, name.c_str());
        AddToRoot(std::move(node));
    }
}

void CSwfReader::OnFileAttributes() {
    // The bits are tested one by one: 0x19 reads as network only, with metadata and with
    // ActionScript 3.0.
    const std::uint32_t flags = m_in.ReadU32();
    auto node = std::make_unique<CSwfTagNode>(0, kSwfFileAttributes, 0, m_nodeOffset, m_nodeLength);
    node->AddProperty("Access", (flags & 0x01) ? "network only" : "local files only");
    node->AddProperty("Has Metadata", (flags & 0x10) ? "yes" : "no");
    node->AddProperty("Using Action Script 3.0", (flags & 0x08) ? "yes" : "no");
    AddToRoot(std::move(node));
}

void CSwfReader::OnMetadata() {
    AddToRoot(std::make_unique<CSwfTagNode>(0, kSwfMetadata, 0, m_nodeOffset, m_nodeLength));
}

void CSwfReader::OnDefineScalingGrid() {
    const std::uint16_t id = m_in.ReadU16();
    CSwfTagNode* character = m_root->FindById(id, true);
    // The grid is stored on a character already defined and gets no node of its own. An unknown
    // id, or one that finds the root, drops the tag.
    if (!character || character == m_root.get()) return;
    m_in.ReadRect(character->scalingGrid);
    character->hasScalingGrid = 1;
    const CSwfRectRecord& g = character->scalingGrid;
    // Shows corner and size in twips: x from 200 to 1800 and y from 200 to 1000 gives "(200,200)
    // [1600 x 800]". The 64-bit differences cannot overflow.
    character->AddProperty("9-slice scaling grid", "(" + std::to_string(g.xmin) + "," + std::to_string(g.ymin) + ") [" +
                                                       std::to_string(std::int64_t(g.xmax) - g.xmin) + " x " +
                                                       std::to_string(std::int64_t(g.ymax) - g.ymin) + "]");
}

void CSwfReader::OnSymbolClass() {
    auto owned = std::make_unique<CSwfTagNode>(0, kSwfSymbolClass, 0, m_nodeOffset, m_nodeLength);
    CSwfTagNode* node = owned.get();
    AddToRoot(std::move(owned));
    const unsigned count = m_in.ReadU16();
    node->AddProperty("Symbols Count", count);
    for (unsigned i = 0; i < count && m_in.Tell() < m_tagEnd; ++i) {
        const unsigned id = m_in.ReadU16();
        const std::string name = DecodeString(m_in.ReadString());
        if (m_in.Overrun()) break;
        // The class name is the property's name and the character id its value.
        node->AddProperty(name, id);
    }
}

void CSwfReader::OnEnableDebugger(const std::string& prefix, bool version2) {
    // The password (a hash) stays out of every output: the dump only tells
    // whether one is set.
    if (version2) {
        const int flag = m_in.ReadU16();
        const bool set = !m_in.ReadString().empty();
        Print(m_dump, "%stagEnableDebugger2: flag: %d\tpassword: %s\n", prefix.c_str(), flag, set ? "set" : "none");
    } else {
        const bool set = !m_in.ReadString().empty();
        Print(m_dump, "%stagEnableDebugger: password: %s\n", prefix.c_str(), set ? "set" : "none");
    }
}

// Reaches the dump and nothing else: no node or member keeps the limits, and OnSetTabIndex treats
// its values the same way.
void CSwfReader::OnScriptLimits(const std::string& prefix) {
    const int depth = m_in.ReadU16();
    const unsigned timeout = m_in.ReadU16();
    Print(m_dump, "%stagScriptLimits: maxRecursionDepth: %d\ttimeoutSeconds: %u\n", prefix.c_str(), depth, timeout);
}

void CSwfReader::OnSetTabIndex(const std::string& prefix) {
    const int depth = m_in.ReadU16();
    const unsigned index = m_in.ReadU16();
    Print(m_dump, "%stagSetTabIndex: depth: %d\ttabIndex: %u\n", prefix.c_str(), depth, index);
}

// The returned pointer stays valid while m_rootOwned holds the node, so callers fill in bounds and
// properties after the node is already in the tree.
CSwfTagNode* CSwfReader::AddTagNodeToRoot(std::uint16_t id, std::uint16_t code, std::uint16_t ordinal) {
    auto node = std::make_unique<CSwfTagNode>(id, code, ordinal, m_nodeOffset, m_nodeLength);
    CSwfTagNode* kept = node.get();
    AddToRoot(std::move(node));
    return kept;
}

// Does the same as AddTagNodeToRoot for nodes that have to be containers, which can take frames
// and script blocks of their own.
CSwfContainerNode* CSwfReader::AddContainerNodeToRoot(std::uint16_t id, std::uint16_t code, std::uint16_t ordinal) {
    auto node = std::make_unique<CSwfContainerNode>(id, code, ordinal, m_nodeOffset, m_nodeLength);
    CSwfContainerNode* kept = node.get();
    AddToRoot(std::move(node));
    return kept;
}

// Keeps a tag without a handler as a node with id 0, so its place in the file is not lost. The
// dump shows the length that the header states.
void CSwfReader::OnUnknownTag(const std::string& prefix, std::uint16_t code) {
    AddToRoot(std::make_unique<CSwfTagNode>(0, code, 0, m_nodeOffset, m_nodeLength));
    Print(m_dump, "%sUnknown Tag:0x%02x len:0x%02x\n", prefix.c_str(), code, m_tagLength);
}

// ---------------------------------------------------------------------------
// Text writers

void CSwfReader::WriteRect(const CSwfRectRecord& r, const char* label) {
    // The builder line gets the raw twips in the order xmin, ymin, xmax, ymax. The dump shows
    // pixels as corner and size, where 11000 twips print as 550.
    Print(m_builder, "\trc = new FRect(%li, %li, %li, %li);\n", static_cast<long>(r.xmin), static_cast<long>(r.ymin),
          static_cast<long>(r.xmax), static_cast<long>(r.ymax));
    Print(m_dump, "\t%s(%g, %g)[%g x %g]\n", label, r.xmin * 0.05, r.ymin * 0.05,
          (double(r.xmax) - r.xmin) * 0.05, (double(r.ymax) - r.ymin) * 0.05);
}

void CSwfReader::WriteMatrix(const CSwfMatrixRecord& m, const std::string& prefix) {
    // Scale and skew are 16.16 fixed point, so 65536 means 1.0 and 98304 prints as 1.500.
    // Translations are twips and are multiplied by 0.05 for the dump.
    const bool hasScale = m.scaleX != 65536 || m.scaleY != 65536;
    const bool hasRotate = m.rotateSkew0 != 0 || m.rotateSkew1 != 0;
    Print(m_builder, "\tmx = new FMatrix(%s, %li, %li, %s, %li, %li, %li, %li);\n", hasScale ? "true" : "false",
          static_cast<long>(m.scaleX), static_cast<long>(m.scaleY), hasRotate ? "true" : "false",
          static_cast<long>(m.rotateSkew0), static_cast<long>(m.rotateSkew1), static_cast<long>(m.translateX),
          static_cast<long>(m.translateY));
    const char* p = prefix.c_str();
    Print(m_dump, "%s\t[%5.3f   %5.3f]\n", p, m.scaleX / 65536.0, m.rotateSkew0 / 65536.0);
    Print(m_dump, "%s\t[%5.3f   %5.3f]\n", p, m.rotateSkew1 / 65536.0, m.scaleY / 65536.0);
    Print(m_dump, "%s\t[%5.3f   %5.3f]\n", p, m.translateX * 0.05, m.translateY * 0.05);
}

void CSwfReader::WriteColor(std::uint32_t colour, bool withAlpha) {
    // The colour is packed as 0xAARRGGBB: 0x80FF0000 is red with an alpha of 0x80. Without alpha
    // the top byte is left out.
    const unsigned r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    if (withAlpha)
        Print(m_builder, "\tcl = new FColor(0x%x, 0x%x, 0x%x, 0x%x);\n", r, g, b, colour >> 24);
    else
        Print(m_builder, "\tcl = new FColor(0x%x, 0x%x, 0x%x);\n", r, g, b);
}

void CSwfReader::WriteCxform(const std::string& prefix, const CSwfCxformRecord& c) {
    // Widens with the sign before the cast, because the formats print unsigned values: -1 appears
    // as 4294967295, not 65535.
    auto u = [](std::int16_t v) { return static_cast<unsigned>(static_cast<std::int32_t>(v)); };
    Print(m_builder, "\tcx = new FCXFormWAlpha(%s, %s, %u, %u, %u, %u, %u, %u, %u, %u);\n", "true", "true",
          u(c.redMul), u(c.greenMul), u(c.blueMul), u(c.alphaMul), u(c.redAdd), u(c.greenAdd), u(c.blueAdd),
          u(c.alphaAdd));
    const char* p = prefix.c_str();
    Print(m_dump, "%sCXFORM:\n", p);
    Print(m_dump, "%sAlpha:  mul:%04u  add:%04u\n", p, u(c.alphaMul), u(c.alphaAdd));
    Print(m_dump, "%sRed:    mul:%04u  add:%04u\n", p, u(c.redMul), u(c.redAdd));
    Print(m_dump, "%sGreen:  mul:%04u  add:%04u\n", p, u(c.greenMul), u(c.greenAdd));
    Print(m_dump, "%sBlue:   mul:%04u  add:%04u\n", p, u(c.blueMul), u(c.blueAdd));
}

// ---------------------------------------------------------------------------
// Bitmap extraction

bool CSwfReader::GetBitmapData(std::vector<std::uint8_t>& out, const CSwfTagNode& node) {
    // Rebuilds the image from the tag's bytes in m_buffer with a cursor of its own, so it can run
    // in the middle of a parse without disturbing m_in. The node supplies just the tag's place and
    // code.
    const auto size = static_cast<std::int64_t>(m_buffer.size());
    if (node.dataOffset < 0 || node.dataLength < 2 || node.dataOffset >= size) return false;
    CSwfBitReader in(m_buffer.data(), m_buffer.size());
    in.Seek(node.dataOffset);
    const CSwfTagHeader h = in.ReadTagHeader();
    // The nearest of three ends wins: the header's, the node's and the buffer's. A cut tag thus
    // cannot lead the decoders outside the data.
    const std::int64_t end = std::min({h.End(), std::int64_t(node.dataOffset) + node.dataLength, size});
    in.SetLimit(static_cast<std::size_t>(std::max<std::int64_t>(end, 0)));
    // Returns what is left at the moment of the call, so each case must read its leading fields
    // before it calls this.
    auto rest = [&in] { return std::pair<const std::uint8_t*, std::size_t>(in.Here(), in.Remaining()); };
    switch (node.tagCode) {
        case kSwfDefineBits: {
            in.ReadU16();
            const auto [image, imageSize] = rest();
            // These images may lack their decoding tables, which stand once in a separate tag.
            // That tag is found again through its own node.
            if (m_jpegTables) {
                CSwfBitReader tables(m_buffer.data(), m_buffer.size());
                tables.Seek(m_jpegTables->dataOffset);
                const CSwfTagHeader th = tables.ReadTagHeader();
                tables.SetLimit(static_cast<std::size_t>(std::min<std::int64_t>(th.End(), size)));
                // Empty or damaged tables (some writers leave the tag empty
                // when every image has its own) leave the image as it is.
                if (!MergeJpegTables(tables.Here(), tables.Remaining(), image, imageSize, out) && image)
                    out.assign(image, image + imageSize);
            } else {
                out.assign(image, image + imageSize);
            }
            return true;
        }
        case kSwfDefineBitsLossless:
        case kSwfDefineBitsLossless2: {
            in.ReadU16();
            const std::uint8_t format = in.ReadU8();
            const int width = in.ReadU16();
            const int height = in.ReadU16();
            // The table size byte exists for format 3 alone; reading it for the others would
            // swallow the first pixel byte.
            const int tableSize = format == 3 ? in.ReadU8() : 0;
            const int factor = format == 4 ? 2 : format == 5 ? 4 : 1;
            if (in.Overrun()) return false;
            const auto [pixels, pixelsSize] = rest();
            // Goes by the node's code, not the one in the file: ParseDefineBitsLossless has
            // relabelled 15-bit Lossless2 images, which therefore take this branch.
            if (node.tagCode == kSwfDefineBitsLossless)
                return LosslessToBmp(out, pixels, pixelsSize, width, height, factor, tableSize, false);
            return LosslessToPng(out, pixels, pixelsSize, width, height, factor, tableSize);
        }
        case kSwfDefineBitsJpeg2: {
            in.ReadU16();
            const auto [jpeg, jpegSize] = rest();
            out.clear();
            NormalizeJpegData(jpeg, jpegSize, out);
            return true;
        }
        case kSwfDefineBitsJpeg3: {
            in.ReadU16();
            const std::uint32_t alphaOffset = in.ReadU32();
            if (in.Overrun()) return false;
            const auto [jpeg, all] = rest();
            // JPEG data said to run past the tag: a damaged image.
            if (alphaOffset > all) return false;
            const std::size_t jpegSize = alphaOffset;
            return JpegWithAlphaToPng(out, jpeg, jpegSize, jpeg ? jpeg + jpegSize : nullptr, all - jpegSize);
        }
        // A node that is no bitmap also returns true, with out untouched, so a caller has to check
        // for an empty result as well.
        default: return true;
    }
}

// ---------------------------------------------------------------------------
// Header reader

int CSwfHeaderReader::ReadFile(const char* path) {
    // The movie's bytes live just for this call; the fields filled by Read are what remains. It
    // asks for 7 projector offsets where ParseFile asks for 8.
    CSwfMovieData movie;
    if (!path || !LoadSwfFile(path, sourceName, 7, movie, m_error)) return 0;
    return Read(movie);
}

int CSwfHeaderReader::ReadData(const std::uint8_t* data, std::size_t size) {
    CSwfMovieData movie;
    if (!LoadSwfBytes(data, size, movie, m_error)) return 0;
    return Read(movie);
}

int CSwfHeaderReader::Read(const CSwfMovieData& movie) {
    version = versionByte = movie.version;
    fileLength = movie.fileLength;
    CSwfBitReader in(movie.bytes.data(), movie.bytes.size());
    ReadFrameHeader(in, frameRect, frameWidth, frameHeight, frameRate, frameCount);
    // Without this, a mark left by a cut frame header would end the tag scan at its first test.
    in.ClearOverrun();
    ScanHeaderTags(in, backgroundColor, protectedFlag);
    // Once the bytes are loaded the result is 1, even if the frame header or the tags are cut
    // short.
    return 1;
}
