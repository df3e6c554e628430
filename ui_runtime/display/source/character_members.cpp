// The members every display object answers without a member table: its
// properties by number and the clips related to it.
#include <cmath>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/display/sprite.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

TransformMemberHook gTransformHook = nullptr;

constexpr double kDegrees = 180.0 / 3.14159265358979323846;

double xScale(const Matrix& m) {
    return std::sqrt(static_cast<double>(m.m00) * m.m00 + static_cast<double>(m.m10) * m.m10);
}

double yScale(const Matrix& m) {
    return std::sqrt(static_cast<double>(m.m01) * m.m01 + static_cast<double>(m.m11) * m.m11);
}

// A number a script may hand in: NaN and infinities change nothing.
bool finiteNumber(const ASValue& value, double& out) {
    out = value.toNumber();
    return std::isfinite(out);
}

}  // namespace

void setTransformMemberHook(TransformMemberHook hook) {
    gTransformHook = hook;
}

bool Character::getStandardMember(int32_t id, ASValue& out) {
    const Matrix& m = matrix();
    switch (id) {
        case kMemberX:
            out.setNumber(m.m02);
            return true;
        case kMemberY:
            out.setNumber(m.m12);
            return true;
        case kMemberXScale:
            out.setNumber(xScale(m) * 100);
            return true;
        case kMemberYScale:
            out.setNumber(yScale(m) * 100);
            return true;
        case kMemberAlpha:
            out.setNumber(colorTransform().aMul * 100.0);
            return true;
        case kMemberVisible:
            out.setBool(visible != 0);
            return true;
        case kMemberWidth: {
            const Rect r = getBounds();
            out.setNumber(static_cast<double>(r.xMax) - r.xMin);
            return true;
        }
        case kMemberHeight: {
            const Rect r = getBounds();
            out.setNumber(static_cast<double>(r.yMax) - r.yMin);
            return true;
        }
        case kMemberRotation:
            out.setNumber(m.rotation() * kDegrees);
            return true;
        case kMemberTarget: {
            const SwfString path = getPath();
            out.setSwfString(path);
            return true;
        }
        case kMemberName:
            out.setSwfString(name());
            return true;
        case kMemberDropTarget:
        case kMemberUrl:
            out.setString("");
            return true;
        case kMemberHighQuality:
            out.setNumber(1);
            return true;
        case kMemberFocusRect:
            out.setBool(true);
            return true;
        case kMemberSoundBufTime:
            out.setNumber(5);
            return true;
        case kMemberQuality:
            out.setString("HIGH");
            return true;
        case kMemberXMouse:
        case kMemberYMouse:
            out.setNumber(0);
            return true;
        case kMemberParent: {
            Character* p = parent();
            if (p == nullptr) {
                return false;
            }
            out.setObject(p);
            return true;
        }
        case kMemberRoot:
        case kMemberLevel0:
            out.setObject(rootCharacter(this));
            return true;
        case kMemberGlobal: {
            PlayerContext* c = context();
            if (c == nullptr || c->globalObject() == nullptr) {
                return false;
            }
            out.setObject(c->globalObject());
            return true;
        }
        case kMemberThis:
            out.setObject(this);
            return true;
        case kMemberTransform:
            return gTransformHook != nullptr && gTransformHook(this, out);
        default:
            return false;
    }
}

bool Character::setStandardMember(int32_t id, const ASValue& value) {
    double v = 0;
    Matrix m = matrix();
    switch (id) {
        case kMemberX:
        case kMemberY:
            if (finiteNumber(value, v)) {
                (id == kMemberX ? m.m02 : m.m12) = static_cast<float>(v);
                setMatrix(m);
            }
            return true;
        case kMemberXScale:
        case kMemberYScale:
        case kMemberRotation:
            if (finiteNumber(value, v)) {
                double sx = xScale(m);
                double sy = yScale(m);
                double r = m.rotation();
                if (id == kMemberXScale) {
                    sx = v / 100;
                } else if (id == kMemberYScale) {
                    sy = v / 100;
                } else {
                    r = v / kDegrees;
                }
                m.setScaleRotation(sx, sy, r);
                setMatrix(m);
            }
            return true;
        case kMemberAlpha:
            if (finiteNumber(value, v)) {
                ColorTransform c = colorTransform();
                c.aMul = static_cast<float>(v / 100);
                setColorTransform(c);
            }
            return true;
        case kMemberVisible:
            visible = value.toBool() ? 1 : 0;
            invalidate();
            return true;
        case kMemberWidth:
        case kMemberHeight: {
            const Rect r = getBounds();
            const double now = id == kMemberWidth ? static_cast<double>(r.xMax) - r.xMin
                                                  : static_cast<double>(r.yMax) - r.yMin;
            if (finiteNumber(value, v) && now > 0) {
                const double factor = v / now;
                if (id == kMemberWidth) {
                    m.m00 = static_cast<float>(m.m00 * factor);
                    m.m10 = static_cast<float>(m.m10 * factor);
                } else {
                    m.m01 = static_cast<float>(m.m01 * factor);
                    m.m11 = static_cast<float>(m.m11 * factor);
                }
                setMatrix(m);
            }
            return true;
        }
        case kMemberName: {
            const SwfString text = value.toString();
            setName(text);
            return true;
        }
        case kMemberCurrentFrame:
        case kMemberTotalFrames:
        case kMemberTarget:
        case kMemberFramesLoaded:
        case kMemberDropTarget:
        case kMemberUrl:
        case kMemberXMouse:
        case kMemberYMouse:
        case kMemberParent:
        case kMemberRoot:
        case kMemberLevel0:
        case kMemberThis:
            return true;  // read-only: the write is dropped
        case kMemberHighQuality:
        case kMemberFocusRect:
        case kMemberSoundBufTime:
        case kMemberQuality:
            return true;  // player-wide settings this runtime does not keep
        default:
            return false;
    }
}

