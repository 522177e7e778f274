/*
 * Runs sources through the C interface the way a host program does, and turns the resulting byte
 * code into movies that a player can run. Compile writes the sources to a new folder, records
 * their paths in two maps, and takes the script and its classes through parsing, symbol tables and
 * byte code. The class and include callbacks answer from those maps, which are shared by the whole
 * program, so calls of Compile must not overlap. MakeMovie packs code blocks and class code into a
 * movie, and PlayMovies writes such movies to disk and returns what they traced.
 */
#include "halvix_test_util.h"

#include "support/external_tools.h"
#include "support/temp_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Halvix/halvix.h"

namespace fs = std::filesystem;

namespace halvix_test {
namespace {

fs::path g_dir;
// Full class name to file path, for ResolveClass. The callback has no parameter for a context, so
// the map must be reachable from file scope.
std::map<std::string, std::string> g_classPaths;
std::map<std::string, std::string> g_includePaths;

fs::path TempDir() {
  // Removed with what the tests wrote in it when the program ends.
  static const test_support::TempFolder dir("halvix_test");
  return dir.Path();
}

// Binary mode keeps line ends as given, and the stream closes on return, so the compiler finds the
// complete file.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// snprintf counts the closing zero within size, so it cannot write past the buffer. A size of zero
// or less gives -1 and leaves out untouched.
int Copy(const std::string& text, char* out, int size) {
  if (size <= 0) return -1;
  std::snprintf(out, size_t(size), "%s", text.c_str());
  return 0;
}

// Ignores case, so "INTRO" gives 10. The frames are the same as in SceneByIndex, and the two must
// be changed together.
int SceneByName(const char* name) {
  std::string n(name);
  for (auto& c : n) c = char(tolower((unsigned char)c));
  if (n == "scene 1") return 0;
  if (n == "intro") return 10;
  if (n == "main") return 25;
  return -1;
}

int SceneByIndex(int index) {
  static const int starts[] = {0, 10, 25};
  return index >= 0 && index < 3 ? starts[index] : -1;
}

int ResolveClass(const char* name, char* out, int size) {
  auto it = g_classPaths.find(name);
  return it == g_classPaths.end() ? -1 : Copy(it->second, out, size);
}

// The second parameter is ignored: a path is found by its spelling alone, whichever file includes
// it.
int ResolveInclude(const char* path, const char*, char* out, int size) {
  auto it = g_includePaths.find(path);
  return it == g_includePaths.end() ? -1 : Copy(it->second, out, size);
}

void Collect(Compiled& c, int r) {
  if (r == 0) return;
  // A positive result replaces what is there, while a negative one is kept only if nothing was
  // recorded yet: -1 then 2 gives 2, and 2 then -1 stays 2.
  if (r > 0 || c.result == 0) c.result = r;
  for (HalvixErrorNode* e = GetFirstErrorTableNode(); e; e = e->next) c.errors.push_back({e->line, e->message});
}

void AppendU16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}
void Tag(std::vector<uint8_t>& out, unsigned code, const std::vector<uint8_t>& body) {
  // A length of 63 in the low six bits announces a 32-bit length, so a body of exactly 63 bytes
  // already needs the long form. Tag 9 with 3 bytes gives 9 * 64 + 3 = 0x0243, written 43 02.
  if (body.size() < 63) {
    AppendU16(out, (code << 6) | unsigned(body.size()));
  } else {
    AppendU16(out, (code << 6) | 63);
    AppendU32(out, uint32_t(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

Compiled Compile(int kind, const std::string& source, const std::map<std::string, std::string>& classFiles,
                 const std::map<std::string, std::string>& includeFiles,
                 const std::vector<std::string>& linkedClasses, int playerVersion, int checkLevel) {
  static int counter = 0;
  fs::path dir = TempDir() / std::to_string(++counter);
  // Entries of an earlier call would otherwise still resolve, and a class meant to be missing
  // would be found.
  g_classPaths.clear();
  g_includePaths.clear();
  for (const auto& [name, text] : classFiles) {
    std::string rel = name;
    // Class p.Q goes to classes/p/Q.as, since the compiler compares the relative path with the
    // declared name.
    for (auto& c : rel) if (c == '.') c = '/';
    fs::path p = dir / "classes" / (rel + ".as");
    WriteFile(p, text);
    g_classPaths[name] = p.string();
  }
  for (const auto& [name, text] : includeFiles) {
    fs::path p = dir / "include" / name;
    WriteFile(p, text);
    g_includePaths[name] = p.string();
  }
  fs::path script = dir / "~as1.as";
  WriteFile(script, source);

  Compiled c;
  Initialize(3, 2, checkLevel, playerVersion, SceneByName, SceneByIndex, nullptr, ResolveClass, ResolveInclude);
  int origin = 0;
  Collect(c, GetAST(kind, script.c_str(), nullptr, nullptr, &origin, -1));
  for (const auto& name : linkedClasses) AddClassToClassTable(name.c_str());
  // Class parses, until no class waits (the table may grow while parsing).
  for (int guard = 0; guard < 1000; ++guard) {
    // Each round starts from the head of the table, because the last parse may have added classes.
    HalvixClassNode* n = GetFirstClassTableNode();
    GetClassTableSize();
    while (n && n->parseState != 0) n = n->next;
    if (!n) break;
    // A class without a path has no file to parse, and its state would stay 0, so the loop ends.
    if (!n->path) break;
    // Copied, since the call below works on the table these strings belong to.
    std::string path = n->path, name = n->name;
    Collect(c, GetAST(4, path.c_str(), path.c_str(), name.c_str(), &origin, -1));
  }
  for (HalvixClassNode* n = GetFirstClassTableNode(); n; n = n->next)
    if (n->parseState == 2) Collect(c, GetClassSymbolTable(n));
  for (HalvixActionNode* n = GetFirstActionTableNode(); n; n = n->next)
    if (n->parseState == 2) Collect(c, GetActionSymbolTable(n));
  // Byte code, starting again from the first class after each call, as the program does.
  for (HalvixClassNode* n = GetFirstClassTableNode(); n;) {
    // The call must move bytecodeState away from 0, or the restart from the first class would pick
    // the same node for ever.
    if (n->parseState == 2 && n->symbolState == 2 && n->bytecodeState == 0) {
      Collect(c, GetClassBytecode(n));
      n = GetFirstClassTableNode();
    } else {
      n = n->next;
    }
  }
  for (HalvixActionNode* n = GetFirstActionTableNode(); n; n = n->next)
    if (n->parseState == 2 && n->symbolState == 2 && n->bytecodeState == 0) {
      Collect(c, GetActionBytecode(n));
      if (n->bytecode && n->bytecode->length) c.code.assign(n->bytecode->code, n->bytecode->code + n->bytecode->length);
    }
  // A separate pass after all code is made, so the list follows the table and not the order of
  // compilation. It must come before Uninitialize.
  for (HalvixClassNode* n = GetFirstClassTableNode(); n; n = n->next)
    if (n->bytecodeState == 2 && n->bytecode && n->bytecode->length)
      c.classes.push_back({n->name, std::vector<uint8_t>(n->bytecode->code, n->bytecode->code + n->bytecode->length)});
  Uninitialize();
  return c;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t k = 0; k < bytes.size(); ++k) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[k]);
    if (k) s += ' ';
    s += buf;
  }
  return s;
}

std::vector<uint8_t> MakeMovie(const std::vector<std::vector<uint8_t>>& blocks, const std::vector<uint8_t>& clipEvents,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& classes, int version,
                               unsigned frameRate) {
  std::vector<uint8_t> body;
  body.push_back(0x50);  // frame rectangle: 5 bits per value, 0..11000 x 0..8000 twips
  {
    // Nbits=15: xmin 0, xmax 11000, ymin 0, ymax 8000.
    std::vector<bool> bits;
    auto put = [&](uint32_t v, int n) { for (int k = n - 1; k >= 0; --k) bits.push_back((v >> k) & 1); };
    // 5 + 4 * 15 = 65 bits, so nine bytes with 7 zero bits of padding. The values are signed:
    // 11000 needs 14 bits and one more for the sign.
    put(15, 5); put(0, 15); put(11000, 15); put(0, 15); put(8000, 15);
    body.clear();
    uint8_t byte = 0;
    int count = 0;
    for (bool b : bits) {
      byte = uint8_t((byte << 1) | b);
      if (++count == 8) { body.push_back(byte); byte = 0; count = 0; }
    }
    if (count) body.push_back(uint8_t(byte << (8 - count)));
  }
  AppendU16(body, frameRate);
  AppendU16(body, 1);
  Tag(body, 9, {0xFF, 0xFF, 0xFF});
  if (!clipEvents.empty()) {
    // An empty clip (id 1) placed at depth 1 with the event records.
    std::vector<uint8_t> sprite;
    AppendU16(sprite, 1);
    AppendU16(sprite, 1);
    Tag(sprite, 1, {});
    Tag(sprite, 0, {});
    Tag(body, 39, sprite);
    std::vector<uint8_t> place;
    place.push_back(0x80 | 0x02);
    AppendU16(place, 1);
    AppendU16(place, 1);
    AppendU16(place, 0);
    uint32_t all = 0;
    // Each step skips the 8 header bytes and the size, which includes a key byte. Records of sizes
    // 2 and 3 start at 0 and 10 and end at 21; the flags of all records are joined for the field
    // in front of them.
    for (size_t at = 0; at + 8 <= clipEvents.size();) {
      uint32_t flags = clipEvents[at] | clipEvents[at + 1] << 8 | clipEvents[at + 2] << 16 | uint32_t(clipEvents[at + 3]) << 24;
      uint32_t size = clipEvents[at + 4] | clipEvents[at + 5] << 8 | clipEvents[at + 6] << 16 | uint32_t(clipEvents[at + 7]) << 24;
      all |= flags;
      at += 8 + size;
    }
    AppendU32(place, all);
    place.insert(place.end(), clipEvents.begin(), clipEvents.end());
    AppendU32(place, 0);
    Tag(body, 26, place);
  }
  // Starts well above the id 1 of the clip, as ids must be unique in a movie.
  unsigned nextId = 100;
  for (const auto& [name, code] : classes) {
    unsigned id = nextId++;
    std::vector<uint8_t> sprite;
    AppendU16(sprite, id);
    AppendU16(sprite, 1);
    Tag(sprite, 1, {});
    Tag(sprite, 0, {});
    Tag(body, 39, sprite);
    std::vector<uint8_t> exports;
    AppendU16(exports, 1);
    AppendU16(exports, id);
    // The player runs a class's code as the init action of an exported sprite, so sprite, export
    // and init action share one id and come in this order.
    std::string linkage = "__Packages." + name;
    exports.insert(exports.end(), linkage.begin(), linkage.end());
    exports.push_back(0);
    Tag(body, 56, exports);
    std::vector<uint8_t> init;
    AppendU16(init, id);
    init.insert(init.end(), code.begin(), code.end());
    Tag(body, 59, init);
  }
  // Frame code follows the classes, which it may use.
  for (const auto& b : blocks) Tag(body, 12, b);
  Tag(body, 1, {});
  Tag(body, 0, {});
  std::vector<uint8_t> swf = {'F', 'W', 'S', uint8_t(version)};
  // The length covers the whole file, including the 8 bytes of signature, version and length.
  AppendU32(swf, uint32_t(8 + body.size()));
  swf.insert(swf.end(), body.begin(), body.end());
  return swf;
}

std::vector<Played> PlayMovies(const std::vector<std::vector<uint8_t>>& movies, std::string& reason, int waitMs,
                               const std::string& until) {
  fs::path dir = TempDir() / "movies";
  fs::create_directories(dir);
  std::vector<fs::path> files;
  for (size_t k = 0; k < movies.size(); ++k) {
    files.push_back(dir / ("m" + std::to_string(k) + ".swf"));
    std::ofstream out(files.back(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(movies[k].data()), std::streamsize(movies[k].size()));
  }
  test_support::PlayOptions options;
  options.waitMs = waitMs;
  // One entry per movie, all with the same text; with an empty text the options keep their
  // default.
  if (!until.empty()) options.each.assign(files.size(), {until, 0});
  std::vector<Played> result;
  for (test_support::PlayedMovie& movie : test_support::PlayMovies(files, options, reason)) {
    Played p;
    p.loaded = movie.loaded;
    p.traces = std::move(movie.traces);
    p.problems = std::move(movie.problems);
    result.push_back(std::move(p));
  }
  return result;
}

}  // namespace halvix_test
