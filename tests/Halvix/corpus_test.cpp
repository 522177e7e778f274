// A corpus of scripts: compiled, parsed by an independent AVM1 parser, and run in a real
// player, where they must trace what the script says.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corpus_cases.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"

using namespace halvix_test;

namespace {


// All cases play in one movie, one action block each, so that the player starts once; a
// marker traced before each block splits the traces by case. The clip with the event
// handlers is placed in the same frame.
// The movie of the whole corpus compiled for one player version: each class in the
// initialisation actions of its "__Packages." clip, then per case a marker and the case's
// block, then an end marker.
std::vector<uint8_t> CorpusMovie(int playerVersion) {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> classBlocks;
  for (const RunCase& c : Cases()) {
    if (playerVersion < 7 && NeedsPlayer7(c)) continue;
    Compiled marker = Compile(2, std::string("trace(\"#") + c.name + "\");");
    Compiled compiled = Compile(2, c.source, c.classes, {}, {}, playerVersion);
    EXPECT_EQ(compiled.result, 0) << c.name << ": " << (compiled.errors.empty() ? "" : compiled.errors[0].message)
                                  << " at line " << (compiled.errors.empty() ? 0 : compiled.errors[0].line);
    for (const auto& cls : compiled.classes) classBlocks.push_back(cls);
    blocks.push_back(marker.code);
    blocks.push_back(compiled.code);
  }
  Compiled clip = Compile(1, "onClipEvent(load) { trace(\"clip loaded \" + (this._name != undefined)); }\n"
                             "onClipEvent(enterFrame) { if (!done) { done = true; trace(\"clip frame\"); } }\n",
                          {}, {}, {}, playerVersion);
  EXPECT_EQ(clip.result, 0) << (clip.errors.empty() ? "" : clip.errors[0].message);
  blocks.push_back(Compile(2, "trace(\"#end\");").code);
  return MakeMovie(blocks, clip.code, classBlocks);
}

// All cases play in one movie per player version, one action block each, so that the
// player starts once per version; markers traced before each block split the traces by case. The clip
// with the event handlers is placed in the same frame.
TEST(HalvixRuntime, CompiledScriptsTraceWhatTheySay) {
  const int versions[] = {8, 6};
  // Both movies in one player run; each ends once its clip traced the frame after the end marker,
  // which comes after every case's block, or after a wait generous for a busy machine.
  std::vector<std::vector<uint8_t>> movies;
  for (int v : versions) movies.push_back(CorpusMovie(v));
  std::string reason;
  std::vector<Played> played = PlayMovies(movies, reason, 20000, "#end\nclip frame");
  if (played.empty()) TESSEL_MISSING_TOOL(reason);
  for (size_t m = 0; m < played.size(); ++m) {
    SCOPED_TRACE("player version " + std::to_string(versions[m]));
    ASSERT_TRUE(played[m].loaded);
    EXPECT_TRUE(played[m].problems.empty()) << played[m].problems[0];
    std::map<std::string, std::vector<std::string>> byCase;
    std::vector<std::string> clipTraces;
    std::string current;
    for (const std::string& t : played[m].traces) {
      if (t.rfind("clip ", 0) == 0) clipTraces.push_back(t);
      else if (t.rfind("#", 0) == 0) current = t.substr(1);
      else byCase[current].push_back(t);
    }
    for (const RunCase& c : Cases()) {
      if (versions[m] < 7 && NeedsPlayer7(c)) continue;
      EXPECT_EQ(byCase[c.name], versions[m] < 7 && !c.player6Traces.empty() ? c.player6Traces : c.traces) << c.name;
    }
    EXPECT_EQ(clipTraces, (std::vector<std::string>{"clip loaded true", "clip frame"}));
  }
}

// The code parts of flat handler buffers: clip records {u32 flags, u32 size, [key], code},
// button records {u16 size, u16 condition, code}.
std::vector<std::vector<uint8_t>> HandlerBlocks(const std::vector<uint8_t>& flat, bool button) {
  std::vector<std::vector<uint8_t>> blocks;
  size_t at = 0;
  while (at < flat.size()) {
    size_t size, header;
    if (button) {
      size = size_t(flat[at] | flat[at + 1] << 8) - 2;
      header = 4;
    } else {
      uint32_t flags = flat[at] | flat[at + 1] << 8 | flat[at + 2] << 16 | uint32_t(flat[at + 3]) << 24;
      size = flat[at + 4] | flat[at + 5] << 8 | flat[at + 6] << 16 | size_t(flat[at + 7]) << 24;
      header = 8;
      if (flags & 0x20000) {
        ++header;
        --size;
      }
    }
    blocks.emplace_back(flat.begin() + long(at + header), flat.begin() + long(at + header + size));
    at += header + size;
  }
  return blocks;
}

struct Checked {
  bool ok = false;
  std::string actions;  // action codes, "81 06 00" style
  std::string problem;
};

// Runs the independent parser over the blocks; empty with reason set when Node.js or the
// package cannot be set up here.
std::vector<Checked> CheckWithIndependentParser(const std::vector<std::vector<uint8_t>>& blocks, std::string& reason) {
  namespace fs = std::filesystem;
  const fs::path readers = test_support::NodeReaders();
  if (readers.empty()) {
    reason = "node, npm or the avm1-parser package is not available";
    return {};
  }
  const fs::path dir = fs::temp_directory_path() / ("halvix-avm1-check-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string command = "node " + test_support::ShellQuote(readers / "check.mjs");
  for (size_t k = 0; k < blocks.size(); ++k) {
    fs::path p = dir / ("block" + std::to_string(k) + ".bin");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(blocks[k].data()),
                                             std::streamsize(blocks[k].size()));
    command += " '" + p.string() + "'";
  }
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    reason = "node could not be started";
    return {};
  }
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  pclose(pipe);
  std::error_code error;
  fs::remove_all(dir, error);
  std::vector<Checked> result;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("{\"file\"", 0) != 0) continue;
    Checked c;
    c.ok = line.find("\"ok\":true") != std::string::npos;
    size_t a = line.find("\"actions\":[") + 11, b = line.find(']', a);
    std::stringstream codes(line.substr(a, b - a));
    std::string code;
    while (std::getline(codes, code, ',')) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", std::stoi(code) & 0xFF);
      c.actions += (c.actions.empty() ? "" : " ") + std::string(hex);
    }
    size_t p = line.find("\"problem\":");
    c.problem = p == std::string::npos ? "" : line.substr(p + 10);
    result.push_back(c);
  }
  if (result.size() != blocks.size()) {
    reason = "the independent parser gave no result: " + output.substr(0, 300);
    return {};
  }
  return result;
}

