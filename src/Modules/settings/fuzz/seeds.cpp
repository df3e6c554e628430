// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "seed_output.h"
#include "shared_seeds.h"

namespace fuzz_seeds {

namespace {

// Text tables: the first byte picks the separators (0: "," and "\r\n"),
// the rest is a table as the game's configurations are written, with quoted
// fields, doubled quotes, ragged rows and blank lines.
void csvSeeds() {
    const auto table = [](const std::string& name, uint8_t mode, const std::string& text) {
        seed(name, std::string(1, static_cast<char>(mode)) + text);
    };
    table("plain.csv", 0, "Level,Enemy,Count\r\n1,wolf,3\r\n2,bear,1\r\n");
    table("quoted.csv", 0, "Name,Note\n\"wolf\",\"fast, \"\"small\"\"\"\n\"ab\"cd,\n");
    table("ragged.csv", 0, "a,b,c\n\n\na,b,c,d,e\r\na,b,c,d\na,,c,\n");
    table("unterminated.csv", 0, "k,v\n\"open,still open\n");
    table("other_separators.csv", 5, "a;b,c\nd;e\n");
}

// Typed-value sequences: byte pairs of (blocks and kind, type id). Kinds in
// the high nibble: 0 fill, 1 merge, 2 copy, 3 re-add, 4 release.
void paramValueSeeds() {
    const auto ops = [](const std::string& name, std::initializer_list<int> bytes) {
        std::string text;
        for (int byte : bytes) {
            text.push_back(static_cast<char>(byte));
        }
        seed(name, text);
    };
    // Fill 0 and 1, merge 1 into 0, copy the texture over, release 0.
    ops("fill_merge_copy.bin", {0x00, 1, 0x01, 2, 0x14, 0, 0x24, 10, 0x40, 0});
    // A key re-added with another type and past the table, then merged.
    ops("readd.bin", {0x00, 3, 0x30, 17, 0x30, 31, 0x30, 21, 0x11, 0, 0x41, 0});
    // Self-copies of every owning type.
    ops("self_copy.bin", {0x00, 0, 0x20, 10, 0x20, 16, 0x20, 17, 0x20, 18, 0x20, 21});
}

}  // namespace

std::span<const Target> gameSettingsSeeds() {
    static const Target targets[] = {
        {"fuzz_settings_table", attributesXmlSeeds},
        {"fuzz_csv_table", csvSeeds},
        {"fuzz_param_values", paramValueSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
