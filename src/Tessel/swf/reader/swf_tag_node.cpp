#include "Tessel/swf/reader/swf_tag_node.h"

#include <array>
#include <unordered_set>

#include "Tessel/swf/reader/action_list.h"
#include "platform/number_text.h"

namespace {

// Built once at startup. Every entry is first set to "unknown", so codes missing from the list
// below still give a printable string rather than null.
const std::array<const char*, 256> kTagNames = [] {
    std::array<const char*, 256> names{};
    names.fill("unknown");
    const std::pair<int, const char*> known[] = {
        {0, "end"}, {1, "ShowFrame"}, {2, "DefineShape"}, {3, "FreeCharacter"}, {4, "PlaceObject"},
        {5, "RemoveObject"}, {6, "DefineBits"}, {7, "DefineButton"}, {8, "JPEGTable"}, {9, "SetBackgroundColor"},
        {10, "DefineFont"}, {11, "DefineText"}, {12, "DoAction"}, {13, "DefineFontInfo"}, {14, "DefineSound"},
        {15, "StartSound"}, {17, "DefineButtonSound"}, {18, "SoundStreamHead"}, {19, "SoundStreamBlock"},
        {20, "DefineBitsLossless"}, {21, "DefineBitsJPEG2"}, {22, "DefineShpae2"}, {23, "DefineButtonCxform"},
        {24, "Protect"}, {25, "PathsArePostScript"}, {26, "PlaceObject2"}, {28, "RemoveObject2"}, {29, "SyncFrame"},
        {31, "FreeAll"}, {32, "DefineShape3"}, {33, "DefineText2"}, {34, "DefineButton2"}, {35, "DefineBitsJPEG3"},
        {36, "DefineBitsLossless2"}, {37, "DefineEditText"}, {38, "DefineVideo"}, {39, "DefineSprite"},
        {40, "NameCharacter"}, {41, "SerialNumber"}, {42, "DefineTextFormat"}, {43, "FrameLabel"},
        {45, "SoundStreamHead2"}, {46, "DefineMorphShape"}, {47, "FrameTag"}, {48, "DefineFont2"},
        {49, "GenCommand"}, {50, "DefineCommandObj"}, {51, "CharacterSet"}, {52, "FontRef"}, {56, "ExportAssets"},
        {57, "ImportAssets"}, {58, "EnableDebugger"}, {59, "DoInitAction"}, {60, "VideoStreamHead"},
        {61, "VideoStreamBlock"}, {62, "DefineFontInfo2"}, {64, "EnableDebugger2"}, {65, "ScriptLimits"},
        {66, "SetTabIndex"}, {69, "stagFileAttributes"}, {70, "PlaceObject3"}, {71, "ImportAssets2"},
        {73, "DefineFontAlignZones"}, {74, "CSMTextSettings"}, {75, "DefineFon3"}, {76, "SymbolClass"},
        {77, "MetaData"}, {78, "ScalingGrid"}, {82, "DoABC"}, {83, "DefineShape4"}, {84, "DefineMorphShape2"},
        {86, "DefineScene"}, {87, "DefineBinaryData"}, {88, "DefineFontName"}, {89, "StartSound2"},
        {255, "MainMovie"},
    };
    for (const auto& [code, name] : known) names[static_cast<std::size_t>(code)] = name;
    return names;
}();

}  // namespace

// Codes of 256 and above lie outside the table, so they are answered without indexing it.
const char* SwfTagName(unsigned code) { return code < kTagNames.size() ? kTagNames[code] : "unknown"; }

const char* TagKindName(unsigned code) {
    switch (code) {
        case 1: return "frame";
        case 2: case 22: case 32: case 83: return "shape";
        case 6: case 20: case 21: case 35: case 36: return "image";
        case 7: case 34: return "button";
        case 8: return "jtable";
        case 10: case 13: case 48: case 62: case 75: return "font";
        case 11: case 33: case 37: return "text";
        case 14: return "sound";
        case 17: return "bsound";
        case 18: case 45: return "streamsound";
        case 19: return "streamsound_block";
        case 23: return "bcxform";
        case 38: return "video";
        case 39: return "sprite";
        case 42: return "tformat";
        case 46: case 84: return "mshape";
        case 50: return "command";
        case 56: return "export assets";
        case 57: case 71: return "import assets";
        case 60: case 61: return "streamvideo";
        case 69: return "file attributes";
        case 73: return "font align zones";
        case 74: return "CSM text settings";
        case 77: return "meta Data";
        case 78: return "9 slice scaling grid";
        // Codes without a short kind fall back to the tag name, so 9 gives "SetBackgroundColor".
        // 255 is kept out of this, so it gives "unknown" here although SwfTagName returns
        // "MainMovie".
        default: return code < 255 ? SwfTagName(code) : "unknown";
    }
}

