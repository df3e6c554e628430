// The catalogue of usable items ("ItemData.xml") and the use of an owned
// one: one unit comes out of the player's stock in the save game, the
// outcome reaches the caller at the next frame's Update, and the store's
// owned counts and the coin wallet are brought in step with the stock.
//
// One manager, made by the game's start-up; published while it lives. Main
// thread only; the lock guards the pending uses.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixed_string128.h"
#include "kqf/lock.h"

namespace vertix::io {
class CFileSystem;
}

class CItemData {
public:
    const FixedString128& GetName() const { return name; }
    int32_t GetId() const { return id; }
    const FixedString128& GetCategory() const { return category; }
    const FixedString128& GetEffect() const { return effect; }
    int32_t GetNum() const { return num; }
    int32_t GetTime() const { return time; }
    const FixedString128& GetTitle() const { return title; }
    const FixedString128& GetDesc() const { return desc; }
    // Ids 10 to 14, 82, 84 and 85.
    bool IsCollectionItem() const;
    // A grant of a positive amount from a source below 10.
    static bool CheckGrant(int32_t amount, uint32_t source) { return amount > 0 && source < 10; }

    FixedString128 name;
    std::string nameText;
    int32_t id = 0;
    FixedString128 category{"OffLine"};
    FixedString128 effect;
    int32_t num = 0;
    int32_t time = 0;
    FixedString128 icon;
    FixedString128 title;
    FixedString128 desc;
};

// What the item manager needs of the store: its products by item name, their
// server indexes and owned counts, and its two stock documents.
class IItemStore {
public:
    virtual ~IItemStore() = default;
    virtual bool HasProduct(const std::string& name) = 0;
    // The product's server index ("" when it has none).
    virtual std::string GetServerIndex(const std::string& name) = 0;
    virtual int32_t GetOwnedCount(const std::string& name) = 0;
    virtual void SetOwnedCount(const std::string& name, int32_t count) = 0;
    // The product of a server index and its storage kind; false when none.
    virtual bool GetProductNameForIndex(const std::string& index, std::string& name,
                                        int32_t& storageKind) = 0;
    virtual void SetNamedGoods(const Json::Value& goods) = 0;
    virtual void SetGameObjects(const Json::Value& goods) = 0;
};

// The save game's inventory key map ("_inventory" named goods, "_go" game
// objects), read and replaced whole; Replace saves the section.
class IItemStock {
public:
    virtual ~IItemStock() = default;
    virtual Json::Value GetKeyMap() = 0;
    virtual void ReplaceKeyMap(const Json::Value& keyMap) = 0;
};

class CItemManager {
public:
    static constexpr int32_t kUsed = 0;
    static constexpr int32_t kNoneLeft = -20004;
    static constexpr int32_t kNotSold = -9999;
    // (result, item, amount, user): called once per use.
    using Callback =
        std::function<void(int32_t result, const FixedString128& item, int32_t amount, void* user)>;
    struct SHooks {
        std::function<void(const std::string&)> trackItemUse;
        std::function<void(const std::string&)> trackResourceEmpty;
        // The coin wallet (CEconomy::SetCoins).
        std::function<void(int32_t)> setCoins;
    };

    CItemManager();
    ~CItemManager();
    CItemManager(const CItemManager&) = delete;
    CItemManager& operator=(const CItemManager&) = delete;
    static CItemManager* GetInstance() { return sInstance; }

    void SetStore(IItemStore* store) { mStore = store; }
    void SetStock(IItemStock* stock) { mStock = stock; }
    void SetHooks(SHooks hooks) { mHooks = std::move(hooks); }
    IItemStore* Store() const { return mStore; }
    IItemStock* Stock() const { return mStock; }

    void LoadItemData(vertix::io::CFileSystem* fileSystem);
    // The catalogue from the document's text; a text that does not parse
    // or has no "Items" leaves the catalogue as it is.
    void LoadItemXml(const char* text, size_t size);

    const CItemData* FindItem(const FixedString128& name) const;
    const CItemData* FindItemById(int32_t id) const;
    int32_t GetOwnedCount(const FixedString128& name) const;
    // The "_inventory" member an item of named goods is counted under; ""
    // for an item kept among the game objects ("_go").
    std::string GetStockKey(const FixedString128& name) const;
    const std::map<FixedString128, CItemData>& Items() const { return mItems; }

    void UseItem(const FixedString128& name, int32_t amount, Callback callback, void* user);
    // Delivers the finished uses in arrival order.
    void Update();
    size_t PendingCount() const { return mPending.size(); }

private:
    struct SPending {
        bool done = false;
        Callback callback;
        void* user = nullptr;
        FixedString128 item;
        std::string itemText;
        int32_t amount = 0;
        int32_t result = 0;
        Json::Value resultDocument;
    };
    void Finish(SPending& record, int32_t result, const Json::Value& goods);
    void ConsumeNamedGoods(SPending& record, const std::string& key);
    void ConsumeGameObject(SPending& record, const std::string& index);
    void BringStoreInStep(const SPending& record);

    static inline CItemManager* sInstance = nullptr;
    std::map<FixedString128, CItemData> mItems;
    std::vector<std::unique_ptr<SPending>> mPending;
    std::map<FixedString128, std::string> mStockKeys;
    kqf::Mutex mLock;
    IItemStore* mStore = nullptr;
    IItemStock* mStock = nullptr;
    SHooks mHooks;
};
