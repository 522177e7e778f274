#pragma once
// Frame records of a parsed timeline and the objects that carry one block of
// compiled ActionScript with its context, plus the display-list entries that
// a frame record takes over when its frame is closed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/filters.h"
#include "Tessel/swf/bits/swf_bit_reader.h"
#include "Tessel/swf/reader/node_arena.h"

class CSwfTagNode;
class CSwfContainerNode;

// One object placed at one depth.
class CPlaceObjectInfo : public CSwfArenaAllocated {
public:
    CPlaceObjectInfo(std::uint16_t depth, std::uint16_t characterId, std::uint16_t ratio, std::uint16_t clipDepth);
    virtual ~CPlaceObjectInfo() = default;
    // A copy with a clone of every filter; the spare text is not copied.
    std::unique_ptr<CPlaceObjectInfo> Clone() const;
    void SetMatrix(const CSwfMatrixRecord& m) { matrix = m; }
    void SetCxform(const CSwfCxformRecord& c) { cxform = c; }
    void SetClipActions(std::int32_t length, const std::uint8_t* address) {
        clipActionLength = length;
        clipActionAddress = address;
    }
    void SetName(const char* text) { instanceName = text ? text : ""; }

    std::int32_t hasRatio;
    std::int32_t hasClipDepth;
    std::uint16_t depth;
    std::uint16_t characterId;
    std::uint16_t ratio;
    std::uint16_t clipDepth;
    std::string instanceName;
    CSwfMatrixRecord matrix;
    CSwfCxformRecord cxform;
    std::int32_t clipActionLength = 0;
    const std::uint8_t* clipActionAddress = nullptr;  // into the reader's buffer
    std::vector<std::unique_ptr<CFilter>> filters;
    std::uint8_t blendMode = 0;
    std::uint8_t cacheAsBitmap = 0;
    std::string spareText;
    std::int32_t spareValue = 1;
};

// One entry of a display list. The records belong to the reader that made
// them (one per placement and one per changed copy, each freed once with the
// reader); an entry only points at its record, so that a frame can hold an
// entry for every object shown in it at little cost.
class CDisplayEntry {
public:
    CDisplayEntry(CPlaceObjectInfo* record, std::uint8_t changed, std::uint8_t owns)
        : changed(changed), owns(owns), record(record) {}

    // Set when the record was created in this frame, or a move in it changed
    // its character, blend mode or cache flag.
    std::uint8_t changed;
    // Set when a move in this frame modified the placement (a private copy).
    std::uint8_t owns;
    CPlaceObjectInfo* record;
};

// One block of compiled ActionScript and its context. The bytes are not
// owned: they lie in the SWF reader's buffer (or an element's copy), which
// must outlive this object; CopyData takes a copy that does not.
class CActionDecompiler {
public:
    // kind: 1 frame actions, 2 button condition, 3 clip event, 4 init clip.
    // language 1: AVM1 action records; any other value: an ABC block.
    CActionDecompiler(const std::uint8_t* data, std::int32_t length, std::int32_t swfVersion, std::uint8_t kind,
                      std::uint32_t eventFlags, CSwfTagNode* owner, std::uint8_t eventByte, std::uint8_t language);
    virtual ~CActionDecompiler();

    // The sprite and frame that a clip-event or init-clip header names.
    void SetPlaceInfo(std::uint16_t spriteId, std::uint16_t frameIndex);
    // The source text of the block, valid until the next call or
    // destruction. Empty without an installed printer.
    const char* Decompile(int keepCloseText, int braceOnSameLine, int indentWidth);
    std::string GetClassName() const { return definesClass ? className : std::string(); }
    // A new copy of the bytes (the caller owns it) and its length; with
    // length 0 neither output is written.
    void CopyData(std::uint8_t*& out, std::int32_t& outLength) const;
    // The init-clip number for kind 4, else 0.
    std::uint8_t GetInitOrder() const { return kind == 4 ? eventByte : 0; }
    // Frees the cached indentation strings.
    void FreeBuffers();
    // The ABC path: mode 0 appends the block's ActionScript 3 source to the
    // output, modes 1 and 2 its listing. False without an installed printer.
    bool DecompileAbc(int mode);

    std::uint8_t language;
    std::uint8_t definesClass = 0;
    std::string className;
    std::vector<std::string> indentCache;
    const std::uint8_t* data;
    std::int32_t length;
    std::int32_t swfVersion;
    std::uint8_t kind;
    std::uint32_t eventFlags;
    std::uint8_t eventByte;
    CSwfTagNode* owner;
    std::int32_t spriteId = -1;
    std::int32_t frameIndex = -1;
    std::string output;
    int keepCloseText = 1;
    int braceOnSameLine = 0;
    int indentWidth = 4;
};

// The AVM1 printer of action blocks, installed by the script layer (which
// builds on this one): it fills the block's output, class flag and class
// name. Without it Decompile gives an empty text. Null removes it.
using ActionBlockPrinter = void (*)(CActionDecompiler& block);
// Process-wide: the reader lies below the script layer that prints;
// InstallActionDecompiler fills it at start-up.
void SetActionBlockPrinter(ActionBlockPrinter printer);

// The printer of ABC blocks (the body of a DoABC tag), installed by the AS3
// decompiler: mode 0 appends the source to the block's output, modes 1 and 2
// the listing. Null removes it.
using AbcBlockPrinter = bool (*)(CActionDecompiler& block, int mode);
// Process-wide: as SetActionBlockPrinter; InstallAbcDecompiler fills it.
void SetAbcBlockPrinter(AbcBlockPrinter printer);

// The record of one frame: its control tags' nodes, the placements current
// in it and its frame actions. Owns all three lists.
class CActionList : public CSwfArenaAllocated {
public:
    CActionList() = default;
    virtual ~CActionList();
    CActionList(const CActionList&) = delete;
    CActionList& operator=(const CActionList&) = delete;

    void AddTagNode(std::unique_ptr<CSwfTagNode> node);
    // Sets the named-placement flag for a changed entry with an instance name.
    void AddPlacement(const CDisplayEntry& entry);
    void AddDecompiler(std::unique_ptr<CActionDecompiler> decompiler);

    std::int32_t frameStart = 0;
    std::int32_t frameLength = 0;
    std::uint8_t hasActions = 0;
    std::uint8_t hasNamedPlacement = 0;
    std::int32_t frameIndex = 0;
    std::vector<std::unique_ptr<CSwfTagNode>> tagNodes;
    // Held by value: a frame holds one entry for every object shown in it.
    std::vector<CDisplayEntry> placements;
    CSwfContainerNode* owner = nullptr;
    CSwfTagNode* soundStreamHead = nullptr;
    std::vector<std::unique_ptr<CActionDecompiler>> decompilers;
};

// The AVM1 movie-clip property names by property index (22 entries).
extern const char* const kMovieClipPropertyNames[22];