CSwfTagNode::CSwfTagNode(std::uint16_t id, std::uint16_t tagCode, std::uint16_t ordinal, std::int32_t dataOffset,
                         std::int32_t dataLength)
    : id(id), tagCode(tagCode), ordinal(ordinal), dataOffset(dataOffset), dataLength(dataLength) {}

CSwfTagNode::~CSwfTagNode() = default;

// Tells whether node is this node or lies anywhere below it; null is never reached. It uses an
// explicit stack, so deep nesting does not use up the call stack.
bool CSwfTagNode::Reaches(const CSwfTagNode* node) const {
    if (!node) return false;
    std::unordered_set<const CSwfTagNode*> seen;
    std::vector<const CSwfTagNode*> stack{this};
    while (!stack.empty()) {
        const CSwfTagNode* at = stack.back();
        stack.pop_back();
        if (at == node) return true;
        // A shared node can be pushed once per parent, but its children are expanded only the
        // first time.
        if (!seen.insert(at).second) continue;
        for (const CSwfTagNode* child : at->children) stack.push_back(child);
    }
    return false;
}

// Maps an id to the first node inserted under it; later nodes with the same id are ignored. Small
// sets stay in a list that is scanned, and larger ones move to 256 pages of 256 slots, allocated
// as needed.
void CSwfIdIndex::Insert(std::uint16_t id, CSwfTagNode* node) {
    if (m_pages.empty()) {
        for (const auto& entry : m_short)
            if (entry.first == id) return;
        if (m_short.size() < kShortList) {
            m_short.emplace_back(id, node);
            return;
        }
        // The pages must exist before the entries are inserted again: a non-empty m_pages sends
        // the nested calls to the paged branch, so they leave m_short alone while it is being
        // iterated.
        m_pages.resize(65536 / 256);
        for (const auto& entry : m_short) Insert(entry.first, entry.second);
        m_short.clear();
        m_short.shrink_to_fit();
    }
    // The high byte picks the page and the low byte the slot: id 0x1234 goes to page 18, slot 52.
    std::unique_ptr<Page>& page = m_pages[id >> 8];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(nullptr);
    }
    CSwfTagNode*& slot = (*page)[id & 0xFF];
    if (!slot) slot = node;
}

// Returns null for an id that was never inserted, whether its page is missing or just its slot is
// empty.
CSwfTagNode* CSwfIdIndex::Find(std::uint16_t id) const {
    if (m_pages.empty()) {
        for (const auto& entry : m_short)
            if (entry.first == id) return entry.second;
        return nullptr;
    }
    const Page* page = m_pages[id >> 8].get();
    return page ? (*page)[id & 0xFF] : nullptr;
}

bool CSwfTagNode::AddChild(CSwfTagNode* node) {
    // If node already reaches this one, the link would close a cycle. The test also refuses adding
    // a node to itself, since Reaches counts its starting point.
    if (!node || node->Reaches(this)) return false;
    // Id 0 is shared by tags without a character id, such as stream heads and blocks, so it is not
    // indexed. The index is not updated if a child's id changes afterwards.
    if (node->id != 0) idIndex.Insert(node->id, node);
    children.push_back(node);
    return true;
}

namespace {

// Depth first in child order; a node already searched is not searched again,
// which changes no result (it held no match) and keeps shared subtrees from
// being walked once per path.
template <class Match>
CSwfTagNode* Search(CSwfTagNode* node, bool recursive, const Match& match,
                    std::unordered_set<const CSwfTagNode*>& seen) {
    for (CSwfTagNode* child : node->children) {
        if (match(child)) return child;
        // The match is tested before the visited check, and only the descent is limited to one
        // visit per node.
        if (recursive && seen.insert(child).second) {
            if (CSwfTagNode* found = Search(child, recursive, match, seen)) return found;
        }
    }
    return nullptr;
}

}  // namespace

// Looks at this node first, then at its indexed children, and goes deeper only when recursive is
// set. Null means no match.
CSwfTagNode* CSwfTagNode::FindById(std::uint16_t wanted, bool recursive) {
    if (id == wanted) return this;
    if (CSwfTagNode* indexed = idIndex.Find(wanted)) return indexed;
    if (!recursive) {
        // Still needed after the index lookup, because children with id 0 are not in the index.
        for (CSwfTagNode* child : children)
            if (child->id == wanted) return child;
        return nullptr;
    }
    // Each child's own lookup starts with its index, as a nested FindById
    // would.
    struct Walker {
        std::uint16_t wanted;
        std::unordered_set<const CSwfTagNode*> seen;
        CSwfTagNode* Find(CSwfTagNode* node) {
            for (CSwfTagNode* child : node->children) {
                if (child->id == wanted) return child;
                if (child->children.empty() || !seen.insert(child).second) continue;
                // This makes a grandchild win over deeper matches under its earlier siblings, so
                // the order is not plain depth first. If a child's second child has the wanted id
                // and so does a node below its first child, the second child is returned.
                if (CSwfTagNode* indexed = child->idIndex.Find(wanted)) return indexed;
                if (CSwfTagNode* found = Find(child)) return found;
            }
            return nullptr;
        }
    } walker{wanted, {this}};
    return walker.Find(this);
}

