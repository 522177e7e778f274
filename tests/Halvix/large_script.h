/*
 * Builds one source text by appending to a string, block after block, so the same block count
 * gives the same text on each run. Function, result, label and clip names end in the block number,
 * which lets the blocks stand side by side in one frame script.
 */
#pragma once
// A long generated frame script that uses most of the statement and expression forms of
// the language, for tests that compare the compiler's output of a large input.

#include <string>

namespace halvix_test {

// A count of zero or less leaves the loop unentered and gives an empty script.
inline std::string LargeScript(int blocks) {
  std::string s;
  for (int k = 0; k < blocks; ++k) {
    const std::string n = std::to_string(k);
    s += "function f" + n + "(a, b:Number, c) {\n";
    // The doubled backslashes keep the escapes for the script's own lexer; the C++ compiler turns
    // them into single ones.
    s += "  var total = 0, name:String = \"f" + n + "\\t\\x41\\u00e9\";\n";
    s += "  for (var i = 0; i < a; i++) {\n";
    s += "    if (i % 2 == 0) { total += i * b; } else if (i > 7) { continue; } else { total -= b >> 1; }\n";
    s += "  }\n";
    s += "  for (var key in c) { total += c[key] ? 1 : -2.5; }\n";
    s += "  var j = " + n + ";\n";
    s += "  while (j-- > 0 && !(j === 3)) { if (j == 10) break; }\n";
    s += "  do { j += 0x1F; } while (j < 100 || j != j);\n";
    s += "  switch (a) {\n";
    s += "    case 1: total = -total; break;\n";
    s += "    case \"two\": total = typeof total; // a comment\n";
    s += "    default: total = total instanceof Array;\n";
    s += "  }\n";
    s += "  try { throw new Error(\"e" + n + "\"); } catch (e) { total = e.message; } finally { j = 0; }\n";
    s += "  var o = {name: name, value: total, list: [1, 2.75, -3, , \"x\"], 7: null, deep: {u: undefined}};\n";
    s += "  /* a block comment */ o.list[2] = function (x) { return x * 1e3 + arguments.length; };\n";
    s += "  with (o) { value = name.length; }\n";
    s += "  delete o.deep;\n";
    s += "  var bits = (a & 0xFF) | (b ^ ~c) << 2 >>> 1;\n";
    s += "  return o.value + o.list.length + bits + (this == _root ? _global.x : _parent._x);\n";
    s += "}\n";
    s += "var r" + n + " = f" + n + "(" + n + ", 3, {p: 1});\n";
    s += "trace(\"result \" + r" + n + " + String(r" + n + ").toUpperCase());\n";
    // The frame number stays within 1 to 50: block 49 jumps to 50 and block 50 to 1 again.
    s += "if (r" + n + " > 0) { gotoAndPlay(" + std::to_string(k % 50 + 1) + "); } else { stop(); }\n";
    // The inner loop has no end of its own; the labelled continue is its way out.
    s += "outer" + n + ": for (var q = 0; q < 3; q++) { for (;;) { continue outer" + n + "; } }\n";
    s += "_root.clip" + n + "._alpha = getTimer() % 100; setProperty(\"c\", _x, 5);\n";
    s += "tellTarget (\"/m" + n + "\") { nextFrame(); }\n";
    s += "var big" + n + " = new Array(1, 2, 3).concat([4]).join(\",\");\n";
    // Block 0 qualifies, so even a one-block script has a wide function; 120 blocks hold three, at
    // 0, 50 and 100.
    if (k % 50 == 0) {
      // A function with more locals than most, some typed.
      s += "function wide" + n + "(p0, p1:String) {\n";
      // A type goes on the locals whose number divides by 3, w0 to w39, which is 14 of the 40.
      for (int v = 0; v < 40; ++v)
        s += "  var w" + std::to_string(v) + (v % 3 ? "" : ":Number") + " = p0 + " + std::to_string(v) + ";\n";
      s += "  return w0 + w39 + p1.length;\n}\n";
    }
  }
  return s;
}

}  // namespace halvix_test
