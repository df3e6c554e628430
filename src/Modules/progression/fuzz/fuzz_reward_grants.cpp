// Reward grants over outside data: a saved key map (JSON, the rest of the
// input after a cut) and a reward list read from the first bytes (mode,
// apply flag, then id, count and name-length triples), granted into a
// catalogue of a coin-less shard, a store item, a daily drop and item 9,
// with the suit's boost on or off.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "item_doubles.h"
#include "online_json.h"
#include "reward_grants.h"

namespace {

// Each entry carries all seven attributes the loader insists on, since an entry without one of
// them would be skipped. None gives num or time, so both load as -1.
constexpr char kCatalogue[] =
    "<Items>"
    "<Item name=\"Shard_Red\"><category name=\"OffLine\"/><id name=\"10\"/>"
    "<effect name=\"Collectable\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "<Item name=\"Battery\"><category name=\"OffLine\"/><id name=\"3\"/>"
    "<effect name=\"Use\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "<Item name=\"Lucky_Box\"><category name=\"DailyDrop\"/><id name=\"30\"/>"
    "<effect name=\"Use\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "<Item name=\"Nine\"><category name=\"OffLine\"/><id name=\"9\"/>"
    "<effect name=\"Use\"/><ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>"
    "</Items>";

// Reads four bytes in the machine's own byte order and moves the caller's cursor past them. With
// fewer than four left it answers 0 and jumps to the end, which also stops the caller's loop.
// memcpy is used because the cursor may stand at any alignment.
int32_t Take32(const uint8_t*& at, const uint8_t* end) {
    int32_t value = 0;
    if (end - at >= 4) {
        std::memcpy(&value, at, 4);
        at += 4;
    } else {
        at = end;
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    // The catalogue never changes between inputs, so it is parsed once and kept. The shop below is
    // made anew for each input and detaches itself from this longer-lived manager when it goes.
    static CItemManager items;
    static bool loaded = false;
    if (!loaded) {
        items.LoadItemXml(kCatalogue, sizeof kCatalogue - 1);
        loaded = true;
    }
    CItemShopDouble shop(items);
    // Having the product with a count of 0 differs from not having it: HasProduct looks only for
    // the entry.
    shop.products["Battery"].owned = 0;
    const uint8_t mode = data[0] % 4;
    // The second byte is a set of flags: bit 0 apply, bit 1 the suit, bit 2 the mission type, bit
    // 3 the daily drop. 0x0b therefore means apply, suit on, type 0 and daily drop.
    const int32_t apply = data[1] & 1;
    const bool boost = (data[1] & 2) != 0;
    // The early return for fewer than three bytes keeps this subtraction from wrapping, and the
    // minimum keeps the list inside the input.
    const size_t listBytes = std::min<size_t>(data[2], size - 3);
    const uint8_t* at = data + 3;
    const uint8_t* end = at + listBytes;
    RewardList list;
    // Every pass consumes at least one byte, so the loop ends even without the cap of 64 entries.
    while (at < end && list.size() < 64) {
        RewardEntry entry;
        entry.id = Take32(at, end);
        entry.count = Take32(at, end);
        size_t nameLength = 0;
        if (at < end) {
            const size_t wanted = *at++ % 8;
            nameLength = std::min<size_t>(wanted, static_cast<size_t>(end - at));
        }
        entry.name.assign(reinterpret_cast<const char*>(at), nameLength);
        at += nameLength;
        list.push_back(std::move(entry));
    }
    const std::string document(reinterpret_cast<const char*>(end), data + size - end);
    // Saved documents reach the game through the save's capped parser.
    Json::Value keyMap;
    // When parsing fails, the shop keeps the empty "_inventory" and "_go" objects its constructor
    // made.
    if (ParseOnlineJson(document, keyMap, false)) {
        shop.keyMap = keyMap;
    }
    SRewardHooks hooks;
    hooks.currentSuit = [boost] { return boost ? 6 : 0; };
    hooks.applyDailyDropBonus = [](const RewardList& in) {
        RewardList out = in;
        for (RewardEntry& entry : out) {
            // The product is formed in 64 bits because a count near INT32_MAX times 115 does not
            // fit in 32. A count of 100 becomes 115, and the division drops fractions, so 1 stays
            // 1.
            entry.count = entry.id == 81 ? static_cast<int32_t>(int64_t{entry.count} * 115 / 100)
                                         : entry.count;
        }
        return out;
    };
    hooks.addShards = [](const std::string&, int32_t) { return true; };
    hooks.setShardCounts = [](const Json::Value&) {};
    // Closing at once lets whatever waits for the popup run within the same input. The test
    // matters because calling an empty std::function throws.
    hooks.showRewardPopup = [](const std::vector<RewardRow>&, std::function<void()> close) {
        if (close) {
            close();
        }
    };
    hooks.showResultScreen = [](int32_t, int32_t, int32_t, std::function<void()> close) {
        if (close) {
            close();
        }
    };
    hooks.uiText = [](const std::string&) { return std::string("%s%s%d"); };
    hooks.chapter = [mode] { return 2 + mode; };
    SetRewardHooks(std::move(hooks));
    MissionRewardContext context;
    context.missionType = data[1] >> 2 & 1;
    context.dailyDrop = (data[1] & 8) != 0;
    // Only mode 0 passes the mission context, and it always passes 0 for apply. The other modes
    // pass the apply flag and no context, so flag bits 2 and 3 have no effect there.
    GrantRewards(GetRewardTally(), mode, list, mode == 0 ? 0 : apply,
                 mode == 0 ? &context : nullptr);
    // Empty hooks replace this input's, so its lambdas don't stay installed for the next one.
    SetRewardHooks({});
    return 0;
}
