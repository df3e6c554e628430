// What an input of a screen fuzzer left behind, for the replay check: when
// KQ_FUZZ_STATE_LOG names a file, the harness appends one record per input
// there, made of the calls the screens made to the harness's fake world, the
// state machine's stack and every character of the open movies with its
// visibility, frame, place and text. scripts/fuzz-replay-check runs each
// seed alone and after the others, in several orders, and compares the
// records: an input must leave the same screen whatever ran before it, or
// a crash found would not come back from its input alone. Without the
// variable nothing is gathered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "menu_base.h"
#include "state_machine.h"
#include "swf_movie.h"
#include "ui/player/player.h"
#include "ui/script/character_handle.h"

namespace fuzzstate {

inline FILE* LogFile() {
    static FILE* file = [] {
        const char* path = std::getenv("KQ_FUZZ_STATE_LOG");
        return path != nullptr && path[0] != '\0' ? std::fopen(path, "a") : nullptr;
    }();
    return file;
}

inline bool Enabled() {
    return LogFile() != nullptr;
}

// The calls of this input so far.
inline std::string& Calls() {
    static std::string calls;
    return calls;
}

// One call to the fake world, as a line of the record.
inline void Call(const std::string& line) {
    if (Enabled()) {
        Calls() += line;
        Calls() += '\n';
    }
}

// Every character from `at` down, one line each, in display-list order.
inline void AppendTree(std::string& out, swf::CharacterHandle& at, const std::string& path) {
    char place[96];
    const swf::Point where = at.getPosition();
    std::snprintf(place, sizeof(place), " v%d f%d @%.2f,%.2f", at.isVisible() ? 1 : 0,
                  at.getCurrentFrame(), static_cast<double>(where.x), static_cast<double>(where.y));
    out += path;
    out += place;
    const swf::SwfString& text = at.getText();
    if (!text.empty()) {
        out += " \"";
        out.append(text.c_str(), static_cast<size_t>(text.length()));
        out += '"';
    }
    out += '\n';
    swf::SwfArray<swf::CharacterHandle> children;
    at.getChildren(children);
    for (int32_t i = 0; i < static_cast<int32_t>(children.size()); ++i) {
        const swf::SwfString& name = children[i].getName();
        const std::string step = name.empty() ? "#" + std::to_string(i) : name.c_str();
        AppendTree(out, children[i], path + "/" + step);
    }
}

inline void AppendMovie(std::string& out, CSwfMovie* movie) {
    if (movie == nullptr || movie->GetPlayer() == nullptr) {
        out += "no movie\n";
        return;
    }
    out += "movie " + movie->GetFileName() + "\n";
    swf::CharacterHandle root = movie->GetPlayer()->getRootHandle();
    if (root.isValid()) {
        AppendTree(out, root, "");
    }
}

// The global machine's stack from the bottom, with each menu's movie.
inline void AppendStack(std::string& out) {
    const CStateMachine& machine = CStateMachine::GetGlobal();
    out += "depth " + std::to_string(machine.GetDepth()) + " pending " +
           std::to_string(machine.GetPendingPushCount()) + "\n";
    for (int32_t i = 0; i < machine.GetDepth(); ++i) {
        CGameState* state = machine.GetStateAt(i);
        out += "state " + std::to_string(i) + " " + typeid(*state).name();
        if (auto* menu = dynamic_cast<CMenuBase*>(state)) {
            out += " type " + std::to_string(menu->GetScreenType()) +
                   (menu->IsPaused() ? " paused" : "") + (menu->IsCovered() ? " covered" : "") +
                   "\n";
            AppendMovie(out, menu->GetMovie());
        } else {
            out += "\n";
        }
    }
}

// Appends the record of the input: its size and hash, the calls gathered
// since the last record, then `screen`.
inline void Write(const uint8_t* data, size_t size, const std::string& screen) {
    FILE* file = LogFile();
    if (file == nullptr) {
        return;
    }
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ data[i]) * 1099511628211ull;
    }
    std::fprintf(file, "== input %zu %016llx\n", size, static_cast<unsigned long long>(hash));
    std::fwrite(Calls().data(), 1, Calls().size(), file);
    std::fwrite(screen.data(), 1, screen.size(), file);
    std::fflush(file);
    Calls().clear();
}

}  // namespace fuzzstate
