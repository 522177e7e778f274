#pragma once
// The ActionScript of one place in a movie: a key frame's frame actions, a
// placed button's condition actions, a placed clip's event actions or a
// clip's initialisation actions, kept as source text and as AVM1 byte code.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/event_handler_action.h"

class CSwfDefineButton2Tag;
class CSwfMovie;
class CSwfPlaceObject2Tag;

// One block of AVM1 byte code.
struct CActionBlock {
    // The action records, ending with the 0 byte that closes an action list.
    std::vector<std::uint8_t> code;
    // Kind 2: the button condition word; kind 3: the clip-event flags.
    std::uint32_t conditions = 0;
    // Kind 3 key press: the key code; init blocks from an SWF: the position
    // of their DoInitAction tag.
    std::uint8_t valueByte = 0;
    bool initMarker = false;

    std::int32_t GetLength() const { return static_cast<std::int32_t>(code.size()); }
};

// Record, after the base record: byte action kind, uint32 SWF version, uint32
// stored block count and per block (deferred blob code, uint32 conditions,
// byte value, bool init marker), uint32 event handler count and the
// handlers, bool compiled, byte class flags (bit 0 defines class, bit 1
// keeps byte code), string source text. Readers that take the class byte
// as a bool read a kept record as a class's, which keeps its byte code too.
//
// Flat buffer (GetActionData / SetActionData), blocks back to back: kinds 1
// and 4 the code; kind 2 uint16 size (code + 2), uint16 condition word,
// code; kind 3 uint32 flags, uint32 size (code, + 1 with the key-press flag
// 0x20000), the key code byte with that flag, code.
class CActionElement : public CAssetElement {
public:
    enum Kind : std::uint8_t { kFrame = 1, kButton = 2, kClipEvent = 3, kInit = 4 };
    static constexpr std::uint32_t kClipEventKeyPress = 0x20000;

    CActionElement();
    ~CActionElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    // Throws CByteReadError for a short or broken record.
    void Load(CByteReader& reader) override;
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;
    // Action elements use no other element.
    void CollectUsedElements(std::vector<CElement*>&) const override {}

    // A clone typed as an action element.
    std::unique_ptr<CActionElement> CloneAction() const;

    // The text becomes the script: byte code kept for a text that played
    // otherwise goes out of use.
    void SetSource(const std::string& text) {
        sourceText = text;
        keepsByteCode = false;
    }
    // Replaces the current list from a flat buffer; the caller keeps data.
    // A record that runs past the end, or a button record whose size word is
    // below 2, ends the parse (it and what follows are dropped).
    void SetActionData(const std::uint8_t* data, std::int32_t length);
    // Size of the flat buffer of the current list.
    std::int32_t GetActionDataSize() const;
    // The flat buffer of the current list; out may be null (size only).
    std::int32_t GetActionData(std::unique_ptr<std::uint8_t[]>* out) const;

    // One condition-action record per block of the current list; a block of
    // more than 65,535 bytes, which the record cannot carry, is left out.
    void AddButtonConditions(CSwfDefineButton2Tag& tag) const;
    // One clip-action record per block of the current list, leaving out
    // blocks of more than 65,535 bytes.
    void AddClipActions(CSwfPlaceObject2Tag& tag) const;
    // One DoInitAction tag per init block (compiled: every compiled block).
    // The tags do not copy the code: this element must stay alive and
    // unchanged until the movie is written.
    void AddInitActionTags(CSwfMovie& movie, std::uint16_t spriteId) const;

    // Rebuilds the source text from the stored blocks through the installed
    // decompiler, and keepsByteCode with it. False, with nothing changed,
    // when no decompiler is installed.
    bool Decompile();
    // Whether the export uses the stored blocks as they are rather than
    // compiling the source text: a class read from an SWF (its text is no
    // frame script) and a script whose text plays otherwise than its blocks.
    bool UsesStoredBlocks() const { return !compiled && (definesClass || keepsByteCode) && !storedBlocks.empty(); }

    // The compiled blocks when compiled is true, else the stored ones.
    std::vector<CActionBlock>& CurrentBlocks() { return compiled ? compiledBlocks : storedBlocks; }
    const std::vector<CActionBlock>& CurrentBlocks() const { return compiled ? compiledBlocks : storedBlocks; }

    std::uint8_t actionKind = kFrame;
    std::int32_t swfVersion = 6;
    // Byte code read from an SWF or loaded with the document; saved.
    std::vector<CActionBlock> storedBlocks;
    // Simple-action trees, one per event; saved, loaded and copied.
    std::vector<std::unique_ptr<CEventHandlerAction>> eventHandlers;
    std::string sourceText;
    // Compiled from the source text for the export under way; not saved.
    std::vector<CActionBlock> compiledBlocks;
    bool compiled = true;
    bool definesClass = false;
    // Set when the decompiled text plays otherwise than the stored blocks
    // (the text's comments say where); saved. SetSource clears it.
    bool keepsByteCode = false;
    // Results of the last Decompile; not saved.
    std::uint8_t decompiledClassFound = 0;
    std::string decompiledClassName;
};
