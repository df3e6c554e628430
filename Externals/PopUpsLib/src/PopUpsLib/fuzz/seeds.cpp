// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>
#include <vector>

#include <zlib.h>

#include "kqtools/archive_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Pop-up asset configurations, CRM action parameters, store items for
// dynamic prices, asset packages and cross-promotion lists.
void popupConfigSeeds() {
    // Fills every section, so that mutations start from a text that reaches the layout, promotion,
    // pricing and tracking code.
    seed("full.json",
         "{\"layout\": {\"left\": 0.1, \"leftOffset\": 0, \"right\": 0.9, \"rightOffset\": 0, "
         "\"top\": 0, \"topOffset\": 20, \"bottom\": 1, \"bottomOffset\": -20, "
         "\"aspectRatio\": 1.5, \"keepAspectRatioUsingWidth\": true, "
         "\"keepAspectRatioUsingHeight\": false}, \"promoted_game\": {\"d\": \"g\"}, "
         "\"promoted_gamespace\": {\"d\": \"s\"}, \"animated\": true, \"is_banner\": false, "
         "\"dynamic_pricing\": {\"is_dynamic\": true, \"entry_id\": [\"a\", \"b\"]}, "
         "\"tracking\": {\"type\": \"crm\", \"id\": 7}}");
    // Sound JSON with a string for a boolean and a number for a string.
    seed("wrong_type.json", "{\"animated\": \"yes\", \"tracking\": {\"type\": 1}}");
    // Balanced arrays, 200 deep, to exercise nesting.
    seed("deep.json", std::string(200, '[') + std::string(200, ']'));
}

void popupActionSeeds() {
    seed("action.json",
         "{\"campaign_id\": \"c1\", \"pointcut_arguments\": \"\", \"pointcut_id\": \"p\", "
         "\"priority\": 1, \"crm_action_type\": 2, \"offline\": true}");
    // Valid JSON that is not an object.
    seed("null.json", "null");
    // Only the first field is present; if the text is refused, that value must not stay in the
    // record.
    seed("missing.json", "{\"campaign_id\": \"c1\"}");
}

void popupItemSeeds() {
    seed("item.json", "{\"_id\": \"S1\", \"billing_methods\": [{\"price\": 0.99}]}");
    // The same kind of item without its "_id".
    seed("no_id.json", "{\"billing_methods\": []}");
    seed("text.json", "not json");
}

void popupPackageSeeds() {
    std::vector<kqtools::ArchiveEntry> entries(3);
    entries[0].name = "index.html";
    entries[0].data = bytesOf("<a href=\"xpromo:https://x\">x</a>");
    entries[1].name = "config.json";
    entries[1].data = bytesOf("{}");
    // Only this entry asks for compression.
    entries[1].deflate = true;
    entries[2].name = "img/a.txt";
    entries[2].data = bytesOf("a");
    Bytes zip;
    if (!kqtools::buildZip(entries, {}, zip))
        gOk = false;
    seed("package.zip", zip);
    // The other two entries stay valid, page included, so the ".." piece alone is what gets the
    // package refused.
    entries[2].name = "../escape.txt";
    if (kqtools::buildZip(entries, {}, zip))
        seed("escape.zip", zip);
}

void xpromoListSeeds() {
    // Holds a leading separator, an empty name in the middle and a duplicate, which the set must
    // fold together.
    seed("list.txt", ";racer;glider;;racer");
    seed("empty.txt", "");
}

}  // namespace

std::span<const Target> popUpsLibSeeds() {
    // Static, because the returned span only points at the table. Each name equals that of the
    // target's source file.
    static const Target targets[] = {
        {"fuzz_popup_config", popupConfigSeeds},
        {"fuzz_popup_action", popupActionSeeds},
        {"fuzz_popup_items", popupItemSeeds},
        {"fuzz_popup_package", popupPackageSeeds},
        {"fuzz_xpromo_list", xpromoListSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
