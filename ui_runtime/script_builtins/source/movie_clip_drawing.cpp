// Clip geometry (hit tests, bounds, point conversion), dragging and the
// drawing methods that feed the clip's canvas.
#include "movie_clip_drawing.h"

#include <algorithm>
#include <cmath>

#include "call_arguments.h"
#include "ui/display/root.h"
#include "ui/display/shape_definition.h"
#include "ui/display/sprite.h"
#include "ui/script/flash_geom.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// The call's this when it is a clip, else the environment's target when
// that is one, else none.
sprite* drawingClip(FunctionCall& call) {
    if (call.thisObject != nullptr && call.thisObject->is(2)) {
        return static_cast<sprite*>(call.thisObject);
    }
    Character* target = call.environment->getTarget();
    return target != nullptr && target->is(2) ? static_cast<sprite*>(target) : nullptr;
}

// Integer part of a number as 64 bits, 0 for NaN; values beyond the range
// saturate instead of overflowing the conversion.
int64_t integerPartOf(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    v = std::trunc(v);
    if (v >= 9.2e18) {
        return INT64_MAX;
    }
    if (v <= -9.2e18) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(v);
}

// Red, green and blue from the bits of a colour number; alpha opaque.
Rgba colorOfNumber(const ASValue& value) {
    const uint32_t n =
        static_cast<uint32_t>(static_cast<uint64_t>(integerPartOf(value.toNumber())));
    return Rgba{static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n), 255};
}

void transformPointMembers(ASObject* object, const Matrix& m) {
    if (object == nullptr) {
        return;
    }
    ASValue vx = ASValue::number(0);
    ASValue vy = ASValue::number(0);
    const SwfString nameX("x");
    const SwfString nameY("y");
    object->getMember(object->getTraitNameId(nameX), nameX, vx);
    object->getMember(object->getTraitNameId(nameY), nameY, vy);
    const float x = static_cast<float>(vx.toNumber());
    const float y = static_cast<float>(vy.toNumber());
    const float outX = m.m02 + (x * m.m00 + y * m.m01);
    const float outY = m.m12 + (x * m.m10 + y * m.m11);
    object->setMember(object->getTraitNameId(nameX), nameX, ASValue::number(outX));
    object->setMember(object->getTraitNameId(nameY), nameY, ASValue::number(outY));
}

void convertClipPoint(FunctionCall& call, bool toGlobal) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr || argumentCount(call) != 1 || !call.arg(0).isObject()) {
        return;
    }
    const Matrix world = clip->getWorldMatrix();
    transformPointMembers(call.arg(0).getObject(), toGlobal ? world : world.inverse());
}

// A number argument that is not NaN, else 0: strings and other values
// count as 0 in the point form of hitTest.
float coordinateOf(const ASValue& value) {
    return value.isNumber() && !std::isnan(value.getNumber())
               ? static_cast<float>(value.getNumber())
               : 0.0f;
}

Root* contextRoot(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    return context != nullptr ? context->getRoot() : nullptr;
}

}  // namespace

void clipHitTest(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    call.result->setBool(false);
    const int32_t n = argumentCount(call);
    if (n == 1) {
        RefPtr<Character> target = call.environment->findTarget(call.arg(0));
        if (!target) {
            logError("hitTest: can't find target\n");
            return;
        }
        call.result->setBool(Character::hitTestBounds(clip, target.get()));
        return;
    }
    if (n == 0) {
        logError("hitTest() wrong parameters\n");
        return;
    }
    const float x = coordinateOf(call.arg(0));
    const float y = coordinateOf(call.arg(1));
    // Shapes are not tessellated for this test: with or without the shape
    // flag, the clip's bounds in root coordinates answer, edges included.
    const Rect r = clip->getRootBounds();
    call.result->setBool(!r.empty() && x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax);
}

void clipGetBounds(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    Character* space = clip;
    if (argumentCount(call) == 1) {
        // A value that names no display object measures in root
        // coordinates.
        ASObject* object = call.arg(0).isObject() ? call.arg(0).getObject() : nullptr;
        space = object != nullptr && object->is(1) ? static_cast<Character*>(object) : nullptr;
    }
    // The bounds are in the parent's space: carried to the root through the
    // parent, then into the target space. The clip's own space takes the
    // same road, so a transformed parent does not skew them.
    Rect b = clip->getBounds();
    if (b.empty()) {
        // A clip with nothing in it measures as the point it stands on.
        b = clip->matrix().transform(Rect());
    }
    if (Character* parent = clip->parent()) {
        b = parent->getWorldMatrix().transform(b);
    }
    if (space != nullptr) {
        b = space->getWorldMatrix().inverse().transform(b);
    }
    PlayerContext* context = clip->context();
    if (context != nullptr && context->isAs3) {
        RefPtr<ASObject> rectangle = makeRectangle(context);
        if (rectangle) {
            static_cast<ASRectangle*>(rectangle.get())->edges = b;
        }
        call.result->setObject(rectangle.get());
        return;
    }
    RefPtr<ASObject> out(new ASObject(context));
    out->setMember(-1, "xMin", ASValue::number(b.xMin));
    out->setMember(-1, "yMin", ASValue::number(b.yMin));
    out->setMember(-1, "xMax", ASValue::number(b.xMax));
    out->setMember(-1, "yMax", ASValue::number(b.yMax));
    call.result->setObject(out.get());
}

