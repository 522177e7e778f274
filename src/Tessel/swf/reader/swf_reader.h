#pragma once
// Loads one SWF movie (FWS or CWS, also one inside a projector named *.exe)
// and turns it into a tree of tag nodes: header values, frames with their
// display-list snapshots, placements, removes, labels, nested sprites,
// action blocks, DoABC blocks, assets and movie attributes. Tags without a
// handler of their own are kept as nodes of their code.
//
// Outside bytes are never trusted: nothing is allocated from the header's
// length, an inflated body stops at kMaxSwfDataBytes, every read stays
// inside its tag (past it the bit reader gives zeros), counts stop at the
// tag end, sprites nest at most kMaxSpriteDepth deep, and no node becomes
// its own descendant. A failure is reported by ParseFile's 0 and GetError
// (what, tag code, offset); nothing is shown to the user here.
//
// A reader is made for one file: a second ParseFile fails and leaves the
// first tree alone, since nodes and action blocks point into its buffer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/swf/bits/swf_bit_reader.h"
#include "Tessel/swf/reader/abc_reader.h"
#include "Tessel/swf/reader/action_list.h"
#include "Tessel/swf/reader/node_arena.h"
#include "Tessel/swf/reader/swf_tag_node.h"

class CSignal;

// The character code of each glyph of a font, in glyph order.
struct CGlyphTable {
    std::uint8_t wide = 0;  // the codes were stored as UI16
    std::vector<int> codes;
};

// The largest movie body the readers hold in memory (inflated or not).
inline constexpr std::uint64_t kMaxSwfDataBytes = std::uint64_t{256} << 20;
// DefineSprite tags nest at most this deep; deeper ones are kept as unknown
// tags.
inline constexpr int kMaxSpriteDepth = 8;

// What made a load or parse fail, and where: the tag code (-1 when no tag
// was being read) and the byte offset in the movie data (-1 when none).
struct CSwfReadError {
    std::string message;
    int tagCode = -1;
    std::int64_t offset = -1;
};

// The movie's bytes: the 8 header bytes, then the (inflated) body, as much
// as the file or the inflate gave.
struct CSwfMovieData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t fileLength = 0;  // the header's length field
    std::uint8_t version = 0;
    bool compressed = false;
};

// Reads the movie's bytes from a file. sourceName ending in "exe" (any case)
// probes the projector offsets (the first probeCount of them). False with
// the error set on failure.
bool LoadSwfFile(const std::string& path, const std::string& sourceName, int probeCount, CSwfMovieData& out,
                 CSwfReadError& error, std::uint64_t maxBytes = kMaxSwfDataBytes);
// The same from bytes in memory (no projector probe).
bool LoadSwfBytes(const std::uint8_t* data, std::size_t size, CSwfMovieData& out, CSwfReadError& error,
                  std::uint64_t maxBytes = kMaxSwfDataBytes);

// A display list: the entry at each depth.
// The values a movie's header and its first tags give.
struct CSwfMovieHeader {
    CSwfRectRecord frameRect{0, 8000, 0, 8000};
    // Frame size in pixels, truncated.
    std::int32_t frameWidth = 8000;
    std::int32_t frameHeight = 8000;
    float frameRate = 12.0f;
    std::uint32_t frameCount = 1;
    std::uint32_t fileLength = 0;
    std::uint32_t version = 0;
    std::uint32_t backgroundColor = 0xFFFFFF;
    std::uint8_t protectedFlag = 0;
    std::uint8_t requiredVersion = 6;
    std::uint8_t versionByte = 0;
    std::uint8_t scriptKind = 1;
};

using SwfMap = std::map<std::uint16_t, CDisplayEntry>;

class CSwfReader : public CSwfMovieHeader {
    // The tree's memory; first, so that it goes after everything in it.
    CSwfNodeArena m_arena;

public:
    CSwfReader();
    ~CSwfReader();
    CSwfReader(const CSwfReader&) = delete;
    CSwfReader& operator=(const CSwfReader&) = delete;

    // 1 on success, 0 on failure (see GetError). quick: only the background
    // colour and protect flag are taken from the tags.
    int ParseFile(const char* path, bool quick = false);
    // The same over a movie already in memory (FWS or CWS bytes).
    int ParseData(const std::uint8_t* data, std::size_t size, bool quick = false);
    const CSwfReadError& GetError() const { return m_error; }
    // Where the main timeline's tags were cut short by the end of the data
    // (a tag header or body running past it, or the data ending before the
    // End tag and before the length the header gives); an empty message when
    // they are whole. The parse reads such a movie as far as it goes.
    const CSwfReadError& GetTruncation() const { return m_truncation; }

