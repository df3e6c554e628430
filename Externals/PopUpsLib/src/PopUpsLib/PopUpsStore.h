// What the pop-up library asks of the store facade for dynamically priced
// pop-ups: the catalogue, one item's JSON by its entry id, and the end date
// of the current CRM promotion. The store facade implements it; the library
// holds it by weak reference.
#pragma once

#include <cstdint>
#include <string>

class PopUpsStore {
public:
    virtual ~PopUpsStore() = default;
    // 0 with the catalogue's JSON text; non-zero when there is none yet.
    virtual int32_t GetStoreData(std::string& out) = 0;
    // The item's JSON text; empty when no item has that entry id.
    virtual std::string GetItemJsonByEntryId(const std::string& entryId) = 0;
    // The promotion's "end_date"; empty when there is none.
    virtual std::string GetPromotionEndDate() = 0;
};
