/*
 * Stores each printed text first, then passes it to the echo if one is set.
 */
#include "host/MessageWindow.h"

void THostMessageWindow::Print(std::string_view text) {
    Contents += text;
    if (Echo)
        Echo(text);
}
