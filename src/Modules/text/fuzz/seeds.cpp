// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "kqtools/lang_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Language and subtitle files: several sections with a repeated identifier,
// an empty section, line breaks and a longest name; a cut-scene subtitle file.
void languageFileSeeds() {
    seed("en.lang",
         kqtools::buildLanguageFile(
             {{"UI", {{"UI_Network_Error", "Network error"}, {"UI_Ok", "OK"}, {"ui_ok", "again"}}},
              {"SHOP", {{"SHOP_Buy", "Buy\nnow"}}},
              {"EMPTY", {}},
              {std::string(63, 'N'), {{"A", ""}}}}));
    seed("one.lang", kqtools::buildLanguageFile({{"UI", {{"a", "x"}}}}));
    seed("intro.sub",
         kqtools::buildSubtitleFile({"CUT01", {{"Line1", "Hello"}, {"Line2", "Bye"}}}));
}

}  // namespace

std::span<const Target> gameTextSeeds() {
    static const Target targets[] = {
        {"fuzz_language_file", languageFileSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
