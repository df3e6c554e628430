// Runs a body with standard output sent to a file and answers what it
// printed: the store console writes its lines there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace iap::testing {

template <typename Body>
std::string CaptureStdout(Body body) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder ? folder : "/tmp") + "/iap_capture_XXXXXX";
    const int file = mkstemp(path.data());
    if (file < 0) {
        body();
        return "<cannot capture standard output>";
    }
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    lseek(file, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = read(file, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(file);
    unlink(path.c_str());
    return text;
}

}  // namespace iap::testing

#include <regex>

namespace iap::testing {

// The console's lines without their source suffixes, so that goldens do not
// move with line numbers.
inline std::string WithoutSuffixes(const std::string& printed) {
    static const std::regex suffix("\n? \\([A-Za-z0-9_.]+:[0-9]+\\)");
    return std::regex_replace(printed, suffix, "");
}

}  // namespace iap::testing
