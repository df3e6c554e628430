#include "variant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CVariant Int(int32_t v) {
    CVariant value;
    value.SetInt(v);
    return value;
}
CVariant Float(float v) {
    CVariant value;
    value.SetFloat(v);
    return value;
}
CVariant Text(const char* v) {
    CVariant value;
    value.SetString(v);
    return value;
}

TEST(CVariant, EqualsIsAsymmetricBetweenNumbersAndText) {
    struct Case {
        const char* what;
        CVariant left;
        CVariant right;
        bool equal;
    };
    const Case cases[] = {
        {"int 3 == text 3.0 (text parsed)", Int(3), Text("3.0"), true},
        {"text 3.0 != int 3 (int formatted)", Text("3.0"), Int(3), false},
        {"text 3 == int 3", Text("3"), Int(3), true},
        {"text 2.500000 == float 2.5", Text("2.500000"), Float(2.5f), true},
        {"text 2.5 != float 2.5", Text("2.5"), Float(2.5f), false},
        {"float 2.5 == text 2.5", Float(2.5f), Text("2.5"), true},
        {"int 0 == empty text", Int(0), Text(""), true},
        {"float 0 == empty text", Float(0.0f), Text(""), true},
        {"empty text != int 0", Text(""), Int(0), false},
        {"int -1 == float -1.9 (truncated)", Int(-1), Float(-1.9f), true},
        {"float -1.9 != int -1", Float(-1.9f), Int(-1), false},
        {"int 12 == text 12abc", Int(12), Text("12abc"), true},
        {"equal texts", Text("abc"), Text("abc"), true},
        {"different texts", Text("abc"), Text("abd"), false},
        {"float 1 == int 1", Float(1.0f), Int(1), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left.Equals(c.right), c.equal) << c.what;
    }
    const CVariant self = Float(0.1f);
    EXPECT_TRUE(self.Equals(self));
}

TEST(CVariant, ConvertsAndFormats) {
    EXPECT_EQ(Text("12abc").ToInt(), 12);
    EXPECT_EQ(Float(-7.9f).ToInt(), -7);
    EXPECT_EQ(Text("").ToInt(), 0);
    EXPECT_EQ(Text("x").ToInt(), 0);
    EXPECT_EQ(Int(-42).ToString(), "-42");
    EXPECT_EQ(Float(2.5f).ToString(), "2.500000");
    // The largest float has 39 digits before the six decimals.
    EXPECT_EQ(Float(3.0e38f).ToString().size(), 46u);
    EXPECT_TRUE(Int(5).EqualsCString("5"));
    EXPECT_FALSE(Int(5).EqualsCString("5.0"));
    EXPECT_TRUE(Text("a").EqualsCString("a"));
    EXPECT_TRUE(CVariant().IsInt());
    EXPECT_EQ(CVariant().ToInt(), 0);
}

TEST(CVariant, AssigningABorrowedTextMakesASharedCopy) {
    char buffer[8];
    std::strcpy(buffer, "walk");
    CVariant borrowed;
    borrowed.SetStringRef(buffer);
    EXPECT_EQ(borrowed.GetType(), CVariant::kBorrowedText);
    EXPECT_EQ(borrowed.Text(), buffer);
    CVariant assigned;
    assigned = borrowed;
    EXPECT_EQ(assigned.GetType(), CVariant::kSharedText);
    std::strcpy(buffer, "gone");
    EXPECT_STREQ(assigned.Text(), "walk");
    EXPECT_STREQ(borrowed.Text(), "gone");
    CVariant null;
    null.SetStringRef(nullptr);
    EXPECT_STREQ(null.Text(), "");
    null.SetString(nullptr);
    EXPECT_STREQ(null.Text(), "");
}

TEST(CVariant, SharedTextLivesWhileAnyHolderDoes) {
    auto* first = new CVariant(Text("shared"));
    CVariant second(*first);
    EXPECT_EQ(first->Text(), second.Text());
    delete first;
    EXPECT_STREQ(second.Text(), "shared");
    // Setting a value to its own block's text changes nothing.
    const char* text = second.Text();
    second.SetString(text);
    EXPECT_EQ(second.Text(), text);
    // A self-assignment keeps the block.
    CVariant& alias = second;
    second = alias;
    EXPECT_STREQ(second.Text(), "shared");
    second.SetInt(4);
    EXPECT_EQ(second.ToInt(), 4);
}

}  // namespace
