// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// The store manager's inputs, the first byte picking the road: the four data
// files split at NUL bytes, a catalogue text, and NUL-separated transaction
// records; one catalogue near a megabyte.
void shopDataSeeds() {
    const std::string entry = R"({"entry_id":"Coins_500_1","item":"coins","name":"Bag","quantity":500,)"
                              R"("replaced_quantity":400,"locale":"en_US=USD","billing_methods":[)"
                              R"({"type":"ios","name":"ios","currency":"USD","price":4.99,)"
                              R"("display_price":"$4.99","replaced_price":9.99,)"
                              R"("replaced_display_price":"$9.99","content_id":"com.veld2.coins_500"}]})";
    const std::string catalogue =
        R"({"promotion":{"end_date":"2027-03-28 01:30:00Z"},"items":[)" + entry + "]}";
    seed("shop-files", std::string(1, '\0') + catalogue + std::string(1, '\0') +
                           R"({"coins":"Coins","Iap_hp":"Nano_Structure"})" + std::string(1, '\0') +
                           R"({"3":"Battery","107":"Dash"})" + std::string(1, '\0') +
                           R"({"Items":{"Battery":"4"},"Tarrow_Points":{"Coins_500":"x"}})");
    seed("shop-catalogue", std::string(1, '\1') + catalogue);
    const std::string record = R"({"transaction_state":1,"payment_state":0,"error":0,"process_count":1,)"
                               R"("timestamp":"1","transaction_id":"t1","item":)" + entry + "}";
    const std::string failed = R"({"transaction_state":-2,"payment_state":-3,"error":-19,"process_count":9,)"
                               R"("timestamp":"-5","item_id":"com.veld2.x","quantity":"7"})";
    seed("shop-records", std::string(1, '\2') + record + std::string(1, '\0') + failed +
                             std::string(1, '\0') + record);
    std::string large = std::string(1, '\1') + R"({"items":[)";
    for (int i = 0; large.size() < 100000; ++i)
        large += (i ? "," : "") + entry;
    seed("shop-catalogue-large", large + "]}");
}

}  // namespace

std::span<const Target> gameShopSeeds() {
    static const Target targets[] = {
        {"fuzz_shop_data", shopDataSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
