// Starts and stops the player server that the player tests share, so that a
// test run starts the browser once instead of once per test.
//   tessel_player_server start   installs the player if needed, starts the
//                                server and waits until it takes requests
//   tessel_player_server stop    tells the server to end
// A player that cannot be had is not this program's failure: the tests that
// need it then say what is missing.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/external_tools.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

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
    const CommandResult started =
        RunCommand("setsid " + player + " --serve " + ShellQuote(socket) + " --idle 300 >" + ShellQuote(log) +
                   " 2>&1 </dev/null & echo $!");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(log);
        std::string first;
        if (std::getline(in, first) && first == "ready") {
            std::cout << "player server " << started.output << "listens on " << socket << "\n";
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(log);
    std::cout << "the player server did not start; tests start their own player. Its log:\n" << in.rdbuf() << "\n";
    return 0;
}

int Stop() {
    AskPlayerServer("{\"quit\":true}\n");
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
