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

constexpr double kDegrees = 57.29578;
constexpr double kRadiansPerDegree = 3.1415927 / 180.0;

// The scale and rotation a script sees: the lengths of the matrix rows,
// the first negative when the matrix mirrors.
struct ScaleRotation {
    double sx, sy, rotation;
};

ScaleRotation scaleRotation(const Matrix& m) {
    const double sign = m.determinant() < 0 ? -1.0 : 1.0;
    return {
        sign * std::sqrt(static_cast<double>(m.m00) * m.m00 + static_cast<double>(m.m01) * m.m01),
        std::sqrt(static_cast<double>(m.m10) * m.m10 + static_cast<double>(m.m11) * m.m11),
        m.rotation()};
}

// Percentages in ActionScript 2 movies, plain factors in ActionScript 3.
double scaleUnit(PlayerContext* context) {
    return context != nullptr && context->isAs3 != 0 ? 1.0 : 100.0;
}

// A width or height as scripts read it: truncated toward zero.
double wholeNumber(float value) {
    return std::trunc(static_cast<double>(value));
}

}  // namespace

void setTransformMemberHook(TransformMemberHook hook) {
    gTransformHook = hook;
}

bool Character::getStandardMember(int32_t id, ASValue& out) {
    const Matrix& m = matrix();
    const double unit = scaleUnit(context());
    switch (id) {
        case kMemberX:
            out.setNumber(m.m02);
            return true;
        case kMemberY:
            out.setNumber(m.m12);
            return true;
        case kMemberXScale:
            out.setNumber(scaleRotation(m).sx * unit);
            return true;
        case kMemberYScale:
            out.setNumber(scaleRotation(m).sy * unit);
            return true;
        case kMemberAlpha:
            out.setNumber(colorTransform().aMul * unit);
            return true;
        case kMemberVisible:
            out.setBool(visible != 0);
            return true;
        case kMemberWidth:
            out.setNumber(wholeNumber(getWidth()));
            return true;
        case kMemberHeight:
            out.setNumber(wholeNumber(getHeight()));
            return true;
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
            out.setString("/_root");
            return true;
        case kMemberUrl:
            out.setString("uiswf");
            return true;
        case kMemberHighQuality:
            out.setBool(true);
            return true;
        case kMemberFocusRect:
            out.setBool(false);
            return true;
        case kMemberSoundBufTime:
            out.setNumber(0);
            return true;
        case kMemberQuality:
            out.setString("HIGH");
            return true;
        case kMemberXMouse:
        case kMemberYMouse: {
            const Point p = pointerInLocalSpace();
            out.setNumber(id == kMemberXMouse ? p.x : p.y);
            return true;
        }
        case kMemberParent:
        case kMemberDotDot:
            // A clip without a parent answers a null object.
            out.setObject(parent());
            return true;
        case kMemberRoot:
        case kMemberLevel0: {
            Character* root = getRootMovie();
            out.setObject(root != nullptr ? root : rootCharacter(this));
            return true;
        }
        case kMemberGlobal: {
            PlayerContext* c = context();
            if (c == nullptr || c->globalObject() == nullptr) {
                return false;
            }
            out.setObject(c->globalObject());
            return true;
        }
        case kMemberStage: {
            PlayerContext* c = context();
            if (c == nullptr || c->getStage() == nullptr) {
                return false;
            }
            out.setObject(c->getStage());
            return true;
        }
        case kMemberUnderscoreThis:
        case kMemberThis:
        case kMemberDot:
            out.setObject(this);
            return true;
        case kMemberMouseEnabled:
            out.setBool(mouseEnabled != 0);
            return true;
        case kMemberMask:
            out.setObject(mask());
            return true;
        case kMemberCacheAsBitmap:
            out.setBool(cacheAsBitmap != 0);
            return true;
        case kMemberTransform:
            return gTransformHook != nullptr && gTransformHook(this, out);
        default:
            return false;
    }
}

