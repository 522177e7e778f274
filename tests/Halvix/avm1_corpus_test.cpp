// The player's own ActionScript test movies (swf-avm1 in the corpus): every case that
// carries its source is compiled by this compiler into a one-frame movie, played beside the
// case's other files, and its traces compared with the output the case records; what it
// traces after that output, to the end of the recorded frames and a frame more, must be what
// the original movie traces there. Cases that the reference player is known to get wrong
// compare with the original movie's own traces instead.
// Cases known to fail are listed with their reasons in data/avm1_corpus_failures.txt; the
// test fails when any other case fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Halvix/parser.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"
#include "support/played_alike.h"

namespace fs = std::filesystem;
using namespace halvix_test;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The integer after "key =" on a line of its own in a test.toml, or the fallback.
int TomlInt(const std::string& toml, const std::string& key, int fallback) {
  std::istringstream lines(toml);
  for (std::string line; std::getline(lines, line);) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    size_t eq = line.find('=', start + key.size());
    if (eq == std::string::npos || line.find_first_not_of(" \t", start + key.size()) != eq) continue;
    try {
      return std::stoi(line.substr(eq + 1));
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

bool TomlTrue(const std::string& toml, const std::string& key) {
  std::istringstream lines(toml);
  for (std::string line; std::getline(lines, line);) {
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }), line.end());
    if (line == key + "=true") return true;
  }
  return false;
}

// The header of a movie: its version and its frame rate (8.8 fixed point) when the file is
// not compressed.
void MovieHeader(const fs::path& swf, int& version, unsigned& frameRate) {
  std::string bytes = ReadText(swf);
  version = bytes.size() > 3 ? (unsigned char)bytes[3] : 8;
  frameRate = 24 << 8;
  if (bytes.size() < 9 || bytes[0] != 'F') return;
  int bits = (unsigned char)bytes[8] >> 3;
  size_t at = 8 + size_t((5 + 4 * bits + 7) / 8);
  if (at + 2 <= bytes.size()) frameRate = (unsigned char)bytes[at] | unsigned((unsigned char)bytes[at + 1]) << 8;
  if (frameRate == 0) frameRate = 24 << 8;
}

// Name and reason of each case known to fail; lines "name: reason", '#' starts a comment.
std::map<std::string, std::string> KnownFailures() {
  std::map<std::string, std::string> known;
  std::istringstream lines(ReadText(fs::path(HALVIX_TEST_DATA) / "avm1_corpus_failures.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    known[line.substr(0, colon)] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return known;
}

// How long a case's movies may play, in milliseconds before the run's deadline factor. A
// case expected to pass plays until it has traced its whole output, which a passing case does
// soon: a copy that has not done so within a short wait plays again later, for long enough
// that a slow start is no failure (long outputs take the player a while to trace, longer on a
// busy machine; deep recursion, watch_recursion_swf6, takes the player several seconds on two
// busy cores). What the case itself says it needs is in every wait from the start: the time
// its recorded frames take to play and the loads of the files beside it (playingMs), so that
// a passing case passes at its first play, also when so many fail at once that none plays
// again. One known to fail plays briefly, to see whether it passes now. Where the original
// plays first (its traces are the reference), the original has the long wait and the copy the
// short one.
struct CaseWaits {
  int firstMs = 0;  // the first movie's wait: the copy's, or the original's when it plays first
  int copyMs = 0;   // the copy's wait after an original that played first (0: as firstMs)
  int againMs = 0;  // the wait of a second play after a failure (0: no second play)
};

CaseWaits WaitsOf(bool knownToFail, bool originalFirst, std::size_t lines, int playingMs) {
  const int waitMs = 4000;
  const int quickMs = 1000;
  const int briefMs = 800;
  const int longMs = 2 * (3 * waitMs + 40 * int(lines)) + playingMs;
  CaseWaits waits;
  if (knownToFail) {
    waits.firstMs = briefMs;
    return waits;
  }
  waits.firstMs = quickMs + 4 * int(lines) + playingMs;
  waits.againMs = longMs;
  if (originalFirst) {
    waits.copyMs = waits.firstMs;
    waits.firstMs = longMs / 2;
    waits.againMs = longMs / 2;
  }
  return waits;
}

// What a case needs to play, beyond tracing its output: its recorded frames at the copy's
// frame rate (8.8 fixed point), and a second more when the movie loads files beside it
// (movies, texts, sounds: whatever is there but its sources, movie, description and
// recordings), which the player fetches before the movie goes on.
int PlayingMs(const fs::path& dir, int recordedFrames, unsigned frameRate) {
  int ms = int(std::int64_t(std::max(recordedFrames, 1)) * 1000 * 256 / std::max(frameRate, 1u));
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() == ".as" || name == "test.swf" || name == "test.toml" ||
        name.rfind("output", 0) == 0)
      continue;
    return ms + 1000;
  }
  return ms;
}

