// Writer of the animation records: channels, targets, samplers, default and
// format records, key-data blocks in the image.
#include "kqtools/bdae_animation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kqtools {

namespace {

// Packs key values into little-endian byte buffers and writes a scene's animation records through
// the shared scene writer. The packing functions turn numbers into byte vectors of the kind
// `BdaeKeyData::buffers` holds. `writeAnimation` checks the channels first, then lays out the
// channel table, the records each entry refers to, the key-data blocks and last the table of those
// blocks. Labels made up front let the channel table refer forward, while the block table refers
// back to blocks already placed.
void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

// Byte offsets in the root directory. The channel table takes two words, its count at 0x40 and its
// rel at 0x44; the block table takes one rel, its count standing in the header it points to.
constexpr uint32_t kRootChannelTable = 0x40;
constexpr uint32_t kRootBlockTable = 0x4C;
constexpr uint32_t kRootFlags = 0x50;

}  // namespace

// Values arrive already in the units of the encoding; nothing is scaled or range-checked here.
// Each is cut to its low bits, so 300 as U8Frames becomes 44, and -1 as S16Frames becomes FF FF.
std::vector<uint8_t> bdaeKeyTimes(BdaeTimeEncoding encoding, const std::vector<int32_t>& stored) {
    std::vector<uint8_t> out;
    for (int32_t value : stored) {
        switch (encoding) {
            case BdaeTimeEncoding::U8Frames:
                out.push_back(uint8_t(value));
                break;
            case BdaeTimeEncoding::S16Frames:
            case BdaeTimeEncoding::U16Frames:
                put16(out, uint32_t(value));
                break;
            case BdaeTimeEncoding::S32Milliseconds:
                put32(out, uint32_t(value));
                break;
        }
    }
    return out;
}

// Integers are narrowed to the low bytes of the chosen width, low byte first: 0x012345 as U24
// gives 45 23 01.
std::vector<uint8_t> bdaeKeyIntegers(BdaeKeyEncoding encoding, const std::vector<int32_t>& stored) {
    std::vector<uint8_t> out;
    for (int32_t value : stored) {
        switch (encoding) {
            case BdaeKeyEncoding::S8:
                out.push_back(uint8_t(value));
                break;
            case BdaeKeyEncoding::S16:
                put16(out, uint32_t(value));
                break;
            case BdaeKeyEncoding::U24:
                put16(out, uint32_t(value) & 0xFFFFu);
                out.push_back(uint8_t(uint32_t(value) >> 16));
                break;
            case BdaeKeyEncoding::F32: {
                // The number is converted, not its bits copied: 3 becomes 3.0f, stored as 00 00 40
                // 40. Integers beyond 2^24 in magnitude may be rounded.
                const float f = float(value);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                put32(out, bits);
                break;
            }
        }
    }
    return out;
}

std::vector<uint8_t> bdaeKeyFloats(const std::vector<float>& values) {
    std::vector<uint8_t> out;
    for (float f : values) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put32(out, bits);
    }
    return out;
}

