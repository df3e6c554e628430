/*
 * Checks the attribute classes through their conversions: a value is built in one form, read back
 * in others and overwritten through setters of other types. Two tables drive the broad checks, one
 * for type codes and texts and one that sends each row's wide text from a filled value into an
 * empty one. The later tests take scalars, text, references and number lists in turn and fix the
 * exact result at the edges, such as cut, wrapped or missing numbers. Objects are held by counting
 * pointers, and some tests compare reference counts exactly, so an extra pointer kept in one of
 * them changes its outcome. Texture tests need a stub driver first, because textures are found
 * again through its manager.
 */
#include "vertix/io/attribute.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute_fixtures.h"

namespace vertix::io {
namespace {

using core::CMatrix4;
using testing::TestDriver;

// Puts the new object into a Ref at once, so a test that returns early still releases it. The
// concrete type is kept, which lets a test call members of one class, while the tables rely on the
// conversion to Ref<IAttribute>.
template <class T, class... Args>
Ref<T> make(Args&&... args) {
    // Forwarding keeps nullptr and narrow or wide literals in their own types, so the argument
    // still picks the matching constructor, as the two string rows below need.
    return Ref<T>(new T(std::forward<Args>(args)...));
}

// ---------------------------------------------------------------------------
// Type codes and texts

TEST(AttributeType, EveryClassAnswersItsCodeAndText) {
    // One value with the answers it must give. The flags differ between rows, so a creation flag
    // that ignored the constructor's argument would fail in some of them.
    struct Row {
        Ref<IAttribute> value;
        E_ATTRIBUTE_TYPE type;
        const wchar_t* text;
        bool flag;  // the creation flag the value was made with
    };
    // Declared before the table because the texture and light rows receive the raw driver pointer.
    // Locals go away in reverse order, so the driver outlives those rows.
    Ref<TestDriver> driver(new TestDriver);
    const Row rows[] = {
        {make<CIntAttribute>("a", 1, true), EATT_INT, L"int", true},
        {make<CFloatAttribute>("a", 1.0f, false), EATT_FLOAT, L"float", false},
        {make<CStringAttribute>("a", "x", true), EATT_STRING, L"string", true},
        {make<CStringAttribute>("a", L"x", false), EATT_STRING, L"string", false},
        {make<CBoolAttribute>("a", true, true), EATT_BOOL, L"bool", true},
        {make<CEnumAttribute>("a", "x", nullptr, false), EATT_ENUM, L"enum", false},
        {make<CColorAttribute>("a", video::SColor(0), true), EATT_COLOR, L"color", true},
        {make<CColorfAttribute>("a", video::SColorf(), false), EATT_COLORF, L"colorf", false},
        {make<CVector2DAttribute>("a", core::vector2d<float>(), true), EATT_VECTOR2D, L"vector2d",
         true},
        {make<CVector3DAttribute>("a", core::vector3d<float>(), false), EATT_VECTOR3D, L"vector3d",
         false},
        {make<CVector4DAttribute>("a", core::vector4d<float>(), true), EATT_VECTOR4D, L"vector4d",
         true},
        {make<CVector2DIAttribute>("a", core::vector2d<int32_t>(), false), EATT_VECTOR2DI,
         L"vector2di", false},
        {make<CVector3DIAttribute>("a", core::vector3d<int32_t>(), true), EATT_VECTOR3DI,
         L"vector3di", true},
        {make<CVector4DIAttribute>("a", core::vector4d<int32_t>(), false), EATT_VECTOR4DI,
         L"vector4di", false},
        {make<CRectAttribute>("a", core::rect<int32_t>(), true), EATT_RECT, L"rect", true},
        {make<CMatrix2Attribute>("a", core::CMatrix2<float>(), false), EATT_MATRIX2, L"matrix2",
         false},
        {make<CMatrix3Attribute>("a", core::CMatrix3<float>(), true), EATT_MATRIX3, L"matrix3",
         true},
        {make<CMatrixAttribute>("a", CMatrix4<float>(), false), EATT_MATRIX, L"matrix", false},
        {make<CQuaternionAttribute>("a", core::quaternion(), true), EATT_QUATERNION, L"quaternion",
         true},
        {make<CBox3DAttribute>("a", core::aabbox3d<float>(), false), EATT_BOX3D, L"box3d", false},
        {make<CPlaneAttribute>("a", core::plane3d<float>(), true), EATT_PLANE, L"plane", true},
        {make<CTriangleAttribute>("a", core::triangle3d<float>(), false), EATT_TRIANGLE,
         L"triangle", false},
        {make<CLine2DAttribute>("a", core::line2d<float>(), true), EATT_LINE2D, L"line2d", true},
        {make<CLine3DAttribute>("a", core::line3d<float>(), false), EATT_LINE3D, L"line3d", false},
        {make<CStringWArrayAttribute>("a", StringWArray(), true), EATT_STRINGWARRAY,
         L"stringwarray", true},
        {make<CNumberListAttribute>("a", 3u, true, false), EATT_FLOATLIST, L"floatlist", false},
        {make<CNumberListAttribute>("a", 3u, false, true), EATT_INTLIST, L"intlist", true},
        {make<CBinaryAttribute>("a", nullptr, 0, false), EATT_BINARY, L"binary", false},
        {make<CTextureAttribute>("a", TexturePtr(), driver.get(), true), EATT_TEXTURE, L"texture",
         true},
        {make<CLightAttribute>("a", LightPtr(), driver.get(), false), EATT_LIGHT, L"light", false},
        {make<CUserPointerAttribute>("a", nullptr, true), EATT_USERPOINTER, L"userPointer", true},
    };
    // The checks are EXPECTs, so one wrong class does not hide the results of the rows after it.
    for (const Row& row : rows) {
        // Names the failing row by its type text, made printable for the narrow test output.
        SCOPED_TRACE(::testing::PrintToString(std::wstring(row.text)));
        EXPECT_EQ(row.value->getType(), row.type);
        EXPECT_STREQ(row.value->getTypeString(), row.text);
        // The free lookup is held to the same text as the member function, so the two cannot drift
        // apart.
        EXPECT_STREQ(getAttributeTypeText(row.type), row.text);
        EXPECT_STREQ(row.value->getName(), "a");
        EXPECT_EQ(row.value->getCreationFlag(), row.flag);
    }
    // A code without a text answers "unknown" and not null. As each row above expects another
    // text, 30 cannot be the code of one of them.
    EXPECT_STREQ(getAttributeTypeText(EATT_UNKNOWN), L"unknown");
    EXPECT_STREQ(getAttributeTypeText(static_cast<E_ATTRIBUTE_TYPE>(30)), L"unknown");
}

// Every value type's wide text read back into a fresh value of the same
// type gives the same value (the attribute-file format).
TEST(AttributeText, WideTextRoundTripsForEveryType) {
    Ref<TestDriver> driver(new TestDriver);
    // The texture row needs this registration: its copy starts without a texture and has to find
    // this one through the manager, from the text alone.
    boost::intrusive_ptr<video::ITexture> texture =
        testing::registerTestTexture(*driver, "stone", "textures/stone.png");
    CMatrix4<float> matrix;
    // Gives sixteen different values, from -0.7 up to about 0.8, many without an exact binary
    // form. Too few digits in the text, or elements read back in the wrong order, would show.
    for (int i = 0; i < 16; ++i) {
        matrix[i] = 0.1f * static_cast<float>(i) - 0.7f;
    }
    // One third does not survive a six-digit text, so rows that use it depend on the longer wide
    // form.
    const float third = 1.0f / 3.0f;
    // Holds factories instead of finished values, so each pass builds its own pair and releases it
    // before the next row. The reference count checked at the end depends on this.
    struct Row {
        const char* label;
        std::function<Ref<IAttribute>()> filled;
        std::function<Ref<IAttribute>()> empty;
    };
    // The int row writes its minimum as -2147483647 - 1 because the literal 2147483648 does not
    // fit an int. Lambdas that use the texture, matrix or driver capture them by reference and so
    // add no reference of their own.
    const Row rows[] = {
        {"int", [] { return make<CIntAttribute>("v", -2147483647 - 1, false); },
         [] { return make<CIntAttribute>("v", 0, false); }},
        {"float", [] { return make<CFloatAttribute>("v", 2.75f, false); },
         [] { return make<CFloatAttribute>("v", 0.0f, false); }},
        {"bool", [] { return make<CBoolAttribute>("v", true, false); },
         [] { return make<CBoolAttribute>("v", false, false); }},
        {"string", [] { return make<CStringAttribute>("v", L"a \u00e9 <b>", false); },
         [] { return make<CStringAttribute>("v", L"", false); }},
        {"enum",
         [] {
             // No length is passed with the list, so the closing nullptr marks its end.
             static const char* const literals[] = {"low", "high", nullptr};
             return make<CEnumAttribute>("v", "high", literals, false);
         },
         [] { return make<CEnumAttribute>("v", "", nullptr, false); }},
        {"binary",
         [] {
             // Zero, both sides of the sign bit and the top byte value: text cut at a zero, or a
             // byte taken as negative, would change the result.
             const uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF};
             return make<CBinaryAttribute>("v", bytes, 4, false);
         },
         [] { return make<CBinaryAttribute>("v", nullptr, 0, false); }},
        {"color", [] { return make<CColorAttribute>("v", video::SColor(0xFF8000FFu), false); },
         [] { return make<CColorAttribute>("v", video::SColor(0), false); }},
        {"colorf",
         [&] {
             // -1 and 2 lie outside 0..1 and must come back unclamped, as the text carries the
             // floats themselves and not bytes.
             return make<CColorfAttribute>("v", video::SColorf(third, 0.5f, -1.0f, 2.0f), false);
         },
         [] { return make<CColorfAttribute>("v", video::SColorf(), false); }},
        {"vector2d",
         [&] { return make<CVector2DAttribute>("v", core::vector2d<float>(third, -1e-7f), false); },
         [] { return make<CVector2DAttribute>("v", core::vector2d<float>(), false); }},
        {"vector3d",
         [] {
             return make<CVector3DAttribute>("v", core::vector3d<float>(0.1f, 2.0f, -3.5f), false);
         },
         [] { return make<CVector3DAttribute>("v", core::vector3d<float>(), false); }},
        {"vector4d",
         [] {
             // The extremes force exponents into the text, which the reader has to accept.
             // 123456789 is not a float value; the nearest one, 123456792, is what gets written.
             return make<CVector4DAttribute>(
                 "v", core::vector4d<float>(1e20f, -1e-20f, 123456789.0f, 0.0f), false);
         },
         [] { return make<CVector4DAttribute>("v", core::vector4d<float>(), false); }},
        {"vector2di",
         [] { return make<CVector2DIAttribute>("v", core::vector2d<int32_t>(-3, 7), false); },
         [] { return make<CVector2DIAttribute>("v", core::vector2d<int32_t>(), false); }},
        {"vector3di",
         [] {
             // 2147483647 has no exact float (the nearest is 2147483648), so this row fails if
             // integers pass through a float on their way to or from text.
             return make<CVector3DIAttribute>("v", core::vector3d<int32_t>(1, -2, 2147483647),
                                              false);
         },
         [] { return make<CVector3DIAttribute>("v", core::vector3d<int32_t>(), false); }},
        {"vector4di",
         [] { return make<CVector4DIAttribute>("v", core::vector4d<int32_t>(1, 2, 3, -4), false); },
         [] { return make<CVector4DIAttribute>("v", core::vector4d<int32_t>(), false); }},
        {"rect",
         [] { return make<CRectAttribute>("v", core::rect<int32_t>(-1, 2, 30, 40), false); },
         [] { return make<CRectAttribute>("v", core::rect<int32_t>(), false); }},
        {"matrix2",
         [] {
             const float m[4] = {0.5f, -0.25f, 3.0f, 1e-3f};
             return make<CMatrix2Attribute>("v", core::CMatrix2<float>(m), false);
         },
         [] { return make<CMatrix2Attribute>("v", core::CMatrix2<float>(), false); }},
        {"matrix3",
         [&] {
             const float m[9] = {third, 1, 2, 3, 4, 5, 6, 7, -8};
             return make<CMatrix3Attribute>("v", core::CMatrix3<float>(m), false);
         },
         [] { return make<CMatrix3Attribute>("v", core::CMatrix3<float>(), false); }},
        {"matrix", [&] { return make<CMatrixAttribute>("v", matrix, false); },
         [] { return make<CMatrixAttribute>("v", CMatrix4<float>(), false); }},
        {"quaternion",
         [] {
             return make<CQuaternionAttribute>(
                 "v", core::quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f), false);
         },
         [] { return make<CQuaternionAttribute>("v", core::quaternion(), false); }},
        {"box3d", [] { return make<CBox3DAttribute>("v", core::aabbox3d<float>(), false); },
         [] { return make<CBox3DAttribute>("v", core::aabbox3d<float>(0, 0, 0, 0, 0, 0), false); }},
        {"plane", [] { return make<CPlaneAttribute>("v", core::plane3d<float>(), false); },
         [] { return make<CPlaneAttribute>("v", core::plane3d<float>(1, 1, 1, 1), false); }},
        {"triangle",
         [] {
             return make<CTriangleAttribute>(
                 "v", core::triangle3d<float>({0, 0, 0}, {1, 0, 0}, {0, 1, 0.25f}), false);
         },
         [] { return make<CTriangleAttribute>("v", core::triangle3d<float>(), false); }},
        {"line2d", [] { return make<CLine2DAttribute>("v", core::line2d<float>(), false); },
         [] { return make<CLine2DAttribute>("v", core::line2d<float>(0, 0, 0, 0), false); }},
        {"line3d",
         [] {
             return make<CLine3DAttribute>("v", core::line3d<float>(1, 2, 3, -4, -5, -6), false);
         },
         [] { return make<CLine3DAttribute>("v", core::line3d<float>(), false); }},
        {"texture", [&] { return make<CTextureAttribute>("v", texture, driver.get(), false); },
         [&] { return make<CTextureAttribute>("v", TexturePtr(), driver.get(), false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Ref<IAttribute> source = row.filled();
        Ref<IAttribute> copy = row.empty();
        const std::wstring text = source->getStringW();
        // Ends the test if the two texts agree from the start, since setting the text would then
        // prove nothing. This is why the box, plane and line2d rows read a default shape into a
        // copy built from explicit numbers. A new row needs two values with different texts.
        ASSERT_NE(text, copy->getStringW());
        copy->setStringW(text.c_str());
        EXPECT_EQ(copy->getStringW(), text);
        EXPECT_EQ(copy->getString(), source->getString());
        // The source finds "high" at index 1 of its list, while the copy was made with no list to
        // search, so their numbers cannot be compared.
        if (source->getType() != EATT_ENUM) {  // the literal list is not part of the text
            EXPECT_EQ(copy->getInt(), source->getInt());
        }
        // Equal texts do not prove equal numbers, because a text with too few digits can be stable
        // too, so lists are compared value by value. The static_cast of the copy is valid because
        // both factories of a row build the same class.
        if (auto* numbers = dynamic_cast<CNumberListAttribute*>(source.get())) {
            // Ten significant digits are enough to bring every float back.
            EXPECT_EQ(static_cast<CNumberListAttribute*>(copy.get())->getFloatList(),
                      numbers->getFloatList());
        }
    }
    // One reference belongs to the local pointer and one to the manager. A higher count would mean
    // that a texture attribute from the loop kept its own.
    EXPECT_EQ(texture->getReferenceCount(), 2);
}

// The user pointer has no wide text; its narrow text is the file form.
TEST(AttributeText, UserPointerTextRoundTrips) {
    // Only its address matters: it gives a real pointer value to compare with and is not read
    // through.
    int anchor = 0;
    Ref<CUserPointerAttribute> a = make<CUserPointerAttribute>("p", &anchor, false);
    EXPECT_TRUE(a->getStringW().empty());
    Ref<CUserPointerAttribute> b = make<CUserPointerAttribute>("p", nullptr, false);
    // Null has a text as well, in the same prefixed form as other pointers, so it is not confused
    // with an empty text.
    EXPECT_EQ(b->getString(), "0x0");
    b->setString(a->getString().c_str());
    EXPECT_EQ(b->getUserPointer(), &anchor);
}

// ---------------------------------------------------------------------------
// Scalar values

TEST(IntAttribute, ConvertsToAndFromTextAndFloats) {
    Ref<CIntAttribute> a = make<CIntAttribute>("i", -5, false);
    EXPECT_EQ(a->getString(), "-5");
    EXPECT_EQ(a->getStringW(), L"-5");
    EXPECT_FLOAT_EQ(a->getFloat(), -5.0f);
    // Negative numbers count as true as well; only the comparison with zero matters.
    EXPECT_TRUE(a->getBool());
    // Parsing skips leading blanks and stops at the first character that is not part of the
    // number, so this gives 42. Text with no number at its start gives 0 and does not keep the old
    // value.
    a->setString("  42xyz");
    EXPECT_EQ(a->getInt(), 42);
    a->setString("abc");
    EXPECT_EQ(a->getInt(), 0);
    // Truncation goes toward zero: -2.9 becomes -2, where rounding down would give -3.
    a->setFloat(-2.9f);
    EXPECT_EQ(a->getInt(), -2);
    a->setStringW(L"17");
    EXPECT_EQ(a->getInt(), 17);
    // Values beyond the int range are cut, never undefined.
    a->setFloat(1e30f);
    // A plain cast of 1e30 to an int is undefined in C++, so the range has to be tested before the
    // cast.
    EXPECT_EQ(a->getInt(), std::numeric_limits<int32_t>::max());
    // NaN compares false with both limits, so a range test alone does not catch it and it needs a
    // case of its own.
    a->setFloat(std::nanf(""));
    EXPECT_EQ(a->getInt(), 0);
    // Text follows another rule than floats: it wraps instead of being cut. 4294967297 is 2^32 +
    // 1, and its low 32 bits are 1.
    a->setString("4294967297");
    EXPECT_EQ(a->getInt(), 1);
    // Representations an int doesn't have answer the base defaults.
    EXPECT_EQ(a->getColor().color, 0xFFFFFFFFu);
    EXPECT_EQ(a->getColorf(), video::SColorf(1, 1, 1, 1));
    EXPECT_TRUE(a->getMatrix().isIdentity());
    // The default box is turned inside out, with its minimum at FLT_MAX and its maximum at
    // -FLT_MAX. It contains no point, and growing it by a first point sets both edges to that
    // point.
    EXPECT_EQ(a->getBox3d().minEdge.x, FLT_MAX);
    EXPECT_EQ(a->getBox3d().maxEdge.z, -FLT_MAX);
    EXPECT_EQ(a->getPlane().normal, core::vector3d<float>(0, 1, 0));
    // The sign bit is read directly because -0.0 == 0.0 holds, so a comparison with zero could not
    // tell the two apart.
    EXPECT_TRUE(std::signbit(a->getPlane().d));
    EXPECT_EQ(a->getQuaternion(), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(a->getLine2d(), core::line2d<float>(0, 0, 1, 1));
    EXPECT_EQ(a->getLine3d(), core::line3d<float>(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(a->getEnum(), nullptr);
    EXPECT_EQ(a->getUserPointer(), nullptr);
    EXPECT_FALSE(a->getTexture());
}

TEST(FloatAttribute, TruncatesAndPrintsSixDigits) {
    struct Row {
        float value;
        int32_t asInt;
        const char* text;
    };
    // 1234567 has seven digits, so the six-digit text rounds it to 1.23457e+06 while the int keeps
    // it whole. -0.0 shows its sign in text but is 0 as an int. 3e9 is beyond the int range and is
    // cut to 2147483647.
    const Row rows[] = {{2.75f, 2, "2.75"},
                        {-2.75f, -2, "-2.75"},
                        {1.0f, 1, "1"},
                        {0.5f, 0, "0.5"},
                        {1234567.0f, 1234567, "1.23457e+06"},
                        {-0.0f, 0, "-0"},
                        {3e9f, 2147483647, "3e+09"}};
    for (const Row& row : rows) {
        Ref<CFloatAttribute> a = make<CFloatAttribute>("f", row.value, false);
        EXPECT_EQ(a->getInt(), row.asInt) << row.text;
        EXPECT_EQ(a->getString(), row.text);
        // Wide text has the same six digits as narrow text here, unlike the number lists, which
        // write ten. A float such as 1234567 therefore does not survive a text round trip in this
        // class.
        EXPECT_EQ(a->getStringW(), widenText(row.text));
    }
    Ref<CFloatAttribute> a = make<CFloatAttribute>("f", 1.0f, false);
    a->setString("not a number");
    EXPECT_EQ(a->getFloat(), 0.0f);
    // Too large a number in text becomes infinity; it is not cut to FLT_MAX.
    a->setString("1e999");
    EXPECT_TRUE(std::isinf(a->getFloat()));
    a->setInt(7);
    EXPECT_EQ(a->getFloat(), 7.0f);
}

TEST(BoolAttribute, OnlyExactTrueIsTrue) {
    Ref<CBoolAttribute> b = make<CBoolAttribute>("b", false, false);
    // The comparison respects case, unlike the string attribute's, which accepts "TRUE". Text that
    // is not accepted means false.
    b->setString("TRUE");
    EXPECT_FALSE(b->getBool());
    b->setString("true");
    EXPECT_TRUE(b->getBool());
    EXPECT_EQ(b->getStringW(), L"true");
    EXPECT_EQ(b->getInt(), 1);
    b->setFloat(0.0f);
    EXPECT_EQ(b->getString(), "false");
    // Null text has to be tolerated and reads as false.
    b->setString(nullptr);
    EXPECT_FALSE(b->getBool());
}

// ---------------------------------------------------------------------------
// Text

TEST(StringAttribute, ReadsNumbersAndBooleansFromItsText) {
    Ref<CStringAttribute> s = make<CStringAttribute>("s", "TRUE", false);
    // Case is ignored here, so code that swaps a bool attribute for a string one will accept more
    // spellings.
    EXPECT_TRUE(s->getBool());
    s->setString("True");
    EXPECT_TRUE(s->getBool());
    s->setString("");
    EXPECT_FALSE(s->getBool());
    // The number at the start is used and the rest dropped. The text itself stays as it was set,
    // since numbers are worked out on reading.
    s->setString("12abc");
    EXPECT_EQ(s->getInt(), 12);
    EXPECT_EQ(s->getFloat(), 12.0f);
    s->setString("abc");
    EXPECT_EQ(s->getInt(), 0);
    EXPECT_EQ(s->getFloat(), 0.0f);
    s->setInt(-3);
    EXPECT_EQ(s->getString(), "-3");
    s->setFloat(0.5f);
    EXPECT_EQ(s->getString(), "0.5");
    // Null wide text empties the value instead of leaving the old "0.5" in place.
    s->setStringW(nullptr);
    EXPECT_EQ(s->getString(), "");
}

TEST(StringAttribute, WideningAndNarrowingWorkByteForByte) {
    Ref<CStringAttribute> wide = make<CStringAttribute>("w", L"A\u0141", false);
    EXPECT_TRUE(wide->isWide());
    EXPECT_EQ(wide->getString(), std::string("A\x41"));  // 0x141 keeps its low byte 0x41
    Ref<CStringAttribute> narrow = make<CStringAttribute>("n", "\xE9", false);
    EXPECT_FALSE(narrow->isWide());
    ASSERT_EQ(narrow->getStringW().size(), 1u);
    // No text encoding is involved. The byte 0xE9 is -23 as a signed char (233 - 256), and
    // widening extends that sign, so the result is not the character 0xE9.
    EXPECT_EQ(narrow->getStringW()[0], static_cast<wchar_t>(-23));
    // Text set on the wide string lands in its wide text.
    wide->setString("\xE9");
    EXPECT_EQ(wide->getStringW(), std::wstring(1, static_cast<wchar_t>(-23)));
}

TEST(StringAttribute, BinaryDataIsLowerCaseHex) {
    Ref<CStringAttribute> s = make<CStringAttribute>("s", "", false);
    // The middle bytes show that each byte gives two digits, high half first, with leading zeros
    // kept: 00, 0f, f0, ff.
    const uint8_t bytes[] = {0x00, 0x0F, 0xF0, 0xFF};
    s->setBinary(bytes, 4);
    EXPECT_EQ(s->getString(), "000ff0ff");
    s->setBinary(bytes, 0);
    EXPECT_EQ(s->getString(), "");

    struct Row {
        const char* text;
        int32_t length;
        std::vector<uint8_t> expected;
    };
    // Digits are taken in pairs, and bytes the text does not reach are set to 0. "abc" with length
    // 4 gives AB, then C0 from the single c, then 00 and 00. A character that is not a lower-case
    // hex digit counts as 0, so "zz" gives one zero byte.
    const Row rows[] = {
        {"0A", 1, {0x00}},                     // upper case counts as 0
        {"abc", 4, {0xAB, 0xC0, 0x00, 0x00}},  // odd length ends with a half byte
        {"0102030405", 2, {0x01, 0x02}},       // never beyond the buffer
        {"", 2, {0x00, 0x00}},
        {"zz", 1, {0x00}},
    };
    for (const Row& row : rows) {
        s->setString(row.text);
        // Filled with 0xEE so that a byte the call leaves alone cannot pass for a written zero.
        std::vector<uint8_t> out(row.expected.size(), 0xEE);
        s->getBinary(out.data(), row.length);
        EXPECT_EQ(out, row.expected) << row.text;
    }
    uint8_t untouched = 0xEE;
    // With length 0 nothing may be written, whatever text is held.
    s->getBinary(&untouched, 0);
    EXPECT_EQ(untouched, 0xEE);

    const uint8_t data[] = {0x01, 0xAB};
    Ref<CBinaryAttribute> b = make<CBinaryAttribute>("b", data, 2, false);
    EXPECT_EQ(b->getString(), "01ab");
    // The binary attribute takes text as it is, without checking for hex digits, and gives it back
    // unchanged.
    b->setString("not hex");
    EXPECT_EQ(b->getString(), "not hex");
}

TEST(EnumAttribute, FindsItsLiteralIgnoringCase) {
    static const char* const literals[] = {"low", "mid", "high", nullptr};
    Ref<CEnumAttribute> e = make<CEnumAttribute>("e", "MID", literals, false);
    // The number is the position found by searching the literals. The search ignores case, but the
    // held text keeps its own, as getEnum shows.
    EXPECT_EQ(e->getInt(), 1);
    EXPECT_TRUE(e->getBool());
    EXPECT_STREQ(e->getEnum(), "MID");
    e->setString("none");
    EXPECT_EQ(e->getInt(), -1);
    // The truth value follows the index and not the text: -1, for not found, is nonzero and so
    // true, while the first literal has index 0 and is false.
    EXPECT_TRUE(e->getBool());
    e->setString("low");
    EXPECT_EQ(e->getInt(), 0);
    EXPECT_FALSE(e->getBool());
    EXPECT_EQ(e->getFloat(), 0.0f);
    e->setInt(2);
    EXPECT_STREQ(e->getEnum(), "high");
    // The list has indexes 0 to 2. A number above or below that range clears the text and is not
    // moved to the nearest literal.
    e->setInt(5);
    EXPECT_STREQ(e->getEnum(), "");
    e->setInt(-1);
    EXPECT_STREQ(e->getEnum(), "");
    e->setFloat(1.9f);
    EXPECT_STREQ(e->getEnum(), "mid");
    e->setEnum("high", literals);
    // setEnum adds to the literals already held and does not replace them: three from the
    // constructor and the same three again make six. The search stops at the first match, so
    // "high" is still 2 and not 5.
    EXPECT_EQ(e->getLiterals().size(), 6u);
    EXPECT_EQ(e->getInt(), 2);
    // A null list leaves the held literals alone and changes the text only.
    e->setEnum("x", nullptr);
    EXPECT_EQ(e->getLiterals().size(), 6u);
    EXPECT_EQ(e->getStringW(), L"x");
}

TEST(StringWArrayAttribute, HoldsACopyAndHasNoText) {
    StringWArray list = {L"a", L"", L"c"};
    Ref<CStringWArrayAttribute> a = make<CStringWArrayAttribute>("l", list, false);
    // Changes the caller's list after the attribute was built. The attribute still has three
    // entries and gets the fourth through setArray.
    list.push_back(L"d");
    EXPECT_EQ(a->getArray().size(), 3u);
    // With no text, the content cannot be restored from one, which is why this type has no row in
    // the round-trip table.
    EXPECT_TRUE(a->getStringW().empty());
    EXPECT_TRUE(a->getString().empty());
    a->setArray(list);
    EXPECT_EQ(a->getArray(), list);
}

// ---------------------------------------------------------------------------
// References

TEST(TextureAttribute, NamesItsTextureThroughTheManager) {
    Ref<TestDriver> driver(new TestDriver);
    boost::intrusive_ptr<video::ITexture> stone =
        testing::registerTestTexture(*driver, "stone", "textures/stone.png");
    boost::intrusive_ptr<video::ITexture> memory =
        testing::registerTestTexture(*driver, "rendered", "");

    Ref<CTextureAttribute> t = make<CTextureAttribute>("t", TexturePtr(), driver.get(), false);
    EXPECT_EQ(t->getString(), "");
    EXPECT_EQ(t->getStringW(), L"");
    EXPECT_FALSE(t->getBool());

    t->setTexture(stone);
    EXPECT_TRUE(t->getBool());
    // File and name are joined with ';'. The manager finds a texture by that pair, so this text is
    // enough to get the same object back further down.
    EXPECT_EQ(t->getString(), "textures/stone.png;stone");
    EXPECT_EQ(t->getTexture(), stone);
    t->setTexture(memory);
    EXPECT_EQ(t->getString(), "<null>;rendered");

    // The attribute holds the other texture at this point, so getting stone back can come from the
    // lookup alone.
    t->setString("textures/stone.png;stone");
    EXPECT_EQ(t->getTexture(), stone);
    t->setString("");
    EXPECT_FALSE(t->getTexture());
    // Without a ';' the whole text is the name; an unknown name gives null.
    t->setString("stone");
    EXPECT_EQ(t->getTexture(), stone);
    // Stone is still held here, so the empty result shows that a failed lookup drops the old
    // texture.
    t->setString("missing.png;missing");
    EXPECT_FALSE(t->getTexture());

    // Without a driver there is no text and no lookup.
    Ref<CTextureAttribute> bare = make<CTextureAttribute>("t", stone, nullptr, false);
    EXPECT_EQ(bare->getString(), "");
    // The constructor was given stone, and even that texture is dropped, since nothing can be
    // looked up without a driver.
    bare->setString("stone");
    EXPECT_FALSE(bare->getTexture());
}

TEST(TextureAttribute, CopyTextToRespectsTheBufferSize) {
    Ref<TestDriver> driver(new TestDriver);
    boost::intrusive_ptr<video::ITexture> stone =
        testing::registerTestTexture(*driver, "stone", "a.png");
    Ref<CTextureAttribute> t = make<CTextureAttribute>("t", stone, driver.get(), false);
    char buffer[8];
    // The filler in the bytes past the given size shows whether the copy ran over.
    std::memset(buffer, 'x', sizeof(buffer));
    // Returns the full length, 11, and not the number of characters copied, so a caller can see
    // that the text was cut. A size of 6 holds five characters and the terminator: "a.png".
    EXPECT_EQ(t->copyTextTo(buffer, 6), std::strlen("a.png;stone"));
    EXPECT_STREQ(buffer, "a.png");
    EXPECT_EQ(buffer[6], 'x');
    char whole[32];
    t->copyTextTo(whole, sizeof(whole));
    EXPECT_STREQ(whole, "a.png;stone");
    t->setTexture(TexturePtr());
    t->copyTextTo(whole, sizeof(whole));
    EXPECT_STREQ(whole, "");
    // A size of 0 leaves no room even for a terminator, so the null buffer is not written to. The
    // result is 0 because no texture is held by now.
    EXPECT_EQ(t->copyTextTo(nullptr, 0), 0u);
}

TEST(TextureAttribute, LastHolderBesidesTheManagerUnregistersTheTexture) {
    Ref<TestDriver> driver(new TestDriver);
    // Set by the texture's destructor, so it tells a destroyed texture from one that was merely
    // taken off the manager's list.
    bool destroyed = false;
    boost::intrusive_ptr<video::ITexture> stone =
        testing::registerTestTexture(*driver, "stone", "a.png", &destroyed);
    video::CTextureManager* manager = driver->getTextureManager();
    {
        Ref<CTextureAttribute> t = make<CTextureAttribute>("t", stone, driver.get(), false);
        // Three holders: the local pointer, the manager and the attribute.
        EXPECT_EQ(stone->getReferenceCount(), 3);
    }
    // The attribute gives back its own reference and must not unregister the texture, as the local
    // pointer still uses it.
    EXPECT_EQ(stone->getReferenceCount(), 2);
    EXPECT_EQ(manager->getTextureCount(), 1u);
    // This takes the count from 2 to 1. What is left is the manager's own reference, and it is
    // dropped too, so the texture is both unregistered and destroyed.
    stone.reset();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(manager->getTextureCount(), 0u);
    EXPECT_FALSE(manager->getTexture("a.png", "stone"));
}

TEST(LightAttribute, HasNoTextButAName) {
    Ref<TestDriver> driver(new TestDriver);
    Ref<CLightAttribute> l = make<CLightAttribute>("l", LightPtr(), driver.get(), false);
    // The narrow text is a fixed word even with no light held, while the wide text is empty until
    // one is set.
    EXPECT_EQ(l->getString(), "light");
    EXPECT_EQ(l->getStringW(), L"");
    EXPECT_FALSE(l->getBool());
    // Filled with x to show that an empty text still writes its terminator.
    char buffer[8] = "xxxxxxx";
    l->copyTextTo(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "");

    LightPtr light = video::CLight::create();
    l->setLight(light);
    // The local pointer and the attribute each hold one reference; clearing the attribute at the
    // end must bring this back to 1.
    EXPECT_EQ(light->getReferenceCount(), 2);
    EXPECT_EQ(l->getStringW(), L"light");
    EXPECT_EQ(l->getLight(), light);
    // Size 3 has room for "li" and the terminator; the result is the full length of "light".
    EXPECT_EQ(l->copyTextTo(buffer, 3), 5u);
    EXPECT_STREQ(buffer, "li");
    // A light cannot be found by text, so the call leaves the held one in place, where a texture
    // attribute would have dropped its texture.
    l->setString("other");
    EXPECT_EQ(l->getLight(), light);
    l->setLight(LightPtr());
    EXPECT_EQ(light->getReferenceCount(), 1);
}

TEST(UserPointerAttribute, ReadsOnlyLowerCaseHexPrefix) {
    Ref<CUserPointerAttribute> p = make<CUserPointerAttribute>("p", nullptr, false);
    EXPECT_FALSE(p->getBool());
    p->setString("0x1f");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->getUserPointer()), 0x1Fu);
    EXPECT_EQ(p->getString(), "0x1f");
    EXPECT_EQ(p->getInt(), 0x1F);
    // None of these begins with a lower-case 0x followed by a hex digit: "0X2f" has a capital X,
    // "2f" no prefix and "0xg" no digit. Such text is ignored, so the pointer stays 0x1f and does
    // not become null.
    for (const char* text : {"0X2f", "2f", "0x", "0xg", "", "x1"}) {
        p->setString(text);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p->getUserPointer()), 0x1Fu) << text;
    }
    // Case matters for the prefix but not for the digits, which are written back in lower case.
    p->setString("0xABCdef");
    EXPECT_EQ(p->getString(), "0xabcdef");
    p->setInt(0x1234);
    EXPECT_EQ(p->getInt(), 0x1234);
}

// ---------------------------------------------------------------------------
// Numeric values

TEST(ColorAttribute, KeepsBytesExactAndWritesArgbHex) {
    // Tells the byte orders apart by blue, 0x80 here. It is the second byte from the top in the
    // packed colour, the last in the wide text and the first in getInt. In narrow text the
    // channels are fractions with blue third: 128 / 255 gives 0.501961.
    Ref<CColorAttribute> c = make<CColorAttribute>("c", video::SColor(0xFF8000FFu), false);
    EXPECT_EQ(c->getString(), "1, 0, 0.501961, 1");
    EXPECT_EQ(c->getColor().color, 0xFF8000FFu);
    EXPECT_EQ(c->getStringW(), L"ffff0080");
    EXPECT_EQ(static_cast<uint32_t>(c->getInt()), 0x8000FFFFu);
    // Converted as an unsigned number. Going through getInt's signed value would give a negative
    // float, because the top bit is set.
    EXPECT_EQ(c->getFloat(), static_cast<float>(0x8000FFFFu));

    Ref<CColorAttribute> back = make<CColorAttribute>("c", video::SColor(0), false);
    back->setStringW(L"ffff0080");
    EXPECT_EQ(back->getColor().color, 0xFF8000FFu);
    // Capital digits are read here, unlike in the hex reader for binary data, where they count as
    // 0.
    back->setStringW(L"FFFF0080");
    EXPECT_EQ(back->getColor().color, 0xFF8000FFu);
    back->setInt(static_cast<int32_t>(0x8000FFFFu));
    EXPECT_EQ(back->getColor().color, 0xFF8000FFu);

    // Short text is accepted: "ff" ends up in the top byte of the packed colour and the other
    // three bytes become 0.
    back->setString("ff");
    EXPECT_EQ(back->getColor().color, 0xFF000000u);
    back->setString("");
    EXPECT_EQ(back->getColor().color, 0u);

    // Each of the four channels runs through all 256 values, since inverting or XORing a byte just
    // reorders the range. A conversion that loses a step may do so at a few values only, so
    // samples would not be enough.
    for (uint32_t byte = 0; byte < 256; ++byte) {
        const video::SColor in(byte, 255 - byte, byte, byte ^ 0x5A);
        Ref<CColorAttribute> v = make<CColorAttribute>("c", in, false);
        ASSERT_EQ(v->getColor().color, in.color) << byte;
    }
}

TEST(ColorfAttribute, HasNoHexForm) {
    Ref<CColorfAttribute> c =
        make<CColorfAttribute>("c", video::SColorf(1.0f, 0.0f, 0.5f, 1.0f), false);
    EXPECT_EQ(c->getStringW(), L"1, 0, 0.5, 1");
    // 0.5 * 255 is 127.5, which is truncated to 127 (0x7F) and not rounded up to 0x80.
    EXPECT_EQ(c->getColor().color, 0xFF7F00FFu);
    EXPECT_EQ(static_cast<uint32_t>(c->getInt()), 0x7F00FFFFu);
    // Channels beyond 0..1 wrap after truncation: 1.5 gives 382, kept as 126.
    c->setColorf(video::SColorf(1.5f, 0, 0, 0));
    EXPECT_EQ(c->getColor().getChannel(0), 126u);
}

TEST(NumberListAttribute, ReadsTextAsAWalkOverNumbers) {
    // Expected values are floats for integer lists too, because getFloatList converts them. For
    // 99999999999 an integer list keeps the low 32 bits, 1215752191, while 1e999 in a float list
    // becomes infinity.
    struct Row {
        bool isFloat;
        uint32_t count;
        const char* text;
        std::vector<float> expected;
    };
    // The reader moves on to the next digit or minus sign and goes on from where that number
    // ended. An integer list stops at the point in "1.9", so it reads 1, then 9, then -1. A
    // leading point or plus is skipped, so ".5 +2" gives 5 and 2. A minus with no digit right
    // behind it gives 0, and the 1 in "- 1" is not reached.
    const Row rows[] = {
        {false, 3, "1.9, -1.9", {1, 9, -1}},
        {true, 3, "1.9, -1.9", {1.9f, -1.9f, 0}},
        {true, 2, "-", {0, 0}},
        {true, 2, "- 1", {0, 0}},
        {true, 2, ".5 +2", {5, 2}},
        {false, 2, "1.5, -2", {1, 5}},
        {true, 2, "(3; 4) 5", {3, 4}},
        {true, 3, "no numbers", {0, 0, 0}},
        {true, 2, "", {0, 0}},
        {false,
         2,
         "99999999999 -99999999999",
         {static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(99999999999LL))),
          static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(-99999999999LL)))}},
        {true, 1, "1e999", {std::numeric_limits<float>::infinity()}},
    };
    for (const Row& row : rows) {
        Ref<CNumberListAttribute> n =
            make<CNumberListAttribute>("n", row.count, row.isFloat, false);
        // The length stays as constructed: surplus numbers in the text are dropped and missing
        // ones become 0.
        n->setString(row.text);
        EXPECT_EQ(n->getFloatList(), row.expected) << row.text;
    }
}

