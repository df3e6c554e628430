// Track masks (word layout, set/invert/intersect over partial words) and the
// track-callback table's mask of active callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vertix/animation/track_mask.h"

namespace vertix::collada::test {
namespace {

// Tracks whose target records are 24-byte records with a type at 8.
class FakeTracks : public ITrackSource {
public:
    // Sizes the records first, which zero-fills them, then writes each type at byte 8 of its
    // record: track 2 has its type at 2 x 24 + 8 = 56.
    explicit FakeTracks(std::vector<int32_t> types) : records_(types.size() * 24) {
        for (size_t i = 0; i < types.size(); ++i) {
            std::memcpy(&records_[i * 24 + 8], &types[i], 4);
        }
        count_ = int32_t(types.size());
    }
    // Gives every track type 1; the mask tests depend only on the count. The parentheses matter,
    // since braces would make a list of two numbers.
    static Ref<FakeTracks> ofCount(int32_t count) {
        return Ref<FakeTracks>(new FakeTracks(std::vector<int32_t>(size_t(count), 1)));
    }
    int32_t getTrackCount() const override { return count_; }
    // The records are never resized, so an address stays valid and can identify a track for as
    // long as this object lives.
    const uint8_t* getTrackTargetAt(int32_t i) const override {
        return records_.data() + size_t(i) * 24;
    }

private:
    std::vector<uint8_t> records_;
    int32_t count_ = 0;
};

// Allocates the words at once, because a mask has to have them before its bits can be used.
Ref<CTrackMask> maskOf(ITrackSource* source) {
    Ref<CTrackMask> mask(new CTrackMask(source));
    mask->allocateWords();
    return mask;
}

TEST(TrackMask, WordsAndPartialLastWord) {
    struct Row {
        int32_t tracks;
        int32_t words;
        std::vector<uint32_t> afterSetAll;
        std::vector<uint32_t> afterInvert;
    };
    // One word per 32 tracks, rounded up, and one even for no tracks. With 70 tracks the third
    // word holds 70 - 64 = 6 bits, 0x3F. Inverting flips the unused bits of a partial word too,
    // which gives 0xFFFFFFC0.
    const Row rows[] = {
        {0, 1, {0}, {0}},
        {1, 1, {0x1}, {0xFFFFFFFE}},
        {32, 1, {0xFFFFFFFF}, {0}},
        {33, 2, {0xFFFFFFFF, 0x1}, {0, 0xFFFFFFFE}},
        {70, 3, {0xFFFFFFFF, 0xFFFFFFFF, 0x3F}, {0, 0, 0xFFFFFFC0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tracks);
        Ref<FakeTracks> tracks = FakeTracks::ofCount(row.tracks);
        Ref<CTrackMask> mask = maskOf(tracks.get());
        EXPECT_EQ(mask->wordCount(), row.words);
        EXPECT_TRUE(mask->isEmpty());
        mask->setAll();
        EXPECT_EQ(std::vector<uint32_t>(mask->getWords(), mask->getWords() + row.words),
                  row.afterSetAll);
        // With no tracks setAll has no bit to set, so the mask still counts as empty.
        EXPECT_EQ(mask->isEmpty(), row.tracks == 0);
        mask->invert();
        EXPECT_EQ(std::vector<uint32_t>(mask->getWords(), mask->getWords() + row.words),
                  row.afterInvert);
    }
}

TEST(TrackMask, CombiningMasks) {
    // Forty tracks need two words: bit 3 lies in the first, bits 35 and 36 in the second.
    Ref<FakeTracks> tracks = FakeTracks::ofCount(40);
    Ref<CTrackMask> a = maskOf(tracks.get());
    Ref<CTrackMask> b = maskOf(tracks.get());
    a->setBit(3);
    a->setBit(35);
    b->setBit(35);
    b->setBit(36);
    Ref<CTrackMask> work = maskOf(tracks.get());
    work->copyFrom(*a);
    // {3, 35} and {35, 36} share only 35.
    work->intersect(*b);
    EXPECT_FALSE(work->testBit(3));
    EXPECT_TRUE(work->testBit(35));
    EXPECT_FALSE(work->testBit(36));
    work->assign(*b);
    work->invert();
    // Keeps what is in a but not in b, which is bit 3. It also removes the bits past track 39 that
    // the inversion set.
    work->intersect(*a);
    EXPECT_TRUE(work->testBit(3));
    EXPECT_FALSE(work->testBit(35));
    work->clearBit(3);
    // Holds only if no bit beyond the last track was left over.
    EXPECT_TRUE(work->isEmpty());
}

TEST(TrackCallbacks, MaskFollowsCallbacksAndEnabledFlags) {
    // Three tracks with their own target records (types 1, 5, 1).
    Ref<FakeTracks> tracks(new FakeTracks({1, 5, 1}));
    // Only its address is used, as a callback that is not null.
    int callback = 0;
    Ref<CTrackCallbacks> callbacks(new CTrackCallbacks(tracks.get()));
    EXPECT_TRUE(callbacks->getMask()->isEmpty());

    callbacks->resetAll(&callback, false);
    EXPECT_TRUE(callbacks->getMask()->isEmpty()) << "disabled callbacks set no bit";
    EXPECT_EQ(callbacks->getCallback(1), &callback);

    // Every track is enabled but has no callback, the opposite of the case above.
    callbacks->resetAll(nullptr, true);
    const uint8_t* target = tracks->getTrackTargetAt(1);
    callbacks->setCallback(target, 5, &callback, true);
    // Only bit 1 is set: tracks 0 and 2 are enabled as well, but have no callback.
    EXPECT_EQ(callbacks->getMask()->getWords()[0], 0x2u);
    // A type that does not match the track leaves it alone.
    callbacks->setCallback(target, 1, nullptr, false);
    // Had the call with type 1 been accepted for this track of type 5, the bit would be gone.
    EXPECT_EQ(callbacks->getMask()->getWords()[0], 0x2u);
    EXPECT_TRUE(callbacks->isEnabled(1));
    // Removing the callback clears the bit even though the track stays enabled.
    callbacks->setCallback(target, 5, nullptr, true);
    EXPECT_TRUE(callbacks->getMask()->isEmpty());
}

}  // namespace
}  // namespace vertix::collada::test
