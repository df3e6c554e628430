// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Movie commands with their arguments (a zero byte between them), the
// numbers written into clips and translations used as formats, a long one
// included.
void birthDateSeeds() {
    seed("date", std::string("1990-7-15"));
    seed("zeros", std::string("1990-07-05"));
    seed("short", std::string("1990-7"));
    seed("huge", std::string(64, '9') + "-12-31");
}

void textFormatSeeds() {
    // Shape byte, output size byte, then the translation.
    const auto format = [](const char* name, int shape, int outSize, const char* text) {
        seed(name, std::string{static_cast<char>(shape), static_cast<char>(outSize)} + text);
    };
    format("wave", 1, 64, "Wave %d");
    format("reward", 1, 96, "Defeat %d enemies today");
    format("wrong-kind", 1, 96, "Spend %s coins");
    format("too-many", 4, 96, "%d %s %d");
    format("percent", 0, 32, "100%% done");
    format("width", 11, 10, "%-12d|%8s|%.3f");
    format("tiny", 2, 1, "%s");
    format("positional", 3, 96, "%2$d %1$d");
}

void menuCommandSeeds() {
    using namespace std::string_literals;
    seed("number", "transFormatNumber\0igm.coins|1234567"s);
    seed("no-bar", "transFormatNumber\0igm.coins"s);
    seed("one-argument", "btnOkPressed"s);
    seed("format", "btnOkPressed\0%d coins for %s (%.1f)"s);
    seed("bad-format", "x\0%s%n%p%1$d%*d"s);
    seed("popup-result", "btnPressed\0-2147483649"s);
    seed("popup-login", "btnXPressed\0Info_pop"s);
    seed("long",
         "transFormatNumber\0"s + std::string(4096, '9') + "|"s + std::string(4096, '%'));
}

}  // namespace

std::span<const Target> gameUiSeeds() {
    static const Target targets[] = {
        {"fuzz_menu_commands", menuCommandSeeds},
        {"fuzz_birth_date", birthDateSeeds},
        {"fuzz_text_format", textFormatSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
