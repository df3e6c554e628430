#include "param_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "param_group_set.h"
#include "regex.h"

namespace {

uint32_t HeaderAt(const CParamBlock& block, int32_t offset) {
    uint32_t header;
    std::memcpy(&header, block.Buffer() + offset, 4);
    return header;
}

// Keys added in no order: each finds its own value, a key never added finds
// none, and the keys are walked in their order.
TEST(ParamBlock, ManyKeysAreFoundAndWalkedInKeyOrder) {
    CParamBlock block;
    for (int k = 0; k < 500; ++k) {
        const int n = (k * 7919) % 500;
        block.SetInt(FixedString128("Key_" + std::to_string(n)), n);
    }
    // Set again: the key keeps one entry.
    block.SetInt(FixedString128("Key_3"), 33);
    EXPECT_EQ(block.Keys().size(), 500u);
    for (int n = 0; n < 500; ++n) {
        int32_t value = -1;
        EXPECT_TRUE(block.GetInt(FixedString128("Key_" + std::to_string(n)), value)) << n;
        EXPECT_EQ(value, n == 3 ? 33 : n);
    }
    EXPECT_EQ(block.FindOffset(FixedString128("Key_500")), -1);
    const FixedString128* previous = nullptr;
    for (const auto& [key, offset] : block.Keys()) {
        if (previous != nullptr) {
            EXPECT_TRUE(*previous < key);
        }
        previous = &key;
    }
}

TEST(ParamBlock, FirstIntAllocatesOneAndAHalfTimesTheSlot) {
    CParamBlock block;
    const FixedString128 key("Speed");
    block.SetInt(key, 7);
    EXPECT_EQ(block.Capacity(), 12);
    EXPECT_EQ(block.UsedLength(), 8);
    // A second int needs 16 bytes: capacity 24.
    block.SetInt(FixedString128("Other"), 1);
    EXPECT_EQ(block.Capacity(), 24);
    // A string slot (28 bytes) after 16 used: 44 * 1.5 = 66.
    block.SetString(FixedString128("Name"), "x");
    EXPECT_EQ(block.Capacity(), 66);
}

TEST(ParamBlock, SettingAgainKeepsTheSlotAndRaisesTheCounter) {
    CParamBlock block;
    const FixedString128 key("Speed");
    block.SetInt(key, 7);
    const int32_t offset = block.FindOffset(key);
    block.SetInt(key, 9);
    EXPECT_EQ(block.FindOffset(key), offset);
    EXPECT_EQ(HeaderAt(block, offset), 2u + 256u);
    int32_t value = 0;
    EXPECT_TRUE(block.GetInt(key, value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(block.UsedLength(), 8);
}

TEST(ParamBlock, AddValueOnAPresentKeyMovesItToANewSlot) {
    CParamBlock block;
    const FixedString128 key("Name");
    block.SetString(key, "first");
    const int32_t before = block.FindOffset(key);
    block.AddValue(key, kParamString);
    EXPECT_EQ(block.FindOffset(key), before + 28);
    EXPECT_EQ(block.UsedLength(), 56);
    std::string text = "untouched";
    EXPECT_TRUE(block.GetString(key, text));
    EXPECT_EQ(text, "");
}

TEST(ParamBlock, SetStringKeepsOneSlotAndCountsTheChange) {
    CParamBlock block;
    const FixedString128 key("ShaderCompileOptions");
    block.SetString(key, "first");
    const int32_t offset = block.FindOffset(key);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(block.TypeAt(offset), uint32_t{kParamString});
    const uint32_t counter = block.SetCounterAt(offset);
    block.SetString(key, "second");
    EXPECT_EQ(block.FindOffset(key), offset);
    EXPECT_EQ(block.UsedLength(), 28);
    EXPECT_EQ(block.SetCounterAt(offset), counter + 1);
    std::string text;
    EXPECT_TRUE(block.GetString(key, text));
    EXPECT_EQ(text, "second");
}

TEST(ParamBlock, DefaultPayloadsFollowTheirTypes) {
    CParamBlock block;
    const uint8_t* matrix = block.AddValue(FixedString128("m"), kParamMatrix);
    float m[16];
    std::memcpy(m, matrix, 64);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    }
    const uint8_t* record = block.AddValue(FixedString128("r"), 12);
    int32_t fields[4];
    std::memcpy(fields, record + 52, 16);
    EXPECT_EQ(fields[0], 3);
    EXPECT_EQ(fields[1], 3);
    EXPECT_EQ(fields[2], 72);
    EXPECT_EQ(fields[3], 72);
    EXPECT_EQ(block.AddValue(FixedString128("bad"), kParamTypeCount), nullptr);
}

TEST(ParamBlock, TextGetterRefusesASlotOfAnotherKind) {
    CParamBlock block;
    const FixedString128 key("Inherit");
    block.SetInt(key, 0x41414141);
    std::string text = "caller default";
    EXPECT_FALSE(block.GetString(key, text));
    EXPECT_EQ(text, "caller default");
    std::shared_ptr<CRegexValue> regex;
    EXPECT_FALSE(block.GetSharedValue(key, regex));
    boost::intrusive_ptr<vertix::video::ITexture> texture;
    EXPECT_FALSE(block.GetTextureValue(key, texture));
}

TEST(ParamBlock, SettingAKeyWithAnotherTypeReplacesTheSlot) {
    CParamBlock block;
    const FixedString128 key("MinFilterInternal");
    block.SetString(key, "linear mipmap linear, a text longer than any small buffer");
    block.SetInt(key, 5);
    const int32_t offset = block.FindOffset(key);
    EXPECT_EQ(block.TypeAt(offset), uint32_t{kParamInt});
    int32_t value = 0;
    EXPECT_TRUE(block.GetInt(key, value));
    EXPECT_EQ(value, 5);
    // And back: an int slot is too small for a text.
    block.SetString(key, "back");
    std::string text;
    EXPECT_TRUE(block.GetString(key, text));
    EXPECT_EQ(text, "back");
    // A vector into a bool slot must not write past the bool's four bytes.
    const FixedString128 flag("Flag");
    block.SetBool(flag, true);
    const float values[4] = {1, 2, 3, 4};
    block.SetFloats(flag, kParamVector4d, values, 4);
    EXPECT_EQ(block.TypeAt(block.FindOffset(flag)), uint32_t{kParamVector4d});
}

TEST(ParamBlock, MergeCopiesEveryKindAndTheSourceWins) {
    CParamBlock target;
    CParamBlock source;
    target.SetInt(FixedString128("shared"), 1);
    target.SetString(FixedString128("keep"), "kept");
    source.SetInt(FixedString128("shared"), 2);
    source.SetString(FixedString128("text"), "copied text");
    source.SetRegexValue(FixedString128("pat"), std::make_shared<CRegexValue>("ui/"));
    target.Merge(source);
    int32_t shared = 0;
    std::string text;
    std::string kept;
    std::shared_ptr<CRegexValue> regex;
    EXPECT_TRUE(target.GetInt(FixedString128("shared"), shared));
    EXPECT_EQ(shared, 2);
    EXPECT_TRUE(target.GetString(FixedString128("text"), text));
    EXPECT_EQ(text, "copied text");
    EXPECT_TRUE(target.GetString(FixedString128("keep"), kept));
    EXPECT_EQ(kept, "kept");
    ASSERT_TRUE(target.GetSharedValue(FixedString128("pat"), regex));
    EXPECT_EQ(regex->Match("textures/ui/a"), 9);
    // The copy is deep: the source going away leaves the target's text.
    source.ReleaseValues();
    EXPECT_TRUE(target.GetString(FixedString128("text"), text));
    EXPECT_EQ(text, "copied text");
}

TEST(ParamBlock, ReleaseValuesKeepsTheCapacity) {
    CParamBlock block;
    block.SetString(FixedString128("a"), "text");
    const int32_t capacity = block.Capacity();
    block.ReleaseValues();
    EXPECT_EQ(block.UsedLength(), 0);
    EXPECT_EQ(block.Capacity(), capacity);
    EXPECT_EQ(block.FindOffset(FixedString128("a")), -1);
    // The buffer comes back at the old capacity.
    block.SetInt(FixedString128("b"), 3);
    EXPECT_EQ(block.Capacity(), capacity);
}

// Numbers read through a stream; empty parts keep the kind's defaults.
struct ValueCase {
    const char* item;
    uint32_t typeId;
    double expected[4];
};

TEST(ParamGroupText, ParsesEveryBuiltinKindOnATableOfCases) {
    const ValueCase cases[] = {
        {"k:int(42)", kParamInt, {42}},
        {"k:int( -7xyz)", kParamInt, {-7}},
        {"k:int()", kParamInt, {static_cast<double>(static_cast<int32_t>(0xABAD1DEA))}},
        {"k:int(   )", kParamInt, {static_cast<double>(static_cast<int32_t>(0xABAD1DEA))}},
        {"k:int(abc)", kParamInt, {0}},
        {"k:int", kParamInt, {0}},
        {"k:float(2.5)", kParamFloat, {2.5f}},
        {"k:float()", kParamFloat, {12345.6f}},
        {"k:vector3d(1,,3)", kParamVector3d, {1, 0, 3}},
        {"k:vector3d(5)", kParamVector3d, {5, 0, 0}},
        {"k:vector3d()", kParamVector3d, {12345.6f, 0, 0}},
        {"k:vector2d(1,2,3,4,5,6)", kParamVector2d, {1, 2}},
        {"k:vector4d(1,x,3,4)", kParamVector4d, {1, 0, 3, 4}},
    };
    for (const ValueCase& c : cases) {
        CParamGroupSet set;
        CParamBlock block;
        set.ParseGroupText(block, std::string(c.item) + ";");
        const FixedString128 key("k");
        const int32_t offset = block.FindOffset(key);
        ASSERT_NE(offset, -1) << c.item;
        EXPECT_EQ(block.TypeAt(offset), c.typeId) << c.item;
        if (c.typeId == kParamInt) {
            int32_t value = 0;
            block.GetInt(key, value);
            EXPECT_EQ(value, static_cast<int32_t>(c.expected[0])) << c.item;
        } else {
            const auto count =
                static_cast<int>(CParamBlock::GetValueSize(static_cast<int32_t>(c.typeId)) / 4);
            float values[4];
            std::memcpy(values, block.PayloadAt(offset), static_cast<size_t>(count) * 4);
            for (int i = 0; i < count; ++i) {
                EXPECT_FLOAT_EQ(values[i], static_cast<float>(c.expected[i]))
                    << c.item << " part " << i;
            }
        }
    }
}

TEST(ParamGroupText, BoolsColorsStringsAndQualifiers) {
    CParamGroupSet set;
    CParamBlock block;
    set.ParseGroupText(block,
                       "t:bool(true);one:bool(1);cap:bool(True);c:color(FF102030);"
                       "s:string(hello);f:string(f(x));cut:string(first);;noitem;");
    bool flag = true;
    EXPECT_TRUE(block.GetBool(FixedString128("t"), flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(block.GetBool(FixedString128("one"), flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(block.GetBool(FixedString128("cap"), flag));
    EXPECT_FALSE(flag);
    int32_t color = 0;
    EXPECT_TRUE(block.GetInt(FixedString128("c"), color));
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFF302010u);
    EXPECT_EQ(ColorParamType().Format(block, block.FindOffset(FixedString128("c"))), "ff102030");
    std::string text;
    EXPECT_TRUE(block.GetString(FixedString128("s"), text));
    EXPECT_EQ(text, "hello");
    // No kind accepts the qualifier f: the key stays absent.
    EXPECT_EQ(block.FindOffset(FixedString128("f")), -1);
}

TEST(ParamGroupSet, TheFirstHandlerThatAcceptsWins) {
    struct CShadowInt : CParamTypeHandler {
        bool Accepts(const std::string& type, const std::string& q) const override {
            return type == "int" || (type == "string" && q == "SHADOW");
        }
        void Parse(const std::string&, CParamBlock& block, const FixedString128& key) override {
            block.SetInt(key, 999);
        }
        std::string Format(const CParamBlock&, int32_t) const override { return "shadow"; }
    };
    CParamGroupSet set;
    set.RegisterType(new CShadowInt(), true);
    CParamBlock block;
    set.ParseGroupText(block, "a:int(1);b:string(SHADOW(x));");
    int32_t a = 0;
    int32_t b = 0;
    EXPECT_TRUE(block.GetInt(FixedString128("a"), a));
    EXPECT_EQ(a, 1);
    EXPECT_TRUE(block.GetInt(FixedString128("b"), b));
    EXPECT_EQ(b, 999);
}

TEST(ParamGroupSet, FormatsValuesBackAsText) {
    CParamGroupSet set;
    CParamBlock block;
    set.ParseGroupText(block, "b:bool(true);i:int(-3);f:float(0.1234567);v:vector3d(1,2.5,3);");
    auto format = [&](CParamTypeHandler& handler, const char* key) {
        return handler.Format(block, block.FindOffset(FixedString128(key)));
    };
    EXPECT_EQ(format(BoolParamType(), "b"), "true");
    EXPECT_EQ(format(IntParamType(), "i"), "-3");
    EXPECT_EQ(format(FloatParamType(), "f"), "0.123457");
    EXPECT_EQ(format(Vector3dParamType(), "v"), "1,2.5,3");
}

}  // namespace