bool Character::setStandardMember(int32_t id, const ASValue& value) {
    Matrix m = matrix();
    const double unit = scaleUnit(context());
    // Every computed component that is not finite is stored as 0
    // (finiteOrZero in the matrix operations).
    switch (id) {
        case kMemberX:
        case kMemberY:
            (id == kMemberX ? m.m02 : m.m12) = finiteOrZero(value.toNumber());
            setMatrix(m);
            return true;
        case kMemberXScale:
        case kMemberYScale:
        case kMemberRotation: {
            const double v = value.toNumber();
            ScaleRotation sr = scaleRotation(m);
            if (id == kMemberXScale) {
                sr.sx = v / unit;
            } else if (id == kMemberYScale) {
                sr.sy = v / unit;
            } else {
                sr.rotation = v * kRadiansPerDegree;
            }
            m.setScaleRotation(sr.sx, sr.sy, std::isfinite(sr.rotation) ? sr.rotation : 0.0);
            setMatrix(m);
            return true;
        }
        case kMemberAlpha: {
            ColorTransform c = colorTransform();
            c.aMul = finiteOrZero(value.toNumber() / unit);
            setColorTransform(c);
            return true;
        }
        case kMemberVisible: {
            const uint8_t shown = value.toBool() ? 1 : 0;
            if (shown != visible) {
                if (Character* p = parent()) {
                    p->invalidate();
                }
            }
            visible = shown;
            return true;
        }
        case kMemberWidth:
        case kMemberHeight: {
            const double v = value.toNumber();
            // Zero, negative and NaN sizes are ignored; a character that is
            // now 0 wide gets a zero scale on that axis.
            if (!(v > 0)) {
                return true;
            }
            ScaleRotation sr = scaleRotation(m);
            if (id == kMemberWidth) {
                sr.sx = sr.sx * v / getWidth();
            } else {
                sr.sy = sr.sy * v / getHeight();
            }
            m.setScaleRotation(std::isfinite(sr.sx) ? sr.sx : 0.0,
                               std::isfinite(sr.sy) ? sr.sy : 0.0, sr.rotation);
            setMatrix(m);
            return true;
        }
        case kMemberName:
            setName(value.isString() ? value.toString() : SwfString());
            return true;
        case kMemberMouseEnabled:
            mouseEnabled = value.toBool() ? 1 : 0;
            return true;
        case kMemberMask: {
            ASObject* object = value.isObject() ? value.getObject() : nullptr;
            setMask(object != nullptr && object->is(1) ? static_cast<Character*>(object) : nullptr);
            return true;
        }
        case kMemberCacheAsBitmap:
            cacheAsBitmap = value.toBool() ? 1 : 0;
            if (!cacheAsBitmap) {
                // A cache image is a whole render target: it is not kept for
                // a character that no longer draws through it.
                bitmapCache.reset();
            }
            markWorldStale();
            invalidate();
            return true;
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
    // Most clips hold no members and link to nothing: their children answer
    // without the call.
    if (!baseMemberStepsSurelyMiss(name) && Character::getMemberByName(name, out)) {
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
    getEnvironment()->mark();
    markObject(canvasCharacter_.get());
    markObject(graphicsObject.get());
    markObject(filterList_.get());
    for (int32_t i = 0; i < frameScripts_.slots(); ++i) {
        const auto* entry = frameScripts_.entryAt(i);
        if (entry->next != -2) {
            markValue(entry->value);
        }
    }
    markValue(currentFrameScript_);
    markValue(pendingFrameScript_);
    if (SpriteDefinition* d = definition()) {
        // Only function objects are ever registered.
        markObject(static_cast<ASObject*>(d->registeredClass()));
    }
    DisplayObjectContainer::markReferences();
}

void sprite::clearReferences(int32_t generation) {
    getEnvironment()->clearReferences(generation);
    if (isUnreached(filterList_.get(), context(), generation)) {
        filterList_.reset();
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
    currentFrameScript_.setUndefined();
    pendingFrameScript_.setUndefined();
    graphicsObject.reset();
    while (frameScripts_.count() > 0) {
        for (int32_t i = 0; i < frameScripts_.slots(); ++i) {
            const auto* entry = frameScripts_.entryAt(i);
            if (entry->next != -2) {
                frameScripts_.remove(entry->key);
                break;
            }
        }
    }
    Character::releaseReferences();
}

}  // namespace swf
