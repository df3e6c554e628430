// A store and a stock in memory for tests of the item manager's callers: a
// product per item owned, counted in the stock documents the item manager
// edits, the store's counts kept apart as the real store keeps them.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

#include "item_manager.h"

class CItemShopDouble final : public IItemStore, public IItemStock {
public:
    // Installs itself as the manager's store and stock; the manager should
    // not outlive it.
    explicit CItemShopDouble(CItemManager& items) : mItems(items) {
        items.SetStore(this);
        items.SetStock(this);
        keyMap["_inventory"] = Json::Value(Json::objectValue);
        keyMap["_go"] = Json::Value(Json::objectValue);
    }
    ~CItemShopDouble() override {
        mItems.SetStore(nullptr);
        mItems.SetStock(nullptr);
    }
    CItemShopDouble(const CItemShopDouble&) = delete;
    CItemShopDouble& operator=(const CItemShopDouble&) = delete;

    // Catalogue entries of these names (the manager delivers uses only with a
    // catalogue), each with the effect amount 1.
    void Catalogue(std::initializer_list<const char*> names) {
        std::string xml = "<Items>";
        int32_t id = 1;
        for (const char* name : names) {
            xml += std::string("<Item name=\"") + name + "\"><category name=\"OffLine\"/>" +
                   "<id name=\"" + std::to_string(id++) + "\"/><effect name=\"Use\" num=\"1\"/>" +
                   "<ui icon=\"icon\" title=\"" + name + "_Title\" desc=\"" + name +
                   "_Desc\"/></Item>";
        }
        xml += "</Items>";
        mItems.LoadItemXml(xml.c_str(), xml.size());
    }

    // The player owns `count` of the item, in the store and in the stock:
    // the two named-goods items under their stock keys, any other as a game
    // object under its own name.
    void Own(const std::string& name, int32_t count) {
        Product& product = products[name];
        product.owned = count;
        const std::string key = NamedGoodsKey(name);
        if (!key.empty()) {
            keyMap["_inventory"][key] = count;
        } else {
            keyMap["_go"][name] = count;
        }
    }
    // The stock holds `count` while the store still shows what it had: a use
    // is then refused by the stock alone.
    void SetStock(const std::string& name, int32_t count) {
        const std::string key = NamedGoodsKey(name);
        keyMap[key.empty() ? "_go" : "_inventory"][key.empty() ? name : key] = count;
    }

    bool HasProduct(const std::string& name) override { return products.count(name) != 0; }
    std::string GetServerIndex(const std::string& name) override {
        return products.count(name) != 0 && NamedGoodsKey(name).empty() ? name : std::string();
    }
    int32_t GetOwnedCount(const std::string& name) override {
        const auto found = products.find(name);
        return found != products.end() ? found->second.owned : 0;
    }
    void SetOwnedCount(const std::string& name, int32_t count) override {
        products[name].owned = count;
    }
    bool GetProductNameForIndex(const std::string& index, std::string& name,
                                int32_t& storageKind) override {
        if (products.count(index) == 0 || !NamedGoodsKey(index).empty()) {
            return false;
        }
        name = index;
        storageKind = 1;
        return true;
    }
    void SetNamedGoods(const Json::Value& goods) override { namedGoods = goods; }
    void SetGameObjects(const Json::Value& goods) override { gameObjects = goods; }
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& replacement) override {
        keyMap = replacement;
        ++saves;
    }

    struct Product {
        int32_t owned = 0;
    };
    std::map<std::string, Product> products;
    Json::Value keyMap{Json::objectValue};
    Json::Value namedGoods;
    Json::Value gameObjects;
    int32_t saves = 0;

private:
    static std::string NamedGoodsKey(const std::string& name) {
        return name == "Nano_Structure" ? "Iap_item" : name == "Tarrow_gene" ? "Iap_hp" : "";
    }
    CItemManager& mItems;
};
