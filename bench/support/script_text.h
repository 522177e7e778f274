#pragma once
// A 20,000-line ActionScript text of functions, typed variables, comments,
// strings, numbers and calls, made once: what the script editor's and the
// code hints' benchmarks type into.
#include <string>

namespace bench_support {

inline constexpr int kScriptLines = 20000;

inline const std::string& GeneratedScript() {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < kScriptLines; ++i) {
            switch (i % 5) {
            case 0: s += "function f" + std::to_string(i) + "(a, b:Number) {\n"; break;
            case 1: s += "\tvar v" + std::to_string(i) + ":String = \"text \\\" " + std::to_string(i) + "\";\n"; break;
            case 2: s += "\t/* block */ _root.gotoAndPlay(0x1F + 1.5e-3); // note\n"; break;
            case 3: s += "\tif (this._x > 10) { trace(v1); }\n"; break;
            default: s += "}\n"; break;
            }
        }
        return s;
    }();
    return text;
}

}  // namespace bench_support
