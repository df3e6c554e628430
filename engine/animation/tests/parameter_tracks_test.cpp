// Parameter tracks (cameras, lights, morph weights, emitter properties,
// material parameters, constraint weights) and the handlers of their own:
// the generic float, visibility and texture-transform handlers.
#include <cmath>

#include "track_test_support.h"
#include "vertix/core/matrix4.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/weighted_constraints.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace vertix::collada::test {
namespace {

class ParameterTracks : public TrackFileTest {};

// A material whose renderer declares the parameters, in this order.
Ref<video::CMaterial> materialWith(const std::vector<uint8_t>& types) {
    // Takes the value types in order; a type's position in the list becomes the parameter id that
    // the tests pass in their arguments.
    std::vector<video::STechnique> techniques(1);
    Ref<video::CMaterialRenderer> renderer(
        new video::CMaterialRenderer(techniques, std::vector<uint8_t>(types.size(), 255), nullptr));
    std::vector<video::SShaderParameterDef> defs;
    uint32_t offset = 0;
    // There are four names, so types may hold at most four entries.
    const char* names[] = {"First", "Second", "Third", "Fourth"};
    for (size_t i = 0; i < types.size(); ++i) {
        video::SShaderParameterDef d;
        d.name = names[i];
        d.valueType = types[i];
        d.arraySize = 1;
        d.offset = offset;
        // Rounds each element up to a multiple of 16 bytes so that every parameter starts on such
        // a boundary: a 4-byte element advances the offset by 16, a 64-byte one by 64.
        offset += (video::getShaderParameterElementSize(types[i]) + 15u) & ~15u;
        defs.push_back(d);
    }
    renderer->setParameterDefinitions(std::move(defs));
    return Ref<video::CMaterial>(new video::CMaterial(renderer, 0));
}

TEST_F(ParameterTracks, MaterialParametersAndTextureTransformsReachTheMaterial) {
    AnimationSource source;
    BdaeChannel& colour = source.channel(123, BdaeTimeEncoding::S32Milliseconds, {0},
                                         std::vector<uint8_t>{10, 20, 30}, 3);
    // Type 123 is used with bytes here and with floats just below, so the sampler has to say which
    // it holds: value type 1 goes with the byte keys.
    colour.samplers[0].valueType = 1;
    colour.samplers[0].componentCount = 3;
    BdaeChannel& y = source.channel(123, BdaeTimeEncoding::S32Milliseconds, {0},
                                    bytesOf(std::vector<float>{7.0f}), 4);
    // The key drives y alone. The default supplies x, z and w, so the material should receive (1,
    // 7, 3, 4).
    setDefault(y, bytesOf(std::vector<float>{1, 2, 3, 4}), 2, 4);
    source.channel(126, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{90.0f}),
                   4);
    load(source.animation);

    // This order has to match the parameter ids 0, 1 and 2 set below, and each type has to suit
    // what its channel writes: a colour, four floats and a matrix.
    Ref<video::CMaterial> material =
        materialWith({video::ESPVT_COLOR, video::ESPVT_FLOAT4, video::ESPVT_FLOAT4X4});
    SMaterialParameterArgument first;
    first.parameterId = 0;
    SMaterialParameterArgument second;
    second.parameterId = 1;
    SMaterialParameterArgument third;
    third.parameterId = 2;

    bound(0)->sampleAndApply(view(0), material.get(), &first, true, 0.0f);
    video::SColor c;
    ASSERT_TRUE(material->getParameter(0, 0, c));
    // The track stores three bytes; alpha is filled in as 255.
    EXPECT_EQ(c.color, video::SColor(10, 20, 30, 255).color);
    // Reading back from a material is not provided for this track: the buffer has to keep its
    // contents.
    uint8_t untouched[3] = {1, 2, 3};
    bound(0)->getTargetValue(material.get(), &first, untouched);
    EXPECT_EQ(untouched[0], 1);

