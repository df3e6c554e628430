// flash.geom.Point: a 2D point in single precision with its vector methods.
#include <cmath>

#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

ASPoint* pointOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return (self != nullptr && self->is(ASPoint::kClassId)) ? static_cast<ASPoint*>(self) : nullptr;
}

// The Point argument of "add" and "subtract": another ASPoint, not merely
// an object with "x" and "y".
ASPoint* pointArgumentOf(FunctionCall& call) {
    if (argumentCount(call) < 1) {
        return nullptr;
    }
    ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
    return (object != nullptr && object->is(ASPoint::kClassId)) ? static_cast<ASPoint*>(object)
                                                                : nullptr;
}

void pointCombine(FunctionCall& call, float sign) {
    ASPoint* self = pointOf(call);
    ASPoint* other = pointArgumentOf(call);
    if (self == nullptr || other == nullptr) {
        return;
    }
    RefPtr<ASObject> made = makePoint(call.environment->context(), self->x + sign * other->x,
                                      self->y + sign * other->y);
    call.result->setObject(made.get());
}

void pointAdd(FunctionCall& call) {
    pointCombine(call, 1);
}

void pointSubtract(FunctionCall& call) {
    pointCombine(call, -1);
}

void pointNormalize(FunctionCall& call) {
    ASPoint* self = pointOf(call);
    if (self == nullptr || argumentCount(call) < 1) {
        return;
    }
    const float length = static_cast<float>(call.arg(0).toNumber());
    if (length == 0) {
        return;
    }
    const float s = length / std::sqrt(self->x * self->x + self->y * self->y);
    self->x *= s;
    self->y *= s;
}

bool isPointName(const SwfString& name, const char* text) {
    return swfStricmp(name.c_str(), text) == 0;
}

}  // namespace

ASPoint::ASPoint(PlayerContext* context) : ASObject(context) {
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"add", pointAdd}, {"subtract", pointSubtract}, {"normalize", pointNormalize}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        setMember(-1, method.name, ASValue::object(function.get()));
    }
}

bool ASPoint::getStandardMember(int32_t id, ASValue& out) {
    if (id == kMemberX || id == kMemberY) {
        out.setNumber(id == kMemberX ? x : y);
        return true;
    }
    return ASObject::getStandardMember(id, out);
}

bool ASPoint::setStandardMember(int32_t id, const ASValue& value) {
    if (id == kMemberX || id == kMemberY) {
        (id == kMemberX ? x : y) = static_cast<float>(value.toNumber());
        return true;
    }
    return ASObject::setStandardMember(id, value);
}

// "x" and "y" are the same members as "_x" and "_y"; "length" is read-only
// (a store becomes an ordinary member that reads never see).
bool ASPoint::getMemberByName(const SwfString& name, ASValue& out) {
    if (isPointName(name, "x") || isPointName(name, "y")) {
        return getStandardMember(isPointName(name, "x") ? kMemberX : kMemberY, out);
    }
    if (isPointName(name, "length")) {
        out.setNumber(std::sqrt(x * x + y * y));
        return true;
    }
    return ASObject::getMemberByName(name, out);
}

bool ASPoint::setMemberByName(const SwfString& name, const ASValue& value) {
    if (isPointName(name, "x") || isPointName(name, "y")) {
        return setStandardMember(isPointName(name, "x") ? kMemberX : kMemberY, value);
    }
    return ASObject::setMemberByName(name, value);
}

RefPtr<ASObject> makePoint(PlayerContext* context, float x, float y) {
    if (context == nullptr) {
        return RefPtr<ASObject>();
    }
    RefPtr<ASObject> made = context->isAs3
                                ? makeAs3Instance(context, "flash.geom", "Point", ASPoint::kClassId)
                                : RefPtr<ASObject>(new ASPoint(context));
    if (made) {
        static_cast<ASPoint*>(made.get())->x = x;
        static_cast<ASPoint*>(made.get())->y = y;
    }
    return made;
}

void pointConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASPoint> point(new ASPoint(context));
    if (argumentCount(call) == 2) {
        point->x = static_cast<float>(call.arg(0).toNumber());
        point->y = static_cast<float>(call.arg(1).toNumber());
    }
    call.thisObject = point.get();
    call.result->setObject(point.get());
}

ASObject* pointInstanceMaker(PlayerContext* context) {
    return new ASPoint(context);
}

void pointAs3Constructor(FunctionCall& call) {
    ASPoint* point = pointOf(call);
    if (point == nullptr) {
        return;
    }
    point->x = point->y = 0;
    if (argumentCount(call) == 2) {
        point->x = static_cast<float>(call.arg(0).toNumber());
        point->y = static_cast<float>(call.arg(1).toNumber());
    }
}

}  // namespace swf