void clipLocalToGlobal(FunctionCall& call) {
    convertClipPoint(call, true);
}

void clipGlobalToLocal(FunctionCall& call) {
    convertClipPoint(call, false);
}

void clipStartDrag(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    Root* root = contextRoot(call);
    if (clip == nullptr || root == nullptr) {
        return;
    }
    const int32_t n = argumentCount(call);
    const bool lockCenter = n >= 1 && call.arg(0).toBool();
    const bool bounded = n >= 2;
    Rect bounds{-9999, 9999, -9999, 9999};
    if (bounded) {
        bounds.xMin = finiteFloat(call.arg(1).toNumber());
        bounds.yMin = n >= 3 ? finiteFloat(call.arg(2).toNumber()) : -9999.0f;
        bounds.xMax = n >= 4 ? finiteFloat(call.arg(3).toNumber()) : 9999.0f;
        bounds.yMax = n >= 5 ? finiteFloat(call.arg(4).toNumber()) : 9999.0f;
    }
    root->beginDrag(clip, lockCenter, bounded, bounds);
}

void clipStopDrag(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    Root* root = contextRoot(call);
    if (clip != nullptr && root != nullptr && root->dragTarget() == clip) {
        root->endDrag();
    }
}

void clipBeginFill(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    Canvas* canvas = clip->getCanvas();
    const int32_t n = argumentCount(call);
    Rgba color{0, 0, 0, 255};
    if (n >= 1) {
        color = colorOfNumber(call.arg(0));
    }
    if (n >= 2) {
        const int64_t percent = integerPartOf(call.arg(1).toNumber());
        color.a =
            percent <= 0 ? 0 : static_cast<uint8_t>(std::min<int64_t>(percent, 100) * 255 / 100);
    }
    canvas->beginFill(color);
}

void clipEndFill(FunctionCall& call) {
    if (sprite* clip = drawingClip(call)) {
        clip->getCanvas()->endFill();
    }
}

void clipMoveTo(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    Canvas* canvas = clip->getCanvas();
    if (argumentCount(call) >= 2) {
        canvas->moveTo(finiteFloat(call.arg(0).toNumber()), finiteFloat(call.arg(1).toNumber()));
    }
}

void clipLineTo(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    Canvas* canvas = clip->getCanvas();
    if (argumentCount(call) >= 2) {
        canvas->lineTo(finiteFloat(call.arg(0).toNumber()), finiteFloat(call.arg(1).toNumber()));
    }
}

void clipCurveTo(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    Canvas* canvas = clip->getCanvas();
    if (argumentCount(call) >= 4) {
        canvas->curveTo(finiteFloat(call.arg(0).toNumber()), finiteFloat(call.arg(1).toNumber()),
                        finiteFloat(call.arg(2).toNumber()), finiteFloat(call.arg(3).toNumber()));
    }
}

void clipLineStyle(FunctionCall& call) {
    sprite* clip = drawingClip(call);
    if (clip == nullptr) {
        return;
    }
    Canvas* canvas = clip->getCanvas();
    const int32_t n = argumentCount(call);
    if (n == 0) {
        canvas->setCurrentLine(0);
        canvas->startPath(false);
        return;
    }
    const float thickness = static_cast<float>(call.arg(0).toNumber());
    // NaN is not above 0 either.
    const uint16_t width =
        thickness > 0 ? static_cast<uint16_t>(std::min(thickness, 255.0f)) : uint16_t{0};
    Rgba color{0, 0, 0, 255};
    if (n >= 2) {
        color = colorOfNumber(call.arg(1));
    }
    if (n >= 3) {
        const float alpha = static_cast<float>(call.arg(2).toNumber());
        color.a = alpha > 0 ? static_cast<uint8_t>(std::min(alpha, 100.0f) / 100 * 255) : 0;
    }
    canvas->addLineStyle(width, color);
}

void clipClear(FunctionCall& call) {
    if (sprite* clip = drawingClip(call)) {
        clip->releaseCanvas();
    }
}

}  // namespace swf
