// bench_script SCRIPT HANDLER [RUNS]: loads a movie script, calls the handler RUNS times
// (default 5) and prints the best time of one call in seconds. What the script puts goes to
// standard error. Each call has the player's instruction budget.

#include "host/MessageWindow.h"
#include "host/script/ScriptInterpreter.h"
#include "player/Player.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_script SCRIPT HANDLER [RUNS]\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    THostMessageWindow window;
    window.SetEcho([](std::string_view printed) { std::cerr << printed; });
    host::TScriptHost movie;
    host::TScriptInterpreter interpreter(window, movie);
    interpreter.SetLimits({.Instructions = TPlayer::InstructionLimit});
    if (!interpreter.LoadScript(argv[1], text.str())) {
        return 1;
    }
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = interpreter.Call(argv[2]);
        const auto end = std::chrono::steady_clock::now();
        if (outcome.Failed) {
            return 1;
        }
        best = std::min(best, std::chrono::duration<double>(end - start).count());
    }
    std::printf("%.6f\n", best);
    return 0;
}
