// LaunchTraceProbe.cpp - a fresh process for the launch trace tests: takes the user's locale,
// as the application does, prints that locale's decimal point, then writes one mark per argument.
#include <clocale>
#include <cstdio>

#include "shell/LaunchTrace.hpp"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::fputs(std::localeconv()->decimal_point, stdout);
    for (int i = 1; i < argc; ++i) tovra::LaunchTrace::mark(argv[i]);
    return 0;
}
