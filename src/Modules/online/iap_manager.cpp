#include "iap_manager.h"

#include "online_json.h"

namespace {

const char* const kPriorityCategories[] = {"Items", "Boosts", "Suits", "Tarrow_Points"};

CIAPManager* gInstance = nullptr;

}  // namespace

CIAPManager::CIAPManager() {
    if (gInstance == nullptr) {
        gInstance = this;
    }
}

CIAPManager::~CIAPManager() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

CIAPManager* CIAPManager::GetInstance() {
    return gInstance;
}

void CIAPManager::SetTrackingLocation(int32_t location) {
    if (currentScreenId != location) {
        previousScreenId = currentScreenId;
        currentScreenId = location;
    }
}

bool CIAPManager::IsPromotionActive(int32_t row) const {
    return row >= 0 && row < kPromotionRows && promotions[row].active;
}

bool CIAPManager::HasServerSale(int32_t row) const {
    return row >= 0 && row < kPromotionRows && promotions[row].serverSale;
}

int64_t CIAPManager::GetPromotionSecondsLeft(int32_t row) const {
    return row >= 0 && row < kPromotionRows ? promotions[row].secondsLeft : -1;
}

void CIAPManager::SetPromotion(int32_t row, const Promotion& promotion) {
    if (row >= 0 && row < kPromotionRows) {
        promotions[row] = promotion;
    }
}

int32_t CIAPManager::GetCategoryItemCount(int32_t category) const {
    int32_t count = 0;
    for (const auto& entry : items) {
        count += entry.second != nullptr && entry.second->classCode == category ? 1 : 0;
    }
    return count;
}

bool CIAPManager::SetPriorityDocument(const std::string& text) {
    Json::Value document;
    if (!ParseOnlineJson(text, document, false) || !document.isObject()) {
        priorities = Json::Value();
        return false;
    }
    priorities = std::move(document);
    return true;
}

int32_t CIAPManager::GetItemPriority(const std::string& name, int32_t category) const {
    if (category < 0 || category > 3) {
        return 0;
    }
    return JsonMemberInt(JsonMember(priorities, kPriorityCategories[category]), name.c_str(), 0);
}

void CIAPManager::AddCatalogueItem(const std::string& name, std::unique_ptr<CIAPItem> item) {
    if (item != nullptr) {
        items[name] = std::move(item);
    }
}

const CIAPItem* CIAPManager::FindItem(const std::string& name) const {
    const auto found = items.find(name);
    return found != items.end() ? found->second.get() : nullptr;
}

void CIAPManager::Clear() {
    items.clear();
    priorities = Json::Value();
}
