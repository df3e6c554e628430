// What the menu screens' command fuzzers share: the demo's screens compiled
// without their pictures and served from memory, and the input's list of
// commands, each a command text, a zero byte, its argument and a zero byte.
// The including fuzzer defines KQ_SCREEN_SOURCE_DIR and KQ_FONT_LIST and
// sees the menus' tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "demo_screen_source.h"
#include "menu_base.h"
#include "menu_fuzz_fonts.h"
#include "state_machine.h"
#include "swf_host.h"
#include "ui/script/host.h"

namespace menufuzz {

using ScreenFiles = FuzzFiles;

// The screen "<name>.screen" compiled without its pictures; the fuzzers
// take whatever the compiler gives.
inline std::vector<uint8_t> CompileScreen(const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    menutest::CompileDemoScreenSource(name, bytes, error);
    return bytes;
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

// `menu` on top of the global state machine and of the screens' trail,
// entered by one frame.
inline void OpenScreen(CMenuBase* menu) {
    CStateMachine& machine = CStateMachine::GetGlobal();
    machine.PushState(menu);
    CMenuBase::ScreenTrail().push_back(menu);
    machine.Update(0);
}

// The input's screens gone, so that the next input starts from none.
inline void CloseScreens() {
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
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
    out.argument =
        commandEnd < input.size() ? input.substr(commandEnd + 1, argumentEnd - commandEnd - 1) : "";
    at = argumentEnd + 1;
    return true;
}

}  // namespace menufuzz
