// flash.utils (Dictionary keys, the interval functions on a stepped root,
// getTimer, the class-name functions), the filter objects of flash.filters
// and the request and connection classes of flash.net.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "classlib_fixture.h"
#include "kqf/thread.h"
#include "ui/classlib/library_objects.h"
#include "ui/classlib/utils_package.h"
#include "ui/display/root.h"
#include "ui/script/as_array.h"
#include "ui/script/interval_timer.h"

namespace swf {
namespace {

// Adds a Root that the tests step by hand, so timers move by exact amounts and not with real time,
// and a log of callback calls. The helpers reach flash.utils through the registry.
struct UtilsPackageTest : ClassLibraryTest {
    UtilsPackageTest() {
        root = new Root(ui.context, ui.root, 25);
        // The log is static and outlives each fixture, so it is emptied here; otherwise calls from
        // an earlier test would be counted.
        calls.clear();
    }
    // Looks up a package function by name. An unknown name is recorded as a failure and gives an
    // undefined value instead of following a null pointer.
    ASValue utilsFunction(const char* name) {
        ASPackage* utils = registry->findPackage(SwfString("flash.utils"), false);
        const ASValue* function = utils->findFunction(SwfString(name));
        EXPECT_NE(function, nullptr) << name;
        return function != nullptr ? *function : ASValue();
    }
    // Package functions are called with no this object.
    ASValue callUtils(const char* name, const std::vector<ASValue>& args) {
        return callValue(utilsFunction(name), nullptr, args);
    }
    RefPtr<ASDictionary> dictionary(const std::vector<ASValue>& args) {
        RefPtr<ASObject> made = construct("flash.utils", "Dictionary", args);
        // The new RefPtr takes its own reference before made lets go of the object on return.
        return RefPtr<ASDictionary>(static_cast<ASDictionary*>(made.get()));
    }
    // A method of `self` that records its this and arguments.
    ASValue recorder(ASObject* self) {
        RefPtr<ASObject> function(new ASCppFunction(ui.context, record));
        ASValue bound;
        bound.setBoundFunction(function.get(), self);
        return bound;
    }
    // Writes one line per call: "this" or "none", then each argument as text. A callback bound to
    // an object and given "a" and 2 logs "this a 2".
    static void record(FunctionCall& call) {
        std::string line = call.thisObject != nullptr ? "this" : "none";
        for (int32_t i = 0; i < call.argumentCount; ++i) {
            line += std::string(" ") + call.arg(i).toString().c_str();
        }
        calls.push_back(line);
    }
    // Static because record() is a static function with no fixture to write into.
    static std::vector<std::string> calls;
    RefPtr<Root> root;
};
std::vector<std::string> UtilsPackageTest::calls;

TEST_F(UtilsPackageTest, DefaultDictionaryKeysByTextWithoutCase) {
    RefPtr<ASDictionary> d = dictionary({});
    d->setMemberByKey(num(1), str("one"));
    d->setMemberByKey(str("Foo"), num(7));
    ASValue out;
    // The number 1 was stored under its text, so the string "1" finds the same entry. In the same
    // way "foo" finds what was stored as "Foo".
    ASSERT_TRUE(d->getMemberByKey(str("1"), out));
    EXPECT_STREQ(out.toString().c_str(), "one");
    ASSERT_TRUE(d->getMemberByKey(str("foo"), out));
    EXPECT_EQ(out.toNumber(), 7);

    // The flag is read only when it is the one argument.
    EXPECT_FALSE(dictionary({boolean(true), num(0)})->weakKeys);
    EXPECT_TRUE(dictionary({boolean(true)})->weakKeys);
}

// A default dictionary turns an object key into text made from the object's serial number. The
// entry therefore holds no object as its key and does not depend on the address, which a later
// object could be given again.
TEST_F(UtilsPackageTest, DefaultDictionaryObjectKeysAreSerialTextsNeverShared) {
    RefPtr<ASDictionary> d = dictionary({});
    RefPtr<ASObject> first(new ASObject(ui.context));
    d->setMemberByKey(ASValue::object(first.get()), num(1));
    SwfArray<ASValue> names;
    d->enumerateMembers(names);
    ASSERT_EQ(names.size(), 1);
    char expected[32];
    // The text is lower-case hex with no padding, so a serial of 26 would read 0x1a. The cast
    // makes the argument match the %llx format on every platform.
    std::snprintf(expected, sizeof expected, "0x%llx",
                  static_cast<unsigned long long>(first->serial()));
    EXPECT_TRUE(names[0].isString());
    EXPECT_STREQ(names[0].toString().c_str(), expected);

    // The entry outlives its key; an object made afterwards (possibly at the
    // same address) does not find it.
    first.reset();
    RefPtr<ASObject> second(new ASObject(ui.context));
    ASValue out;
    // Passes when the lookup fails and also when it succeeds with an undefined value; what must
    // not happen is that the old value 1 comes back.
    EXPECT_FALSE(d->getMemberByKey(ASValue::object(second.get()), out) && !out.isUndefined());
    // The entry is still there under the old serial text, and since that text is the real key, a
    // plain string can delete it.
    EXPECT_NE(d->findOwnMember(SwfString(expected)), nullptr);
    EXPECT_TRUE(d->deleteMemberByKey(str(expected)));
    EXPECT_EQ(d->findOwnMember(SwfString(expected)), nullptr);
}

TEST_F(UtilsPackageTest, WeakDictionaryKeepsOnlyLiveObjectKeys) {
    RefPtr<ASDictionary> d = dictionary({boolean(true)});
    RefPtr<ASObject> key(new ASObject(ui.context));
    RefPtr<ASObject> held(new ASObject(ui.context));
    d->setMemberByKey(ASValue::object(key.get()), ASValue::object(held.get()));
    d->setMemberByKey(str("text"), num(1));
    ASValue out;
    // With weak keys a text is no usable key: the value cannot be read back, although the write
    // left an entry behind that the next collection clears.
    EXPECT_FALSE(d->getMemberByKey(str("text"), out));
    ASSERT_TRUE(d->getMemberByKey(ASValue::object(key.get()), out));
    EXPECT_EQ(out.getObject(), held.get());

    RefPtr<ASObject> other(new ASObject(ui.context));
    d->setMemberByKey(ASValue::object(other.get()), num(2));
    EXPECT_TRUE(d->deleteMemberByKey(ASValue::object(other.get())));
    // Deleting reports whether there was an entry, so the second attempt on the same key returns
    // false.
    EXPECT_FALSE(d->deleteMemberByKey(ASValue::object(other.get())));

    // The null-key entry goes at the next collection; the live key stays.
    ui.collect({d.get(), key.get()});
    EXPECT_EQ(d->weakEntryCount(), 1);
    SwfArray<ASValue> keys;
    d->enumerateMembers(keys);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0].getObject(), key.get());

