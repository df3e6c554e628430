// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "seed_output.h"
#include "service/common/iap_pending_items.h"

namespace fuzz_seeds {

namespace {

// The storekit target has no pick byte: it reads every input whole as a transaction record, as the
// kept queue, as the script, as a locale and as a currency code. Each seed therefore reaches all
// of those readers, whichever one its name points to.
void storeKitSeeds() {
    seed("record.json", R"({"item_id":"coins_500","quantity":1,"transaction_identifier":"1000000001",)"
                        R"("isIOS6":false,"app_receipt":"U0tSMQ%3D%3D","store_certificate":"C"})");
    // The second transaction has neither id nor product and is marked as having no payment, so the
    // queue reader meets a record with most members absent beside a full one.
    seed("queue.json", R"({"next_id":3,"transactions":[{"state":1,"id":"1000000001","product":"coins_500",)"
                       R"("quantity":1,"receipt":"{}","date":1398947400},{"state":4,"no_payment":true}]})");
    seed("script.json", R"({"products":[{"id":"coins_500","price":4.99}],"outcomes":{"coins_500":"twice"}})");
    // Each member has a kind the other seeds don't use: a text for the number next_id, an object
    // for the transactions array, an array for the outcomes object.
    seed("wrong_kinds.json", R"({"next_id":"x","transactions":{"state":"1"},"outcomes":[1]})");
    // Read both as the script and as the kept queue: one offer made before.
    seed("promoted.json", R"({"products":[{"id":"coins_500","price":4.99},{"id":"suit","price":1}],)"
                          R"("promoted":["suit","coins_500","ghost",3,"suit"],"offered":["suit",1],)"
                          R"("next_id":2,"transactions":[]})");
}

// The App Store confirmations' inputs, the in-store asset and receipts; the
// first byte picks the reader.
void iapConfirmSeeds() {
    // Spliced into the billing_methods array of crm.json below, so it has to stay one complete
    // JSON object with no comma at either end.
    const std::string method = R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$",)"
                               R"("price":1,"display_price":"$1","content_id":"p0","replaced_content_id":"p1"})";
    // The zero byte is made as a string of its own. Written at the head of the literal it would
    // end the C string at once, and the seed would be empty.
    seed("v2.json", std::string(1, '\0') +
                        R"({"items":[{"id":"p0","price_promo":{"USD":5,"KRW":"x"}},{"id":"p1"},{"id":3}],"k":1})");
    seed("crm.json", std::string(1, '\1') + R"({"game_object":[1],"items":[0],"prices":[{"entry_id":"e",)"
                         R"("billing_methods":[)" + method + R"(],"bundle":[{"item":"gem","quantity":2},{"item":""}]}]})");
    seed("instore.json", std::string(1, '\2') + R"({"appstore_purchases":[{"content_id":"p0","entry_id":"e",)"
                             R"("item":"suit","sku":1,"quantity":1},{"content_id":"p1"}]})");
    // The length is given by hand: three high bytes, the four characters SKR1, a line feed and one
    // more high byte make 9. Change it along with the bytes: 10 would take in the terminating NUL,
    // and more would read past the literal.
    seed("receipt.bin", std::string(1, '\3') + std::string("\xFB\xFF\xBFSKR1\n\xFB", 9));
}

// The demo's two catalogue buffers behind the split byte, and a catalogue
// whose one broken item empties the list.
void offlineStoreSeeds() {
    // Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
    // string and no error, which is why the split below has to cope with a total of 0.
    const auto read = [](const char* name) {
        std::ifstream in(std::string(KQ_DEMO_SETTINGS_DIR) + "/../store/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string initial = read("initial.json");
    const std::string items = read("items.json");
    const size_t total = initial.size() + items.size();
    // The share of the first buffer in 255ths, rounded up, so that split * total / 255 rounded
    // down never falls short of the first buffer's end. With 100 and 300 bytes it is (25500 + 399)
    // / 400 = 64, and 64 * 400 / 255 gives 100 again; with larger totals the way back can land
    // some bytes later. The result stays within 0 to 255 and so fits the one byte.
    const auto split = static_cast<char>(total == 0 ? 0 : (initial.size() * 255 + total - 1) / total);
    seed("demo_catalogue.bin", std::string(1, split) + initial + items);
    seed("broken_item.bin", std::string(1, '\x80') +
                                "{\"prices\":[{\"item\":\"a\",\"quantity\":1}]}"
                                "{\"prices\":null}");
}

// A price (eight bytes of a double) then the currency and, after a NUL, the language.
void iapPriceSeeds() {
    // Copies the double's bytes in the byte order of the machine that writes the seeds. The string
    // gets its full size first, because memcpy needs the room to be there already.
    auto price = [](double value, const std::string& rest) {
        std::string bytes(sizeof(value), '\0');
        std::memcpy(bytes.data(), &value, sizeof(value));
        return bytes + rest;
    };
    seed("iap-usd", price(1234.5, "USD"));
    // 0.995 lies on the border between 0.99 and 1.00 at two decimals. The NUL is added as a
    // separate string, since "EUR\0fr" as a plain literal would stop after EUR; the seed is 8 + 3
    // + 1 + 2 = 14 bytes long.
    seed("iap-eur-fr", price(0.995, std::string("EUR") + std::string(1, 0) + "fr"));
    // Written out in full this price has 301 digits before the decimal point, far more than a
    // 64-bit integer or a small text buffer holds.
    seed("iap-jpy-huge", price(1e300, "JPY"));
    seed("iap-unknown-negative", price(-1.0, "XYZABC"));
    // Comparisons such as less-than are false for NaN, so a plain range check can let it through.
    seed("iap-nan", price(std::numeric_limits<double>::quiet_NaN(), "ukn"));
}

// Store records: a billing method, a bundle item, a subscription reward and a promotion.
void iapRecordSeeds() {
    seed("iap-billing", std::string(R"({"type":"ios","name":"ios","currency":"EUR","currency_symbol":"\u20ac",)"
                                    R"("price":0.99,"display_price":"0,99 \u20ac","replaced_price":1.99,)"
                                    R"("replaced_display_price":"1,99 \u20ac","content_id":"gold"})"));
    // Only the first element is an object; the 7 and the null after it test a list reader that
    // would take each element for a billing method.
    seed("iap-billing-list", std::string(R"([{"type":"ios","name":"n","currency":"USD","currency_symbol":"$",)"
                                         R"("price":1,"display_price":"$1","x":[1,{"y":null}]},7,null])"));
    seed("iap-bundle", std::string(R"([{"item":"coins","quantity":120,"replaced_quantity":100,"tag":2.5}])"));
    seed("iap-subscription", std::string(R"({"recurrence":7,"rewards":[{"item":"gem","quantity":5}],"k":true})"));
    seed("iap-promotion", std::string(R"({"promotion":{"end_date":"2027-01-31 23:59:59Z","description":"d"}})"));
    // The timestamp is a text of twenty nines with a minus sign, below the lowest 64-bit integer
    // (about -9.2e18), so a conversion to a number has to deal with overflow.
    seed("iap-transaction", std::string(R"({"payment_state":1,"transaction_state":3,"process_count":-1,)"
                                        R"("timestamp":"-99999999999999999999","store_signature":"s",)"
                                        R"("item_id":"p1","info":{"x":[1,2]}})"));
}

// Catalogue documents: items beside a "game_object" array, and one inside a "game_object" object.
void iapCatalogueSeeds() {
    // Shared by the first two catalogue seeds, which differ in where the items array lies.
    const std::string entry = R"({"entry_id":"e1","item":"coins","name":"Coins","description":"d",)"
                              R"("quantity":120,"replaced_quantity":100,"locale":"en_US=USD",)"
                              R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
                              R"("currency_symbol":"$","price":0.99,"display_price":"$0.99"}],)"
                              R"("promotion":{"end_date":"2027-01-31 23:59:59Z"}})";
    // The same entry stands twice, so the reader also meets a repeated entry_id.
    seed("iap-catalogue", "{\"game_object\":[1,[2]],\"items\":[" + entry + "," + entry + "]}");
    seed("iap-catalogue-object", "{\"game_object\":{\"items\":[" + entry + "]}}");
    seed("iap-catalogue-restore", std::string(R"({"items":[{"subscription":false,"restore":true,)"
                                              R"("id":"r1","amount":5,"item_type":"coins"}]})"));
}

// Rule-set texts: a purchase chain, rules as an object, a duplicate name, a null action.
void iapRuleSetSeeds() {
    // The ruleset target aborts unless the names rise strictly, so the two rules named buy must
    // not both come out of the reader. The rule icons has a text where its actions array belongs.
    seed("iap-ruleset", std::string(R"({"name":"store","rules":[{"name":"buy","actions":[)"
                                    R"({"service":"IOSBilling","request":"buy_product"},)"
                                    R"({"service":"KQEcommCRMService","request":"verify_transaction"}]},)"
                                    R"({"name":"buy","actions":[]},{"name":"icons","actions":"none"}]})"));
    // The rule r stands in the text before p, while the target expects them in name order. Both
    // rules and the actions of r are objects here instead of arrays.
    seed("iap-ruleset-object", std::string(R"({"name":"s","rules":{"b":{"name":"r","actions":{"x":)"
                                           R"({"service":"A","request":"q"}}},"a":{"name":"p","actions":[]}}})"));
    seed("iap-ruleset-null", std::string(R"({"name":"s","rules":[{"name":"r","actions":[null]}]})"));
}

// Result texts: a full result, a code alone, a wrong-typed message, an array.
void iapResultSeeds() {
    seed("iap-result", std::string(R"({"iap_error":-10002,"iap_error_string":"Invalid request name"})"));
    // There is no message, so this seed covers the target's check that an unset error string is
    // still unset after writing and reading back.
    seed("iap-result-code", std::string(R"({"iap_error":0,"other":[1,{"x":null}]})"));
    seed("iap-result-bad", std::string(R"({"iap_error":-1,"iap_error_string":4})"));
    seed("iap-result-array", std::string("[\"iap_error\"]"));
}

// Store command results: the first byte picks the handler (0 catalogue,
// 1 confirmation, 2 server restore, 3 icon hash, 4 icon download).
void iapStoreResultSeeds() {
    // The target takes the first byte modulo 5, so 0 to 4 name the handlers directly. The bytes
    // after it become the event's data unchanged.
    seed("store-catalogue", std::string(1, '\x00') +
                                R"({"promotion":{"end_date":"2027-01-15"},"game_object":[],)"
                                R"("items":[{"entry_id":"e","item":"coins","name":"n",)"
                                R"("description":"d","locale":"en_US=USD","sku":1,"quantity":5,)"
                                R"("billing_methods":[{"type":"ios","name":"ios","currency":"USD",)"
                                R"("currency_symbol":"$","price":1,"display_price":"$1"}]}]})");
    seed("store-confirm", std::string(1, '\x01') + R"({"items":[{"entry_id":"e"}]})");
    // A record, a number, a null and an object holding only a code share one list, so the restore
    // handler can't count on every element being a transaction.
    seed("store-restore", std::string(1, '\x02') +
                              R"([{"transaction_id":"a","x":[1]},7,null,{"code":3}])");
    seed("store-restore-error", std::string(1, '\x02') + R"({"code":-3})");
    seed("store-icon-hash", std::string(1, '\x03') +
                                R"({"icon_hash":"AB","asset_name":"ios_instore_items"})");
    // The icon data ends in a lone percent sign, where a decoder that expects two hex digits would
    // look past the end of the text.
    seed("store-icon", std::string(1, '\x04') + R"({"icon_name":"a.png","icon_data":"%00A%FF%"})");
}

// Service answers: the first byte picks the reader (0 locator, 1 metadata,
// 2 input NUL catalogue object, 3 asset result, 4 federation result,
// 5 federation settings).
void iapServiceAnswerSeeds() {
    // The target strips the final line break before it asks whether the rest is a bare host, so
    // this seed covers both steps.
    seed("locator", std::string(1, '\x00') + "127.0.0.1:8443\r\n");
    // The slash and the question mark are among the characters the target forbids in an accepted
    // host; were this text taken as one, the run would abort.
    seed("locator-bad", std::string(1, '\x00') + "evil.example/x?y");
    // The answer names its member hash, while the target demands a string icon_hash in what
    // MetadataResponseData makes of it.
    seed("metadata", std::string(1, '\x01') + R"({"hash":"ABCDEF"})");
    // The target cuts at the first NUL after the pick byte: the request's input comes before it,
    // the catalogue object after. The input already has a game_object of its own, so the merge
    // meets a name that is taken.
    seed("merge", std::string(1, '\x02') + R"({"items":[],"game_object":1})" +
                      std::string(1, '\0') + R"([{"id":81}])");
    seed("asset-result", std::string(1, '\x03') + R"({"iap_error":0,"assets_error":3})");
    seed("federation-result",
         std::string(1, '\x04') + R"({"iap_error":0,"federation_error_string":"x"})");
    seed("federation-settings",
         std::string(1, '\x05') +
             R"({"access_token":"t","client_id":"c","federation_dc":"eu","save_path":"/s"})");
    // With pick byte 6 the target seals the part before the NUL itself and writes it as the disk
    // file, so the seed holds plain JSON. The part after the NUL is the request's input.
    seed("disk-object", std::string(1, '\x06') + R"({"game_object":[{"id":1}],"etag":"t"})" +
                            std::string(1, '\0') + R"({"items":[]})");
    // With pick byte 7 the text becomes the disk file as it stands, and as it has no NUL the
    // request's input falls back to {}.
    seed("disk-raw", std::string(1, '\x07') + "not a sealed record");
}

// The e-commerce readers: the pick byte, the input, a NUL, the answer.
void iapEcommAnswerSeeds() {
    // A std::string, because appending the literal "\0" would add nothing: it counts as an empty C
    // string.
    const std::string nul(1, '\0');
    const std::string paid =
        R"({"payment_state":0,"item_id":"gems","transaction_receipt":"eyJ0IjoxfQ==",)"
        R"("isIOS6":true,"item":{"content_id":"gems"}})";
    // The pick bytes of this group follow a pattern: those that are multiples of 8 run from 0x00
    // to 0x38, with the low three bits at 0. The two error answers, 0x09 and 0x31, have the upper
    // bits of verify-delivered and non-consumables and a low part of 1.
    seed("prebuy-accepted", std::string(1, '\x00') +
                                R"({"item":{"content_id":"gems"},"billing":{"name":"ios"}})" +
                                nul + R"({"status":"1"})");
    seed("verify-delivered", std::string(1, '\x08') + paid + nul +
                                 R"({"status":"delivered","transaction_id":"t1","info":[{"q":1}]})");
    seed("end-closed", std::string(1, '\x10') + paid + nul + R"({"status":"1"})");
    seed("limits-body", std::string(1, '\x18') + R"({"items":[{"billing_methods":[{"name":"ios"}]}]})" +
                            nul + R"({"enabled":true})");
    seed("error-body", std::string(1, '\x09') + paid + nul +
                           R"({"code":12,"code_str":"LIMIT","message":"m","next_transaction_time":"t",)"
                           R"("seconds_before_next_transaction":30})");
    seed("result", std::string(1, '\x02') +
                       R"({"iap_error":-11002,"ecomm_error":12,"ecomm_transaction_seconds":null})");
    seed("settings", std::string(1, '\x03') +
                         R"({"QVX_shortcode":"q","client_id":"c","product_id":"p","app_version":"1",)"
                         R"("federation_dc":"eu","save_path":"/s","federation_credential":null})");
    seed("unpaid", std::string(1, '\x04') + R"({"payment_state":-2,"error":0,"item_id":"gems"})");
    seed("closing", std::string(1, '\x05') + R"({"payment_state":-1,"transaction_state":2,"item_id":"g"})");
    // Two bundle entries face three info entries, so code that walks both lists with one index has
    // to respect the shorter one.
    seed("bundle", std::string(1, '\x06') + R"({"bundle":[{"replaced_quantity":2},{}]})" + nul +
                       R"({"info":[{"q":1},{"q":2},{"q":3}],"transaction_id":"t"})");
    seed("raw-value", std::string(1, '\x07') + "eyJ0+/=");
    seed("restore-holes",
         std::string(1, '\x20') + "%2B%2F%2Bw%3D%3D" + nul +
             R"([{"transaction_id":"a"},{"status":"delivered","item_id":"gems",)"
             R"("transaction_id":"t","info":[{"q":1}],"quantity":2},7,null])");
    // An object with the key "0" in place of an array, which looks alike to code that only asks
    // for the first element.
    seed("restore-object", std::string(1, '\x20') + "R" + nul + R"({"0":{"item_id":"g"}})");
    seed("restore-subscription",
         std::string(1, '\x28') + "R" + nul +
             R"([{"transaction_id":"s","item_id":"vip","info":{"subscription":true,)"
             R"("subscription_duration":30,"remaining_duration":-1,"purchase_date":1,)"
             R"("expiration_time":2,"id":"x"}},"scalar"])");
    // The NUL follows the pick byte directly, so the input part is empty and only the answer has
    // content.
    seed("non-consumables", std::string(1, '\x30') + nul + R"([{"item_id":"gems"}])");
    seed("non-consumables-error", std::string(1, '\x31') + "in" + nul + R"({"title":"Gone"})");
    seed("subscription-status",
         std::string(1, '\x38') + R"({"subscription":{"productId":"vip","autoRenewing":false}})" +
             nul + R"({"status":true,"next_billing_time":"t","renewal_count":2,"period":30})");
}

// Pending-items caches written by the store's own cache writer, straight
// into the seed folder: one purchase under way, two of one content id and a
// bare one, and eleven (past the ten after which the writer logs the
// document's length); the empty list the cipher seals.
void iapPendingItemSeeds() {
    // The ids are pasted in without JSON escaping, so they must hold no quote or backslash. An
    // empty contentId leaves the member out altogether instead of writing an empty text, and the
    // closing "}]}" ends the billing method, the array and the entry.
    const auto item = [](const std::string& contentId, const std::string& entryId) {
        return R"({"entry_id":")" + entryId +
               R"(","item":"gems","name":"Bag","description":"gems","locale":"en_US=USD",)"
               R"("sku":1001,"quantity":500,"billing_methods":[{"type":"ios","name":"ios",)"
               R"("currency":"USD","currency_symbol":"$","price":0.99,"display_price":"$0.99")" +
               (contentId.empty() ? std::string() : R"(,"content_id":")" + contentId + "\"") +
               "}]}";
    };
    // Saves the items one call at a time to the same path, so the store's writer builds the file
    // up itself. A count of 0 would make no call, hence the separate way to the empty list below.
    const auto cache = [&](const std::string& name, int count) {
        const std::string path = gOut + "/" + name;
        for (int i = 0; i < count; ++i) {
            // The index 2 is tested first, so the ids run gems, coins, none, coins, gems and so
            // on. Content ids repeat in the longer list, while the entry ids e0 to e10 stay
            // distinct.
            const std::string contentId = i == 2 ? "" : i % 2 == 0 ? "gems" : "coins";
            // gOk stands first in the condition: after one failure no further item is saved, and a
            // later success can't turn the flag back to true.
            gOk = gOk && iap::SaveItemInfoToCache(item(contentId, "e" + std::to_string(i)), path) == 0;
        }
    };
    cache("one.tcache", 1);
    cache("three.tcache", 3);
    cache("eleven.tcache", 11);
    std::string empty;
    gOk = gOk && iap::EncodeCacheText(R"({"items":[]})", empty) == 0;
    seed("empty-list.tcache", empty);
}

}  // namespace

std::span<const Target> inAppPurchaseSeeds() {
    // Static, because the returned span only points at the table and owns nothing. Each name has
    // to match its fuzz target, as it is also the name of the folder the seeds are written to; a
    // new seed function takes effect only once it has a row here.
    static const Target targets[] = {
        {"fuzz_iap_ecomm_answers", iapEcommAnswerSeeds},
        {"fuzz_iap_service_answers", iapServiceAnswerSeeds},
        {"fuzz_iap_store_results", iapStoreResultSeeds},
        {"fuzz_iap_price", iapPriceSeeds},
        {"fuzz_iap_records", iapRecordSeeds},
        {"fuzz_iap_storekit", storeKitSeeds},
        {"fuzz_iap_confirm", iapConfirmSeeds},
        {"fuzz_iap_catalogue", iapCatalogueSeeds},
        {"fuzz_iap_ruleset", iapRuleSetSeeds},
        {"fuzz_iap_result", iapResultSeeds},
        {"fuzz_iap_offline_store", offlineStoreSeeds},
        {"fuzz_iap_pending_items", iapPendingItemSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
