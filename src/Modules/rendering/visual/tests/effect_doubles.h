// Doubles of what played effects drive, shared by the visual manager's
// effect tests and its definitions fuzz target: a particle-effect copy with a
// real scene node, and an animator whose playback controller records the
// clips it plays and calls its end-of-playback callback on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/playback_controller.h"
#include "vertix/scene/scene_node_animator.h"
#include "visual_effects.h"

namespace effect_doubles {

// The test plays the particle engine here: it sets `finished` by hand and reads back the flags the
// manager set. Nothing changes with time.
class CNodeSpark : public ISparkEffect {
public:
    explicit CNodeSpark(const std::string& name) : node(new vertix::scene::CEmptySceneNode(-1)) {
        node->setName(name);
    }
    // Takes the node out of the scene, so a released effect leaves no child behind for a test to
    // count.
    ~CNodeSpark() override { node->remove(); }
    vertix::scene::ISceneNode* GetNode() const override { return node.get(); }
    void SetParent(vertix::scene::ISceneNode* parent) override {
        if (parent != nullptr) {
            parent->addChild(node.get());
        } else {
            // Detaching does not destroy the node, since `node` still holds it; a far-hidden
            // effect can be attached again later.
            node->remove();
        }
    }
    void SetVisible(bool on) override { visible = on; }
    void SetPaused(bool on) override { paused = on; }
    void Restart(bool) override {
        ++restarts;
        // Clears the flag a test raised, so one raised `finished` leads to one restart instead of
        // one in each later update.
        finished = false;
    }
    bool IsFinished() const override { return finished; }
    bool IsOneShot() const override { return oneShot; }
    void SetEmissionScale(float scale) override { emission = scale; }
    void SetScaleWithParent(bool on) override { scaleWithParent = on; }
    void SetBox(const vertix::core::aabbox3df& b) override { box = b; }

    vertix::Ref<vertix::scene::CEmptySceneNode> node;
    bool visible = true;
    bool paused = false;
    bool finished = false;
    bool oneShot = true;
    bool scaleWithParent = false;
    int restarts = 0;
    // Starts negative so that a scale passed in by the manager can be told from none at all.
    float emission = -1.0f;
    vertix::core::aabbox3df box;
};

// Reports two clips, so 0 and 1 are the valid indices.
class CRecordingController : public vertix::scene::IPlaybackController {
public:
    // Records without a range check, so an index the manager should have refused would show up in
    // `clips`.
    void setClip(int32_t index) override { clips.push_back(index); }
    int32_t setClipByName(const char*) override { return 0; }
    int32_t findClip(const char*) override { return -1; }
    int32_t getClipCount() override { return 2; }
    float getClipStart(int32_t) override { return 0; }
    float getClipEnd(int32_t) override { return 1; }
    float getClipLength(int32_t) override { return 1; }
    float getCurrentClipStart() override { return 0; }
    float getCurrentClipEnd() override { return 1; }
    float getCurrentClipLength() override { return 1; }
    int32_t getCurrentClip() override { return clips.empty() ? 0 : clips.back(); }
    float getCurrentClipValue() override { return 0; }
    const char* getClipName(int32_t) override { return ""; }
    void setLooping(bool on) override { looping = on; }
    bool isLooping() const override { return looping; }
    void setRange(float, float, bool) override {}
    void setEndCallback(vertix::scene::PlaybackEndCallback f, void* user) override {
        // A null function clears the callback, which tests read back to see whether one is
        // registered.
        function = f;
        userData = user;
    }
    // The animation reaches its end.
    void End() {
        // With no callback registered, reaching the end does nothing; a test relies on this when
        // it ends an animation whose effect is already gone.
        if (function != nullptr) {
            function(this, userData);
        }
    }
    std::vector<int32_t> clips;
    bool looping = false;
    vertix::scene::PlaybackEndCallback function = nullptr;
    void* userData = nullptr;
};

// Moves nothing; it exists to carry a controller on a node.
class CStillAnimator : public vertix::scene::ISceneNodeAnimator {
public:
    void applyAnimation(vertix::scene::ISceneNode*, float) override {}
    vertix::Ref<vertix::scene::ISceneNodeAnimator> clone() override { return {}; }
};

}  // namespace effect_doubles