    // A key nothing else reaches dies with its entry.
    key.reset();
    // The dictionary is passed to the collection but must not keep its keys alive. The keys array
    // still lists the key from the earlier enumeration, and the entry goes all the same.
    ui.collect({d.get()});
    EXPECT_EQ(d->weakEntryCount(), 0);
    keys.clear();
    d->enumerateMembers(keys);
    EXPECT_EQ(keys.size(), 0);
}

// Checks the value side of a weak entry: while the key lives, the dictionary keeps the value
// alive, and once the key is gone it no longer does.
TEST_F(UtilsPackageTest, WeakDictionaryValueIsNotReachedThroughADeadKey) {
    RefPtr<ASDictionary> d = dictionary({boolean(true)});
    RefPtr<ASObject> key(new ASObject(ui.context));
    // Watches the object without keeping it alive. After the inner scope ends, the dictionary
    // entry is what remains to hold it.
    WeakPtr<ASObject> value;
    {
        RefPtr<ASObject> made(new ASObject(ui.context));
        value = made.get();
        d->setMemberByKey(ASValue::object(key.get()), ASValue::object(made.get()));
    }
    ui.collect({d.get(), key.get()});
    EXPECT_NE(value.get(), nullptr);
    key.reset();
    // Two collections are run, so the test asks that the value be gone after the second and does
    // not demand that a single pass is enough.
    ui.collect({d.get()});
    ui.collect({d.get()});
    EXPECT_EQ(value.get(), nullptr);
}