// Property numbers are not standard ids: number 19 is an ordinary member
// and 20, 21 are the mouse ids 19, 20, so both go through the names.
bool Character::getStandardProperty(int32_t number, ASValue& out) {
    out = getPropertyByNumber(this, number);
    return propertyNumberName(number) != nullptr;
}

bool Character::setStandardProperty(int32_t number, const ASValue& value) {
    setPropertyByNumber(this, number, value);
    return propertyNumberName(number) != nullptr;
}

SwfString Character::toString() {
    Character* p = parent();
    if (p == nullptr) {
        return SwfString("_level0");
    }
    SwfString text = p->toString();
    text.append(".", 1);
    text.append(name().c_str(), name().length());
    return text;
}

bool sprite::getMemberByName(const SwfString& name, ASValue& out) {
    if (Character::getMemberByName(name, out)) {
        return true;
    }
    if (Character* child = findChildByName(name)) {
        out.setObject(child);
        return true;
    }
    // The clip methods (play, gotoAndStop ...) come from the sprites'
    // registry, last: a member or a child named "play" hides the method.
    return getBuiltinMethod(kRegistrySprite, name, out);
}

sprite* sprite::replaceChildWithMovie(Character* child, SpriteDefinition* movie) {
    RefPtr<Character> keep(child);
    const SwfString name = child->name();
    // The new instance replaces what stands at the depth.
    return makeChild(movie, -1, name, child->depth());
}

void sprite::markReferences() {
    for (Character* child : displayList()) {
        markObject(child);
    }
    ASEnvironment* env = getEnvironment();
    for (const ASValue& v : env->stack) {
        markValue(v);
    }
    for (const ASValue& v : env->globalRegisters) {
        markValue(v);
    }
    for (const ASValue& v : env->localRegisters) {
        markValue(v);
    }
    for (const LocalFrame& local : env->localFrames) {
        markValue(local.value);
    }
    markValue(env->exception);
    markObject(env->getTarget());
    markObject(canvasCharacter_.get());
    if (SpriteDefinition* d = definition()) {
        // Only function objects are ever registered.
        markObject(static_cast<ASObject*>(d->registeredClass()));
    }
    Character::markReferences();
}

void sprite::clearReferences(int32_t generation) {
    ASEnvironment* env = getEnvironment();
    PlayerContext* player = context();
    for (ASValue& v : env->globalRegisters) {
        clearIfUnreached(v, player, generation);
    }
    for (ASValue& v : env->localRegisters) {
        clearIfUnreached(v, player, generation);
    }
    for (LocalFrame& local : env->localFrames) {
        clearIfUnreached(local.value, player, generation);
    }
    if (isUnreached(env->getTarget(), player, generation)) {
        env->setTarget(nullptr);
    }
    Character::clearReferences(generation);
}

void sprite::releaseReferences() {
    ASEnvironment* env = getEnvironment();
    env->stack.clear();
    env->localFrames.clear();
    env->localRegisters.clear();
    for (ASValue& r : env->globalRegisters) {
        r.setUndefined();
    }
    env->setTarget(nullptr);
    Character::releaseReferences();
}

bool sprite::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberCurrentFrame:
            out.setNumber(getCurrentFrame() + 1);
            return true;
        case kMemberTotalFrames:
        case kMemberFramesLoaded:
            out.setNumber(getFrameCount());
            return true;
        default:
            return Character::getStandardMember(id, out);
    }
}

}  // namespace swf