TEST(NumberListAttribute, WritesSixDigitsNarrowAndTenWide) {
    Ref<CVector3DAttribute> v =
        make<CVector3DAttribute>("v", core::vector3d<float>(0.1f, 2.0f, -3.5f), false);
    EXPECT_EQ(v->getString(), "0.1, 2, -3.5");
    // The float nearest to 0.1 is 0.1000000015 to ten digits. Six digits hide the difference, and
    // nine are enough to restore a float exactly.
    EXPECT_EQ(v->getStringW(), L"0.1000000015, 2, -3.5");
    Ref<CRectAttribute> r = make<CRectAttribute>("r", core::rect<int32_t>(1, -2, 3, 4), false);
    EXPECT_EQ(r->getStringW(), L"1, -2, 3, 4");
    // A list of no numbers must still answer, so getters that read the first number give 0, and
    // setting text does not make the list grow.
    Ref<CNumberListAttribute> none = make<CNumberListAttribute>("n", 0u, true, false);
    EXPECT_EQ(none->getString(), "");
    EXPECT_EQ(none->getInt(), 0);
    EXPECT_EQ(none->getFloat(), 0.0f);
    EXPECT_FALSE(none->getBool());
    none->setString("1 2 3");
    EXPECT_TRUE(none->getFloatList().empty());
}