// Whether the cases expected to pass that failed play again with the long wait: only when
// they are few. When many fail at once, the compiler broke them, and they fail at once.
bool PlayAgain(std::size_t failed, std::size_t expectedToPass) {
  return failed > 0 && failed <= std::max<std::size_t>(4, expectedToPass / 8);
}

// The cases of the swf-avm1 corpus that carry their source and recorded output.
std::vector<fs::path> CorpusCases(const fs::path& corpus) {
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(corpus / "swf-avm1"))
    if (fs::exists(entry.path() / "test.as") && fs::exists(entry.path() / "output.txt")) dirs.push_back(entry.path());
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

struct CorpusCase {
  std::string name;
  std::string problem;  // why the case fails, empty when it passes
  int alike = -1;       // its index among the movies played against their originals, -1 when none
};

TEST(HalvixCorpus, PlayerTestSourcesTraceTheirRecordedOutput) {
  const auto started = std::chrono::steady_clock::now();
  const fs::path corpus = test_support::CorpusDir();
  if (corpus.empty() || !fs::is_directory(corpus / "swf-avm1")) TESSEL_MISSING_CORPUS("the swf-avm1 corpus");
  const std::vector<fs::path> dirs = CorpusCases(corpus);
  ASSERT_FALSE(dirs.empty());

  const fs::path out = fs::temp_directory_path() / ("halvix_avm1_corpus_" + std::to_string(getpid()));
  fs::create_directories(out);
  std::vector<CorpusCase> cases;
  std::vector<test_support::AlikeCase> alike;
  const std::map<std::string, std::string> known = KnownFailures();
  std::vector<int> longWaits;  // per played case, its wait when it plays again
  for (const fs::path& dir : dirs) {
    CorpusCase c;
    c.name = dir.filename().string();
    const std::string toml = ReadText(dir / "test.toml");
    const std::vector<std::string> expected = test_support::TraceLines({ReadText(dir / "output.txt")});
    int version = 8;
    unsigned frameRate = 24 << 8;
    MovieHeader(dir / "test.swf", version, frameRate);
    version = TomlInt(toml, "swf_version", version);
    // Class files beside the script, by their names.
    std::map<std::string, std::string> classes;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      const fs::path rel = fs::relative(entry.path(), dir);
      std::string stem = rel.stem().string();
      if (entry.path().extension() != ".as" || rel == "test.as" || stem.empty() || !std::isupper((unsigned char)stem[0]))
        continue;
      std::string name = (rel.parent_path() / rel.stem()).generic_string();
      std::replace(name.begin(), name.end(), '/', '.');
      classes[name] = ReadText(entry.path());
    }
    // A source that is a class of its own is run as such compilers run their main class:
    // its static main gets the root timeline once the classes are registered.
    std::string source = ReadText(dir / "test.as");
    std::vector<halvix::Diagnostic> syntax;
    halvix::NodePtr program = halvix::ParseProgram(source, syntax);
    for (const auto& s : program->kids) {
      if (s->kind != halvix::NodeKind::Class) continue;
      classes[s->text] = source;
      bool takesRoot = false;
      for (const auto& m : s->kids)
        if (m->kind == halvix::NodeKind::FunctionDecl && m->text == "main" && m->kid(0))
          takesRoot = !m->kid(0)->kids.empty();
      source = s->text + (takesRoot ? ".main(this);" : ".main();");
      break;
    }
    // Each source compiles for its own movie's player, as its stores to this show.
    Compiled compiled = Compile(2, source, classes, {}, {}, version);
    if (compiled.result > 0 || compiled.code.empty()) {
      c.problem = compiled.errors.empty() ? "no code"
                                          : "compile error at line " + std::to_string(compiled.errors[0].line) + ": " +
                                                compiled.errors[0].message;
      cases.push_back(c);
      continue;
    }
    test_support::AlikeCase a;
    // The compiled movie stands among links to the files beside the original, which it
    // loads by relative paths.
    a.copy = test_support::PlaceBesideSiblings(dir / "test.swf", out / c.name,
                                               MakeMovie({compiled.code}, {}, compiled.classes, version, frameRate));
    a.original = dir / "test.swf";
    a.recordedFrames = TomlInt(toml, "num_frames", TomlInt(toml, "num_ticks", 1));
    const CaseWaits waits = WaitsOf(known.count(c.name) != 0, TomlTrue(toml, "known_failure"), expected.size(),
                                    PlayingMs(dir, a.recordedFrames, frameRate));
    a.waitMs = waits.firstMs;
    a.copyWaitMs = waits.copyMs;
    if (TomlTrue(toml, "known_failure")) {
      // A case the reference player gets wrong: the original plays first, until it traced
      // what the case records of that player (or for the whole wait, when it traces
      // otherwise), and the compiled movie awaits what the original traced.
      a.originalFirst = true;
      const fs::path playerOutput = dir / "output.ruffle.txt";
      if (fs::exists(playerOutput)) {
        a.recorded = test_support::TraceLines({ReadText(playerOutput)});
        a.hasRecording = true;
      }
    } else {
      a.recorded = expected;
      a.hasRecording = true;
      a.recordingDecides = true;
    }
    c.alike = int(alike.size());
    alike.push_back(a);
    longWaits.push_back(waits.againMs);
    cases.push_back(c);
  }

  const double compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Each compiled movie plays until it traced what it awaits, and on to the end of the
  // recorded frames and a frame more: a line it traces there must be one its original
  // traces there too (support/played_alike.h).
  std::string reason;
  std::vector<test_support::AlikeResult> results = test_support::PlayAlike(alike, reason);
  // The cases expected to pass that failed play again with the long wait, when they are few.
  std::vector<std::size_t> again;
  for (std::size_t k = 0; k < results.size() && results.size() == alike.size(); ++k)
    if (!results[k].difference.empty() && longWaits[k] > 0) again.push_back(k);
  const std::size_t expectedToPass = size_t(std::count_if(longWaits.begin(), longWaits.end(), [](int w) { return w > 0; }));
  std::string notAgain;
  if (!again.empty() && !PlayAgain(again.size(), expectedToPass)) {
    notAgain = " (" + std::to_string(again.size()) + " cases failed at once, none played again)";
  } else if (!again.empty()) {
    std::vector<test_support::AlikeCase> slow;
    for (std::size_t k : again) {
      test_support::AlikeCase a = alike[k];
      a.waitMs = longWaits[k];
      a.copyWaitMs = 0;
      slow.push_back(a);
    }
    std::vector<test_support::AlikeResult> slowResults = test_support::PlayAlike(slow, reason);
    if (slowResults.size() == slow.size())
      for (std::size_t j = 0; j < again.size(); ++j) results[again[j]] = std::move(slowResults[j]);
    else
      results.clear();
  }
  std::error_code error;
  fs::remove_all(out, error);
  if (results.size() != alike.size()) TESSEL_MISSING_TOOL(reason);

  int passed = 0;
  std::size_t moviesPlayed = 0;
  for (CorpusCase& c : cases) {
    if (c.alike >= 0) {
      const test_support::AlikeResult& r = results[size_t(c.alike)];
      c.problem = r.difference;
      moviesPlayed += (r.copy ? 1 : 0) + (r.original ? 1 : 0);
    }
    if (c.problem.empty()) {
      ++passed;
      if (known.count(c.name)) std::printf("[ corpus ] now passes, drop it from the list: %s\n", c.name.c_str());
      continue;
    }
    auto k = known.find(c.name);
    if (k == known.end()) {
      ADD_FAILURE() << c.name << " fails and is not a known failure: " << c.problem << notAgain;
      continue;
    }
    std::printf("[ corpus ] known failure %s: %s (%s)\n", c.name.c_str(), k->second.c_str(), c.problem.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ corpus ] %zu cases expected to pass played again with the long wait%s\n", notAgain.empty() ? again.size() : 0,
              notAgain.c_str());
  std::printf("[ corpus ] %d of %zu sources trace their recorded output (%.0f%%), in %.0f s (%.1f s compiling, "
              "%zu movies played)\n",
              passed, cases.size(), 100.0 * passed / double(cases.size()), seconds, compileSeconds, moviesPlayed);
}

}  // namespace