    bound(1)->sampleAndApply(view(1), material.get(), &second, true, 0.0f);
    core::vector4d<float> v;
    ASSERT_TRUE(material->getParameter(1, 0, v));
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 7.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    EXPECT_FLOAT_EQ(v.w, 4.0f);

    bound(2)->sampleAndApply(view(2), material.get(), &third, true, 0.0f);
    core::CMatrix4<float> m;
    ASSERT_TRUE(material->getParameter(2, 0, m));
    // Entry 2 is the rotation in degrees. The channel animates nothing else, so the other entries
    // take their neutral values, 0 for the first two and 1 for the last two.
    const float value[5] = {0, 0, 90, 1, 1};
    // Exact equality works because the same five numbers go through the same function on both
    // sides.
    EXPECT_EQ(m, textureTransformMatrix(value));
    EXPECT_FLOAT_EQ(m[1], 1.0f);
}

TEST_F(ParameterTracks, ByteValuesBlendAndInterpolateAsUnsignedNumbers) {
    AnimationSource source;
    // 19: light colour, three bytes, all stored.
    source.channel(19, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                   std::vector<uint8_t>{10, 0, 255, 20, 0, 255}, 3);
    // 123 bytes, one component (green) of a four-byte colour.
    BdaeChannel& green = source.channel(123, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                        std::vector<uint8_t>{20, 10}, 1);
    green.samplers[0].valueType = 1;
    green.samplers[0].componentCount = 1;
    // The key replaces the second byte; the other three come from here in both keys, so
    // interpolation must leave them at 1, 3 and 4.
    setDefault(green, std::vector<uint8_t>{1, 2, 3, 4}, 2, 4);
    load(source.animation);

    const IAnimationTrackHandler* colour = bound(0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->getValueSize(), 3);
    EXPECT_EQ(colour->getComponentType(), 0u);
    uint8_t out[4] = {};
    const uint8_t reds[6] = {200, 0, 0, 100, 0, 0};
    const float half[2] = {0.5f, 0.5f}, ones[2] = {1.0f, 1.0f};
    // 200 * 0.5 + 100 * 0.5 = 150. Read as a signed byte, 200 would be -56 and the blend would
    // give 22.
    colour->blend(reds, half, 2, out);
    EXPECT_EQ(out[0], 150);
    colour->blend(reds, ones, 2, out);
    // The sum wraps instead of stopping at 255, so callers need weights adding up to no more than
    // 1 to stay in range.
    EXPECT_EQ(out[0], 44);  // 300, low 8 bits

    colour->interpolateKeys(view(0), 0, 1, out, 0.55f);
    EXPECT_EQ(out[0], 15);  // 15.5 truncated
    EXPECT_EQ(out[2], 255);

    const IAnimationTrackHandler* one = bound(1);
    ASSERT_NE(one, nullptr);
    // The value is the whole four-byte colour although a key stores one byte, so output buffers
    // have to be sized by getValueSize and not by the key's stride.
    EXPECT_EQ(one->getValueSize(), 4);
    one->interpolateKeys(view(1), 0, 1, out, 0.5f);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 15);  // 20 + (10 - 20) * 0.5
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 4);

    const uint8_t pair[6] = {10, 20, 30, 5, 25, 30};
    colour->getDelta(pair, out);
    // 5 - 10 = -5 is stored as 251. Adding it to 10 in byte arithmetic wraps back to 5, so nothing
    // is lost.
    EXPECT_EQ(out[0], 251);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 0);
}

