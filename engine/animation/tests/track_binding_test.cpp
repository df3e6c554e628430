// Which handler a channel gets (dispatch by target type, encoding and
// material-parameter layout), binding at preparation, and the channels of
// damaged files that preparation refuses.
#include <map>

#include "track_test_support.h"

namespace vertix::collada::test {
namespace {

// One row describes one channel and the handler expected for it. The defaults give a sampler of
// one float with neither a format nor a default record, so a row spells out just what differs from
// that.
struct DispatchRow {
    const char* what;
    int32_t type;
    int32_t formatWord;  // -1: no format record
    int32_t valueType = 6;
    int32_t componentCount = 1;
    // The mask selects components by bit, the lowest bit being the first: 4 is z alone, 8 is w
    // alone, 15 is all four.
    int32_t defaultMask = -1;  // -1: no default record
    int32_t defaultComponents = 0;
    int valueSize = 0;  // 0: no handler
};

class TrackDispatch : public TrackFileTest {};

TEST_F(TrackDispatch, ChoosesByTargetTypeEncodingAndParameterLayout) {
    // The last number is the size in bytes of what the handler puts out, not of a stored key.
    // Quantised positions still give 12, three-value rotations give 16 like four-value ones, and a
    // single material component gives the whole parameter: z of three is 12, not 4.
    const std::vector<DispatchRow> rows = {
        {"position, no format", 1, -1, 6, 1, -1, 0, 12},
        {"position, u24", 1, 2, 6, 1, -1, 0, 12},
        {"position, code 5", 1, 5, 6, 1, -1, 0, 0},
        {"rotation xyz float", 5, 16 | 3, 6, 1, -1, 0, 16},
        {"rotation xyz code 4", 5, 16 | 4, 6, 1, -1, 0, 0},
        {"rotation xyzw code 3", 5, 3, 6, 1, -1, 0, 16},
        {"rotation, no format", 5, -1, 6, 1, -1, 0, 16},
        {"material z of three", 123, -1, 6, 1, 4, 3, 12},
        {"material mask 3 of three: all", 123, -1, 6, 1, 3, 3, 12},
        {"material five components", 123, -1, 6, 1, 1, 5, 0},
        {"material w of three", 123, -1, 6, 1, 8, 3, 0},
        {"material float, no default", 123, -1, 6, 1, -1, 0, 4},
        {"material two floats", 123, -1, 6, 2, -1, 0, 8},
        {"material byte, one-component parameter", 123, -1, 1, 1, 1, 1, 0},
        {"material byte mask 15 of four", 123, -1, 1, 1, 15, 4, 4},
        {"material three bytes", 123, -1, 1, 3, -1, 0, 3},
        {"material value type 2", 123, -1, 2, 1, -1, 0, 0},
        {"code 91", 91, -1, 6, 1, -1, 0, 4},
        {"code 26", 26, -1, 6, 1, -1, 0, 0},
        {"code 30", 30, -1, 6, 1, -1, 0, 0},
        {"code 108", 108, -1, 6, 1, -1, 0, 0},
        {"code 37", 37, -1, 6, 1, -1, 0, 4},
        {"code 107", 107, -1, 6, 1, -1, 0, 4},
        {"code 41", 41, -1, 6, 1, -1, 0, 12},
        {"code 102", 102, -1, 6, 1, -1, 0, 12},
        {"code 19", 19, -1, 6, 1, -1, 0, 3},
        {"code 21", 21, -1, 6, 1, -1, 0, 3},
        {"code 96", 96, -1, 6, 1, -1, 0, 16},
        {"code 130", 130, -1, 6, 1, -1, 0, 0},
    };
    AnimationSource source;
    for (const DispatchRow& row : rows) {
        // One key of 16 bytes is large enough for the widest row, so the key data is sound for
        // every channel and a null handler can only come from the choice itself.
        BdaeChannel& channel = source.channel(row.type, BdaeTimeEncoding::S32Milliseconds, {0},
                                              std::vector<uint8_t>(16), 16);
        channel.samplers[0].valueType = row.valueType;
        channel.samplers[0].componentCount = row.componentCount;
        if (row.formatWord >= 0) {
            // Quantised keys are refused at preparation when scale and offset are absent, so the
            // row gets neutral ones: scale 1, offset 0.
            setFormat(channel, uint32_t(row.formatWord), {1, 1, 1, 1}, {0, 0, 0, 0});
        }
        if (row.defaultMask >= 0) {
            setDefault(channel, std::vector<uint8_t>(16), row.defaultMask, row.defaultComponents);
        }
    }
    load(source.animation);
    // Keyed by the row's text, so the texts must stay unique. The lookups below must repeat them
    // exactly, because operator[] on an unknown name inserts a null handler instead of failing.
    std::map<std::string, const IAnimationTrackHandler*> byName;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const IAnimationTrackHandler* handler = bound(int32_t(i));
        // Preparation must keep the same handler that a direct lookup gives, null included. This
        // holds here because no channel is damaged; a refused channel can have a handler by type
        // and still be unbound.
        EXPECT_EQ(handler, getAnimationTrackHandler(db_.getChannel(int32_t(i))));
        if (rows[i].valueSize == 0) {
            EXPECT_EQ(handler, nullptr);
        } else {
            ASSERT_NE(handler, nullptr);
            EXPECT_EQ(handler->getValueSize(), rows[i].valueSize);
        }
        byName[rows[i].what] = handler;
    }
    // Equal sizes do not mean equal handlers. Both give 12 bytes, but the stored keys are decoded
    // differently.
    EXPECT_NE(byName["position, no format"], byName["position, u24"]);
    // A rotation without a format record is read as four floats, which is the same as giving code
    // 3 explicitly.
    EXPECT_EQ(byName["rotation xyzw code 3"], byName["rotation, no format"]);
    EXPECT_NE(byName["rotation xyz float"], byName["rotation, no format"]);
    EXPECT_EQ(byName["material byte mask 15 of four"], byName["code 91"]);
    // Mask 4 of three needs the one-component handler that fills the rest from the defaults. Mask
    // 3 is not a single bit and takes the handler for the whole parameter, though both put out 12
    // bytes.
    EXPECT_NE(byName["material z of three"], byName["material mask 3 of three: all"]);
    EXPECT_EQ(byName["code 37"], byName["code 107"]);
    EXPECT_EQ(byName["code 41"], byName["code 102"]);
    EXPECT_EQ(byName["code 19"], byName["code 21"]);
    EXPECT_EQ(getAnimationTrackHandler(nullptr), nullptr);
    // Rows without a handler are an ordinary result of the lookup and leave no line at this log
    // level.
    EXPECT_TRUE(linesAt(3).empty());
}

TEST_F(TrackDispatch, OneComponentMaterialHandlerKeepsTheDefaults) {
    AnimationSource source;
    BdaeChannel& channel = source.channel(123, BdaeTimeEncoding::S32Milliseconds, {0},
                                          bytesOf(std::vector<float>{7.0f}), 4);
    // Mask 2 is bit 1, the second component. The key 7 replaces the default 2 there and the other
    // three come from the default record: (1, 2, 3, 4) becomes (1, 7, 3, 4).
    setDefault(channel, bytesOf(std::vector<float>{1, 2, 3, 4}), 2, 4);
    load(source.animation);
    float out[4] = {};
    bound(0)->getKeyValue(view(0), 0, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 7.0f);
    EXPECT_FLOAT_EQ(out[2], 3.0f);
    EXPECT_FLOAT_EQ(out[3], 4.0f);
}

TEST(AnimationWriter, RefusesChannelsWithoutOneTargetPerSampler) {
    AnimationSource source;
    BdaeChannel& channel = source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0},
                                          bytesOf(std::vector<float>(3)), 12);
    // Two samplers now face one target.
    channel.samplers.push_back(channel.samplers[0]);
    kqtools::BdaeSceneWriter writer;
    std::string error;
    EXPECT_FALSE(kqtools::writeAnimation(writer, source.animation, &error));
    EXPECT_NE(error.find("one target per sampler"), std::string::npos);
    // With both lists empty the counts agree again at 0, so this checks that a channel without any
    // sampler is refused too. Only the result is tested, since the error string may still hold the
    // first message.
    source.animation.channels[0].samplers.clear();
    source.animation.channels[0].targets.clear();
    EXPECT_FALSE(kqtools::writeAnimation(writer, source.animation, &error));
}

