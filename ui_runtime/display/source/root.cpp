#include "ui/display/root.h"

#include <cmath>

#include "ui/script_objects/player_context.h"

namespace swf {

namespace {
bool rootStageSize(Root* root, int32_t* width, int32_t* height) {
    *width = root->stageWidth;
    *height = root->stageHeight;
    return true;
}
}  // namespace

void Root::setStageSize(const Rect& frame) {
    const double w = std::ceil(static_cast<double>(frame.xMax) - frame.xMin);
    const double h = std::ceil(static_cast<double>(frame.yMax) - frame.yMin);
    // An empty or absurd rectangle reads as no size.
    stageWidth = w > 0 && w < 2147483647.0 ? static_cast<int32_t>(w) : 0;
    stageHeight = h > 0 && h < 2147483647.0 ? static_cast<int32_t>(h) : 0;
}

Root::Root(PlayerContext* context, sprite* rootMovie, float frameRate)
    : rootMovie_(rootMovie), frameRate_(frameRate >= 1 && frameRate <= 120 ? frameRate : 12) {
    setStageSizeQuery(rootStageSize);
    if (context != nullptr) {
        context->setRoot(this);
    }
}

Root::~Root() = default;

void Root::markRoots() {
    for (RefPtr<ASObject>& object : frameList_) {
        markObject(object.get());
    }
    for (const LocalMessage& message : messages) {
        for (const ASValue& v : message.arguments) {
            markValue(v);
        }
    }
    markObject(rootMovie_.get());
    // A class registered for an exported symbol is held by its definition
    // alone until a clip of it is made: it must keep its prototype.
    if (rootMovie_ && rootMovie_->definition()) {
        rootMovie_->definition()->forEachExport([](CharacterDefinition* exported) {
            if (exported != nullptr && exported->definitionKind() == CharacterDefinition::kSprite) {
                // Only function objects are ever registered.
                markObject(static_cast<ASObject*>(
                    static_cast<SpriteDefinition*>(exported)->registeredClass()));
            }
        });
    }
    drainMarks();
    if (rootMovie_) {
        if (PlayerContext* context = rootMovie_->context()) {
            context->markRoots();
        }
    }
}

void Root::collectNow() {
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    if (context == nullptr) {
        return;
    }
    RefPtr<Root> keep(this);
    context->beginCollection();
    markRoots();
    // At most a sweep, a clearing pass and the step that ends it.
    for (int i = 0; i < 3 && context->phase() != PlayerContext::kIdle; ++i) {
        context->collectStep(-1);
    }
}

void Root::collectGarbage(float seconds, int64_t now) {
    PlayerContext* context = rootMovie_ ? rootMovie_->context() : nullptr;
    if (context == nullptr) {
        return;
    }
    RefPtr<Root> keep(this);
    collectCountdownMs -= static_cast<double>(seconds) * 1000.0;
    if (collectCountdownMs <= 0 && collectPeriodMs > 0 &&
        context->objectsSinceCollection() >= collectMinObjects) {
        context->beginCollection();
        markRoots();
        collectCountdownMs = collectPeriodMs;
        context->resetObjectsSinceCollection();
    }
    context->collectStep(now + collectBudgetMs);
}

uint8_t Root::version() const {
    SpriteDefinition* definition = rootMovie_ ? rootMovie_->definition() : nullptr;
    return definition ? definition->version() : 0;
}

void Root::setFrameRate(float rate) {
    if (rate >= 1 && rate <= 120) {
        frameRate_ = rate;
    }
}

void Root::addFrameListener(ASObject* object) {
    if (!hasFrameListener(object)) {
        frameList_.push_back(RefPtr<ASObject>(object));
    }
}

void Root::removeFrameListener(ASObject* object) {
    for (int32_t i = 0; i < frameList_.size(); ++i) {
        if (frameList_[i].get() == object) {
            frameList_.remove(i);
            return;
        }
    }
}

bool Root::hasFrameListener(ASObject* object) {
    for (RefPtr<ASObject>& entry : frameList_) {
        if (entry.get() == object) {
            return true;
        }
    }
    return false;
}

void Root::advanceFrameListeners(float seconds) {
    // A snapshot: a listener removed by another one's step stays alive
    // for the pass and is skipped once off the list.
    SwfArray<RefPtr<ASObject>> snapshot = frameList_;
    for (RefPtr<ASObject>& object : snapshot) {
        if (hasFrameListener(object.get())) {
            object->advance(seconds);
        }
    }
}

}  // namespace swf

namespace swf {

void Root::beginDrag(sprite* clip, bool lockCenter, bool bounded, const Rect& bounds) {
    dragTarget_ = clip;
    dragLockCenter_ = lockCenter ? 1 : 0;
    dragBounded_ = bounded ? 1 : 0;
    dragBounds_ = bounds;
    // The clip and its parents are redrawn as the pointer moves it.
    if (clip != nullptr) {
        clip->invalidate();
    }
}

void Root::endDrag() {
    dragTarget_.reset();
}

}  // namespace swf
