// Per-frame cost of the animators: 200 characters of 60 joints, each with an
// animator set blending two players (two clips of one animation set) half
// and half; every frame each character's set advances its players, samples
// both clips' tracks into a frame buffer, blends each joint (quaternion
// slerp, position mix) and writes rotation and position onto the joint
// nodes. Each joint has a packed-quaternion rotation channel (x, y, z in
// 16 bits, w rebuilt) and a float position channel, 31 keys at thirtieths of
// a second, in each clip.
//
// Beside it, a plain loop that samples the same keys with the same
// arithmetic from arrays laid out for it, blends them the same way and
// writes the same nodes. Both must leave every joint in the same pose, frame
// after frame, before either is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "joint_clip_bench.h"
#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_nodes.h"
#include "kqtools/bdae_scene_writer.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/scene_node.h"

using namespace vertix;

namespace {

using bench::CFilesInMemory;
using bench::kKeys;
using bench::kScale;

constexpr int kCharacters = 200;
constexpr int kJoints = 60;
constexpr int kClips = 2;
constexpr float kStep = 1000.0f / 60.0f;
constexpr float kClipLength = 1000.0f;

int16_t packed(int clip, int joint, int key, int component) {
    const float angle = 0.05f * float(key + joint) + 0.9f * float(clip);
    const float value = 0.5f * std::sin(angle + float(component));
    int32_t stored = int32_t(value / kScale);
    if (component == 2) {
        stored = (stored & ~1) | ((key + joint + clip) & 1);  // sign of w
    }
    return int16_t(stored);
}

float position(int clip, int joint, int key, int component) {
    return float(joint) + 0.1f * float(key * (component + 1)) - 0.5f * float(clip);
}

std::string jointName(int joint) {
    return "j" + std::to_string(joint);
}

// Where clip `clip` of character `character` starts playing.
float startTime(int character, int clip) {
    return std::fmod(float(character) * (clip == 0 ? 7.0f : 13.0f), kClipLength);
}

std::vector<uint8_t> bytesOf(kqtools::BdaeSceneWriter& writer) {
    std::vector<uint8_t> bytes;
    writer.build(bytes);
    return bytes;
}

// One clip: a rotation and a position channel per joint, over 0..1000 ms.
std::vector<uint8_t> writeClip(int clip) {
    kqtools::BdaeAnimation animation;
    animation.keyData.resize(1);
    animation.keyData[0].buffers.push_back(bench::jointKeyTimes());
    for (int j = 0; j < kJoints; ++j) {
        std::vector<int32_t> rotation;
        std::vector<float> translation;
        for (int k = 0; k < kKeys; ++k) {
            for (int i = 0; i < 3; ++i) {
                rotation.push_back(packed(clip, j, k, i));
                translation.push_back(position(clip, j, k, i));
            }
        }
        bench::addJointChannels(animation, jointName(j), "r" + std::to_string(j),
                                "p" + std::to_string(j), rotation, translation);
    }
    // Every channel reads key-time table 0: the file says so (root word)
    // and the block carries searchable key-time tables (word 2), so one key
    // search per clip serves all its tracks.
    animation.keyData[0].word = 2;
    kqtools::BdaeSceneWriter writer;
    kqtools::writeAnimation(writer, animation);
    kqtools::writeClipLibrary(writer, {}, 0, int32_t(kClipLength));
    writer.builder().rootU32(collada::kRootAnimationWord, 1);
    return bytesOf(writer);
}

// A character: the 60 joint nodes side by side under the root.
std::vector<uint8_t> writeCharacter() {
    kqtools::BdaeVisualScene scene;
    scene.id = "main";
    scene.name = "main";
    for (int j = 0; j < kJoints; ++j) {
        kqtools::BdaeNode node;
        node.id = jointName(j);
        node.name = node.id;
        scene.nodes.push_back(node);
    }
    kqtools::BdaeSceneWriter writer;
    kqtools::writeVisualScenes(writer, {scene});
    return bytesOf(writer);
}

// The files, their manager and the characters' node trees.
struct SWorld {
    SWorld()
        : files(new CFilesInMemory), manager(new collada::CBinaryResourceFileManager(nullptr)) {
        for (int c = 0; c < kClips; ++c) {
            files->add("clip" + std::to_string(c) + ".bdae", writeClip(c));
        }
        files->add("character.bdae", writeCharacter());
        manager->setFileSystem(files.get());
        collada::installTrackHandlers();
        for (int c = 0; c < kClips; ++c) {
            clips.push_back(collada::CColladaDatabase::openWithFlags(
                ("clip" + std::to_string(c) + ".bdae").c_str(), collada::kLoadDefault));
        }
        character =
            collada::CColladaDatabase::openWithFlags("character.bdae", collada::kLoadDefault);
        for (int c = 0; c < kCharacters; ++c) {
            roots.push_back(collada::constructScene(character, nullptr, 0));
        }
    }

