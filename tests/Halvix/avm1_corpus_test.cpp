// The player's own ActionScript test movies (swf-avm1 in the corpus): every case that
// carries its source is compiled by this compiler into a one-frame movie, played, and its
// traces compared with the output the case records. Cases that the reference player is
// known to get wrong compare with the original movie played in the same run instead.
// Cases known to fail are listed with their reasons in data/avm1_corpus_failures.txt; the
// test fails when any other case fails.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Halvix/parser.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;
using namespace halvix_test;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Line breaks as the traces join them: no carriage returns, no trailing breaks.
std::string Normalized(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k];
  return Normalized(text);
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

struct CorpusCase {
  std::string name;
  fs::path dir;
  std::string expected;  // output.txt, or the original movie's traces for a known failure
  bool knownFailure = false;
  int movie = -1;        // index of the compiled movie in the player run, -1 when none
  int original = -1;     // index of the original movie
  // A known failure's compiled movie plays in a second run, once the original's traces are known.
  fs::path compiledMovie;
  int waitMs = 0;
  std::string problem;   // why the case fails, empty when it passes
};

// A short description of where two trace listings first differ.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream a(expected), b(actual);
  std::string la, lb;
  for (int line = 1;; ++line) {
    bool ha = bool(std::getline(a, la)), hb = bool(std::getline(b, lb));
    if (!ha && !hb) return "traces differ";
    if (!ha || !hb || la != lb) {
      auto shortened = [](const std::string& s) { return s.size() > 60 ? s.substr(0, 60) + "..." : s; };
      return "trace " + std::to_string(line) + ": expected " + (ha ? "'" + shortened(la) + "'" : "nothing") +
             ", played " + (hb ? "'" + shortened(lb) + "'" : "nothing");
    }
  }
}

TEST(HalvixCorpus, PlayerTestSourcesTraceTheirRecordedOutput) {
  const auto started = std::chrono::steady_clock::now();
  const fs::path corpus = test_support::CorpusDir();
  if (corpus.empty() || !fs::is_directory(corpus / "swf-avm1")) TESSEL_MISSING_CORPUS("the swf-avm1 corpus");
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(corpus / "swf-avm1"))
    if (fs::exists(entry.path() / "test.as") && fs::exists(entry.path() / "output.txt")) dirs.push_back(entry.path());
  std::sort(dirs.begin(), dirs.end());
  ASSERT_FALSE(dirs.empty());

  const fs::path out = fs::temp_directory_path() / ("halvix_avm1_corpus_" + std::to_string(getpid()));
  fs::create_directories(out);
  std::vector<CorpusCase> cases;
  std::vector<fs::path> movies;
  // A case expected to pass plays until it has traced its whole output, or for long enough
  // that a slow start is no failure; one known to fail plays briefly, to see whether it
  // passes now.
  const std::map<std::string, std::string> known = KnownFailures();
  test_support::PlayOptions options;
  options.waitMs = 4000;
  const int briefMs = 800;
  for (const fs::path& dir : dirs) {
    CorpusCase c;
    c.name = dir.filename().string();
    c.dir = dir;
    const std::string toml = ReadText(dir / "test.toml");
    c.knownFailure = TomlTrue(toml, "known_failure");
    c.expected = Normalized(ReadText(dir / "output.txt"));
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
    const fs::path movie = out / (c.name + ".swf");
    std::vector<uint8_t> bytes = MakeMovie({compiled.code}, {}, compiled.classes, version, frameRate);
    std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Long outputs take the player a while to trace, longer on a busy machine; a movie that
    // traces all of its output ends at once, so the generous limit costs a passing movie nothing.
    const int lines = int(std::count(c.expected.begin(), c.expected.end(), '\n')) + 1;
    // Deep recursion (watch_recursion_swf6) takes the player several seconds on two busy cores.
    const int waitMs = known.count(c.name) ? briefMs : 3 * options.waitMs + 40 * lines;
    if (c.knownFailure) {
      // A case the reference player gets wrong: the original plays first, until it traced what
      // the case records of that player (or for the whole wait, when it traces otherwise); the
      // compiled movie then plays until it traced what the original did, and the two compare.
      c.original = int(movies.size());
      movies.push_back(dir / "test.swf");
      const fs::path playerOutput = dir / "output.ruffle.txt";
      options.each.push_back({fs::exists(playerOutput) ? Normalized(ReadText(playerOutput)) : "", waitMs});
      c.compiledMovie = movie;
      c.waitMs = waitMs;
    } else {
      c.movie = int(movies.size());
      movies.push_back(movie);
      options.each.push_back({c.expected, waitMs});
    }
    cases.push_back(c);
  }

  const double compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string reason;
  std::vector<test_support::PlayedMovie> played = test_support::PlayMovies(movies, options, reason);
  if (played.empty() && !movies.empty()) TESSEL_MISSING_TOOL(reason);
  // The known failures' compiled movies, after their originals.
  std::vector<fs::path> second;
  test_support::PlayOptions secondOptions;
  secondOptions.waitMs = options.waitMs;
  for (CorpusCase& c : cases) {
    if (c.compiledMovie.empty()) continue;
    c.movie = int(played.size() + second.size());
    second.push_back(c.compiledMovie);
    secondOptions.each.push_back({Joined(played[size_t(c.original)].traces), c.waitMs});
  }
  if (!second.empty()) {
    std::vector<test_support::PlayedMovie> more = test_support::PlayMovies(second, secondOptions, reason);
    ASSERT_EQ(more.size(), second.size()) << reason;
    for (auto& m : more) played.push_back(std::move(m));
  }
  std::error_code error;
  fs::remove_all(out, error);

  int passed = 0;
  for (CorpusCase& c : cases) {
    if (c.movie >= 0) {
      const test_support::PlayedMovie& m = played[size_t(c.movie)];
      // A movie that traces its own address traces the player's server address,
      // whose port differs from run to run.
      std::string expected = test_support::WithoutPlayerAddress(
          c.original >= 0 ? Joined(played[size_t(c.original)].traces) : c.expected);
      std::string actual = test_support::WithoutPlayerAddress(Joined(m.traces));
      if (!m.loaded) c.problem = "the movie did not load: " + m.error;
      // The recorded output covers the frames the recording ran; a movie that goes on tracing
      // after them still matches.
      else if (actual != expected && actual.rfind(expected + "\n", 0) != 0)
        c.problem = FirstDifference(expected, actual);
    }
    if (c.problem.empty()) {
      ++passed;
      if (known.count(c.name)) std::printf("[ corpus ] now passes, drop it from the list: %s\n", c.name.c_str());
      continue;
    }
    auto k = known.find(c.name);
    if (k == known.end()) {
      ADD_FAILURE() << c.name << " fails and is not a known failure: " << c.problem;
      continue;
    }
    std::printf("[ corpus ] known failure %s: %s (%s)\n", c.name.c_str(), k->second.c_str(), c.problem.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ corpus ] %d of %zu sources trace their recorded output (%.0f%%), in %.0f s (%.1f s compiling, "
              "%zu movies played)\n",
              passed, cases.size(), 100.0 * passed / double(cases.size()), seconds, compileSeconds, movies.size());
}

}  // namespace
