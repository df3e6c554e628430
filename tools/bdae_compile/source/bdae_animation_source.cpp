#include "bdae_animation_source.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/bdae_animation.h"

namespace kqtools::source {

namespace {

// A source is reviewed text: this many keys or channels are a mistake.
constexpr size_t kMaxAnimationItems = 65535;

// Target types of the engine's track handlers.
constexpr int32_t kPosition = 1;
constexpr int32_t kRotation = 5;
// One angle per key about the channel's axis: of the codes 6 to 9 that
// share the angle handlers, 9 is the one the engine binds to a node.
constexpr int32_t kAxisAngle = 9;
constexpr int32_t kScale = 10;
constexpr int32_t kMaterialParameter = 123;
// Sampler value type: 32-bit floats.
constexpr int32_t kFloatValues = 6;

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The id kinds of the source language (as bdae_source.cpp defines them).
constexpr const char* kNodeKind = "node";
constexpr const char* kMaterialKind = "material";

struct ChannelSource {
    uint32_t type = 0;
    std::string target;
    std::string parameter;
    int32_t interpolation = 1;
    // Floats per key.
    size_t components = 0;
    // Axis of an angle channel (normalised).
    float axis[3] = {0.0f, 0.0f, 0.0f};
    std::vector<int32_t> times;
    std::vector<float> values;
};

const char* typeWord(uint32_t type) {
    switch (type) {
        case kPosition:
            return "position";
        case kRotation:
            return "rotation";
        case kAxisAngle:
            return "axis_angle";
        case kScale:
            return "scale";
        default:
            return "material";
    }
}

bool normalise(float* v, size_t n) {
    double length = 0.0;
    for (size_t i = 0; i < n; ++i) {
        length += double(v[i]) * double(v[i]);
    }
    length = std::sqrt(length);
    if (!(length > 1e-6)) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        v[i] = float(double(v[i]) / length);
    }
    return true;
}

bool key(Reader& r, const Element& e, ChannelSource& channel) {
    Scope scope(r, e);
    int32_t time = 0;
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!r.allowAttributes(e, {"time", "value"}) || !r.noText(e) || !r.noChildren(e) ||
        !r.integer(e, "time", time, true) ||
        !r.numbers(e, "value", value, channel.components, true)) {
        return false;
    }
    if (!channel.times.empty() && time <= channel.times.back()) {
        return r.fail("key times must increase (" + std::to_string(time) + " after " +
                      std::to_string(channel.times.back()) + ")");
    }
    if (channel.type == kRotation && !normalise(value, 4)) {
        return r.fail("a rotation key needs a quaternion of non-zero length");
    }
    if (channel.type == kAxisAngle) {
        value[0] *= kDegreesToRadians;
    }
    channel.times.push_back(time);
    channel.values.insert(channel.values.end(), value, value + channel.components);
    return true;
}

bool channel(Reader& r, const Element& e, ChannelSource& out) {
    Scope scope(r, e);
    ChannelSource channel;
    uint32_t interpolation = 1;
    if (!r.allowAttributes(
            e, {"target", "type", "axis", "parameter", "components", "interpolation"}) ||
        !r.noText(e) ||
        !r.keyword(e, "type",
                   {{"position", kPosition},
                    {"rotation", kRotation},
                    {"axis_angle", kAxisAngle},
                    {"scale", kScale},
                    {"material", kMaterialParameter}},
                   channel.type, true) ||
        !r.keyword(e, "interpolation", {{"step", 0}, {"linear", 1}}, interpolation, false)) {
        return false;
    }
    channel.interpolation = int32_t(interpolation);
    const bool material = channel.type == kMaterialParameter;
    if (!r.reference(e, "target", material ? kMaterialKind : kNodeKind, channel.target, true)) {
        return false;
    }
    // An attribute the channel's type does not read is refused: a mistyped
    // channel would otherwise drop it silently.
    if (channel.type == kAxisAngle) {
        if (!r.numbers(e, "axis", channel.axis, 3, true)) {
            return false;
        }
        if (!normalise(channel.axis, 3)) {
            return r.fail("\"axis\" needs a direction of non-zero length");
        }
    } else if (e.attribute("axis") != nullptr) {
        return r.fail("\"axis\" belongs to an axis_angle channel");
    }
    if (material) {
        int32_t components = 1;
        if (!r.name(e, "parameter", channel.parameter, true) ||
            !r.integer(e, "components", components, false)) {
            return false;
        }
        if (components < 1 || components > 4) {
            return r.fail("\"components\" must be 1 to 4");
        }
        channel.components = size_t(components);
    } else if (e.attribute("parameter") != nullptr || e.attribute("components") != nullptr) {
        return r.fail("\"parameter\" and \"components\" belong to a material channel");
    } else {
        channel.components = channel.type == kRotation ? 4 : channel.type == kAxisAngle ? 1 : 3;
    }
    for (const Element& child : e.children) {
        if (child.name != "key") {
            return r.unknownElement(child);
        }
        if (channel.times.size() >= kMaxAnimationItems) {
            return r.fail("too many keys in one channel");
        }
        if (!key(r, child, channel)) {
            return false;
        }
    }
    if (channel.times.empty()) {
        return r.fail("a channel needs at least one <key>");
    }
    out = std::move(channel);
    return true;
}