// Searches without the index, which keeps only the first node for an id, and that node may have a
// different tag code.
CSwfTagNode* CSwfTagNode::FindByIdAndCode(std::uint16_t wanted, std::uint8_t code, bool recursive) {
    if (id == wanted && tagCode == code) return this;
    std::unordered_set<const CSwfTagNode*> seen{this};
    return Search(this, recursive, [wanted, code](const CSwfTagNode* n) { return n->id == wanted && n->tagCode == code; },
                  seen);
}

// Looks at direct children only and returns the first head of either version, or null.
// ParseSoundStreamBlock uses it to find the head of the current sprite.
CSwfTagNode* CSwfTagNode::FindStreamHead() const {
    for (CSwfTagNode* child : children)
        if (child->tagCode == kSwfSoundStreamHead || child->tagCode == kSwfSoundStreamHead2) return child;
    return nullptr;
}

CSwfTagNode* CSwfTagNode::FindVideoStream(std::uint16_t wanted) const {
    for (CSwfTagNode* child : children)
        if (child->tagCode == kSwfDefineVideoStream && child->id == wanted) return child;
    return nullptr;
}

// Names and values are parallel lists, so both must grow together. A repeated name adds another
// row instead of replacing the old one.
void CSwfTagNode::AddProperty(std::string_view rowName, std::string_view value) {
    propertyNames.emplace_back(rowName);
    propertyValues.emplace_back(value);
}

void CSwfTagNode::AddProperty(std::string_view rowName, int value) { AddProperty(rowName, std::to_string(value)); }

void CSwfTagNode::AddProperty(std::string_view rowName, unsigned value) { AddProperty(rowName, std::to_string(value)); }

void CSwfTagNode::AddProperty(std::string_view rowName, float value) {
    // %g keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", while 1234567
    // becomes "1.23457e+06".
    AddProperty(rowName, FormatC("%g", static_cast<double>(value)));
}

// Replaces the value of the first row with this name and keeps its position, or appends a row when
// there is none.
void CSwfTagNode::SetProperty(std::string_view rowName, std::string_view value) {
    for (std::size_t i = 0; i < propertyNames.size(); ++i) {
        if (propertyNames[i] == rowName) {
            propertyValues[i] = std::string(value);
            return;
        }
    }
    AddProperty(rowName, value);
}

// The pointer refers to an element of the value list, so adding a property later may invalidate
// it. Null means there is no such row.
const std::string* CSwfTagNode::GetProperty(std::string_view rowName) const {
    for (std::size_t i = 0; i < propertyNames.size(); ++i)
        if (propertyNames[i] == rowName) return &propertyValues[i];
    return nullptr;
}

std::string CSwfTagNode::GetDisplayName(bool withSpace, bool withName) const {
    std::string text = GetKindName();
    if (withSpace) text += ' ';
    switch (tagCode) {
        // Frame ordinals start at zero but are shown from one, so ordinal 0 reads as 1. The stream
        // heads and asset tags below show their ordinal unchanged, and the remaining tags show
        // their id.
        case kSwfShowFrame: text += std::to_string(ordinal + 1); break;
        case kSwfSoundStreamHead:
        case kSwfSoundStreamHead2:
        case kSwfExportAssets:
        case kSwfImportAssets:
        case kSwfImportAssets2: text += std::to_string(ordinal); break;
        default: text += std::to_string(id); break;
    }
    if (withName && !name.empty()) text += " (" + name + ")";
    return text;
}

CSwfContainerNode::CSwfContainerNode(std::uint16_t id, std::uint16_t tagCode, std::uint16_t ordinal,
                                     std::int32_t dataOffset, std::int32_t dataLength)
    : CSwfTagNode(id, tagCode, ordinal, dataOffset, dataLength) {}

CSwfContainerNode::~CSwfContainerNode() = default;

// Takes ownership of the frame, which must not be null, and points it back to this container.
// hasActions is only ever raised here, and a frame that gains actions after being added does not
// change it.
void CSwfContainerNode::AddFrame(std::unique_ptr<CActionList> frame) {
    frame->owner = this;
    if (frame->hasActions) hasActions = 1;
    frames.push_back(std::move(frame));
}

void CSwfContainerNode::AddDecompiler(std::unique_ptr<CActionDecompiler> decompiler) {
    hasActions = 1;
    decompilers.push_back(std::move(decompiler));
}
