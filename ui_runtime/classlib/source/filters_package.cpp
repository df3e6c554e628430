// "flash.filters": the filter objects a script builds and assigns to a
// clip's "filters".
#include <cstring>

#include "ui/classlib/class_library.h"
#include "ui/classlib/library_objects.h"
#include "ui/script/as_array.h"
#include "ui/script/flash_geom.h"

namespace swf {

namespace {

// Script angles are in degrees and the record keeps radians: the constructor and the setter
// multiply by this, and the getter goes back with the double constant below.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr double kRadiansToDegrees = 180.0 / 3.141592653589793;

// The class tag of BitmapData objects (made by the display package).
constexpr int32_t kBitmapDataTag = 65;

// The fallback covers only an argument that was not passed. One passed as undefined is still
// converted by toNumber().
float floatArg(FunctionCall& call, int32_t i, float fallback) {
    return i < nativeArgumentCount(call) ? static_cast<float>(call.arg(i).toNumber()) : fallback;
}

// Null for a missing this or an object of another class; the filter constructors then return
// without writing anything.
ASBitmapFilter* thisFilter(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(FilterObject::kClassId) ? static_cast<ASBitmapFilter*>(self)
                                                               : nullptr;
}

// Truncation of alpha x 255 keeping the low 8 bits: 1.5 stores 126.
uint8_t alphaByte(double alpha) {
    // The step through int64_t is needed because converting a double outside 0..255 straight to
    // uint8_t is undefined. Masking the integer wraps instead: 0.5 gives 127, and -1 gives -255,
    // whose low byte is 1.
    return static_cast<uint8_t>(static_cast<int64_t>(alpha * 255.0) & 0xFF);
}

// Any value that is not a BitmapData clears the map, so a script can remove it by assigning null.
// copyMapPoint differs: it keeps the old point.
void setMapBitmap(ASBitmapFilter* filter, const ASValue& value) {
    ASObject* object = value.isObject() ? value.getObject() : nullptr;
    filter->mapBitmap = object != nullptr && object->is(kBitmapDataTag) ? object : nullptr;
}

// Takes the coordinates, not the object, so a script that later moves its Point does not move the
// filter's. Any other value leaves the stored coordinates as they were.
void copyMapPoint(ASBitmapFilter* filter, const ASValue& value) {
    ASObject* object = value.isObject() ? value.getObject() : nullptr;
    if (object != nullptr && object->is(ASPoint::kClassId)) {
        filter->mapPointX = static_cast<ASPoint*>(object)->x;
        filter->mapPointY = static_cast<ASPoint*>(object)->y;
    }
}

// The four concrete filter classes share this one C++ type. What sets them apart is record.type,
// written by each constructor, and the member accessors go by it.
ASObject* filterInstanceMaker(PlayerContext* context) {
    return new ASBitmapFilter(context);
}

// The base class makes no instance of its own.
ASObject* noFilterInstance(PlayerContext*) {
    return nullptr;
}

void bitmapFilterConstructor(FunctionCall& call) {
    thisFilter(call);
}

void blurFilterConstructor(FunctionCall& call) {
    ASBitmapFilter* filter = thisFilter(call);
    if (filter == nullptr) {
        return;
    }
    filter->record.type = kFilterBlur;
    filter->record.blurX = floatArg(call, 0, 4);
    filter->record.blurY = floatArg(call, 1, 4);
    // Neither member accessor reaches passes; this third argument sets it, with 1 when it is left
    // out.
    filter->record.passes = nativeArgumentCount(call) > 2 ? call.arg(2).toInt() : 1;
}

void colorMatrixFilterConstructor(FunctionCall& call) {
    ASBitmapFilter* filter = thisFilter(call);
    if (filter == nullptr) {
        return;
    }
    filter->record.type = kFilterColorMatrix;
    // Only a call with exactly one argument, an Array, sets the matrix; otherwise the record keeps
    // the one it was created with. The null test comes before is() because an object value can
    // hold null.
    if (nativeArgumentCount(call) == 1 && call.arg(0).isObject() &&
        call.arg(0).getObject() != nullptr && call.arg(0).getObject()->is(ASArray::kClassId)) {
        filter->setColorMatrix(call.arg(0).getObject());
    }
}

void displacementMapFilterConstructor(FunctionCall& call) {
    ASBitmapFilter* filter = thisFilter(call);
    if (filter == nullptr) {
        return;
    }
    const int32_t count = nativeArgumentCount(call);
    filter->record.type = kFilterDisplacementMap;
    if (count > 0) {
        setMapBitmap(filter, call.arg(0));
    }
    if (count > 1) {
        copyMapPoint(filter, call.arg(1));
    }
    // Scripts name a channel by a bit (1, 2, 4 or 8) and the filter stores its index 0 to 3. A
    // missing argument passes 0, which also ends up as index 0.
    filter->componentX = channelIndex(count > 2 ? call.arg(2).toInt() : 0);
    filter->componentY = channelIndex(count > 3 ? call.arg(3).toInt() : 0);
    filter->scaleX = floatArg(call, 4, 0);
    filter->scaleY = floatArg(call, 5, 0);
    // The constructor reads six arguments and no scale for the map among them; a script changes
    // these two through their members.
    filter->mapScaleX = 1.0f;
    filter->mapScaleY = 1.0f;
}

// distance, angle (degrees), color, alpha, blurX, blurY, strength, quality,
// inner, knockout, hideObject.
void dropShadowFilterConstructor(FunctionCall& call) {
    ASBitmapFilter* filter = thisFilter(call);
    if (filter == nullptr) {
        return;
    }
    const int32_t count = nativeArgumentCount(call);
    FilterRecord& r = filter->record;
    r.type = kFilterDropShadow;
    r.distance = floatArg(call, 0, 4);
    r.angle = floatArg(call, 1, 45) * kDegreesToRadians;
    // The unsigned type keeps the shifts below free of sign bits. The lowest byte goes first:
    // 0x112233 stores 0x33, 0x22, 0x11, and bits 24 and up are dropped because opacity comes from
    // the alpha argument.
    const uint32_t color = count > 2 ? static_cast<uint32_t>(call.arg(2).toInt()) : 0;
    r.color[0] = static_cast<uint8_t>(color);
    r.color[1] = static_cast<uint8_t>(color >> 8);
    r.color[2] = static_cast<uint8_t>(color >> 16);
    r.color[3] = count > 3 ? alphaByte(call.arg(3).toNumber()) : 255;
    r.blurX = floatArg(call, 4, 4);
    r.blurY = floatArg(call, 5, 4);
    r.strength = floatArg(call, 6, 1);
    // Arguments 7 and 9, quality and knockout, are not read; the positions here still have to
    // count them.
    r.inner = count > 8 && call.arg(8).toBool() ? 1 : 0;
    const bool hideObject = count > 10 && call.arg(10).toBool();
    // Stored the other way round: a call without hideObject gives compositeSource 1.
    r.compositeSource = hideObject ? 0 : 1;
}

}  // namespace

// Turns a channel bit into its index: 2 gives 1, 4 gives 2, 8 gives 3. Bit 1 takes the default
// branch, as does any value that is not a single known bit, such as 0 or 3.
uint16_t channelIndex(int32_t channel) {
    switch (channel) {
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        default:
            return 0;
    }
}

// The inverse of channelIndex for the getter: index 2 reads back as 4. A value that channelIndex
// folded to index 0 reads back as 1, not as what the script wrote.
int32_t channelValue(uint16_t index) {
    return index <= 3 ? 1 << index : 0;
}

// The caller must have checked that the object is an ASArray. The values are copied, so later
// changes to the script's array have no effect until it is assigned again.
void ASBitmapFilter::setColorMatrix(ASObject* array) {
    ASArray* elements = static_cast<ASArray*>(array);
    // A short array fills the rest with zeros; elements past the twentieth are never looked at.
    auto element = [elements](int32_t i) {
        return i < elements->length() ? static_cast<float>(elements->element(i).toNumber()) : 0.0f;
    };
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            // The script lists four rows of five, while the record is indexed by column first:
            // element 7, row 1 and column 2, lands in colorMatrix[2][1].
            record.colorMatrix[column][row] = element(5 * row + column);
        }
        // The fifth number of a row is an offset on the script's 256-step scale, kept here as a
        // fraction: 128 becomes 0.5. The getter multiplies by 256 to undo it.
        record.colorMatrix[4][row] = element(5 * row + 4) / 256.0f;
    }
}

