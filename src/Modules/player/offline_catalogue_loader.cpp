/*
 * Turns the offline store's catalogue into shop items. Init hooks up the two functions that pass
 * incoming store buffers to iap::OfflineStore. Repeated Update calls then wait for the store data,
 * fetch the item list, import it on a later call and go idle. The import builds one CIAPItem per
 * entry, raises a sale flag for its class when its billing method is discounted, and hands the
 * item to the shop.
 */
#include "offline_catalogue_loader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "game_object.h"
#include "iap_manager.h"
#include "item_manager.h"
#include "object/offline/iap_offline_store.h"
#include "object_services.h"
#include "store_delivery.h"

namespace {

// The loader constructed last, held without ownership.
COfflineCatalogueLoader* gCatalogueLoader = nullptr;

constexpr int32_t kClassOther = 0;
constexpr int32_t kClassSuit = 2;
constexpr int32_t kClassSkill = 4;

// Both callbacks look the store up when called and hold no loader state, so they stay callable
// after a loader is gone.
int32_t deliverInitialBuffer(const std::string& buffer) {
    return iap::OfflineStore::GetInstance().Initialize(buffer);
}

int32_t deliverItemsBuffer(const std::string& buffer) {
    return iap::OfflineStore::GetInstance().ParseItems(buffer);
}

}  // namespace

COfflineCatalogueLoader::COfflineCatalogueLoader() {
    gCatalogueLoader = this;
}

COfflineCatalogueLoader::~COfflineCatalogueLoader() {
    // An older loader that dies after a newer one was constructed must not clear the newer one's
    // registration.
    if (gCatalogueLoader == this) {
        gCatalogueLoader = nullptr;
    }
}

COfflineCatalogueLoader* COfflineCatalogueLoader::GetInstance() {
    return gCatalogueLoader;
}

void COfflineCatalogueLoader::Init(CIAPManager* shopManager) {
    catalogue = &iap::OfflineStore::GetInstance();
    // The fallback can be null as well, which is why ImportItems checks shop again.
    shop = shopManager != nullptr ? shopManager : CIAPManager::GetInstance();
    RegisterStoreCallbacks(&deliverInitialBuffer, &deliverItemsBuffer);
}

void COfflineCatalogueLoader::Update() {
    switch (state) {
        case kWaitingForCatalogue:
            if (!IsStoreDataReady()) {
                return;
            }
            // A null list leaves the state unchanged, so the next Update tries again. Finding the
            // list only moves the state on; the import waits for a later call.
            items = catalogue != nullptr && catalogue->IsInitialized() ? catalogue->GetItems()
                                                                       : nullptr;
            if (items != nullptr) {
                imported = 0;
                state = kWaitingToImport;
            }
            return;
        case kWaitingToImport:
            if (IsStoreDataReady()) {
                ImportItems();
                importTime = std::time(nullptr);
                imported = 1;
                state = kImported;
            }
            return;
        default:
            return;
    }
}

bool COfflineCatalogueLoader::HasSale(int32_t classCode) const {
    switch (classCode) {
        case kClassOther:
            return otherSale != 0;
        case kClassSuit:
            return suitSale != 0;
        case kClassSkill:
            return skillSale != 0;
        default:
            return false;
    }
}

void COfflineCatalogueLoader::ClearSaleFlags() {
    skillSale = 0;
    suitSale = 0;
    otherSale = 0;
}

const char* COfflineCatalogueLoader::GetSaleEndDate() const {
    return catalogue != nullptr ? catalogue->GetPromotionEndDate() : nullptr;
}

bool COfflineCatalogueLoader::IsCatalogueReady() const {
    // Only Update sets items, so this stays false until the list has been fetched, even if the
    // store already has its items loaded.
    return items != nullptr && catalogue != nullptr && catalogue->AreItemsLoaded();
}

int32_t COfflineCatalogueLoader::ClassifyName(const std::string& underscoredName) {
    // Skill is tested first and wins when a name holds both words. The search is case-sensitive:
    // "Red_suit" gives 2, "Red_Suit" gives 0.
    if (underscoredName.find("Skill") != std::string::npos) {
        return kClassSkill;
    }
    if (underscoredName.find("suit") != std::string::npos) {
        return kClassSuit;
    }
    return kClassOther;
}

