#pragma once
// The compiler's corpus of scripts with the traces each must print when played: the
// compiler's own runtime test and the decompiler's round trip both play it.

#include <map>
#include <string>
#include <vector>

namespace halvix_test {

struct RunCase {
  const char* name;
  std::string source;
  std::vector<std::string> traces;
  std::map<std::string, std::string> classes = {};
  std::vector<std::string> player6Traces = {};  // when player 6 differs: it has no interfaces at run time
};

// try and throw need player 7.
bool NeedsPlayer7(const RunCase& c);

const std::vector<RunCase>& Cases();

}  // namespace halvix_test