TEST(NumberListAttribute, ShapesFillMissingComponents) {
    Ref<CRectAttribute> rect = make<CRectAttribute>("r", core::rect<int32_t>(), false);
    rect->setString("10, 20");
    EXPECT_EQ(rect->getRect(), core::rect<int32_t>(10, 20, 0, 0));
    Ref<CVector2DIAttribute> v2 =
        make<CVector2DIAttribute>("v", core::vector2d<int32_t>(10, 20), false);
    // For a rect, a missing number is taken from two places before it, so (10, 20) becomes 10, 20,
    // 10, 20, a rect of no size at that point. The short text above was filled with zeros instead.
    EXPECT_EQ(v2->getRect(), core::rect<int32_t>(10, 20, 10, 20));

    Ref<CVector3DAttribute> v3 =
        make<CVector3DAttribute>("v", core::vector3d<float>(1, 2, 3), false);
    // A 3D vector becomes a translation: its components go to elements 12 to 14, and element 15
    // stays 1.
    CMatrix4<float> m = v3->getMatrix();
    EXPECT_EQ(m[12], 1.0f);
    EXPECT_EQ(m[13], 2.0f);
    EXPECT_EQ(m[14], 3.0f);
    EXPECT_EQ(m[15], 1.0f);
    // The last row of a 3x3 matrix has three places, so z takes the corner, element 8. A 2D vector
    // leaves the 1 there, as checked further down.
    core::CMatrix3<float> m3 = v3->getMatrix3();
    EXPECT_EQ(m3[6], 1.0f);
    EXPECT_EQ(m3[7], 2.0f);
    EXPECT_EQ(m3[8], 3.0f);
    // Three components do not fit a row of a 2x2 matrix, so the answer is the identity.
    EXPECT_TRUE(v3->getMatrix2().isIdentity());
    EXPECT_EQ(v3->getBox3d(), core::aabbox3d<float>(1, 2, 3, 0, 0, 0));
    EXPECT_EQ(v3->getPlane(), core::plane3d<float>(1, 2, 3, 0));
    // The fourth number is the second one again, 2, whereas the plane and the line fill the same
    // place with 0.
    EXPECT_EQ(v3->getRect(), core::rect<int32_t>(1, 2, 3, 2));
    EXPECT_EQ(v3->getLine2d(), core::line2d<float>(1, 2, 3, 0));
    // Components beyond 0..1 wrap: 2 gives 510, kept as 254.
    EXPECT_EQ(v3->getColor().color, video::SColor(255, 254, 253, 0).color);

    // Integer shapes read any numeric value, truncated.
    Ref<CVector2DAttribute> fractions =
        make<CVector2DAttribute>("v", core::vector2d<float>(2.9f, -2.9f), false);
    EXPECT_EQ(fractions->getVector2di(), core::vector2d<int32_t>(2, -2));
    EXPECT_EQ(fractions->getVector4di(), core::vector4d<int32_t>(2, -2, 0, 0));
    Ref<CVector3DIAttribute> v3i =
        make<CVector3DIAttribute>("v", core::vector3d<int32_t>(1, 2, 3), false);
    // The translation matrix is made for float vectors only; the same numbers as integers give the
    // identity, although the 3x3 form is filled for both.
    EXPECT_TRUE(v3i->getMatrix().isIdentity());
    EXPECT_EQ(v3i->getMatrix3()[8], 3.0f);
    // Integer components count as channels from 0 to 255 and are divided by 255, while float
    // components already count as fractions.
    EXPECT_EQ(v3i->getColorf().r, 1.0f / 255.0f);

    Ref<CVector4DAttribute> v4 =
        make<CVector4DAttribute>("v", core::vector4d<float>(1, 2, 3, 4), false);
    // Four components fill the whole last row, so 4 replaces the usual 1 in the corner.
    EXPECT_EQ(v4->getMatrix()[15], 4.0f);
    EXPECT_TRUE(make<CVector4DIAttribute>("v", core::vector4d<int32_t>(1, 2, 3, 4), false)
                    ->getMatrix()
                    .isIdentity());

    Ref<CVector2DAttribute> v2f = make<CVector2DAttribute>("v", core::vector2d<float>(5, 6), false);
    EXPECT_TRUE(v2f->getMatrix().isIdentity());
    EXPECT_EQ(v2f->getMatrix2()[2], 5.0f);
    EXPECT_EQ(v2f->getMatrix3()[7], 6.0f);
    EXPECT_EQ(v2f->getMatrix3()[8], 1.0f);

    CMatrix4<float> big;
    for (int i = 0; i < 16; ++i) {
        big[i] = static_cast<float>(i + 1);
    }
    Ref<CMatrixAttribute> matrix = make<CMatrixAttribute>("m", big, false);
    // The first four numbers are taken in list order, 1 to 4. The upper left corner of the larger
    // matrix would be 1, 2, 5, 6.
    const core::CMatrix2<float> small = matrix->getMatrix2();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(small[i], static_cast<float>(i + 1));
    }
    EXPECT_EQ(matrix->getVector3d(), core::vector3d<float>(1, 2, 3));
    Ref<CMatrix2Attribute> m2 = make<CMatrix2Attribute>("m", core::CMatrix2<float>(), false);
    // Growing works by list order too: 5 lands in element 3, not in the second diagonal place, and
    // elements past the four numbers come from the identity.
    m2->setString("2 3 4 5");
    const CMatrix4<float> grown = m2->getMatrix();
    EXPECT_EQ(grown[3], 5.0f);
    EXPECT_EQ(grown[5], 1.0f);
    EXPECT_EQ(grown[4], 0.0f);
}

