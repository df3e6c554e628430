// What the menu screens' command fuzzers share: the demo's screens compiled
// without their pictures and served from memory, and the input's list of
// commands, each a command text, a zero byte, its argument and a zero byte.
// The including fuzzer defines KQ_SCREEN_SOURCE_DIR.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "screen_source.h"
#include "swf_host.h"
#include "ui/script/host.h"

namespace menufuzz {

using ScreenFiles = std::map<std::string, std::vector<uint8_t>>;

// The screen "<name>.screen" compiled; without the pictures the faces that
// draw them go too.
inline std::vector<uint8_t> CompileScreen(const char* name) {
    std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/" + name + ".screen");
    std::ostringstream text;
    std::string line;
    while (std::getline(in, line)) {
        const bool pictureFace =
            line.rfind("face ", 0) == 0 && line.find(" bitmap=") != std::string::npos;
        if (line.rfind("bitmap ", 0) != 0 && !pictureFace) {
            text << line << '\n';
        }
    }
    kqtools::ScreenMovie source;
    kqtools::Bytes bytes;
    std::string error;
    kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes, error);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The movie host opens its files from `files`, which outlives the fuzzer.
inline void ServeScreens(ScreenFiles& files) {
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void* user) -> swf::HostFile* {
            const ScreenFiles& all = *static_cast<const ScreenFiles*>(user);
            auto found = all.find(path != nullptr ? path : "");
            return found != all.end() ? swf::openMemoryFile(found->second) : nullptr;
        },
        &files);
}

struct Command {
    std::string command;
    std::string argument;
};

// The next command of `input` from `at`, which moves past it; false at the
// end. A command without its zero byte has an empty argument.
inline bool NextCommand(const std::string& input, size_t& at, Command& out) {
    if (at >= input.size()) {
        return false;
    }
    const size_t commandEnd = std::min(input.find('\0', at), input.size());
    out.command = input.substr(at, commandEnd - at);
    size_t argumentEnd = commandEnd < input.size() ? input.find('\0', commandEnd + 1) : commandEnd;
    argumentEnd = std::min(argumentEnd, input.size());
    out.argument = commandEnd < input.size()
                       ? input.substr(commandEnd + 1, argumentEnd - commandEnd - 1)
                       : "";
    at = argumentEnd + 1;
    return true;
}

}  // namespace menufuzz
