// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Welcome pages: the first byte picks the answer's status (0 is 200, 3 is
// 304); one with its check value, one without the closing quote, one past
// the download cap.
void promoPageSeeds() {
    const std::string ok(1, '\0');
    seed("checked.html", ok + "<script>var kqPromoCheckVal1 = \"0123456789abcdef\";</script>");
    seed("unclosed.html", ok + "kqPromoCheckVal1 = \"abc");
    seed("not_modified.html", std::string(1, '\x03'));
    seed("error.html", std::string(1, '\x04') + "<html>missing</html>");
    seed("large.html", ok + "kqPromoCheckVal1=\"" + std::string((4u << 20) + 1, 'p') + "\";");
}

// Auto-login answers: complete, incomplete, short, and a run of spaces.
void promoProfileSeeds() {
    seed("complete.txt", "w1 w2 1");
    seed("incomplete.txt", "w1 w2 0");
    seed("two_words.txt", "w1 w2");
    seed("long_words.txt", std::string(100, 'a') + " " + std::string(100, 'b') + " 1");
    seed("spaces.txt", std::string(1u << 20, ' '));
}

// Redirect answers: status byte, type byte, language byte, then the body.
void promoRedirectSeeds() {
    seed("store.bin", std::string("\x00\x01\x00", 3) + "https://itunes.apple.com/app/id1");
    seed("error.bin", std::string("\x04\x03\x0c", 3) + "https://example.org/");
    seed("unknown_type.bin", std::string("\x00\x07\x00", 3));
    seed("large.bin", std::string("\x00\x06\x00", 3) + std::string(1u << 20, 'u'));
}

}  // namespace

std::span<const Target> promotionSeeds() {
    static const Target targets[] = {
        {"fuzz_promo_page", promoPageSeeds},
        {"fuzz_promo_profile", promoProfileSeeds},
        {"fuzz_promo_redirect", promoRedirectSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