    bool valid() const {
        for (const auto& clip : clips) {
            if (clip.getChannelCount() != kJoints * 2) {
                return false;
            }
        }
        for (const auto& root : roots) {
            if (!root) {
                return false;
            }
        }
        return true;
    }

    // Joint j of character c.
    scene::ISceneNode* joint(int c, int j) const {
        return scene::findNodeByUID(roots[size_t(c)].get(), jointName(j).c_str()).get();
    }

    ~SWorld() {
        roots.clear();
        character = collada::CColladaDatabase();
        clips.clear();
        for (int c = 0; c < kClips; ++c) {
            manager->unload(("clip" + std::to_string(c) + ".bdae").c_str(), true);
        }
        manager->unload("character.bdae", true);
    }

    Ref<CFilesInMemory> files;
    Ref<collada::CBinaryResourceFileManager> manager;
    std::vector<collada::CColladaDatabase> clips;
    collada::CColladaDatabase character;
    std::vector<Ref<collada::CRootSceneNode>> roots;
};

// The plain loop: the same keys in arrays, the same arithmetic inline.
struct SPlainJoint {
    int16_t rotation[kClips][kKeys][3];
    float position[kClips][kKeys][3];
};

struct SQuat {
    float v[4];
};

SQuat decode(const int16_t* stored) {
    SQuat q;
    bench::decodePackedRotation(stored, q.v);
    return q;
}

SQuat slerp(SQuat a, const SQuat& b, float u) {
    float dot = a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2] + a.v[3] * b.v[3];
    if (dot < 0.0f) {
        for (float& x : a.v) {
            x = -x;
        }
        dot = -dot;
    }
    SQuat out;
    if (1.0f - dot >= 0.05f) {
        const float theta = std::acos(dot), s = std::sin(theta);
        const float wa = std::sin((1.0f - u) * theta) / s;
        const float wb = std::sin(u * theta) / s;
        for (int i = 0; i < 4; ++i) {
            out.v[i] = a.v[i] * wa + b.v[i] * wb;
        }
        return out;
    }
    float l = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out.v[i] = a.v[i] + (b.v[i] - a.v[i]) * u;
        l += out.v[i] * out.v[i];
    }
    if (l != 0.0f) {
        const float inv = 1.0f / std::sqrt(l);
        for (float& x : out.v) {
            x *= inv;
        }
    }
    return out;
}

// The key at or before the time and the fraction towards the next one, as
// the track handlers work them out: key times rounded to whole milliseconds,
// a time in the key's own millisecond taken as the key, and a fraction of 1
// as the next key.
void findKeys(const uint8_t* frames, float time, int& key, float& fraction) {
    key = bench::plainKeySearch(frames, time / 33.333332f);
    fraction = 0.0f;
    if (key < kKeys - 1) {
        const int32_t a = int32_t(std::round(float(frames[key]) * 33.333332f));
        const int32_t b = int32_t(std::round(float(frames[key + 1]) * 33.333332f));
        if (double(std::trunc(time)) != double(a) && a != b) {
            fraction = std::min(std::max((time - float(a)) / float(b - a), 0.0f), 1.0f);
        }
    }
    if (fraction == 1.0f) {
        ++key;
        fraction = 0.0f;
    }
}

