// The rectangle object: four float edges behind the names scripts use.
#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

enum class Edge { kX, kY, kWidth, kHeight, kLeft, kTop, kRight, kBottom, kNone };

Edge edgeOf(const SwfString& name) {
    static const char* const kNames[] = {"x",    "y",   "width", "height",
                                         "left", "top", "right", "bottom"};
    for (int32_t i = 0; i < 8; ++i) {
        if (swfStricmp(name.c_str(), kNames[i]) == 0) {
            return static_cast<Edge>(i);
        }
    }
    return Edge::kNone;
}

}  // namespace

bool ASRectangle::getMemberByName(const SwfString& name, ASValue& out) {
    const Rect& r = edges;
    switch (edgeOf(name)) {
        case Edge::kX:
        case Edge::kLeft:
            out.setNumber(r.xMin);
            return true;
        case Edge::kY:
        case Edge::kTop:
            out.setNumber(r.yMin);
            return true;
        case Edge::kWidth:
            out.setNumber(static_cast<double>(r.xMax) - r.xMin);
            return true;
        case Edge::kHeight:
            out.setNumber(static_cast<double>(r.yMax) - r.yMin);
            return true;
        case Edge::kRight:
            out.setNumber(r.xMax);
            return true;
        case Edge::kBottom:
            out.setNumber(r.yMax);
            return true;
        case Edge::kNone:
            break;
    }
    return ASObject::getMemberByName(name, out);
}

bool ASRectangle::setMemberByName(const SwfString& name, const ASValue& value) {
    const float v = finiteFloat(value.toNumber());
    Rect& r = edges;
    switch (edgeOf(name)) {
        case Edge::kX: {
            // Moving keeps the width.
            const float width = r.xMax - r.xMin;
            r.xMin = v;
            r.xMax = finiteFloat(static_cast<double>(v) + width);
            return true;
        }
        case Edge::kY: {
            const float height = r.yMax - r.yMin;
            r.yMin = v;
            r.yMax = finiteFloat(static_cast<double>(v) + height);
            return true;
        }
        case Edge::kWidth:
            r.xMax = finiteFloat(static_cast<double>(r.xMin) + v);
            return true;
        case Edge::kHeight:
            r.yMax = finiteFloat(static_cast<double>(r.yMin) + v);
            return true;
        case Edge::kLeft:
            r.xMin = v;
            return true;
        case Edge::kTop:
            r.yMin = v;
            return true;
        case Edge::kRight:
            r.xMax = v;
            return true;
        case Edge::kBottom:
            r.yMax = v;
            return true;
        case Edge::kNone:
            break;
    }
    return ASObject::setMemberByName(name, value);
}

RefPtr<ASObject> makeRectangle(PlayerContext* context) {
    if (context == nullptr) {
        return RefPtr<ASObject>();
    }
    if (context->isAs3) {
        return makeAs3Instance(context, "flash.geom", "Rectangle", ASRectangle::kClassId);
    }
    return RefPtr<ASObject>(new ASRectangle(context));
}

ASObject* rectangleInstanceMaker(PlayerContext* context) {
    return new ASRectangle(context);
}

void rectangleAs3Constructor(FunctionCall& call) {
    ASObject* self = call.thisObject;
    if (self == nullptr || !self->is(ASRectangle::kClassId)) {
        return;
    }
    Rect& r = static_cast<ASRectangle*>(self)->edges;
    r = Rect();
    const int32_t n = argumentCount(call);
    const auto arg = [&](int32_t i) { return i < n ? finiteFloat(call.arg(i).toNumber()) : 0.0f; };
    r.xMin = arg(0);
    r.yMin = arg(1);
    r.xMax = finiteFloat(static_cast<double>(r.xMin) + arg(2));
    r.yMax = finiteFloat(static_cast<double>(r.yMin) + arg(3));
}

}  // namespace swf