TEST(HalvixCorpus, EveryBlockParsesWithAnIndependentParser) {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::string> names;
  for (const RunCase& c : Cases()) {
    Compiled compiled = Compile(2, c.source, c.classes);
    ASSERT_EQ(compiled.result, 0) << c.name;
    blocks.push_back(compiled.code);
    names.push_back(c.name);
    for (const auto& [name, code] : compiled.classes) {
      blocks.push_back(code);
      names.push_back(name);
    }
  }
  Compiled clip = Compile(1, "onClipEvent(load) { for (var k in this) { if (k) break; } }\n"
                             "on (keyPress \"<Enter>\") { try { x(); } catch (e) { } finally { y(); } }");
  ASSERT_EQ(clip.result, 0);
  for (auto& b : HandlerBlocks(clip.code, false)) {
    blocks.push_back(b);
    names.push_back("clip handler");
  }
  Compiled button = Compile(3, "on (press) { with (_root) { gotoAndStop(\"Intro\", 2); } }\n"
                               "on (release, rollOut) { ifFrameLoaded(\"Main\", n) { startDrag(\"\"); } }");
  ASSERT_EQ(button.result, 0);
  for (auto& b : HandlerBlocks(button.code, true)) {
    blocks.push_back(b);
    names.push_back("button handler");
  }
  // Golden action sequences of global functions; a constant pool (88) leads when strings are pushed.
  const std::pair<const char*, const char*> golden[] = {
      {"gotoAndPlay(5);", "81 06 00"},
      {"gotoAndStop(\"Main\", n);", "88 96 1C 9F 00"},
      {"getURL(u, \"_self\", \"GET\");", "88 96 1C 96 9A 00"},
      {"duplicateMovieClip(a, \"b\", 1);", "88 96 1C 96 47 24 00"},
      {"startDrag(\"a\", true);", "88 96 27 00"},
      {"tellTarget(\"a\") { stop(); }", "8B 07 8B 00"},
      {"trace(getTimer() + random(3));", "34 96 30 47 26 00"},
      {"printAsBitmapNum(n, \"bmax\");", "88 96 1C 21 9A 00"},
      {"if (a lt b or not c) trace(a add b);", "88 96 1C 96 1C 29 96 1C 12 11 12 9D 96 1C 96 1C 21 26 00"},
  };
  size_t goldenStart = blocks.size();
  for (const auto& [source, actions] : golden) {
    Compiled compiled = Compile(2, source);
    ASSERT_EQ(compiled.result, 0) << source;
    blocks.push_back(compiled.code);
    names.push_back(source);
  }
  std::string reason;
  std::vector<Checked> checked = CheckWithIndependentParser(blocks, reason);
  if (checked.empty()) TESSEL_MISSING_TOOL(reason);
  for (size_t k = 0; k < checked.size(); ++k) EXPECT_TRUE(checked[k].ok) << names[k] << ": " << checked[k].problem;
  for (size_t k = 0; k < std::size(golden); ++k)
    EXPECT_EQ(checked[goldenStart + k].actions, golden[k].second) << golden[k].first;
}

}  // namespace
