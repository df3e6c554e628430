// Script objects of the "flash.filters" and "flash.net" packages.
#pragma once

#include <cstdint>

#include "ui/display/filter_object.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

// The record type of a displacement map: an id of the runtime's own, past
// the file format's filter ids.
constexpr int32_t kFilterDisplacementMap = 8;

// A filter of "flash.filters": its record is what a clip's "filters" array
// copies. The displacement map keeps its own fields here, beside the
// record the renderer reads. Members answer by standard member id for the
// record's type.
class ASBitmapFilter : public FilterObject {
public:
    explicit ASBitmapFilter(PlayerContext* context) : FilterObject(context, FilterRecord{}) {}
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;
    void releaseReferences() override;
    void markReferences() override;
    void clearReferences(int32_t generation) override;

    // "matrix": for each row its four multipliers, then its offset (the
    // record keeps offsets divided by 256). Elements missing from a short
    // array count 0.
    void setColorMatrix(ASObject* array);

    // The drop shadow's flags word: 0x20 unless the object is hidden.
    int32_t flags() const { return record.compositeSource ? 0x20 : 0; }

    // Displacement map: channel indexes 0 to 3 (red, green, blue, alpha).
    uint16_t componentX = 0;
    uint16_t componentY = 0;
    float mapPointX = 0;
    float mapPointY = 0;
    float scaleX = 0;
    float scaleY = 0;
    float mapScaleX = 0;
    float mapScaleY = 0;
    RefPtr<ASObject> mapBitmap;
    RefPtr<ASObject> mapPoint;
    RefPtr<ASObject> matrixArray;
};

// BitmapDataChannel values (1, 2, 4, 8) to channel indexes and back; any
// other value is index 0, an index past 3 reads 0.
uint16_t channelIndex(int32_t channel);
int32_t channelValue(uint16_t index);

// A URLRequest: only the file name it carries.
class ASURLRequest : public ASObject {
public:
    static constexpr int32_t kClassId = 62;
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;

    SwfString url;
};

}  // namespace swf
