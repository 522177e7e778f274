#pragma once
// Prints one block of AVM1 byte code as the source an author types: the
// handler header of its kind (on, onClipEvent, #initclip), the decompiled
// lines with braces and indentation, and the footer.

#include <cstdint>
#include <string>

class CAvm1Decompiler;

struct Avm1Block {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    std::int32_t swfVersion = 6;
    // 1 frame actions, 2 button condition, 3 clip event, 4 init clip.
    int kind = 1;
    // The button condition word or the clip-event flags.
    std::uint32_t eventFlags = 0;
    // The key code of a keyPress clip event, or the init-clip number.
    std::uint8_t eventByte = 0;
    std::int32_t spriteId = -1;
    std::int32_t frameIndex = -1;
};

struct Avm1PrintOptions {
    int keepCloseText = 1;
    int braceOnSameLine = 0;
    int indentWidth = 4;
};

struct Avm1PrintResult {
    std::string text;
    bool definesClass = false;
    std::string className;
    // Clear when the text would play otherwise than the byte code (the text
    // says where): the byte code, not the text, is what a movie should use.
    bool playsAsPrinted = true;
};

// Decompiles and prints the block; a block without data prints nothing.
Avm1PrintResult PrintAvm1Block(const Avm1Block& block, const Avm1PrintOptions& options);

// The text of a key code inside the quotes of a keyPress condition.
std::string GetKeyName(std::uint8_t code);

// The number of function placeholder n (0-based) in the text, or -1.
int FindPlaceholderIndex(const std::string& text, int n);
