// The C interface: result conventions, the three tables, the callbacks and the formats
// of the byte-code buffers.

#include "Halvix/halvix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "halvix_test_util.h"
#include "support/decimal_comma.h"

using namespace halvix_test;

namespace {

// The process id in the name keeps test programs running side by side from sharing a file, while a
// second call with the same name in one program overwrites the first file. The stream is a
// temporary that closes at the end of its statement, so the text is on disk before the path is
// returned.
std::string WriteTemp(const std::string& name, const std::string& text) {
  auto path = std::filesystem::temp_directory_path() / ("halvix_api_" + std::to_string(getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

TEST(HalvixApi, ScriptRunThroughTheTables) {
  // As in Compile, the third argument is the check level and the fourth the player version. The
  // script names no scene, class or include, so the callbacks can be null.
  Initialize(3, 2, 2, 7, nullptr, nullptr, nullptr, nullptr, nullptr);
  int origin = 0;
  std::string path = WriteTemp("ok.as", "trace(\"x\");");
  // The rest of the test works on the node this call adds, so a failure has to end it here. The
  // address of origin comes back unchanged in node->origin.
  ASSERT_EQ(GetAST(2, path.c_str(), nullptr, nullptr, &origin, -1), 0);
  EXPECT_EQ(GetErrorTableSize(), 0u);
  HalvixActionNode* node = GetFirstActionTableNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(GetActionTableSize(), 1u);
  EXPECT_EQ(node->parseState, 2);
  EXPECT_EQ(node->bytecodeState, 0);
  EXPECT_EQ(node->origin, &origin);
  EXPECT_EQ(node->next, nullptr);
  // The steps run in the order parse, symbol table, byte code, and each sets its own state field
  // to 2; bytecodeState is still 0 after the parse.
  EXPECT_EQ(GetActionSymbolTable(node), 0);
  EXPECT_EQ(node->symbolState, 2);
  EXPECT_EQ(GetActionBytecode(node), 0);
  EXPECT_EQ(node->bytecodeState, 2);
  ASSERT_NE(node->bytecode, nullptr);
  // The copy goes by length, because the code itself holds zero bytes. It is taken before
  // Uninitialize, which empties the tables.
  std::vector<uint8_t> code(node->bytecode->code, node->bytecode->code + node->bytecode->length);
  EXPECT_EQ(Hex(code), "88 04 00 01 00 78 00 96 02 00 08 00 26 00");
  EXPECT_EQ(GetFirstClassTableNode(), nullptr);
  Uninitialize();
  EXPECT_EQ(GetFirstActionTableNode(), nullptr);
}

// Numbers in a script read with a decimal point under a decimal comma too:
// each script compiles to the byte code it has in the C locale, which holds
// its numbers (doubles as SWF pushes them: the high word first, each little
// endian; texts with their zero).
TEST(HalvixApi, NumbersCompileAlikeUnderADecimalComma) {
  const struct {
    const char* what;
    const char* source;
    // Byte runs the C locale code must hold. For example 1.5 is 3FF80000 00000000 as a double, so
    // after the type byte 06 come 00 00 F8 3F and then four zero bytes. The property name row
    // starts with the zero that ends the text before it, so the match begins exactly at "1.5".
    std::vector<const char*> holds;
  } rows[] = {
      {"reals in traces",
       "var a = 1.5; trace(\"a=\" + a); trace(\"b=\" + (0.25 * 4)); trace(\"c=\" + (2.75 + 1));",
       {"06 00 00 F8 3F 00 00 00 00", "06 00 00 D0 3F 00 00 00 00", "06 00 00 06 40 00 00 00 00"}},
      {"a real with an exponent and one without its leading zero", "x = 1.25e1 + .5;",
       {"06 00 00 29 40 00 00 00 00", "06 00 00 E0 3F 00 00 00 00"}},
      {"a real as a property name", "o = {1.5: 1, 2: 2};", {"00 31 2E 35 00"}},
  };
  // Filled in row order, so golden[i] belongs to rows[i]. A failed ASSERT in the first loop leaves
  // the test, so the second loop finds an entry for each row.
  std::vector<std::string> golden;
  for (const auto& row : rows) {
    const Compiled compiled = Compile(2, row.source);
    ASSERT_EQ(compiled.result, 0) << row.what;
    golden.push_back(Hex(compiled.code));
    // Without this check, two compiles that were wrong in the same way would still compare equal
    // below.
    for (const char* bytes : row.holds)
      EXPECT_NE(golden.back().find(bytes), std::string::npos) << row.what << ": " << bytes << " in " << golden.back();
  }
  // The golden code has to be made above this line. C library conversions such as strtod take the
  // decimal point from the locale, so under a comma a reader built on them would stop at the point
  // in 1.5 and give 1.
  TESSEL_UNDER_DECIMAL_COMMA(comma);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Compiled compiled = Compile(2, rows[i].source);
    EXPECT_EQ(compiled.result, 0) << rows[i].what;
    EXPECT_EQ(Hex(compiled.code), golden[i]) << rows[i].what << ", under a decimal comma";
  }
}

TEST(HalvixApi, ErrorsArePositiveResultsWithLines) {
  Initialize(3, 2, 2, 7, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::string path = WriteTemp("bad.as", "var a = 1;\nvar b = (a;\n");
  EXPECT_GT(GetAST(2, path.c_str(), nullptr, nullptr, nullptr, -1), 0);
  ASSERT_EQ(GetErrorTableSize(), 1u);
  HalvixErrorNode* e = GetFirstErrorTableNode();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 2);
  EXPECT_STREQ(e->message, "')' expected, found ';'.");
  EXPECT_EQ(e->next, nullptr);
  EXPECT_EQ(GetFirstActionTableNode(), nullptr);  // a script with errors gives no node
  // A file that cannot be opened and, below, a script kind of 9 are reported like a syntax error,
  // with a positive result.
  EXPECT_GT(GetAST(2, "/nonexistent/x.as", nullptr, nullptr, nullptr, -1), 0);
  EXPECT_GT(GetAST(9, path.c_str(), nullptr, nullptr, nullptr, -1), 0);
  Uninitialize();
}

TEST(HalvixApi, ScriptKindsAcceptOnlyTheirHandlers) {
  struct Case {
    int kind;
    const char* source;
    const char* message;
  };
  // Kind 2 refuses both sorts of handler, kind 3 takes on but not onClipEvent, and kind 1 takes
  // both, so its rows fail on the event name instead. Kind 3 also refuses statements outside a
  // handler.
  const Case cases[] = {
      {2, "on (press) { }", "Mouse events are permitted only for button instances."},
      {2, "onClipEvent (load) { }", "Clip events are permitted only for movie clip instances."},
      {3, "onClipEvent (load) { }", "Clip events are permitted only for movie clip instances."},
      {3, "trace(1);", "Statement must appear within on/onClipEvent handler."},
      {1, "on (sneeze) { }", "Invalid mouse event 'sneeze'."},
      {1, "onClipEvent (press) { }", "Invalid clip event 'press'."},
      {3, "on (keyPress \"<Nope>\") { }", "Invalid key code '<Nope>'."},
      {2, "class A {}", "Classes may only be defined in external ActionScript 2.0 class scripts."},
  };
  for (const Case& c : cases) {
    Compiled r = Compile(c.kind, c.source);
    EXPECT_GT(r.result, 0) << c.source;
    // An empty list has to end the test here, since the next line reads element 0.
    ASSERT_FALSE(r.errors.empty()) << c.source;
    EXPECT_EQ(r.errors[0].message, c.message) << c.source;
    EXPECT_TRUE(r.code.empty());
  }
}

TEST(HalvixApi, HandlerBuffersUseTheFlatRecordForms) {
  // Button: u16 size (code + 2), u16 condition word, code.
  Compiled button = Compile(3, "on (release) { stop(); }\non (keyPress \"<Left>\") { play(); }");
  ASSERT_EQ(button.result, 0);
  // The first record has size 4, which is 2 for the condition word 0x0008 and 2 for the code 07
  // 00. In the second the key is part of the condition word 0x0200, so no key byte stands before
  // the code 06 00.
  EXPECT_EQ(Hex(button.code), "04 00 08 00 07 00 04 00 00 02 06 00");
  // Clip: u32 flags, u32 size (+1 with a key), key code, code.
  Compiled clip = Compile(1, "onClipEvent (enterFrame) { stop(); }\non (keyPress \"a\") { play(); }");
  ASSERT_EQ(clip.result, 0);
  // The first record has size 2 for the code 07 00. The second has size 3, because the key byte
  // 61, the letter a, is counted with the code 06 00. The buffer ends without a closing zero
  // record; MakeMovie adds one when it builds a movie.
  EXPECT_EQ(Hex(clip.code), "02 00 00 00 02 00 00 00 07 00 00 00 02 00 03 00 00 00 61 06 00");
  Compiled both = Compile(3, "on (press, dragOver) { }");
  // Two events in one handler share a record and a condition word. The empty body still leaves the
  // ending 00, so the size is 1 + 2 = 3.
  EXPECT_EQ(Hex(both.code), "03 00 A4 00 00");
}

TEST(HalvixApi, EmptyScriptGivesNoByteCode) {
  // Compile copies code only when its length is above zero, so a node without byte code and one
  // with a length of zero both show up here as empty.
  Compiled r = Compile(2, "// nothing here\n");
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.code.empty());
}

TEST(HalvixApi, ClassesResolveThroughTheCallbackInDependencyOrder) {
  // The script names only a.Derived, and a.Base is reached through the import in that class.
  // Unused is on offer to the callback but named nowhere, so it must not be loaded.
  std::map<std::string, std::string> classes = {
      {"a.Base", "class a.Base { function hello() { return 1; } }"},
      {"a.Derived", "import a.Base;\nclass a.Derived extends Base { }"},
      {"Unused", "class Unused { }"},
  };
  Compiled r = Compile(2, "var d:a.Derived = new a.Derived();", classes);
  ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
  // Compile lists classes in table order. The superclass must come first, because the code of
  // a.Derived needs a.Base to be defined when it runs.
  ASSERT_EQ(r.classes.size(), 2u);
  EXPECT_EQ(r.classes[0].first, "a.Base");
  EXPECT_EQ(r.classes[1].first, "a.Derived");

  // The script is empty, so the class can get into the table only through the list of linked
  // classes.
  Compiled linked = Compile(2, "", classes, {}, {"Unused"});
  ASSERT_EQ(linked.classes.size(), 1u);
  EXPECT_EQ(linked.classes[0].first, "Unused");
}

TEST(HalvixApi, ClassErrorsAreReported) {
  struct Case {
    const char* script;
    std::map<std::string, std::string> classes;
    const char* message;
    int line;
  };
  const Case cases[] = {
      {"var x:Missing;", {}, "The class or interface 'Missing' could not be loaded.", 1},
      {"import p.Q;\n", {{"p.Q", "\nclass p.Other { }"}},
       "The class 'p.Other' needs to be defined in a file whose relative path is 'p/Other.as'.", 2},
      {"var x:C;", {{"C", "class C implements I { }"}, {"I", "interface I { function f():Void; }"}},
       "The class must implement method 'f' from interface 'I'.", 1},
      {"var x:C;", {{"C", "class C extends I { }"}, {"I", "interface I { }"}},
       "A class may not extend an interface; use 'implements'.", 1},
      {"var x:C;", {{"C", "class C {\n var v = [f()];\n}"}},
       "A class's instance variables may only be initialized to compile-time constant expressions.", 2},
      {"var x:C;", {{"C", "class C {\n var v;\n static function s() { return v; }\n}"}},
       "Instance variables cannot be accessed in static functions.", 3},
      {"var x:C;", {{"C", "class C { }\nclass D { }"}},
       "Only one class or interface can be defined per ActionScript 2.0 .as file.", 2},
      {"var c:C = new C();\n\nc.nope = 1;", {{"C", "class C { }"}}, "There is no property with the name 'nope'.", 3},
      {"function f(c:C) {\n c.run();\n}", {{"C", "class C { }"}}, "There is no method with the name 'run'.", 2},
      {"var c:C;\ntrace(c.secret);", {{"C", "class C { private var secret; }"}},
       "The member is private and cannot be accessed.", 2},
      {"import p.K;\nK.make();\nK.gone();", {{"p.K", "class p.K { static function make() {} }"}},
       "There is no method with the name 'gone'.", 3},
      {"var c:C;", {{"C", "class C {\n function f() {}\n var f;\n}"}},
       "The same member name may not be repeated more than once.", 3},
      {"var c:C;", {{"C", "class C {\n function get p() { return 1; }\n function set p(v) {}\n function p() {}\n}"}},
       "The same member name may not be repeated more than once.", 4},
      {"var i:I;", {{"I", "interface I {\n function f() { }\n}"}}, "Interface methods cannot have a body.", 2},
      {"var d:D;\nd.missing++;", {{"C", "class C { var here; }"}, {"D", "class D extends C { }"}},
       "There is no property with the name 'missing'.", 2},
  };
  for (const Case& c : cases) {
    Compiled r = Compile(2, c.script, c.classes);
    EXPECT_GT(r.result, 0) << c.message;
    ASSERT_FALSE(r.errors.empty()) << c.message;
    // Compile gathers errors call by call, the script's parse first, then classes, symbol tables
    // and byte code. Just the first is compared, so follow-up errors do not matter.
    EXPECT_EQ(r.errors[0].message, c.message);
    EXPECT_EQ(r.errors[0].line, c.line) << c.message;
  }
}

// Calls, assignments and returns are checked where the compiler knows the types; check
// level 0 accepts every one of these scripts.
TEST(HalvixApi, TypeChecksOfCallsAssignmentsAndSignatures) {
  struct Case {
    const char* script;
    std::map<std::string, std::string> classes;
    const char* message;
    int line;
  };
  // The class shared by many rows, with one typed field, a typed constructor, a typed method and a
  // method with a return type. The loops below name their row k because c is this map.
  const std::map<std::string, std::string> c = {
      {"C", "class C {\n var label:String;\n function C(a:String) {}\n function run(n:Number) {}\n"
            " function name():String { return label; }\n}"}};
  const Case cases[] = {
      {"import p.K;\nK.make(1, \"a\", 3);", {{"p.K", "class p.K { static function make(a:Number, b:String) {} }"}},
       "Wrong number of parameters; make requires at most 2.", 2},
      {"var c:C = new C(\"a\");\nc.run(\"x\");", c,
       "Type mismatch in parameter 1 of run: found String where Number is required.", 2},
      {"var c:C = new C(\"a\");\nc.run(1, 2);", c, "Wrong number of parameters; run requires at most 1.", 2},
      {"\nvar c:C = new C(1);", c, "Type mismatch in parameter 1 of C: found Number where String is required.", 2},
      {"var c:C = new C(\"a\", 2);", c, "Wrong number of parameters; C requires at most 1.", 1},
      {"function f(n:Number) {}\nf(true);", {},
       "Type mismatch in parameter 1 of f: found Boolean where Number is required.", 2},
      {"function f(n:Number, m) {}\n\nf(1, 2, 3);", {}, "Wrong number of parameters; f requires at most 2.", 3},
      {"var s:String = \"a\";\nvar n:Number = s;", {},
       "Type mismatch in assignment statement: found String where Number is required.", 2},
      {"var c:C = new C(\"a\");\nvar n:Number = c.label;", c,
       "Type mismatch in assignment statement: found String where Number is required.", 2},
      {"var c:C = new C(\"a\");\nc.label = 5;", c,
       "Type mismatch in assignment statement: found Number where String is required.", 2},
      {"var c:C = new C(\"a\");\nvar n:Number = c.name();", c,
       "Type mismatch in assignment statement: found String where Number is required.", 2},
      {"var d:D = new C(\"a\");", {{"C", c.at("C")}, {"D", "class D { }"}},
       "Type mismatch in assignment statement: found C where D is required.", 1},
      {"function f(c:C):Number {\n return c.label;\n}", c,
       "The expression returned must match the function's return type.", 2},
      {"var s:String;\nvar b:Boolean;\ns = b;", {},
       "Type mismatch in assignment statement: found Boolean where String is required.", 3},
      {"var c:C;", {{"C", "class C {\n function a(n:Number) {}\n function b() { a(\"s\"); }\n}"}},
       "Type mismatch in parameter 1 of a: found String where Number is required.", 3},
      {"var c:C;", {{"C", "class C implements I {\n function f(a) {}\n}"}, {"I", "interface I { function f():Void; }"}},
       "The method 'f' must take 0 parameters as in interface 'I'.", 2},
      {"var d:D;", {{"C", "class C { function run(a) {} }"}, {"D", "class D extends C {\n\n function run(a, b) {}\n}"}},
       "The method 'run' overrides a method of 'C' and must take 1 parameter.", 3},
  };
  for (const Case& k : cases) {
    Compiled r = Compile(2, k.script, k.classes);
    EXPECT_GT(r.result, 0) << k.message;
    ASSERT_FALSE(r.errors.empty()) << k.message;
    EXPECT_EQ(r.errors[0].message, k.message);
    EXPECT_EQ(r.errors[0].line, k.line) << k.message;
    // The file with the error produces no byte code: the script, or one of the classes.
    EXPECT_TRUE(r.code.empty() || r.classes.size() < k.classes.size()) << k.message;
    // The last two arguments are player version 8 and check level 0. A result of 0 here shows that
    // the row was refused above by the type checks and not by its syntax or a class that failed to
    // load.
    Compiled off = Compile(2, k.script, k.classes, {}, {}, 8, 0);
    EXPECT_EQ(off.result, 0) << k.message << ": " << (off.errors.empty() ? "" : off.errors[0].message);
  }
  // What the checks let through: ancestors and interfaces, untyped functions, classes that
  // may derive from player classes, and values of unknown type.
  const Case accepted[] = {
      {"var s:S = new T();", {{"S", "class S { }"}, {"T", "class T extends S { }"}}, "", 0},
      {"var i:I = new C();", {{"C", "class C implements I { function f(a) {} }"}, {"I", "interface I { function f(x); }"}},
       "", 0},
      {"function g(a, b) {}\ng(1); g(1, 2, 3);", {}, "", 0},
      {"var m:MovieClip = new Clip(); var o:Object = new Clip(); var n:Number = o.x;",
       {{"Clip", "class Clip extends MovieClip { }"}}, "", 0},
      {"var n:Number = _root.count; var s:String = String(n); var t:String = n.toString();", {}, "", 0},
      {"var c:C = new C(\"a\"); var s:String = c.name(); c.run(n); c.run(c.label.length);", c, "", 0},
      // Trailing parameters may be left out.
      {"var c:C = new C(); c.run(); function f(a:Number, b:String) {} f(1);", c, "", 0},
  };
  for (const Case& k : accepted) {
    Compiled r = Compile(2, k.script, k.classes);
    // The accepted rows leave message and line blank, so the script itself identifies a failing
    // row.
    EXPECT_EQ(r.result, 0) << k.script << ": " << (r.errors.empty() ? "" : r.errors[0].message);
  }
}

TEST(HalvixApi, MembersOfOpenClassesAreNotChecked) {
  // Dyn is open by its own keyword, Sub by inheriting from Dyn, and Clip through MovieClip, so x,
  // y and _x need no declaration. Class C adds that a private member may be read through another
  // instance, as in o.p, as long as the code stands inside the class.
  const std::map<std::string, std::string> classes = {
      {"Dyn", "dynamic class Dyn { }"},
      {"Clip", "class Clip extends MovieClip { }"},
      {"Sub", "class Sub extends Dyn { }"},
      {"C", "class C { private var p; var q; function use(o:C) { return o.p; } }"},
  };
  Compiled r = Compile(2, "var a:Dyn; a.x = 1; var b:Clip; b._x = 2; var s:Sub; s.y = 3; var c:C; c.q = 4;", classes);
  EXPECT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
}

TEST(HalvixApi, UnresolvedLinkedClassIsReportedByTheNextCall) {
  // The script has no fault of its own, and Compile does not look at what AddClassToClassTable
  // returns. The error can therefore reach r only through a later call whose result goes to
  // Collect.
  Compiled r = Compile(2, "trace(1);", {}, {}, {"no.Such"});
  EXPECT_GT(r.result, 0);
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors[0].message, "The class or interface 'no.Such' could not be loaded.");
}

TEST(HalvixApi, IncludesResolveThroughTheCallback) {
  // The include callback looks up the path exactly as the directive spells it, so the map key must
  // be the same text.
  Compiled r = Compile(2, "#include \"lib.as\"\ntrace(twice(2));", {}, {{"lib.as", "function twice(x) { return 2 * x; }"}});
  EXPECT_EQ(r.result, 0);
  EXPECT_FALSE(r.code.empty());
  Compiled missing = Compile(2, "\n#include \"none.as\"");
  ASSERT_FALSE(missing.errors.empty());
  EXPECT_EQ(missing.errors[0].line, 2);
  EXPECT_EQ(missing.errors[0].message, "The included file 'none.as' could not be found.");
}

TEST(HalvixApi, ClassRegistrationGoldenBytes) {
  // A package, a field with a start value and a method are enough to reach each part of the
  // registration code. The pool's length 2C is 44: 2 bytes for the count of names and 42 for the
  // seven names with their zeros. Renaming anything here changes that length as well as the bytes
  // of the name.
  Compiled r = Compile(2, "var p:pk.P;", {{"pk.P", "class pk.P { var n:Number = 1; function f() { return n; } }"}});
  ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
  ASSERT_EQ(r.classes.size(), 1u);
  // Pool: _global pk P n prototype f ASSetPropFlags.
  // if (!_global.pk) _global.pk = {};
  // if (!_global.pk.P) {
  //   _global.pk.P = r1 = function () {};      (this preloaded in r1, 6 registers)
  //   r2 = r1.prototype; r2.n = 1; r2.f = function () { return this.n; };
  //   ASSetPropFlags(r2, null, 1);
  // }
  EXPECT_EQ(Hex(r.classes[0].second),
            "88 2C 00 07 00 5F 67 6C 6F 62 61 6C 00 70 6B 00 50 00 6E 00 70 72 6F 74 6F 74 79 70 65 00 66 00 "
            "41 53 53 65 74 50 72 6F 70 46 6C 61 67 73 00 "
            "96 02 00 08 00 1C 96 02 00 08 01 4E 9D 02 00 12 00 "
            "96 02 00 08 00 1C 96 07 00 08 01 07 00 00 00 00 43 4F "
            "96 02 00 08 00 1C 96 02 00 08 01 4E 96 02 00 08 02 4E 9D 02 00 6B 00 "
            "96 02 00 08 00 1C 96 02 00 08 01 4E 96 02 00 08 02 "
            "8E 08 00 00 00 00 06 29 00 00 00 87 01 00 01 4F "
            "96 04 00 04 01 08 04 4E 87 01 00 02 17 "
            "96 09 00 04 02 08 03 07 01 00 00 00 4F "
            "96 04 00 04 02 08 05 8E 08 00 00 00 00 06 29 00 09 00 96 04 00 04 01 08 03 4E 3E 4F "
            "96 0F 00 07 01 00 00 00 02 04 02 07 03 00 00 00 08 06 3D 17 00");
}

}  // namespace

