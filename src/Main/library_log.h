// Where the libraries' own lines go. The store's and the online client's
// consoles print every request, answer and step at their own levels; a
// player's output shows only their failures and warnings, the rest goes to
// the program's log file in the sandbox. With --verbose everything is also
// printed, as the libraries would print it themselves.
#pragma once

#include <cstdio>
#include <string>

namespace veld2 {

class CLibraryLog {
public:
    // `file` may be null (nothing is written); `out` is where printed lines
    // go. Neither is closed here.
    CLibraryLog(FILE* file, FILE* out, bool verbose);

    // One line without its newline; `problem` marks a failure or a warning,
    // which is printed in any case. Any thread; lines are written whole.
    void Write(const char* line, bool problem);

private:
    FILE* file_;
    FILE* out_;
    bool verbose_;
};

// The log file's path in a sandbox: Library/Caches/veld2.log.
std::string LibraryLogPath(const std::string& sandboxRoot);

}  // namespace veld2
