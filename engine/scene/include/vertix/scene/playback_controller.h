// The play time of an animation: the current time, the clip that plays (a
// named time range), the speed, looping and whom to tell when time moves or
// the range ends. Scene-node animators hold one and pass clip selection on to
// it; the animation system supplies the concrete controllers. Controllers are
// held by counted references.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::scene {

class IPlaybackController;
class CRangePlaybackController;

// Told each time a controller's time changes. Counted: a controller keeps a
// reference to its listener.
class IPlaybackTimeListener : public virtual IRefCounted {
public:
    virtual void onTimeChanged(IPlaybackController* controller, float time) = 0;
};

// Called with the controller and the user data when the range end is reached.
using PlaybackEndCallback = void (*)(IPlaybackController* controller, void* userData);

class IPlaybackController : public virtual IRefCounted {
public:
    // Moves the time by delta times the speed, handling the range end.
    virtual void advance(float delta) { (void)delta; }
    // True when advancing by delta times the speed would pass the range end
    // (or the range start for a negative product).
    virtual bool willLeaveRange(float delta) {
        (void)delta;
        return false;
    }
    virtual float getTime() const { return time_; }
    // Concrete controllers also mark themselves playing and tell their
    // listener.
    virtual void setTime(float t) { time_ = t; }
    // Makes clip `index` current: the range becomes the clip's, the time its
    // start.
    virtual void setClip(int32_t index) = 0;
    // findClip, then setClip when the index is not negative; answers the index.
    virtual int32_t setClipByName(const char* name) = 0;
    // The clip whose name equals `name` ignoring case, else -1 (warned).
    virtual int32_t findClip(const char* name) = 0;
    virtual int32_t getClipCount() = 0;
    virtual float getClipStart(int32_t index) = 0;
    virtual float getClipEnd(int32_t index) = 0;
    virtual float getClipLength(int32_t index) = 0;
    virtual float getCurrentClipStart() = 0;
    virtual float getCurrentClipEnd() = 0;
    virtual float getCurrentClipLength() = 0;
    virtual int32_t getCurrentClip() = 0;
    // The third number of the current clip's entry (after start and end).
    virtual float getCurrentClipValue() = 0;
    // Empty without a clip table; never null.
    virtual const char* getClipName(int32_t index) = 0;
    virtual void setLooping(bool on) = 0;
    virtual bool isLooping() const { return false; }
    virtual void setSpeed(float speed) { (void)speed; }
    virtual float getSpeed() const { return 1.0f; }
    // Without a clip table sets the range; `apply` then moves the time to
    // its start.
    virtual void setRange(float start, float end, bool apply) = 0;
    virtual void setTimeListener(IPlaybackTimeListener* listener) { (void)listener; }
    virtual void setEndCallback(PlaybackEndCallback function, void* userData) {
        (void)function;
        (void)userData;
    }

protected:
    IPlaybackController() = default;
    ~IPlaybackController() override = default;

    // The range layer below, or null for a controller that is not one.
    virtual CRangePlaybackController* asRangeController() { return nullptr; }

    float time_ = 0.0f;

    friend class CForwardingPlaybackController;
};

// The base of every concrete controller of the animation system: a clip
// range and the members those controllers share.
class CRangePlaybackController : public IPlaybackController {
public:
    float getRangeStart() const { return rangeStart_; }
    float getRangeEnd() const { return rangeEnd_; }

protected:
    CRangePlaybackController() = default;
    ~CRangePlaybackController() override = default;

    CRangePlaybackController* asRangeController() override { return this; }

    // Left to the concrete controllers; zero until they set them.
    int32_t currentClip_ = 0;
    uint32_t state_ = 0;
    float speed_ = 0.0f;
    float rangeStart_ = 0.0f;
    float rangeEnd_ = 0.0f;
};

// Holds the controller a forwarding controller passes its calls to. Not
// counted itself: forwarding controllers are short-lived, often on the stack.
class CPlaybackControllerHolder {
public:
    // Takes a counted reference to `target` when it is not null.
    explicit CPlaybackControllerHolder(IPlaybackController* target) : target_(target) {}
    CPlaybackControllerHolder(const CPlaybackControllerHolder&) = delete;
    CPlaybackControllerHolder& operator=(const CPlaybackControllerHolder&) = delete;
    virtual ~CPlaybackControllerHolder() = default;

    virtual void advance(float delta);
    virtual bool willLeaveRange(float delta);

    IPlaybackController* getTarget() const { return target_.get(); }

protected:
    Ref<IPlaybackController> target_;
};

// Presents a controller's operations on behalf of the controller it holds,
// so that adapters can change a few and pass the rest through. Every
// forwarding operation expects a target: one built with null may only be
// destroyed.
class CForwardingPlaybackController : public CPlaybackControllerHolder {
public:
    explicit CForwardingPlaybackController(IPlaybackController* target)
        : CPlaybackControllerHolder(target) {}

    virtual void setTime(float t);
    virtual void setClip(int32_t index);
    virtual int32_t setClipByName(const char* name);
    virtual int32_t findClip(const char* name);
    virtual int32_t getClipCount();
    virtual float getClipStart(int32_t index);
    virtual float getClipEnd(int32_t index);
    virtual float getClipLength(int32_t index);
    virtual float getCurrentClipStart();
    virtual float getCurrentClipEnd();
    virtual float getCurrentClipLength();
    virtual int32_t getCurrentClip();
    virtual float getCurrentClipValue();
    virtual const char* getClipName(int32_t index);
    virtual void setLooping(bool on);
    virtual bool isLooping() const;
    virtual void setSpeed(float speed);
    virtual float getSpeed() const;
    virtual void setRange(float start, float end, bool apply);
    virtual void setTimeListener(IPlaybackTimeListener* listener);
    virtual void setEndCallback(PlaybackEndCallback function, void* userData);

    float getTime() const { return target_->getTime(); }
    // Writes the target's time directly, without its setTime and what that
    // tells its listener.
    void setTimeValue(float t) { target_->time_ = t; }
    // The target's range end; 0 when the target is not a range controller.
    float getRangeEnd() const;
};

}  // namespace vertix::scene
