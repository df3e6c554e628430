#include "kqwebtools/scrambled_data.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kqwebtools/scramble_constants.h"

namespace {

using kqwebtools::ScrambledData;

const uint8_t* TextBytes(const std::string& text) {
    return reinterpret_cast<const uint8_t*>(text.data());
}

TEST(Lfsr, ZeroRegistersStayZero) {
    uint32_t first = 0, second = 0;
    EXPECT_EQ(kqwebtools::LfsrStep(first, second), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    first = 1;
    second = 0x80000000u;
    const uint32_t out = kqwebtools::LfsrStep(first, second);
    EXPECT_EQ(out, first ^ second);
    EXPECT_EQ(second & 0xFFFFFFFEu, 0u);  // shifted out at the top
}

TEST(ScrambleAlphabet, SameSeedsSameDistinctAlphabetWithoutPadding) {
    char a[64], b[64], c[64];
    kqwebtools::ScrambleAlphabet(a, 12345, -678);
    kqwebtools::ScrambleAlphabet(b, 12345, -678);
    kqwebtools::ScrambleAlphabet(c, 12346, -678);
    EXPECT_EQ(std::string(a, 64), std::string(b, 64));
    EXPECT_NE(std::string(a, 64), std::string(c, 64));
    const std::set<char> distinct(a, a + 64);
    EXPECT_EQ(distinct.size(), 64u);
    EXPECT_EQ(distinct.count('='), 0u);
    for (const char ch : distinct) {
        EXPECT_NE(std::string(kqwebtools::scramble::kBaseAlphabet).find(ch), std::string::npos);
    }
    // Zero seeds take the base order's first 64.
    char zero[64];
    kqwebtools::ScrambleAlphabet(zero, 0, 0);
    EXPECT_EQ(std::string(zero, 64), std::string(kqwebtools::scramble::kBaseAlphabet, 64));
}

TEST(ScrambledData, EncodesDecodesAndDigests) {
    ScrambledData one;
    one.Encode(TextBytes("x"), 1);
    ASSERT_EQ(one.GetText().size(), 4u);
    EXPECT_EQ(one.GetText().substr(2), "==");
    EXPECT_EQ(one.Decode(), "x");
    EXPECT_EQ(one.GetDigest(), ScrambledData::Digest(one.GetText()));
    EXPECT_EQ(one.GetDigest().size(), 64u);

    ScrambledData three;
    three.Encode(TextBytes("abc"), 3);
    EXPECT_EQ(three.GetText().size(), 4u);
    EXPECT_EQ(three.GetText().find('='), std::string::npos);
    EXPECT_EQ(three.DecodedSize(), 3u);

    const std::string secret(1000, '\x7f');
    ScrambledData first, second;
    first.Encode(TextBytes(secret), secret.size());
    second.Encode(TextBytes(secret), secret.size());
    EXPECT_TRUE(first.GetFirstSeed() != second.GetFirstSeed() ||
                first.GetSecondSeed() != second.GetSecondSeed());
    EXPECT_NE(first.GetText(), second.GetText());
    EXPECT_NE(first.GetDigest(), second.GetDigest());

    ScrambledData copy;
    copy.Set(first.GetText(), first.GetFirstSeed(), first.GetSecondSeed());
    EXPECT_EQ(copy.Decode(), secret);
    EXPECT_EQ(copy.GetDigest(), first.GetDigest());

    ScrambledData empty = first;
    empty.Encode(nullptr, 5);
    EXPECT_TRUE(empty.GetText().empty());
    EXPECT_TRUE(empty.GetDigest().empty());
    EXPECT_EQ(empty.Decode(), "");
    EXPECT_EQ(empty.DecodedSize(), 0u);
    EXPECT_NE(empty.GetFirstSeed(), first.GetFirstSeed());  // the seeds still advance
    EXPECT_EQ(ScrambledData::Digest(""), "");
}

TEST(ScrambledData, ConcurrentEncodesGetDistinctSeeds) {
    std::vector<std::pair<int32_t, int32_t>> seeds(8 * 100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                ScrambledData data;
                data.Encode(TextBytes("payload"), 7);
                EXPECT_EQ(data.Decode(), "payload");
                seeds[static_cast<size_t>(t * 100 + i)] = {data.GetFirstSeed(),
                                                           data.GetSecondSeed()};
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::set<std::pair<int32_t, int32_t>> distinct(seeds.begin(), seeds.end());
    EXPECT_EQ(distinct.size(), seeds.size());
}

}  // namespace
