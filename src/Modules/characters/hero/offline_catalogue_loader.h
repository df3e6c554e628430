// Fills the store manager from the store's offline catalogue once the online
// layer has delivered it: every catalogue item becomes a shop item sold for
// coins on the skills (4), suits (2) or items (0) tab, and each tab notes
// whether one of its items has a billing discount. One instance exists, made at start-up (its
// constructor sets the global pointer, its destructor clears it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace iap {
class OfflineStore;
class StoreOfflineItemArray;
}  // namespace iap
class CIAPManager;
class IItemManager;

class COfflineCatalogueLoader {
public:
    static constexpr int32_t kWaitingForCatalogue = 0;
    static constexpr int32_t kWaitingToImport = 1;
    static constexpr int32_t kImported = 2;

    COfflineCatalogueLoader();
    ~COfflineCatalogueLoader();
    COfflineCatalogueLoader(const COfflineCatalogueLoader&) = delete;
    COfflineCatalogueLoader& operator=(const COfflineCatalogueLoader&) = delete;

    static COfflineCatalogueLoader* GetInstance();

    // Takes the catalogue singleton and registers the buffer callbacks with
    // the online layer. `shop` and `items` default to the game's managers
    // (items: the object services' item manager, may be absent).
    void Init(CIAPManager* shop = nullptr);
    void Update();

    // The sale byte of class 0, 2 or 4; false for any other code.
    bool HasSale(int32_t classCode) const;
    void ClearSaleFlags();
    // The shop's refresh: the next ready catalogue is imported again.
    void RequestReimport() { state = kWaitingForCatalogue; }
    const char* GetSaleEndDate() const;
    bool IsCatalogueReady() const;

    int32_t GetState() const { return state; }
    bool IsImported() const { return imported != 0; }
    std::time_t GetImportTime() const { return importTime; }
    // The items the last import made.
    size_t GetImportedCount() const { return importedCount; }

    // The class of an underscored name: "Skill" before "suit", both
    // case-sensitive.
    static int32_t ClassifyName(const std::string& underscoredName);
    // Half up: 24.5 gives 25, 24.4 gives 24.
    static int32_t RoundPercent(double percent);

private:
    void ImportItems();

    int32_t state = kWaitingForCatalogue;
    iap::OfflineStore* catalogue = nullptr;
    const iap::StoreOfflineItemArray* items = nullptr;
    CIAPManager* shop = nullptr;
    uint8_t imported = 0;
    uint8_t skillSale = 0;
    uint8_t suitSale = 0;
    uint8_t otherSale = 0;
    std::time_t importTime = 0;
    size_t importedCount = 0;
};