TEST_F(TrackDispatch, OverlappingTargetTypes) {
    EXPECT_TRUE(trackTargetsOverlap(1, 4));
    EXPECT_TRUE(trackTargetsOverlap(9, 5));
    EXPECT_TRUE(trackTargetsOverlap(124, 128));
    // A type overlaps itself, but only when it is a known one: the pair of -1 below is equal as
    // well and does not overlap.
    EXPECT_TRUE(trackTargetsOverlap(29, 29));
    EXPECT_FALSE(trackTargetsOverlap(4, 5));
    EXPECT_FALSE(trackTargetsOverlap(13, 14));
    EXPECT_FALSE(trackTargetsOverlap(112, 113));
    EXPECT_FALSE(trackTargetsOverlap(0, 130));
    EXPECT_FALSE(trackTargetsOverlap(-1, -1));
}

// A damaged channel among sound ones: preparation refuses it alone.
struct DamageRow {
    const char* what;
    // Gets the source as well as the channel, because some kinds of damage need another buffer
    // added to the key data.
    void (*damage)(AnimationSource&, BdaeChannel&);
    const char* message;
};

class DamagedTracks : public TrackFileTest {};

TEST_F(DamagedTracks, PreparationRefusesChannelsWhoseKeysLeaveTheirBuffers) {
    // Each row starts from three 4-byte keys in a 12-byte buffer. A stride of 8 puts the last key
    // at bytes 16 to 20, and a value offset of 4 pushes it past the end too.
    const std::vector<DamageRow> rows = {
        {"stride past the value buffer",
         [](AnimationSource&, BdaeChannel& c) { c.samplers[0].stride = 8; },
         "keys run past their value buffer"},
        {"offset of key 0 past the buffer",
         [](AnimationSource&, BdaeChannel& c) { c.samplers[0].valueOffset = 4; },
         "keys run past their value buffer"},
        {"more key times than values",
         [](AnimationSource& s, BdaeChannel& c) {
             // Five times ask for five values: at stride 4 the last would end at byte 20 of 12.
             c.samplers[0].timeBuffer = s.buffer(
                 kqtools::bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, {0, 1, 2, 3, 4}));
         },
         "keys run past their value buffer"},
        {"key-time buffer index past the table",
         [](AnimationSource&, BdaeChannel& c) { c.samplers[0].timeBuffer = 4000; },
         "key-time buffer outside the key data"},
        {"negative key-value buffer index",
         [](AnimationSource&, BdaeChannel& c) { c.samplers[0].valueBuffer = -1; },
         "key-value buffer outside the key data"},
        {"empty key-time buffer",
         [](AnimationSource& s, BdaeChannel& c) { c.samplers[0].timeBuffer = s.buffer({}); },
         "empty key-time buffer"},
        {"unknown key-time encoding",
         [](AnimationSource&, BdaeChannel& c) { c.samplers[0].timeEncoding = 9; },
         "unknown key-time encoding"},
        {"single axis without a default value",
         [](AnimationSource&, BdaeChannel& c) { c.targets[0].type = 3; }, "need a default value"},
        {"quantised keys without scale and offset",
         [](AnimationSource&, BdaeChannel& c) {
             c.targets[0].type = 1;
             // The empty lists are the damage: the format names a quantised encoding but brings no
             // scale or offset to decode it with.
             setFormat(c, 1, {}, {});
         },
         "quantised keys without scale and offset"},
        {"second texture sampler short of keys",
         [](AnimationSource& s, BdaeChannel& c) {
             c.targets[0].type = 124;
             kqtools::BdaeAnimationSampler second = c.samplers[0];
             // The copied sampler still uses the three key times, but its own value buffer holds a
             // single float, so key 1 is already outside.
             second.valueBuffer = s.buffer(bytesOf(std::vector<float>{1.0f}));
             c.samplers.push_back(second);
             // Each added sampler needs its own target, or the writer refuses the animation before
             // preparation ever sees it.
             c.targets.push_back({"target", 125, 0, ""});
         },
         "keys run past their value buffer"},
        {"texture sampler with fewer keys than sampler 0",
         [](AnimationSource& s, BdaeChannel& c) {
             c.targets[0].type = 124;
             kqtools::BdaeAnimationSampler second = c.samplers[0];
             // Taken alone this sampler is consistent, with one time and one value. It is refused
             // because sampler 0 has three keys and the second sampler's values must cover those
             // as well.
             second.timeBuffer =
                 s.buffer(kqtools::bdaeKeyTimes(BdaeTimeEncoding::S32Milliseconds, {0}));
             second.valueBuffer = s.buffer(bytesOf(std::vector<float>{1.0f}));
             c.samplers.push_back(second);
             c.targets.push_back({"target", 125, 0, ""});
         },
         "keys run past their value buffer"},
    };
    AnimationSource source;
    // Channel 0 is sound; then one damaged channel per row.
    source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0, 100, 200},
                   bytesOf(std::vector<float>(9, 1.0f)), 12);
    for (const DamageRow& row : rows) {
        // The sound base that each row damages. Row i becomes channel i + 1, as channel 0 is the
        // sound one.
        BdaeChannel& channel = source.channel(37, BdaeTimeEncoding::S32Milliseconds, {0, 100, 200},
                                              bytesOf(std::vector<float>{1, 2, 3}), 4);
        row.damage(source, channel);
    }
    load(source.animation);
    // One refused channel must not take its neighbours with it.
    EXPECT_NE(bound(0), nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(bound(int32_t(i + 1)), nullptr);
        // The " of [" closes the number, so that channel 1 is not found in the line of channel 10
        // or 11.
        EXPECT_TRUE(logged("Animation channel " + std::to_string(i + 1) + " of [")) << i;
        EXPECT_TRUE(logged(rows[i].message));
    }
}

