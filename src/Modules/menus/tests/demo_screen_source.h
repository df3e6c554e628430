// A demo screen compiled from its readable source for the menus' tests and
// fuzzers, its pictures left out (the build writes them). The including
// target defines KQ_SCREEN_SOURCE_DIR, and KQ_SCREEN_PICTURE_DIR where a
// screen includes a part the build writes.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../ui/tests/compiled_once.h"
#include "screen_source.h"

namespace menutest {

// "<name>.screen" into `out`; false with the compiler's `error`. Each screen
// is compiled once per test program and handed out again to later callers,
// with the same answer.
inline bool CompileDemoScreenSource(const char* name, std::vector<uint8_t>& out,
                                    std::string& error) {
    static std::map<std::string, uitest::Compiled> compiled;
    const uitest::Compiled& screen =
        uitest::CompiledOnce(compiled, name, [name](uitest::Compiled& entry) {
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
            kqtools::ScreenMovie source;
            kqtools::Bytes bytes;
            // The parts a screen includes that the build writes (the
            // leaderboard's reward names) lie beside the pictures.
            std::vector<std::string> parts;
#ifdef KQ_SCREEN_PICTURE_DIR
            parts.emplace_back(KQ_SCREEN_PICTURE_DIR);
#endif
            entry.ok = kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes,
                                                    entry.error, parts);
            entry.bytes.assign(bytes.begin(), bytes.end());
        });
    out = screen.bytes;
    error = screen.error;
    return screen.ok;
}

}  // namespace menutest