TEST_F(UtilsPackageTest, IntervalFiresAtMostOncePerAdvance) {
    RefPtr<ASObject> self(new ASObject(ui.context));
    const ASValue id = callUtils("setInterval", {recorder(self.get()), num(10), str("x")});
    ASSERT_TRUE(id.isNumber());
    // The step of 30 ms covers the interval of 10 ms three times, yet one call is made. Missed
    // rounds are not made up for, so two advances give two calls.
    root->advanceFrameListeners(0.03f);
    root->advanceFrameListeners(0.03f);
    EXPECT_EQ(calls, (std::vector<std::string>{"this x", "this x"}));
    callUtils("clearInterval", {id});
    // Long enough for another call, so the unchanged count shows that clearInterval stopped the
    // timer.
    root->advanceFrameListeners(0.03f);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(UtilsPackageTest, TimeoutCallsOnceAfterTimerCompleteAndEitherClearStopsIt) {
    RefPtr<ASObject> self(new ASObject(ui.context));
    const ASValue id = callUtils("setTimeout", {recorder(self.get()), num(100), str("a"), num(2)});
    // The number returned to the script also names the timer on the native side, which lets the
    // test add its own listener to it.
    ASTimer* timer = findPackageTimer(ui.context, id.toInt());
    ASSERT_NE(timer, nullptr);
    // The lambda captures nothing, so it can serve as a plain function; it reaches calls because
    // that is static.
    RefPtr<ASObject> onComplete(new ASCppFunction(ui.context, [](FunctionCall&) {
        calls.push_back("timerComplete");
    }));
    timer->addListener("timerComplete", ASValue::object(onComplete.get()), false, 0, false);
    // Six steps of 50 ms make 300 ms, three times the delay of 100 ms. A timer that repeated would
    // log more than one call. The log also fixes the order: the listener runs before the script's
    // function.
    for (int i = 0; i < 6; ++i) {
        root->advanceFrameListeners(0.05f);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"timerComplete", "this a 2"}));

    calls.clear();
    const ASValue cleared = callUtils("setTimeout", {recorder(self.get()), num(10)});
    // A timeout is cleared through clearInterval on purpose, as both clear functions work on the
    // same numbers.
    callUtils("clearInterval", {cleared});
    // Numbers that name no timer do nothing.
    callUtils("clearTimeout", {num(-1)});
    callUtils("clearTimeout", {str("junk")});
    // The step of 50 ms is longer than the cleared timeout's 10 ms, so the call would show here if
    // it were still pending.
    root->advanceFrameListeners(0.05f);
    EXPECT_TRUE(calls.empty());
}

TEST_F(UtilsPackageTest, IntervalOfAClipOffItsListStopsUnlessScriptMadeWithoutParent) {
    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    definition->setFrameCount(1);
    // Neither is placed, so both stand at depth 0.
    RefPtr<sprite> removed(new sprite(ui.context, ui.hud, 40, definition.get()));
    // This one has no parent and the id -1, as a clip made by a script does. Being on no list is
    // normal for it, so its interval must go on.
    RefPtr<sprite> scriptMade(new sprite(ui.context, nullptr, -1, definition.get()));
    // A delay of 0 makes the interval due at each advance, so two advances give two "kept" lines
    // and no "gone" line at all.
    callUtils("setInterval", {recorder(removed.get()), num(0), str("gone")});
    callUtils("setInterval", {recorder(scriptMade.get()), num(0), str("kept")});
    root->advanceFrameListeners(0.03f);
    root->advanceFrameListeners(0.03f);
    EXPECT_EQ(calls, (std::vector<std::string>{"this kept", "this kept"}));
}

TEST_F(UtilsPackageTest, TimerNumbersNameOnlyTimersOfTheirOwnMovie) {
    RefPtr<ASObject> self(new ASObject(ui.context));
    const ASValue id = callUtils("setInterval", {recorder(self.get()), num(0)});
    EXPECT_NE(findPackageTimer(ui.context, id.toInt()), nullptr);
    // A second context of the same player stands for another movie. The number is valid in the
    // first context and must name nothing in this one.
    PlayerContext* other = ui.player->createContext();
    EXPECT_EQ(findPackageTimer(other, id.toInt()), nullptr);
    // Not a function: no timer, no number.
    EXPECT_TRUE(callUtils("setInterval", {num(3), num(10)}).isUndefined());
}

