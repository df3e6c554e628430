#include "fixed_string128.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The hash step written out the long way, for the worked cases below.
uint64_t ReferenceHash(const std::string& text, uint64_t h) {
    for (unsigned char byte : text) {
        const uint64_t c = byte >= 0x80 ? 0xFFFFFFFFFFFFFF00ull | byte : byte;
        h = h ^ (h * 64 + c + 0x9E3779B9ull + h / 4);
    }
    return h;
}

TEST(FixedString128, EmptyTextGivesZeroAndFour) {
    const FixedString128 empty("");
    EXPECT_EQ(empty.First(), 0u);
    EXPECT_EQ(empty.Second(), 4u);
    EXPECT_EQ(ScriptVarName("").Value(), 0u);
    EXPECT_STREQ(FixedString128::FromHalves(0, 99).c_str(), "FixedString is empty");
    EXPECT_STREQ(FixedString128::FromHalves(1, 99).c_str(), "FixedString not cached in pool");
}

TEST(FixedString128, HashesMatchTheStepOnATableOfTexts) {
    // One byte "a" (0x61): h = 0 ^ (0 + 0x61 + 0x9E3779B9 + 0) from seed 0.
    EXPECT_EQ(FixedString128("a").First(), 0x9E377A1Aull);
    // From seed 4: 4 ^ (256 + 0x61 + 0x9E3779B9 + 1).
    EXPECT_EQ(FixedString128("a").Second(), 4ull ^ (256 + 0x61 + 0x9E3779B9ull + 1));
    for (const char* text : {"DeviceProfile", "deviceprofile", "MinFilterInternal", "x y z",
                             "\xC3\xA9t\xC3\xA9", "__UNGROUPED__"}) {
        const FixedString128 name(text);
        EXPECT_EQ(name.First(), ReferenceHash(text, 0)) << text;
        EXPECT_EQ(name.Second(), ReferenceHash(text, 4)) << text;
        EXPECT_EQ(ScriptVarName(text).Value(), name.First()) << text;
        EXPECT_STREQ(name.c_str(), text);
    }
}

TEST(FixedString128, HighBytesEnterAsNegativeValues) {
    // 0xC3 adds 0xFFFFFFFFFFFFFFC3 to the sum.
    EXPECT_EQ(FixedString128("\xC3").First(), 0xFFFFFFFFFFFFFFC3ull + 0x9E3779B9ull);
}

TEST(FixedString128, CaseMattersAndOrderIsByHalves) {
    EXPECT_NE(FixedString128("DeviceProfile"), FixedString128("deviceprofile"));
    const FixedString128 a = FixedString128::FromHalves(1, 9);
    const FixedString128 b = FixedString128::FromHalves(2, 0);
    const FixedString128 c = FixedString128::FromHalves(2, 1);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c);
    EXPECT_FALSE(c < a);
    // Unsigned: the top bit set sorts last.
    EXPECT_TRUE(b < FixedString128::FromHalves(0x8000000000000000ull, 0));
}

TEST(ScriptVarName, KeepsItsOwnPool) {
    const ScriptVarName name("only_a_script_variable");
    EXPECT_STREQ(name.c_str(), "only_a_script_variable");
    // The 128-bit pool never saw this text.
    EXPECT_STREQ(FixedString128::FromHalves(name.Value(), 1).c_str(),
                 "FixedString not cached in pool");
}

}  // namespace

namespace {

// More names than a thread remembers, so that remembered slots are taken
// over by other names: each value still answers its own first text, on the
// thread that made it and on one that never saw it.
TEST(FixedString128, RemadeNamesKeepTheirTextOnEveryThread) {
    std::vector<std::string> texts;
    std::vector<FixedString128> names;
    for (int i = 0; i < 2000; ++i) {
        texts.push_back("remembered_name_" + std::to_string(i));
        names.emplace_back(texts.back());
    }
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
            const FixedString128 again(texts[i]);
            ASSERT_EQ(again, names[i]);
            ASSERT_STREQ(again.c_str(), texts[i].c_str());
            const size_t other = (i * 7) % names.size();
            ASSERT_STREQ(names[other].c_str(), texts[other].c_str());
        }
    }
    std::vector<std::string> seen(names.size());
    std::thread reader([&] {
        for (size_t i = 0; i < names.size(); ++i) {
            seen[i] = names[i].c_str();
        }
    });
    reader.join();
    EXPECT_EQ(seen, texts);
    // A value never pooled is not taken for one that was.
    EXPECT_STREQ(FixedString128::FromHalves(names[5].First(), names[5].Second() + 1).c_str(),
                 "FixedString not cached in pool");
}

}  // namespace
