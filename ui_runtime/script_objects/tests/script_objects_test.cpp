#include <gtest/gtest.h>

#include <cmath>

#include "ui/script_objects/as_object.h"
#include "ui/script_objects/number_text.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

struct Counted : ASObject {
    Counted(PlayerContext* c, int* deaths) : ASObject(c), deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(ASValue, ObjectValuesHoldOneReference) {
    int deaths = 0;
    Counted* o = new Counted(nullptr, &deaths);
    {
        ASValue v;
        v.setObject(o);
        EXPECT_EQ(o->refCount(), 1);
        ASValue copy = v;
        EXPECT_EQ(o->refCount(), 2);
        copy.setNumber(3);
        EXPECT_EQ(o->refCount(), 1);
        v.setUndefined();
        EXPECT_EQ(deaths, 1) << "clearing the last value destroys at once";
    }
}

TEST(ASValue, Conversions) {
    struct Case {
        ASValue value;
        const char* text;
        double number;
        bool truth;
    };
    ASValue nullValue;
    nullValue.setObject(nullptr);
    ASValue yes;
    yes.setBool(true);
    const Case cases[] = {
        {ASValue(), "undefined", NAN, false},
        {nullValue, "null", NAN, false},
        {yes, "true", 1, true},
        {ASValue::number(0.1), "0.1", 0.1, true},
        {ASValue::number(NAN), "NaN", NAN, false},
        {ASValue::string(" 42"), " 42", 42, true},
        {ASValue::string("42 "), "42 ", NAN, true},
        {ASValue::string("4x"), "4x", NAN, true},
        {ASValue::string(""), "", NAN, false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.value.toString().c_str(), c.text);
        const double n = c.value.toNumber();
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(n)) << c.text;
        } else {
            EXPECT_EQ(n, c.number) << c.text;
        }
        EXPECT_EQ(c.value.toBool(), c.truth) << c.text;
    }
    EXPECT_EQ(ASValue::number(-2.9).toInt(), -2);
    EXPECT_EQ(ASValue::number(1e20).toInt(), 2147483647);
}

TEST(ASObject, MembersIgnoreCase) {
    RefPtr<ASObject> o(new ASObject(nullptr));
    o->setMemberByName("Score", ASValue::number(1));
    ASValue v;
    ASSERT_TRUE(o->getMember(-1, "score", v));
    EXPECT_EQ(v.toNumber(), 1);
    o->setMemberByName("SCORE", ASValue::number(3));
    o->addBuiltinMember("hidden", ASValue::number(2));
    EXPECT_EQ(o->memberCount(), 2);
    ASSERT_TRUE(o->getMember(-1, "Score", v));
    EXPECT_EQ(v.toNumber(), 3);
    EXPECT_FALSE(o->getMember(-1, "missing", v));
}

TEST(PlayerContext, InternsOnceAndCaseSensitively) {
    RefPtr<PlayerContext> context(new PlayerContext(nullptr));
    const SwfString* a = context->intern("abc");
    EXPECT_TRUE(a->isInterned());
    EXPECT_EQ(context->intern("abc"), a);
    EXPECT_NE(context->intern("ABC"), a);
    EXPECT_EQ(context->internedCount(), 2);
    ASValue shared;
    shared.setSwfString(*a);
    EXPECT_EQ(shared.type(), ASValue::kSharedString);
    shared.setSwfString(SwfString("own"));
    EXPECT_EQ(shared.type(), ASValue::kString);
    char* p = static_cast<char*>(context->arenaAlloc(10));
    char* q = static_cast<char*>(context->arenaAlloc(5000));
    char* r = static_cast<char*>(context->arenaAlloc(10));
    EXPECT_EQ(r - p, 16) << "small blocks keep filling the current arena block";
    EXPECT_NE(q, nullptr);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

TEST(NumberText, WholeTextMustConvert) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"3.5", true, 3.5}, {" 42", true, 42},       {"-1e3", true, -1000},
        {"0x10", true, 16}, {"inf", true, INFINITY}, {"3.5abc", false, 0},
        {"", false, 0},     {"42 ", false, 0},       {".", false, 0},
    };
    for (const Case& c : cases) {
        double v = -7;
        EXPECT_EQ(stringToNumber(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {{"42", true, 42},
                {"-7", true, -7},
                {"0x1F", false, 0},
                {"4.5", false, 0},
                {"", false, 0},
                {"99999999999", true, INT32_MAX},
                {"-99999999999", true, INT32_MIN}};
    for (const auto& c : ints) {
        int32_t v = 0;
        EXPECT_EQ(stringToInt(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(ASValue, PropertyValuesKeepTheirObjectWhenCopied) {
    RefPtr<ASProperty> property(new ASProperty(nullptr, ASValue::number(1), ASValue::number(2)));
    ASValue v;
    v.setProperty(property.get());
    EXPECT_EQ(property->refCount(), 2);
    ASValue copy = v;
    EXPECT_EQ(copy.type(), ASValue::kProperty);
    EXPECT_EQ(copy.getProperty(), property.get());
    EXPECT_EQ(property->refCount(), 3);
    copy.setUndefined();
    v.setUndefined();
    EXPECT_EQ(property->refCount(), 1);
}

}  // namespace
}  // namespace swf

namespace swf {
namespace {

TEST(ASValue, LooseEqualityAndTypeNames) {
    RefPtr<ASObject> object(new ASObject(nullptr));
    RefPtr<ASObject> other(new ASObject(nullptr));
    ASValue null;
    null.setObject(nullptr);
    ASValue yes;
    yes.setBool(true);
    ASValue no;
    no.setBool(false);
    const ASValue o = ASValue::object(object.get());
    struct Case {
        ASValue a, b;
        bool equal;
    };
    const Case cases[] = {
        {ASValue(), ASValue(), true},
        {ASValue(), null, true},
        {null, null, true},
        {ASValue(), ASValue::number(0), false},
        {ASValue::number(5), ASValue::string("5"), true},
        {ASValue::number(5), ASValue::string("5x"), false},
        {ASValue::number(NAN), ASValue::number(NAN), false},
        {ASValue::number(2), yes, true},
        {ASValue::number(0), no, true},
        {ASValue::number(0), yes, false},
        {yes, yes, true},
        {yes, no, false},
        {ASValue::string("a"), ASValue::string("a"), true},
        {ASValue::string("a"), ASValue::string("A"), false},
        {ASValue::string("1"), yes, false},
        {o, o, true},
        {o, ASValue::object(other.get()), false},
        {o, null, false},
        {ASValue::number(0), null, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ASValue::equals(c.a, c.b), c.equal)
            << c.a.toString().c_str() << " == " << c.b.toString().c_str();
        EXPECT_EQ(ASValue::equals(c.b, c.a), c.equal);
    }
    EXPECT_STREQ(ASValue().typeOfName(), "undefined");
    EXPECT_STREQ(null.typeOfName(), "null");
    EXPECT_STREQ(yes.typeOfName(), "boolean");
    EXPECT_STREQ(ASValue::number(1).typeOfName(), "number");
    EXPECT_STREQ(ASValue::string("").typeOfName(), "string");
    EXPECT_STREQ(o.typeOfName(), "object");
}

}  // namespace
}  // namespace swf