// The animators' side: one animation set over both clips, and per character
// an animator set blending a player of each, half and half.
struct SAnimators {
    Ref<collada::CAnimationSet> set;
    std::vector<Ref<collada::CSceneNodeAnimatorSet>> animators;

    // Null when built, else what went wrong.
    const char* build(SWorld& world) {
        set = Ref<collada::CAnimationSet>(new collada::CAnimationSet());
        for (const auto& clip : world.clips) {
            set->addLibrary(clip);
        }
        set->buildTracks();
        if (set->getTrackCount() != kJoints * 2) {
            return "the animation set has the wrong tracks";
        }
        for (int c = 0; c < kCharacters; ++c) {
            Ref<collada::CSceneNodeAnimatorSet> blend(new collada::CSceneNodeAnimatorSet());
            for (int clip = 0; clip < kClips; ++clip) {
                Ref<collada::CSceneNodeAnimatorPlayer> player(
                    new collada::CSceneNodeAnimatorPlayer(set.get()));
                player->setAnimation(clip);
                player->advanceTimeline(startTime(c, clip));
                blend->addAnimator(player.get());
                blend->setWeight(clip, 0.5f);
            }
            blend->onAnimatorsAdded();
            world.roots[size_t(c)]->addAnimator(blend.get());
            animators.push_back(blend);
        }
        return nullptr;
    }

    void frame(SWorld& world) {
        for (int c = 0; c < kCharacters; ++c) {
            animators[size_t(c)]->applyAnimation(world.roots[size_t(c)].get(), kStep);
        }
    }

    void detach(SWorld& world) {
        for (int c = 0; c < kCharacters; ++c) {
            world.roots[size_t(c)]->removeAnimator(animators[size_t(c)].get());
        }
        animators.clear();
    }
};

// The plain loop's side: the same keys in arrays, and per character both
// clips' times, advanced and sampled with the same arithmetic inline.
struct SPlainLoop {
    uint8_t frames[kKeys];
    std::vector<SPlainJoint> joints;
    std::vector<scene::ISceneNode*> nodes;
    std::vector<float> times;

    explicit SPlainLoop(SWorld& world) {
        for (int k = 0; k < kKeys; ++k) {
            frames[k] = uint8_t(k);
        }
        joints.resize(kJoints);
        for (int j = 0; j < kJoints; ++j) {
            for (int clip = 0; clip < kClips; ++clip) {
                for (int k = 0; k < kKeys; ++k) {
                    for (int i = 0; i < 3; ++i) {
                        joints[size_t(j)].rotation[clip][k][i] = packed(clip, j, k, i);
                        joints[size_t(j)].position[clip][k][i] = position(clip, j, k, i);
                    }
                }
            }
        }
        for (int c = 0; c < kCharacters; ++c) {
            for (int j = 0; j < kJoints; ++j) {
                nodes.push_back(world.joint(c, j));
            }
        }
        times.resize(size_t(kCharacters) * kClips);
        for (int c = 0; c < kCharacters; ++c) {
            for (int clip = 0; clip < kClips; ++clip) {
                times[size_t(c * kClips + clip)] = startTime(c, clip);
            }
        }
    }

