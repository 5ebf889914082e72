#pragma once

#include <string_view>

// The movie script of "quillon demo" (cli/demo/Demo.ls, built in).
extern const std::string_view DemoScript;
