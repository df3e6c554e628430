// Sampling cost of the track handlers: 100 clips of 60 joints, each joint a
// packed-quaternion rotation channel (x, y, z in 16 bits, w rebuilt) and a
// float position channel, 31 keys at thirtieths of a second; every frame
// samples every channel at its clip's time. Beside it, a plain loop that does
// the same arithmetic (binary search, fraction, dequantising, w rebuilt,
// slerp, lerp) on arrays laid out for it. Both must sample the same values
// before either is timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "joint_clip_bench.h"
#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_scene_writer.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"

using namespace vertix;

namespace {

using bench::kKeys;
using bench::kScale;

// With two channels a joint this makes 100 * 60 * 2 = 12000 channels, the count load() insists on.
constexpr int kClips = 100;
constexpr int kJoints = 60;

// The sine is halved, so a stored component stays within 8192 either way and fits 16 bits. The
// squares of x, y and z add up to about 0.35 to 0.40, so the rebuilt w is never near zero and its
// sign always counts.
int16_t packed(int clip, int joint, int key, int component) {
    const float angle = 0.05f * float(key + joint) + 0.3f * float(clip);
    const float value = 0.5f * std::sin(angle + float(component));
    int32_t stored = int32_t(value / kScale);
    if (component == 2) {
        // The low bit of z is given up to the sign, at the cost of one quantising step. It flips
        // from key to key (joint 0: key 0 positive, key 1 negative), so neighbouring keys have w
        // of opposite sign.
        stored = (stored & ~1) | ((key + joint) & 1);  // sign of w
    }
    return int16_t(stored);
}

// Linear in the key: clip 2, joint 3, key 10, component 1 gives 5 + 0.1 * 20 = 7.
float position(int clip, int joint, int key, int component) {
    return float(clip + joint) + 0.1f * float(key * (component + 1));
}

std::vector<uint8_t> writeClips() {
    kqtools::BdaeAnimation animation;
    animation.keyData.resize(1);
    // Must go in before any joint, because addJointChannels() points every sampler at buffer 0 for
    // its times.
    animation.keyData[0].buffers.push_back(bench::jointKeyTimes());
    for (int c = 0; c < kClips; ++c) {
        for (int j = 0; j < kJoints; ++j) {
            std::vector<int32_t> rotation;
            std::vector<float> translation;
            for (int k = 0; k < kKeys; ++k) {
                for (int i = 0; i < 3; ++i) {
                    rotation.push_back(packed(c, j, k, i));
                    translation.push_back(position(c, j, k, i));
                }
            }
            // Every joint gets the same target and channel names, so channels can only be told
            // apart by index: clip by clip, joint by joint, rotation before position.
            // STrackSide::sample() computes its indices from this order.
            bench::addJointChannels(animation, "joint", "r", "p", rotation, translation);
        }
    }
    kqtools::BdaeSceneWriter writer;
    kqtools::writeAnimation(writer, animation);
    std::vector<uint8_t> bytes;
    writer.build(bytes);
    return bytes;
}

// Milliseconds, 60 frames to the second, wrapped into the one second the keys span. The 7 ms a
// clip spreads the clips over different keys within a frame: clip 10 at frame 60 is at 1070.002,
// which wraps to about 70.
float clipTime(int clip, int frame) {
    return std::fmod(float(frame) * 16.6667f + float(clip) * 7.0f, 1000.0f);
}

// The handlers' side: the clips written to a file, loaded, and every
// channel's handler sampled as an animator samples it.
struct STrackSide {
    Ref<bench::CFilesInMemory> fileSystem;
    Ref<collada::CBinaryResourceFileManager> manager;
    collada::CColladaDatabase db;
    // Borrowed pointers, filled by load() and usable only while the file stays loaded. Entry i of
    // channels and entry i of handlers belong to the same channel.
    const uint8_t* keyData = nullptr;
    std::vector<const uint8_t*> channels;
    std::vector<const collada::IAnimationTrackHandler*> handlers;
    // Four floats a joint here and three in positions, indexed by clip * kJoints + joint.
    // SPlainSide uses the same layout, which lets sampleTheSame() compare element by element.
    std::vector<float> rotations = std::vector<float>(size_t(kClips) * kJoints * 4);
    std::vector<float> positions = std::vector<float>(size_t(kClips) * kJoints * 3);