    void frame() {
        const float weights[kClips] = {0.5f, 0.5f};
        for (int c = 0; c < kCharacters; ++c) {
            int key[kClips];
            float fraction[kClips];
            for (int clip = 0; clip < kClips; ++clip) {
                float& t = times[size_t(c * kClips + clip)];
                t = std::fmod(t + kStep, kClipLength);
                findKeys(frames, t, key[clip], fraction[clip]);
            }
            for (int j = 0; j < kJoints; ++j) {
                const SPlainJoint& joint = joints[size_t(j)];
                SQuat rotation[kClips];
                float translation[kClips][3];
                for (int clip = 0; clip < kClips; ++clip) {
                    const int k = key[clip];
                    const float u = fraction[clip];
                    const SQuat a = decode(joint.rotation[clip][k]);
                    rotation[clip] = (u == 0.0f || k + 1 >= kKeys)
                                         ? a
                                         : slerp(a, decode(joint.rotation[clip][k + 1]), u);
                    const float* pa = joint.position[clip][k];
                    const float* pb = joint.position[clip][std::min(k + 1, kKeys - 1)];
                    for (int i = 0; i < 3; ++i) {
                        translation[clip][i] = (1.0f - u) * pa[i] + u * pb[i];
                    }
                }
                const SQuat q =
                    slerp(rotation[0], rotation[1], weights[1] / (weights[0] + weights[1]));
                scene::ISceneNode* node = nodes[size_t(c * kJoints + j)];
                node->setRotation(core::quaternion(q.v[0], q.v[1], q.v[2], q.v[3]));
                node->setPosition(core::vector3df(
                    weights[0] * translation[0][0] + weights[1] * translation[1][0],
                    weights[0] * translation[0][1] + weights[1] * translation[1][1],
                    weights[0] * translation[0][2] + weights[1] * translation[1][2]));
            }
        }
    }
};

// Every joint's rotation (x, y, z, w) and position on every character, as
// the last frame left them.
std::vector<float> jointPoses(const std::vector<scene::ISceneNode*>& nodes) {
    std::vector<float> poses;
    poses.reserve(nodes.size() * 7);
    for (const scene::ISceneNode* node : nodes) {
        const core::quaternion& q = node->getRotation();
        const core::vector3df& p = node->getPosition();
        poses.insert(poses.end(), {q.x, q.y, q.z, q.w, p.x, p.y, p.z});
    }
    return poses;
}

// Builds the animators, then runs two seconds of frames through them and,
// from the same start, through the plain loop: every joint of every
// character must end each frame in the same pose within 1e-4 (the same
// arithmetic, in an order each compiles its own way). Null when they agree.
const char* blendTheSame(SWorld& world, SAnimators& animators) {
    if (!world.valid()) {
        return "the scene files were not built";
    }
    if (const char* error = animators.build(world)) {
        return error;
    }
    SPlainLoop plain(world);  // its nodes are every joint, character after character
    std::vector<std::vector<float>> fromAnimators;
    for (int frame = 0; frame < 120; ++frame) {
        animators.frame(world);
        fromAnimators.push_back(jointPoses(plain.nodes));
    }
    // The joints start at the origin; a frame must move them.
    if (!(world.joint(0, kJoints - 1)->getPosition().x > 1.0f)) {
        return "the animators did not move the joints";
    }
    for (int frame = 0; frame < 120; ++frame) {
        plain.frame();
        const std::vector<float> poses = jointPoses(plain.nodes);
        for (size_t i = 0; i < poses.size(); ++i) {
            if (!(std::fabs(poses[i] - fromAnimators[size_t(frame)][i]) <= 1e-4f)) {
                return "the animators and the plain loop blend different poses";
            }
        }
    }
    return nullptr;
}

void BM_AnimatorSetsBlendTwoClips(benchmark::State& state) {
    SWorld world;
    SAnimators animators;
    if (const char* error = blendTheSame(world, animators)) {
        state.SkipWithError(error);
        return;
    }
    for (auto _ : state) {
        animators.frame(world);
    }
    benchmark::DoNotOptimize(world.joint(kCharacters - 1, kJoints - 1)->getPosition());
    state.SetItemsProcessed(state.iterations() * kCharacters * kJoints);
    animators.detach(world);
}
BENCHMARK(BM_AnimatorSetsBlendTwoClips)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopBlendsTwoClips(benchmark::State& state) {
    SWorld world;
    {
        SAnimators animators;
        const char* error = blendTheSame(world, animators);
        animators.detach(world);
        if (error != nullptr) {
            state.SkipWithError(error);
            return;
        }
    }
    SPlainLoop plain(world);
    for (auto _ : state) {
        plain.frame();
    }
    benchmark::DoNotOptimize(plain.nodes.back()->getPosition());
    state.SetItemsProcessed(state.iterations() * kCharacters * kJoints);
}
BENCHMARK(BM_PlainLoopBlendsTwoClips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
