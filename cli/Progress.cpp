/*
 * Draws a progress bar by rewriting one line of stderr; the destructor ends that line once
 * something was drawn.
 */
#include "cli/Progress.h"

#include "platform/Console.h"

#include <algorithm>
#include <string>

namespace {
constexpr int BarWidth = 40;
}

TProgressBar::TProgressBar() : Terminal(platform::IsTerminal(stderr)) {}

TProgressBar::~TProgressBar() {
    if (Terminal && Shown >= 0) {
        std::fputc('\n', stderr);
    }
}

void TProgressBar::Show(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (!Terminal || percent == Shown) {
        return;
    }
    Shown = percent;
    // Rounds down, so the bar is full only at 100: 99 gives 39 of 40.
    const int filled = percent * BarWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(BarWidth - filled, ' ').c_str(), percent);
    std::fflush(stderr);
}
