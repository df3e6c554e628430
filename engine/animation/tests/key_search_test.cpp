// Key search by time: the encodings of key times, the rules that decide
// interpolation, the cursor search and the key cache.
#include <climits>
#include <cmath>

#include "track_test_support.h"

namespace vertix::collada::test {
namespace {

// Checks how a time in milliseconds is turned into a key index and a fraction towards the next
// key, and how sampling uses the pair. The tests write small channels with AnimationSource, load
// them and query them through view() and times(). The full search is pinned down first by a table
// of cases; the cursor search is then held against it, and the cache is altered by hand to show
// when a search is skipped. Sampling comes last, with values whose interpolation is easy to
// compute.
struct SearchCase {
    const char* what;
    BdaeTimeEncoding encoding;
    std::vector<int32_t> stored;
    int32_t interpolation;
    float time;
    int32_t key;
    bool between;
    float fraction;  // NAN: left untouched
};

class KeySearch : public TrackFileTest {};

TEST_F(KeySearch, FindsTheKeyAndFractionOfEveryEncoding) {
    // NAN marks the rows where the search must not write the fraction; it never compares equal to
    // itself, so the loop below tests it with isnan.
    const float untouched = NAN;
    // Stored frames are thirtieths of a second: 0, 3, 6 mean 0, 100, 200 ms, so 150 ms lies at key
    // 1 with fraction 0.5. Frame 1 rounds to 33 ms, so 33.2 ms already yields key 1. With a
    // repeated time the later key counts: 150 ms in 0, 100, 100, 300 gives key 2 and 50 / 200 =
    // 0.25. Before the first key the fraction is 0, or untouched if the first two keys coincide.
    // The last row spans more than a signed 32-bit difference can hold.
    const std::vector<SearchCase> cases = {
        {"frames 0 3 6, between keys 1 and 2",
         BdaeTimeEncoding::U8Frames,
         {0, 3, 6},
         1,
         150.0f,
         1,
         true,
         0.5f},
        {"exact key", BdaeTimeEncoding::U8Frames, {0, 3, 6}, 1, 100.0f, 1, false, untouched},
        {"just before key 2", BdaeTimeEncoding::U8Frames, {0, 3, 6}, 1, 199.9f, 1, true, 0.999f},
        {"after the last key",
         BdaeTimeEncoding::U8Frames,
         {0, 3, 6},
         1,
         250.0f,
         2,
         false,
         untouched},
        {"first key exactly", BdaeTimeEncoding::U8Frames, {0, 3, 6}, 1, 0.0f, 0, false, untouched},
        {"before the first key: key 0, fraction clamped to 0",
         BdaeTimeEncoding::U8Frames,
         {2, 3, 6},
         1,
         10.0f,
         0,
         false,
         0.0f},
        {"rounded key time reached: next key",
         BdaeTimeEncoding::U8Frames,
         {0, 1},
         1,
         33.2f,
         1,
         false,
         1.0f},
        {"no interpolation allowed",
         BdaeTimeEncoding::U8Frames,
         {0, 3, 6},
         0,
         150.0f,
         1,
         false,
         untouched},
        {"signed 16-bit frames", BdaeTimeEncoding::S16Frames, {-3, 3}, 1, 0.0f, 0, true, 0.5f},
        {"unsigned 16-bit frames",
         BdaeTimeEncoding::U16Frames,
         {0, 60000},
         1,
         1000000.0f,
         0,
         true,
         0.5f},
        {"milliseconds, repeated key time",
         BdaeTimeEncoding::S32Milliseconds,
         {0, 100, 100, 300},
         1,
         150.0f,
         2,
         true,
         0.25f},
        {"two keys of the same millisecond",
         BdaeTimeEncoding::S32Milliseconds,
         {100, 100, 200},
         1,
         50.0f,
         0,
         false,
         untouched},
        {"one key", BdaeTimeEncoding::S32Milliseconds, {100}, 1, 500.0f, 0, false, untouched},
        {"keys as far apart as 32 bits allow",
         BdaeTimeEncoding::S32Milliseconds,
         {INT32_MIN, INT32_MAX},
         1,
         0.0f,
         0,
         true,
         0.5f},
    };
    // Each case becomes one channel of a single file, added in table order, so the case index i
    // also serves as the track index below. The sample values are all 1 because only the key times
    // matter here.
    AnimationSource source;
    for (const SearchCase& c : cases) {
        std::vector<float> values(c.stored.size(), 1.0f);
        source.channel(37, c.encoding, c.stored, bytesOf(values), 4).samplers[0].interpolation =
            c.interpolation;
    }
    load(source.animation);
    for (size_t i = 0; i < cases.size(); ++i) {
        const SearchCase& c = cases[i];
        SCOPED_TRACE(c.what);
        // Neither start value is a possible answer, so a missing write to key shows up, as does an
        // unwanted write to fraction.
        int32_t key = -7;
        float fraction = 42.0f;
        const bool between =
            locateKey(view(int32_t(i)), 0, times(int32_t(i)), key, fraction, c.time);
        EXPECT_EQ(between, c.between);
        EXPECT_EQ(key, c.key);
        if (std::isnan(c.fraction)) {
            EXPECT_EQ(fraction, 42.0f);
        } else {
            EXPECT_NEAR(fraction, c.fraction, 1e-4f);
        }
    }
}

TEST_F(KeySearch, ThirtiethsOfASecondRoundToWholeMilliseconds) {
    AnimationSource source;
    source.channel(37, BdaeTimeEncoding::U16Frames, {0, 1, 2, 3, 30, 255},
                   bytesOf(std::vector<float>(6)), 4);
    load(source.animation);
    const SKeyBuffer buffer = times(0);
    // Rounded to nearest, not cut off: frame 1 is 33.33 and gives 33, frame 2 is 66.67 and gives
    // 67, frame 255 gives exactly 8500.
    const int32_t expected[] = {0, 33, 67, 100, 1000, 8500};
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(keyTimeMilliseconds(kTimeU16Frames, buffer, k), expected[k]) << k;
    }
    EXPECT_EQ(keyTimeCount(kTimeU16Frames, buffer), 6);
    // The count follows from the buffer's bytes and the encoding passed in: six 16-bit times are
    // 12 bytes, hence 12 times when read as 8-bit. An encoding that is not known counts as 0 keys.
    EXPECT_EQ(keyTimeCount(kTimeU8Frames, buffer), 12);
    EXPECT_EQ(keyTimeCount(9, buffer), 0);
}

TEST_F(KeySearch, CursorSearchAnswersWhatTheFullSearchAnswers) {
    AnimationSource source;
    source.channel(37, BdaeTimeEncoding::S32Milliseconds, {0, 40, 40, 90, 200, 210, 400},
                   bytesOf(std::vector<float>(7)), 4);
    load(source.animation);
    // Runs from before the first key to 446, past the last one at 400, and hits the repeated time
    // 40 exactly (-30 + 10 * 7).
    for (float t = -30.0f; t <= 450.0f; t += 7.0f) {
        int32_t key = 0;
        float fraction = 0.0f;
        const bool between = locateKey(view(0), 0, times(0), key, fraction, t);
        // Valid cursors are 0 to 6; the loop goes beyond both ends because a stale or wild cursor
        // may cost time but must not change the answer.
        for (int32_t cursor = -2; cursor <= 9; ++cursor) {
            int32_t hinted = -5;
            float hintedFraction = 0.0f;
            const bool hintedBetween =
                locateKeyFromCursor(view(0), 0, times(0), hinted, hintedFraction, cursor, t);
            ASSERT_EQ(hinted, key) << "t " << t << " cursor " << cursor;
            ASSERT_EQ(hintedBetween, between);
            // The fraction is compared only between keys, since otherwise the search may leave it
            // unwritten. The comparison is exact, so both searches must compute it alike.
            if (between) {
                ASSERT_EQ(hintedFraction, fraction);
            }
        }
    }
}

TEST_F(KeySearch, EnabledCacheSkipsTheSearchForTheSameTime) {
    AnimationSource source;
    source.channel(37, BdaeTimeEncoding::U8Frames, {0, 3, 6}, bytesOf(std::vector<float>(3)), 4);
    load(source.animation);
    SKeyCache cache;
    cache.enabled = 1;
    // Differs from the first time asked, so the first call has to search and fill the cache.
    cache.lastTime = -1.0f;
    int32_t key = 0;
    float fraction = 0.0f;
    EXPECT_TRUE(locateKey(view(0, &cache), 0, times(0), key, fraction, 150.0f));
    EXPECT_EQ(cache.keyIndex, 1);
    EXPECT_EQ(cache.interpolating, 1);
    EXPECT_FLOAT_EQ(cache.lastTime, 150.0f);

    // The same time again answers the cache, whatever it holds.
    cache.keyIndex = 2;
    // Key 2 is wrong for 150 ms, where a search finds key 1; getting 2 back proves that no search
    // took place.
    EXPECT_TRUE(locateKey(view(0, &cache), 0, times(0), key, fraction, 150.0f));
    EXPECT_EQ(key, 2);

    // Another time searches again.
    EXPECT_FALSE(locateKey(view(0, &cache), 0, times(0), key, fraction, 250.0f));
    // The altered cache held 2 as well, so this alone proves little; the false result and the
    // cleared interpolating flag show that 250 ms, past the last key at 200, was searched.
    EXPECT_EQ(key, 2);
    EXPECT_EQ(cache.interpolating, 0);

    // A zeroed cache is ignored and left alone.
    SKeyCache off;
    // No valid index for three keys, so it would stand out if the disabled cache were used.
    off.keyIndex = 5;
    EXPECT_TRUE(locateKey(view(0, &off), 0, times(0), key, fraction, 150.0f));
    EXPECT_EQ(key, 1);
    EXPECT_EQ(off.keyIndex, 5);
}

TEST_F(KeySearch, SamplingInterpolatesOnlyWhenTheCallerAllows) {
    AnimationSource source;
    source.channel(37, BdaeTimeEncoding::U8Frames, {0, 3, 6},
                   bytesOf(std::vector<float>{10.0f, 20.0f, 40.0f}), 4);
    load(source.animation);
    const IAnimationTrackHandler* handler = bound(0);
    ASSERT_NE(handler, nullptr);
    float out = 0.0f;
    // Keys lie at 0, 100 and 200 ms, so 150 ms gives 20 + 0.5 * (40 - 20) = 30. Without
    // interpolation the value of key 1, 20, is held, and past the end the last value stays.
    handler->sample(view(0), &out, true, 150.0f);
    EXPECT_FLOAT_EQ(out, 30.0f);
    handler->sample(view(0), &out, false, 150.0f);
    EXPECT_FLOAT_EQ(out, 20.0f);
    handler->sample(view(0), &out, true, 1000.0f);
    EXPECT_FLOAT_EQ(out, 40.0f);

    int32_t cursor = 0;
    // The cursor is both hint and result: it enters as 0 and leaves as the key found, ready for
    // the next call.
    handler->sampleFromCursor(view(0), &out, &cursor, true, 150.0f);
    EXPECT_FLOAT_EQ(out, 30.0f);
    EXPECT_EQ(cursor, 1);
    handler->sampleFromCursor(view(0), &out, &cursor, true, 5000.0f);
    EXPECT_EQ(cursor, 2);

    float target = 0.0f;
    // Samples and writes to the target in one call: halfway between keys 0 and 1, 10 + 0.5 * (20 -
    // 10) = 15.
    handler->sampleAndApply(view(0), &target, nullptr, true, 50.0f);
    EXPECT_FLOAT_EQ(target, 15.0f);
}

}  // namespace
}  // namespace vertix::collada::test