int32_t COfflineCatalogueLoader::RoundPercent(double percent) {
    // Halves round up: 12.5 becomes 13 and 12.4 becomes 12.
    return static_cast<int32_t>(std::floor(percent + 0.5));
}

void COfflineCatalogueLoader::ImportItems() {
    if (items == nullptr || shop == nullptr) {
        return;
    }
    const IItemManager* itemTable = CGameObject::Services().items;
    const CItemManager* catalogueItems = CItemManager::GetInstance();
    for (size_t i = 0; i < items->Size(); ++i) {
        const iap::StoreOfflineItem& source = *items->At(i);
        auto item = std::make_unique<CIAPItem>();
        item->catalogueIndex = static_cast<int32_t>(i);
        item->itemName = source.GetNameText();

        const iap::OfflineBillingMethod* billing = source.GetBillingMethod(0);
        // Only the first billing method counts. The flag is true only for a non-null billing, so
        // the discount branch below can dereference it.
        item->billingDiscount = billing != nullptr && iap::StoreOfflineItem::HasDiscount(*billing);
        item->onSale = source.IsOnSale();
        if (item->onSale) {
            item->currentPrice = source.GetSalePrice();
            item->regularPrice = source.GetRegularPrice();
            item->salePercent = source.GetSalePercent();
        } else {
            // Off sale, regularPrice and salePercent keep the values a new CIAPItem starts with.
            item->currentPrice = source.GetRegularPrice();
        }
        if (item->billingDiscount) {
            item->discountedAmount = iap::StoreOfflineItem::GetItemPrices(*billing).GetPrice(0);
            item->billingDiscountPercent =
                RoundPercent(iap::StoreOfflineItem::GetDiscountPercent(*billing));
            // Under a discount the displayed amount is the replaced price and discountedAmount
            // holds the item price; otherwise the item price itself is displayed.
            item->displayedAmount =
                iap::StoreOfflineItem::GetReplacedItemPrices(*billing).GetPrice(0);
        } else if (billing != nullptr) {
            item->displayedAmount = iap::StoreOfflineItem::GetItemPrices(*billing).GetPrice(0);
        }

        std::string name = item->itemName;
        // "Web Skill 2" becomes "Web_Skill_2". This form serves the class, the item lookups and
        // the shop key, while itemName keeps its spaces.
        std::replace(name.begin(), name.end(), ' ', '_');
        item->classCode = ClassifyName(name);
        if (item->billingDiscount) {
            uint8_t& sale = item->classCode == kClassSkill  ? skillSale
                            : item->classCode == kClassSuit ? suitSale
                                                            : otherSale;
            // Flags are only ever raised here, so one discounted item marks its whole class until
            // ClearSaleFlags.
            sale = 1;
        }
        item->shopName = name;
        // Before a level gives the objects their item service, the item
        // manager's own catalogue answers.
        const CItemData* data = itemTable != nullptr ? itemTable->FindItem(name) : nullptr;
        if (data == nullptr && catalogueItems != nullptr) {
            data = catalogueItems->FindItem(FixedString128(name.c_str()));
        }
        // An entry without item data still reaches the shop, just without these fields filled in.
        if (data != nullptr) {
            item->itemDataName = name;
            item->descriptionId = data->GetDesc().c_str();
            // Where the save counts it: named goods under their "_inventory"
            // member, everything else in "_go" under its decimal item id.
            const std::string stockKey =
                catalogueItems != nullptr
                    ? catalogueItems->GetStockKey(FixedString128(name.c_str()))
                    : std::string();
            // A missing item manager also leaves the key empty. Item id 1042 then gets kind 1 and
            // index "1042".
            item->storageKind = stockKey.empty() ? 1 : 0;
            item->serverIndex = stockKey.empty() ? std::to_string(data->GetId()) : stockKey;
        }
        item->ownedCount = 0;
        item->purchaseCount = 1;
        item->available = 1;
        // Reads classCode, so it must come before the move below empties item.
        item->priority = shop->GetItemPriority(name, item->classCode);
        shop->AddCatalogueItem(name, std::move(item));
    }
}
