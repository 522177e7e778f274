#pragma once
// The interfaces that the application installs at start-up in its one
// composition root: the windows the lower layers reach, and the hooks one
// layer gives another. While nothing is installed, each is answered by a
// stand-in (a cancel, a false, a null). The file that keeps an interface
// registers it here under the name of the call that installs it, with a
// question whether its stand-in still answers, so that the application can
// list every interface it has not installed.
//
// Registration happens during static initialisation; the registry is built
// on first use, so the order of the files does not matter.
#include <string>
#include <vector>

// Whether the interface is still answered by its stand-in.
using StandInQuery = bool (*)();

// Registers the interface under its name and answers true, so that a file
// can register from a namespace-scope initializer. A name registered again
// keeps its first query.
bool RegisterInstallable(const char* name, StandInQuery isStandIn);

// Every registered name, sorted.
std::vector<std::string> ListInstallables();
// The names of the registered interfaces whose stand-in answers now, sorted.
std::vector<std::string> ListStandIns();