    // Null when loaded, else what went wrong.
    const char* load() {
        fileSystem = Ref<bench::CFilesInMemory>(new bench::CFilesInMemory);
        fileSystem->add("clips.bdae", writeClips());
        manager = Ref<collada::CBinaryResourceFileManager>(
            new collada::CBinaryResourceFileManager(nullptr));
        manager->setFileSystem(fileSystem.get());
        // Has to come before the file is opened: channels are bound to their handlers while the
        // file is prepared, and the loop below reads those bindings.
        collada::installTrackHandlers();
        db = collada::CColladaDatabase::openWithFlags("clips.bdae", collada::kLoadDefault);
        const collada::STable blocks = db.getAnimationBlockTable();
        // sample() does its index arithmetic without bounds checks, and only block 0 is read
        // below, so any other channel or block count ends the run here.
        if (db.getChannelCount() != kClips * kJoints * 2 || blocks.count != 1) {
            return "the clips were not loaded";
        }
        std::memcpy(&keyData,
                    blocks.at(0) + collada::kAnimationBlockDescriptor +
                        offsetof(collada::SOnDemandBlock, data),
                    sizeof(keyData));
        // As an animator keeps them: each track's channel record and handler.
        for (int32_t i = 0; i < db.getChannelCount(); ++i) {
            channels.push_back(db.getChannel(i));
            const collada::IAnimationTrackHandler* handler;
            std::memcpy(&handler, db.getChannel(i) + collada::kChannelHandlerSlot, sizeof(handler));
            // sample() calls through these pointers unchecked, so one unbound channel is enough to
            // give up.
            if (handler == nullptr) {
                return "a channel has no handler";
            }
            handlers.push_back(handler);
        }
        return nullptr;
    }

    // Also cleans up after a load() that failed part way, since the manager is set before the
    // first check. Without a load() there is nothing to undo.
    ~STrackSide() {
        if (manager) {
            // The database lets go of the file before the manager is asked to unload it.
            db = collada::CColladaDatabase();
            manager->unload("clips.bdae", true);
        }
    }

    void sample(int frame) {
        for (int c = 0; c < kClips; ++c) {
            const float time = clipTime(c, frame);
            for (int j = 0; j < kJoints; ++j) {
                // Rotation is at the even index and position right after it: clip 1, joint 2 gives
                // channels 124 and 125, written at rotations[248] and positions[186].
                const int32_t channel = (c * kJoints + j) * 2;
                collada::STrackView view{channels[size_t(channel)], keyData, nullptr};
                handlers[size_t(channel)]->sample(view, &rotations[size_t(c * kJoints + j) * 4],
                                                  true, time);
                view.channel = channels[size_t(channel) + 1];
                handlers[size_t(channel) + 1]->sample(view, &positions[size_t(c * kJoints + j) * 3],
                                                      true, time);
            }
        }
    }
};

// The plain loop: the same keys in arrays, the same arithmetic inline.
struct PlainJoint {
    int16_t rotation[kKeys][3];
    float position[kKeys][3];
};

struct SPlainSide {
    uint8_t frames[kKeys];
    std::vector<PlainJoint> joints;
    std::vector<float> rotations = std::vector<float>(size_t(kClips) * kJoints * 4);
    std::vector<float> positions = std::vector<float>(size_t(kClips) * kJoints * 3);

