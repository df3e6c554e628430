#include "iap_manager.h"

#include "online_json.h"

namespace {

const char* const kPriorityCategories[] = {"Items", "Boosts", "Suits", "Tarrow_Points"};

}  // namespace

CIAPManager& CIAPManager::GetInstance() {
    static CIAPManager manager;
    return manager;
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