// One channel per property, each sampled into its own kind of target. The target is passed without
// a common type, so every channel must be paired with the object its handler expects.
TEST_F(ParameterTracks, LightsCamerasAndConstraintsReceiveTheirValues) {
    AnimationSource source;
    source.channel(19, BdaeTimeEncoding::S32Milliseconds, {0}, std::vector<uint8_t>{255, 128, 0},
                   3);
    source.channel(22, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{2.5f}),
                   4);
    source.channel(25, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{1.5f}),
                   4);
    source.channel(14, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                   bytesOf(std::vector<float>{0.5f, 1.5f}), 4);
    source.channel(17, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{500.0f}),
                   4);
    source.channel(129, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{0.25f}),
                   4);
    load(source.animation);

    Ref<video::CLight> light = video::CLight::create();
    bound(0)->sampleAndApply(view(0), light.get(), nullptr, true, 0.0f);
    EXPECT_FLOAT_EQ(light->diffuse.r, 1.0f);
    // Bytes become fractions of 255 on the way into the light. Alpha is not stored in the track
    // and ends up as 1.
    EXPECT_FLOAT_EQ(light->diffuse.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(light->diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(light->diffuse.a, 1.0f);
    uint8_t back[3] = {};
    bound(0)->getTargetValue(light.get(), nullptr, back);
    EXPECT_EQ(back[0], 255);
    // 128 goes through 128 / 255 as a float and has to come back as 128; a conversion that fell
    // slightly short and truncated would give 127.
    EXPECT_EQ(back[1], 128);
    EXPECT_EQ(back[2], 0);

    bound(1)->sampleAndApply(view(1), light.get(), nullptr, true, 0.0f);
    bound(2)->sampleAndApply(view(2), light.get(), nullptr, true, 0.0f);
    EXPECT_FLOAT_EQ(light->intensity, 2.5f);
    EXPECT_FLOAT_EQ(light->aspectRatio, 1.5f);

    Ref<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(0, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1)));
    bound(3)->sampleAndApply(view(3), camera.get(), nullptr, true, 50.0f);
    bound(4)->sampleAndApply(view(4), camera.get(), nullptr, true, 0.0f);
    // Time 50 lies half-way between the keys 0.5 and 1.5.
    EXPECT_FLOAT_EQ(camera->getFovy(), 1.0f);
    EXPECT_FLOAT_EQ(camera->getZFar(), 500.0f);
    float fovy = 0.0f;
    bound(3)->getTargetValue(camera.get(), nullptr, &fovy);
    EXPECT_FLOAT_EQ(fovy, 1.0f);
    // Both tracks hold a single float, yet they need separate handlers because each writes a
    // different camera property.
    EXPECT_NE(bound(3), bound(4));

    Ref<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(0));
    Ref<scene::CEmptySceneNode> other(new scene::CEmptySceneNode(1));
    // The weight starts at 1, so the 0.25 read below can only have come from the track. Slot 1 has
    // to agree with the index in the argument.
    scene::setConstraintTarget(node.get(), 1, other.get(), 1.0f, true);
    const SConstraintArgument index{1};
    bound(5)->sampleAndApply(view(5), node.get(), &index, true, 0.0f);
    EXPECT_FLOAT_EQ(scene::getConstraintWeight(node.get(), 1), 0.25f);
    float weight = 0.0f;
    bound(5)->getTargetValue(node.get(), &index, &weight);
    EXPECT_FLOAT_EQ(weight, 0.25f);
    // Constraints are reached through free functions that take the node, so both nodes are
    // forgotten while their references are still held, leaving no entry behind for a node that is
    // gone.
    scene::forgetConstraintNode(node.get());
    scene::forgetConstraintNode(other.get());
}

