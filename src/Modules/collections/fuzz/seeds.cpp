// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/table_compile.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The shard list: the demo's file, and rows with no name, counts that are
// no number or too large, quoted fields and lines of either ending.
void shardListSeeds() {
    std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../Shards_list.csv", std::ios::binary);
    seed("demo-Shards_list", std::string(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()));
    seed("odd-rows.csv", "name,required,target\r\n,5,Suit_A\r\nIron_Shard,x,Suit_B\r\n"
                         "\"Earth_Shard\",99999999999,\"Suit,C\"\nA\nB,-3\n");
}

// The daily goal: the first byte chooses the goal table (0), a
// request-40 answer (1) or the saved values (2); eight bytes of server clock
// follow.
void dailyQuestSeeds() {
    const std::string clock("\x80\x1d\x2a\x63\x00\x00\x00\x00", 8);
    std::ifstream table(std::string(KQ_DEMO_SETTINGS_DIR) + "/../DailyQuestConfig.csv",
                        std::ios::binary);
    seed("demo-DailyQuestConfig", std::string(1, '\0') + clock +
                                      std::string(std::istreambuf_iterator<char>(table),
                                                  std::istreambuf_iterator<char>()));
    std::ifstream script(std::string(KQ_DEMO_SETTINGS_DIR) + "/../online/daily.game_server.json",
                         std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(script)),
                           std::istreambuf_iterator<char>());
    // The script's request-40 answer, cut out of the script as it is.
    const size_t begin = text.find("{\"score\"");
    const size_t end = text.find("\"37\"");
    if (begin != std::string::npos && end != std::string::npos && end > begin) {
        const std::string answer = text.substr(begin, text.rfind('}', end) - begin + 1);
        seed("demo-answer", std::string(1, '\1') + clock + answer);
    }
    seed("odd-answer", std::string(1, '\1') + clock +
                           R"({"id": 7, "score": 1e300, "dailyGoals": {"evt": {"rqi": true},
                           "phs": [{"con": 0, "rws": {"81": -5}}, {"con": -3, "rws": {}},
                           {"con": 4, "rws": {"99999999999": 2, "x": 1}}, 5, {"con": 2.5,
                           "rws": {"12": 1}}, {"con": 9, "rws": {"81": 1}}]}})");
    std::string values(1, '\2');
    values += clock;
    const int32_t saved[29] = {1, 12, 3, 4, 3, 1, 2, 3, 4, 5, 0, 9, 9,
                               81, 12, 0, 81, 81, 0, 0, 0, 50, 1, 2, 3, 4, 0, 0, 0};
    values.append(reinterpret_cast<const char*>(saved), sizeof saved);
    seed("saved-values", values);
}

// The world collections: the demo's table as the build compiles it, the
// same with a count far past its records, and cut inside its last record.
void worldCollectionSeeds() {
    kqtools::TableLayout layout;
    std::string error;
    Bytes bytes;
    if (!kqtools::ParseTableLayout(
            readSourceText(std::string(KQ_TABLE_LAYOUTS "/WorldCollection.layout")), layout,
            error) ||
        !kqtools::CompileTable(
            layout, readSourceText(std::string(KQ_DEMO_TABLES "/WorldCollection.table")), bytes,
            error)) {
        std::fprintf(stderr, "fuzz_seeds: WorldCollection: %s\n", error.c_str());
        gOk = false;
        return;
    }
    seed("demo-WorldCollection", bytes);
    Bytes cut(bytes.begin(), bytes.end() - 7);
    seed("cut-WorldCollection", cut);
    bytes[0] = bytes[1] = bytes[2] = 0xFF;
    bytes[3] = 0x7F;
    seed("huge-count-WorldCollection", bytes);
}

}  // namespace

std::span<const Target> gameCollectionsSeeds() {
    static const Target targets[] = {
        {"fuzz_shards_list", shardListSeeds},
        {"fuzz_world_collection", worldCollectionSeeds},
        {"fuzz_daily_quest", dailyQuestSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