namespace {

TEST(HalvixApi, Player6SubclassPrototypeIsAnInstanceOfItsSuperclass) {
  // Player 6 has no Extends action: _global.B.prototype = r2 = new A(), so A's
  // constructor runs when B is defined, as the movies of that player expect.
  struct Case {
    const char* superclass;
    const char* code;  // the prototype's set-up, after the constructor is stored
  };
  const Case cases[] = {
      // Pool: _global B super prototype A ...; push _global.B, "prototype", 0, "A"; NewObject.
      {"class A { function A() {} }",
       "96 02 00 08 00 1C 96 02 00 08 01 4E 96 09 00 08 03 07 00 00 00 00 08 04 40 87 01 00 02 4F"},
      // Pool: _global B super prototype a b A ...; push 0, _global.a.b, "A"; NewMethod.
      {"class a.b.A { function A() {} }",
       "96 02 00 08 00 1C 96 02 00 08 01 4E 96 09 00 08 03 07 00 00 00 00 08 00 1C 96 02 00 08 04 4E 96 02 00 08 05 "
       "4E 96 02 00 08 06 53 87 01 00 02 4F"},
  };
  for (const Case& c : cases) {
    // Takes the name from the class text: "class " is 6 characters long, and the name runs to the
    // next space. In "class a.b.A { ..." that space is at 11, so 11 - 6 = 5 characters give
    // "a.b.A". The rows must keep one space after class and one after the name.
    const std::string superName = std::string(c.superclass).substr(6, std::string(c.superclass).find(' ', 6) - 6);
    Compiled r = Compile(2, "var b = new B();", {{"B", "class B extends " + superName + " { }"}, {superName, c.superclass}},
                         {}, {}, 6);
    ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
    // The superclass comes first in the table, so element 1 below is B.
    ASSERT_EQ(r.classes.size(), 2u);
    const std::string code = Hex(r.classes[1].second);
    EXPECT_NE(code.find(c.code), std::string::npos) << superName << ": " << code;
    EXPECT_EQ(code.find("5F 5F 70 72 6F 74 6F 5F 5F"), std::string::npos) << "no __proto__ link";
  }
}

TEST(HalvixApi, SetterWithAGetterEndsByReadingThePropertyBack) {
  // set p(v) { trace(v); } ends with return this.__get__p(): CallMethod, Return.
  const auto count = [](const std::string& hex, const std::string& part) {
    // Moving on by one character after a match, and not by the length of the part, counts
    // overlapping matches too.
    std::size_t n = 0;
    for (std::size_t at = hex.find(part); at != std::string::npos; at = hex.find(part, at + 1)) ++n;
    return n;
  };
  for (int player : {6, 8}) {
    for (const bool withGetter : {true, false}) {
      // The static setter q is there in both variants and has no getter, so it must not add a
      // read-back of its own.
      const std::string cls = std::string("class B { ") + (withGetter ? "function get p() { return 1; } " : "") +
                              "function set p(v) { trace(v); } static function set q(v) { } }";
      Compiled r = Compile(2, "var b:B;", {{"B", cls}}, {}, {}, player);
      ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
      ASSERT_EQ(r.classes.size(), 1u);
      const std::string code = Hex(r.classes[0].second);
      EXPECT_EQ(count(code, "5F 5F 67 65 74 5F 5F 70 00"), withGetter ? 1u : 0u) << cls;  // "__get__p" in the pool
      // Hex separates bytes by spaces, so this finds CallMethod directly followed by Return. The
      // getter returns a constant, which needs no call, and so the one match must be the end of
      // the setter of p.
      EXPECT_EQ(count(code, " 52 3E "), withGetter ? 1u : 0u) << player << " " << cls << ": " << code;
    }
  }
}

TEST(HalvixApi, SuperAccessorsCallTheSuperclassesGetterAndSetter) {
  // super.p reads through super.__get__p(), super.p = v writes through super.__set__p(v).
  const std::map<std::string, std::string> classes = {
      {"A", "class A { var q; function get p() { return 1; } function set p(v) { } }"},
      {"B", "class B extends A { function f() { var t = super.p; super.p = t; return super.q; } }"}};
  Compiled r = Compile(2, "var b:B;", classes);
  ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
  ASSERT_EQ(r.classes.size(), 2u);
  const std::string code = Hex(r.classes[1].second);
  // B declares no accessors itself, so these names can be in its code only because of the two uses
  // of super.p.
  EXPECT_NE(code.find("5F 5F 67 65 74 5F 5F 70 00"), std::string::npos) << code;  // "__get__p"
  EXPECT_NE(code.find("5F 5F 73 65 74 5F 5F 70 00"), std::string::npos) << code;  // "__set__p"
}

TEST(HalvixApi, FunctionLiteralInAStaticMethodHasItsOwnThis) {
  Compiled literal = Compile(2, "var m:M;", {{"M", "class M { var x; static function make(o) { o.h = function () { return this.x; }; } }"}});
  // The function literal gets its this from the object it is called on, so the static rule for the
  // method around it does not reach inside. The second compile uses this directly in the static
  // method and is refused.
  EXPECT_EQ(literal.result, 0) << (literal.errors.empty() ? "" : literal.errors[0].message);
  Compiled method = Compile(2, "var m:M;", {{"M", "class M { static function make() { return this; } }"}});
  ASSERT_FALSE(method.errors.empty());
  EXPECT_EQ(method.errors[0].message, "'this' cannot be used in a static function.");
}

TEST(HalvixApi, ClipSubclassCallsItsOwnTimelineMethods) {
  // In a MovieClip subclass stop() is this.stop(): the name goes to the pool for CallMethod.
  Compiled r = Compile(2, "var b:Ball;", {{"Ball", "class Ball extends MovieClip { function halt() { stop(); } }"}});
  ASSERT_EQ(r.result, 0) << (r.errors.empty() ? "" : r.errors[0].message);
  ASSERT_EQ(r.classes.size(), 1u);
  // These bytes are "stop" with its closing zero. The text is needed only for a call by name; an
  // action of its own carries no name, which is what the frame script below relies on.
  EXPECT_NE(Hex(r.classes[0].second).find("73 74 6F 70 00"), std::string::npos);
  // Elsewhere stop() is the Stop action.
  Compiled frame = Compile(2, "function halt() { stop(); }");
  EXPECT_EQ(Hex(frame.code).find("73 74 6F 70 00"), std::string::npos);
}

}  // namespace