    // Values come from the same packed() and position() calls that fill the file, so both sides
    // start from identical keys. One frames array serves all joints, as one time buffer does in
    // the file.
    SPlainSide() {
        for (int k = 0; k < kKeys; ++k) {
            frames[k] = uint8_t(k);
        }
        joints.resize(size_t(kClips) * kJoints);
        for (int c = 0; c < kClips; ++c) {
            for (int j = 0; j < kJoints; ++j) {
                PlainJoint& joint = joints[size_t(c * kJoints + j)];
                for (int k = 0; k < kKeys; ++k) {
                    for (int i = 0; i < 3; ++i) {
                        joint.rotation[k][i] = packed(c, j, k, i);
                        joint.position[k][i] = position(c, j, k, i);
                    }
                }
            }
        }
    }

    void sample(int frame) {
        for (int c = 0; c < kClips; ++c) {
            const float time = clipTime(c, frame);
            // The search compares in frames, while the fraction further down is taken in
            // milliseconds.
            const float probe = time / 33.333332f;
            for (int j = 0; j < kJoints; ++j) {
                const PlainJoint& joint = joints[size_t(c * kJoints + j)];
                // The key search is repeated for each channel, two a joint, to match the two
                // separate handler calls. Sharing one search would make the loops do different
                // work.
                for (int channel = 0; channel < 2; ++channel) {
                    const int key = bench::plainKeySearch(frames, probe);
                    bool between = false;
                    float t = 0.0f;
                    // The last key has no successor to blend with; t stays 0 and the key is copied
                    // as it is.
                    if (key < kKeys - 1) {
                        // Key times are rounded to whole milliseconds: frames 1, 2 and 3 become
                        // 33, 67 and 100. At time 116.67 the probe is 3.5, the key is 3, and t is
                        // 16.67 / 33, about 0.505.
                        const int32_t a = int32_t(std::round(float(frames[key]) * 33.333332f));
                        const int32_t b = int32_t(std::round(float(frames[key + 1]) * 33.333332f));
                        // A time within the key's own millisecond counts as being on the key: 33.4
                        // gives key 1 unblended. Equal times would divide by zero.
                        if (double(std::trunc(time)) != double(a) && a != b) {
                            // Clamping matters because the search uses unrounded key times. At
                            // 66.8 the key is 2 but its time is 67, so t would be negative; at
                            // 33.2 the key is still 0 and t would pass 1.
                            t = std::min(std::max((time - float(a)) / float(b - a), 0.0f), 1.0f);
                            between = t != 0.0f && t != 1.0f;
                        }
                    }
                    // A fraction clamped to 1 means the next key exactly, as with 33.2 above. That
                    // key exists, since t only leaves 0 when key is below the last.
                    const int k = (!between && t == 1.0f) ? key + 1 : key;
                    if (channel == 0) {
                        float* out = &rotations[size_t(c * kJoints + j) * 4];
                        float qa[4], qb[4];
                        bench::decodePackedRotation(joint.rotation[k], qa);
                        if (!between) {
                            std::memcpy(out, qa, 16);
                            continue;
                        }
                        bench::decodePackedRotation(joint.rotation[k + 1], qb);
                        float dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
                        // A quaternion and its negative are the same rotation; flipping one takes
                        // the shorter arc. With the alternating sign of w, dot between
                        // neighbouring keys is roughly -0.2 to -0.3 here. Which of the two is
                        // flipped decides the sign of the result, and sampleTheSame() compares
                        // signs too.
                        if (dot < 0.0f) {
                            for (float& v : qa)
                                v = -v;
                            dot = -dot;
                        }
                        // Equal to t apart from rounding.
                        const float u = t / ((1.0f - t) + t);
                        // Slerp divides by the sine of the angle, which nears zero for close
                        // rotations. From a dot above 0.95, about 18 degrees, a straight blend is
                        // used instead.
                        if (1.0f - dot >= 0.05f) {
                            const float theta = std::acos(dot), s = std::sin(theta);
                            const float wa = std::sin((1.0f - u) * theta) / s;
                            const float wb = std::sin(u * theta) / s;
                            for (int i = 0; i < 4; ++i)
                                out[i] = qa[i] * wa + qb[i] * wb;
                        } else {
                            float l = 0.0f;
                            for (int i = 0; i < 4; ++i) {
                                out[i] = qa[i] + (qb[i] - qa[i]) * u;
                                l += out[i] * out[i];
                            }
                            // A straight blend of two unit quaternions comes out shorter than one,
                            // so it is scaled back to unit length.
                            if (l != 0.0f) {
                                const float inv = 1.0f / std::sqrt(l);
                                for (int i = 0; i < 4; ++i)
                                    out[i] *= inv;
                            }
                        }
                    } else {
                        float* out = &positions[size_t(c * kJoints + j) * 3];
                        const float* a = joint.position[k];
                        if (!between) {
                            std::memcpy(out, a, 12);
                            continue;
                        }
                        const float* b = joint.position[k + 1];
                        for (int i = 0; i < 3; ++i)
                            out[i] = (0.0f + (1.0f - t) * a[i]) + t * b[i];
                    }
                }
            }
        }
    }
};

// Over two seconds of frames, every rotation and position the handlers give
// must match the plain loop's within 1e-5 (the same arithmetic, though the
// compiler may order it differently in each).
bool sampleTheSame(STrackSide& track, SPlainSide& plain) {
    for (int frame = 0; frame < 120; ++frame) {
        track.sample(frame);
        plain.sample(frame);
        for (size_t i = 0; i < track.rotations.size(); ++i) {
            // Written as a negated <= so that a NaN on either side counts as a difference.
            if (!(std::fabs(track.rotations[i] - plain.rotations[i]) <= 1e-5f)) {
                return false;
            }
        }
        for (size_t i = 0; i < track.positions.size(); ++i) {
            // From 128 upwards adjacent floats are about 1.5e-5 apart, so the larger positions
            // (they reach about 167) have to agree exactly. Reordering the position arithmetic on
            // one side can fail this check.
            if (!(std::fabs(track.positions[i] - plain.positions[i]) <= 1e-5f)) {
                return false;
            }
        }
    }
    return true;
}

constexpr const char* kDifferent = "the track handlers and the plain loop sample differently";

void BM_TrackHandlersSampleClips(benchmark::State& state) {
    STrackSide track;
    if (const char* error = track.load()) {
        state.SkipWithError(error);
        return;
    }
    SPlainSide plain;
    // Loading and comparing happen before the state loop, so neither is part of the measured time.
    if (!sampleTheSame(track, plain)) {
        state.SkipWithError(kDifferent);
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        track.sample(frame);
        ++frame;
        // Makes the compiler treat the results as used, so the sampling cannot be dropped as dead
        // work.
        benchmark::DoNotOptimize(track.rotations.data());
        benchmark::DoNotOptimize(track.positions.data());
    }
    // An item is one joint, rotation and position together: 6000 an iteration.
    state.SetItemsProcessed(state.iterations() * kClips * kJoints);
}
BENCHMARK(BM_TrackHandlersSampleClips)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopSampleClips(benchmark::State& state) {
    SPlainSide plain;
    {
        // The handlers' side lives only in this block, so its file is unloaded and its arrays are
        // freed before the plain loop is timed.
        STrackSide track;
        if (const char* error = track.load()) {
            state.SkipWithError(error);
            return;
        }
        if (!sampleTheSame(track, plain)) {
            state.SkipWithError(kDifferent);
            return;
        }
    }
    int frame = 0;
    for (auto _ : state) {
        plain.sample(frame);
        ++frame;
        benchmark::DoNotOptimize(plain.rotations.data());
        benchmark::DoNotOptimize(plain.positions.data());
    }
    state.SetItemsProcessed(state.iterations() * kClips * kJoints);
}
BENCHMARK(BM_PlainLoopSampleClips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
