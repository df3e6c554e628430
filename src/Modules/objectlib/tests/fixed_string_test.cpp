#include "fixed_string.h"

#include <gtest/gtest.h>

namespace {

// First in the file: no name has been made from the empty text before it in
// this program (each test also runs in a process of its own under CTest).
TEST(FixedString, FixedTextsForValuesWithoutAText) {
    EXPECT_EQ(FixedString().c_str(), "FixedString is empty");
    EXPECT_EQ(FixedString::FromValue(0x1234567).c_str(), "FixedString not cached in pool");
    const FixedString empty("");
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Value(), 0u);
    EXPECT_EQ(FixedString().c_str(), "");
}

TEST(FixedString, HashesTheWorkedVectorsWithSignedBytes) {
    struct Case {
        const char* text;
        uint64_t value;
    };
    const Case cases[] = {
        {"a", 0x9e377a1aull},
        {"abc", 0xa16fb515711ull},
        {"\xC3\xA9", 0x28cd94cfbdull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedString(c.text).Value(), c.value) << c.text;
    }
    // Taken as unsigned, the two high bytes would give another value.
    uint64_t h = 0;
    for (unsigned char b : std::string("\xC3\xA9")) {
        h ^= (h << 6) + b + 0x9e3779b9ull + (h >> 2);
    }
    EXPECT_NE(h, 0x28cd94cfbdull);
}

TEST(FixedString, PoolKeepsTheFirstTextOfAValue) {
    const FixedString first("Object_Name_01");
    EXPECT_EQ(first.c_str(), "Object_Name_01");
    // Two texts with one value (found among a million generated names): the
    // pool keeps the one made first.
    const FixedString firstOfPair("Object_0265326_w");
    const FixedString secondOfPair("Object_0264234_w");
    EXPECT_EQ(firstOfPair, secondOfPair);
    EXPECT_EQ(secondOfPair.Value(), 0xae685df70e9986a2ull);
    EXPECT_EQ(secondOfPair.c_str(), "Object_0265326_w");
    // Making the name again finds the pooled entry and leaves it alone.
    const FixedString again(std::string("Object_Name_01"));
    EXPECT_EQ(&again.c_str(), &first.c_str());
    EXPECT_EQ(first, again);
    EXPECT_NE(first, FixedString("Object_Name_02"));
    EXPECT_TRUE(FixedString("a") < FixedString("abc"));
}

}  // namespace