TEST_F(ParameterTracks, MorphWeightsWriteOnlyChangedWeightsInRange) {
    AnimationSource source;
    source.channel(18, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{0.75f}),
                   4);
    load(source.animation);
    const IAnimationTrackHandler* handler = bound(0);
    ASSERT_NE(handler, nullptr);

    // The weight sits next to another member so that consecutive weights are sizeof(Entry) apart.
    // A handler that stepped by sizeof(float) would hit the wrong memory.
    struct Entry {
        void* mesh;
        float weight;
    };
    // Entry 2 already holds the track's value of 0.75, for the unchanged case; entry 1 differs
    // from it, for the changed one.
    Entry entries[3] = {{nullptr, 1.0f}, {nullptr, 0.0f}, {nullptr, 0.75f}};
    uint64_t dirty = 0;
    // Describes the weights by the address of the first, the distance in bytes, the count, and the
    // mask to mark when one changes.
    SMorphWeightTarget target{&entries[0].weight, sizeof(Entry), 3, &dirty};

    // Index 3 is the first one past the three weights; it has to be ignored without marking
    // anything.
    const SMorphWeightArgument outOfRange{3};
    handler->getKeyValueAndApply(view(0), 0, &target, &outOfRange);
    EXPECT_EQ(dirty, 0u);

    const SMorphWeightArgument same{2};
    handler->sampleAndApply(view(0), &target, &same, true, 0.0f);
    EXPECT_EQ(dirty, 0u) << "an unchanged weight does not morph again";

    const SMorphWeightArgument first{1};
    handler->sampleAndApply(view(0), &target, &first, true, 0.0f);
    EXPECT_FLOAT_EQ(entries[1].weight, 0.75f);
    // One changed weight sets all 64 bits, not just the bit of its own index.
    EXPECT_EQ(dirty, ~uint64_t(0));
    // The neighbour keeps its value, which shows that the stride and index led to the right entry.
    EXPECT_FLOAT_EQ(entries[0].weight, 1.0f);

    float back = -1.0f;
    handler->getTargetValue(&target, &first, &back);
    EXPECT_FLOAT_EQ(back, 0.75f);
}

TEST_F(ParameterTracks, EmitterPropertiesAreCopiedWhole) {
    AnimationSource source;
    // 98: y of four floats; the others from the default value.
    BdaeChannel& y = source.channel(98, BdaeTimeEncoding::S32Milliseconds, {0},
                                    bytesOf(std::vector<float>{7.0f}), 4);
    // The default supplies x, z and w, and the key supplies y, so the property becomes (1, 7, 3,
    // 4).
    setDefault(y, bytesOf(std::vector<float>{1, 2, 3, 4}));
    // 42: x of three floats.
    BdaeChannel& x = source.channel(42, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                    bytesOf(std::vector<float>{10, 20}), 4);
    setDefault(x, bytesOf(std::vector<float>{5, 6, 7}));
    // 85: five floats.
    source.channel(85, BdaeTimeEncoding::S32Milliseconds, {0},
                   bytesOf(std::vector<float>{1, 2, 3, 4, 5}), 20);
    load(source.animation);

    // The target is a bare array of floats. The nines would remain wherever the handler failed to
    // write, so this checks that the components from the default are copied too.
    float property[4] = {9, 9, 9, 9};
    bound(0)->sampleAndApply(view(0), property, nullptr, true, 0.0f);
    const float want[4] = {1, 7, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(property[i], want[i]) << i;
    }
    float three[3] = {0, 0, 0};
    bound(1)->sampleAndApply(view(1), three, nullptr, true, 50.0f);
    // Only x is interpolated, 10 + (20 - 10) * 0.5 = 15; the other two are the default's 6 and 7.
    EXPECT_FLOAT_EQ(three[0], 15.0f);
    EXPECT_FLOAT_EQ(three[1], 6.0f);
    EXPECT_FLOAT_EQ(three[2], 7.0f);
    float read[3] = {};
    bound(1)->getTargetValue(three, nullptr, read);
    EXPECT_FLOAT_EQ(read[0], 15.0f);

    // Masked relative values of five floats: the fifth follows values[0]
    // (mode 2) or values[2] (other modes) whatever the axis modes say.
    const float values[20] = {1, 1, 1, 1, 10, 0, 0, 0, 0, 20, 5, 5, 5, 5, 30, 0, 0, 0, 0, 40};
    // The values above are four groups of five floats, with 10, 20, 30 and 40 as their fifth
    // entries. The -1 marks the outputs that are not written.
    float out[5] = {-1, -1, -1, -1, -1};
    bound(2)->getMaskedRelativeValue(values, 2, 0xFF, out);
    // Under 0xFF the axis mode is 3 and the output is left alone, while the fifth float is still
    // written, from the first group.
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[4], 10.0f);
    // Here axis 0 has mode 1 and sums both differences, and axis 1 has mode 0 and copies from the
    // third group.
    bound(2)->getMaskedRelativeValue(values, 3, 0x01, out);
    EXPECT_FLOAT_EQ(out[0], 6.0f);  // (1 - 0) + (5 - 0)
    EXPECT_FLOAT_EQ(out[1], 5.0f);
    EXPECT_FLOAT_EQ(out[4], 30.0f);
    // getRelativeValue with mode 3 reads two values.
    bound(2)->getRelativeValue(values, 3, out);
    // 10 - 20 = -10. Using both pairs, as the masked call did for axis 0, would give (10 - 20) +
    // (30 - 40) = -20.
    EXPECT_FLOAT_EQ(out[4], -10.0f);

    float blended[5] = {};
    const float w1[1] = {0.25f};
    bound(2)->blend(values, w1, 1, blended);
    // A single value is returned unscaled: its weight of 0.25 is not applied.
    EXPECT_FLOAT_EQ(blended[4], 10.0f);
}

