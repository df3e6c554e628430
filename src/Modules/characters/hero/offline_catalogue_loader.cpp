/*
 * Brings the offline store's items into the shop manager as shop entries. Init connects the store
 * and the shop manager and registers the two callbacks that hand downloaded buffers to the store.
 * Update, called repeatedly, then waits for the store data, takes the item list and on a later
 * call imports it once. The import also raises a sale flag for each item class with a billing
 * discount, which HasSale reads until ClearSaleFlags.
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
#include "shop_item.h"
#include "store_delivery.h"

namespace {

// The loader constructed last; not owned here, and null while none is registered.
COfflineCatalogueLoader* gCatalogueLoader = nullptr;

constexpr int32_t kClassOther = 0;
constexpr int32_t kClassSuit = 2;
constexpr int32_t kClassSkill = 4;

// Plain functions, since the callbacks carry no loader; they reach the store through its
// singleton.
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
    // A newer loader may have taken the pointer, and destroying an older one must not unregister
    // it.
    if (gCatalogueLoader == this) {
        gCatalogueLoader = nullptr;
    }
}

COfflineCatalogueLoader* COfflineCatalogueLoader::GetInstance() {
    return gCatalogueLoader;
}

void COfflineCatalogueLoader::Init(CIAPManager* shopManager) {
    catalogue = &iap::OfflineStore::GetInstance();
    shop = shopManager != nullptr ? shopManager : CIAPManager::GetInstance();
    RegisterStoreCallbacks(&deliverInitialBuffer, &deliverItemsBuffer);
}

// Takes at most one step per call. While the store is not initialized or gives no list, the state
// stays the same and the next call tries again. After the import, further calls do nothing.
void COfflineCatalogueLoader::Update() {
    switch (state) {
        case kWaitingForCatalogue:
            if (!IsStoreDataReady()) {
                return;
            }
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

// The import only raises these flags, so they stay set until this call.
void COfflineCatalogueLoader::ClearSaleFlags() {
    skillSale = 0;
    suitSale = 0;
    otherSale = 0;
}

const char* COfflineCatalogueLoader::GetSaleEndDate() const {
    return catalogue != nullptr ? catalogue->GetPromotionEndDate() : nullptr;
}

// Needs the list taken by Update, so it is false before that step even if the store has loaded its
// items.
bool COfflineCatalogueLoader::IsCatalogueReady() const {
    return items != nullptr && catalogue != nullptr && catalogue->AreItemsLoaded();
}

// Case matters and "Skill" is tested first: "Blue_suit" gives 2, "Blue_Suit" gives 0, and a name
// holding both words counts as a skill.
int32_t COfflineCatalogueLoader::ClassifyName(const std::string& underscoredName) {
    if (underscoredName.find("Skill") != std::string::npos) {
        return kClassSkill;
    }
    if (underscoredName.find("suit") != std::string::npos) {
        return kClassSuit;
    }
    return kClassOther;
}

// Halves round up: 12.5 gives 13, and -12.5 gives -12.
int32_t COfflineCatalogueLoader::RoundPercent(double percent) {
    return static_cast<int32_t>(std::floor(percent + 0.5));
}

void COfflineCatalogueLoader::ImportItems() {
    importedCount = 0;
    if (items == nullptr || shop == nullptr) {
        return;
    }
    const IItemManager* itemTable = CGameObject::Services().items;
    const CItemManager* catalogueItems = CItemManager::GetInstance();
    for (size_t i = 0; i < items->Size(); ++i) {
        const iap::StoreOfflineItem& source = *items->At(i);
        ShopItem item;
        item.catalogueIndex = static_cast<int32_t>(i);
        item.displayName = source.GetNameText();

        const iap::OfflineBillingMethod* billing = source.GetBillingMethod(0);
        // True only with a billing method present, which lets the discount code below dereference
        // it without another check.
        item.hasDiscount = billing != nullptr && iap::StoreOfflineItem::HasDiscount(*billing);
        item.onSale = source.IsOnSale();
        // Sold for coins: the regular price, and beside a sale the sale
        // price.
        item.coinPrice = source.GetRegularPrice();
        if (item.onSale) {
            item.salePrice = source.GetSalePrice();
        }
        if (item.hasDiscount) {
            // A discount is stored negative, as the catalogue's are.
            item.discountPercent =
                -RoundPercent(iap::StoreOfflineItem::GetDiscountPercent(*billing));
        }
        if (billing != nullptr) {
            // The App Store price the player would see: the replaced one
            // beside a billing discount.
            item.storePrice =
                item.hasDiscount
                    ? iap::StoreOfflineItem::GetReplacedItemPrices(*billing).GetPrice(0)
                    : iap::StoreOfflineItem::GetItemPrices(*billing).GetPrice(0);
        }

        // The underscored name is the key for classing, item lookup, priority and registration:
        // "Blue suit" becomes "Blue_suit". The display name keeps its spaces.
        std::string name = item.displayName;
        std::replace(name.begin(), name.end(), ' ', '_');
        item.category = ClassifyName(name);
        // Only a billing discount raises the class flag; a coin sale alone does not.
        if (item.hasDiscount) {
            uint8_t& sale = item.category == kClassSkill  ? skillSale
                            : item.category == kClassSuit ? suitSale
                                                          : otherSale;
            sale = 1;
        }
        item.baseName = name;
        item.entryId = name;
        // Before a level gives the objects their item service, the item
        // manager's own catalogue answers.
        const CItemData* data = itemTable != nullptr ? itemTable->FindItem(name) : nullptr;
        if (data == nullptr && catalogueItems != nullptr) {
            data = catalogueItems->FindItem(FixedString128(name.c_str()));
        }
        // An item found in neither table is still registered, just without a description set here.
        if (data != nullptr) {
            item.description = data->GetDesc().c_str();
        }
        item.ownedCount = 0;
        item.paymentKind = 1;
        item.quantity = 1;
        item.visible = true;
        // Uses the category, so the name must be classed before this.
        item.priority = shop->GetItemPriority(name, item.category);
        // Into both of the manager's maps, so that the refresh that asked for
        // the offers keeps them listed.
        shop->RegisterShopItem(name, item);
        ++importedCount;
    }
}
