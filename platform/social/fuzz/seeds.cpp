// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

void contactsSeeds() {
    seed("contacts.json", readSourceText(KQ_DEMO_CONTENT "/social/contacts.json"));
    seed("nulls.json", R"([{"first":null,"emails":[null,"a@b"],"phones":null},{}])");
    seed("wrong_types.json", R"([{"first":1},{"phones":"555"}])");
    seed("deep.json", std::string(5000, '[') + std::string(5000, ']'));
}

void gameKitWorldSeeds() {
    seed("gamekit_world.json", readSourceText(KQ_DEMO_CONTENT "/social/gamekit_world.json"));
    seed("photo_edges.json", R"({"local":{"normal":{"size":[512,1],"fill":"000000"}}})");
    seed("big_timestamp.json", R"({"identity":{"timestamp":"18446744073709551615"}})");
    seed("friends_mixed.json", R"({"friends":["a",{"player":"b"},3,null]})");
}

}  // namespace

std::span<const Target> platformSocialSeeds() {
    static const Target targets[] = {
        {"fuzz_contacts", contactsSeeds},
        {"fuzz_gamekit_world", gameKitWorldSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