TEST_F(ParameterTracks, GenericFloatAndVisibility) {
    AnimationSource source;
    // A node is visible once the key's value reaches 1, so 0.5 and 0.99 both hide it.
    source.channel(29, BdaeTimeEncoding::S32Milliseconds, {0, 100, 200},
                   bytesOf(std::vector<float>{0.5f, 1.0f, 0.99f}), 4);
    load(source.animation);
    const IAnimationTrackHandler* visibility = bound(0);
    ASSERT_NE(visibility, nullptr);
    Ref<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(0));
    visibility->sampleAndApply(view(0), node.get(), nullptr, true, 0.0f);
    EXPECT_FALSE(node->isVisible());
    // Between keys the earlier one is held. Interpolating half-way from 1.0 to 0.99 would give
    // 0.995 and hide the node.
    visibility->sampleAndApply(view(0), node.get(), nullptr, true, 150.0f);
    EXPECT_TRUE(node->isVisible());
    // Past the last key, at 200, the last value of 0.99 stays in force.
    visibility->sampleAndApply(view(0), node.get(), nullptr, true, 250.0f);
    EXPECT_FALSE(node->isVisible());

    const int32_t values[2] = {1, 0};
    // The weighted sum is 1 with either set of weights, yet the results differ: a value of 0 hides
    // the node as soon as its weight is not zero, and is ignored at weight 0.
    const float kept[2] = {1.0f, 0.0f}, hidden[2] = {1.0f, 0.5f};
    visibility->blendAndApply(values, kept, 2, node.get(), nullptr);
    EXPECT_TRUE(node->isVisible());
    visibility->blendAndApply(values, hidden, 2, node.get(), nullptr);
    EXPECT_FALSE(node->isVisible());
    uint8_t out[4] = {7, 7, 7, 7};
    visibility->getTargetValue(node.get(), nullptr, out);
    EXPECT_EQ(out[0], 0);
    // The value read back is a single byte, although blendAndApply takes 32-bit integers; the
    // remaining bytes keep their 7.
    EXPECT_EQ(out[1], 7);

    AnimationSource generic;
    generic.channel(37, BdaeTimeEncoding::S32Milliseconds, {0}, bytesOf(std::vector<float>{1}), 4);
    // From here bound(0) refers to the newly loaded animation and no longer to the visibility
    // track.
    load(generic.animation, "generic.bdae");
    const IAnimationTrackHandler* f = bound(0);
    const float numbers[2] = {2.0f, 4.0f};
    const float half[2] = {0.5f, 0.5f}, ones[2] = {1.0f, 1.0f};
    float result = 0.0f;
    f->blend(numbers, half, 2, &result);
    EXPECT_FLOAT_EQ(result, 3.0f);
    f->blend(numbers, ones, 2, &result);
    // The weights add up to 2 and the sum is not divided by them: 2 + 4 = 6.
    EXPECT_FLOAT_EQ(result, 6.0f);
    f->getDelta(numbers, &result);
    EXPECT_FLOAT_EQ(result, 2.0f);
}