TEST(NumberListAttribute, RotationsAndPlanes) {
    EXPECT_TRUE(make<CQuaternionAttribute>("q", core::quaternion(0, 0, 0, 1), false)
                    ->getMatrix()
                    .isIdentity());
    // A quarter turn about z: the sine and cosine of the half angle, 45 degrees, are both about
    // 0.7071068.
    const core::quaternion q(0.0f, 0.0f, 0.7071068f, 0.7071068f);
    const CMatrix4<float> rotated = make<CQuaternionAttribute>("q", q, false)->getMatrix();
    // Element 1 is 2 * w * z, or 2 * 0.7071068 * 0.7071068, about 1. The input is rounded, hence
    // the tolerance.
    EXPECT_NEAR(rotated[1], 1.0f, 1e-6f);
    EXPECT_NEAR(rotated[4], -1.0f, 1e-6f);

    // A new matrix is the identity, so four elements are enough for the quarter turn above.
    // Converting it must give the same quaternion back.
    CMatrix4<float> z90;
    z90[0] = 0;
    z90[1] = 1;
    z90[4] = -1;
    z90[5] = 0;
    const core::quaternion back = make<CMatrixAttribute>("m", z90, false)->getQuaternion();
    EXPECT_NEAR(back.x, 0.0f, 1e-6f);
    EXPECT_NEAR(back.y, 0.0f, 1e-6f);
    EXPECT_NEAR(back.z, 0.7071068f, 1e-6f);
    EXPECT_NEAR(back.w, 0.7071068f, 1e-6f);
    EXPECT_EQ(make<CMatrixAttribute>("m", CMatrix4<float>(), false)->getQuaternion(),
              core::quaternion(-0.0f, -0.0f, -0.0f, 1.0f));
    // Half turns take the branches of the largest diagonal element.
    struct HalfTurn {
        float m0, m5, m10;
        core::quaternion expected;
    };
    // A half turn's diagonal sums to -1, so w = sqrt(1 - 1) / 2 is 0 and the usual formula would
    // divide by it. The axis with the largest diagonal element is worked out first instead. A
    // quaternion and its negative are the same rotation, so the -1 is a matter of sign convention
    // that callers may see.
    const HalfTurn turns[] = {
        {1, -1, -1, {-1, 0, 0, 0}}, {-1, 1, -1, {0, -1, 0, 0}}, {-1, -1, 1, {0, 0, -1, 0}}};
    for (const HalfTurn& turn : turns) {
        CMatrix4<float> half;
        half[0] = turn.m0;
        half[5] = turn.m5;
        half[10] = turn.m10;
        EXPECT_EQ(make<CMatrixAttribute>("m", half, false)->getQuaternion(), turn.expected);
    }

    const core::plane3d<float> plane =
        make<CTriangleAttribute>("t", core::triangle3d<float>({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                 false)
            ->getPlane();
    // The normal is the cross product of the edges from the first corner, (1, 0, 0) x (0, 1, 0).
    // Swapping two corners would turn it around.
    EXPECT_EQ(plane.normal, core::vector3d<float>(0, 0, 1));
    EXPECT_EQ(plane.d, 0.0f);
    EXPECT_TRUE(std::signbit(plane.d));
    const core::plane3d<float> flat =
        make<CTriangleAttribute>("t", core::triangle3d<float>({1, 1, 1}, {1, 1, 1}, {2, 2, 2}),
                                 false)
            ->getPlane();
    // Equal corners span no area, so the cross product is zero. It must stay zero, as dividing it
    // by its length of 0 would give NaN.
    EXPECT_EQ(flat.normal, core::vector3d<float>(0, 0, 0));
    EXPECT_TRUE(std::signbit(flat.d));
}

TEST(NumberListAttribute, SettersConvertAndClearTheRest) {
    Ref<CVector2DIAttribute> v2i = make<CVector2DIAttribute>("v", core::vector2d<int32_t>(), false);
    // One number is truncated and then written to each component, not just the first.
    v2i->setFloat(2.9f);
    EXPECT_EQ(v2i->getIntList(), (std::vector<int32_t>{2, 2}));
    v2i->setFloat(std::nanf(""));
    EXPECT_EQ(v2i->getIntList(), (std::vector<int32_t>{0, 0}));
    v2i->setFloat(-1e20f);
    EXPECT_EQ(v2i->getIntList()[0], std::numeric_limits<int32_t>::min());

    Ref<CMatrixAttribute> m = make<CMatrixAttribute>("m", CMatrix4<float>(), false);
    // All 16 elements become 7; the result is not a scaled identity.
    m->setInt(7);
    EXPECT_EQ(m->getFloatList(), std::vector<float>(16, 7.0f));

    Ref<CVector2DAttribute> v2 = make<CVector2DAttribute>("v", core::vector2d<float>(), false);
    // Components the target has no place for are dropped.
    v2->setVector4d(core::vector4d<float>(1, 2, 3, 4));
    EXPECT_EQ(v2->getFloatList(), (std::vector<float>{1, 2}));
    Ref<CVector4DAttribute> v4 =
        make<CVector4DAttribute>("v", core::vector4d<float>(9, 9, 9, 9), false);
    // The old values are 9, so the zeros show that components the setter was not given are
    // cleared.
    v4->setVector2d(core::vector2d<float>(1, 2));
    EXPECT_EQ(v4->getFloatList(), (std::vector<float>{1, 2, 0, 0}));

    Ref<CVector3DAttribute> v3 = make<CVector3DAttribute>("v", core::vector3d<float>(), false);
    EXPECT_FALSE(v3->getBool());
    // One nonzero component is enough, and it is tested before any truncation: 0.001 would be 0 as
    // an int.
    v3->setVector3d(core::vector3d<float>(0, 0, 0.001f));
    EXPECT_TRUE(v3->getBool());
    v3->setBool(true);
    EXPECT_EQ(v3->getFloatList(), (std::vector<float>{1, 1, 1}));

    Ref<CRectAttribute> r = make<CRectAttribute>("r", core::rect<int32_t>(), false);
    // An integer list stores colour channels as 0 to 255, so 0.5 becomes 127 after truncation.
    r->setColorf(video::SColorf(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(r->getIntList(), (std::vector<int32_t>{255, 127, 0, 255}));
    r->setColor(video::SColor(1, 2, 3, 4));
    EXPECT_EQ(r->getIntList(), (std::vector<int32_t>{1, 2, 3, 4}));
    // The rect still holds 1, 2, 3, 4, so the last two numbers have to be cleared and not kept.
    r->setIntPair(core::vector2d<int32_t>(8, 9));
    EXPECT_EQ(r->getIntList(), (std::vector<int32_t>{8, 9, 0, 0}));
    r->setLine2di(core::line2d<int32_t>(1, 2, 3, 4));
    EXPECT_EQ(r->getRect(), core::rect<int32_t>(1, 2, 3, 4));

    // The converted copy of the other kind is rebuilt on every call.
    Ref<CNumberListAttribute> ints = make<CNumberListAttribute>("n", 2u, false, false);
    ints->setIntList({3, 4, 5});
    EXPECT_EQ(ints->getFloatList(), (std::vector<float>{3, 4}));
    // A float copy with 3 and 4 was made by the read above; getting 6 twice shows it is not used
    // again.
    ints->setInt(6);
    EXPECT_EQ(ints->getFloatList(), (std::vector<float>{6, 6}));
    // Truncates 1.5 to 1 and fills the missing second number with 0; the list keeps its kind and
    // its length.
    ints->setFloatList({1.5f});
    EXPECT_EQ(ints->getIntList(), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(ints->isNumeric());
    EXPECT_FALSE(ints->isFloat());
}

}  // namespace
}  // namespace vertix::io
