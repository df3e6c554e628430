// The game's font files for the menu fuzzers, which serve their files from
// memory. The including fuzzer defines KQ_FONT_LIST.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace menufuzz {

// Files by the name the movie host asks for.
using FuzzFiles = std::map<std::string, std::vector<uint8_t>>;

// The game's font files, each the free font the font list makes it from (the
// game's build cuts them down to the characters it uses): the screens lay
// out their texts with real glyphs, as in the game. A font file that fails
// to open is asked for again at every glyph, so without them every glyph of
// every input went through a failed open. A font missing on this machine
// stays missing.
inline void AddGameFonts(FuzzFiles& files) {
    std::ifstream list(KQ_FONT_LIST);
    std::string line;
    while (std::getline(list, line)) {
        const size_t bar = line.find('|');
        if (line.empty() || line[0] == '#' || bar == std::string::npos) {
            continue;
        }
        std::ifstream font(line.substr(bar + 1), std::ios::binary | std::ios::ate);
        const std::streamoff size = font ? static_cast<std::streamoff>(font.tellg()) : 0;
        std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
        font.seekg(0);
        if (!bytes.empty() && font.read(reinterpret_cast<char*>(bytes.data()), size)) {
            files[line.substr(0, bar)] = std::move(bytes);
        }
    }
}

}  // namespace menufuzz
