// The ABC reader: the tables as the format gives them, and blocks cut short
// or with counts beyond their bytes, which stop reading cleanly.

#include <gtest/gtest.h>

#include "Tessel/swf/reader/abc_reader.h"
#include "abc_assembler.h"

using namespace abc_test;

namespace {

// Several tests pass a temporary vector that is destroyed before they call Parse, so they depend
// on the reader not going back to the caller's pointer. Parsing is left to the test, since some
// blocks are meant to fail.
CAbcReader Read(const std::vector<std::uint8_t>& block, int version = 10) {
    return CAbcReader(block.data(), static_cast<std::int32_t>(block.size()), version);
}

// The bytes of an empty ABC file after the DoABC header, with one table's
// bytes replaced: seven pool counts, then methods, metadata, classes,
// scripts and bodies.
std::vector<std::uint8_t> BlockWith(const std::vector<std::uint8_t>& tables) {
    // Four flag bytes, the name "x" with its terminator, then minor version 16 and major version
    // 46 as little-endian 16-bit numbers. That makes ten bytes, so the first pool count sits at
    // offset 10.
    std::vector<std::uint8_t> out = {1, 0, 0, 0, 'x', 0, 16, 0, 46, 0};
    out.insert(out.end(), tables.begin(), tables.end());
    return out;
}

}  // namespace

TEST(AbcReader, ReadsEveryTableOfAnAssembledBlock) {
    Assembler a;
    const std::uint32_t name = a.QName("Foo", "pkg");
    a.Int(-1);
    a.Uint(7);
    a.Double(2.5);
    // Kind 0x0E names an attribute through a namespace set instead of a single namespace, which is
    // why the checks below want ns to be 0 and namespaceSet to be set.
    const std::uint32_t attr = a.Multiname(0x0E, a.String("id"), a.NamespaceSet({a.Namespace(0x16, "")}));
    Code c;
    c.Op(0x47);
    Method m;
    m.paramTypes = {0, 0};
    m.paramNames = {a.String("x"), a.String("y")};
    // One default for two parameters: the format gives defaults to the last parameters, so this
    // one belongs to y. Kind 0x03 makes the index point into the int pool.
    m.options = {{a.Int(5), 0x03}};
    const std::uint32_t init = a.Function(c, 3, m);
    a.AddMetadata(a.String("Meta"), {{a.String("k"), a.String("v")}});
    Trait slot{name, 0x00, 1, 0, 0, 0, {}};
    // The low four bits of 0x21 are the trait kind, 1 for a method, and the high bits are
    // attributes, here override.
    Trait method{a.QName("run"), 0x21, 2, init, 0, 0, {}};
    a.AddScript({init, {slot, method}});
    CAbcReader r = Read(a.Build());
    ASSERT_TRUE(r.Parse()) << r.ParseError();
    EXPECT_EQ(r.blockName, "test");
    EXPECT_EQ(r.majorVersion, 46);
    EXPECT_EQ(r.minorVersion, 16);
    // The default entry 0, the -1 added first and the 5 added for the parameter default make
    // three.
    ASSERT_EQ(r.pool.ints.size(), 3u);
    EXPECT_EQ(r.pool.ints[1], -1);
    EXPECT_EQ(r.pool.uints[1], 7u);
    EXPECT_EQ(r.pool.doubles[1], 2.5);
    EXPECT_EQ(r.pool.MultinameToString(name), "pkg::Foo");
    const AbcMultiname ma = r.pool.GetMultiname(attr);
    EXPECT_EQ(ma.flags, kAbcAttribute);
    EXPECT_EQ(ma.ns, 0u);
    EXPECT_NE(ma.namespaceSet, 0u);
    ASSERT_EQ(r.methods.size(), 1u);
    EXPECT_EQ(r.methods[0].paramNames.size(), 2u);
    ASSERT_EQ(r.methods[0].options.size(), 1u);
    // A method info carries no link to its trait in the file, so the reader has to fill this in
    // when it meets the script's method trait.
    EXPECT_EQ(r.methods[0].traitName, static_cast<std::int64_t>(method.name));
    ASSERT_NE(r.methods[0].GetBody(), nullptr);
    EXPECT_EQ(r.methods[0].GetBody()->code, std::vector<std::uint8_t>{0x47});
    ASSERT_EQ(r.metadata.size(), 1u);
    EXPECT_EQ(r.pool.GetString(r.metadata[0].values[0]), "v");
    ASSERT_EQ(r.scripts.size(), 1u);
    ASSERT_EQ(r.scripts[0].traits.size(), 2u);
    // The kind is kept as the raw byte with its attribute bits; code that wants the bare kind must
    // mask it.
    EXPECT_EQ(r.scripts[0].traits[1].kind, 0x21);
    EXPECT_TRUE(r.ParseError().empty());
}

