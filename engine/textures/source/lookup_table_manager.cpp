/*
 * Keeps shared tables alive by name until no one else holds them; adding under a used name
 * replaces the earlier table.
 */
#include "vertix/video/lookup_table_manager.h"

namespace vertix::video {

void CLookupTableManager::add(const char* name, IRefCounted* table) {
    if (name != nullptr) {
        tables_[name] = table;
    }
}

IRefCounted* CLookupTableManager::find(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    auto found = tables_.find(name);
    return found == tables_.end() ? nullptr : found->second.get();
}

void CLookupTableManager::removeUnreferenced() {
    std::erase_if(tables_, [](const auto& entry) {
        // A count of 1 means the map's own reference is the last.
        return !entry.second || entry.second->getReferenceCount() == 1;
    });
}

}  // namespace vertix::video