// Preparation writes each channel's handler into the channel after checking
// it: a record that shares those bytes must be refused, since what was
// checked is not what is read later.
TEST_F(DamagedTracks, RecordsOverTheHandlerSlotAreRefused) {
    AnimationSource source;
    BdaeChannel& channel = source.channel(124, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                          bytesOf(std::vector<float>{0.25f, 0.5f}), 4);
    setDefault(channel, bytesOf(std::vector<float>{0, 0, 0, 1, 1}));
    kqtools::BdaeSceneWriter writer;
    std::string error;
    ASSERT_TRUE(kqtools::writeAnimation(writer, source.animation, &error)) << error;
    std::vector<uint8_t> bytes = build(writer);
    uint64_t rootAt;
    std::memcpy(&rootAt, &bytes[kBinaryRootField], 8);
    // Reads a signed 32-bit offset. Offsets in the file count from the field that holds them, so
    // following one means adding its value to its own position.
    auto word = [&](size_t at) {
        int32_t value;
        std::memcpy(&value, &bytes[at], 4);
        return value;
    };
    // The channel table's offset field lies 4 bytes into its root entry. Following it leads to the
    // first channel, the only one here.
    const size_t tableField = size_t(rootAt) + kRootChannels + 4;
    const size_t ch = tableField + size_t(word(tableField));
    // The default record moved so that its value offset is the handler slot,
    // which still names the sound default value when preparation checks it.
    const size_t record = ch + kChannelDefault + size_t(word(ch + kChannelDefault));
    const size_t value = record + kDefaultValue + size_t(word(record + kDefaultValue));
    // Placed so that the record's value field falls exactly on the slot: movedRecord +
    // kDefaultValue equals ch + kChannelHandlerSlot.
    const size_t movedRecord = ch + kChannelHandlerSlot - kDefaultValue;
    // Both offsets are recomputed from their new fields. The subtraction is signed because a
    // target may lie before its field, where size_t would wrap.
    const int32_t toRecord = int32_t(int64_t(movedRecord) - int64_t(ch + kChannelDefault));
    const int32_t toValue = int32_t(int64_t(value) - int64_t(ch + kChannelHandlerSlot));
    std::memcpy(&bytes[ch + kChannelDefault], &toRecord, 4);
    // The slot is 8 bytes and the offset 4, so the rest is cleared before the offset is written
    // into its first half.
    std::memset(&bytes[ch + kChannelHandlerSlot], 0, 8);
    std::memcpy(&bytes[ch + kChannelHandlerSlot], &toValue, 4);
    fileSystem_->add("slot.bdae", bytes);
    // The patched bytes are loaded by hand, since load() would write the animation afresh and lose
    // the change.
    file_ = manager_->load("slot.bdae", kLoadDefault);
    ASSERT_TRUE(file_);
    db_ = CColladaDatabase(file_.get());
    EXPECT_EQ(bound(0), nullptr);
    EXPECT_TRUE(logged("overlap the channels' handler slots"));
}

