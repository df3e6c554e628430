// The store's catalogue: its items in order, read from a catalogue document's
// "items" array (with a "game_object" array taken out first), filtered by a
// subclass's acceptance test, looked up by index and entry id, sorted, and
// written back as a JSON array.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/crm/iap_storeitem_crm.h"

namespace iap {

inline constexpr int32_t kCatalogueNoItems = -10000;
inline constexpr int32_t kCatalogueNotJson = -10002;

class StoreItemCRMComparator {
public:
    virtual ~StoreItemCRMComparator() = default;
    // True when `a` belongs before `b`; a strict weak ordering.
    virtual bool operator()(const StoreItemCRM& a, const StoreItemCRM& b) const = 0;
};

// By item id (unsigned bytes), then by quantity plus bonus quantity.
class StoreItemCRMDefaultComparator : public StoreItemCRMComparator {
public:
    bool operator()(const StoreItemCRM& a, const StoreItemCRM& b) const override;
};

class StoreItemCRMArray {
public:
    StoreItemCRMArray() = default;
    StoreItemCRMArray(const StoreItemCRMArray&) = default;
    StoreItemCRMArray& operator=(const StoreItemCRMArray&) = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t ReadGameObject(const std::string& text);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    virtual uint32_t Size() const;
    virtual bool HasAnyPromotion() const;
    virtual const StoreItemCRM* At(uint64_t index) const;
    virtual const StoreItemCRM* FindByEntryId(const char* entryId) const;
    virtual void Clear();
    virtual const StoreItemCRM* GetAt(uint64_t index) const;
    virtual const StoreItemCRM* GetByEntryId(const char* entryId) const;
    virtual void Sort(const StoreItemCRMComparator& comparator);
    virtual void SortDefault();
    virtual void Add(const StoreItemCRM& item);
    virtual void RemoveAt(uint32_t index);
    virtual ~StoreItemCRMArray() = default;
    virtual void Print() const;
    virtual bool IsItemAccepted(const StoreItemCRM& item) const;

private:
    std::vector<StoreItemCRM> m_items;
};

}  // namespace iap
