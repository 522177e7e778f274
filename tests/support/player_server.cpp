// Starts and stops the player server that the player tests share, so that a
// test run starts the browser once instead of once per test.
//   tessel_player_server start   installs the player if needed, starts the
//                                server and waits until it takes requests
//   tessel_player_server stop    tells the server to end and waits until it
//                                has closed the browser
// A player that cannot be had is not this program's failure: the tests that
// need it then say what is missing.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/deadline.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

// The server's process id, beside its socket.
fs::path PidFile() { return PlayerServerSocket().parent_path() / "server.pid"; }

int Start() {
    std::string reason;
    const std::string player = PlayerCommand(reason);
    if (player.empty()) {
        std::cout << "no player server: " << reason << "\n";
        return 0;
    }
    const fs::path socket = PlayerServerSocket();
    const fs::path log = socket.parent_path() / "server.log";
    std::error_code error;
    fs::remove(log, error);
    // The server outlives this program; it ends when told to, or when idle.
    // It starts a browser, which takes long on a busy machine: the wait ends
    // once it says it is ready, and its bound grows with the deadline factor
    // (which the server reads as well, for its own bounds).
    const CommandResult started =
        RunCommand("setsid " + player + " --serve " + ShellQuote(socket) + " --idle 300 >" + ShellQuote(log) +
                   " 2>&1 </dev/null & echo $!");
    const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(120));
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        std::string first;
        if (std::getline(in, first) && first == "ready") {
            std::cout << "player server " << started.output << "listens on " << socket << "\n";
            std::ofstream(PidFile()) << started.output;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(log);
    std::cout << "the player server did not start; tests start their own player. Its log:\n" << in.rdbuf() << "\n";
    return 0;
}

int Stop() {
    long pid = 0;
    std::ifstream(PidFile()) >> pid;
    std::error_code error;
    fs::remove(PidFile(), error);
    if (!AskPlayerServer("{\"quit\":true}\n")) return 0;
    // The server closes the browser before it ends, and the browser removes
    // its profile and other temporary files as it closes: the run is over
    // once they are gone.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(std::chrono::seconds(60));
    while (pid > 0 && ::kill(pid_t(pid), 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "start") return Start();
    if (what == "stop") return Stop();
    std::cerr << "usage: tessel_player_server start|stop\n";
    return 2;
}