TEST(AbcReader, FormatEdgesReadAsTheFormatSays) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> tables;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*check)(const CAbcReader&);
    };
    const Case cases[] = {
        {"pool counts 0 and 1 leave the default entry",
         {0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0},
         [](const CAbcReader& r) {
             // A pool count of n means n - 1 stored entries, because entry 0 is implied. Counts 0
             // and 1 therefore both give a pool of size 1 and consume no entry bytes.
             EXPECT_EQ(r.pool.ints.size(), 1u);
             EXPECT_EQ(r.pool.uints.size(), 1u);
             EXPECT_EQ(r.pool.doubles.size(), 1u);
             EXPECT_EQ(r.pool.strings.size(), 1u);
             EXPECT_EQ(r.pool.multinames.size(), 1u);
         }},
        {"a five-byte int reads back negative",
         {2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [](const CAbcReader& r) {
             ASSERT_EQ(r.pool.ints.size(), 2u);
             // Four bytes of 0xFF supply 28 one bits and 0x0F supplies the last four, giving
             // 0xFFFFFFFF, which is -1 as a signed 32-bit value.
             EXPECT_EQ(r.pool.ints[1], -1);
         }},
        {"names flag without parameters reads no names",
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x80, 0, 0, 0, 0},
         [](const CAbcReader& r) {
             ASSERT_EQ(r.methods.size(), 1u);
             // Flag 0x80 announces parameter names, one per parameter. With no parameters nothing
             // may be read, or the metadata count that follows would be taken for a name.
             EXPECT_TRUE(r.methods[0].paramNames.empty());
             EXPECT_TRUE(r.ParseError().empty());
         }},
        {"a slot without a value has no value kind byte",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0},
         [](const CAbcReader& r) {
             ASSERT_EQ(r.scripts.size(), 1u);
             ASSERT_EQ(r.scripts[0].traits.size(), 2u);
             // The first trait ends at its value index 0. Reading a kind byte there would shift
             // the second trait by one, so its kind would come out as 0 instead of 3.
             EXPECT_EQ(r.scripts[0].traits[1].kind, 3);
             EXPECT_TRUE(r.ParseError().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAbcReader r = Read(BlockWith(c.tables));
        // The result is not tested here; the checks look at the tables, and those where a misread
        // would shift later bytes also want an empty error.
        r.Parse();
        c.check(r);
    }
}

TEST(AbcReader, StringsConvertFromUtf8FromVersion6) {
    Assembler a;
    a.String("caf\xC3\xA9");
    // 0xE9 opens a three-byte UTF-8 sequence, but "t" is no continuation byte, so this string
    // cannot be decoded.
    a.String("\xE9t\xE9");
    // Both readers get the same bytes, so a difference between them can come from the version
    // alone.
    const std::vector<std::uint8_t> block = a.Build();
    CAbcReader v5 = Read(block, 5);
    CAbcReader v9 = Read(block, 9);
    ASSERT_TRUE(v5.Parse());
    ASSERT_TRUE(v9.Parse());
    EXPECT_EQ(v5.pool.strings[1], "caf\xC3\xA9");
    EXPECT_EQ(v9.pool.strings[1], "caf\xC3\xA9");
    // Bytes that are not UTF-8 stay as they are.
    EXPECT_EQ(v9.pool.strings[2], "\xE9t\xE9");
}

TEST(AbcReader, CountsBeyondTheBlockStopReadingWithoutAllocating) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> tables;
        const char* error;
    };
    // Counts are variable-length numbers, seven bits a byte, low bits first: 0x90 0x4E is 16 + 78
    // * 128 = 10000 strings, and 0xFF 0x01 is a length of 255 with one byte left. The double
    // pool's count of 2 promises one entry of eight bytes where three remain.
    const Case cases[] = {
        {"an int pool of 0xFFFFFFF0 entries", {0xF0, 0xFF, 0xFF, 0xFF, 0x0F}, "integer pool count"},
        {"a string pool larger than the block", {0, 0, 0, 0x90, 0x4E, 1, 'a'}, "string pool count"},
        {"a string longer than the block", {0, 0, 0, 2, 0xFF, 0x01, 'a'}, "string runs past"},
        {"a method count of a billion", {0, 0, 0, 0, 0, 0, 0, 0x80, 0x94, 0xEB, 0xDC, 0x03}, "method info count"},
        {"a body whose code runs past the end",
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 100, 0x47, 0, 0},
         "code runs past"},
        {"a block cut inside the pools", {3, 1, 2}, "ends inside"},
        {"a double pool cut short", {0, 0, 2, 0, 0, 0}, "double pool count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAbcReader r = Read(BlockWith(c.tables));
        EXPECT_FALSE(r.Parse());
        EXPECT_NE(r.ParseError().find(c.error), std::string::npos) << r.ParseError();
        EXPECT_NE(r.StopComment().find("// reading stopped at byte "), std::string::npos);
        // The stop may lie at the end of the block but not beyond it.
        EXPECT_LE(r.ParseErrorOffset(), static_cast<std::uint32_t>(r.GetLength()));
    }
}

