// One entry of a bundle offer: the item it grants and how many, with an
// optional quantity that a quantity promotion replaces.
#pragma once

#include <cstdint>
#include <string>

#include "object/base/Record.h"

namespace iap {

class BundleItem {
public:
    BundleItem() = default;
    BundleItem(const BundleItem&) = default;
    BundleItem& operator=(const BundleItem&) = default;
    virtual ~BundleItem() = default;

    // Does not clear first: a failed member clears what was read.
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    virtual int32_t Clear();
    virtual int32_t ToJson(std::string& out) const;

    void Print() const;
    bool HasQuantityPromotion() const;

    const std::string& GetItem() const { return m_item.Get(); }
    int32_t GetQuantity() const { return m_quantity.Get(); }
    int32_t GetReplacedQuantity() const { return m_replaced_quantity.Get(); }
    const ExtendedFields& GetExtendedFields() const { return m_extendedFields; }

protected:
    RequiredArgument<std::string, StringValidator> m_item;
    RequiredArgument<int32_t, PositiveValidator> m_quantity;
    OptionalArgument<int32_t, PositiveValidator> m_replaced_quantity;
    ExtendedFields m_extendedFields;
};

struct BundleItemArrayTraits {
    static constexpr const char* kExpected = "BundleItems expected a json array";
    static constexpr const char* kFile =
        "Externals/in_app_purchase/source/object/common/iap_bundle_item";
};

class BundleItemArray : public RecordArray<BundleItem, BundleItemArrayTraits> {};

}  // namespace iap
