// The store manager on outside bytes: the first byte picks the road. The four
// data files (the rest split at each NUL byte), a catalogue text applied to
// the shop items and listed by tab, or finished transaction records (split
// at each NUL byte) handled in state 7 over a save that must stay an object
// of counts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/scripted_store.h"
#include "iap_manager.h"
#include "shop_categories.h"

namespace {

// Keeps the files and the save in memory, so both vanish with the input that filled them. A listed
// file that got no text is still found and reads as empty; another name answers false and leaves
// the output alone.
class FuzzHost : public IShopHost {
public:
    bool ReadFile(const std::string& name, std::string& out) override {
        for (size_t i = 0; i < 4; ++i) {
            if (name == kFiles[i]) {
                out = files[i];
                return true;
            }
        }
        return false;
    }
    int32_t GetCurrentScreenType() override { return 6; }
    Json::Value GetSaveValue(const std::string& key) override {
        return shopjson::Member(save, key);
    }
    void SetSaveValue(const std::string& key, const Json::Value& value) override {
        save[key] = value;
    }
    bool IsWaitingShown() override { return true; }

    // The order decides which NUL-separated part becomes which file, part 0 being the catalogue.
    // Reordering the names changes what existing inputs mean.
    static constexpr const char* kFiles[4] = {"IapLocalData.json", "IapProfileMap.json",
                                              "ServerIndexMap.json", "ShopItemPriority.json"};
    std::string files[4];
    Json::Value save{Json::objectValue};
};

// Gives one part more than there are NUL bytes, so the result is never empty: a, NUL, NUL, b gives
// a, an empty part and b, and empty text gives one empty part.
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t cut = text.find('\0'); cut != std::string::npos; cut = text.find('\0', start)) {
        parts.emplace_back(text, start, cut - start);
        start = cut + 1;
    }
    parts.emplace_back(text, start, std::string::npos);
    return parts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The store library's console lines would drown the fuzzer's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto store = std::make_shared<ScriptedStore>();
    // The scripted store is put in place before the manager is built. The global categories are
    // emptied here and again at the end, so those of one input don't reach the next.
    iap::Store::SetInstanceForTest(store);
    g_ShopCategories.clear();
    FuzzHost host;
    {
        // The inner block ends the manager's life before the store is released, while the host it
        // was given still exists.
        CIAPManager shop(host);
        switch (data[0] % 3) {
            case 0: {
                const std::vector<std::string> parts = SplitAtNul(text);
                for (size_t i = 0; i < 4 && i < parts.size(); ++i)
                    host.files[i] = parts[i];
                shop.LoadCatalogueFiles();
                shop.ApplyCatalogue(host.files[0]);
                for (int32_t tab = 0; tab < 6; ++tab)
                    shop.CountTabItems(tab);
                shop.RefreshItemCounts(shop.GetServerIndexMap(), shop.GetProfileMap());
                break;
            }
            case 1:
                shop.ApplyCatalogue(text);
                for (int32_t tab = 0; tab < 6; ++tab) {
                    for (const ShopItem* item : shop.ListTabItems(tab)) {
                        // A tab may list only real items of its own category; the abort is what
                        // makes libFuzzer record the input as a failure.
                        if (item == nullptr || item->category != tab)
                            std::abort();
                    }
                }
                shop.GetPromotionSecondsLeft(0);
                break;
            default: {
                // The save starts with _inventory as an object, and the check after the updates
                // demands that no record has turned it into something else.
                host.save["_inventory"]["coins"] = 100;
                shop.StartStore(true);
                shop.SetState(7);
                for (const std::string& record : SplitAtNul(text))
                    store->queue.push_back(record);
                // Three updates at most, fewer once the state leaves 7, so an input can't keep
                // this loop going.
                for (int32_t frame = 0; frame < 3 && shop.GetState() == 7; ++frame)
                    shop.Update();
                if (!host.save["_inventory"].isObject())
                    std::abort();
                break;
            }
        }
    }
    iap::Store::ReleaseInstance();
    g_ShopCategories.clear();
    return 0;
}