TEST(AbcReader, ShortHeadersFailCleanly) {
    // The four blocks end at successive places in the header: before anything, inside the flags,
    // in a name without its terminator, and after an empty name halfway through the minor version.
    for (const std::vector<std::uint8_t>& block :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{1, 0}, std::vector<std::uint8_t>{1, 0, 0, 0, 'a', 'b'},
          std::vector<std::uint8_t>{1, 0, 0, 0, 0, 16}}) {
        CAbcReader r = Read(block);
        EXPECT_FALSE(r.Parse());
        EXPECT_FALSE(r.ParseError().empty());
    }
}

TEST(AbcReader, TablesReadBeforeAStopAreKept) {
    Assembler a;
    a.String("kept");
    std::vector<std::uint8_t> block = a.Build();
    // Cut the block after its string pool: the namespace count is missing.
    const std::size_t cut = 13 + 3 + 1 + 1 + 4;
    // The 13 header bytes are four flags, "test" with its terminator and two 16-bit versions.
    // Three empty pool counts, the string count, the length byte and four letters follow, so 22
    // bytes remain.
    block.resize(cut);
    CAbcReader r = Read(block);
    EXPECT_FALSE(r.Parse());
    ASSERT_EQ(r.pool.strings.size(), 2u);
    EXPECT_EQ(r.pool.strings[1], "kept");
}