// The channel check runs before the first write, so a false return leaves the builder as it was. A
// scene without channels or without key data leaves the matching root words untouched.
bool writeAnimation(BdaeSceneWriter& writer, const BdaeAnimation& animation, std::string* error) {
    BdaeBuilder& b = writer.builder();
    using Label = BdaeBuilder::Label;
    for (const BdaeChannel& channel : animation.channels) {
        if (channel.targets.size() != channel.samplers.size() || channel.samplers.empty()) {
            if (error != nullptr) {
                *error = "channel " + channel.name + ": one target per sampler, at least one";
            }
            return false;
        }
    }
    // The order of the members must match the braced list below, which fills them by position.
    struct ChannelLabels {
        Label samplers, targets, defaults, defaultValue, format, scale, offset;
    };
    std::vector<ChannelLabels> labels;
    for (const BdaeChannel& channel : animation.channels) {
        // An absent part gets kNoLabel, which `rel32` writes as 0. A label made here must be bound
        // below under the same condition, since `build` fails on an unbound one.
        labels.push_back(
            {b.newLabel(), b.newLabel(), channel.hasDefault ? b.newLabel() : BdaeBuilder::kNoLabel,
             channel.hasDefault && !channel.defaultValue.empty() ? b.newLabel()
                                                                 : BdaeBuilder::kNoLabel,
             channel.hasFormat ? b.newLabel() : BdaeBuilder::kNoLabel,
             channel.hasFormat && !channel.scale.empty() ? b.newLabel() : BdaeBuilder::kNoLabel,
             channel.hasFormat && !channel.offset.empty() ? b.newLabel() : BdaeBuilder::kNoLabel});
    }

    // The channel table.
    b.align(8);
    const Label table = animation.channels.empty() ? BdaeBuilder::kNoLabel : b.here();
    for (size_t i = 0; i < animation.channels.size(); ++i) {
        const BdaeChannel& channel = animation.channels[i];
        const ChannelLabels& l = labels[i];
        b.stringPointer(channel.name);
        b.zeros(4);
        b.rel32(l.samplers);
        // This single count serves both the samplers and the targets, which is why their numbers
        // must agree.
        b.i32(int32_t(channel.samplers.size()));
        b.rel32(l.targets);
        b.zeros(8);
        b.rel32(l.defaults);
        b.rel32(l.format);
    }
    if (!animation.channels.empty()) {
        writer.setTable(kRootChannelTable, uint32_t(animation.channels.size()), table);
    }

    // Their records.
    for (size_t i = 0; i < animation.channels.size(); ++i) {
        const BdaeChannel& channel = animation.channels[i];
        const ChannelLabels& l = labels[i];
        // Targets hold 8-byte pointer fields, and the preceding channel's default value or format
        // floats may end off an 8-byte boundary.
        b.align(8);
        b.bind(l.targets);
        for (const BdaeChannelTarget& target : channel.targets) {
            b.stringPointer(target.name);
            b.i32(target.type);
            b.zeros(4);
            // Both branches fill 8 bytes, so a target is 24 bytes whatever its type and the next
            // one's name pointer stays aligned.
            if (target.type == 123) {
                b.stringPointer(target.parameterName);
            } else {
                b.u8(target.subIndex);
                b.zeros(7);
            }
        }
        // No padding is needed: 24-byte targets from an 8-byte boundary end on one. Each sampler
        // then takes 32 bytes, seven words and two 16-bit fields.
        b.bind(l.samplers);
        for (const BdaeAnimationSampler& sampler : channel.samplers) {
            b.i32(sampler.interpolation);
            b.i32(sampler.timeEncoding);
            b.zeros(4);
            b.i32(sampler.timeBuffer);
            b.i32(sampler.valueType);
            b.i32(sampler.componentCount);
            b.i32(sampler.valueBuffer);
            b.u16(sampler.valueOffset);
            b.u16(sampler.stride);
        }
        if (channel.hasDefault) {
            b.bind(l.defaults);
            b.i32(channel.componentMask);
            b.i32(channel.componentCount);
            b.rel32(l.defaultValue);
            if (!channel.defaultValue.empty()) {
                b.align(4);
                b.bind(l.defaultValue);
                b.bytes(channel.defaultValue.data(), channel.defaultValue.size());
            }
        }
        if (channel.hasFormat) {
            // The default value can have any byte length; after 3 bytes, for example, one byte of
            // padding precedes the format record.
            b.align(4);
            b.bind(l.format);
            b.u32(channel.formatWord);
            b.rel32(l.scale);
            b.rel32(l.offset);
            if (!channel.scale.empty()) {
                b.bind(l.scale);
                for (float f : channel.scale) {
                    b.f32(f);
                }
            }
            if (!channel.offset.empty()) {
                b.bind(l.offset);
                for (float f : channel.offset) {
                    b.f32(f);
                }
            }
        }
    }

    // Key-data blocks and the animation-block table.
    std::vector<std::pair<Label, uint32_t>> blocks;
    for (const BdaeKeyData& data : animation.keyData) {
        b.align(8);
        // Measured after the alignment, so the padding before a block is not counted in its size.
        const size_t start = b.size();
        const Label block = b.here();
        const Label bufferTable = b.newLabel();
        b.u32(data.word);
        // The table follows this field directly, so the stored offset is 4, even for a block with
        // no buffers.
        b.rel32(bufferTable);
        b.bind(bufferTable);
        std::vector<Label> bufferLabels;
        for (const std::vector<uint8_t>& buffer : data.buffers) {
            // An empty buffer still takes an entry, with size 0 and rel 0, so the buffers after it
            // keep their index.
            bufferLabels.push_back(buffer.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
            b.i32(int32_t(buffer.size()));
            b.rel32(bufferLabels.back());
        }
        for (size_t i = 0; i < data.buffers.size(); ++i) {
            if (data.buffers[i].empty()) {
                continue;
            }
            b.align(4);
            b.bind(bufferLabels[i]);
            b.bytes(data.buffers[i].data(), data.buffers[i].size());
        }
        // The closing padding belongs to the block size. One 6-byte buffer gives 8 bytes of
        // header, 8 of entry and 6 of data, 22 in all, recorded as 24.
        b.align(4);
        blocks.emplace_back(block, uint32_t(b.size() - start));
    }
    if (!blocks.empty()) {
        b.align(8);
        const Label header = b.here();
        const Label entries = b.newLabel();
        b.u32(uint32_t(blocks.size()));
        b.rel32(entries);
        b.bind(entries);
        // Each key-data item added exactly one block above, so index i names the same item in both
        // lists. Entries are 40 bytes: two times and a 32-byte descriptor.
        for (size_t i = 0; i < blocks.size(); ++i) {
            b.i32(animation.keyData[i].key);
            // The block's end time: it lasts until the next block's key, the
            // last one to the end of the timeline. A player keeps the chunk of
            // a block while its time lies within these bounds; an end before
            // the time made it look the block up anew every frame.
            const int64_t end = i + 1 < blocks.size()
                                    ? int64_t{animation.keyData[i + 1].key} - 1
                                    : int64_t{INT32_MAX};
            // Keys are taken in the order given and not sorted, so ranges join up only when they
            // ascend: keys 0 and 1000 give the first block 0 to 999. Two equal keys of 1000 would
            // give an end of 999, which the maximum raises to 1000. The 64-bit type keeps the
            // subtraction from overflowing at the lowest key.
            b.i32(int32_t(std::max<int64_t>(end, animation.keyData[i].key)));
            // Descriptor: use count, relocation count, state, padding; then
            // in place of the file offset a signed 64-bit offset from that
            // field to the block (the blocks precede this table, so the high
            // word is all ones); unpacked size, packed size, data (null: set
            // when the file is prepared).
            b.i32(0);
            b.u16(0);
            b.u8(0);
            b.u8(0);
            // With the block 200 bytes before this field, the low word is 0xFFFFFF38, and together
            // with the next word it reads as -200 in 64 bits.
            b.rel32(blocks[i].first);
            b.u32(0xFFFFFFFFu);
            b.u32(blocks[i].second);
            b.u32(0);
            b.zeros(8);
        }
        b.rootRel32(kRootBlockTable, header);
        b.rootU32(kRootFlags, 0);
    }
    return true;
}

}  // namespace kqtools
