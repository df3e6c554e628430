// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The arena's five tables in one input: a chapter byte, four cut bytes
// (each a share of what remains), then the files one after another.
void arenaTableSeeds() {
    auto tables = [](int8_t chapter, const std::vector<std::string>& files) {
        std::string text;
        std::string head(5, '\0');
        head[0] = static_cast<char>(chapter);
        size_t remaining = 0;
        for (const std::string& file : files) {
            remaining += file.size();
        }
        for (size_t i = 0; i < 4 && i < files.size(); ++i) {
            head[1 + i] = static_cast<char>(
                remaining == 0 ? 0 : (files[i].size() * 255 + remaining - 1) / remaining);
            remaining -= files[i].size();
        }
        for (const std::string& file : files) {
            text += file;
        }
        return head + text;
    };
    std::string unlock;
    for (int row = 0; row < 62; ++row) {
        const char* cell = row == 1 ? "101" : row == 7 ? "301" : row == 13 ? "201"
                           : row == 49 ? "boss" : row == 58 ? "thug" : row == 59 ? "tank" : "";
        unlock += std::string("r,") + cell + "," + (row == 1 ? "102" : "") + "\n";
    }
    const std::string difficulty = "h\nh\n1,60,80,100,120,,100,120,140,160\n2,0,-5,99999999999\n";
    const std::string enemies =
        "Key,Template,Total HP,Base DMG,Difficulty\nthug,150004,60,8,10\ntank,150004,90,9,40\n";
    const std::string bosses = "Key,Template,Total HP\nboss,40022,400\n";
    const std::string special =
        "h\nh\nc1,2,1,3,2,1,1,,30,20,10,G,3,2,1,2,1,2,1,,20,20,20,e,1\n";
    seed("demo_like.bin", tables(2, {difficulty, unlock, enemies, bosses, special}));
    seed("chapter_1.bin", tables(1, {difficulty, unlock, enemies, bosses, special}));
    seed("unordered.bin", tables(3, {difficulty, unlock,
                                     "Key,Template,Total HP,Base DMG,Difficulty\nthug,1,1,1,90\n"
                                     "tank,2,2,2,0\n",
                                     bosses, "h\nh\n" + std::string(40, ',') + "K,9\n"}));
    seed("empty.bin", tables(2, {"", "", "", "", ""}));
    // Unlocked keys that name no enemy template and no boss: nothing to
    // fight, and the tables are refused.
    seed("nothing_to_fight.bin",
         tables(2, {difficulty, unlock, "Key,Template,Total HP,Base DMG,Difficulty\nthug,0,1,1,9\n",
                    "Key,Template,Total HP\n", special}));
    seed("big.bin", tables(2, {difficulty + std::string(1 << 16, ','), unlock, enemies, bosses,
                               special}));
}

// The score submission's reply: a byte choosing the request type, then the
// game server's reply body.
void arenaReplySeeds() {
    seed("gifts.bin", std::string(1, '\x01') +
                          "{\"retcode\":0,\"gift\":{\"gifts\":[{\"id\":\"g\"}]},\"lastscore\":1200}");
    seed("failed.bin", std::string(1, '\x01') + "{\"retcode\":-110}");
    seed("odd.bin", std::string(1, '\x01') + "{\"gift\":[1],\"lastscore\":\"9\"}");
    seed("game_center.bin", std::string("\x00", 1) + "{\"lastscore\":5}");
    seed("deep.bin", std::string(1, '\x01') + std::string(100000, '['));
}

}  // namespace

std::span<const Target> gameArenaSeeds() {
    static const Target targets[] = {
        {"fuzz_arena_tables", arenaTableSeeds},
        {"fuzz_arena_reply", arenaReplySeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
