// The store-wide promotion announced by the catalogue's top-level
// "promotion" object: its end date and description, kept exactly as
// received. Reads are silent; members missing from an input keep the value
// an earlier input gave them.
#pragma once

#include <cstdint>
#include <string>

#include "object/base/Record.h"

namespace iap {

inline constexpr int32_t kPromotionMissing = -11010;

class PromotionCRM {
public:
    PromotionCRM() = default;
    virtual ~PromotionCRM() = default;

    // -11010 when there is no "promotion" value (missing, null, or text that
    // does not parse); 0 otherwise, whatever its members hold.
    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t FromJson(const std::string& text);

    // Null unless the end date was read as a non-empty text.
    const char* GetEndDate() const;
    void Print() const;
    void Clear();

private:
    RequiredArgument<std::string, StringValidator> m_endTime;
    RequiredArgument<std::string, StringValidator> m_description;
};

}  // namespace iap
