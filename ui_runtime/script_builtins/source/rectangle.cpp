// The rectangle object: four float edges behind the names scripts use.
#include "call_arguments.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

enum class RectangleEdge { kX, kY, kWidth, kHeight, kLeft, kTop, kRight, kBottom, kNone };

RectangleEdge rectangleEdgeOf(const SwfString& name) {
    static const char* const kNames[] = {"x",    "y",   "width", "height",
                                         "left", "top", "right", "bottom"};
    // "_x", "_y", "_width" and "_height" share their member ids with the
    // plain names, so they act the same.
    const char* text = name.c_str();
    const bool underscore = text[0] == '_';
    for (int32_t i = 0; i < 8; ++i) {
        if (underscore && i >= 4) {
            break;
        }
        if (swfStricmp(text + (underscore ? 1 : 0), kNames[i]) == 0) {
            return static_cast<RectangleEdge>(i);
        }
    }
    return RectangleEdge::kNone;
}

}  // namespace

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

bool ASRectangle::setMemberByName(const SwfString& name, const ASValue& value) {
    const float v = finiteFloat(value.toNumber());
    Rect& r = edges;
    switch (rectangleEdgeOf(name)) {
        case RectangleEdge::kWidth:
            r.xMax = finiteFloat(static_cast<double>(r.xMin) + v);
            return true;
        case RectangleEdge::kHeight:
            r.yMax = finiteFloat(static_cast<double>(r.yMin) + v);
            return true;
        // "x" and "y" move only their edge, as "left" and "top" do: the
        // right and bottom edges stay, so the size changes.
        case RectangleEdge::kX:
        case RectangleEdge::kLeft:
            r.xMin = v;
            return true;
        case RectangleEdge::kY:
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

namespace {

ASRectangle* rectangleOf(ASObject* object) {
    return object != nullptr && object->is(ASRectangle::kClassId) ? static_cast<ASRectangle*>(object)
                                                                   : nullptr;
}

ASRectangle* rectangleArgument(FunctionCall& call) {
    return argumentCount(call) == 1 ? rectangleOf(call.arg(0).getObject()) : nullptr;
}

// Each test is written as the comparisons that make it fail, so a NaN
// coordinate (every comparison with it false) never makes it fail. All four
// edges count as inside.
bool edgesHold(const Rect& r, float x, float y) {
    return !(x < r.xMin || x > r.xMax || y < r.yMin || y > r.yMax);
}

bool edgesMeet(const Rect& a, const Rect& b) {
    return !(a.xMax < b.xMin || a.xMin > b.xMax || a.yMin > b.yMax || a.yMax < b.yMin);
}

}  // namespace

void rectangleContains(FunctionCall& call) {
    ASRectangle* self = rectangleOf(call.thisObject);
    if (self == nullptr) {
        return;
    }
    bool inside = false;
    if (argumentCount(call) == 2) {
        inside = edgesHold(self->edges, static_cast<float>(call.arg(0).toNumber()),
                           static_cast<float>(call.arg(1).toNumber()));
    }
    call.result->setBool(inside);
}

void rectangleContainsPoint(FunctionCall& call) {
    ASRectangle* self = rectangleOf(call.thisObject);
    if (self == nullptr) {
        return;
    }
    ASObject* point = argumentCount(call) == 1 ? call.arg(0).getObject() : nullptr;
    bool inside = false;
    if (point != nullptr && point->is(ASPoint::kClassId)) {
        const ASPoint* p = static_cast<const ASPoint*>(point);
        inside = edgesHold(self->edges, p->x, p->y);
    }
    call.result->setBool(inside);
}

void rectangleContainsRect(FunctionCall& call) {
    ASRectangle* self = rectangleOf(call.thisObject);
    if (self == nullptr) {
        return;
    }
    const ASRectangle* other = rectangleArgument(call);
    bool inside = false;
    if (other != nullptr) {
        const Rect& r = self->edges;
        const Rect& o = other->edges;
        inside = !(o.xMin < r.xMin || o.xMin > r.xMax || o.xMax < r.xMin || o.xMax > r.xMax ||
                   o.yMin < r.yMin || o.yMin > r.yMax || o.yMax < r.yMin || o.yMax > r.yMax);
    }
    call.result->setBool(inside);
}

void rectangleIntersects(FunctionCall& call) {
    ASRectangle* self = rectangleOf(call.thisObject);
    if (self == nullptr) {
        return;
    }
    const ASRectangle* other = rectangleArgument(call);
    call.result->setBool(other != nullptr && edgesMeet(self->edges, other->edges));
}

void rectangleIntersection(FunctionCall& call) {
    ASRectangle* self = rectangleOf(call.thisObject);
    if (self == nullptr) {
        return;
    }
    RefPtr<ASObject> made = makeRectangle(call.environment->context());
    ASRectangle* result = rectangleOf(made.get());
    if (result == nullptr) {
        return;
    }
    // A pooled rectangle keeps its old edges until they are set.
    Rect& out = result->edges;
    out = Rect{0, 0, 0, 0};
    const ASRectangle* other = rectangleArgument(call);
    if (other != nullptr && edgesMeet(self->edges, other->edges)) {
        const Rect& a = self->edges;
        const Rect& b = other->edges;
        out.xMin = a.xMin > b.xMin ? a.xMin : b.xMin;
        out.xMax = a.xMax < b.xMax ? a.xMax : b.xMax;
        out.yMin = a.yMin > b.yMin ? a.yMin : b.yMin;
        out.yMax = a.yMax < b.yMax ? a.yMax : b.yMax;
    }
    call.result->setObject(result);
}

}  // namespace swf