TEST_F(DamagedTracks, AnEmptyKeyBufferNeverGivesIndexMinusOne) {
    AnimationSource source;
    // No key times and no values: the writer accepts this, so it is left to preparation to refuse
    // it.
    source.channel(37, BdaeTimeEncoding::S32Milliseconds, {}, {}, 4);
    load(source.animation);
    EXPECT_EQ(bound(0), nullptr);
    EXPECT_TRUE(logged("empty key-time buffer"));

    // Called anyway (as code that ignores the refusal would): nothing is
    // found, nothing is read and the outputs stay as they were.
    int32_t key = 3;
    // Start values that a lookup would be unlikely to produce by itself, so an unwanted write to
    // the key shows up.
    float fraction = 0.5f;
    EXPECT_FALSE(locateKey(view(0), 0, times(0), key, fraction, 10.0f));
    EXPECT_EQ(key, 3);
    int32_t cursor = 0;
    EXPECT_FALSE(locateKeyFromCursor(view(0), 0, times(0), key, fraction, cursor, 10.0f));
    EXPECT_EQ(key, 3);
    // The lookup goes by type and encoding and does not look at the keys, so it still finds a
    // handler although the channel was left unbound.
    const IAnimationTrackHandler* handler = getAnimationTrackHandler(db_.getChannel(0));
    ASSERT_NE(handler, nullptr);
    float out = 9.0f;
    handler->sample(view(0), &out, true, 10.0f);
    handler->sampleFromCursor(view(0), &out, &cursor, true, 10.0f);
    EXPECT_EQ(out, 9.0f);
    // The cursor must not move to -1 either, as a later call would start from it.
    EXPECT_EQ(cursor, 0);
}

