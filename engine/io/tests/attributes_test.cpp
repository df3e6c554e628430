/*
 * Exercises an attribute container that keeps named, typed values in a tree of groups and reads
 * them back by name or by index within the current group. Most tests take a fresh container and
 * driver from the fixture, while the last two build their own because they count references.
 * Larger cases are tables of closures: one closure stores a value, the loop then checks what the
 * container reports about it. Index checks rely on new attributes being appended, so the count
 * taken before an add is the index of the new one. A few tests downcast to the concrete class to
 * look at an attribute's creation flag.
 */
#include "vertix/io/attributes.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute_fixtures.h"

namespace vertix::io {
namespace {

using core::CMatrix4;

// GoogleTest builds a new fixture for each test, so no attribute, group position or reference
// count carries over. The driver is declared first because the container's initializer uses it;
// members are destroyed in reverse order, so the container goes before the fixture's hold on the
// driver.
class AttributesTest : public ::testing::Test {
protected:
    Ref<testing::TestDriver> driver{new testing::TestDriver};
    Ref<IAttributes> attributes = createAttributes(driver.get());
};

// Every value type goes in through add, comes back by name and by index
// with its type, and a set by name changes it in place.
TEST_F(AttributesTest, TypedOperationsStoreAndReadEveryType) {
    boost::intrusive_ptr<video::ITexture> stone =
        testing::registerTestTexture(*driver, "stone", "stone.png");
    LightPtr light = video::CLight::create();
    // Only the address of this variable matters: the user pointer row compares pointers and never
    // reads the value.
    int anchor = 0;
    CMatrix4<float> matrix;
    // A non-zero element off the diagonal makes each of these matrices differ from the identity.
    // Missing 3x3 and 4x4 matrices read as identity, so a getter that lost the value could not
    // pass by returning its default.
    matrix[3] = 4.0f;
    core::CMatrix3<float> matrix3;
    matrix3[1] = 2.0f;
    core::CMatrix2<float> matrix2;
    matrix2[2] = 3.0f;

    struct Row {
        const char* name;
        E_ATTRIBUTE_TYPE type;
        std::function<void(IAttributes&)> add;
        // Receives the index the attribute should have and reads the value both ways, by name and
        // by index.
        std::function<bool(IAttributes&, int32_t)> holds;
    };
    IAttributes& a = *attributes;
    // Row order is part of the test: the loop below expects row i to be attribute i. The names
    // must stay distinct, or a lookup would find an earlier row. Closures that capture by
    // reference use the locals above, which outlive the table.
    const std::vector<Row> rows = {
        {"int", EATT_INT, [](IAttributes& c) { c.addInt("int", -4, true); },
         [](IAttributes& c, int32_t i) { return c.getInt("int") == -4 && c.getInt(i) == -4; }},
        {"float", EATT_FLOAT, [](IAttributes& c) { c.addFloat("float", 0.25f, false); },
         [](IAttributes& c, int32_t i) {
             return c.getFloat("float") == 0.25f && c.getFloat(i) == 0.25f;
         }},
        {"bool", EATT_BOOL, [](IAttributes& c) { c.addBool("bool", true, false); },
         [](IAttributes& c, int32_t i) { return c.getBool("bool") && c.getBool(i); }},
        {"string", EATT_STRING, [](IAttributes& c) { c.addString("string", "text", false); },
         [](IAttributes& c, int32_t i) {
             return c.getString("string") == "text" && c.getString(i) == "text";
         }},
        {"stringw", EATT_STRING, [](IAttributes& c) { c.addStringW("stringw", L"wide", false); },
         [](IAttributes& c, int32_t i) {
             // Wide text is stored under the same type as narrow text, so this row expects
             // EATT_STRING as well.
             return c.getStringW("stringw") == L"wide" && c.getStringW(i) == L"wide";
         }},
        {"binary", EATT_BINARY,
         [](IAttributes& c) {
             const uint8_t bytes[] = {0xCA, 0xFE};
             c.addBinary("binary", bytes, 2, false);
         },
         [](IAttributes& c, int32_t i) {
             // Zeroed buffers make sure the bytes compared below came from the getter.
             uint8_t out[2] = {0, 0};
             c.getBinary("binary", out, 2);
             uint8_t byIndex[2] = {0, 0};
             c.getBinary(i, byIndex, 2);
             return out[0] == 0xCA && out[1] == 0xFE && std::memcmp(out, byIndex, 2) == 0;
         }},
        {"array", EATT_STRINGWARRAY,
         [](IAttributes& c) {
             c.addArray("array", {L"x", L"y"}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getArray("array").size() == 2 && c.getArray(i)[1] == L"y";
         }},
        {"enum", EATT_ENUM,
         [](IAttributes& c) {
             // The null pointer ends the list; no separate length is passed.
             static const char* const literals[] = {"a", "b", nullptr};
             c.addEnum("enum", "b", literals, false);
         },
         [](IAttributes& c, int32_t i) {
             return std::strcmp(c.getEnum("enum"), "b") == 0 && std::strcmp(c.getEnum(i), "b") == 0;
         }},
        {"color", EATT_COLOR,
         [](IAttributes& c) { c.addColor("color", video::SColor(0x80402010u), false); },
         [](IAttributes& c, int32_t i) {
             // All four bytes of the colour differ, so swapped channels would show up here.
             return c.getColor("color").color == 0x80402010u && c.getColor(i).color == 0x80402010u;
         }},
        {"colorf", EATT_COLORF,
         [](IAttributes& c) { c.addColorf("colorf", video::SColorf(0.5f, 0.25f, 0, 1), false); },
         [](IAttributes& c, int32_t i) {
             // 0.5 and 0.25 are exact in binary floating point, so exact comparison is reliable.
             return c.getColorf("colorf") == video::SColorf(0.5f, 0.25f, 0, 1) &&
                    c.getColorf(i).g == 0.25f;
         }},
        {"v2i", EATT_VECTOR2DI,
         [](IAttributes& c) {
             c.addVector2di("v2i", {1, 2}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getVector2di("v2i") == core::vector2d<int32_t>(1, 2) &&
                    c.getVector2di(i).y == 2;
         }},
        {"v3i", EATT_VECTOR3DI,
         [](IAttributes& c) {
             c.addVector3di("v3i", {1, 2, 3}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getVector3di("v3i") == core::vector3d<int32_t>(1, 2, 3) &&
                    c.getVector3di(i).z == 3;
         }},
        {"v4i", EATT_VECTOR4DI,
         [](IAttributes& c) {
             c.addVector4di("v4i", {1, 2, 3, 4}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getVector4di("v4i") == core::vector4d<int32_t>(1, 2, 3, 4) &&
                    c.getVector4di(i).w == 4;
         }},
        {"v2", EATT_VECTOR2D,
         [](IAttributes& c) {
             c.addVector2d("v2", {0.5f, 1.5f}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getVector2d("v2") == core::vector2d<float>(0.5f, 1.5f) &&
                    c.getVector2d(i).x == 0.5f;
         }},
        {"v3", EATT_VECTOR3D,
         [](IAttributes& c) {
             c.addVector3d("v3", {1, 2, 3}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getVector3d("v3") == core::vector3d<float>(1, 2, 3) &&
                    c.getVector3d(i).z == 3;
         }},
        {"v4", EATT_VECTOR4D,
         [](IAttributes& c) {
             c.addVector4d("v4", {1, 2, 3, 4}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getVector4d("v4") == core::vector4d<float>(1, 2, 3, 4) &&
                    c.getVector4d(i).w == 4;
         }},
        {"rect", EATT_RECT,
         [](IAttributes& c) {
             c.addRect("rect", {1, 2, 3, 4}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getRect("rect") == core::rect<int32_t>(1, 2, 3, 4) &&
                    c.getRect(i).lowerRightCorner.y == 4;
         }},
        {"m2", EATT_MATRIX2, [&](IAttributes& c) { c.addMatrix2("m2", matrix2, false); },
         [&](IAttributes& c, int32_t i) {
             return c.getMatrix2("m2") == matrix2 && c.getMatrix2(i) == matrix2;
         }},
        {"m3", EATT_MATRIX3, [&](IAttributes& c) { c.addMatrix3("m3", matrix3, false); },
         [&](IAttributes& c, int32_t i) {
             return c.getMatrix3("m3") == matrix3 && c.getMatrix3(i) == matrix3;
         }},
        {"m4", EATT_MATRIX, [&](IAttributes& c) { c.addMatrix("m4", matrix, false); },
         [&](IAttributes& c, int32_t i) {
             return c.getMatrix("m4") == matrix && c.getMatrix(i) == matrix;
         }},
        {"quat", EATT_QUATERNION,
         [](IAttributes& c) {
             // Differs from (0, 1, 0, 0), the answer for a missing quaternion, so a failed lookup
             // cannot look like a success.
             c.addQuaternion("quat", {0, 0, 1, 0}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getQuaternion("quat") == core::quaternion(0, 0, 1, 0) &&
                    c.getQuaternion(i).z == 1;
         }},
        {"box", EATT_BOX3D,
         [](IAttributes& c) {
             c.addBox3d("box", {-1, -2, -3, 1, 2, 3}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getBox3d("box") == core::aabbox3d<float>(-1, -2, -3, 1, 2, 3) &&
                    c.getBox3d(i).maxEdge.z == 3;
         }},
        {"plane", EATT_PLANE,
         [](IAttributes& c) {
             c.addPlane("plane", {1, 0, 0, 5}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getPlane("plane") == core::plane3d<float>(1, 0, 0, 5) && c.getPlane(i).d == 5;
         }},
        {"tri", EATT_TRIANGLE,
         [](IAttributes& c) {
             c.addTriangle("tri", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, false);
         },
         [](IAttributes& c, int32_t i) {
             // The two reads look at opposite ends of the triangle, the last point by name and the
             // first by index, so points stored in reverse order would fail.
             return c.getTriangle("tri").pointC == core::vector3d<float>(7, 8, 9) &&
                    c.getTriangle(i).pointA.x == 1;
         }},
        {"l2", EATT_LINE2D,
         [](IAttributes& c) {
             c.addLine2d("l2", {1, 2, 3, 4}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getLine2d("l2") == core::line2d<float>(1, 2, 3, 4) &&
                    c.getLine2d(i).end.y == 4;
         }},
        {"l3", EATT_LINE3D,
         [](IAttributes& c) {
             c.addLine3d("l3", {1, 2, 3, 4, 5, 6}, false);
         },
         [](IAttributes& c, int32_t i) {
             return c.getLine3d("l3") == core::line3d<float>(1, 2, 3, 4, 5, 6) &&
                    c.getLine3d(i).end.z == 6;
         }},
        {"tex", EATT_TEXTURE, [&](IAttributes& c) { c.addTexture("tex", stone, false); },
         [&](IAttributes& c, int32_t i) {
             return c.getTexture("tex") == stone && c.getTexture(i) == stone;
         }},
        {"light", EATT_LIGHT, [&](IAttributes& c) { c.addLight("light", light, false); },
         [&](IAttributes& c, int32_t i) {
             return c.getLight("light") == light && c.getLight(i) == light;
         }},
        {"ptr", EATT_USERPOINTER, [&](IAttributes& c) { c.addUserPointer("ptr", &anchor, false); },
         [&](IAttributes& c, int32_t i) {
             return c.getUserPointer("ptr") == &anchor && c.getUserPointer(i) == &anchor;
         }},
    };
    for (const Row& row : rows) {
        row.add(a);
    }
    // Stops the test on a mismatch, because the loop below uses row numbers as attribute indexes.
    ASSERT_EQ(a.getAttributeCount(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int32_t index = static_cast<int32_t>(i);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(a.findAttribute(row.name), index);
        EXPECT_TRUE(a.hasAttribute(row.name));
        EXPECT_STREQ(a.getAttributeName(index), row.name);
        EXPECT_EQ(a.getAttributeType(row.name), row.type);
        EXPECT_EQ(a.getAttributeType(index), row.type);
        EXPECT_STREQ(a.getAttributeTypeName(row.name), getAttributeTypeText(row.type));
        EXPECT_STREQ(a.getAttributeTypeName(index), getAttributeTypeText(row.type));
        EXPECT_TRUE(row.holds(a, index));
    }
    // Clearing must give up the container's references to the stored objects. For the light that
    // leaves just the local pointer, hence a count of 1.
    a.clear();
    EXPECT_EQ(stone->getReferenceCount(), 2);
    EXPECT_EQ(light->getReferenceCount(), 1);
}

// Reading something absent is not an error: each getter answers a fixed default, and these are not
// always zero. Callers can depend on the exact values, so changing one changes behaviour.
TEST_F(AttributesTest, MissingNamesAnswerTheContainerDefaults) {
    IAttributes& a = *attributes;
    // With one attribute present, 0 is the only valid index, which makes 1 the first one past the
    // end in the checks below.
    a.addInt("present", 1, false);
    EXPECT_EQ(a.getAttributeType("x"), EATT_UNKNOWN);
    EXPECT_STREQ(a.getAttributeTypeName("x"), L"unknown");
    EXPECT_EQ(a.getAttributeType(7), EATT_UNKNOWN);
    EXPECT_STREQ(a.getAttributeTypeName(-1), L"unknown");
    EXPECT_EQ(a.getAttributeName(-1), nullptr);
    EXPECT_EQ(a.getAttributeName(1), nullptr);
    EXPECT_EQ(a.findAttribute("x"), -1);
    EXPECT_FALSE(a.hasAttribute("Present"));  // case matters
    // This default belongs to lookups that fail. A quaternion added from null text starts as (0,
    // 0, 0, 0) instead, as the text test below shows.
    EXPECT_EQ(a.getQuaternion("x"), core::quaternion(0, 1, 0, 0));
    EXPECT_EQ(a.getColorf("x"), video::SColorf(0, 0, 0, 1));
    EXPECT_EQ(a.getColor("x").color, 0u);
    EXPECT_TRUE(a.getMatrix("x").isIdentity());
    EXPECT_TRUE(a.getMatrix3(5).isIdentity());
    EXPECT_EQ(a.getPlane("x"), core::plane3d<float>(0, 1, 0, -0.0f));
    // Floating point comparison treats -0.0 and 0.0 as equal, so the check above cannot tell them
    // apart; the sign bit can.
    EXPECT_TRUE(std::signbit(a.getPlane("x").d));
    EXPECT_EQ(a.getBox3d("x"), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(a.getLine2d("x"), core::line2d<float>(0, 0, 0, 0));
    EXPECT_EQ(a.getLine3d(3), core::line3d<float>(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(a.getEnum("x"), nullptr);
    EXPECT_EQ(a.getEnum(9), nullptr);
    EXPECT_EQ(a.getString("x"), "");
    EXPECT_TRUE(a.getArray("x").empty());
    EXPECT_FALSE(a.getTexture("x"));
    EXPECT_EQ(a.getUserPointer("x"), nullptr);
    // The buffer starts with a marker value: a missing binary must leave the caller's memory
    // untouched rather than zero it.
    uint8_t out[2] = {7, 7};
    a.getBinary("x", out, 2);
    EXPECT_EQ(out[0], 7);
    // The list starts with an entry to prove that neither a missing name nor an attribute of
    // another type clears or extends it.
    std::vector<std::string> literals = {"keep"};
    a.getEnumLiterals("x", literals);
    a.getEnumLiterals("present", literals);  // not an enumeration
    EXPECT_EQ(literals, std::vector<std::string>{"keep"});
    a.setInt(5, 3);  // out of range: nothing
    EXPECT_EQ(a.getAttributeCount(), 1u);
}

// Adding does not look for an existing name, so two attributes can share one. Name lookups stop at
// the first, and the second can then be reached only by index.
TEST_F(AttributesTest, DuplicateNamesKeepBothAndByNameActsOnTheFirst) {
    IAttributes& a = *attributes;
    a.addInt("d", 1, false);
    a.addInt("d", 2, false);
    EXPECT_EQ(a.getAttributeCount(), 2u);
    EXPECT_EQ(a.findAttribute("d"), 0);
    a.setInt("d", 10);
    EXPECT_EQ(a.getInt("d"), 10);
    // The set by name changed 1 to 10 in the first attribute and left the second at 2.
    EXPECT_EQ(a.getInt(1), 2);
    a.setInt(1, 20);
    EXPECT_EQ(a.getInt(1), 20);
}

TEST_F(AttributesTest, SetOfAMissingNameAppendsOneAttributeWithFlagZero) {
    IAttributes& a = *attributes;
    // The static_cast has no runtime check: it relies on createAttributes returning a CAttributes.
    const CAttributes& inspect = static_cast<const CAttributes&>(a);
    struct Row {
        const char* name;
        E_ATTRIBUTE_TYPE type;
        std::function<void(IAttributes&)> set;
    };
    // Each name must be new to the container when its row runs, or the set would find an attribute
    // and the count would not grow.
    const Row rows[] = {
        {"i", EATT_INT, [](IAttributes& c) { c.setInt("i", 3); }},
        {"f", EATT_FLOAT, [](IAttributes& c) { c.setFloat("f", 3); }},
        {"b", EATT_BOOL, [](IAttributes& c) { c.setBool("b", true); }},
        {"s", EATT_STRING, [](IAttributes& c) { c.setString("s", "x"); }},
        {"w", EATT_STRING, [](IAttributes& c) { c.setStringW("w", L"x"); }},
        {"bin", EATT_BINARY, [](IAttributes& c) { c.setBinary("bin", "ab", 2); }},
        {"arr", EATT_STRINGWARRAY, [](IAttributes& c) { c.setArray("arr", {L"x"}); }},
        {"e", EATT_ENUM, [](IAttributes& c) { c.setEnum("e", "x", nullptr); }},
        {"c", EATT_COLOR, [](IAttributes& c) { c.setColor("c", video::SColor(0xFF0000FFu)); }},
        {"r", EATT_RECT,
         [](IAttributes& c) {
             c.setRect("r", {1, 2, 3, 4});
         }},
        {"m", EATT_MATRIX, [](IAttributes& c) { c.setMatrix("m", CMatrix4<float>()); }},
        {"p", EATT_USERPOINTER, [](IAttributes& c) { c.setUserPointer("p", nullptr); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The count before the set is also the index at which the new attribute must appear.
        const uint32_t before = a.getAttributeCount();
        row.set(a);
        ASSERT_EQ(a.getAttributeCount(), before + 1);
        EXPECT_EQ(a.getAttributeType(row.name), row.type);
        EXPECT_FALSE(inspect.getAttributeObject(static_cast<int32_t>(before))->getCreationFlag());
        // Running the same set again must find the attribute by name and reuse it, so the count
        // stays at one more than before.
        row.set(a);
        EXPECT_EQ(a.getAttributeCount(), before + 1);
    }
    EXPECT_EQ(a.getColor("c").color, 0xFF0000FFu);
    // Setting another representation converts into the attribute's own type.
    a.setFloat("i", 7.9f);
    EXPECT_EQ(a.getAttributeType("i"), EATT_INT);
    // The attribute stays an integer and the fraction is cut off, not rounded: 7.9 becomes 7.
    EXPECT_EQ(a.getInt("i"), 7);
    a.setVector2di("r", {9, 8});
    // The rectangle held 1, 2, 3, 4. A two-component vector supplies 9 and 8, and the components
    // it lacks become 0 instead of keeping 3 and 4.
    EXPECT_EQ(a.getRect("r"), core::rect<int32_t>(9, 8, 0, 0));
}

// The add operations hand the caller's flag to the attribute they create,
// the text forms as well as the direct ones.
TEST_F(AttributesTest, AddKeepsTheCallersCreationFlag) {
    IAttributes& a = *attributes;
    const CAttributes& inspect = static_cast<const CAttributes&>(a);
    const char* literals[] = {"x", "y", nullptr};
    const std::function<void(bool)> adds[] = {
        [&](bool flag) { a.addInt("i", 1, flag); },
        [&](bool flag) { a.addIntFromString("i", L"2", flag); },
        [&](bool flag) { a.addStringW("w", L"x", flag); },
        [&](bool flag) { a.addBinaryFromString("b", L"00ff", flag); },
        [&](bool flag) { a.addEnum("e", 1, literals, flag); },
        [&](bool flag) { a.addTextureFromString("t", L"t.png;t", flag); },
        [&](bool flag) { a.addMatrixFromString("m", L"1, 0", flag); },
    };
    for (const bool flag : {true, false}) {
        for (const auto& add : adds) {
            // The second pass adds the same names again, so a lookup by name would return the
            // attribute of the first pass with the other flag. The index always points at the one
            // just added.
            const int32_t index = static_cast<int32_t>(a.getAttributeCount());
            add(flag);
            ASSERT_NE(inspect.getAttributeObject(index), nullptr);
            EXPECT_EQ(inspect.getAttributeObject(index)->getCreationFlag(), flag) << index;
        }
    }
    // Both ends are covered: -1 lies before the first attribute, and the count itself is one past
    // the last.
    EXPECT_EQ(inspect.getAttributeObject(-1), nullptr);
    EXPECT_EQ(inspect.getAttributeObject(static_cast<int32_t>(a.getAttributeCount())), nullptr);
}

// Null as new text means remove, not store an empty string. Removal shifts later attributes down,
// so indexes held across such a call may no longer fit.
TEST_F(AttributesTest, NullTextRemovesTheFirstStringOfThatName) {
    IAttributes& a = *attributes;
    a.addString("s", "one", false);
    a.addInt("after", 1, false);
    a.addString("s", "two", false);
    a.setString("s", nullptr);
    ASSERT_EQ(a.getAttributeCount(), 2u);
    // Removing index 0 moved "after" from 1 to 0, and the second "s" is now the first match for
    // that name.
    EXPECT_STREQ(a.getAttributeName(0), "after");
    EXPECT_EQ(a.getString("s"), "two");
    a.setStringW("s", nullptr);
    EXPECT_EQ(a.getAttributeCount(), 1u);
    // Null text for an unknown name must not append anything, unlike a set with real text.
    a.setString("missing", nullptr);
    EXPECT_EQ(a.getAttributeCount(), 1u);
    // Adding differs from setting here: null text reads back as an empty string.
    a.addString("null", nullptr, false);
    EXPECT_EQ(a.getString("null"), "");
}

TEST_F(AttributesTest, BufferGettersNeverWritePastTheirSize) {
    IAttributes& a = *attributes;
    a.addString("s", "hello world", false);
    a.addStringW("w", L"wide text", false);
    // One byte more than the size passed below, so the last byte stays 'x' unless the getter
    // writes too far.
    char small[6];
    std::memset(small, 'x', sizeof(small));
    // The result is the full length of the text, not the number of characters copied. With room
    // for 5, the buffer gets "hell" and the terminator while the call returns 11, so a result not
    // below the size means the text was cut.
    EXPECT_EQ(a.getString("s", small, 5), 11u);
    EXPECT_STREQ(small, "hell");
    EXPECT_EQ(small[5], 'x');
    char whole[32];
    a.getString("s", whole, sizeof(whole));
    EXPECT_STREQ(whole, "hello world");
    // A missing name still writes a terminator, so old text does not linger in the buffer. The
    // binary getter behaves differently and leaves its buffer alone.
    a.getString("missing", whole, sizeof(whole));
    EXPECT_STREQ(whole, "");
    // A null buffer with size 0 just asks for the length.
    EXPECT_EQ(a.getString("s", nullptr, 0), 11u);

    wchar_t wide[5];
    // The size counts wide characters, not bytes: 5 holds the four letters of "wide" and the
    // terminator.
    EXPECT_EQ(a.getStringW("w", wide, 5), 9u);
    EXPECT_STREQ(wide, L"wide");
    a.getStringW("missing", wide, 5);
    EXPECT_STREQ(wide, L"");
}

// An enumeration's value is its literal text. An index is turned into text when the attribute is
// added, and getEnumIndex searches for that text in the list the caller passes.
TEST_F(AttributesTest, EnumerationsByIndexAndLiteralList) {
    IAttributes& a = *attributes;
    static const char* const abc[] = {"a", "b", "c", nullptr};
    static const char* const xy[] = {"x", "y", nullptr};
    a.addEnum("e", 2, abc, false);
    EXPECT_STREQ(a.getEnum("e"), "c");
    // Index 5 lies beyond the three literals, so the value becomes empty text.
    a.addEnum("out", 5, abc, false);
    EXPECT_STREQ(a.getEnum("out"), "");
    EXPECT_EQ(a.getEnumIndex("e", abc), 2);
    EXPECT_EQ(a.getEnumIndex(0, abc), 2);
    EXPECT_EQ(a.getEnumIndex("e", nullptr), -1);
    // The value "c" does not occur in this list, which gives the same -1 as a null list or a
    // missing attribute.
    EXPECT_EQ(a.getEnumIndex("e", xy), -1);
    EXPECT_EQ(a.getEnumIndex("missing", abc), -1);
    std::vector<std::string> literals;
    a.getEnumLiterals("e", literals);
    EXPECT_EQ(literals, (std::vector<std::string>{"a", "b", "c"}));
    a.setEnum("e", "y", xy);
    a.getEnumLiterals(0, literals);
    // The getter appends without clearing: the three literals from before plus the two of the new
    // list make 5. A caller that reuses a vector has to empty it first.
    EXPECT_EQ(literals.size(), 5u);
    EXPECT_EQ(a.getEnumIndex("e", xy), 1);
    // A null literal list still lets the value change.
    a.setEnum(0, "x", nullptr);
    EXPECT_STREQ(a.getEnum(0), "x");
}

// Text is read over start values, so whatever it does not supply keeps them. Null or empty text
// therefore yields an attribute made of start values alone.
TEST_F(AttributesTest, FromStringAppendsStartValuesThenReadsTheText) {
    IAttributes& a = *attributes;
    a.addBox3dFromString("empty", L"", true);
    EXPECT_EQ(a.getBox3d("empty"), core::aabbox3d<float>(0, 0, 0, 0, 0, 0));
    a.addQuaternionFromString("q", nullptr, false);
    EXPECT_EQ(a.getQuaternion("q"), core::quaternion(0, 0, 0, 0));
    a.addColorFromString("c", L"80ff0000", false);
    // The byte order of the text is not that of the stored number: 80 stays on top, while ff moves
    // from the second byte to the lowest.
    EXPECT_EQ(a.getColor("c").color, 0x800000FFu);
    a.addIntFromString("i", L"  -12", false);
    EXPECT_EQ(a.getInt("i"), -12);
    a.addBoolFromString("b", L"true", false);
    EXPECT_TRUE(a.getBool("b"));
    // Two hexadecimal digits make one byte, so "0aff" gives 0x0A and then 0xFF.
    a.addBinaryFromString("bin", L"0aff", true);
    uint8_t bytes[2] = {};
    a.getBinary("bin", bytes, 2);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    a.addTextureFromString("t", L"nothing", false);
    EXPECT_FALSE(a.getTexture("t"));
    a.addLightFromString("l", L"light", false);
    EXPECT_FALSE(a.getLight("l"));
    a.addLine3dFromString("line", L"1 2 3", false);
    // Three numbers fill the start point, and the end point keeps its zeros.
    EXPECT_EQ(a.getLine3d("line"), core::line3d<float>(1, 2, 3, 0, 0, 0));
}

// ---------------------------------------------------------------------------
// Groups

TEST_F(AttributesTest, GroupsAreScopesThatBeginGroupReenters) {
    // Names, indexes and counts refer to the current group only. Code that forgets endGroup keeps
    // working in the inner group and no longer sees the outer attributes.
    IAttributes& a = *attributes;
    a.addInt("top", 0, false);
    a.beginGroup("a");
    a.addInt("x", 1, false);
    EXPECT_EQ(a.getAttributeCount(), 1u);
    EXPECT_FALSE(a.hasAttribute("top"));
    a.endGroup();
    EXPECT_FALSE(a.hasAttribute("x"));
    EXPECT_EQ(a.findAttribute("x"), -1);
    // A name that already exists here leads back into that group, so "y" lands next to "x" and the
    // group count stays 1.
    a.beginGroup("a");
    a.addInt("y", 2, false);
    a.endGroup();
    ASSERT_EQ(a.getGroupCount(), 1u);
    a.enterGroup(0);
    EXPECT_EQ(a.getGroupName(), "a");
    EXPECT_STREQ(a.getAttributeName(0), "x");
    EXPECT_STREQ(a.getAttributeName(1), "y");
    a.endGroup();
    EXPECT_EQ(a.getGroupName(), "");

    a.beginGroup("item", 3);
    // The number is appended to the name to form the group's name. Without a name, "group" takes
    // its place, and negative numbers are kept as they are.
    EXPECT_EQ(a.getGroupName(), "item3");
    a.endGroup();
    a.beginGroup(2);
    EXPECT_EQ(a.getGroupName(), "group2");
    a.endGroup();
    a.beginGroup(-1);
    EXPECT_EQ(a.getGroupName(), "group-1");
    a.endGroup();
    // The four are "a", "item3", "group2" and "group-1"; entering "a" twice added just one.
    EXPECT_EQ(a.getGroupCount(), 4u);
}

TEST_F(AttributesTest, UnbalancedMovesStayInsideTheTree) {
    IAttributes& a = *attributes;
    a.endGroup();  // at the root: stays there
    a.addInt("root", 1, false);
    EXPECT_TRUE(a.hasAttribute("root"));
    a.enterGroup(0);  // no child: nothing
    a.enterGroup(-1);
    EXPECT_EQ(a.getGroupName(), "");
    a.beginGroup("g");
    // This call returns to the root, so the two that follow have nothing left to close and must do
    // nothing.
    a.endGroup();
    a.endGroup();
    a.endGroup();
    EXPECT_TRUE(a.hasAttribute("root"));
}

TEST_F(AttributesTest, ClearEmptiesTheWholeTreeFromAnyGroup) {
    IAttributes& a = *attributes;
    a.addInt("root", 1, false);
    a.beginGroup("a");
    a.beginGroup("b");
    a.addInt("deep", 1, false);
    // Called two levels down, clear must also move the current position back to the root, because
    // the groups it stood in are gone.
    a.clear();
    EXPECT_EQ(a.getGroupName(), "");
    EXPECT_EQ(a.getAttributeCount(), 0u);
    EXPECT_EQ(a.getGroupCount(), 0u);
}

TEST_F(AttributesTest, DeepTreesAreReleasedWithoutRecursion) {
    IAttributes& a = *attributes;
    // No endGroup follows, so each pass goes one level deeper and builds a chain of 200000 nested
    // groups. Releasing it with one call per level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) {
        a.beginGroup("g");
        a.addInt("v", i, false);
    }
    a.clear();
    EXPECT_EQ(a.getGroupCount(), 0u);
    // The chain is built again from the root, this time to be released by destruction instead of
    // clear.
    for (int i = 0; i < 200000; ++i) {
        a.beginGroup("g");
    }
    attributes.reset();  // the destructor takes the same road
}

TEST(Attributes, StartsWithTheReferencesItsCreatorAskedFor) {
    Ref<testing::TestDriver> driver(new testing::TestDriver);
    // Held through a raw pointer so that the starting count of 1 is the only reference, and the
    // drop below must be the one that destroys the object.
    CAttributes* counted = new CAttributes(driver.get(), 1);
    EXPECT_EQ(counted->getReferenceCount(), 1);
    // One reference belongs to the local pointer and one to the container.
    EXPECT_EQ(driver->getReferenceCount(), 2);
    counted->addInt("i", 1, false);
    // Dropping that one reference destroys the container and its hold on
    // the driver.
    EXPECT_TRUE(counted->drop());
    EXPECT_EQ(driver->getReferenceCount(), 1);

    Ref<CAttributes> fresh(new CAttributes(driver.get()));
    EXPECT_EQ(fresh->getReferenceCount(), 1);
    // Adopting takes over an existing reference without adding one, so the count stays at 2. The
    // null argument shows that a container can be built with no driver.
    Ref<CAttributes> adopted = adopt(new CAttributes(nullptr, 2));
    EXPECT_EQ(adopted->getReferenceCount(), 2);
    // Gives back the second reference by hand. The smart pointer releases just one, so without
    // this call the container would never be destroyed.
    adopted->drop();
}

TEST(Attributes, ContainerHoldsItsDriverAndReleasesEverything) {
    Ref<testing::TestDriver> driver(new testing::TestDriver);
    // Set by the texture when it is destroyed, which lets the test observe the moment without
    // touching freed memory.
    bool destroyed = false;
    boost::intrusive_ptr<video::ITexture> texture =
        testing::registerTestTexture(*driver, "t", "t.png", &destroyed);
    {
        // The inner scope ends with the group still open and two attributes holding the same
        // texture; destroying the container must release them all the same.
        Ref<IAttributes> attributes = createAttributes(driver.get());
        EXPECT_EQ(attributes->getReferenceCount(), 1);
        EXPECT_EQ(driver->getReferenceCount(), 2);
        attributes->beginGroup("g");
        attributes->addTexture("t", texture, false);
        attributes->addTextureFromString("again", L"t.png;t", false);
        // The text resolves to the same texture object that was registered with the driver, not to
        // a copy.
        EXPECT_EQ(attributes->getTexture("again"), texture);
    }
    EXPECT_EQ(driver->getReferenceCount(), 1);
    // The local pointer still keeps the texture alive here. That its reset then destroys the
    // texture proves the container left no reference behind.
    EXPECT_FALSE(destroyed);
    texture.reset();
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace vertix::io
