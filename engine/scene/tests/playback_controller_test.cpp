// Playback controllers: the defaults of the interface layer, a forwarding
// controller that answers exactly what the controller it holds answers, the
// direct time write that bypasses the target's listener, and the reference
// the forwarding controller keeps. Animators pass clip selection on to their
// controller and drop it when they go.
#include "vertix/scene/playback_controller.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "vertix/scene/scene_node_animator.h"

namespace vertix::scene {
namespace {

// A controller over a fixed clip table that records what reaches it.
class CClipController : public CRangePlaybackController {
public:
    // The value differs from the clip's index (7, 8, 9 against 0, 1, 2), so a getter that mixed up
    // the two would be noticed.
    struct Clip {
        const char* name;
        float start, end, value;
    };

    // The counter is optional, but when given it must outlive the controller, whose destructor
    // writes to it. The range end of 8 enters the time rescaling checked further down.
    explicit CClipController(int* destroyed = nullptr) : destroyed_(destroyed) { rangeEnd_ = 8.0f; }

    // std::to_string writes six decimals, so a delta of 0.25 is recorded as "advance 0.250000".
    void advance(float delta) override { calls.push_back("advance " + std::to_string(delta)); }
    bool willLeaveRange(float delta) override { return delta > 1.0f; }
    // Counts the call instead of notifying the stored listener. The count is what tells a time set
    // through this method from one written directly.
    void setTime(float t) override {
        time_ = t;
        ++timeListenerCalls;
    }
    // Moves the time to the clip's start without going through setTime, so timeListenerCalls stays
    // as it was. The index is not checked and must be 0 to 2.
    void setClip(int32_t index) override {
        current = index;
        time_ = clips[index].start;
    }
    // An unknown name answers -1 and leaves the current clip and the time as they were.
    int32_t setClipByName(const char* name) override {
        const int32_t i = findClip(name);
        if (i >= 0) {
            setClip(i);
        }
        return i;
    }
    int32_t findClip(const char* name) override {
        // The bound must match the size of clips, as must getClipCount. The first match wins.
        for (int32_t i = 0; i < 3; ++i) {
            if (equalsIgnoringCase(clips[i].name, name)) {
                return i;
            }
        }
        return -1;
    }
    int32_t getClipCount() override { return 3; }
    float getClipStart(int32_t i) override { return clips[i].start; }
    float getClipEnd(int32_t i) override { return clips[i].end; }
    float getClipLength(int32_t i) override { return clips[i].end - clips[i].start; }
    float getCurrentClipStart() override { return getClipStart(current); }
    float getCurrentClipEnd() override { return getClipEnd(current); }
    float getCurrentClipLength() override { return getClipLength(current); }
    int32_t getCurrentClip() override { return current; }
    float getCurrentClipValue() override { return clips[current].value; }
    const char* getClipName(int32_t i) override { return clips[i].name; }
    void setLooping(bool on) override { looping = on; }
    bool isLooping() const override { return looping; }
    void setSpeed(float s) override { speed = s; }
    float getSpeed() const override { return speed; }
    // With apply the time jumps to the new start through setTime, which also counts a listener
    // call. Without it the time is left alone, even if it now lies outside the range.
    void setRange(float start, float end, bool apply) override {
        rangeStart_ = start;
        rangeEnd_ = end;
        if (apply) {
            setTime(start);
        }
    }
    // Keeps a plain pointer and takes no reference, so the caller has to keep the listener alive
    // for as long as it is used.
    void setTimeListener(IPlaybackTimeListener* l) override { listener = l; }
    void setEndCallback(PlaybackEndCallback f, void* user) override {
        callback = f;
        userData = user;
    }

    const Clip clips[3] = {{"Idle", 0, 2, 7}, {"Run", 2, 5, 8}, {"Jump", 5, 6, 9}};
    int32_t current = 0;
    bool looping = false;
    float speed = 1.0f;
    int timeListenerCalls = 0;
    IPlaybackTimeListener* listener = nullptr;
    PlaybackEndCallback callback = nullptr;
    void* userData = nullptr;
    std::vector<std::string> calls;

protected:
    // Being protected, it keeps tests from deleting a controller or placing one on the stack; the
    // object goes when its last reference is dropped.
    ~CClipController() override {
        if (destroyed_ != nullptr) {
            ++*destroyed_;
        }
    }

private:
    static bool equalsIgnoringCase(const char* a, const char* b) {
        for (; *a != 0 && *b != 0; ++a, ++b) {
            // The casts matter: std::tolower is undefined for negative values other than EOF,
            // which a plain char may hold.
            if (std::tolower(static_cast<unsigned char>(*a)) !=
                std::tolower(static_cast<unsigned char>(*b))) {
                return false;
            }
        }
        // The loop ends when either string does, so this is true only if both ended together.
        // "Run" against "Ru" compares 'n' with 0 and fails.
        return *a == *b;
    }