// Time for the fake clock in milliseconds. It moves when a test adds to it and at no other time.
int64_t fakeNow = 1000;
int64_t fakeClock() {
    return fakeNow;
}

TEST_F(UtilsPackageTest, GetTimerCountsWholeMillisecondsOfTheClock) {
    // With the real clock the difference of exactly 250 could not be relied on.
    kqf::SetMillisecondSource(fakeClock);
    const double first = callUtils("getTimer", {}).toNumber();
    fakeNow += 250;
    const double second = callUtils("getTimer", {}).toNumber();
    // The normal source is put back before the checks, so later tests do not run on a clock that
    // stands still.
    kqf::SetMillisecondSource(nullptr);
    // The difference is compared and not the readings themselves, so the test does not depend on
    // where getTimer starts counting.
    EXPECT_EQ(second - first, 250);
    EXPECT_EQ(first, std::floor(first));
}

TEST_F(UtilsPackageTest, ClassNamesUseTheDottedForm) {
    RefPtr<ASObject> sprite = construct("flash.display", "Sprite", {});
    ASSERT_TRUE(sprite);
    EXPECT_STREQ(callUtils("getQualifiedClassName", {ASValue::object(sprite.get())})
                     .toString()
                     .c_str(),
                 "flash.display.Sprite");
    // A value that is no object gives "Object", and that includes a string that happens to spell a
    // class name: the text is not looked up.
    for (const ASValue& plain : {num(5), str("flash.display.Sprite"), ASValue()}) {
        EXPECT_STREQ(callUtils("getQualifiedClassName", {plain}).toString().c_str(), "Object");
    }
    // The lookup returns the class object itself, the same one findClass gives. Names written with
    // "::" are not accepted and give null.
    EXPECT_EQ(callUtils("getDefinitionByName", {str("flash.display.Sprite")}).getObject(),
              findClass("flash.display", "Sprite"));
    EXPECT_TRUE(callUtils("getDefinitionByName", {str("flash.display::Sprite")}).isNull());
    EXPECT_TRUE(callUtils("getDefinitionByName", {num(5)}).isNull());
}

// ---- flash.filters ----------------------------------------------------------

RefPtr<ASBitmapFilter> asFilter(RefPtr<ASObject> object) {
    // The class is checked here because the static_cast below checks nothing by itself.
    EXPECT_TRUE(object && object->is(66));
    return RefPtr<ASBitmapFilter>(static_cast<ASBitmapFilter*>(object.get()));
}

