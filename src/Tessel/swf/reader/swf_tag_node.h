#pragma once
// The parsed SWF tree: one node per tag with its code, character id, a
// per-kind ordinal, a window onto the tag's bytes in the reader's buffer
// (header included), bounds, a name and display properties. Containers (the
// movie root, sprites, buttons) also hold their frames and action blocks.
//
// A node's children, id index and id sets never own anything: the reader owns
// the root and its direct children, frame records own the nodes of their
// control tags. The same node may be the child of several nodes, but never of
// itself or of one of its own descendants (AddChild refuses that), so the
// recursive lookups always end.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Tessel/swf/bits/swf_bit_reader.h"
#include "Tessel/swf/bits/swf_tag_codes.h"
#include "Tessel/swf/reader/node_arena.h"

class CActionList;
class CActionDecompiler;


// The tag's name by code (256 entries; "unknown" where there is none).
const char* SwfTagName(unsigned code);
// The kind name shown for a node of the code.
const char* TagKindName(unsigned code);

class CSwfTagNode;

// The children of a node by id, the first child of each id. A few ids are
// kept in a short list; past that, in pages of 256 ids, so that the main
// movie's tens of thousands of definitions are found in constant time.
class CSwfIdIndex {
public:
    // Adds the node unless a node of the id is already there.
    void Insert(std::uint16_t id, CSwfTagNode* node);
    // The node of the id, or null.
    CSwfTagNode* Find(std::uint16_t id) const;

private:
    static constexpr std::size_t kShortList = 16;
    using Page = std::array<CSwfTagNode*, 256>;
    std::vector<std::pair<std::uint16_t, CSwfTagNode*>> m_short;
    std::vector<std::unique_ptr<Page>> m_pages;  // empty until the list is full
};

class CSwfTagNode : public CSwfArenaAllocated {
public:
    CSwfTagNode(std::uint16_t id, std::uint16_t tagCode, std::uint16_t ordinal, std::int32_t dataOffset,
                std::int32_t dataLength);
    CSwfTagNode(const CSwfTagNode&) = delete;
    CSwfTagNode& operator=(const CSwfTagNode&) = delete;
    // Frees its own texts and lists; never its children.
    virtual ~CSwfTagNode();

    // Appends the node (and indexes a non-zero id unless already there).
    // Refuses null, this node and any node of which this one is a
    // descendant: false then, nothing added.
    bool AddChild(CSwfTagNode* node);
    // This node, the id index entry, or depth first among the children (each
    // node visited once).
    CSwfTagNode* FindById(std::uint16_t id, bool recursive);
    // As FindById, but id and tag code must both match; no index.
    CSwfTagNode* FindByIdAndCode(std::uint16_t id, std::uint8_t code, bool recursive);
    // The first child of code 18 or 45.
    CSwfTagNode* FindStreamHead() const;
    // The first child of code 60 with the id.
    CSwfTagNode* FindVideoStream(std::uint16_t id) const;
    // True when node is this node or lies below it.
    bool Reaches(const CSwfTagNode* node) const;

    void AddProperty(std::string_view name, std::string_view value);
    void AddProperty(std::string_view name, const char* value) { AddProperty(name, std::string_view(value ? value : "")); }
    void AddProperty(std::string_view name, const std::string& value) { AddProperty(name, std::string_view(value)); }
    void AddProperty(std::string_view name, int value);
    void AddProperty(std::string_view name, unsigned value);
    void AddProperty(std::string_view name, std::uint16_t value) { AddProperty(name, static_cast<unsigned>(value)); }
    void AddProperty(std::string_view name, std::int16_t value) { AddProperty(name, static_cast<int>(value)); }
    void AddProperty(std::string_view name, float value);
    // Replaces the first row of the name, or appends one.
    void SetProperty(std::string_view name, std::string_view value);
    // The value of the first row of the name, or null.
    const std::string* GetProperty(std::string_view name) const;

    const char* GetKindName() const { return TagKindName(tagCode); }
    // Kind name, optional blank, number (ordinal + 1 for frames, the ordinal
    // for stream heads and assets, else the id), optional " (name)".
    std::string GetDisplayName(bool withSpace, bool withName) const;

    std::uint16_t id;
    std::uint16_t tagCode;
    std::uint16_t ordinal;
    std::string name;
    std::int32_t dataOffset;
    std::int32_t dataLength;
    CSwfRectRecord bounds{0, 0, 0, 0};
    std::vector<std::string> propertyNames;
    std::vector<std::string> propertyValues;
    std::uint8_t hasScalingGrid = 0;
    CSwfRectRecord scalingGrid{0, 0, 0, 0};
    std::vector<CSwfTagNode*> children;
    CSwfIdIndex idIndex;
    std::set<std::uint16_t> referencedIds;
    std::set<std::int32_t> userIds;
};

class CSwfContainerNode : public CSwfTagNode {
public:
    CSwfContainerNode(std::uint16_t id, std::uint16_t tagCode, std::uint16_t ordinal, std::int32_t dataOffset,
                      std::int32_t dataLength);
    // Deletes its frames and decompilers.
    ~CSwfContainerNode() override;

    // Takes the frame, makes this node its owner.
    void AddFrame(std::unique_ptr<CActionList> frame);
    void AddDecompiler(std::unique_ptr<CActionDecompiler> decompiler);

    std::vector<std::unique_ptr<CActionList>> frames;
    std::vector<std::unique_ptr<CActionDecompiler>> decompilers;
    std::uint8_t hasActions = 0;
};

class CSwfPlaceNode : public CSwfTagNode {
public:
    using CSwfTagNode::CSwfTagNode;

    std::uint16_t flags = 0;
    std::uint16_t depth = 0;
    std::uint16_t characterId = 0;
    CSwfMatrixRecord matrix;
    CSwfCxformRecord cxform;
    std::uint16_t ratio = 0;
    std::string instanceName;
    std::int32_t clipDepth = 0;
    std::string className;
};
