/*
 * Registers lookup tables under a name and gives each accepted one its own properties record,
 * which getProperties later finds by id.
 */
#include "vertix/video/lookup_table_manager.h"

#include <cstring>

namespace vertix::video {

uint16_t CLookupTableManager::add(const char* name, ITexture* table) {
    if (name == nullptr || table == nullptr) {
        return CLookupTableRegistry::kInvalidId;
    }
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    // Until insert succeeds the name copy belongs to this function, hence the delete on failure;
    // afterwards it stays with the registry.
    const uint16_t id = registry_.insert(copy, boost::intrusive_ptr<ITexture>(table), true);
    if (id == CLookupTableRegistry::kInvalidId) {
        delete[] copy;
        return id;
    }
    if (auto* properties = registry_.getProperties(id)) {
        properties->record =
            Ref<detail::SLookupTableProperties>(new detail::SLookupTableProperties);
    }
    return id;
}

detail::SLookupTableProperties* CLookupTableManager::getProperties(uint16_t id) const {
    const auto* properties = registry_.getProperties(id);
    return properties ? properties->record.get() : nullptr;
}

}  // namespace vertix::video