TEST_F(UtilsPackageTest, DropShadowDefaultsAndConversions) {
    RefPtr<ASBitmapFilter> shadow = asFilter(construct("flash.filters", "DropShadowFilter", {}));
    // A reference into the filter, so the checks after each setMember see the new value without
    // reading the record again.
    const FilterRecord& r = shadow->record;
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.distance, 4);
    // The record holds the angle in radians: 45 degrees is about 0.7853982. Scripts read and write
    // it in degrees.
    EXPECT_FLOAT_EQ(r.angle, 0.7853982f);
    EXPECT_EQ((std::vector<int>{r.color[0], r.color[1], r.color[2], r.color[3]}),
              (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(r.blurX, 4);
    EXPECT_EQ(r.blurY, 4);
    EXPECT_EQ(r.strength, 1);
    EXPECT_EQ(r.inner, 0);
    EXPECT_EQ(shadow->flags(), 0x20);

    // Alpha is multiplied by 255, cut to a whole number and kept in one byte. 0.5 gives 127.5 and
    // so 127; 1.5 gives 382, which wraps to 382 - 256 = 126 and is not limited to 255.
    const struct {
        double alpha;
        int stored;
    } kAlphas[] = {{0.5, 127}, {1.5, 126}, {1, 255}, {0, 0}};
    for (const auto& c : kAlphas) {
        shadow->setMember("alpha", num(c.alpha));
        EXPECT_EQ(r.color[3], c.stored) << c.alpha;
    }
    shadow->setMember("angle", num(90));
    // The angle goes to radians and back in float precision, so an exact comparison with 90 could
    // fail.
    EXPECT_NEAR(member(shadow.get(), "angle").toNumber(), 90, 1e-5);
    shadow->setMember("blurX", num(-2));
    // A negative blur is stored as 0.
    EXPECT_EQ(member(shadow.get(), "blurX").toNumber(), 0);

    RefPtr<ASBitmapFilter> custom = asFilter(construct(
        "flash.filters", "DropShadowFilter",
        {num(2), num(0), num(0x112233), num(0.5), num(1), num(1), num(2), num(1), boolean(true),
         boolean(false), boolean(true)}));
    // The colour bytes are kept with blue first, so 0x112233 becomes 0x33, 0x22, 0x11, followed by
    // the alpha of 127.
    EXPECT_EQ((std::vector<int>{custom->record.color[0], custom->record.color[1],
                                custom->record.color[2], custom->record.color[3]}),
              (std::vector<int>{0x33, 0x22, 0x11, 127}));
    EXPECT_EQ(custom->record.inner, 1);
    // The inner setting has its own field in the record and does not appear in the flags, which
    // are 0 here against 0x20 for a filter with defaults.
    EXPECT_EQ(custom->flags(), 0);
}

RefPtr<ASArray> numbers(PlayerContext* context, const std::vector<double>& values) {
    RefPtr<ASArray> array = createArray(context);
    for (double v : values) {
        array->push(ASValue::number(v));
    }
    return array;
}

TEST_F(UtilsPackageTest, ColorMatrixStoresOffsetsOver256AndFillsShortArraysWithZero) {
    // Twenty values, row by row with five to a row. Value i is stored at colorMatrix[i % 5][i /
    // 5], so the offset 128 at index 4 lands in [4][0] as 128 / 256 = 0.5.
    const std::vector<double> matrix = {1, 0, 0, 0, 128, 0, 1, 0, 0, 0,
                                        0, 0, 1, 0, 0,   0, 0, 0, 1, 0};
    RefPtr<ASArray> source = numbers(ui.context, matrix);
    RefPtr<ASBitmapFilter> filter = asFilter(
        construct("flash.filters", "ColorMatrixFilter", {ASValue::object(source.get())}));
    EXPECT_EQ(filter->record.type, 6);
    EXPECT_EQ(filter->record.colorMatrix[4][0], 0.5f);
    EXPECT_EQ(filter->record.colorMatrix[0][0], 1.0f);
    const ASValue read = member(filter.get(), "matrix");
    ASSERT_TRUE(read.isObject() && read.getObject()->is(ASArray::kClassId));
    ASArray* back = static_cast<ASArray*>(read.getObject());
    ASSERT_EQ(back->length(), 20);
    for (int32_t i = 0; i < 20; ++i) {
        // Reading multiplies the offsets by 256 again, so a script gets back the 128 it wrote.
        EXPECT_EQ(back->element(i).toNumber(), matrix[i]) << i;
    }

    // A short matrix leaves nothing of the old one behind.
    RefPtr<ASArray> shortOne = numbers(ui.context, {2, 3});
    filter->setMember("matrix", ASValue::object(shortOne.get()));
    EXPECT_EQ(filter->record.colorMatrix[0][0], 2.0f);
    EXPECT_EQ(filter->record.colorMatrix[1][0], 3.0f);
    EXPECT_EQ(filter->record.colorMatrix[4][0], 0.0f);
    // This cell held 1 in the first matrix, from index 18. It has to be 0 now, since values that a
    // short array lacks count as zero.
    EXPECT_EQ(filter->record.colorMatrix[3][3], 0.0f);
}

TEST_F(UtilsPackageTest, DisplacementComponentsAndBlurRadii) {
    RefPtr<ASBitmapFilter> map = asFilter(construct("flash.filters", "DisplacementMapFilter", {}));
    const struct {
        double written;
        double read;
    } kComponents[] = {{4, 4}, {3, 1}, {8, 8}, {1, 1}, {2, 2}, {-1, 1}};
    // The values 1, 2, 4 and 8 are kept and others read as 1. The order of the rows matters: 3
    // comes after 4 and still gives 1, so a bad value does not leave the previous one in place.
    for (const auto& c : kComponents) {
        map->setMember("componentX", num(c.written));
        EXPECT_EQ(member(map.get(), "componentX").toNumber(), c.read) << c.written;
    }
    EXPECT_EQ(member(map.get(), "mapScaleX").toNumber(), 1);
    EXPECT_TRUE(member(map.get(), "mapBitmap").isNull());
    EXPECT_EQ(channelValue(7), 0);

    RefPtr<ASBitmapFilter> blur = asFilter(construct("flash.filters", "BlurFilter", {num(6)}));
    EXPECT_EQ(blur->record.type, 1);
    EXPECT_EQ(member(blur.get(), "blurX").toNumber(), 6);
    // With one argument given, the vertical blur keeps its default of 4.
    EXPECT_EQ(member(blur.get(), "blurY").toNumber(), 4);
    // NaN becomes 0 and does not reach the record.
    blur->setMember("blurY", num(NAN));
    EXPECT_EQ(blur->record.blurY, 0);
    // A class that makes no filter object of its own.
    EXPECT_FALSE(registry->createInstance(SwfString("flash.filters"), SwfString("BitmapFilter")));
}

TEST_F(UtilsPackageTest, AssignedFiltersAreCopiesTakenAtAssignment) {
    RefPtr<ASBitmapFilter> shadow = asFilter(construct("flash.filters", "DropShadowFilter", {}));
    RefPtr<ASBitmapFilter> blur = asFilter(construct("flash.filters", "BlurFilter", {num(2)}));
    RefPtr<ASArray> list = createArray(ui.context);
    list->push(ASValue::object(shadow.get()));
    list->push(ASValue::object(blur.get()));
    ui.hud->setMember("filters", ASValue::object(list.get()));
    ASSERT_EQ(ui.hud->filters().size(), 2);
    EXPECT_EQ(ui.hud->filters()[0].type, 0);
    EXPECT_EQ(ui.hud->filters()[0].compositeSource, 1);
    EXPECT_EQ(ui.hud->filters()[1].blurX, 2);

    // Changing the filter object after the assignment leaves the clip at the default distance of
    // 4. A script has to assign the list again, as below, for the 9 to arrive.
    shadow->setMember("distance", num(9));
    EXPECT_EQ(ui.hud->filters()[0].distance, 4);
    ui.hud->setMember("filters", ASValue::object(list.get()));
    EXPECT_EQ(ui.hud->filters()[0].distance, 9);
}

// ---- flash.net --------------------------------------------------------------

TEST_F(UtilsPackageTest, URLRequestCarriesOnlyAStringUrl) {
    RefPtr<ASObject> number = construct("flash.net", "URLRequest", {num(5)});
    ASSERT_TRUE(number && number->is(62));
    // The number is not turned into the text "5"; the url stays empty.
    EXPECT_STREQ(member(number.get(), "url").toString().c_str(), "");
    RefPtr<ASObject> request = construct("flash.net", "URLRequest", {str("a.swf")});
    EXPECT_STREQ(member(request.get(), "url").toString().c_str(), "a.swf");
    request->setMember("_url", str("b.swf"));
    EXPECT_STREQ(member(request.get(), "url").toString().c_str(), "b.swf");
    // Writing a number clears the url and does not keep "b.swf". Both names show this, as url and
    // _url reach the same value.
    request->setMember("url", num(3));
    EXPECT_STREQ(member(request.get(), "_url").toString().c_str(), "");
    request->setMember("method", str("POST"));
    EXPECT_STREQ(member(request.get(), "method").toString().c_str(), "POST");
    // The method was stored as a member of its own and left the native url field untouched.
    EXPECT_STREQ(static_cast<ASURLRequest*>(request.get())->url.c_str(), "");
}

TEST_F(UtilsPackageTest, NetConnectionAcceptsOnlyLocalPlayback) {
    RefPtr<ASObject> connection = construct("flash.net", "NetConnection", {});
    ASSERT_TRUE(connection);
    // An explicit null asks for local playback and is accepted. Leaving the argument out is not
    // the same as passing null and is refused, as is a string.
    EXPECT_TRUE(callMember(connection.get(), "connect", {ASValue::object(nullptr)}).getBool());
    EXPECT_FALSE(callMember(connection.get(), "connect", {}).getBool());
    EXPECT_FALSE(callMember(connection.get(), "connect", {str("x")}).getBool());
}

}  // namespace
}  // namespace swf