TEST(AbcReader, LookupsOutsideThePoolsGiveDefaults) {
    Assembler a;
    a.QName("x");
    CAbcReader r = Read(a.Build());
    ASSERT_TRUE(r.Parse());
    EXPECT_EQ(r.pool.GetString(999), "");
    EXPECT_EQ(r.pool.GetNamespaceName(999), "");
    EXPECT_EQ(r.pool.MultinameToString(999), "");
    EXPECT_EQ(r.pool.GetInt(999), 0);
    EXPECT_EQ(r.pool.GetDouble(999), 0.0);
    EXPECT_EQ(r.pool.NamespaceSetToString(999), "");
    // Kind 0x01 asks for a string, so a missing entry still prints as a quoted empty literal, not
    // as nothing.
    EXPECT_EQ(r.pool.ConstantText(999, 0x01), "\"\"");
    // The block holds no methods at all, so even index 0 is out of range.
    EXPECT_EQ(r.GetMethodInfo(0), nullptr);
    EXPECT_EQ(r.GetClass(5), nullptr);
}

TEST(AbcReader, ConstantTexts) {
    Assembler a;
    const std::uint32_t s = a.String("a\"b");
    const std::uint32_t i = a.Int(-3);
    // Above the signed 32-bit maximum: printed as an int it would come out as -294967296.
    const std::uint32_t u = a.Uint(4000000000u);
    const std::uint32_t d = a.Double(0.1);
    const std::uint32_t ns = a.Namespace(0x16, "flash.display");
    const std::uint32_t q = a.QName("Sprite", "flash.display");
    CAbcReader r = Read(a.Build());
    ASSERT_TRUE(r.Parse());
    EXPECT_EQ(r.pool.ConstantText(s, 0x01), "\"a\\\"b\"");
    EXPECT_EQ(r.pool.ConstantText(i, 0x03), "-3");
    EXPECT_EQ(r.pool.ConstantText(u, 0x04), "4000000000");
    EXPECT_EQ(r.pool.ConstantText(d, 0x06), "0.1");
    EXPECT_EQ(r.pool.ConstantText(ns, 0x16), "flash.display");
    // For false, true and null the kind byte is the whole value and the index plays no part.
    EXPECT_EQ(r.pool.ConstantText(0, 0x0A), "false");
    EXPECT_EQ(r.pool.ConstantText(0, 0x0B), "true");
    EXPECT_EQ(r.pool.ConstantText(0, 0x0C), "null");
    EXPECT_EQ(r.pool.ConstantText(q, 0x07), "flash.display::Sprite");
    // Kinds 0x00 and 0x40 give empty text although the index itself is valid.
    EXPECT_EQ(r.pool.ConstantText(q, 0x00), "");
    EXPECT_EQ(r.pool.ConstantText(q, 0x40), "");
    EXPECT_EQ(r.pool.GetAccessPrefix(q), "public ");
}

TEST(AbcReader, TypeApplicationsNameTheirParameters) {
    Assembler a;
    const std::uint32_t vector = a.QName("Vector", "__AS3__.vec");
    const std::uint32_t ofInt = a.Multiname(0x1D, vector, a.QName("int"));
    const std::uint32_t nested = a.Multiname(0x1D, vector, ofInt);
    // An application of itself, as a damaged block may hold.
    const std::uint32_t self = static_cast<std::uint32_t>(a.multinames.size() + 1);
    // Base and parameter both point back at this entry, so unlimited expansion would never end and
    // would double at each level. The size check at the end of the test needs the expansion to be
    // cut short.
    a.Multiname(0x1D, self, self);
    a.String("after");
    CAbcReader r = Read(a.Build());
    ASSERT_TRUE(r.Parse()) << r.ParseError();
    EXPECT_EQ(r.pool.MultinameToString(ofInt), "__AS3__.vec::Vector.<int>");
    EXPECT_EQ(r.pool.MultinameToString(nested), "__AS3__.vec::Vector.<__AS3__.vec::Vector.<int>>");
    // The name text drops the package inside the parameter as well, while the qualifier below is
    // that of the outermost base type.
    EXPECT_EQ(r.pool.MultinameNameText(nested), "Vector.<Vector.<int>>");
    EXPECT_EQ(r.pool.MultinameQualifier(nested), "__AS3__.vec");
    EXPECT_LT(r.pool.MultinameToString(self).size(), 100u);
}
