// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The seed's "arguments" member is what the target passes with its second report of each pointcut.
// Its quantity lies past 32 bits but fits 64, so "quantity > -5" holds, and so does "store ==
// online"; the lone "x" has no operator, which makes the whole list fail for campaign "p". The id
// 3 and the frequency true take the conversions to "3" and 1.
void crmConfigSeeds() {
    seed("campaigns.json",
         "{\"tags\": [\"b\", \"A\"], \"fatigue_groups\": [{\"name\": \"fg\", \"limit\": "
         "[{\"max\": 2, \"interval\": 60}]}], \"pointcut_actions\": [{\"id\": \"g\", \"type\": "
         "\"give_object\", \"item\": \"coins\", \"quantity\": 5, \"frequency\": 1, "
         "\"fatigue_group\": \"fg\", \"limit\": [{\"max\": 0, \"interval\": 1}], \"pointcuts\": "
         "[{\"name\": \"launch\"}]}, {\"id\": \"p\", \"priority\": 1, \"type\": \"popup\", "
         "\"popup_id\": \"demo_offer\", \"frequency\": 0.5, \"pointcuts\": [{\"name\": "
         "\"purchase\", \"conditions\": [\"quantity > -5\", \"store == online\", \"x\"]}]}, "
         "{\"id\": 3, \"type\": \"give_bundle_secured\", \"bundle\": [1], \"frequency\": true, "
         "\"pointcuts\": [{\"name\": \"start_mission\"}]}], \"arguments\": {\"quantity\": "
         "99999999999, \"store\": \"online\"}}");
    seed("empty.json", "{}");
    // Neither null nor 1 is an object, so FatigueGroup::Parse finds no "name" in them and answers
    // -34.
    seed("wrong.json", "{\"pointcut_actions\": {}, \"fatigue_groups\": [null, 1]}");
}

// The same bytes become both the action file and the pop-up list, so each seed exercises both
// readers.
void crmActionFileSeeds() {
    seed("plain.json",
         "{\"data\": [{\"id\": \"g\", \"expiry\": 4294967295, \"impressions\": [1, 3000000000], "
         "\"gameTriggerTimestamp\": 5, \"localTriggerTimestamp\": 0, \"toBeSerialize\": true}], "
         "\"fatigue_groups\": [{\"GroupName\": \"fg\", \"ImpressionArray\": [1, \"x\"]}], "
         "\"tags\": \"a\", \"pending_actions\": [{\"type\": 7, \"action\": {\"campaign_id\": "
         "\"g\", \"crm_action_type\": 7}}, {\"type\": 8, \"secured\": true, \"action\": "
         "{\"campaign_id\": \"s\", \"pending_id\": \"s#1\"}}]}");
    // Sixteen Base64 characters without padding stand for 12 bytes, no multiple of 8, so
    // DecryptCrmData refuses them before DES.
    seed("base64.txt", "MTIzNDU2Nzg5MDEy");
    seed("popups.txt", "first\nsecond\n\nthird");
}

}  // namespace

std::span<const Target> crmSeeds() {
    // Static, because the returned span only refers to the array and must stay valid after the
    // return.
    static const Target targets[] = {
        {"fuzz_crm_config", crmConfigSeeds},
        {"fuzz_crm_action_file", crmActionFileSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
