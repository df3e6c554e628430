// Writes a save game from a readable description: the device identity it is
// bound to, the profile's language, the quests' chapter and the key-value
// document's values, merged over a new game's document. The files are the
// game's own: the sections are the game's, packed and stored by its save
// manager, so the game reads them back as a save it wrote itself.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace save_writer {

struct SaveSource {
    std::array<uint8_t, 16> device{};
    int64_t time = 0;
    int32_t language = -1;
    int32_t chapter = 0;
    std::string valuesJson;  // a JSON object, compact
};

// Parses the description; false with the reason in `error`.
bool ParseSource(const std::string& text, SaveSource& source, std::string& error);

// Writes <root>/Documents/ud_*.sav and <root>/Library/NimbraDeviceIdentity.dat
// (the identity a sandbox adopts on its first run); false with the reason.
bool WriteSave(const SaveSource& source, const std::string& root, std::string& error);

}  // namespace save_writer