TEST_F(ParameterTracks, TextureTransformSamplesEachComponentByItsOwnKeys) {
    AnimationSource source;
    BdaeChannel& channel = source.channel(126, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                          bytesOf(std::vector<float>{0.0f, 90.0f}), 4);
    // A second sampler: scale u (127) with keys of its own times.
    kqtools::BdaeAnimationSampler scaleU = channel.samplers[0];
    // The copy keeps the first sampler's other settings and gets buffers of its own, with keys at
    // 0 and 200 instead of 0 and 100.
    scaleU.timeBuffer =
        source.buffer(kqtools::bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, {0, 200}));
    scaleU.valueBuffer = source.buffer(bytesOf(std::vector<float>{1.0f, 3.0f}));
    BdaeChannel& again = source.animation.channels.back();
    again.samplers.push_back(scaleU);
    // Samplers and targets are matched by position, so this target has to be added together with
    // its sampler.
    again.targets.push_back({"target", 127, 0, ""});
    load(source.animation);
    const IAnimationTrackHandler* handler = bound(0);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getValueSize(), 20);

    float out[5] = {};
    int32_t cursor = 0;
    handler->sampleFromCursor(view(0), out, &cursor, true, 50.0f);
    // At time 50 the rotation is half-way to 90, giving 45, but scale u is a quarter of the way
    // from 1 to 3, giving 1.5. Using the first sampler's times for both would give 2.
    const float want[5] = {0, 0, 45, 1.5f, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(out[i], want[i]) << i;
    }
    handler->getKeyValue(view(0), 1, out);
    EXPECT_FLOAT_EQ(out[2], 90.0f);
    // The key index applies to each sampler on its own: key 1 is the rotation at time 100 together
    // with the scale at time 200.
    EXPECT_FLOAT_EQ(out[3], 3.0f);

    const float neutral[5] = {0, 0, 0, 1, 1};
    const core::CMatrix4<float> identity = textureTransformMatrix(neutral);
    EXPECT_TRUE(identity.isIdentity());
    const float quarter[5] = {0, 0, 90, 1, 1};
    const core::CMatrix4<float> turned = textureTransformMatrix(quarter);
    // 3.141596 is slightly more than pi, so the angle passes a right angle by about 1.7e-6 and the
    // cosine is a tiny negative number, not 0. The 1e-9 tolerance pins that constant down; a
    // closer value of pi would fail.
    EXPECT_NEAR(turned[0], std::cos(90.0f / 180.0f * 3.141596f), 1e-9f);
    EXPECT_LT(turned[0], 0.0f);
    EXPECT_FLOAT_EQ(turned[1], 1.0f);
    EXPECT_FLOAT_EQ(turned[4], -1.0f);

    // Blending leaves the caller's values as they were.
    float values[10] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    const float w[2] = {0.5f, 0.5f};
    handler->blend(values, w, 2, out);
    EXPECT_FLOAT_EQ(out[0], 1.5f);
    // The inputs are the same as for the first component, but the scale comes out 1 above the
    // weighted sum of 1.5.
    EXPECT_FLOAT_EQ(out[3], 2.5f);
    EXPECT_FLOAT_EQ(values[0], 1.0f);
}

}  // namespace
}  // namespace vertix::collada::test
