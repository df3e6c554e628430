// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

void igbAnswerSeeds() {
    seed("unread.json", "{\"success\": true, \"unread\": 3}");
    seed("saved.json", "{\"success\": true, \"current-id\": 57}");
    seed("refused.json", "{\"success\": false, \"message\": \"later\"}");
    seed("reward.txt", "R12:delivered:1");
    seed("command.txt", "exit:checkreward:R7:delivered:0");
    // Nested past the news reader's depth behind a comment holding a quote.
    const std::string brackets = std::string(5000, '[') + std::string(5000, ']');
    seed("deep_line_comment.json", "//\"\n" + brackets);
    seed("deep_block_comment.json", "/*\"*/" + brackets);
}

}  // namespace

std::span<const Target> inGameBrowserSeeds() {
    static const Target targets[] = {
        {"fuzz_igb_answers", igbAnswerSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
