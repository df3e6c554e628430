// A demo screen compiled from its readable source once per test program, for
// the tests that load the same screen movie case after case. The including
// target links the screen compiler.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiled_once.h"
#include "screen_source.h"

namespace uitest {

// The compiler's answer for one screen: whether it compiled, its error, the
// expanded screen and the movie's bytes.
struct CompiledScreen {
    bool ok = false;
    std::string error;
    kqtools::ScreenMovie source;
    std::vector<uint8_t> bytes;
};

// "<folder>/<name>.screen" compiled, its pictures read beside it or from
// the first of `pictureFolders` that has them. The first call compiles;
// later calls for the same screen get the same answer.
inline const CompiledScreen& CompileScreenOnce(
    const std::string& folder, const std::string& name,
    const std::vector<std::string>& pictureFolders = {}) {
    static std::map<std::string, CompiledScreen> compiled;
    std::string key = folder + "/" + name + ".screen";
    for (const std::string& pictures : pictureFolders) {
        key += "\n" + pictures;
    }
    return CompiledOnce(compiled, key, [&](CompiledScreen& screen) {
        std::ifstream in(folder + "/" + name + ".screen");
        std::ostringstream text;
        text << in.rdbuf();
        kqtools::Bytes bytes;
        screen.ok = kqtools::compileScreenSource(text.str(), folder, screen.source, bytes,
                                                 screen.error, pictureFolders);
        screen.bytes.assign(bytes.begin(), bytes.end());
    });
}

}  // namespace uitest
