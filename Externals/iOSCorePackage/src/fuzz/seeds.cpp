// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Push payloads of every type the delegate acts on, texts of the wrong kind
// where its fallbacks look, and a huge body.
void pushPayloadSeeds() {
    seed("qvxcode.json",
         R"({"type": "qvxcode", "qvxcode": "C", "button_play": "P", "button_ignore": "I",)"
         R"( "aps": {"alert": {"body": "B", "action-loc-key": "K"}}})");
    seed("qvxcode_kinds.json",
         R"({"type": "qvxcode", "qvxcode": 3, "button_play": [], "aps": {"alert": 1}})");
    seed("update.json", R"({"type": "update", "aps": {"alert": {"body": "B"}}})");
    seed("gift.json", R"({"type": "gift", "title": "T"})");
    seed("promo.json", R"({"type": "promo", "promo_type": {}, "item_name": "i"})");
    seed("local.json", R"({"$class": "UILocalNotification", "userInfo": {"type": "gangwar"}})");
    seed("type_number.json", R"({"type": 7, "aps": "x"})");
    seed("large.json", R"({"type": "qvxcode", "aps": {"alert": {"body": ")" +
                           std::string(1u << 20, 'q') + "\"}}}");
}

}  // namespace

std::span<const Target> iosCorePackageSeeds() {
    static const Target targets[] = {
        {"fuzz_push_payload", pushPayloadSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
