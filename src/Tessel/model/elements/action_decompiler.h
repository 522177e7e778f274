#pragma once
// The interface through which action elements turn AVM1 byte code into
// ActionScript source. The decompiler lives in the script layer, which
// installs its factory at start-up; the model only calls through it.

#include <cstdint>
#include <memory>
#include <string>

class IActionDecompiler {
public:
    virtual ~IActionDecompiler() = default;
    // Decompiles the code again and returns the source text, owned by the
    // decompiler and valid until the next call or its destruction.
    virtual const char* Decompile(std::int32_t indentLevel, std::int32_t options, std::int32_t indentWidth) = 0;
    // After an AVM1 run: true when the code defines an ActionScript 2 class.
    virtual bool DefinesClass() const = 0;
    // The class name when DefinesClass is true, else the empty string.
    virtual std::string GetClassName() const = 0;
    // After a run: false when the text plays otherwise than the byte code
    // (a construct the text cannot show as it plays, noted in the text).
    virtual bool PlaysAsPrinted() const = 0;
};

// Makes a decompiler over code it does not copy: the caller keeps the code
// alive while the decompiler lives. actionKind: 1 frame, 2 button condition,
// 3 clip event, 4 initialisation actions; conditions: the button condition
// word or the clip-event flags; tagNode: the owning tag node or null; value:
// the key code of a key-press clip event, or the init-clip number; mode: 1
// for AVM1 byte code, any other value for an ABC block.
using ActionDecompilerFactory = std::unique_ptr<IActionDecompiler> (*)(
    const std::uint8_t* code, std::int32_t length, std::int32_t swfVersion, std::int32_t actionKind,
    std::uint32_t conditions, const void* tagNode, std::int32_t value, std::int32_t mode);

// Installs the factory (null removes it).
// Process-wide: the action elements lie below the script layer that
// decompiles; InstallActionDecompiler fills it at start-up.
void SetActionDecompilerFactory(ActionDecompilerFactory factory);
// The installed factory, or null.
ActionDecompilerFactory GetActionDecompilerFactory();
