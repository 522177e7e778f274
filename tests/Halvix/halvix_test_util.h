#pragma once
// Helpers of the compiler tests: a compile run over source texts written to a
// temporary folder, a minimal movie around compiled code, and the headless player.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace halvix_test {

struct Error {
  int line;
  std::string message;
};

struct Compiled {
  int result = 0;              // the last non-zero result of the run, 0 when all succeeded
  std::vector<Error> errors;   // every error listed during the run
  std::vector<uint8_t> code;   // byte code of the script
  std::vector<std::pair<std::string, std::vector<uint8_t>>> classes;  // in table order
};

// Compiles one script of the kind (1 clip events, 2 frame, 3 button) the way the program
// does: parse, class parses, symbol tables, byte code. Class files are looked up in
// classFiles by dotted name, include files in includeFiles by the path as written.
// Scenes are "Scene 1" at 0, "Intro" at 10 and "Main" at 25; checkLevel 0 turns the type checks off.
Compiled Compile(int kind, const std::string& source, const std::map<std::string, std::string>& classFiles = {},
                 const std::map<std::string, std::string>& includeFiles = {},
                 const std::vector<std::string>& linkedClasses = {}, int playerVersion = 8, int checkLevel = 2);

// Hex text of bytes, "96 04 00" style.
std::string Hex(const std::vector<uint8_t>& bytes);

// A movie: SetBackgroundColor, one DoAction per block, ShowFrame, End. When
// clipEvents is not empty, an empty clip carrying those records is placed first. Each
// class becomes an empty clip exported as "__Packages." and its name, whose
// DoInitAction holds the class's code, ahead of the frame's actions.
// version and frameRate (frames per second, 8.8 fixed point) set the header's fields.
std::vector<uint8_t> MakeMovie(const std::vector<std::vector<uint8_t>>& blocks,
                               const std::vector<uint8_t>& clipEvents = {},
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& classes = {},
                               int version = 8, unsigned frameRate = 12 << 8);

struct Played {
  bool loaded = false;
  std::vector<std::string> traces;
  std::vector<std::string> problems;
};

// Plays the movies in one player run, each for waitMs, or until its traces, joined by line
// breaks, contain until (when not empty); an empty result with reason set when the player
// cannot run here.
std::vector<Played> PlayMovies(const std::vector<std::vector<uint8_t>>& movies, std::string& reason,
                               int waitMs = 2500, const std::string& until = "");

}  // namespace halvix_test
