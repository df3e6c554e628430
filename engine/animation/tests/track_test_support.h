// Test support for the track handlers: channels written by the scene-file
// writer into a file, loaded through the resource-file manager (which binds
// the handlers at preparation), and track views over the loaded key data.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kqtools/bdae_animation.h"
#include "kqtools/bdae_scene_writer.h"
#include "scene_file_fixture.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_database.h"

namespace vertix::collada::test {

using kqtools::BdaeAnimation;
using kqtools::BdaeAnimationSampler;
using kqtools::BdaeChannel;
using kqtools::BdaeKeyEncoding;
using kqtools::BdaeTimeEncoding;

template <class T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    if (!out.empty()) {
        std::memcpy(out.data(), values.data(), out.size());
    }
    return out;
}

// A channel `name` of one target (`node`, `type`) and one sampler: key
// times in `timeEncoding` from buffer `timeBuffer`, key values `stride`
// bytes apart from buffer `valueBuffer`.
inline BdaeChannel singleSamplerChannel(const std::string& name, const std::string& node,
                                        int32_t type, BdaeTimeEncoding timeEncoding,
                                        int32_t timeBuffer, int32_t valueBuffer, uint16_t stride) {
    BdaeChannel channel;
    channel.name = name;
    channel.targets.push_back({node, type, 0, ""});
    BdaeAnimationSampler sampler;
    sampler.timeEncoding = int32_t(timeEncoding);
    sampler.timeBuffer = timeBuffer;
    sampler.valueBuffer = valueBuffer;
    sampler.stride = stride;
    channel.samplers.push_back(sampler);
    return channel;
}

// An animation under construction: one key-data block whose buffers are
// added as channels need them.
struct AnimationSource {
    BdaeAnimation animation;

    AnimationSource() { animation.keyData.resize(1); }

    int32_t buffer(std::vector<uint8_t> bytes) {
        animation.keyData[0].buffers.push_back(std::move(bytes));
        return int32_t(animation.keyData[0].buffers.size() - 1);
    }

    // A channel of one target and one sampler: key times in `timeEncoding`,
    // key values `stride` bytes apart.
    BdaeChannel& channel(int32_t type, BdaeTimeEncoding timeEncoding,
                         const std::vector<int32_t>& times, std::vector<uint8_t> values,
                         uint16_t stride) {
        const int32_t timeBuffer = buffer(kqtools::bdaeKeyTimes(timeEncoding, times));
        const int32_t valueBuffer = buffer(std::move(values));
        BdaeChannel channel =
            singleSamplerChannel("channel" + std::to_string(animation.channels.size()), "target",
                                 type, timeEncoding, timeBuffer, valueBuffer, stride);
        if (type == 123) {
            channel.targets[0].parameterName = "Parameter";
        }
        animation.channels.push_back(channel);
        return animation.channels.back();
    }
};

inline void setDefault(BdaeChannel& channel, std::vector<uint8_t> value, int32_t mask = 0,
                       int32_t components = 0) {
    channel.hasDefault = true;
    channel.defaultValue = std::move(value);
    channel.componentMask = mask;
    channel.componentCount = components;
}

inline void setFormat(BdaeChannel& channel, uint32_t word, std::vector<float> scale,
                      std::vector<float> offset) {
    channel.hasFormat = true;
    channel.formatWord = word;
    channel.scale = std::move(scale);
    channel.offset = std::move(offset);
}

class TrackFileTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        savedHooks_ = CBinaryResourceFileManager::getHooks();
        installTrackHandlers();
    }

    void TearDown() override {
        db_ = CColladaDatabase();
        file_.reset();
        CBinaryResourceFileManager::setHooks(savedHooks_);
        SceneFileTest::TearDown();
    }

    // Writes the animation into a file and loads it through the manager.
    void load(const BdaeAnimation& animation, const std::string& name = "anim.bdae") {
        kqtools::BdaeSceneWriter writer;
        std::string error;
        ASSERT_TRUE(kqtools::writeAnimation(writer, animation, &error)) << error;
        fileSystem_->add(name, build(writer));
        file_ = manager_->load(name.c_str(), kLoadDefault);
        ASSERT_TRUE(file_);
        db_ = CColladaDatabase(file_.get());
        ASSERT_EQ(db_.getChannelCount(), int32_t(animation.channels.size()));
    }

    // The key-data block of the loaded file (animation-block entry 0).
    const uint8_t* keyData() const {
        const STable blocks = db_.getAnimationBlockTable();
        if (blocks.count < 1) {
            return nullptr;
        }
        const uint8_t* descriptor = blocks.at(0) + kAnimationBlockDescriptor;
        const uint8_t* data;
        std::memcpy(&data, descriptor + offsetof(SOnDemandBlock, data), sizeof(data));
        return data;
    }

    STrackView view(int32_t channel, SKeyCache* cache = nullptr) const {
        return {db_.getChannel(channel), keyData(), cache};
    }

    // The handler preparation stored in the channel's slot.
    const IAnimationTrackHandler* bound(int32_t channel) const {
        const IAnimationTrackHandler* handler;
        std::memcpy(&handler, db_.getChannel(channel) + kChannelHandlerSlot, sizeof(handler));
        return handler;
    }

    SKeyBuffer times(int32_t channel, int32_t sampler = 0) const {
        const uint8_t* ch = db_.getChannel(channel);
        int32_t rel;
        std::memcpy(&rel, ch + kChannelSamplers, 4);
        const uint8_t* smp = ch + kChannelSamplers + rel + sampler * kSamplerSize;
        int32_t index;
        std::memcpy(&index, smp + kSamplerTimeBuffer, 4);
        return getKeyBuffer(keyData(), index);
    }

    bool logged(const std::string& text) {
        for (const std::string& line : linesAt(3)) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    SBinaryFileHooks savedHooks_;
    Ref<CBinaryResourceFile> file_;
    CColladaDatabase db_;
};

}  // namespace vertix::collada::test
