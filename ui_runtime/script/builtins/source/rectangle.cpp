// The rectangle object: four float edges behind the names scripts use.
#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// The first eight values must stay in the order of kNames below, since the position of a matching
// name is cast to this type.
enum class RectangleEdge { kX, kY, kWidth, kHeight, kLeft, kTop, kRight, kBottom, kNone };

RectangleEdge rectangleEdgeOf(const SwfString& name) {
    static const char* const kNames[] = {"x",    "y",   "width", "height",
                                         "left", "top", "right", "bottom"};
    for (int32_t i = 0; i < 8; ++i) {
        if (swfStricmp(name.c_str(), kNames[i]) == 0) {
            return static_cast<RectangleEdge>(i);
        }
    }
    return RectangleEdge::kNone;
}

}  // namespace

// Only the four edges are stored. Width and height are worked out on each read, so edges of 10 and
// 110 give a width of 100; x and left read the same edge, as do y and top.
bool ASRectangle::getMemberByName(const SwfString& name, ASValue& out) {
    const Rect& r = edges;
    switch (rectangleEdgeOf(name)) {
        case RectangleEdge::kX:
        case RectangleEdge::kLeft:
            out.setNumber(r.xMin);
            return true;
        case RectangleEdge::kY:
        case RectangleEdge::kTop:
            out.setNumber(r.yMin);
            return true;
        case RectangleEdge::kWidth:
            out.setNumber(static_cast<double>(r.xMax) - r.xMin);
            return true;
        case RectangleEdge::kHeight:
            out.setNumber(static_cast<double>(r.yMax) - r.yMin);
            return true;
        case RectangleEdge::kRight:
            out.setNumber(r.xMax);
            return true;
        case RectangleEdge::kBottom:
            out.setNumber(r.yMax);
            return true;
        case RectangleEdge::kNone:
            break;
    }
    return ASObject::getMemberByName(name, out);
}

// x and y move the rectangle, while left and top shift one edge and so change the size. With edges
// 10 and 30, x = 50 gives 50 and 70, but left = 50 gives 50 and 30, a width of -20: no order of
// the edges is enforced.
bool ASRectangle::setMemberByName(const SwfString& name, const ASValue& value) {
    // The number is taken before the name is known; for a name that is no edge it goes unused and
    // the base object receives the original value.
    const float v = finiteFloat(value.toNumber());
    Rect& r = edges;
    switch (rectangleEdgeOf(name)) {
        case RectangleEdge::kX: {
            // Moving keeps the width.
            const float width = r.xMax - r.xMin;
            r.xMin = v;
            r.xMax = finiteFloat(static_cast<double>(v) + width);
            return true;
        }
        case RectangleEdge::kY: {
            // Read before yMin changes, or the old height would be lost.
            const float height = r.yMax - r.yMin;
            r.yMin = v;
            r.yMax = finiteFloat(static_cast<double>(v) + height);
            return true;
        }
        case RectangleEdge::kWidth:
            // Resizing holds the left edge still and moves the right one; height does the same
            // with top and bottom.
            r.xMax = finiteFloat(static_cast<double>(r.xMin) + v);
            return true;
        case RectangleEdge::kHeight:
            r.yMax = finiteFloat(static_cast<double>(r.yMin) + v);
            return true;
        case RectangleEdge::kLeft:
            r.xMin = v;
            return true;
        case RectangleEdge::kTop:
            r.yMin = v;
            return true;
        case RectangleEdge::kRight:
            r.xMax = v;
            return true;
        case RectangleEdge::kBottom:
            r.yMax = v;
            return true;
        case RectangleEdge::kNone:
            break;
    }
    return ASObject::setMemberByName(name, value);
}

// An AS3 movie gets its instance through the class flash.geom.Rectangle, other movies a plain
// object. Without a context the result is a null reference.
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
    // Clears the edges first, so running the constructor again on the same object keeps nothing of
    // its earlier values.
    r = Rect();
    const int32_t n = argumentCount(call);
    // Missing arguments count as 0, so a call without any gives an empty rectangle at the origin.
    const auto arg = [&](int32_t i) { return i < n ? finiteFloat(call.arg(i).toNumber()) : 0.0f; };
    r.xMin = arg(0);
    r.yMin = arg(1);
    // The third and fourth arguments are sizes, not edges: 10, 20, 100, 50 stores a right edge of
    // 110 and a bottom edge of 70. xMin and yMin must therefore be set first.
    r.xMax = finiteFloat(static_cast<double>(r.xMin) + arg(2));
    r.yMax = finiteFloat(static_cast<double>(r.yMin) + arg(3));
}

}  // namespace swf
