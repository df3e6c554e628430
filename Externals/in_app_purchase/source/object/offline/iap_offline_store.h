// The offline catalogue: the shop's item list and promotion from the
// "offline_store" section of the game's configuration, independent of the
// store server. One instance lives for the whole process (GetInstance); it
// owns the list and the promotion, which its first Initialize creates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "object/offline/iap_offline_items.h"

namespace iap {

class OfflineStore {
public:
    static OfflineStore& GetInstance();

    // The first catalogue; refused once one was accepted.
    int32_t Initialize(const std::string& text);
    // A newer catalogue into the list Initialize made (0x80000000 before).
    int32_t ParseItems(const std::string& text);
    int32_t ParseBuffer(const std::string& text);

    bool IsInitialized() const { return m_initialized; }
    // Whether a catalogue text was read into the list.
    bool AreItemsLoaded() const { return m_itemsLoaded; }
    // Null before the first Initialize.
    const StoreOfflineItemArray* GetItems() const { return m_items.get(); }
    // Null when not set or empty.
    const char* GetPromotionEndDate() const;

    // Back to a fresh instance: the game's shutdown of its shop, tests and
    // the fuzz target.
    void Reset();

private:
    OfflineStore() = default;

    std::unique_ptr<StoreOfflineItemArray> m_items;
    std::unique_ptr<OfflinePromotion> m_promotion;
    bool m_initialized = false;
    bool m_itemsLoaded = false;
};

}  // namespace iap
