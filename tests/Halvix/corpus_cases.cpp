/*
 * Holds a fixed table of small scripts, paired with the output they must give, and a test that
 * tells which of them an older player can run. CorpusMovie compiles the entries in table order
 * into one movie and puts a marker with the entry's name before its block. The runtime test then
 * cuts the player's output at those markers and looks up each list by name. Both steps walk the
 * same table and apply the same player filter, so an entry left out of the movie is also left out
 * of the comparison. The parser test applies no filter and compiles the whole table.
 */
#include "corpus_cases.h"

namespace halvix_test {

// Searches the main source for the three letters anywhere, so an identifier such as "entry" or a
// word in a string literal counts too. The class sources are not searched, and neither is "throw":
// a script that throws is recognised because it also has a "try" around it. The answer covers the
// whole entry. In "registers and scopes" one try in h() keeps its loops and closures out of the
// version 6 movie as well. The answer must stay the same for an entry between building the movie
// and comparing, or a script that never played would be compared with an empty list.
bool NeedsPlayer7(const RunCase& c) { return c.source.find("try") != std::string::npos; }

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its entries, and repeated calls give the same order. Names must be unique, since
// the runtime test collects output in a map keyed by name and two entries with one name would
// share a list. A name is also pasted into a quoted script string, trace("#name"), so it must hold
// no double quote or backslash. Output that starts with "#" or "clip " would be taken for a marker
// or for the clip's own output, so scripts must not trace such text.
const std::vector<RunCase>& Cases() {
  // Fields come in the order name, source, traces, classes by full name, player 6 traces; an empty
  // last field means version 6 must print the same list. Lists are compared exactly, one string
  // for each trace call that runs. Outside raw strings, escapes pass through C++ first and the
  // script compiler second. Some results pin evaluation order: q[i++] += 10 on [5, 6] gives 15,6
  // with i at 1, so the index runs once. Others pin jumps: "continue outer" leaves a for-in, a
  // with and a try, yet finally adds one "f" per pass, turning 02 into 02ff without an "x".
  static const std::vector<RunCase> cases = {
      {"literals", R"(trace("hi"); trace(42); trace(-1.5); trace(true); trace(null); trace(undefined);)",
       {"hi", "42", "-1.5", "true", "null", "undefined"}},
      // A backslash before a character that makes no escape stays in the text.
      {"escapes", R"(trace("a\|b"); trace("\q\0"); trace("\\|"); trace("\"\'" + '\''); trace("\x41\u0042\tc");)",
       {"a\\|b", "\\q\\0", "\\|", "\"''", "AB\tc"}},
      {"arithmetic",
       "trace(1 + 2 * 3); trace((1 + 2) * 3); trace(7 % 3); trace(10 / 4); trace(\"a\" + 1); trace(-(3 - 5));\n"
       "trace(5 & 3); trace(5 | 3); trace(5 ^ 3); trace(1 << 4); trace(-16 >> 2); trace(-1 >>> 28); trace(~5);",
       {"7", "9", "1", "2.5", "a1", "2", "1", "7", "6", "16", "-4", "15", "-6"}},
      {"comparisons",
       "trace(1 < 2); trace(2 <= 1); trace(3 > 2); trace(2 >= 3); trace(1 == \"1\"); trace(1 === \"1\");\n"
       "trace(1 != 2); trace(1 !== 1); trace(!true); trace(typeof 1); trace(typeof \"s\");",
       {"true", "false", "true", "false", "true", "false", "true", "false", "false", "number", "string"}},
      {"logic and conditional",
       "var a = 0; var b = a || \"x\"; trace(b); trace(a && \"y\"); trace(a ? \"t\" : \"f\"); trace(1 ? \"t\" : \"f\");",
       {"x", "0", "f", "t"}},
      {"variables and assignment",
       "var x = 5; x += 3; trace(x); x -= 1; trace(x); x *= 2; trace(x); var y = x++; trace(y); trace(x);\n"
       "var z = ++x; trace(z); x--; --x; trace(x); var s = \"a\"; s += \"b\"; trace(s); var u = (v = 4); trace(u + v);",
       {"8", "7", "14", "14", "15", "16", "14", "ab", "8"}},
      {"objects and arrays",
       "var o = {a: 1, b: \"two\"}; trace(o.a); trace(o[\"b\"]); o.c = 3; o.c += 1; trace(o.c);\n"
       "var arr = [1, 2, 3]; trace(arr.length); trace(arr[1]); arr.push(4); trace(arr.join(\"-\"));\n"
       "arr[0]++; trace(arr[0]); delete o.a; trace(o.a); var i = 0; var q = [5, 6]; q[i++] += 10; trace(q); trace(i);",
       {"1", "two", "4", "3", "2", "1-2-3-4", "2", "undefined", "15,6", "1"}},
      {"control flow",
       "for (var i = 0; i < 3; i++) { if (i == 1) continue; trace(i); }\n"
       "var n = 0; while (true) { n++; if (n > 2) break; } trace(n);\n"
       "do { n--; } while (n > 0); trace(n);\n"
       "outer: for (var a = 0; a < 3; a++) { for (var b = 0; b < 3; b++) { if (b == 1) continue outer; if (a == 2) break outer; trace(a + \":\" + b); } }",
       {"0", "2", "3", "0", "0:0", "1:0"}},
      {"switch",
       "function f(v) { switch (v) { case 1: return \"one\"; case \"2\": return \"two\"; case 3: case 4: return \"3or4\"; default: return \"other\"; } }\n"
       "trace(f(1)); trace(f(\"2\")); trace(f(2)); trace(f(4)); trace(f(9));\n"
       "var r = \"\"; switch (2) { case 1: r += \"a\"; case 2: r += \"b\"; case 3: r += \"c\"; break; case 4: r += \"d\"; } trace(r);\n"
       "switch (5) { default: trace(\"d\"); case 1: trace(\"fall\"); }",
       {"one", "two", "other", "3or4", "other", "bc", "d", "fall"}},
      {"for in",
       "var o = {x: 1}; for (var k in o) trace(k + \"=\" + o[k]);\n"
       "var p = {a: 1, b: 2, c: 3}; var count = 0; for (var k2 in p) { count++; break; } trace(count);\n"
       "var total = 0; for (var m in p) { for (var m2 in p) { total++; break; } } trace(total);",
       {"x=1", "1", "3"}},
      {"functions and closures",
       "function add(a, b) { return a + b; } trace(add(2, 3));\n"
       "function counter() { var c = 0; return function() { c++; return c; }; }\n"
       "var f = counter(); f(); trace(f());\n"
       "var sq = function(x) { return x * x; }; trace(sq(4));\n"
       "function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); } trace(fact(5));\n"
       "function args() { return arguments.length; } trace(args(1, 2, 3));\n"
       "function hoisted() { return later(); function later() { return \"late\"; } } trace(hoisted());",
       {"5", "2", "16", "120", "3", "late"}},
      {"this and methods",
       "var o = {n: 2, get2: function() { return this.n * 2; }}; trace(o.get2());\n"
       "function P(name) { this.name = name; } P.prototype.hello = function() { return \"hi \" + this.name; };\n"
       "var p = new P(\"bob\"); trace(p.hello()); trace(p instanceof P);",
       {"4", "hi bob", "true"}},
      {"exceptions",
       "try { throw \"boom\"; } catch (e) { trace(\"caught \" + e); } finally { trace(\"finally\"); }\n"
       "function g() { try { return 1; } finally { trace(\"cleanup\"); } } trace(g());\n"
       "try { try { throw new Error(\"inner\"); } finally { trace(\"f1\"); } } catch (e2) { trace(e2.message); }",
       {"caught boom", "finally", "cleanup", "1", "f1", "inner"}},
      {"with",
       "var o = {a: 7}; with (o) { trace(a); a = 8; } trace(o.a);",
       {"7", "8"}},
      {"built-in functions",
       "trace(int(3.7)); trace(chr(65)); trace(ord(\"A\")); trace(length(\"hello\")); trace(substring(\"hello\", 2, 3));\n"
       "var r = random(5); trace(r >= 0 && r < 5); trace(getTimer() >= 0); trace(eval(\"r\") == r);\n"
       "trace(targetPath(this)); setProperty(\"\", _alpha, 50); trace(getProperty(\"\", _alpha)); trace(newline == \"\\n\");\n"
       "set(\"dyn\", 3); trace(dyn); trace(typeof(getTimer));",
       {"3", "A", "65", "5", "ell", "true", "true", "true", "_level0", "50", "true", "3", "undefined"}},
      {"timeline control",
       "stop(); trace(_currentframe); gotoAndStop(1); nextFrame(); prevFrame(); play(); stop(); trace(\"done\");",
       {"1", "done"}},
      {"word operators",
       "trace(1 and 0); trace(0 or 2); trace(not 0); trace(\"a\" add 1 add 2); trace(\"abc\" eq \"abc\");\n"
       "trace(\"a\" ne \"b\"); trace(10 lt 9); trace(10 gt 9); trace(\"b\" le \"b\"); trace(\"a\" ge \"b\");\n"
       "var name = \"x\"; var done = false; if (name eq \"x\" and not done) trace(\"both\");\n"
       "var n = 0; function bump() { n++; return true; } var r = false and bump(); trace(n);",
       {"false", "true", "true", "a12", "true", "true", "true", "false", "true", "false", "both", "1"}},
      {"strings",
       "var s = \"Hello\"; trace(s.toUpperCase()); trace(s.charAt(1)); trace(s.length); trace(\"tab\\tand \\\"quote\\\"\");\n"
       "trace(\"\\u00e9t\\u00e9\"); trace('single');",
       {"HELLO", "e", "5", "tab\tand \"quote\"", "\xC3\xA9t\xC3\xA9", "single"}},
      {"numbers",
       "trace(0x1F); trace(1e3); trace(.5); trace(3000000000); trace(-2147483648); trace(1 / 3 > 0.33); trace(0.1 + 0.2 > 0.3);",
       {"31", "1000", "0.5", "3000000000", "-2147483648", "true", "true"}},
      {"class",
       "import com.example.Greeter;\nvar g:Greeter = new Greeter(\"Ann\"); trace(g.greet()); trace(Greeter.count);\n"
       "g.ng = g.nameGetter(); trace(g.ng());\n"
       "trace(g.shout); g.shout = \"hey\"; trace(g.shout); trace(g instanceof Greeter);",
       {"Hello, Ann", "1", "Ann", "ANN", "HEY", "true"},
       {{"com.example.Greeter",
         "class com.example.Greeter {\n"
         "  static var count:Number = 0;\n"
         "  private var name:String;\n"
         "  var ng:Function;\n"
         "  function Greeter(n:String) { name = n; count++; }\n"
         "  public function greet():String { return prefix() + name; }\n"
         "  private function prefix():String { return \"Hello, \"; }\n"
         "  function nameGetter():Function { return function() { return name; }; }\n"
         "  function get shout():String { return name.toUpperCase(); }\n"
         "  function set shout(v:String):Void { name = v; }\n"
         "}\n"}}},
      {"inheritance and interfaces",
       "import shapes.*;\nvar s:Shape = new Square(3); trace(s.area()); trace(s.describe()); trace(s instanceof Rect);\n"
       "trace(s instanceof IShape); trace(Rect.made);",
       {"9", "square of 9", "true", "true", "1"},
       {{"shapes.IShape", "interface shapes.IShape { function area():Number; }\n"},
        {"shapes.Shape", "class shapes.Shape implements IShape {\n  function area():Number { return 0; }\n"
                         "  function describe():String { return \"shape of \" + area(); }\n}\n"},
        {"shapes.Rect", "class shapes.Rect extends Shape {\n  static var made:Number = 0;\n  var w:Number; var h:Number;\n"
                        "  function Rect(w:Number, h:Number) { super(); this.w = w; this.h = h; made++; }\n"
                        "  function area():Number { return w * h; }\n}\n"},
        {"shapes.Square", "class shapes.Square extends Rect {\n  function Square(side:Number) { super(side, side); }\n"
                          "  function describe():String { return \"square of \" + super.area(); }\n}\n"}},
       // Player 6 has no interfaces at run time, and each subclass's prototype is an
       // instance of its superclass, made when the class is defined: Rect's constructor
       // runs once more.
       {"9", "square of 9", "true", "false", "2"}},
      {"return from inside for-in",
       "function has(a, v) { for (var i in a) { for (var j in a) { if (a[i] === v) return \"found \" + v; } } return false; }\n"
       "trace(has({p: 1, q: 2, s: 3}, 3)); var n = 0; for (var k in {x: 1}) { has([4, 5, 6], 5); n++; } trace(n);",
       {"found 3", "1"}},
      {"registers and scopes",
       "function h(o) { try { throw o; } catch (err) { return \"got \" + err; } } trace(h(5));\n"
       "function find(o) { for (var k in o) { if (o[k] == 2) return k; } return null; } trace(find({a: 1, b: 2}));\n"
       "function deep() { var a = [[1, 2], [3, 4]]; var i = 0; a[i++][1] += 5; return a[0][1] + \",\" + i; } trace(deep());\n"
       "function outer(x) { function inner() { return x + 1; } return inner(); } trace(outer(1));\n"
       "function cnt() { return arguments.length + \":\" + arguments[1]; } trace(cnt(\"a\", \"b\"));\n"
       "blk: { trace(\"in\"); break blk; trace(\"never\"); } trace(\"out\");\n"
       "for (var i = 0, j = 10; i < j; i += 4, j--) {} trace(i + \",\" + j);\n"
       "var n = 0; do { n++; if (n < 3) continue; break; } while (true); trace(n);\n"
       "for (var q = 0; q < 4; q++) { switch (q) { case 1: continue; case 2: break; } trace(\"q\" + q); }\n"
       "trace(\"a\" < \"b\"); trace(typeof trace); trace([1] instanceof Array); var v = 1; delete v; trace(v);",
       {"got 5", "b", "7,1", "2", "2:b", "in", "out", "8,8", "3", "q0", "q2", "q3", "true", "function", "true",
        "undefined"}},
      {"jumps out of with and try",
       "var o = {a: 1};\n"
       "for (var i = 0; i < 3; i++) { with (o) { if (i == 1) break; } } trace(\"with \" + i);\n"
       "for (var j = 0; j < 3; j++) { try { if (j == 1) break; } finally { trace(\"fin \" + j); } } trace(\"try \" + j);\n"
       "var s = \"\"; for (var k = 0; k < 4; k++) { try { if (k % 2) continue; s += k; } catch (e) { } } trace(s);\n"
       "outer: for (var a = 0; a < 2; a++) { with (o) { for (var p in o) { try { continue outer; } finally { s += \"f\"; } } } s += \"x\"; }\n"
       "trace(s);\n"
       "function g() { for (var q = 0; q < 5; q++) { try { if (q == 2) break; } catch (e) { } } return q; } trace(g());",
       {"with 1", "fin 0", "fin 1", "try 1", "02", "02ff", "2"}},
      {"static members and accessors",
       "import util.Counter;\nCounter.reset(); Counter.bump(); Counter.bump(); trace(Counter.value); trace(Counter.doubled);\n"
       "var c = new Counter(); trace(c.describe());",
       {"2", "4", "count 2"},
       {{"util.Counter",
         "class util.Counter {\n"
         "  private static var n:Number;\n"
         "  static function reset():Void { n = 0; }\n"
         "  static function bump():Void { n++; }\n"
         "  static function get value():Number { return n; }\n"
         "  static function get doubled():Number { return value * 2; }\n"
         "  function describe():String { return \"count \" + n; }\n"
         "}\n"}}},
      {"clip properties and casts",
       "import casts.*;\n"
       "createEmptyMovieClip(\"box\", 3);\n"
       "tellTarget(box) { trace(_name); _x = 30; _x += 5; _y++; }\n"
       "trace(box._x + \",\" + box._y + \",\" + _x);\n"
       "var a = new Thing(); trace(Thing(a) == a); trace(Other(a)); trace(Marked(a) == a);",
       {"box", "35,1,0", "true", "null", "true"},
       {{"casts.Marked", "interface casts.Marked { }\n"},
        {"casts.Thing", "class casts.Thing implements Marked { }\n"},
        {"casts.Other", "class casts.Other { }\n"}},
       {"box", "35,1,0", "false", "undefined", "false"}},
      {"typed catch clauses",
       "import errors.*;\n"
       "function check(v) {\n"
       "  try {\n"
       "    if (v == 1) throw new ValidationError(\"bad\", \"age\");\n"
       "    if (v == 2) throw new NotFound(\"gone\");\n"
       "    if (v == 3) throw \"text\";\n"
       "    trace(\"ok \" + v);\n"
       "  } catch (e:ValidationError) { trace(\"validation \" + e.field + \" \" + e); }\n"
       "  catch (n:NotFound) { trace(\"not found \" + n.message); }\n"
       "  catch (other) { trace(\"other \" + other); }\n"
       "  finally { trace(\"finally \" + v); }\n"
       "}\n"
       "check(0); check(1); check(2); check(3);\n"
       "try {\n"
       "  try { throw new Error(\"deep\"); }\n"
       "  catch (e:ValidationError) { trace(\"wrong\"); }\n"
       "  catch (f:NotFound) { trace(\"wrong\"); }\n"
       "  finally { trace(\"inner finally\"); }\n"
       "} catch (outer:Error) { trace(\"outer \" + outer.message + \" \" + (outer instanceof NotFound)); }\n"
       "try { throw new NotFound(\"top\"); } catch (a:ValidationError) { trace(\"no\"); } catch (b:Error) { trace(\"top \" + b.message); }\n"
       "function firstOdd(list) {\n"
       "  for (var i = 0; i < list.length; i++) {\n"
       "    try { if (list[i] % 2) throw new NotFound(String(list[i])); }\n"
       "    catch (x:ValidationError) { return \"never\"; }\n"
       "    catch (y:NotFound) { if (y.message == \"3\") break; }\n"
       "  }\n"
       "  return i;\n"
       "}\n"
       "trace(firstOdd([2, 3, 4]));\n"
       "function escapes() { try { throw 7; } catch (e:Error) { trace(\"wrong\"); } }\n"
       "try { escapes(); } catch (z) { trace(\"escaped \" + z); }",
       {"ok 0", "finally 0", "validation age ValidationError: bad (age)", "finally 1", "not found gone", "finally 2",
        "other text", "finally 3", "inner finally", "outer deep false", "top top", "1", "escaped 7"},
       {{"errors.ValidationError",
         "class errors.ValidationError extends Error {\n"
         "  var field:String;\n"
         "  function ValidationError(m:String, f:String) { super(m); field = f; name = \"ValidationError\"; }\n"
         "  function toString():String { return name + \": \" + message + \" (\" + field + \")\"; }\n"
         "}\n"},
        {"errors.NotFound", "class errors.NotFound extends Error {\n  function NotFound(m:String) { super(m); }\n}\n"}}},
      {"members inherited from player classes",
       "import probe.*;\n"
       "var e = new Failure(\"disk full\"); trace(e.describe()); trace(_root.message);\n"
       "Object.registerClass(\"__Packages.probe.Shade\", Shade);\n"
       "var clip = _root.attachMovie(\"__Packages.probe.Shade\", \"sh\", 5);\n"
       "var before = _root._alpha;\n"
       "trace(clip instanceof Shade); trace(clip.fade()); trace(_root._alpha == before); trace(clip.where());\n"
       "var objects = [new Plain(), new Knob(), new Field(), new Sfx(), new Tally(), new Words(), new When(),\n"
       "               new Doc(), new Form()];\n"
       "for (var k = 0; k < objects.length; k++) trace(objects[k].probe());\n"
       "trace(_root.onChanged + \" \" + _root.onReleaseOutside + \" \" + _root.ignoreWhite + \" \" + _root.contentType);",
       {"Failure: disk full", "undefined", "true", "25", "true", "12,sh", "true", "out", "changed", "loaded",
        "a-b", "3", "function", "true", "form", "undefined undefined undefined undefined"},
       {{"probe.Failure",
         "class probe.Failure extends Error {\n"
         "  function Failure(m:String) { super(m); name = \"Failure\"; }\n"
         "  function describe():String { return name + \": \" + message; }\n"
         "}\n"},
        {"probe.Shade",
         "class probe.Shade extends MovieClip {\n"
         "  function fade():Number { _alpha = 25; return _alpha; }\n"
         "  function where():String { _x = 12; return _x + \",\" + _name; }\n"
         "}\n"},
        {"probe.Plain", "class probe.Plain {\n  var x:Number;\n  function probe() { x = 1; return hasOwnProperty(\"x\"); }\n}\n"},
        {"probe.Knob", "class probe.Knob extends Button {\n  function probe() { onReleaseOutside = \"out\"; return onReleaseOutside; }\n}\n"},
        {"probe.Field", "class probe.Field extends TextField {\n  function probe() { onChanged = \"changed\"; return onChanged; }\n}\n"},
        {"probe.Sfx", "class probe.Sfx extends Sound {\n  function probe() { onLoad = \"loaded\"; return onLoad; }\n}\n"},
        {"probe.Tally", "class probe.Tally extends Array {\n  function probe() { push(\"a\"); push(\"b\"); return join(\"-\"); }\n}\n"},
        {"probe.Words", "class probe.Words extends String {\n  function probe() { length = 3; return length; }\n}\n"},
        {"probe.When", "class probe.When extends Date {\n  function probe() { return typeof getTime; }\n}\n"},
        {"probe.Doc", "class probe.Doc extends XML {\n  function probe() { ignoreWhite = true; return ignoreWhite; }\n}\n"},
        {"probe.Form", "class probe.Form extends LoadVars {\n  function probe() { contentType = \"form\"; return contentType; }\n}\n"}}},
  };
  // Entries share one movie, so what a script leaves on the main timeline can be seen by those
  // after it. "built-in functions" sets _alpha to 50, which is why the last entry saves
  // _root._alpha and compares with the saved value instead of a constant. That entry also expects
  // _root.message, onChanged, onReleaseOutside, ignoreWhite and contentType to be undefined, which
  // shows that bare names assigned inside class methods went to the instance and not to the
  // timeline. A script added before it must therefore not set those names on the main timeline,
  // and one that reads a variable should assign it first.
  return cases;
}

}  // namespace halvix_test