// A change to the compiler that breaks every case must fail the test above in minutes, not
// run CI out of time: when every case expected to pass fails, none plays again, and the
// waits of all compiled copies, over the player's two tabs of a two-core machine, stay
// within seven minutes, the frames and loads that passing cases need from the start among
// them. (An original that plays first is the reference, which no compiler
// change touches: it ends once it traced what the case records. A copy that passes ends as
// soon as it traced its output, well within its wait.)
TEST(HalvixCorpus, EveryCaseFailingEndsWithinMinutes) {
  const fs::path corpus = test_support::CorpusDir();
  if (corpus.empty() || !fs::is_directory(corpus / "swf-avm1")) TESSEL_MISSING_CORPUS("the swf-avm1 corpus");
  const std::vector<fs::path> dirs = CorpusCases(corpus);
  ASSERT_FALSE(dirs.empty());
  const std::map<std::string, std::string> known = KnownFailures();
  double copiesMs = 0;
  std::size_t expectedToPass = 0;
  for (const fs::path& dir : dirs) {
    const std::string toml = ReadText(dir / "test.toml");
    const std::size_t lines = test_support::TraceLines({ReadText(dir / "output.txt")}).size();
    int version = 8;
    unsigned frameRate = 24 << 8;
    MovieHeader(dir / "test.swf", version, frameRate);
    const int frames = TomlInt(toml, "num_frames", TomlInt(toml, "num_ticks", 1));
    const CaseWaits waits = WaitsOf(known.count(dir.filename().string()) != 0, TomlTrue(toml, "known_failure"), lines,
                                    PlayingMs(dir, frames, frameRate));
    copiesMs += waits.copyMs > 0 ? waits.copyMs : waits.firstMs;
    if (waits.againMs > 0) ++expectedToPass;
  }
  ASSERT_GT(expectedToPass, 8u);
  EXPECT_FALSE(PlayAgain(expectedToPass, expectedToPass));
  EXPECT_FALSE(PlayAgain(expectedToPass / 2, expectedToPass));
  EXPECT_TRUE(PlayAgain(1, expectedToPass));
  EXPECT_TRUE(PlayAgain(4, expectedToPass));
  // Two tabs, and the deadline factor of a two-core machine (4).
  const double minutes = copiesMs / 2 * 4 / 60000;
  std::printf("[ corpus ] every case failing: %zu cases expected to pass, %.1f minutes of waits on two tabs at factor 4\n",
              expectedToPass, minutes);
  EXPECT_LE(minutes, 7.0);
}

