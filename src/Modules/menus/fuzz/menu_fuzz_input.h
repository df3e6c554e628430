// What the menu screens' command fuzzers share: the demo's screens compiled
// without their pictures and served from memory, and the input's list of
// commands, each a command text, a zero byte, its argument and a zero byte.
// The including fuzzer defines KQ_SCREEN_SOURCE_DIR and KQ_FONT_LIST and
// sees the menus' tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "demo_screen_source.h"
#include "fuzz_state_log.h"
#include "menu_base.h"
#include "menu_fuzz_fonts.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "system_popups.h"
#include "ui/script/host.h"

namespace menufuzz {

using ScreenFiles = FuzzFiles;

// The screen "<name>.screen" compiled without its pictures; the fuzzers
// take whatever the compiler gives.
inline std::vector<uint8_t> CompileScreen(const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!menutest::CompileDemoScreenSource(name, bytes, error)) {
        // Without its movie a menu leaves at once: the target would pass
        // every input without trying its commands.
        std::fprintf(stderr, "menu fuzzer: %s.screen: %s\n", name, error.c_str());
        std::abort();
    }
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

// The movie that keeps the UI runtime running between inputs, as the game's
// popups do for the whole game: without a movie loaded the runtime would shut
// down after every input and start again, fonts and all, at the next. It is
// never shown nor stacked.
inline CSwfMovie& RuntimeKeeper() {
    static CSwfMovie keeper;
    return keeper;
}

// Loads the keeper from `name`, a screen the fuzzer serves, once.
inline void KeepRuntime(const char* name) {
    if (RuntimeKeeper().GetPlayer() == nullptr) {
        RuntimeKeeper().Load(name);
    }
}

// A stand-in of the main menu (screen type 2), made by the fuzzer from its
// own stub screens.
using MainMenuStandIn = CMenuBase* (*)();

// The input's screens gone, so that the next input starts from none, and what
// outlives screens put back as every input finds it:
// - the game's first text refresh (swf_movie.h) done, as it is in the game
//   long before any screen the fuzzers open: the first input of the process,
//   or one after an input that cleared it (the options' hard reset), would
//   otherwise have every text emptied when its screen loads over the main
//   menu. A movie loaded over the stand-in does it.
// - no system popups: the first menu of the next input makes new ones, so
//   that a dialog left open (and the callback it would run when closed)
//   stays with the input that opened it.
// Also called once when the fuzzer is set up, after KeepRuntime.
inline void CloseScreens(MainMenuStandIn mainMenu) {
    CStateMachine::DestroyGlobal();
    CMenuBase::ScreenTrail().clear();
    if (!CSwfMovie::TextRefreshDone()) {
        CStateMachine& machine = CStateMachine::GetGlobal();
        machine.PushState(mainMenu());
        machine.Update(0);
        CSwfMovie refresh;
        refresh.Load(RuntimeKeeper().GetFileName().c_str());
        refresh.Unload();
        CStateMachine::DestroyGlobal();
    }
    while (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        delete popups;
    }
}

// The record of the input for the replay check (fuzz_state_log.h): the
// world's log lines, the state stack with every stacked screen's movie, and
// the system popups' movie. Nothing without the record's file.
inline void RecordInput(const uint8_t* data, size_t size,
                        std::initializer_list<const std::vector<std::string>*> logs) {
    if (!fuzzstate::Enabled()) {
        return;
    }
    for (const std::vector<std::string>* log : logs) {
        for (const std::string& line : *log) {
            fuzzstate::Call(line);
        }
    }
    std::string screen;
    fuzzstate::AppendStack(screen);
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    screen += "popups\n";
    fuzzstate::AppendMovie(screen, popups != nullptr ? popups->GetMovie() : nullptr);
    fuzzstate::Write(data, size, screen);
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
