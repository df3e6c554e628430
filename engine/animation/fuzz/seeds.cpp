// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <vector>

#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_animation_sets.h"
#include "kqtools/bdae_nodes.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Animation channels of several kinds (a packed-quaternion rotation, a
// single-axis position, a texture transform of two samplers, a byte material
// colour) over one key-data block in the image, for the track handlers.
void animationTrackSeeds() {
    using namespace kqtools;
    BdaeAnimation animation;
    animation.keyData.resize(1);
    auto& buffers = animation.keyData[0].buffers;
    buffers.push_back(bdaeKeyTimes(BdaeTimeEncoding::U8Frames, {0, 3, 6}));
    buffers.push_back(bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, {0, 50, 100}));
    buffers.push_back(bdaeKeyIntegers(BdaeKeyEncoding::S16, {0, 0, 7, 100, 0, 6, 0, 100, 1}));
    buffers.push_back(bdaeKeyFloats({1, 2, 3}));
    buffers.push_back(std::vector<uint8_t>{10, 20, 30, 40, 50, 60});
    auto sampler = [](int32_t times, int32_t values, uint16_t stride) {
        BdaeAnimationSampler s;
        s.timeEncoding = times == 0 ? int32_t(BdaeTimeEncoding::U8Frames)
                                    : int32_t(BdaeTimeEncoding::S32Milliseconds);
        s.timeBuffer = times;
        s.valueBuffer = values;
        s.stride = stride;
        return s;
    };
    BdaeChannel rotation;
    rotation.name = "r";
    rotation.targets = {{"node", 5, 0, ""}};
    rotation.samplers = {sampler(0, 2, 6)};
    rotation.hasFormat = true;
    rotation.formatWord = 16 | 1;
    rotation.scale = {0.01f, 0.01f, 0.1f};
    rotation.offset = {0, 0, 0};
    BdaeChannel position;
    position.name = "p";
    position.targets = {{"node", 3, 0, ""}};
    position.samplers = {sampler(1, 3, 4)};
    position.hasDefault = true;
    position.defaultValue = bdaeKeyFloats({1, 2, 3});
    BdaeChannel texture;
    texture.name = "t";
    texture.targets = {{"material", 126, 0, ""}, {"material", 127, 0, ""}};
    texture.samplers = {sampler(0, 3, 4), sampler(1, 3, 4)};
    BdaeChannel colour;
    colour.name = "c";
    colour.targets = {{"material", 123, 0, "Tint"}};
    colour.samplers = {sampler(1, 4, 2)};
    colour.samplers[0].valueType = 1;
    colour.samplers[0].componentCount = 1;
    colour.hasDefault = true;
    colour.componentMask = 2;
    colour.componentCount = 4;
    colour.defaultValue = {1, 2, 3, 4};
    animation.channels = {rotation, position, texture, colour};
    BdaeSceneWriter writer;
    Bytes out;
    // A clip library for the clip timeline: named sub-clips with reference
    // times, out of start order.
    writeClipLibrary(writer, {{"walk", 100, 200, 150}, {"Idle", 0, 100, 0}}, 0, 200);
    if (!writeAnimation(writer, animation) || !writer.build(out)) {
        gOk = false;
    }
    seed("tracks.bdae", out);
}

// A played clip: a node tree, position channels of two nodes sharing one
// key-time table in a searchable block, a clip table with a reference time,
// an event block and the shared-key-times word.
void animatorPlayerSeeds() {
    using namespace kqtools;
    BdaeSceneWriter writer;
    BdaeNode arm;
    arm.id = "arm";
    BdaeNode hip;
    hip.id = "hip";
    hip.children = {arm};
    writeVisualScenes(writer, {{"main", "Main", {hip}, true}});
    BdaeAnimation animation;
    animation.keyData.resize(1);
    animation.keyData[0].word = 2;
    animation.keyData[0].buffers = {bdaeKeyTimes(BdaeTimeEncoding::U8Frames, {0, 10, 20}),
                                    bdaeKeyFloats({0, 1, 2, 10, 1, 2, 20, 1, 2}),
                                    bdaeKeyFloats({5, 0, 0, 6, 0, 0, 7, 0, 0})};
    for (int32_t i = 0; i < 2; ++i) {
        BdaeChannel channel;
        channel.name = i == 0 ? "hip-p" : "arm-p";
        channel.targets = {{i == 0 ? "hip" : "arm", 1, 0, ""}};
        BdaeAnimationSampler sampler;
        sampler.timeEncoding = int32_t(BdaeTimeEncoding::U8Frames);
        sampler.timeBuffer = 0;
        sampler.valueBuffer = 1 + i;
        sampler.stride = 12;
        channel.samplers = {sampler};
        animation.channels.push_back(channel);
    }
    if (!writeAnimation(writer, animation)) {
        gOk = false;
    }
    writeClipLibrary(writer, {{"walk", 0, 667, 333}, {"rest", 100, 400, 0}}, 0, 667);
    BdaeBuilder& b = writer.builder();
    b.rootU32(0x20, 1);
    b.align(8);
    const BdaeBuilder::Label events = b.here();
    writeAnimationEvents(writer, {1, {{3, {"step"}}, {15, {"land", "dust"}}}});
    b.rootRel32(0x48, events);
    Bytes out;
    if (!writer.build(out)) {
        gOk = false;
    }
    seed("clip.bdae", out);
}

}  // namespace

std::span<const Target> engineAnimationSeeds() {
    static const Target targets[] = {
        {"fuzz_animation_tracks", animationTrackSeeds},
        {"fuzz_animator_player", animatorPlayerSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
