// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

void hudPanelSeeds() {
    // Records of what happens, a and b (16 bits each) and c.
    auto record = [](uint8_t kind, int16_t a, int16_t b, uint8_t c) {
        std::string r(1, static_cast<char>(kind));
        r += static_cast<char>(a & 0xff);
        r += static_cast<char>((a >> 8) & 0xff);
        r += static_cast<char>(b & 0xff);
        r += static_cast<char>((b >> 8) & 0xff);
        r += static_cast<char>(c);
        return r;
    };
    // The tap panel (b 2) hammered, then its five seconds run out.
    std::string tap = record(4, 0, 2, 0);
    for (uint8_t i = 0; i < 4; ++i) {
        tap += record(0, 568, 480, i) + record(3, 100, 0, 0) + record(2, 568, 480, i) +
               record(3, 100, 0, 0);
    }
    seed("tap-panel", tap + record(3, 5000, 0, 0) + record(3, 16, 0, 0));
    // The circle sequence (b 8) pressed in its windows, then failed.
    seed("circles", record(4, 0, 8, 0) + record(3, 1300, 0, 0) + record(0, 440, 320, 1) +
                        record(2, 440, 320, 1) + record(3, 33, 0, 0) + record(0, 696, 320, 2) +
                        record(7, 1, 8, 0) + record(3, 33, 0, 0) + record(3, 33, 0, 0));
    // Mails: three senders, a withdrawal, the button and an answer.
    seed("mails", record(8, 57, 3, 1) + record(8, 12, 2, 2) + record(8, 8, 1, 0) +
                      record(3, 16, 0, 0) + record(9, 12, 0, 0) + record(0, 55, 360, 1) +
                      record(3, 16, 0, 0) + record(2, 55, 360, 1) + record(3, 16, 0, 0) +
                      record(0, 648, 435, 2) + record(3, 16, 0, 0));
    // The tutorial's boss panel, the popups and the store's answers.
    seed("popups", record(10, 1, 12, 0) + record(3, 700, 0, 0) + record(0, 10, 10, 1) +
                       record(3, 16, 0, 0) + record(2, 10, 10, 1) + record(3, 16, 0, 0) +
                       record(11, 2, 0, 2) + record(4, 0, 22, 0) + record(12, 1, 1, 0) +
                       record(13, 1, 0, 0) + record(12, 0, 0, 0) + record(13, 0, 0, 0) +
                       record(6, 1, 1, 3) + record(3, 1000, 0, 0));
}

}  // namespace

std::span<const Target> gameHudSeeds() {
    static const Target targets[] = {
        {"fuzz_hud_panels", hudPanelSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
