// A script-side filter: the object a "filters" array holds, carrying one
// filter record. Assigning the array to a clip copies the records.
#pragma once

#include "ui/display/filters.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class FilterObject : public ASObject {
public:
    static constexpr int32_t kClassId = 66;
    FilterObject(PlayerContext* context, const FilterRecord& filter)
        : ASObject(context), record(filter) {}
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    const char* typeName() const override { return "filter"; }

    FilterRecord record;
};

}  // namespace swf
