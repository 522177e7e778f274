#pragma once
// Turns a parsed SWF movie (the reader's tag tree) into library elements and
// into the timeline of one movie clip that stands for the movie's main
// timeline: every definition becomes an element, every display list becomes
// layers, key frames and placements, and frame, button, clip-event and
// init-clip byte code is kept with them and decompiled into source text.
//
// The elements are made while the serialization context's library is the
// library given here (the caller sets it), so that elements that decode
// their own SWF data find the characters they refer to by character id.
//
// Outside bytes: every body read stays inside its tag; what does not fit is
// dropped. A definition being created is never created again from inside
// itself (a sprite placing itself, a shape whose bitmap fill names a shape
// that names it), so cycles in a file end in empty key frames.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CActionElement;
class CActionList;
class CElement;
class CKeyFrame;
class CLayer;
class CLibrary;
class CMovieClipElement;
class CPlaceObjectInfo;
class CSignal;
class CSoundInfo;
class CSwfContainerNode;
class CSwfReader;
class CSwfTagNode;
class CTimeline;

class CSwfImporter {
public:
    // Deeper chains of definitions that create each other while being
    // created end in empty key frames.
    static constexpr int kMaxCreateDepth = 64;

    // Keeps both pointers; owns neither.
    CSwfImporter(CSwfReader* reader, CLibrary* library);
    CSwfImporter(const CSwfImporter&) = delete;
    CSwfImporter& operator=(const CSwfImporter&) = delete;
    // Clears the reader and library pointers; frees nothing.
    ~CSwfImporter();

    // Creates an element for every child of the root, then fills the
    // target's timeline from the root's frames. False only when the reader's
    // cancel flag was seen (after the current top-level tag, or every few
    // thousand records while a shape's content is built; the timeline is
    // then not built). The target is set only while this runs.
    bool Import(CSwfTagNode* root, CMovieClipElement* target);
    // One element for a definition tag, not yet in the library; null for
    // tags that only modify other elements, tags not imported, and a node
    // that is being created already. Throws the stop's exception
    // (CXMFException, code Stopped) when the reader's cancel flag is seen
    // while the element's content is built, the element freed.
    CElement* CreateElement(CSwfTagNode* node);
    // Fills the clip's timeline from the container's frames; true.
    bool BuildTimeline(CSwfContainerNode* container, CMovieClipElement* clip);
    // A new one-frame key frame at frame f of the layer, placing the
    // record's character (created and added on first meeting); empty when
    // there is no such character or it is an image, sound or font.
    CKeyFrame* PlaceObject(CLayer* layer, int frame, const CPlaceObjectInfo& record);

    // The four bytes at the cursor, least significant first; the cursor
    // moves by 4. Nothing when they do not lie inside the bytes (the cursor
    // stays).
    static std::optional<std::uint32_t> ReadU32(std::span<const std::uint8_t> bytes, std::size_t& cursor);
    // The zero-terminated text at the cursor (a view into the bytes); the
    // cursor moves past the terminator. Nothing when no terminator lies
    // inside the bytes (the cursor stays).
    static std::optional<std::string_view> ReadCString(std::span<const std::uint8_t> bytes, std::size_t& cursor);

    // The tag's bytes, header included, inside the reader's buffer; empty
    // when the node's window lies outside it.
    std::span<const std::uint8_t> TagBytes(const CSwfTagNode& node) const;
    // The tag's body: the bytes after the 2- or 6-byte header, optionally
    // also after the u16 character id; never past the tag's end.
    std::span<const std::uint8_t> TagBody(const CSwfTagNode& node, bool skipId) const;

    CSwfReader* reader = nullptr;
    CLibrary* library = nullptr;
    CMovieClipElement* target = nullptr;

private:
    // Names the element, adds it to the library with a new serial.
    CElement* AddToLibrary(CElement* element);
    // The library's element of the id, or the definition found in the tree
    // created, named and added; null when neither gives one.
    CElement* FindOrCreate(std::uint16_t id);
    void RunAddHooks(CElement* element, const CSwfTagNode& node);

    CElement* CreateShape(CSwfTagNode* node);
    CElement* CreateImage(CSwfTagNode* node);
    CElement* CreateButton(CSwfTagNode* node);
    CElement* CreateSprite(CSwfTagNode* node);
    CElement* CreateMorphShape(CSwfTagNode* node);
    CElement* CreateText(CSwfTagNode* node);
    CElement* CreateFont(CSwfTagNode* node);
    CElement* CreateSound(CSwfTagNode* node);
    CElement* CreateVideo(CSwfTagNode* node);
    // The child definitions a shape or text refers to, created when missing.
    void CreateChildren(CSwfTagNode* node);
    void ReadExportAssets(const CSwfTagNode& node);
    void ReadImportAssets(const CSwfTagNode& node);
    void ReadSymbolClass(const CSwfTagNode& node);
    void ReadButtonSounds(const CSwfTagNode& node);

    // Timeline steps.
    void AddInitClips(CSwfContainerNode* container, CTimeline& timeline);
    void TakeRegisteredClassName(CMovieClipElement* clip);
    void PlaceEntries(CTimeline& timeline, const CActionList& frame, int i);
    void ContinueKeyFrame(CKeyFrame& keyFrame, const CPlaceObjectInfo& record, bool change, int frame);
    void AddFrameActions(CTimeline& timeline, const CSwfTagNode& node, int frame);
    void AddFrameLabel(CTimeline& timeline, const CSwfTagNode& node, int frame);
    void AddStartSound(CTimeline& timeline, const CSwfTagNode& node, int frame);
    void AddStreamSound(CTimeline& timeline, CSwfTagNode* head, int frame);
    CActionElement* NewActions(std::uint8_t kind) const;
    // Fills the placement's clip-event actions from the record's bytes.
    void ConvertClipActions(CActionElement& actions, const CPlaceObjectInfo& record) const;

    CSignal* m_notification = nullptr;
    // Definitions being created right now (the recursion guard) and how
    // deep the creation nests.
    std::unordered_set<const CSwfTagNode*> m_creating;
    int m_depth = 0;
    // Definitions already created and added, by node.
    std::unordered_map<const CSwfTagNode*, CElement*> m_created;
};

// The StartSound effect code for an envelope of a sound of n samples at
// 44.1 kHz; current is returned for two points of no known shape.
std::uint8_t ClassifySoundEnvelope(const CSoundInfo& info, std::uint32_t n, std::uint8_t current);
