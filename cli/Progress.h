#pragma once

#include <cstdio>

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class TProgressBar {
public:
    TProgressBar();
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    // percent is clamped to 0..100; redraws only when the value changes.
    void Show(int percent);

private:
    bool Terminal;
    int Shown = -1;
};