// Which ids are answered depends on record.type, so a blur filter has no angle and a shadow no
// matrix. False means the id is not a member of this kind of filter, and out is then untouched.
bool ASBitmapFilter::getStandardMember(int32_t id, ASValue& out) {
    const FilterRecord& r = record;
    const bool shadow = r.type == kFilterDropShadow;
    const bool blur = r.type == kFilterBlur;
    const bool displacement = r.type == kFilterDisplacementMap;
    // Shadow and blur share these two members, so they are handled before the shadow switch, whose
    // default would refuse them.
    if ((shadow || blur) && (id == kMemberBlurX || id == kMemberBlurY)) {
        out.setNumber(id == kMemberBlurX ? r.blurX : r.blurY);
        return true;
    }
    if (shadow) {
        switch (id) {
            case kMemberAlpha:
                // Alpha went through a byte, so it comes back in steps of 1/255: 0.5 was stored as
                // 127 and reads as about 0.498.
                out.setNumber(r.color[3] / 255.0);
                return true;
            case kMemberAngle:
                out.setNumber(r.angle * kRadiansToDegrees);
                return true;
            case kMemberDistance:
                out.setNumber(r.distance);
                return true;
            case kMemberInner:
                out.setBool(r.inner != 0);
                return true;
            case kMemberStrength:
                out.setNumber(r.strength);
                return true;
            default:
                return false;
        }
    }
    if (r.type == kFilterColorMatrix && id == kMemberMatrix) {
        PlayerContext* owner = context();
        // One array is created on the first read and refilled on later ones, so readers share the
        // same object. Editing its elements does not touch the filter, and the next read
        // overwrites them; a script has to assign the array back.
        if (!matrixArray && owner != nullptr) {
            matrixArray = createArray(owner).get();
        }
        if (!matrixArray) {
            return false;
        }
        ASArray* array = static_cast<ASArray*>(matrixArray.get());
        // Without the clear, each read would add another twenty elements to the shared array.
        array->elements().clear();
        for (int32_t row = 0; row < 4; ++row) {
            for (int32_t column = 0; column < 4; ++column) {
                array->push(ASValue::number(r.colorMatrix[column][row]));
            }
            array->push(ASValue::number(r.colorMatrix[4][row] * 256.0));
        }
        out = ASValue::object(array);
        return true;
    }
    if (displacement) {
        switch (id) {
            case kMemberXScale:
                out.setNumber(scaleX);
                return true;
            case kMemberYScale:
                out.setNumber(scaleY);
                return true;
            case kMemberComponentX:
                out.setNumber(channelValue(componentX));
                return true;
            case kMemberComponentY:
                out.setNumber(channelValue(componentY));
                return true;
            case kMemberMapBitmap:
                out = ASValue::object(mapBitmap.get());
                return true;
            case kMemberMapPoint: {
                // Same scheme as the matrix: one Point is kept and its coordinates are rewritten
                // at each read. Without a context there is no Point to make, and the member reads
                // as a null object, still with true.
                if (!mapPoint && context() != nullptr) {
                    mapPoint = makePoint(context(), 0, 0);
                }
                if (mapPoint && mapPoint->is(ASPoint::kClassId)) {
                    static_cast<ASPoint*>(mapPoint.get())->x = mapPointX;
                    static_cast<ASPoint*>(mapPoint.get())->y = mapPointY;
                }
                out = ASValue::object(mapPoint.get());
                return true;
            }
            case kMemberMapScaleX:
                out.setNumber(mapScaleX);
                return true;
            case kMemberMapScaleY:
                out.setNumber(mapScaleY);
                return true;
            default:
                return false;
        }
    }
    return false;
}

