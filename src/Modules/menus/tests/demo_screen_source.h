// A demo screen compiled from its readable source for the menus' tests and
// fuzzers, its pictures left out (the build writes them). The including
// target defines KQ_SCREEN_SOURCE_DIR.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "screen_source.h"

namespace menutest {

// "<name>.screen" into `out`; false with the compiler's `error`. Each screen
// is compiled once per test program and handed out again to later callers,
// with the same answer.
inline bool CompileDemoScreenSource(const char* name, std::vector<uint8_t>& out,
                                    std::string& error) {
    struct Compiled {
        bool ok = false;
        std::string error;
        std::vector<uint8_t> bytes;
    };
    static std::map<std::string, Compiled> compiled;
    auto found = compiled.find(name);
    if (found == compiled.end()) {
        std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/" + name + ".screen");
        std::ostringstream text;
        std::string line;
        while (std::getline(in, line)) {
            // Without the pictures the faces that draw them go too.
            const bool pictureFace =
                line.rfind("face ", 0) == 0 && line.find(" bitmap=") != std::string::npos;
            if (line.rfind("bitmap ", 0) != 0 && !pictureFace) {
                text << line << '\n';
            }
        }
        Compiled entry;
        kqtools::ScreenMovie source;
        kqtools::Bytes bytes;
        entry.ok = kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes,
                                                entry.error);
        entry.bytes.assign(bytes.begin(), bytes.end());
        found = compiled.emplace(name, std::move(entry)).first;
    }
    out = found->second.bytes;
    error = found->second.error;
    return found->second.ok;
}

}  // namespace menutest
