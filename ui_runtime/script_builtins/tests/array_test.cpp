/*
 * Checks script arrays from the outside: values are built with makeArray, methods run through
 * callMember, and the outcome is compared as the text describe gives. Several tests hold a table
 * of cases and one loop that makes a new array for each. Refusals are checked through
 * ui.host.lines, whose count grows as a test goes on, so the order of the steps matters there. The
 * sort tests pass native functions as comparators; two of them pass state through the globals
 * gSeen and gVictim.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/script/random_clock.h"
#include "ui/script/script_memory.h"

namespace swf {
namespace {

using ArrayTest = BuiltinsTest;

ASArray* asArray(const ASValue& v) {
    // EXPECT records a failure and goes on, as a function that returns a value cannot use ASSERT;
    // the cast below runs even then.
    EXPECT_TRUE(v.isObject() && v.getObject() && v.getObject()->is(ASArray::kClassId));
    return static_cast<ASArray*>(v.getObject());
}

TEST_F(ArrayTest, ConstructorArguments) {
    // A lone number is a length, cut to a whole one: 2.7 gives two elements and -2 none. NaN, a
    // lone string or several arguments become the elements themselves.
    struct Case {
        std::vector<ASValue> args;
        const char* expected;
    };
    const Case cases[] = {
        {{num(3)}, "[undefined, undefined, undefined]"},
        {{num(2.7)}, "[undefined, undefined]"},
        {{str("3")}, "['3']"},
        {{num(-2)}, "[]"},
        {{num(NAN)}, "[NaN]"},
        {{num(1), num(2)}, "[1, 2]"},
        {{}, "[]"},
    };
    const ASValue array = globalMember("Array");
    for (const Case& c : cases) {
        // Calling Array and constructing with new both make a new array,
        // whatever this the caller passes.
        const ASValue called = call(array, ASValue(), c.args);
        const ASValue constructed = call(array, makeArray({num(9)}), c.args);
        EXPECT_EQ(describe(called), c.expected);
        EXPECT_EQ(describe(constructed), c.expected);
        EXPECT_NE(called.getObject(), constructed.getObject());
    }
    // The sort and sortOn tests pass these values as plain numbers: 16 sorts numerically, 1
    // ignores case.
    ASValue option;
    ASSERT_TRUE(array.getObject()->getMember(-1, "NUMERIC", option));
    EXPECT_EQ(option.getNumber(), 16);
    ASSERT_TRUE(array.getObject()->getMember(-1, "caseInsensitive", option));
    EXPECT_EQ(option.getNumber(), 1);
}

// The interpreter's array literal: the count on top, then the values with
// the first element on top.
TEST_F(ArrayTest, LiteralFormPopsCountThenValues) {
    // The stack is filled from the bottom: 3 is popped as the count, then a, b and c, and below
    // must stay untouched.
    env.stack.push_back(str("below"));
    env.stack.push_back(str("c"));
    env.stack.push_back(str("b"));
    env.stack.push_back(str("a"));
    env.stack.push_back(num(3));
    ASValue result;
    // Argument count -1 together with first-argument index -1 selects the literal form, which
    // takes its values from env's stack.
    FunctionCall literal{&result, nullptr, nullptr, &env, -1, -1, "Array", nullptr};
    array_new(literal);
    EXPECT_EQ(describe(result), "['a', 'b', 'c']");
    ASSERT_EQ(env.stack.size(), 1);
    EXPECT_STREQ(env.stack[0].getString(), "below");

    // A count beyond the stack stops at its bottom.
    env.stack.push_back(num(50));
    array_new(literal);
    EXPECT_EQ(describe(result), "['below']");
    EXPECT_EQ(env.stack.size(), 0);
    array_new(literal);
    EXPECT_EQ(describe(result), "[]");

    // The count -1 with another first-argument index gives an empty array.
    env.stack.push_back(num(1));
    FunctionCall other{&result, nullptr, nullptr, &env, -1, 0, "Array", nullptr};
    array_new(other);
    EXPECT_EQ(describe(result), "[]");
    EXPECT_EQ(env.stack.size(), 1);
}

TEST_F(ArrayTest, MembersByNameAndLength) {
    const ASValue value = makeArray({});
    ASArray* array = asArray(value);
    // Writing index 2 of an empty array fills 0 and 1 with undefined. A minus sign is no digit, so
    // -1 below becomes a named member and the length stays 3.
    EXPECT_TRUE(array->setMember(-1, "2", str("x")));
    EXPECT_EQ(describe(value), "[undefined, undefined, 'x']");
    EXPECT_TRUE(array->setMember(-1, "-1", str("named")));
    EXPECT_EQ(array->length(), 3);
    ASValue out;
    ASSERT_TRUE(array->getMember(-1, "-1", out));
    EXPECT_STREQ(out.getString(), "named");
    // The empty name is all digits: index 0.
    EXPECT_TRUE(array->setMember(-1, "", num(5)));
    ASSERT_TRUE(array->getMember(-1, "", out));
    EXPECT_EQ(out.getNumber(), 5);
    EXPECT_FALSE(array->getMember(-1, "3", out));

    // Writing length stores a named member; the count still answers.
    EXPECT_TRUE(array->setMember(-1, "length", num(0)));
    ASSERT_TRUE(array->getMember(-1, "length", out));
    EXPECT_EQ(out.getNumber(), 3);
    EXPECT_EQ(array->length(), 3);

    // Methods are found before own members, in any case.
    ASSERT_TRUE(array->getMember(-1, "PUSH", out));
    EXPECT_TRUE(out.isFunction());
    EXPECT_TRUE(ui.host.lines.empty());
}

TEST_F(ArrayTest, NumberKeysAndEnumeration) {
    const ASValue value = makeArray({num(7), num(8)});
    ASArray* array = asArray(value);
    EXPECT_TRUE(array->setMember(-1, "tag", str("t")));
    SwfArray<ASValue> names;
    array->enumerateMembers(names);
    std::string listed;
    for (const ASValue& name : names) {
        listed += describe(name) + " ";
    }
    // Named members come before the indices, and indices are listed as numbers, without quotes.
    EXPECT_EQ(listed, "'tag' 0 1 ");

    ASValue out;
    // Number keys are cut to whole ones, so 1.9 reads index 1. Key 2 equals the length and is not
    // found.
    ASSERT_TRUE(array->getMemberByKey(num(1.9), out));
    EXPECT_EQ(describe(out), "8");
    EXPECT_FALSE(array->getMemberByKey(num(2), out));
    EXPECT_FALSE(array->getMemberByKey(num(-1), out));
    EXPECT_FALSE(array->setMemberByKey(num(-1), num(0)));
    EXPECT_TRUE(array->setMemberByKey(num(3), num(9)));
    EXPECT_EQ(describe(value), "[7, 8, undefined, 9]");
    EXPECT_TRUE(ui.host.lines.empty());
    // A negative key is refused silently, but one far past the limit also logs a line; neither
    // changes the length.
    EXPECT_FALSE(array->setMemberByKey(num(1e10), num(0)));
    EXPECT_EQ(ui.host.lines.size(), 1u);
    EXPECT_EQ(array->length(), 4);
}

// Arrays that hold each other live until their context closes, then let
// their elements go.
TEST_F(ArrayTest, CyclesEndWithTheContext) {
    WeakPtr<ASArray> first;
    WeakPtr<ASArray> second;
    {
        // a holds b and itself, and b holds a, so their references stay above zero when the block
        // ends.
        const ASValue a = makeArray({});
        const ASValue b = makeArray({a});
        asArray(a)->push(b);
        asArray(a)->push(a);
        first = asArray(a);
        second = asArray(b);
    }
    ASSERT_NE(first.get(), nullptr);
    ASSERT_NE(second.get(), nullptr);
    global.reset();
    ui.dropPlayer();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
}

TEST_F(ArrayTest, GrowthPastTheElementLimitIsRefused) {
    const ASValue value = makeArray({num(1)});
    ASArray* array = asArray(value);
    // Index 1000000000 would need one element more, the 1000000001 of the logged line. The next
    // name is greater than 64 bits can hold and must be refused too, not wrapped into a small
    // index.
    EXPECT_FALSE(array->setMember(-1, "1000000000", num(2)));
    EXPECT_FALSE(array->setMember(-1, "99999999999999999999", num(2)));
    EXPECT_FALSE(array->setElement(ASArray::kMaxElements, num(2)));
    EXPECT_EQ(array->length(), 1);
    ASSERT_EQ(ui.host.lines.size(), 3u);
    EXPECT_EQ(ui.host.lines[0],
              "1:error: an array of 1000000001 elements is refused, the limit is 1048576\n");
    EXPECT_EQ(describe(callGlobal("Array", {num(2e9)})), "[]");
    EXPECT_EQ(ui.host.lines.size(), 4u);

    // The last index below the limit is accepted.
    EXPECT_TRUE(array->setElement(ASArray::kMaxElements - 1, num(3)));
    EXPECT_EQ(array->length(), ASArray::kMaxElements);
    // The array is full, so push adds nothing, logs the fifth line and returns the unchanged
    // length.
    EXPECT_EQ(describe(callMember(value, "push", {num(4)})), "1048576");
    EXPECT_EQ(ui.host.lines.size(), 5u);
}

// Script objects and strings share one budget: an array grown past what
// is left is refused with its line, a string that would pass it then is
// refused too, and the array's end gives its bytes back.
TEST_F(ArrayTest, ElementsAndStringsShareWhatScriptsMayHold) {
    const int64_t before = script_memory::objectBytes();
    script_memory::setBudget(script_memory::held() + (int64_t{256} << 10));
    // The destructor sets the budget to 0 on every way out, including the early return of a failed
    // ASSERT, so the small limit does not reach later tests.
    struct Restore {
        ~Restore() { script_memory::setBudget(0); }
    } restore;
    {
        ASValue value = makeArray({});
        ASArray* array = asArray(value);
        int32_t pushed = 0;
        while (pushed < ASArray::kMaxElements && array->push(num(pushed))) {
            ++pushed;
        }
        // 256 KiB hold about 16,000 values of 16 bytes, less the growth.
        EXPECT_GT(pushed, 4000);
        EXPECT_LT(pushed, 16384);
        EXPECT_GE(script_memory::objectBytes(), before + int64_t{pushed} * 16);
        ASSERT_FALSE(ui.host.lines.empty());
        EXPECT_NE(ui.host.lines.back().find("error: a script's array of "), std::string::npos)
            << ui.host.lines.back();
        EXPECT_NE(ui.host.lines.back().find(" bytes is refused: the scripts' strings and objects "
                                            "hold "),
                  std::string::npos);
        // pushed is below 16,384, so this index is well under kMaxElements: the budget refuses it,
        // not the element limit.
        EXPECT_FALSE(array->setElement(pushed + 100000, num(1)));
        EXPECT_EQ(array->length(), pushed);
        // What the elements hold leaves no room for a long text.
        SwfString text;
        ASSERT_TRUE(text.resize(100 << 10));
        SwfString joined;
        // The joined text needs 204,800 bytes. More than 64,000 are held by elements and 102,400
        // by text, which leaves less than 96,000 of the 262,144.
        EXPECT_FALSE(SwfString::join(text, text, joined));
        EXPECT_EQ(joined.length(), 0);
    }
    // The player's heap holds its objects until a collection finds them unreached.
    collectAll(ui.context);
    // The allowance of 4096 is far below the 64,000 bytes or more the elements took, so the check
    // still shows they were given back.
    EXPECT_LE(script_memory::objectBytes(), before + 4096);
    ASValue again = makeArray({});
    EXPECT_TRUE(asArray(again)->push(num(1)));
}

TEST_F(ArrayTest, Methods) {
    struct Case {
        std::vector<ASValue> elements;
        const char* method;
        std::vector<ASValue> args;
        const char* result;
        const char* after;
    };
    const ASValue nested = makeArray({num(5)});
    // Some rows pin details that are easy to break. concat adds the elements of an array argument
    // and leaves out the plain 4 and 's'. join writes numbers as empty text, and a separator that
    // is a number as none. splice inserts one new value at most, none at the end of the array, and
    // treats a negative delete count as 0. slice counts negative positions from the end, so 1 and
    // -1 give [2, 3], while lastIndexOf finds nothing from start -1. indexOf compares loosely: '1'
    // matches 1.
    const Case cases[] = {
        {{num(1), num(2)}, "push", {num(3), str("x")}, "4", "[1, 2, 3, 'x']"},
        {{num(1), num(2)}, "pop", {}, "2", "[1]"},
        {{}, "pop", {}, "undefined", "[]"},
        {{num(1), num(2)}, "shift", {}, "1", "[2]"},
        {{}, "shift", {}, "undefined", "[]"},
        {{num(3)}, "unshift", {num(1), num(2)}, "3", "[1, 2, 3]"},
        {{num(1), num(2), num(3)}, "reverse", {}, "undefined", "[3, 2, 1]"},
        {{}, "reverse", {}, "undefined", "[]"},
        {{num(1), num(2), num(3)},
         "concat",
         {num(4), nested, str("s")},
         "[1, 2, 3, 5]",
         "[1, 2, 3]"},
        {{str("a"), num(1)}, "join", {}, "'a,'", "['a', 1]"},
        {{num(1), str("a"), num(2)}, "join", {str("-")}, "'-a-'", "[1, 'a', 2]"},
        {{str("a"), str("b")}, "join", {num(7)}, "'ab'", "['a', 'b']"},
        {{ASValue::object(nullptr), str("b")}, "toString", {}, "'null,b'", "[null, 'b']"},
        {{num(1), num(2), num(3), num(4)}, "slice", {num(-2)}, "[3, 4]", "[1, 2, 3, 4]"},
        {{num(1), num(2), num(3), num(4)}, "slice", {num(2), num(1)}, "[]", "[1, 2, 3, 4]"},
        {{num(1), num(2), num(3), num(4)}, "slice", {num(1), num(-1)}, "[2, 3]", "[1, 2, 3, 4]"},
        {{num(1), num(2), num(3)},
         "splice",
         {num(1), num(1), str("x"), str("y")},
         "[2]",
         "[1, 'x', 3]"},
        {{num(1), num(2)}, "splice", {num(2), num(0), str("x")}, "[]", "[1, 2]"},
        {{}, "splice", {num(0), num(0), str("x")}, "[]", "[]"},
        {{num(1), num(2), num(3)}, "splice", {num(-1)}, "[3]", "[1, 2]"},
        {{num(1), num(2), num(3)}, "splice", {}, "[1, 2, 3]", "[]"},
        {{num(1), num(2), num(3)}, "splice", {num(0), num(-5), str("x")}, "[]", "['x', 1, 2, 3]"},
        {{num(1), num(2)}, "splice", {num(0), num(1), ASValue()}, "[1]", "[2]"},
        {{num(1), str("1")}, "indexOf", {str("1")}, "0", "[1, '1']"},
        {{num(1), num(2), num(1)}, "indexOf", {num(1), num(1)}, "2", "[1, 2, 1]"},
        {{num(1), num(2), num(1)}, "indexOf", {num(1), num(1), num(0)}, "0", "[1, 2, 1]"},
        {{num(1), num(2)}, "indexOf", {num(1), num(9)}, "-1", "[1, 2]"},
        {{num(1), num(2)}, "indexOf", {}, "-1", "[1, 2]"},
        {{ASValue(), num(2)}, "indexOf", {}, "0", "[undefined, 2]"},
        {{num(1), num(2), num(1)}, "lastIndexOf", {num(1)}, "2", "[1, 2, 1]"},
        {{num(1), num(2), num(1)}, "lastIndexOf", {num(1), num(1)}, "0", "[1, 2, 1]"},
        {{num(1), num(2), num(1)}, "lastIndexOf", {num(1), num(99)}, "2", "[1, 2, 1]"},
        {{num(1), num(2), num(1)}, "lastIndexOf", {num(1), num(-1)}, "-1", "[1, 2, 1]"},
        {{str("b"), str("a")}, "sortOn", {str("x")}, "undefined", "['b', 'a']"},
    };
    for (const Case& c : cases) {
        const ASValue array = makeArray(c.elements);
        const ASValue result = callMember(array, c.method, c.args);
        // The message builds the array again from the case, since the method may have changed the
        // one under test.
        EXPECT_EQ(describe(result), c.result)
            << c.method << " on " << describe(makeArray(c.elements));
        EXPECT_EQ(describe(array), c.after)
            << c.method << " on " << describe(makeArray(c.elements));
    }
    // A method called on anything but an array does nothing.
    EXPECT_EQ(describe(callMethod(kArrayMethods, "push", num(1), {num(2)})), "undefined");
    EXPECT_TRUE(ui.host.lines.empty());
}

TEST_F(ArrayTest, TextOfArrays) {
    const ASValue inner = makeArray({num(1), str("a")});
    const ASValue outer = makeArray({inner, num(0.5), ASValue(), ASValue::object(nullptr)});
    // The nested array's text is merged in with commas. Numbers are written out here, unlike in
    // join.
    EXPECT_STREQ(outer.toString().c_str(), "1,a,0.5,undefined,null");
    // An array that holds itself converts without recursing for ever.
    asArray(inner)->push(inner);
    // The array's own place inside itself becomes empty text, hence the trailing comma.
    EXPECT_STREQ(inner.toString().c_str(), "1,a,");
}

TEST_F(ArrayTest, SortWithOptions) {
    // The options are bits: 1 ignores case, 2 reverses, 16 compares as numbers, so 18 is numeric
    // and descending. Without 16 the texts are compared, which puts 10 before 9.
    struct Case {
        std::vector<ASValue> elements;
        std::vector<ASValue> args;
        const char* after;
    };
    // With case ignored b and B are equal, yet the expected result swaps them: equal elements need
    // not keep their order. In a numeric sort text is converted, and 'x', which is no number, ends
    // last. Options 4 and 8 still sort and return the array itself.
    const Case cases[] = {
        {{num(10), num(9), num(1)}, {}, "[1, 10, 9]"},
        {{num(10), num(9), num(1)}, {num(16)}, "[1, 9, 10]"},
        {{num(10), num(9), num(1)}, {num(18)}, "[10, 9, 1]"},
        {{num(10), num(9), num(1)}, {num(2)}, "[9, 10, 1]"},
        {{str("b"), str("B"), str("a")}, {num(1)}, "['a', 'B', 'b']"},
        {{str("b"), str("B"), str("a")}, {}, "['B', 'a', 'b']"},
        {{str("b"), str("a"), str("b")}, {num(4)}, "['a', 'b', 'b']"},
        {{num(2), num(1)}, {num(8)}, "[1, 2]"},
        {{str("10"), num(9), str("x")}, {num(16)}, "[9, '10', 'x']"},
        {{}, {}, "[]"},
    };
    for (const Case& c : cases) {
        const ASValue array = makeArray(c.elements);
        const ASValue result = callMember(array, "sort", c.args);
        EXPECT_EQ(result.getObject(), array.getObject());
        EXPECT_EQ(describe(array), c.after) << describe(makeArray(c.elements));
    }
}

// Natives standing in for script compare functions.
std::vector<std::string> gSeen;
void recordArguments(FunctionCall& call) {
    gSeen.push_back(describe(call.arg(0)) + " " + describe(call.arg(1)));
}
// 1 when the first argument must follow the second.
void answerOne(FunctionCall& call) {
    // 1.9 checks that the answer is cut to a whole number before it is compared with 1.
    call.result->setNumber(call.arg(0).toNumber() > call.arg(1).toNumber() ? 1.9 : -1);
}
void answerTwo(FunctionCall& call) {
    call.result->setNumber(call.arg(0).toNumber() > call.arg(1).toNumber() ? 2 : -1);
}
void answerDifference(FunctionCall& call) {
    // Gives exactly 1 only when the first argument is one greater, as for 5 and 4.
    call.result->setNumber(call.arg(0).toNumber() - call.arg(1).toNumber());
}
void answerAtRandom(FunctionCall& call) {
    call.result->setNumber(nextRandom() & 1);
}
void answerAlwaysOne(FunctionCall& call) {
    call.result->setNumber(1);
}

TEST_F(ArrayTest, CompareFunctionGetsOperandsReversedAndOnlyOneCounts) {
    RefPtr<ASCppFunction> record(new ASCppFunction(ui.context, recordArguments));
    // The one comparison asks whether element 1 (a = 2) comes before
    // element 0 (b = 1): the function sees (b, a).
    const ASValue pair = makeArray({num(1), num(2)});
    callMember(pair, "sort", {ASValue::object(record.get())});
    EXPECT_EQ(gSeen, std::vector<std::string>{"1 2"});

    struct Case {
        NativeFunction compare;
        const char* after;
    };
    // answerTwo leaves the array as it was, although 16 is passed below: with a compare function
    // the numeric option does not decide the order. For answerDifference, 3 - 1 is 2, so 1 is not
    // moved ahead of 3.
    const Case cases[] = {
        {answerOne, "[1, 2, 3, 4, 5]"},
        {answerTwo, "[3, 1, 5, 2, 4]"},
        // Differences of 2 and more are not 1: those pairs stay unordered.
        {answerDifference, "[3, 1, 5, 2, 4]"},
    };
    for (const Case& c : cases) {
        RefPtr<ASCppFunction> compare(new ASCppFunction(ui.context, c.compare));
        const ASValue array = makeArray({num(3), num(1), num(5), num(2), num(4)});
        callMember(array, "sort", {ASValue::object(compare.get()), num(16)});
        EXPECT_EQ(describe(array), c.after);
    }
    EXPECT_EQ(env.stack.size(), 0);
}

// Comparisons that contradict themselves, on arrays long enough for the
// partitioning steps: the sort ends inside the array with the same values.
TEST_F(ArrayTest, SortSurvivesComparatorsThatAreNoOrdering) {
    std::vector<ASValue> values;
    for (int i = 0; i < 500; ++i) {
        // Every seventh value is NaN, 72 in all, and the other 428 share the 101 numbers from 0 to
        // 100, so there are many duplicates.
        values.push_back(i % 7 == 0 ? num(NAN) : num((i * 7919) % 101));
    }
    // The texts are sorted and joined, so the result does not depend on the order of the array.
    // Equal strings mean that no value was lost or doubled.
    const std::string sortedValues = [&] {
        std::vector<std::string> texts;
        for (const ASValue& v : values) {
            texts.push_back(describe(v));
        }
        std::sort(texts.begin(), texts.end());
        std::string out;
        for (const std::string& t : texts) {
            out += t + ";";
        }
        return out;
    }();
    const auto sameValues = [&](const ASValue& array) {
        std::vector<std::string> texts;
        for (const ASValue& v : asArray(array)->elements()) {
            texts.push_back(describe(v));
        }
        std::sort(texts.begin(), texts.end());
        std::string out;
        for (const std::string& t : texts) {
            out += t + ";";
        }
        return out == sortedValues;
    };
    for (NativeFunction compare : {answerAtRandom, answerAlwaysOne}) {
        RefPtr<ASCppFunction> function(new ASCppFunction(ui.context, compare));
        const ASValue array = makeArray(values);
        callMember(array, "sort", {ASValue::object(function.get())});
        EXPECT_TRUE(sameValues(array));
    }
    // NaN keys are never less than anything.
    const ASValue numeric = makeArray(values);
    // NaN ties with every number while the numbers differ among themselves, which is no consistent
    // order; only the set of values can be checked.
    callMember(numeric, "sort", {num(16)});
    EXPECT_TRUE(sameValues(numeric));
}

double firstNumber(const ASValue& v) {
    return asArray(v)->element(0).toNumber();
}

// A compare function that empties the array while the sort runs, freeing
// the elements it held but for the sort's own copy.
ASArray* gVictim = nullptr;
// The first call empties the array and sets gVictim to null, so later calls just compare. The
// arguments are read after the clearing, which is valid only if the sort still holds them.
void clearTheArray(FunctionCall& call) {
    if (gVictim != nullptr) {
        gVictim->elements().clear();
        gVictim->push(str("added"));
        gVictim = nullptr;
    }
    call.result->setNumber(firstNumber(call.arg(0)) > firstNumber(call.arg(1)) ? 1 : 0);
}

TEST_F(ArrayTest, CompareFunctionChangingTheArrayCannotFreeWhatTheSortHolds) {
    RefPtr<ASCppFunction> compare(new ASCppFunction(ui.context, clearTheArray));
    std::vector<ASValue> values;
    // Each number sits in an array of its own, since a plain number would have nothing to free.
    for (int i = 40; i > 0; --i) {
        values.push_back(makeArray({num(i)}));
    }
    const ASValue array = makeArray(values);
    // Drops the test's own references, which would otherwise keep the elements alive and hide the
    // case.
    values.clear();
    gVictim = asArray(array);
    callMember(array, "sort", {ASValue::object(compare.get())});
    EXPECT_EQ(gVictim, nullptr);
    // The sorted copy replaces whatever the function left in the array.
    ASArray* sorted = asArray(array);
    // Forty elements without the text added show that the function's changes were overwritten.
    ASSERT_EQ(sorted->length(), 40);
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(describe(sorted->element(i)), "[" + std::to_string(i + 1) + "]");
    }
}

// A getter: the negated rank of its this object.
void negatedRank(FunctionCall& call) {
    ASValue rank;
    call.thisObject->getMember(-1, "rank", rank);
    call.result->setNumber(-rank.toNumber());
}

struct Record {
    const char* name;
    double rank;
};

TEST_F(ArrayTest, SortOnComparesAMemberOfEachElement) {
    std::vector<ASValue> records;
    for (const Record& r : {Record{"b", 10}, Record{"C", 9}, Record{"a", 1}}) {
        RefPtr<ASObject> object(new ASObject(ui.context));
        object->setMember(-1, "name", str(r.name));
        object->setMember(-1, "rank", num(r.rank));
        // score is stored as a property, so reading it runs the getter with the record as this.
        // Ranks 10, 9 and 1 give -10, -9 and -1, which reverses the numeric order.
        RefPtr<ASCppFunction> getter(new ASCppFunction(ui.context, negatedRank));
        RefPtr<ASProperty> score(new ASProperty(ui.context, ASValue::object(getter.get()), {}));
        ASValue property;
        property.setProperty(score.get());
        object->setMember(-1, "score", property);
        records.push_back(ASValue::object(object.get()));
    }
    const auto names = [](const ASValue& array) {
        std::string out;
        for (const ASValue& v : asArray(array)->elements()) {
            ASValue name;
            v.getObject()->getMember(-1, "name", name);
            out += name.getString();
        }
        return out;
    };
    struct Case {
        std::vector<ASValue> args;
        const char* order;
    };
    // By name, C sorts before a because capitals have lower codes. By rank as text the order is 1,
    // 10, 9; option 16 makes it 1, 9, 10.
    const Case cases[] = {
        {{str("name")}, "Cab"},
        {{str("name"), num(1)}, "abC"},
        {{str("name"), num(3)}, "Cba"},
        {{str("rank")}, "abC"},
        {{str("rank"), num(16)}, "aCb"},
        {{str("rank"), num(18)}, "bCa"},
        // Properties are read through their getters.
        {{str("score"), num(16)}, "bCa"},
    };
    for (const Case& c : cases) {
        const ASValue array = makeArray(records);
        EXPECT_TRUE(callMember(array, "sortOn", c.args).isUndefined());
        EXPECT_EQ(names(array), c.order) << describe(c.args[0]);
    }
    // Strings answer their length.
    const ASValue words = makeArray({str("ccc"), str("a"), str("bb")});
    callMember(words, "sortOn", {str("length"), num(16)});
    EXPECT_EQ(describe(words), "['a', 'bb', 'ccc']");
}

}  // namespace
}  // namespace swf