    // A new copy of a bitmap node's image data, as the bitmap decoders give
    // it: JPEG data for DefineBits (tables merged) and DefineBitsJPEG2, a BMP
    // file image for DefineBitsLossless, PNG data for DefineBitsLossless2 and
    // DefineBitsJPEG3. True with nothing written for other codes.
    bool GetBitmapData(std::vector<std::uint8_t>& out, const CSwfTagNode& node);
    // A new playable copy of a sound node's data: a WAVE file for PCM and
    // ADPCM sounds (ADPCM decoded to 16-bit samples), the MP3 frames for MP3
    // sounds. DefineSound, or a stream head with its blocks as children. True
    // with nothing written for a stream head without blocks; false for other
    // codes, other formats and damaged data.
    bool GetSoundData(std::vector<std::uint8_t>& out, const CSwfTagNode& node);
    // The character codes of a font's glyphs in glyph order, as the font tags
    // gave them (null when the font has none).
    const CGlyphTable* GetGlyphTable(int fontId) const;

    // The text outputs; the caller keeps the streams alive while attached.
    void SetDumpOutput(std::ostream* stream) { m_dump = stream; }
    void SetBuilderOutput(std::ostream* stream) { m_builder = stream; }
    // Writes printf-formatted text (in the C locale) to the output when
    // attached and switched on.
    void Print(std::ostream* output, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The reader's data: the buffer and the bit reader over it.
    const std::vector<std::uint8_t>& GetBuffer() const { return m_buffer; }
    std::uint32_t GetDataSize() const { return static_cast<std::uint32_t>(m_buffer.size()); }
    CSwfContainerNode* GetRoot() const { return m_root.get(); }
    const std::vector<std::unique_ptr<CAbcReader>>& GetAbcBlocks() const { return m_abcBlocks; }
    // DecodeString: from version 6 the bytes as UTF-8 turned into the ANSI
    // code page, else the bytes as they are.
    std::string DecodeString(std::string_view bytes) const;

    // Set by the caller before ParseFile: a name ending in "exe" probes for
    // a movie inside a projector.
    std::string sourceName;
    // Set from any thread: the parse stops before the next tag and fails.
    std::atomic<bool> cancel{false};
    // Called with (0, size / 100 * 105) before the tag loop and (1, cursor)
    // before every tag.
    std::function<void(int, int)> progress;
    // The largest movie body held (kMaxSwfDataBytes unless lowered).
    std::uint64_t maxDataBytes = kMaxSwfDataBytes;

    int detailSwitch = 1;
    int builderSwitch = 1;
    int dumpSwitch = 1;
    // The sound walks of the dump: MP3 frame headers and ADPCM packets, and
    // with the second switch the samples themselves.
    int soundDataSwitch = 0;
    int sampleSwitch = 0;
    std::string dumpFolderPath;

    // Results besides the header values.
    std::vector<CActionList*> labelledFrames;
    std::vector<CActionList*> framesWithNamedPlacements;
    std::string lastInstanceName;
    // Counters by kind (sprites, shapes, buttons, fonts, texts, images,
    // sounds, button sounds, morph shapes, JPEG tables, stream heads,
    // exports, imports, spare).
    std::int32_t counters[14] = {};
    enum Counter { kSprites, kShapes, kButtons, kFonts, kTexts, kImages, kSounds, kButtonSounds, kMorphs,
                   kJpegTables, kStreamHeads, kExports, kImports, kSpare };

private:
    int Parse(bool quick);
    int QuickScan();
    // mainTimeline: a tag cut short by the end of the data is the movie's
    // truncation.
    std::uint16_t ReadTagHeader(bool mainTimeline);
    // Calls the progress callback outside the tree's arena.
    void ReportProgress(int step, int value);
    bool ParseTags(bool isSprite, int depth, std::int64_t endOffset);
    bool ParseDefineSprite(const std::string& prefix, int depth, std::int64_t tagEnd);
    void CloseTimeline(const std::string& prefix, int& frameIndex);
    void Dispatch(const std::string& prefix, std::uint16_t code, int depth, bool isSprite, int& frameIndex,
                  int& initOrder, bool& failed);
    void AddToRoot(std::unique_ptr<CSwfTagNode> node);
    // A new placement record, owned by the reader.
    CPlaceObjectInfo* KeepRecord(std::unique_ptr<CPlaceObjectInfo> record);
    // Adds child below parent unless that would make a cycle.
    static void Link(CSwfTagNode* parent, CSwfTagNode* child) {
        if (parent && child) parent->AddChild(child);
    }
    std::string Owner() const;
    void Fail(std::string message, int tagCode, std::int64_t offset);

    // Handlers.
    void OnShowFrame(const std::string& prefix, int frameIndex, std::int64_t tagEnd);
    void OnPlaceObject(const std::string& prefix);
    void OnPlaceObject2(const std::string& prefix, int frameIndex, int placeVersion);
    void ReadFilterList(std::vector<std::unique_ptr<CFilter>>& out);
    void ReadClipActions(const std::string& prefix, CSwfTagNode* character, int frameIndex,
                         CSwfContainerNode* owner);
    void OnRemoveObject(const std::string& prefix, bool version2);
    void OnFreeCharacter(const std::string& prefix);
    void OnSetBackgroundColor(const std::string& prefix);
    void OnFrameLabel(const std::string& prefix);
    void OnNameCharacter(const std::string& prefix);
    void OnDoAction(const std::string& prefix, std::int64_t length);
    void AddEventActions(const std::string& prefix, std::uint8_t kind, std::uint32_t flags, std::int64_t length,
                         CSwfContainerNode* owner, std::uint8_t eventByte, std::int32_t placedId, int frameIndex);
    void OnDoInitAction(const std::string& prefix, int initOrder);
    void OnDoAbc(std::int64_t length);
    void OnExportAssets(const std::string& prefix, bool inFirstFrame);
    void OnImportAssets(const std::string& prefix, int assetsVersion);
    void OnFileAttributes();
    void OnMetadata();
    void OnDefineScalingGrid();
    void OnSymbolClass();
    void OnEnableDebugger(const std::string& prefix, bool version2);
    void OnScriptLimits(const std::string& prefix);
    void OnSetTabIndex(const std::string& prefix);

    // Shapes and their styles, shared with the glyphs of fonts.
    void ParseDefineShape(const std::string& prefix, int version);
    void ParseDefineMorphShape(const std::string& prefix, int version);
    void ParseStyleArrays(const std::string& prefix, int version);
    void ParseFillStyle(const std::string& prefix, std::uint8_t type, int version);
    void ParseMorphFillStyle(const std::string& prefix, std::uint8_t type, CSwfTagNode* node);
    bool ParseShapeRecord(const std::string& prefix, std::int32_t& x, std::int32_t& y, int version);
    // Records of a shape from the cursor to its end record or the tag end.
    void ParseShapeRecords(const std::string& prefix, int version);
    void LinkBitmap(CSwfTagNode* user, std::uint16_t bitmapId);
    std::uint16_t ReadStyleCount();
    // Bitmaps.
    void ParseJpegTables(const std::string& prefix);
    void ParseDefineBits(const std::string& prefix, std::uint16_t code);
    void ParseDefineBitsLossless(const std::string& prefix, bool isLossless2);
    void DumpLosslessData(const std::string& prefix, int format, int width, int height, int tableSize,
                          bool isLossless2);
    // Sounds.
    void ParseDefineSound(const std::string& prefix);
    void ParseSoundStreamHead(const std::string& prefix, bool isHead2);
    void ParseSoundStreamBlock(const std::string& prefix, int frame);
    void ParseStartSound(const std::string& prefix, int kind);
    // SOUNDINFO with its dump lines, as StartSound or DefineButtonSound
    // writes them.
    void ParseSoundInfo(const std::string& prefix, bool forButton);
    void DumpMp3Frames(const std::string& prefix, int sampleCount);
    void DumpAdpcm(std::int64_t count, bool stereo, bool is16);
    // Video.
    void ParseDefineVideoStream(const std::string& prefix);
    void ParseVideoFrame(const std::string& prefix);
    // Buttons.
    void ParseDefineButton(const std::string& prefix);
    void ParseDefineButton2(const std::string& prefix);
    void ParseButtonRecord(const std::string& prefix, std::uint8_t flags, bool hasCxform);
    void ParseDefineButtonCxform(const std::string& prefix);
    void ParseDefineButtonSound(const std::string& prefix);
    // Fonts and texts.
    void ParseDefineFont(const std::string& prefix);
    void ParseDefineFontInfo(const std::string& prefix, bool isInfo2);
    void ParseDefineFont2(const std::string& prefix, int kind);
    std::string CharacterText(int code, bool wide) const;
    void ParseDefineText(const std::string& prefix, bool isText2);
    bool ParseTextRecord(const std::string& prefix, int glyphBits, int advanceBits, bool hasAlpha);
    void ParseDefineEditText(const std::string& prefix);
    void ParseCsmTextSettings(const std::string& prefix);
    void OnUnknownTag(const std::string& prefix, std::uint16_t code);

    void WriteRect(const CSwfRectRecord& r, const char* label);
    void WriteMatrix(const CSwfMatrixRecord& m, const std::string& prefix);
    void WriteCxform(const std::string& prefix, const CSwfCxformRecord& c);
    void WriteColor(std::uint32_t colour, bool withAlpha);
    // A new node of the current tag, added to the root container.
    CSwfTagNode* AddTagNodeToRoot(std::uint16_t id, std::uint16_t code, std::uint16_t ordinal);
    CSwfContainerNode* AddContainerNodeToRoot(std::uint16_t id, std::uint16_t code, std::uint16_t ordinal);

    CSwfBitReader m_in;
    std::vector<std::uint8_t> m_buffer;
    bool m_parsed = false;
    CSwfReadError m_error;
    CSwfReadError m_truncation;
    std::ostream* m_dump = nullptr;
    std::ostream* m_builder = nullptr;

    std::int64_t m_tagsStart = 0;
    std::int64_t m_tagStart = 0;
    std::int64_t m_tagEnd = 0;
    std::uint32_t m_tagLength = 0;
    std::uint16_t m_tagCode = 0;
    std::int32_t m_nodeOffset = 0;
    std::int32_t m_nodeLength = 0;

    std::uint16_t m_currentCharacterId = 0;
    std::int32_t m_currentSpriteOrdinal = -1;
    CSwfContainerNode* m_currentSprite = nullptr;
    CSwfTagNode* m_jpegTables = nullptr;
    std::unique_ptr<CActionList> m_currentFrame;
    SwfMap m_mainDisplayList;
    SwfMap* m_displayList = &m_mainDisplayList;

    std::unique_ptr<CSwfContainerNode> m_root;
    std::vector<std::unique_ptr<CSwfTagNode>> m_rootOwned;
    std::vector<std::unique_ptr<CAbcReader>> m_abcBlocks;
    std::vector<std::unique_ptr<CPlaceObjectInfo>> m_records;

    // The last node of each kind, for the tags that refer back to it.
    CSwfTagNode* m_currentShape = nullptr;
    CSwfContainerNode* m_currentButton = nullptr;
    CSwfTagNode* m_currentButtonSound = nullptr;
    CSwfTagNode* m_currentText = nullptr;
    CSwfTagNode* m_currentStreamHead = nullptr;
    CSwfTagNode* m_currentVideoStream = nullptr;
    // Widths of the style indices of shape records.
    std::uint16_t m_glyphFillBits = 0;
    std::uint16_t m_glyphLineBits = 0;
    // The format of the last sound stream head: compression, rate, size,
    // type and samples per block.
    int m_streamCompression = 0;
    int m_streamRate = 0;
    int m_streamSize = 0;
    int m_streamType = 0;
    int m_streamSampleCount = 0;
    std::int64_t m_adpcmSampleCounter = 0;
    // Fonts: glyph counts of DefineFont tags and the glyph tables by font id.
    std::map<int, int> m_glyphCounts;
    std::map<int, CGlyphTable> m_glyphTables;
    // Static text being read.
    int m_currentFontId = -1;
    std::string m_currentTextString;
    std::uint16_t m_textStringCounter = 0;
    CSignal* m_signal = nullptr;
};

// Keeps only a movie's header values: frame size, rate and count,
// background colour and protect flag; the buffer is freed after reading.
class CSwfHeaderReader : public CSwfMovieHeader {
public:
    // 1 on success, 0 on failure.
    int ReadFile(const char* path);
    int ReadData(const std::uint8_t* data, std::size_t size);
    const CSwfReadError& GetError() const { return m_error; }

    std::string sourceName;

private:
    int Read(const CSwfMovieData& movie);
    CSwfReadError m_error;
};
