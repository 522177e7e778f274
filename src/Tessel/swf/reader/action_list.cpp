#include "Tessel/swf/reader/action_list.h"

#include <cstring>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/swf/reader/swf_tag_node.h"

const char* const kMovieClipPropertyNames[22] = {
    "_x",       "_y",           "_xscale",      "_yscale",    "_currentframe", "_totalframes",
    "_alpha",   "_visible",     "_width",       "_height",    "_rotation",     "_target",
    "_framesloaded", "_name",   "_droptarget",  "_url",       "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse",     "_ymouse",
};

// Both flags are derived from the values, so a ratio of 0 counts as no ratio.
CPlaceObjectInfo::CPlaceObjectInfo(std::uint16_t depth, std::uint16_t characterId, std::uint16_t ratio,
                                   std::uint16_t clipDepth)
    : hasRatio(ratio != 0),
      hasClipDepth(clipDepth != 0),
      depth(depth),
      characterId(characterId),
      ratio(ratio),
      clipDepth(clipDepth) {}

// The constructor derives the two flags again from the copied values. The clip-action pointer is
// copied as it is, so both records refer to the same bytes.
std::unique_ptr<CPlaceObjectInfo> CPlaceObjectInfo::Clone() const {
    auto copy = std::make_unique<CPlaceObjectInfo>(depth, characterId, ratio, clipDepth);
    copy->instanceName = instanceName;
    copy->matrix = matrix;
    copy->cxform = cxform;
    copy->clipActionLength = clipActionLength;
    copy->clipActionAddress = clipActionAddress;
    copy->spareValue = spareValue;
    copy->blendMode = blendMode;
    copy->cacheAsBitmap = cacheAsBitmap;
    for (const auto& filter : filters)
        if (filter) copy->filters.push_back(filter->Clone());
    return copy;
}

// A negative length becomes 0, so CopyData never sizes an array from one.
CActionDecompiler::CActionDecompiler(const std::uint8_t* data, std::int32_t length, std::int32_t swfVersion,
                                     std::uint8_t kind, std::uint32_t eventFlags, CSwfTagNode* owner,
                                     std::uint8_t eventByte, std::uint8_t language)
    : language(language),
      data(data),
      length(length < 0 ? 0 : length),
      swfVersion(swfVersion),
      kind(kind),
      eventFlags(eventFlags),
      eventByte(eventByte),
      owner(owner) {}

CActionDecompiler::~CActionDecompiler() { FreeBuffers(); }

// The fields are wider than the arguments, so 65535 stays distinct from the initial -1, which
// means not set.
void CActionDecompiler::SetPlaceInfo(std::uint16_t sprite, std::uint16_t frame) {
    spriteId = sprite;
    frameIndex = frame;
}

namespace {
ActionBlockPrinter g_blockPrinter = nullptr;
AbcBlockPrinter g_abcPrinter = nullptr;
// Registers at start-up a check that holds true while the hook is null.
[[maybe_unused]] const bool g_blockPrinterRegistered =
    RegisterInstallable("SetActionBlockPrinter", [] { return g_blockPrinter == nullptr; });
[[maybe_unused]] const bool g_abcPrinterRegistered =
    RegisterInstallable("SetAbcBlockPrinter", [] { return g_abcPrinter == nullptr; });
}  // namespace

void SetActionBlockPrinter(ActionBlockPrinter printer) { g_blockPrinter = printer; }
void SetAbcBlockPrinter(AbcBlockPrinter printer) { g_abcPrinter = printer; }

bool CActionDecompiler::DecompileAbc(int mode) { return g_abcPrinter && g_abcPrinter(*this, mode); }

const char* CActionDecompiler::Decompile(int keepClose, int braceSameLine, int width) {
    // Drops indentation cached by an earlier call, which may have used another width.
    FreeBuffers();
    keepCloseText = keepClose;
    braceOnSameLine = braceSameLine;
    indentWidth = width;
    output.clear();
    if (language != 1) DecompileAbc(0);
    else if (g_blockPrinter && data) g_blockPrinter(*this);
    return output.c_str();
}

// The array comes from new[], so the caller releases it with delete[]. Null data with length 8
// gives eight zero bytes.
void CActionDecompiler::CopyData(std::uint8_t*& out, std::int32_t& outLength) const {
    if (length == 0) return;
    outLength = length;
    out = new std::uint8_t[static_cast<std::size_t>(length)];
    if (data) std::memcpy(out, data, static_cast<std::size_t>(length));
    else std::memset(out, 0, static_cast<std::size_t>(length));
}

void CActionDecompiler::FreeBuffers() { indentCache.clear(); }

// Defined here because destroying the node list needs the full CSwfTagNode type, which the header
// only declares.
CActionList::~CActionList() = default;

void CActionList::AddTagNode(std::unique_ptr<CSwfTagNode> node) { tagNodes.push_back(std::move(node)); }

void CActionList::AddPlacement(const CDisplayEntry& entry) {
    // The name is tested only now; naming the record later leaves the flag as it was.
    if (entry.changed && entry.record && !entry.record->instanceName.empty()) hasNamedPlacement = 1;
    placements.push_back(entry);
}

void CActionList::AddDecompiler(std::unique_ptr<CActionDecompiler> decompiler) {
    hasActions = 1;
    decompilers.push_back(std::move(decompiler));
}