// True says that the id belongs to this kind of filter, not that the value was usable: an
// unsuitable value for the matrix or the map point is dropped and still returns true.
bool ASBitmapFilter::setStandardMember(int32_t id, const ASValue& value) {
    FilterRecord& r = record;
    const bool shadow = r.type == kFilterDropShadow;
    const bool blur = r.type == kFilterBlur;
    if ((shadow || blur) && (id == kMemberBlurX || id == kMemberBlurY)) {
        const double v = value.toNumber();
        // max(value, 0): NaN is not above 0 either.
        const float radius = v > 0 ? static_cast<float>(v) : 0.0f;
        (id == kMemberBlurX ? r.blurX : r.blurY) = radius;
        return true;
    }
    if (shadow) {
        switch (id) {
            case kMemberAlpha:
                r.color[3] = alphaByte(value.toNumber());
                return true;
            case kMemberAngle:
                r.angle = static_cast<float>(value.toNumber()) * kDegreesToRadians;
                return true;
            case kMemberDistance:
                r.distance = static_cast<float>(value.toNumber());
                return true;
            case kMemberInner:
                r.inner = value.toBool() ? 1 : 0;
                return true;
            case kMemberStrength:
                r.strength = static_cast<float>(value.toNumber());
                return true;
            default:
                return false;
        }
    }
    if (r.type == kFilterColorMatrix && id == kMemberMatrix) {
        ASObject* object = value.isObject() ? value.getObject() : nullptr;
        // Anything but an Array leaves the current matrix in place.
        if (object != nullptr && object->is(ASArray::kClassId)) {
            setColorMatrix(object);
        }
        return true;
    }
    if (r.type == kFilterDisplacementMap) {
        switch (id) {
            case kMemberXScale:
                scaleX = static_cast<float>(value.toNumber());
                return true;
            case kMemberYScale:
                scaleY = static_cast<float>(value.toNumber());
                return true;
            case kMemberComponentX:
                componentX = channelIndex(value.toInt());
                return true;
            case kMemberComponentY:
                componentY = channelIndex(value.toInt());
                return true;
            case kMemberMapBitmap:
                setMapBitmap(this, value);
                return true;
            case kMemberMapPoint:
                copyMapPoint(this, value);
                return true;
            case kMemberMapScaleX:
                mapScaleX = static_cast<float>(value.toNumber());
                return true;
            case kMemberMapScaleY:
                mapScaleY = static_cast<float>(value.toNumber());
                return true;
            default:
                return false;
        }
    }
    return false;
}

