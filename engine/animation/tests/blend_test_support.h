// Test support for the blenders: a scene with a node "hip" and a camera
// "eye", an animation set over position and rotation of "hip", the field of
// view of "eye" and a position of a node that does not exist, the binding of
// that set to the scene, and a child animator that writes values chosen by
// the test instead of playing keys.
#pragma once

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "scene_source_support.h"
#include "track_test_support.h"
#include "vertix/animation/animation_target_table.h"
#include "vertix/animation/animation_values_buffer.h"
#include "vertix/animation/animator.h"
#include "vertix/collada/collada_camera_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/core/quaternion.h"

namespace vertix::collada::test {

// Gives the blend tests children with known output, so a blended result can be worked out by hand
// and compared. BlendTest::SetUp loads the tracks, builds the set and constructs the scene, then
// binds the two, because the binding needs both. The track indices it looks up there are the
// shared key: child() files value bytes under them, CStubAnimator copies those bytes to an output
// slot or applies them to the scene, and hip() and eye() find the affected nodes through them. The
// expect helpers then compare plain values, raw output bytes or engine types within a tolerance.
struct BlendVec3 {
    float x = 0, y = 0, z = 0;
};
struct BlendQuat {
    float x = 0, y = 0, z = 0, w = 1;
};

// A quaternion holds the sine and cosine of half the angle, hence 360 and not 180 in the divisor:
// 90 degrees gives half = 0.7854 and the result (0, 0, 0.7071, 0.7071).
inline BlendQuat blendAboutZ(float degrees) {
    const float half = degrees * 3.14159265f / 360.0f;
    return {0.0f, 0.0f, std::sin(half), std::cos(half)};
}

// Copies the object representation, so T must be trivially copyable and laid out as the track's
// value is: 12 bytes for BlendVec3, 16 for BlendQuat, 4 for float.
template <class T>
std::vector<uint8_t> blendValueBytes(const T& value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Goes through memcpy because a value inside a byte buffer need not be aligned for T; the caller
// must supply at least sizeof(T) bytes.
template <class T>
T blendValueAt(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// A child that writes fixed values: per target, the bytes the test gave it,
// for every target of the binding's current list that the enabled mask lets
// through. It records what it was asked.
class CStubAnimator : public CSceneNodeAnimator {
public:
    explicit CStubAnimator(CAnimationSet* set) : set_(set) {}

    CAnimationSet* getAnimationSet() const override { return set_.get(); }
    float getDuration() const override { return duration; }

    // Returns true when nothing was written and false once the values are in place. The request is
    // recorded before that choice, so steps, slots and asked grow by one entry per call in both
    // cases.
    bool evaluateValues(CAnimationTargetTable* binding, const SAnimationOutputSlot& out,
                        float step) override {
        steps.push_back(step);
        slots.push_back(out.slot);
        asked.push_back(enabledTargets(*binding));
        if (answerNothing) {
            return true;
        }
        for (int32_t target : asked.back()) {
            auto it = values.find(target);
            // A target without an entry in values keeps whatever bytes its output already held.
            if (it != values.end()) {
                std::memcpy(out.valueOf(target), it->second.data(), it->second.size());
            }
        }
        return false;
    }

    // Writes straight to the scene through the track handlers. It counts the call and logs the
    // step, but leaves slots and asked alone and pays no heed to answerNothing.
    void applyValues(CAnimationTargetTable* binding, float step) override {
        steps.push_back(step);
        ++applyCalls;
        for (int32_t target : enabledTargets(*binding)) {
            auto it = values.find(target);
            if (it != values.end()) {
                binding->getTrackHandler(target)->applyValue(
                    it->second.data(), binding->getTarget(target), binding->getArgument(target));
            }
        }
    }

    void evaluateTrack(int32_t, void*, float) override {}

    // Keeps the order of the current list. Targets that resolved to null are dropped first, and a
    // null mask means that every remaining target is enabled.
    static std::vector<int32_t> enabledTargets(const CAnimationTargetTable& binding) {
        std::vector<int32_t> list;
        const CTrackMask* mask = binding.getEnabledMask();
        for (uint16_t t : binding.getCurrentList()) {
            if (binding.getTarget(t) != nullptr && (mask == nullptr || mask->testBit(t))) {
                list.push_back(t);
            }
        }
        return list;
    }

    // Keyed by track index. The whole vector is copied, so its length must equal the value size of
    // that track.
    std::map<int32_t, std::vector<uint8_t>> values;
    bool answerNothing = false;
    float duration = 0.0f;
    std::vector<float> steps;
    std::vector<int32_t> slots;
    std::vector<std::vector<int32_t>> asked;
    int32_t applyCalls = 0;

protected:
    // Protected, so a stub cannot live on the stack or be deleted directly; hold it in a Ref.
    ~CStubAnimator() override = default;

private:
    Ref<CAnimationSet> set_;
};

class BlendTest : public TrackFileTest {
protected:
    void SetUp() override {
        TrackFileTest::SetUp();
        AnimationSource source;
        auto add = [&](int32_t type, const char* name, uint16_t size) {
            // One key at time 0 with a zeroed value is enough, since the stub supplies the values
            // and the keys are never played by it.
            BdaeChannel& channel = source.channel(type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                  std::vector<uint8_t>(size), size);
            channel.targets[0].name = name;
        };
        add(kTargetPosition, "hip", 12);
        add(kTargetRotation, "hip", 16);
        add(kTargetCameraFovy, "eye", 4);
        add(kTargetPosition, "nowhere", 12);
        load(source.animation);
        set_ = Ref<CAnimationSet>(new CAnimationSet());
        set_->addLibrary(db_);
        set_->buildTracks();
        ASSERT_EQ(set_->getTrackCount(), 4);
        // Looked up by type and name, so the tests don't depend on the order in which
        // buildTracks() lists the tracks. Two tracks share the position type and differ only in
        // name.
        position_ = trackOf(kTargetPosition, "hip");
        rotation_ = trackOf(kTargetRotation, "hip");
        fovy_ = trackOf(kTargetCameraFovy, "eye");
        unbound_ = trackOf(kTargetPosition, "nowhere");

        SceneSource scene;
        BdaeCamera camera;
        camera.id = "eye";
        scene.cameras.push_back(camera);
        // The field of view track names the camera's id "eye", not the node "eyeNode" that
        // instantiates it.
        scene.scenes.push_back(
            sceneOf({node("hip"), node("eyeNode", {instance(BdaeInstanceKind::Camera, "eye")})}));
        sceneDb_ = test::load(scene);
        root_ = constructScene(sceneDb_, nullptr, 0);
        ASSERT_TRUE(root_);
        binding_ = Ref<CAnimationTargetTable>(new CAnimationTargetTable(root_.get(), set_.get()));
        prepareBinding(binding_.get());
        ASSERT_NE(binding_->getTarget(position_), nullptr);
        ASSERT_EQ(binding_->getTarget(unbound_), nullptr);
    }

    void TearDown() override {
        // Released in reverse order of construction: the binding, made from root and set, goes
        // first, and the scene goes before the database it was constructed from.
        binding_.reset();
        root_.reset();
        sceneDb_ = CColladaDatabase();
        set_.reset();
        TrackFileTest::TearDown();
    }

    int32_t trackOf(int32_t type, const char* name) const {
        for (int32_t k = 0; k < set_->getTrackCount(); ++k) {
            int32_t t;
            std::memcpy(&t, set_->getTrack(k) + kTrackTargetType, 4);
            if (t == type &&
                std::strcmp(CColladaDatabase::readName(set_->getTrack(k)), name) == 0) {
                return k;
            }
        }
        // ASSERT macros need a void function, so this records a failure and returns 0, letting the
        // test run on but not pass.
        ADD_FAILURE() << "no track " << type << " " << name;
        return 0;
    }

    // A child writing position p, rotation q and field of view f (and a
    // value for the unbound target, which must never be read).
    Ref<CStubAnimator> child(BlendVec3 p, BlendQuat q, float f) {
        Ref<CStubAnimator> stub(new CStubAnimator(set_.get()));
        stub->values[position_] = blendValueBytes(p);
        stub->values[rotation_] = blendValueBytes(q);
        stub->values[fovy_] = blendValueBytes(f);
        // The binding has no target for this track, so enabledTargets() leaves it out and the stub
        // never copies these values; a -1 in a result would point to a read of the wrong track.
        stub->values[unbound_] = blendValueBytes(BlendVec3{-1, -1, -1});
        return stub;
    }

    scene::ISceneNode* hip() const {
        // The cast is unchecked and relies on position_ being bound to a scene node.
        return static_cast<scene::ISceneNode*>(binding_->getTarget(position_));
    }
    scene::ICameraSceneNode* eye() const {
        return static_cast<scene::ICameraSceneNode*>(binding_->getTarget(fovy_));
    }

    static void expectVec3(const core::vector3df& v, BlendVec3 e) {
        EXPECT_NEAR(v.x, e.x, 1e-4f);
        EXPECT_NEAR(v.y, e.y, 1e-4f);
        EXPECT_NEAR(v.z, e.z, 1e-4f);
    }
    static void expectVec3(const uint8_t* bytes, BlendVec3 e) {
        const BlendVec3 v = blendValueAt<BlendVec3>(bytes);
        expectVec3(core::vector3df(v.x, v.y, v.z), e);
    }
    // Equal rotations (q and -q are the same rotation).
    static void expectQuat(BlendQuat q, BlendQuat e) {
        // For unit quaternions the dot product is the cosine of half the angle between the
        // rotations, and fabs folds q and -q together. The tolerance of 1e-5 therefore accepts
        // about half a degree of difference.
        const float dot = q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f)
            << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
    }
    static void expectQuat(const core::quaternion& q, BlendQuat e) {
        expectQuat(BlendQuat{q.x, q.y, q.z, q.w}, e);
    }

    bool loggedError(const std::string& text) { return logged(text); }

    Ref<CAnimationSet> set_;
    int32_t position_ = 0, rotation_ = 0, fovy_ = 0, unbound_ = 0;
    CColladaDatabase sceneDb_;
    Ref<CRootSceneNode> root_;
    Ref<CAnimationTargetTable> binding_;
};

}  // namespace vertix::collada::test