// Calls the check directly with a block of key data and its size, the way it is needed when the
// data arrives after the channel was prepared.
TEST_F(DamagedTracks, KeyDataLoadedLaterIsCheckedTheSameWay) {
    AnimationSource source;
    source.channel(37, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                   bytesOf(std::vector<float>{1, 2}), 4);
    load(source.animation);
    const IAnimationTrackHandler* handler = bound(0);
    ASSERT_NE(handler, nullptr);
    const uint8_t* data = keyData();
    std::string why;
    const STable blocks = db_.getAnimationBlockTable();
    uint32_t size;
    // The full size comes from the block's own descriptor in the file. It is copied out because
    // the record is just bytes, with no promise of alignment for a uint32_t.
    std::memcpy(&size,
                blocks.at(0) + kAnimationBlockDescriptor + offsetof(SOnDemandBlock, unpackedSize),
                4);
    EXPECT_TRUE(checkChannelKeyData(db_.getChannel(0), handler, data, size, &why)) << why;
    // The same block cut short loses the buffers it held.
    EXPECT_FALSE(checkChannelKeyData(db_.getChannel(0), handler, data, 16, &why));
    // Absent data is refused even when the size given with it is the right one.
    EXPECT_FALSE(checkChannelKeyData(db_.getChannel(0), handler, nullptr, size, &why));
}

}  // namespace
}  // namespace vertix::collada::test
