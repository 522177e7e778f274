#include "Tessel/script/avm1/install.h"

#include "Tessel/model/elements/action_decompiler.h"
#include "Tessel/script/avm1/block_printer.h"
#include "Tessel/swf/reader/action_list.h"

namespace {

class CElementDecompiler final : public IActionDecompiler {
public:
    // The block is copied but its data pointer is not followed, so the byte code must outlive this
    // object.
    explicit CElementDecompiler(const Avm1Block& block, bool avm1) : m_block(block), m_avm1(avm1) {}

    // The returned pointer belongs to m_result and lasts until the next call or the end of the
    // object. The other getters describe the latest call.
    const char* Decompile(std::int32_t keepCloseText, std::int32_t braceOnSameLine, std::int32_t indentWidth) override {
        m_result = {};
        // Byte code of the AVM2 has no printer yet: it gives an empty text.
        if (m_avm1) m_result = PrintAvm1Block(m_block, {keepCloseText, braceOnSameLine, indentWidth});
        return m_result.text.c_str();
    }
    bool DefinesClass() const override { return m_result.definesClass; }
    std::string GetClassName() const override { return m_result.definesClass ? m_result.className : std::string(); }
    bool PlaysAsPrinted() const override { return m_result.playsAsPrinted; }

private:
    Avm1Block m_block;
    bool m_avm1;
    Avm1PrintResult m_result;
};

std::unique_ptr<IActionDecompiler> MakeDecompiler(const std::uint8_t* code, std::int32_t length,
                                                  std::int32_t swfVersion, std::int32_t actionKind,
                                                  std::uint32_t conditions, const void*, std::int32_t value,
                                                  std::int32_t mode) {
    // The sprite and frame numbers keep their default of -1, as this route receives neither.
    Avm1Block block;
    block.data = code;
    block.length = length;
    block.swfVersion = swfVersion;
    block.kind = actionKind;
    block.eventFlags = conditions;
    // Only the low eight bits survive: 269 becomes 13.
    block.eventByte = static_cast<std::uint8_t>(value);
    return std::make_unique<CElementDecompiler>(block, mode == 1);
}

void PrintReaderBlock(CActionDecompiler& source) {
    Avm1Block block;
    block.data = source.data;
    block.length = source.length;
    block.swfVersion = source.swfVersion;
    block.kind = source.kind;
    block.eventFlags = source.eventFlags;
    block.eventByte = source.eventByte;
    block.spriteId = source.spriteId;
    block.frameIndex = source.frameIndex;
    Avm1PrintResult result =
        PrintAvm1Block(block, {source.keepCloseText, source.braceOnSameLine, source.indentWidth});
    // Moving the text leaves the class fields of the result intact for the lines below.
    source.output = std::move(result.text);
    source.definesClass = result.definesClass ? 1 : 0;
    source.className = result.definesClass ? result.className : std::string();
}

}  // namespace

void InstallActionDecompiler() {
    SetActionDecompilerFactory(&MakeDecompiler);
    SetActionBlockPrinter(&PrintReaderBlock);
}
