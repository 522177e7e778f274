// Feeds source text to the compiler through its C interface: the first byte picks the
// script kind (clip events, frame, button or class file), the rest is the text. Every
// table pass runs, so the parser, the class checks and the code generator all see it.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Halvix/halvix.h"
#include "support/fuzz_folder.h"

namespace {

std::string ScriptPath() {
  static std::string path = (fuzz_support::WorkFolder("fuzz_halvix") / "script.as").string();
  return path;
}

int SceneByName(const char* name) { return name[0] == 'S' ? 3 : -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int kind = 1 + data[0] % 4;
  std::string path = ScriptPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  Initialize(3, 2, 2, 8, SceneByName, nullptr, nullptr, nullptr, nullptr);
  GetAST(kind, path.c_str(), path.c_str(), nullptr, nullptr, -1);
  for (HalvixErrorNode* e = GetFirstErrorTableNode(); e; e = e->next)
    if (!e->message) __builtin_trap();
  for (HalvixClassNode* n = GetFirstClassTableNode(); n; n = n->next)
    if (n->parseState == 2) GetClassSymbolTable(n);
  for (HalvixActionNode* n = GetFirstActionTableNode(); n; n = n->next)
    if (n->parseState == 2) GetActionSymbolTable(n);
  for (HalvixClassNode* n = GetFirstClassTableNode(); n; n = n->next)
    if (n->parseState == 2 && n->symbolState == 2 && n->bytecodeState == 0) GetClassBytecode(n);
  for (HalvixActionNode* n = GetFirstActionTableNode(); n; n = n->next)
    if (n->parseState == 2 && n->symbolState == 2) GetActionBytecode(n);
  Uninitialize();
  return 0;
}