// The three references held here must appear alike in the release, mark and clear methods; a new
// object field has to be added to all three. Each method also has to call its FilterObject
// counterpart.
void ASBitmapFilter::releaseReferences() {
    mapBitmap.reset();
    mapPoint.reset();
    matrixArray.reset();
    FilterObject::releaseReferences();
}

void ASBitmapFilter::markReferences() {
    markObject(mapBitmap.get());
    markObject(mapPoint.get());
    markObject(matrixArray.get());
    FilterObject::markReferences();
}

void ASBitmapFilter::clearReferences(int32_t generation) {
    PlayerContext* owner = context();
    // Walks over pointers to the fields so that reset() empties the member itself and not a copy
    // of the reference. Objects not reached in this generation are let go.
    for (RefPtr<ASObject>* held : {&mapBitmap, &mapPoint, &matrixArray}) {
        if (isUnreached(held->get(), owner, generation)) {
            held->reset();
        }
    }
    FilterObject::clearReferences(generation);
}

// BitmapFilter has to be registered first, since its class is handed to the four others as their
// base. These all use the same instance maker, and only the constructor given here decides which
// filter an instance becomes.
void buildFiltersPackage(ClassRegistry* registry) {
    ASPackage* filters = registry->findPackage(SwfString("flash.filters"), true);
    ASClass* base =
        addNativeClass(filters, "BitmapFilter", noFilterInstance, bitmapFilterConstructor, nullptr);
    addNativeClass(filters, "BlurFilter", filterInstanceMaker, blurFilterConstructor, base);
    addNativeClass(filters, "ColorMatrixFilter", filterInstanceMaker, colorMatrixFilterConstructor,
                   base);
    addNativeClass(filters, "DisplacementMapFilter", filterInstanceMaker,
                   displacementMapFilterConstructor, base);
    addNativeClass(filters, "DropShadowFilter", filterInstanceMaker, dropShadowFilterConstructor,
                   base);
}

}  // namespace swf