std::vector<uint8_t> floatBytes(const float* values, size_t count) {
    std::vector<uint8_t> bytes(count * sizeof(float));
    if (count != 0) {
        std::memcpy(bytes.data(), values, bytes.size());
    }
    return bytes;
}

// The channel record with its sampler; its keys become two buffers of the
// key-data block.
BdaeChannel toChannel(const ChannelSource& source, size_t index, BdaeKeyData& keys) {
    BdaeChannel out;
    out.name = source.target + "-" + typeWord(source.type) + "-" + std::to_string(index);
    BdaeChannelTarget target;
    target.name = source.target;
    target.type = int32_t(source.type);
    target.parameterName = source.parameter;
    out.targets.push_back(target);

    BdaeAnimationSampler sampler;
    sampler.interpolation = source.interpolation;
    sampler.timeEncoding = int32_t(BdaeTimeEncoding::S32Milliseconds);
    sampler.timeBuffer = int32_t(keys.buffers.size());
    keys.buffers.push_back(bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, source.times));
    sampler.valueType = kFloatValues;
    sampler.componentCount = int32_t(source.components);
    sampler.valueBuffer = int32_t(keys.buffers.size());
    keys.buffers.push_back(floatBytes(source.values.data(), source.values.size()));
    sampler.stride = uint16_t(source.components * sizeof(float));
    out.samplers.push_back(sampler);

    if (source.type == kAxisAngle) {
        // The angle's axis is the channel's default value.
        out.hasDefault = true;
        out.componentCount = 3;
        out.defaultValue = floatBytes(source.axis, 3);
    }
    return out;
}

}  // namespace

bool parseAnimation(Reader& reader, const Element& element, BdaeScene& scene) {
    Scope scope(reader, element);
    if (!reader.allowAttributes(element, {}) || !reader.noText(element)) {
        return false;
    }
    std::vector<ChannelSource> channels;
    for (const Element& child : element.children) {
        if (child.name != "channel") {
            return reader.unknownElement(child);
        }
        if (scene.animation.channels.size() + channels.size() >= kMaxAnimationItems) {
            return reader.fail("too many animation channels");
        }
        if (!channel(reader, child, channels.emplace_back())) {
            return false;
        }
    }
    BdaeAnimation& animation = scene.animation;
    if (animation.keyData.empty()) {
        animation.keyData.emplace_back();
    }
    for (const ChannelSource& source : channels) {
        animation.channels.push_back(
            toChannel(source, animation.channels.size(), animation.keyData.front()));
    }
    return true;
}

void finishAnimation(BdaeScene& scene) {
    if (scene.hasClipLibrary || scene.animation.channels.empty()) {
        return;
    }
    int32_t start = std::numeric_limits<int32_t>::max();
    int32_t end = std::numeric_limits<int32_t>::min();
    const BdaeKeyData& keys = scene.animation.keyData.front();
    for (const BdaeChannel& channel : scene.animation.channels) {
        const std::vector<uint8_t>& times = keys.buffers[size_t(channel.samplers[0].timeBuffer)];
        int32_t first;
        int32_t last;
        std::memcpy(&first, times.data(), sizeof first);
        std::memcpy(&last, times.data() + times.size() - sizeof last, sizeof last);
        start = first < start ? first : start;
        end = last > end ? last : end;
    }
    scene.hasClipLibrary = true;
    scene.timelineStart = start;
    scene.timelineEnd = end;
    // The block is looked up by the time played: it starts with the timeline.
    scene.animation.keyData.front().key = start;
}

}  // namespace kqtools::source