    int* destroyed_;
};

// The interface layer alone: only the abstract operations are supplied.
class CBareController : public CRangePlaybackController {
public:
    // Time, speed, isLooping and willLeaveRange are not overridden in this class, so
    // InterfaceDefaults sees the base layer's own answers for them.
    void setClip(int32_t) override {}
    int32_t setClipByName(const char*) override { return -1; }
    int32_t findClip(const char*) override { return -1; }
    int32_t getClipCount() override { return 0; }
    float getClipStart(int32_t) override { return 0; }
    float getClipEnd(int32_t) override { return 0; }
    float getClipLength(int32_t) override { return 0; }
    float getCurrentClipStart() override { return 0; }
    float getCurrentClipEnd() override { return 0; }
    float getCurrentClipLength() override { return 0; }
    int32_t getCurrentClip() override { return 0; }
    float getCurrentClipValue() override { return 0; }
    const char* getClipName(int32_t) override { return ""; }
    void setLooping(bool) override {}
    void setRange(float, float, bool) override {}
};

// Only the address of a listener matters to the forwarding test, so the callback does nothing.
class CTimeListener : public IPlaybackTimeListener {
public:
    void onTimeChanged(IPlaybackController*, float) override {}
};

void onEnd(IPlaybackController*, void*) {}

TEST(PlaybackController, InterfaceDefaults) {
    Ref<CBareController> c(new CBareController);
    EXPECT_EQ(c->getTime(), 0.0f);
    EXPECT_EQ(c->getSpeed(), 1.0f);
    EXPECT_FALSE(c->isLooping());
    // Neither a negative nor a huge delta makes the default report that the range would be left.
    for (float delta : {-100.0f, 0.0f, 0.5f, 1e9f}) {
        EXPECT_FALSE(c->willLeaveRange(delta)) << delta;
    }
    c->setSpeed(3.0f);  // the layer keeps no speed
    EXPECT_EQ(c->getSpeed(), 1.0f);
    c->setTime(2.5f);
    EXPECT_EQ(c->getTime(), 2.5f);
    EXPECT_EQ(c->getRangeStart(), 0.0f);
    EXPECT_EQ(c->getRangeEnd(), 0.0f);
}

TEST(PlaybackController, ForwardingAnswersWhatTheTargetAnswers) {
    Ref<CClipController> k(new CClipController);
    // The test keeps its own reference in k, so it can look at the target directly and compare it
    // with what the forwarding controller answers.
    CForwardingPlaybackController f(k.get());

    EXPECT_EQ(f.getClipCount(), 3);
    // The differing case shows that the target's own lookup rule is the one applied.
    EXPECT_EQ(f.findClip("RUN"), 1);
    EXPECT_EQ(f.findClip("walk"), -1);
    EXPECT_EQ(f.setClipByName("jump"), 2);
    EXPECT_EQ(k->current, 2);
    EXPECT_EQ(f.getCurrentClip(), 2);
    EXPECT_EQ(f.getCurrentClipValue(), 9.0f);
    EXPECT_EQ(f.getCurrentClipStart(), 5.0f);
    EXPECT_EQ(f.getCurrentClipEnd(), 6.0f);
    EXPECT_EQ(f.getCurrentClipLength(), 1.0f);
    f.setClip(1);
    EXPECT_EQ(k->current, 1);
    // Selecting "Run" set the target's time to that clip's start, 2, and the forwarding controller
    // reads it from there.
    EXPECT_EQ(f.getTime(), 2.0f);
    EXPECT_EQ(f.getClipStart(0), 0.0f);
    EXPECT_EQ(f.getClipEnd(1), 5.0f);
    EXPECT_EQ(f.getClipLength(1), 3.0f);
    EXPECT_STREQ(f.getClipName(0), "Idle");

    f.setLooping(true);
    EXPECT_TRUE(k->looping);
    EXPECT_TRUE(f.isLooping());
    f.setSpeed(0.5f);
    EXPECT_EQ(k->speed, 0.5f);
    EXPECT_EQ(f.getSpeed(), 0.5f);
    f.setRange(1.0f, 4.0f, true);
    EXPECT_EQ(k->getRangeStart(), 1.0f);
    EXPECT_EQ(f.getRangeEnd(), 4.0f);
    // The true passed to setRange reached the target, which moved its time to the new start.
    EXPECT_EQ(k->getTime(), 1.0f);
    f.setTime(3.0f);
    EXPECT_EQ(k->getTime(), 3.0f);

    Ref<CTimeListener> listener(new CTimeListener);
    f.setTimeListener(listener.get());
    EXPECT_EQ(k->listener, listener.get());
    int user = 0;
    f.setEndCallback(&onEnd, &user);
    EXPECT_EQ(k->callback, &onEnd);
    EXPECT_EQ(k->userData, &user);

    f.advance(0.25f);
    // One entry with the exact delta: the call was passed on once and unchanged.
    EXPECT_EQ(k->calls, (std::vector<std::string>{"advance 0.250000"}));
    // The target's limit is 1, so 2 leaves the range and 0.5 does not; the base layer's default
    // would answer false to both.
    EXPECT_TRUE(f.willLeaveRange(2.0f));
    EXPECT_FALSE(f.willLeaveRange(0.5f));
}

TEST(PlaybackController, SetTimeValueBypassesTheTargetsSetTime) {
    Ref<CClipController> k(new CClipController);
    CForwardingPlaybackController f(k.get());
    f.setTime(1.0f);
    EXPECT_EQ(k->timeListenerCalls, 1);
    f.setTimeValue(4.5f);
    EXPECT_EQ(k->getTime(), 4.5f);
    // The target's time has changed, yet its setTime did not run again: the count is still the 1
    // left by the earlier setTime.
    EXPECT_EQ(k->timeListenerCalls, 1);
    // Rescaling a time as the animation system does: length × time ÷ end.
    EXPECT_EQ(10.0f * f.getTime() / f.getRangeEnd(), 5.625f);
}

TEST(PlaybackController, RangeEndOfATargetOutsideTheRangeLayerIsZero) {
    // Derives from the interface directly, not from CRangePlaybackController, so it has no range
    // end for the forwarding controller to read.
    class CPlain : public IPlaybackController {
    public:
        void setClip(int32_t) override {}
        int32_t setClipByName(const char*) override { return 0; }
        int32_t findClip(const char*) override { return 0; }
        int32_t getClipCount() override { return 0; }
        float getClipStart(int32_t) override { return 0; }
        float getClipEnd(int32_t) override { return 0; }
        float getClipLength(int32_t) override { return 0; }
        float getCurrentClipStart() override { return 0; }
        float getCurrentClipEnd() override { return 0; }
        float getCurrentClipLength() override { return 0; }
        int32_t getCurrentClip() override { return 0; }
        float getCurrentClipValue() override { return 0; }
        const char* getClipName(int32_t) override { return ""; }
        void setLooping(bool) override {}
        void setRange(float, float, bool) override {}
    };
    Ref<CPlain> plain(new CPlain);
    CForwardingPlaybackController f(plain.get());
    EXPECT_EQ(f.getRangeEnd(), 0.0f);
}

TEST(PlaybackController, TheLastForwardingReferenceDestroysTheTarget) {
    int destroyed = 0;
    {
        // Held by a raw pointer on purpose of the count below: a Ref here would add a second
        // reference and keep the target alive past the scope.
        auto* k = new CClipController(&destroyed);
        CForwardingPlaybackController f(k);
        // The forwarding controller took the one reference there is, so leaving this scope
        // destroys the target.
        EXPECT_EQ(k->getReferenceCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
    {
        // Built around nothing, it may only be destroyed.
        CForwardingPlaybackController empty(nullptr);
        EXPECT_EQ(empty.getTarget(), nullptr);
    }
}

class CRecordingAnimator : public ISceneNodeAnimator {
public:
    void applyAnimation(ISceneNode*, float timeMs) override { elapsed += timeMs; }
    Ref<ISceneNodeAnimator> clone() override { return nullptr; }
    float elapsed = 0.0f;
};

TEST(SceneNodeAnimator, ClipSelectionGoesToTheController) {
    int destroyed = 0;
    Ref<CRecordingAnimator> a(new CRecordingAnimator);
    EXPECT_EQ(a->getController(), nullptr);
    EXPECT_FALSE(a->acceptsEvents());
    // The cast answers null even for the name of the interface itself.
    EXPECT_EQ(a->cast(core::registerTypeName("ISceneNodeAnimator")), nullptr);
    // The animator becomes the only holder of this controller, so k is valid just as long as the
    // animator keeps it.
    auto* k = new CClipController(&destroyed);
    a->setController(k);
    EXPECT_EQ(a->getController().get(), k);
    // The lookup runs in the controller, hence its case-insensitive match of "idle" with "Idle".
    EXPECT_EQ(a->findClip("idle"), 0);
    EXPECT_EQ(a->setClipByName("Run"), 1);
    EXPECT_EQ(k->current, 1);
    a->setClip(2);
    EXPECT_EQ(k->current, 2);
    // Setting the same controller again keeps it alive.
    a->setController(k);
    // As the animator holds the sole reference, releasing the old controller before taking the new
    // one would have destroyed it here.
    EXPECT_EQ(destroyed, 0);
    // Dropping the last reference to the animator also releases the controller. From here on k
    // dangles, and only the counter may be read.
    a = nullptr;
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace vertix::scene
