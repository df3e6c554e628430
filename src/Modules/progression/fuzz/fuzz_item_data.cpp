// "ItemData.xml" and the stock documents from outside bytes: the first part
// is the catalogue, the rest (after a NUL) the save's key map as JSON, used
// through UseItem and Update.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "item_manager.h"

namespace {

class FuzzStore : public IItemStore {
public:
    // Only an empty name is refused, and a catalogue item can carry one through name="", so both
    // the not-sold path and the stock paths of UseItem can be reached.
    bool HasProduct(const std::string& name) override { return !name.empty(); }
    std::string GetServerIndex(const std::string& name) override { return name.substr(0, 2); }
    int32_t GetOwnedCount(const std::string&) override { return 1; }
    void SetOwnedCount(const std::string&, int32_t) override {}
    // Any index is accepted, and its length picks the storage kind: "10" gives 0, which the
    // manager skips when it copies counts to the store, while "Battery" has seven characters and
    // gives 1, so its count is copied.
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) override {
        name = index;
        storageKind = static_cast<int32_t>(index.size() % 2);
        return true;
    }
    void SetNamedGoods(const Json::Value&) override {}
    void SetGameObjects(const Json::Value&) override {}
};

class FuzzStock : public IItemStock {
public:
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& map) override { keyMap = map; }
    Json::Value keyMap;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(data, 0, size);
    // Without a NUL the whole input is the catalogue and the stock keeps its null key map, which
    // the manager turns into an empty object.
    const size_t xmlSize =
        split != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(split) - data) : size;
    CItemManager items;
    items.LoadItemXml(text, xmlSize);
    FuzzStore store;
    FuzzStock stock;
    if (xmlSize < size) {
        Json::CharReaderBuilder builder;
        builder["stackLimit"] = 64;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char* json = text + xmlSize + 1;
        reader->parse(json, text + size, &stock.keyMap, nullptr);
    }
    items.SetStore(&store);
    items.SetStock(&stock);
    // UseItem adds only to the pending list and leaves the catalogue alone, so walking Items()
    // while calling it is valid.
    for (const auto& [name, item] : items.Items()) {
        items.UseItem(name, 1, nullptr, nullptr);
    }
    // This name has a stock key, so it reaches the "_inventory" path even when the catalogue
    // doesn't name it.
    items.UseItem(FixedString128("Nano_Structure"), 1, nullptr, nullptr);
    items.Update();
    items.Update();
    return 0;
}
