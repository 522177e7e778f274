#pragma once
// The generated script that the compile and decompile benchmarks share: ten
// lines per block, a function with a loop, a condition, an object and calls.

#include <string>

inline std::string GenerateBenchScript(int lines) {
  std::string s;
  s.reserve(size_t(lines) * 40);
  for (int k = 0; lines > 0; ++k, lines -= 10) {
    std::string n = std::to_string(k);
    s += "function f" + n + "(a, b) {\n";
    s += "  var total = 0;\n";
    s += "  for (var i = 0; i < a; i++) {\n";
    s += "    if (i % 2 == 0) { total += i * b; } else { total -= b; }\n";
    s += "  }\n";
    s += "  var o = {name: \"f" + n + "\", value: total, list: [1, 2, 3]};\n";
    s += "  return o.value + o.list.length;\n";
    s += "}\n";
    s += "var r" + n + " = f" + n + "(" + n + ", 3);\n";
    s += "trace(\"result \" + r" + n + ");\n";
  }
  return s;
}
