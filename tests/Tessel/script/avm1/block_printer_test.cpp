// Headers, footers and the layout of printed blocks.

#include "Tessel/script/avm1/block_printer.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_decompiler.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/action_list.h"
#include "avm1_test_bytes.h"

using namespace avm1_test;

namespace {

// Stop followed by the end marker, the shortest block that prints a statement. It is a namespace
// constant, so the pointers the tests take into it stay valid throughout.
const Bytes kStop = {0x07, 0x00};

std::string Print(int kind, std::uint32_t flags, std::uint8_t eventByte = 0, int sprite = -1, int frame = -1,
                  Avm1PrintOptions options = {}, const Bytes& code = kStop) {
    Avm1Block block;
    block.data = code.data();
    block.length = static_cast<std::int32_t>(code.size());
    block.kind = kind;
    block.eventFlags = flags;
    block.eventByte = eventByte;
    block.spriteId = sprite;
    block.frameIndex = frame;
    return PrintAvm1Block(block, options).text;
}

TEST(Avm1BlockPrinter, Headers) {
    struct Case {
        int kind;
        std::uint32_t flags;
        std::uint8_t eventByte;
        int sprite, frame;
        const char* text;
    };
    // For kind 2 the key code sits above bit 8 of the flags: 13 << 9 prints as <Enter>, and no
    // flags at all prints as release. For kind 3 the flag 0x20000 takes the key from eventByte
    // instead, 37 being "%". Button events win over clip events: 0x401 prints press and drops
    // load. Bits that share a name print it once, so the four bits of 0xA0 | 0x110 give two names.
    // Frame index 0 prints as frame 1.
    const Case cases[] = {
        {1, 0, 0, -1, -1, "stop ();\r\n"},
        {2, 0, 0, -1, -1, "on (release)\r\n{\r\n    stop ();\r\n}\r\n"},
        {2, 0x4 | (13 << 9), 0, -1, -1, "on (press, keyPress \"<Enter>\")\r\n{\r\n    stop ();\r\n}\r\n"},
        {2, 34 << 9, 0, -1, -1, "on (keyPress \"\\\"\")\r\n{\r\n    stop ();\r\n}\r\n"},
        {2, 0xA0 | 0x110, 0, -1, -1, "on (dragOver, dragOut)\r\n{\r\n    stop ();\r\n}\r\n"},
        {3, 0x40000, 0, -1, -1, "onClipEvent (construct)\r\n{\r\n    stop ();\r\n}\r\n"},
        {3, 0x3, 0, -1, -1, "onClipEvent (load, enterFrame)\r\n{\r\n    stop ();\r\n}\r\n"},
        {3, 0x401, 0, -1, -1, "on (press)\r\n{\r\n    stop ();\r\n}\r\n"},
        {3, 0x40200, 0, -1, -1, "onClipEvent (initialize, construct)\r\n{\r\n    stop ();\r\n}\r\n"},
        {3, 0x20000 | 0x400, 37, -1, -1, "on (press, keyPress \"%\")\r\n{\r\n    stop ();\r\n}\r\n"},
        {3, 0x1, 0, 12, 0,
         "// [onClipEvent of sprite 12 in frame 1]\r\nonClipEvent (load)\r\n{\r\n    stop ();\r\n}\r\n"},
        {4, 0, 0, 7, 0, "// [Initial MovieClip Action of sprite 7]\r\n#initclip 1\r\nstop ();\r\n#endinitclip\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Print(c.kind, c.flags, c.eventByte, c.sprite, c.frame), c.text);
}

TEST(Avm1BlockPrinter, KeyNames) {
    EXPECT_EQ(GetKeyName(1), "<Left>");
    EXPECT_EQ(GetKeyName(19), "<Escape>");
    EXPECT_EQ(GetKeyName(32), "<Space>");
    // The result is two backslashes, already escaped, because the name is placed between the
    // quotes of keyPress.
    EXPECT_EQ(GetKeyName(92), "\\\\");
    EXPECT_EQ(GetKeyName('A'), "A");
}

TEST(Avm1BlockPrinter, LayoutOptions) {
    // If(1) skips just the one byte of Stop, so the Stop is the whole body of the if.
    const Bytes code = Cat({Push({PStr("a")}), Op(0x1C), Op(0x12), If(1), Op(0x07), Op(0)});
    // The third option is the indent width. The pair 0, 1 puts the brace on the line of the if and
    // drops the closing comment; 1, 0 in the next check does the reverse.
    EXPECT_EQ(Print(1, 0, 0, -1, -1, {0, 1, 2}, code), "if (a) {\r\n  stop ();\r\n}\r\n");
    EXPECT_EQ(Print(1, 0, 0, -1, -1, {1, 0, 4}, code), "if (a)\r\n{\r\n    stop ();\r\n} // end if\r\n");
}

TEST(Avm1BlockPrinter, PlaceholderIndex) {
    // The literals are split because f, 3 and b are hex digits and would be drawn into the escape
    // before them.
    EXPECT_EQ(FindPlaceholderIndex("a\x01" "function ()\x01" "3\x01" "b", 0), 3);
    EXPECT_EQ(FindPlaceholderIndex("a\x01" "function ()\x01" "3\x01" "b", 1), -1);
    // Printable marks are not placeholders, so a script string that contains such text cannot be
    // mistaken for a function.
    EXPECT_EQ(FindPlaceholderIndex("@%@function ()@%@3@%@", 0), -1);
}

TEST(Avm1BlockPrinter, InstalledHooksServeReaderAndElements) {
    // Installs the factory that is fetched below; it has to run first.
    InstallActionDecompiler();
    CActionDecompiler block(kStop.data(), static_cast<std::int32_t>(kStop.size()), 6, 2, 0, nullptr, 0, 1);
    EXPECT_STREQ(block.Decompile(1, 0, 4), "on (release)\r\n{\r\n    stop ();\r\n}\r\n");
    // A second call on the same object prints afresh with the new indent. Each returned text is
    // compared at once and not kept across calls.
    EXPECT_STREQ(block.Decompile(1, 0, 2), "on (release)\r\n{\r\n  stop ();\r\n}\r\n");
    ASSERT_NE(GetActionDecompilerFactory(), nullptr);
    auto d = GetActionDecompilerFactory()(kStop.data(), 2, 6, 1, 0, nullptr, 0, 1);
    EXPECT_STREQ(d->Decompile(1, 0, 4), "stop ();\r\n");
    EXPECT_FALSE(d->DefinesClass());
}

}  // namespace

#include "Tessel/model/elements/action_element.h"

namespace {

TEST(Avm1BlockPrinter, ActionElementsDecompileThroughTheFactory) {
    InstallActionDecompiler();
    CActionElement element;
    element.actionKind = 2;
    element.swfVersion = 6;
    CActionBlock press;
    press.code = {0x07, 0x00};
    press.conditions = 0x4;
    CActionBlock release;
    release.code = {0x06, 0x00};
    release.conditions = 0x8;
    // The order of the blocks is the order of the printed handlers, which follow one another
    // without a blank line.
    element.storedBlocks = {press, release};
    ASSERT_TRUE(element.Decompile());
    EXPECT_EQ(element.sourceText,
              "on (press)\r\n{\r\n    stop ();\r\n}\r\non (release)\r\n{\r\n    play ();\r\n}\r\n");
    EXPECT_EQ(element.decompiledClassFound, 0);

    // An ActionScript 2 class block: the guard on _global.C, the constructor stored there.
    const Bytes body = Cat({Push({PStr("_global")}), Op(0x1C), Push({PStr("C")}),
                            Action(0x9B, Cat({Str(""), U16(0), U16(7)})), Push({PStr("x")}), Op(0x26),
                            Action(0x87, {1}), Op(0x4F)});
    // If the class already exists, the guard jumps over the whole body to the end marker, so the
    // offset must equal the body's size.
    const Bytes cls = Cat({Pool({}), Push({PStr("_global")}), Op(0x1C), Push({PStr("C")}), Op(0x4E), Op(0x12),
                           Op(0x12), If(static_cast<int>(body.size())), body, Op(0x00)});
    CActionElement init;
    init.actionKind = 4;
    init.swfVersion = 6;
    CActionBlock block;
    block.code = cls;
    init.storedBlocks = {block};
    ASSERT_TRUE(init.Decompile());
    // The class is reported beside the text: the flag and the name come from the guarded store on
    // _global, whereas the button element above leaves the flag at 0.
    EXPECT_EQ(init.decompiledClassFound, 1);
    EXPECT_EQ(init.decompiledClassName, "C");
    EXPECT_EQ(init.sourceText,
              "#initclip 1\r\nclass C\r\n{\r\n    function C()\r\n    {\r\n        trace (\"x\");\r\n"
              "    } // End of the function\r\n} // End of Class\r\n#endinitclip\r\n");
}

}  // namespace