namespace {

TEST(HalvixApi, CheckLevelZeroTurnsTypeChecksOff) {
  std::string path = WriteTemp("typed.as", "var n:Number = \"text\";");
  // The third argument, 0, switches the checks off. At level 2 the same statement is an error, as
  // the first row of the next test shows.
  Initialize(3, 2, 0, 7, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetAST(2, path.c_str(), nullptr, nullptr, nullptr, -1), 0);
  HalvixActionNode* node = GetFirstActionTableNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(GetActionSymbolTable(node), 0);
  EXPECT_EQ(GetActionBytecode(node), 0);
  EXPECT_GT(node->bytecode->length, 0u);
  Uninitialize();
}

// A compile run that only parses (a syntax check) sees the errors the code generator
// finds, not only syntax errors.
TEST(HalvixApi, ParsingReportsTheCodeGeneratorsErrors) {
  // A type mismatch, a break outside a loop and a jump to a scene that does not exist. None of
  // them breaks the grammar, so a plain parser would accept all three.
  const std::pair<const char*, int> cases[] = {
      {"var n:Number = \"text\";", 1},
      {"trace(1);\nbreak;", 2},
      {"\n\ngotoAndPlay(\"Nowhere\", 1);", 3},
  };
  for (const auto& [source, line] : cases) {
    std::string path = WriteTemp("check.as", source);
    Initialize(3, 2, 2, 7, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The symbol table and byte code calls are never made in this test, so the error must already
    // come from GetAST.
    EXPECT_EQ(GetAST(2, path.c_str(), nullptr, nullptr, nullptr, -1), 1) << source;
    ASSERT_NE(GetFirstErrorTableNode(), nullptr);
    EXPECT_EQ(GetFirstErrorTableNode()->line, line) << source;
    EXPECT_EQ(GetFirstActionTableNode(), nullptr);
    // Ends each round, so the next row starts again from Initialize with its own tables.
    Uninitialize();
  }
}

}  // namespace

// A class with errors takes down the code of everything that needs it, directly or
// through other classes, and nothing else.
TEST(HalvixApi, CodeThatNeedsAFailedClassIsNotMade) {
  // p.Bad fails by itself and p.User through its field of that type, which it names without the
  // package. p.Fine depends on neither. The file for p.Mismatch declares another class, so it
  // parses but is not the class asked for.
  const std::map<std::string, std::string> classes = {
      {"p.Bad", "class p.Bad {\n  var = ;\n}"},
      {"p.User", "class p.User {\n  var b:Bad;\n}"},
      {"p.Fine", "class p.Fine {\n  function Fine() { trace(1); }\n}"},
      {"p.Mismatch", "class p.Other { }"}};
  Compiled r = Compile(2, "import p.User;\nimport p.Fine;\nvar u = new User();", classes);
  EXPECT_GT(r.result, 0);
  EXPECT_TRUE(r.code.empty());
  // The script needs p.User and so gets no code, yet p.Fine is still compiled although the script
  // that imports it failed.
  ASSERT_EQ(r.classes.size(), 1u);
  EXPECT_EQ(r.classes[0].first, "p.Fine");
  bool named = false;
  // Several errors may be reported for one failed class, so the whole list is searched instead of
  // relying on a position.
  for (const Error& e : r.errors) named = named || e.message.find("'p.Bad'") != std::string::npos;
  EXPECT_TRUE(named);

  Compiled mismatch = Compile(2, "import p.Mismatch;\nvar m = new Mismatch();", classes);
  EXPECT_GT(mismatch.result, 0);
  EXPECT_TRUE(mismatch.code.empty());
  EXPECT_TRUE(mismatch.classes.empty());

  // The same map with the failing classes still in it: a class that nothing names is not loaded
  // and cannot spoil the result.
  Compiled fine = Compile(2, "import p.Fine;\nvar f = new Fine();", classes);
  EXPECT_EQ(fine.result, 0) << (fine.errors.empty() ? "" : fine.errors[0].message);
  EXPECT_FALSE(fine.code.empty());
}

namespace {

// The SWF 4 compiler stored to this and _root as to variables of those names;
// later versions refuse the store, as the language has it.
TEST(HalvixApi, StoreToThisIsAVariableOnlyForSwf4) {
  const char* source = "this = \"a\";\nthis += \"b\";";
  Compiled swf4 = Compile(2, source, {}, {}, {}, 4);
  // The last argument selects version 4. In the code below, this is an ordinary pool text used as
  // a variable name, and += reads the variable with GetVariable before it stores the sum.
  ASSERT_EQ(swf4.result, 0) << (swf4.errors.empty() ? "" : swf4.errors[0].message);
  // Pool {this, a, b}; Push this, a; SetVariable; Push this, this; GetVariable; Push b; Add2; SetVariable.
  EXPECT_EQ(Hex(swf4.code),
            "88 0B 00 03 00 74 68 69 73 00 61 00 62 00 96 04 00 08 00 08 01 1D 96 04 00 08 00 08 00 1C 96 02 00 08 "
            "02 47 1D 00");
  EXPECT_EQ(Compile(2, "_root = \"a\";\n_root += \"b\";", {}, {}, {}, 4).result, 0);
  // The third script puts the store inside a function body, so the rule is not limited to the top
  // level of a script.
  for (const char* later : {source, "_root = \"a\";", "function f() { _root = 1; }"}) {
    for (int version : {5, 6, 7, 8}) {
      Compiled c = Compile(2, later, {}, {}, {}, version);
      EXPECT_NE(c.result, 0) << later << " for version " << version;
      ASSERT_FALSE(c.errors.empty()) << later << " for version " << version;
      EXPECT_EQ(c.errors[0].line, 1);
      EXPECT_EQ(c.errors[0].message, "The left side of an assignment must be a variable or property.");
    }
  }
  // Stores to other names of the timeline's paths and to members named _root stay.
  EXPECT_EQ(Compile(2, "_level0 = 1; o._root = 2; set(\"_root\", 3);", {}, {}, {}, 6).result, 0);
  // Other expressions stay no place to store to, whatever the version.
  Compiled call = Compile(2, "f() = 1;", {}, {}, {}, 4);
  ASSERT_FALSE(call.errors.empty());
  EXPECT_EQ(call.errors[0].message, "The left side of an assignment must be a variable or property.");
}

// Properties given by their numbers, also numbers that name none, as other
// writers' byte code holds them.
TEST(HalvixApi, PropertiesByNumber) {
  // Numbers keep their value and kind: -1 is pushed as the integer FF FF FF FF and 0.5 as a
  // double, without rounding to an index. The second push has length 10 hex, or 16: 2 bytes for
  // the pool text, 9 for the double with its type and 5 for the integer with its type.
  Compiled c = Compile(2, "trace(getProperty(\"/\", -1)); setProperty(\"/\", 0.5, 5); trace(getProperty(\"/\", 2));");
  ASSERT_EQ(c.result, 0) << (c.errors.empty() ? "" : c.errors[0].message);
  EXPECT_EQ(Hex(c.code),
            "88 04 00 01 00 2F 00 96 07 00 08 00 07 FF FF FF FF 22 26 96 10 00 08 00 06 00 00 E0 3F 00 00 00 00 07 "
            "05 00 00 00 23 96 07 00 08 00 07 02 00 00 00 22 26 00");
  // A bare name beginning with an underscore is taken as a property name and must be a known one.
  // The quoted form in the next compile follows the same rule.
  Compiled name = Compile(2, "trace(getProperty(\"/\", _nothing));");
  ASSERT_FALSE(name.errors.empty());
  EXPECT_EQ(name.errors[0].message, "Unknown property name in getProperty.");
  Compiled text = Compile(2, "setProperty(\"/\", \"_nothing\", 1);");
  ASSERT_FALSE(text.errors.empty());
  EXPECT_EQ(text.errors[0].message, "Unknown property name in setProperty.");
  // Any other expression is an index whose value the player reads as the property's number.
  Compiled value = Compile(2, "trace(getProperty(\"/\", eval(\"i\"))); setProperty(\"/\", i + 1, 5);", {}, {}, {}, 5);
  // Both expressions are compiled as ordinary values. An eval of a constant text becomes a
  // GetVariable of that name, so it shares the pool entry i with the variable in the second call.
  ASSERT_EQ(value.result, 0) << (value.errors.empty() ? "" : value.errors[0].message);
  // Pool {/, i}; Push /, i; GetVariable; GetProperty; Trace; Push /, i; GetVariable; Push 1; Add2; Push 5; SetProperty.
  EXPECT_EQ(Hex(value.code),
            "88 06 00 02 00 2F 00 69 00 96 04 00 08 00 08 01 1C 22 26 96 04 00 08 00 08 01 1C 96 05 00 07 01 00 00 00 "
            "47 96 05 00 07 05 00 00 00 23 00");
}

// The earlier compiler let an instance variable start with a new object of
// constant arguments or a value read from a dotted name, set on the prototype.
TEST(HalvixApi, InstanceVariablesStartWithEarlyInitializers) {
  for (const char* init : {"new Array()", "new Array(1, \"a\")", "new mx.Thing()", "Other.prototype.skin", "name"}) {
    // Other and mx.Thing are supplied so that the initializers naming them can be resolved, and a
    // failure points to the initializer.
    const std::map<std::string, std::string> classes = {
        {"C", std::string("class C {\n var v = ") + init + ";\n}"},
        {"Other", "class Other { }"}, {"mx.Thing", "class mx.Thing { }"}};
    Compiled c = Compile(2, "var c:C = new C();", classes);
    EXPECT_EQ(c.result, 0) << init << ": " << (c.errors.empty() ? "" : c.errors[0].message);
  }
  // A function call is refused on its own, as an argument of new and inside an array, and so is
  // arithmetic on a variable. The bare name accepted above becomes an error once something is
  // added to it.
  for (const char* init : {"new Array(f())", "[f()]", "f()", "a + 1"}) {
    Compiled c = Compile(2, "var c:C;", {{"C", std::string("class C {\n var v = ") + init + ";\n}"}});
    ASSERT_FALSE(c.errors.empty()) << init;
    EXPECT_EQ(c.errors[0].message,
              "A class's instance variables may only be initialized to compile-time constant expressions.")
        << init;
    EXPECT_EQ(c.errors[0].line, 2) << init;
  }
}

}  // namespace
