/*
 * Checks the script value type, the objects and properties it can hold, the player context that
 * interns names, and the text-to-number readers. Ownership is tested by watching reference counts,
 * buffer addresses and a destructor counter while values are copied, moved and overwritten.
 * Conversions and comparisons are tested by tables, with one row per input and its expected
 * results. Many objects here are made with a null context, so those tests need no player at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "ui/script_objects/as_object.h"
#include "ui/script_objects/number_text.h"
#include "ui/script_objects/player_context.h"

namespace swf {
namespace {

// Reports its own destruction through a counter outside the object, which can still be read once
// the object is gone. The counter must outlive the object.
struct Counted : ASObject {
    Counted(PlayerContext* c, int* deaths) : ASObject(c), deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(ASValue, ObjectValuesHoldOneReference) {
    int deaths = 0;
    // A new object starts with no references: the first value to take it brings the count to 1.
    // From then on the values own it, and the test must not delete it.
    Counted* o = new Counted(nullptr, &deaths);
    {
        ASValue v;
        v.setObject(o);
        EXPECT_EQ(o->refCount(), 1);
        ASValue copy = v;
        EXPECT_EQ(o->refCount(), 2);
        // Overwriting a value with another kind gives back its reference.
        copy.setNumber(3);
        EXPECT_EQ(o->refCount(), 1);
        v.setUndefined();
        // The object is gone here, so the counter is read and not the pointer.
        EXPECT_EQ(deaths, 1) << "clearing the last value destroys at once";
    }
}

// Copies of a string value share its text; each copy keeps it alive
// whichever goes first, and none sees another being set to something else.
TEST(ASValue, StringCopiesShareTheirText) {
    const char* text = "a string long enough for the heap";
    // Made with new so that it can be destroyed before its copies, which a local declared first
    // could not be.
    auto* original = new ASValue(ASValue::string(text));
    ASValue copy = *original;
    ASValue assigned;
    assigned = copy;
    EXPECT_EQ(copy.stringValue(), original->stringValue()) << "one text, not a copy";
    EXPECT_EQ(assigned.stringValue(), original->stringValue());
    delete original;
    copy.setNumber(1);
    // By now the original is deleted and the first copy overwritten; the text lives on through
    // this value alone.
    EXPECT_STREQ(assigned.getString(), text);
    ASValue moved(std::move(assigned));
    EXPECT_STREQ(moved.getString(), text);
    // Reading the source after the move is intended: a moved-from value is required to be
    // undefined, not merely valid.
    EXPECT_TRUE(assigned.isUndefined());

    SwfString owned(text);
    const char* buffer = owned.c_str();
    ASValue taken;
    taken.takeSwfString(owned);
    // Comparing addresses works because the text is too long to be stored inside the string
    // object. A short text would have a new address even if it were taken over.
    EXPECT_EQ(taken.getString(), buffer) << "the buffer is taken, not copied";
    EXPECT_TRUE(owned.empty());
    EXPECT_EQ(taken.type(), ASValue::kString);
}

TEST(ASValue, Conversions) {
    struct Case {
        ASValue value;
        const char* text;
        double number;
        bool truth;
    };
    ASValue nullValue;
    // A null object pointer makes a value of its own kind, null, which is distinct from undefined
    // and has its own text.
    nullValue.setObject(nullptr);
    ASValue yes;
    yes.setBool(true);
    const Case cases[] = {
        {ASValue(), "undefined", NAN, false},
        {nullValue, "null", NAN, false},
        {yes, "true", 1, true},
        {ASValue::number(0.1), "0.1", 0.1, true},
        {ASValue::number(NAN), "NaN", NAN, true},
        {ASValue::string(" 42"), " 42", 42, true},
        {ASValue::string("42 "), "42 ", NAN, true},
        {ASValue::string("4x"), "4x", NAN, true},
        {ASValue::string(""), "", NAN, false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.value.toString().c_str(), c.text);
        const double n = c.value.toNumber();
        // NaN compares unequal to itself, so rows that expect it need a separate check.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(n)) << c.text;
        } else {
            EXPECT_EQ(n, c.number) << c.text;
        }
        EXPECT_EQ(c.value.toBool(), c.truth) << c.text;
    }
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3. A number beyond the range of
    // int stops at the limit instead of wrapping.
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
    // The third spelling overwrote the first member and added none, so the count is that one plus
    // the built-in member.
    EXPECT_EQ(o->memberCount(), 2);
    ASSERT_TRUE(o->getMember(-1, "Score", v));
    EXPECT_EQ(v.toNumber(), 3);
    EXPECT_FALSE(o->getMember(-1, "missing", v));
}

// The link tells a living ActionScript 2 context from the rest through
// every write of the context's kind and its end, which the objects that
// outlive it (held by the game) still see.
TEST(PlayerContext, TheLinkKnowsALivingAs2Context) {
    // Declared outside the block so that it is still there after the context has ended, as it is
    // for an object held by the game.
    RefPtr<PlayerLink> link;
    {
        RefPtr<PlayerContext> context(new PlayerContext(nullptr));
        link = context->link();
        EXPECT_EQ(link->liveAs2, 1);
        // A plain assignment is enough to update the link; no further call is needed to keep the
        // two in step.
        context->isAs3 = 1;
        EXPECT_EQ(link->liveAs2, 0);
        EXPECT_TRUE(context->isAs3);
        context->isAs3 = 0;
        EXPECT_EQ(link->liveAs2, 1);
        EXPECT_FALSE(context->isAs3);
    }
    // Both fields are reset when the context ends, so a holder of the link can tell from either
    // one that the player is gone.
    EXPECT_EQ(link->context, nullptr);
    EXPECT_EQ(link->liveAs2, 0);
}

TEST(PlayerContext, InternsOnceAndCaseSensitively) {
    RefPtr<PlayerContext> context(new PlayerContext(nullptr));
    const SwfString* a = context->intern("abc");
    EXPECT_TRUE(a->isInterned());
    EXPECT_EQ(context->intern("abc"), a);
    EXPECT_NE(context->intern("ABC"), a);
    EXPECT_EQ(context->internedCount(), 2);
    ASValue shared;
    // The kind follows from the argument: an interned name is shared as it is, while an ordinary
    // string gives the value a text of its own.
    shared.setSwfString(*a);
    EXPECT_EQ(shared.type(), ASValue::kSharedString);
    shared.setSwfString(SwfString("own"));
    EXPECT_EQ(shared.type(), ASValue::kString);
    char* p = static_cast<char*>(context->arenaAlloc(10));
    char* q = static_cast<char*>(context->arenaAlloc(5000));
    char* r = static_cast<char*>(context->arenaAlloc(10));
    // 10 bytes take up 16. The 5000-byte request in between is placed elsewhere; had it come from
    // the same run, r would lie more than 5000 bytes after p.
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
        // A start value that no row expects, so that a refused text can be seen to leave the
        // output untouched.
        double v = -7;
        EXPECT_EQ(stringToNumber(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
    // Plain decimals take a faster reader: it must round, refuse and
    // overflow exactly as strtod does.
    for (const char* text : {"0.1",
                             "-.5",
                             "1.",
                             "-0",
                             "1e+5",
                             "9007199254740993",
                             "2.2250738585072011e-308",
                             "4.9e-324",
                             "1e-400",
                             "1e400",
                             "-1e400",
                             "123456789012345678901234567890.5e-3",
                             "-",
                             "1e",
                             "1.5e-",
                             "--1",
                             "-inf",
                             "0x1p3",
                             "+5",
                             "1e5 "}) {
        char* end = nullptr;
        // The C library's result is the reference. For example, 9007199254740993 is 2^53 + 1,
        // which no double can hold, so both must round it to 9007199254740992.
        const double expected = std::strtod(text, &end);
        // A text counts as converted when something was read and nothing is left over. "1e" fails
        // this, since strtod stops after the 1.
        const bool whole = end != text && *end == '\0';
        double v = -7;
        EXPECT_EQ(stringToNumber(text, &v), whole) << text;
        if (whole) {
            // Compared byte by byte because == treats 0 and -0 as equal, and the row "-0" must
            // keep its sign.
            EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << text;
        }
    }
    // The integer reader is stricter about form than the double reader, since it refuses
    // hexadecimal and fractions. It is lenient about size: 99999999999 converts and gives
    // INT32_MAX.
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
    // One reference belongs to the local pointer and one to the value; the copy below adds a
    // third.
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

// The operator is not symmetric. With true on the left, 2 is turned into its truth and the two are
// equal; with 2 on the left, true becomes 1 and they are not. For this reason the table states
// both directions.
TEST(ASValue, LooseEqualityGoesByTheLeftOperand) {
    RefPtr<ASObject> object(new ASObject(nullptr));
    RefPtr<ASObject> other(new ASObject(nullptr));
    ASValue null;
    null.setObject(nullptr);
    ASValue yes;
    yes.setBool(true);
    ASValue no;
    no.setBool(false);
    const ASValue o = ASValue::object(object.get());
    ASValue bound;
    // The first argument is the function that comparisons look at. The value equals one holding
    // object and differs from one holding other.
    bound.setBoundFunction(object.get(), other.get());
    // Two results per row, one for each order of the operands.
    struct Case {
        ASValue a, b;
        bool aEqualsB, bEqualsA;
    };
    const Case cases[] = {
        {ASValue(), ASValue(), true, true},
        {ASValue(), null, true, true},
        {null, null, true, true},
        {ASValue(), ASValue::number(0), false, false},
        {ASValue::number(5), ASValue::string("5"), true, true},
        {ASValue::number(5), ASValue::string("5x"), false, false},
        {ASValue::number(NAN), ASValue::number(NAN), false, false},
        // A boolean takes the number's truth; a number takes the boolean's
        // number.
        {yes, ASValue::number(2), true, false},
        {yes, ASValue::number(NAN), true, false},
        {no, ASValue::number(0), true, true},
        {yes, ASValue::number(1), true, true},
        {yes, yes, true, true},
        {yes, no, false, false},
        {ASValue::string("a"), ASValue::string("a"), true, true},
        {ASValue::string("a"), ASValue::string("A"), false, false},
        {ASValue::string("1"), yes, true, true},
        {ASValue::string(""), ASValue::string(""), true, true},
        {o, o, true, true},
        {o, ASValue::object(other.get()), false, false},
        {o, null, false, false},
        {ASValue::number(0), null, false, false},
        // A bound method equals a value that holds its function.
        {bound, o, true, false},
        {bound, ASValue::object(other.get()), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ASValue::equals(c.a, c.b), c.aEqualsB)
            << c.a.toString().c_str() << " == " << c.b.toString().c_str();
        EXPECT_EQ(ASValue::equals(c.b, c.a), c.bEqualsA)
            << c.b.toString().c_str() << " == " << c.a.toString().c_str();
    }
    EXPECT_STREQ(ASValue().typeOfName(), "undefined");
    EXPECT_STREQ(null.typeOfName(), "null");
    EXPECT_STREQ(yes.typeOfName(), "boolean");
    EXPECT_STREQ(ASValue::number(1).typeOfName(), "number");
    EXPECT_STREQ(ASValue::string("").typeOfName(), "string");
    EXPECT_STREQ(o.typeOfName(), "object");
    // A bound method has no type name at all. The result is a null pointer, so it is compared as a
    // pointer and not as text.
    EXPECT_EQ(bound.typeOfName(), nullptr);
}

// Every conversion of the primitive kinds, one row per value.
TEST(ASValue, ConversionsOfEveryKind) {
    ASValue yes;
    yes.setBool(true);
    ASValue null;
    null.setObject(nullptr);
    // A row gives what all four conversions must return for the same value. They can disagree: the
    // text "0" is the number 0 and yet true, because a string's truth here depends on its being
    // non-empty, while the number 0 is false.
    struct Case {
        ASValue value;
        const char* text;
        double number;  // NaN: expected NaN
        int32_t integer;
        bool truth;
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // 0.1 + 0.2 prints as "0.3" though the value keeps its full bits, so the text has fewer digits
    // than the double. NaN becomes the integer 0, and the infinities become the integer limits.
    const Case cases[] = {
        {ASValue(), "undefined", nan, 0, false},
        {null, "null", nan, 0, false},
        {yes, "true", 1, 1, true},
        {ASValue::number(0.1 + 0.2), "0.3", 0.1 + 0.2, 0, true},
        {ASValue::number(1e21), "1e+21", 1e21, INT32_MAX, true},
        {ASValue::number(inf), "inf", inf, INT32_MAX, true},
        {ASValue::number(-inf), "-inf", -inf, INT32_MIN, true},
        {ASValue::number(nan), "NaN", nan, 0, true},
        {ASValue::number(3e10), "30000000000", 3e10, INT32_MAX, true},
        {ASValue::number(-2.7), "-2.7", -2.7, -2, true},
        {ASValue::number(0), "0", 0, 0, false},
        {ASValue::string(" 12"), " 12", 12, 12, true},
        {ASValue::string("0x1A"), "0x1A", 26, 26, true},
        {ASValue::string("12 "), "12 ", nan, 0, true},
        {ASValue::string("12px"), "12px", nan, 0, true},
        {ASValue::string(""), "", nan, 0, false},
        {ASValue::string("0"), "0", 0, 0, true},
        {ASValue::string("false"), "false", nan, 0, true},
        {ASValue::string("-Infinity"), "-Infinity", -inf, INT32_MIN, true},
    };
    for (const Case& c : cases) {
        // Adds the row's text to a failure message, as the checks below do not name the row
        // themselves.
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.value.toString().c_str(), c.text);
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(c.value.toNumber()));
        } else {
            EXPECT_EQ(c.value.toNumber(), c.number);
        }
        EXPECT_EQ(c.value.toInt(), c.integer);
        EXPECT_EQ(c.value.toBool(), c.truth);
    }
}

// Objects convert through their own virtual operations.
TEST(ASValue, ObjectsConvertThemselves) {
    // The two overrides contradict each other on purpose, 42 being a true number. The truth must
    // therefore come from toBool itself and not be derived from the number.
    struct Falsy : ASObject {
        using ASObject::ASObject;
        double toNumber() override { return 42; }
        bool toBool() override { return false; }
    };
    RefPtr<ASObject> falsy(new Falsy(nullptr));
    const ASValue v = ASValue::object(falsy.get());
    EXPECT_EQ(v.toNumber(), 42);
    // The class overrides no integer conversion, so 42 can come only from its toNumber.
    EXPECT_EQ(v.toInt(), 42);
    EXPECT_FALSE(v.toBool());
    RefPtr<ASObject> plain(new ASObject(nullptr));
    EXPECT_TRUE(ASValue::object(plain.get()).toBool());
}

}  // namespace
}  // namespace swf
