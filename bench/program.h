#pragma once

// What sets one benchmark program apart from the others. Each program defines program() once;
// main() (bench/main.cpp) is shared: it takes the program's options out of the arguments, starts
// the application offscreen unless told otherwise, runs the set-up and then the rows.
#include <QString>
#include <functional>
#include <vector>

namespace bench {

struct Program
{
    // --name=N, at least 1, for smaller runs (the smoke tests); a bare --name sets 1.
    struct Option
    {
        const char *name;
        int *value;
    };
    std::vector<Option> options;
    // Qt's own messages reach the terminal; otherwise they are dropped, as a row's warnings
    // would drown the table.
    bool qtMessages = false;
    // Once the application exists and before any row; false (with the reason) stops the program.
    std::function<bool(QString *error)> setUp;
};

Program program();

} // namespace bench
