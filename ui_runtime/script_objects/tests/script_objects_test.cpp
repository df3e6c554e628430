#include <gtest/gtest.h>

#include <cmath>

#include "ui/script_objects/as_object.h"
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
        {ASValue::string("42 "), "42 ", 42, true},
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
