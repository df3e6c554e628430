// The class library frame: the packages and their classes, lookups by
// qualified name, the top-level classes and functions, the reusable event
// instances and the event classes' members.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "classlib_fixture.h"

namespace swf {
namespace {

// The count check and the lookups together make the table exact: an extra class breaks the count,
// a missing one breaks its lookup. A class added to a listed package therefore needs an entry
// here. A package may be empty, as flash.xml is, but it still has to exist.
TEST_F(ClassLibraryTest, EveryPackageHoldsItsClassesAndTheirBasesFromEarlierPackages) {
    const struct {
        const char* package;
        std::vector<const char*> classes;
    } kPackages[] = {
        {"",
         {"Class", "Object", "Function", "Error", "String", "Number", "int", "uint", "Boolean",
          "Array", "Math"}},
        {"flash.events",
         {"EventPhase", "Event", "MouseEvent", "KeyboardEvent", "TextEvent", "TimerEvent",
          "EventDispatcher", "NetStatusEvent", "FocusEvent"}},
        {"flash.display",
         {"FrameLabel", "DisplayObject", "DisplayObjectContainer", "Sprite", "MovieClip", "Loader",
          "LoaderInfo", "StageAlign", "Stage", "BitmapDataChannel", "BitmapData", "Bitmap"}},
        {"flash.text", {"StyleSheet", "TextField"}},
        {"flash.utils", {"Timer", "Dictionary"}},
        {"flash.net", {"URLRequest", "NetConnection", "NetStream"}},
        {"flash.geom", {"Rectangle", "Point", "ColorTransform", "Matrix", "Transform"}},
        {"flash.filters",
         {"BitmapFilter", "BlurFilter", "ColorMatrixFilter", "DisplacementMapFilter",
          "DropShadowFilter"}},
        {"flash.media", {"Video"}},
        {"flash.xml", {}},
        {"kquic.extensions", {"Model3D", "ParticleSystem", "Model3DEvent"}},
    };
    for (const auto& p : kPackages) {
        // False means look only. With true a missing package would be made on the spot, and a
        // package that was never registered would show up as a wrong count instead of a null.
        ASPackage* package = registry->findPackage(SwfString(p.package), false);
        ASSERT_NE(package, nullptr) << p.package;
        EXPECT_EQ(package->classCount(), static_cast<int32_t>(p.classes.size())) << p.package;
        for (const char* name : p.classes) {
            ASClass* cls = findClass(p.package, name);
            ASSERT_NE(cls, nullptr) << p.package << " " << name;
            EXPECT_EQ(cls->package(), package);
        }
    }
    // Bases taken from packages built before: the order is load-bearing.
    ASClass* dispatcher = findClass("flash.events", "EventDispatcher");
    // isSubclassOf leaves open how many classes lie between the two, so these checks survive a new
    // class in the middle. The superClass checks further down pin the direct base and do not.
    EXPECT_TRUE(findClass("flash.display", "Sprite")->isSubclassOf(dispatcher));
    EXPECT_TRUE(findClass("flash.utils", "Timer")->isSubclassOf(dispatcher));
    EXPECT_TRUE(findClass("flash.net", "NetStream")->isSubclassOf(dispatcher));
    EXPECT_TRUE(findClass("flash.text", "TextField")
                    ->isSubclassOf(findClass("flash.display", "DisplayObject")));
    EXPECT_TRUE(findClass("kquic.extensions", "Model3D")
                    ->isSubclassOf(findClass("flash.display", "DisplayObjectContainer")));
    EXPECT_TRUE(findClass("kquic.extensions", "Model3DEvent")
                    ->isSubclassOf(findClass("flash.events", "Event")));
    // Bases found in the same package, so the order inside it matters too.
    EXPECT_EQ(findClass("kquic.extensions", "ParticleSystem")->superClass(),
              findClass("kquic.extensions", "Model3D"));
    EXPECT_EQ(findClass("flash.display", "MovieClip")->superClass(),
              findClass("flash.display", "Sprite"));
    EXPECT_EQ(findClass("flash.filters", "DropShadowFilter")->superClass(),
              findClass("flash.filters", "BitmapFilter"));

    // Looking into a package that does not exist creates nothing.
    EXPECT_EQ(registry->findClass(SwfString("flash.sound"), SwfString("Sound"), true), nullptr);
    // The class lookup above passed true, yet it must not leave an empty package behind. This
    // second lookup, which cannot create one, is what shows that.
    EXPECT_EQ(registry->findPackage(SwfString("flash.sound"), false), nullptr);
    // Registering again adds nothing.
    EXPECT_TRUE(registry->registerPackages());
    // Nine is the number of flash.events entries in the table above and has to change with it. A
    // second registration that appended its classes again would give 18.
    EXPECT_EQ(registry->findPackage(SwfString("flash.events"), false)->classCount(), 9);
}

TEST_F(ClassLibraryTest, ClassNamesMatchExactlyAndMemberNamesIgnoreCase) {
    EXPECT_EQ(findClass("flash.events", "event"), nullptr);
    EXPECT_EQ(findClass("Flash.Events", "Event"), nullptr);
    ASClass* math = findClass("", "Math");
    EXPECT_NEAR(member(math, "PI").toNumber(), M_PI, 1e-12);
    EXPECT_NEAR(member(math, "pi").toNumber(), M_PI, 1e-12);
    ASClass* event = findClass("flash.events", "Event");
    // Only the lookup ignores case. The value keeps its own spelling, so both names give
    // "enterFrame".
    EXPECT_STREQ(member(event, "ENTER_FRAME").getString(), "enterFrame");
    EXPECT_STREQ(member(event, "enter_frame").getString(), "enterFrame");
}

TEST_F(ClassLibraryTest, PackageMembersAreItsClassesThenItsFunctions) {
    ASPackage* top = registry->findPackage(SwfString(""), false);
    // "int" is both: the class wins.
    ASValue value;
    ASSERT_TRUE(top->getMemberByName(SwfString("int"), value));
    EXPECT_EQ(value.getObject(), findClass("", "int"));
    // The function is hidden by the class of the same name, not replaced. getMemberByName can no
    // longer reach it, so the calls below fetch it with findFunction.
    EXPECT_TRUE(top->hasFunction(SwfString("int")));
    ASSERT_TRUE(top->getMemberByName(SwfString("isNaN"), value));
    EXPECT_TRUE(value.isFunction());
    // Ordinary members are never consulted.
    top->setMember(-1, SwfString("extra"), num(1));
    EXPECT_FALSE(top->getMemberByName(SwfString("extra"), value));

    const ASValue* intFunction = top->findFunction(SwfString("int"));
    ASSERT_NE(intFunction, nullptr);
    // The int function cuts toward zero, so -2.7 gives -2 where rounding down would give -3. NaN
    // becomes 0. Numbers too large stop at the highest 32-bit value: 3e10 gives 2147483647,
    // whereas wrapping modulo 2^32 would give -64771072.
    EXPECT_EQ(callValue(*intFunction, nullptr, {num(-2.7)}).toNumber(), -2);
    EXPECT_EQ(callValue(*intFunction, nullptr, {num(NAN)}).toNumber(), 0);
    EXPECT_EQ(callValue(*intFunction, nullptr, {num(3e10)}).toNumber(), 2147483647);
    const ASValue* isNaN = top->findFunction(SwfString("isNaN"));
    // The argument is converted to a number first, so a string is judged by its content: "x" has
    // no numeric value, while "12" becomes 12.
    EXPECT_TRUE(callValue(*isNaN, nullptr, {str("x")}).getBool());
    EXPECT_FALSE(callValue(*isNaN, nullptr, {str("12")}).getBool());

    ASPackage* utils = registry->findPackage(SwfString("flash.utils"), false);
    const ASValue* byName = utils->findFunction(SwfString("getDefinitionByName"));
    ASSERT_NE(byName, nullptr);
    // The answer is the class object itself, the same pointer the registry returns, not a copy or
    // a name. The last part is matched with its case, so "point" below finds nothing and the
    // script receives null rather than undefined.
    EXPECT_EQ(callValue(*byName, nullptr, {str("flash.geom.Point")}).getObject(),
              findClass("flash.geom", "Point"));
    EXPECT_TRUE(callValue(*byName, nullptr, {str("flash.geom.point")}).isNull());
}

// Results are compared as text so that one table can hold numbers, strings and booleans. With no
// argument Number gives 0 and Boolean gives false; String with two arguments gives an empty text.
// "0x1A" is read as hexadecimal, 16 + 10 = 26. Boolean goes by the string not being empty, so "0"
// is true. The int class leaves 3.7 alone, unlike the package function int, which truncates.
TEST_F(ClassLibraryTest, ConversionClassesConvertOnlyASingleArgument) {
    const struct {
        const char* cls;
        std::vector<ASValue> args;
        const char* text;
    } kCases[] = {
        {"int", {num(3.7)}, "3.7"},  // no truncation
        {"uint", {num(-1.5)}, "-1.5"},
        {"Number", {}, "0"},
        {"Number", {str("0x1A")}, "26"},
        {"String", {num(1), num(2)}, ""},
        {"String", {num(0.1 + 0.2)}, "0.3"},
        {"Boolean", {str("0")}, "true"},
        {"Boolean", {}, "false"},
    };
    for (const auto& c : kCases) {
        ASClass* cls = findClass("", c.cls);
        // The flag is asserted before the call because constructorFunction is dereferenced next. A
        // class such as Sprite has it cleared, as the last check shows.
        ASSERT_TRUE(cls->callable) << c.cls;
        const ASValue result =
            callValue(ASValue::object(cls->constructorFunction.get()), nullptr, c.args);
        EXPECT_STREQ(result.toString().c_str(), c.text) << c.cls;
    }
    EXPECT_FALSE(findClass("flash.display", "Sprite")->callable);
}

TEST_F(ClassLibraryTest, ErrorKeepsAStringMessageAndPrintsItIntoItsOwnText) {
    // A number is not turned into text for the message: Error(5) is still a valid Error with tag
    // 47, but its message stays empty. Tag 50 belongs to Event, so an Error must not answer to it.
    RefPtr<ASObject> plain = construct("", "Error", {num(5)});
    ASSERT_TRUE(plain && plain->is(47));
    EXPECT_FALSE(plain->is(50));
    EXPECT_STREQ(member(plain.get(), "message").getString(), "");

    RefPtr<ASObject> error = construct("", "Error", {str("boom")});
    // The write from script has no effect on what is read back, so the message given to the
    // constructor stays for the life of the error.
    error->setMember(-1, SwfString("message"), str("changed"));
    EXPECT_STREQ(member(error.get(), "message").getString(), "boom");

    const std::string longMessage(200, 'm');
    RefPtr<ASObject> longError = construct("", "Error", {str(longMessage.c_str())});
    const SwfString longText = longError->toString();
    const SwfString shortText = error->toString();
    // Each text is the caller's own: printing one error leaves the other.
    EXPECT_STREQ(shortText.c_str(), "[Error] boom");
    // The prefix "[Error] " takes 8 characters, so 208 are cut to 127 and 119 of the 200 letters
    // remain.
    EXPECT_EQ(std::string(longText.c_str()), ("[Error] " + longMessage).substr(0, 127));
}

TEST_F(ClassLibraryTest, PackageTextIsCutAndNotShared) {
    ASPackage* top = registry->findPackage(SwfString(""), false);
    ASPackage* events = registry->findPackage(SwfString("flash.events"), false);
    const SwfString topText = top->toString();
    const SwfString eventsText = events->toString();
    // The top-level package has an empty name, which leaves the space before the bracket standing.
    EXPECT_STREQ(topText.c_str(), "[package ]");
    EXPECT_STREQ(eventsText.c_str(), "[package flash.events]");
    const std::string longName(300, 'p');
    ASPackage* longPackage = registry->findPackage(SwfString(longName.c_str()), true);
    // "[package " takes 9 characters, so 118 letters of the name fit into the 127 and the closing
    // bracket is lost. Code that parses this text cannot count on finding the bracket.
    EXPECT_EQ(std::string(longPackage->toString().c_str()),
              ("[package " + longName).substr(0, 127));
    EXPECT_TRUE(top->is(46));
}

// Only a dot separates. In "a.b::Klass" the last dot stands between a and b, so the double colon
// ends up inside the name. Without a dot the package is empty, which makes "Klass" and ".Klass"
// the same pair, and a trailing dot gives an empty name.
TEST(QualifiedNames, SplitAtTheLastDot) {
    const struct {
        const char* qualified;
        const char* package;
        const char* name;
    } kCases[] = {
        {"a.b.Klass", "a.b", "Klass"}, {"Klass", "", "Klass"}, {"a.b::Klass", "a", "b::Klass"},
        {".Klass", "", "Klass"},       {"a.", "a", ""},
    };
    for (const auto& c : kCases) {
        SwfString package, name;
        splitQualifiedName(SwfString(c.qualified), package, name);
        EXPECT_STREQ(package.c_str(), c.package) << c.qualified;
        EXPECT_STREQ(name.c_str(), c.name) << c.qualified;
    }
}

TEST_F(ClassLibraryTest, InternedStringsShareAnIndexOnlyWhenAsked) {
    const int32_t first = registry->internString(SwfString("shared"), 1);
    EXPECT_EQ(registry->internString(SwfString("shared"), 1), first);
    const int32_t plain = registry->internString(SwfString("shared"), 0);
    EXPECT_NE(plain, first);
    // With 0 each call takes a new index, even after an earlier 0 for the same text. Two different
    // indexes therefore do not prove two different names; the texts have to be compared through
    // nameText.
    EXPECT_NE(registry->internString(SwfString("shared"), 0), plain);
    // One shared string object behind every entry of the text.
    EXPECT_EQ(&registry->nameText(first), &registry->nameText(plain));
}

TEST_F(ClassLibraryTest, ReusableEventsAreTheLibrarysInstancesResetForEachSender) {
    const struct {
        ReusableEvent kind;
        const char* cls;
        int32_t tag;
        bool bubbles;
    } kKinds[] = {
        {kReuseEvent, "Event", 50, false},
        {kReuseMouseEvent, "MouseEvent", 51, true},
        {kReuseKeyboardEvent, "KeyboardEvent", 52, true},
        {kReuseTextEvent, "TextEvent", 54, true},
        {kReuseTimerEvent, "TimerEvent", 53, false},
        {kReuseNetStatusEvent, "NetStatusEvent", 55, false},
        {kReuseFocusEvent, "FocusEvent", 56, true},
        {kReuseModel3DEvent, "Model3DEvent", 69, false},
    };
    for (const auto& k : kKinds) {
        ASObject* made = ui.context->reusableInstances[k.kind].get();
        // The instances already sit in the context before any event is sent, one slot for each
        // kind.
        ASSERT_NE(made, nullptr) << k.cls;
        // Made through the movie's class, so scripts see its methods.
        EXPECT_EQ(static_cast<ASClass*>(made->as3Class())->name, SwfString(k.cls));
        ASEvent* event = reuseEvent(ui.context, k.kind, SwfString("first"));
        EXPECT_EQ(event, made);
        // An event answers to its own tag, to 50 for Event and to 0, so code that only knows the
        // base tag accepts each of these kinds.
        EXPECT_TRUE(event->is(k.tag) && event->is(50) && event->is(0)) << k.cls;
        // These writes leave the event as an earlier sender or a handler might: no bubbling,
        // stopped, another phase and two targets. The second reuseEvent has to undo them all.
        // Clearing bubbles matters for the four kinds whose default is true; for the others the
        // value is 0 before and after.
        event->bubbles = 0;
        event->stopImmediate = 1;
        event->phase = 0;
        event->target = ui.hud;
        event->currentTarget = ui.hud;
        ASEvent* again = reuseEvent(ui.context, k.kind, SwfString("second"));
        // Both calls give the same object, so the first event has now become the second. Whoever
        // keeps an event pointer past the next reuse of its kind reads the new type and state.
        EXPECT_EQ(again, event);
        EXPECT_EQ(again->type, SwfString("second"));
        EXPECT_EQ(again->bubbles != 0, k.bubbles) << k.cls;
        EXPECT_EQ(again->stopImmediate, 0);
        // A reset event reads as being at its target: 2 is the AT_TARGET value of EventPhase.
        EXPECT_EQ(member(again, "eventPhase").toNumber(), 2);
        EXPECT_TRUE(member(again, "target").isNull());
        EXPECT_TRUE(member(again, "currentTarget").isNull());
    }
    EXPECT_EQ(registry->reuseMouseEvent(SwfString("click")),
              ui.context->reusableInstances[kReuseMouseEvent].get());
}

TEST_F(ClassLibraryTest, EventClassesAnswerTheirOwnMembers) {
    MouseEvent* mouse = registry->reuseMouseEvent(SwfString("mouseDown"));
    // The fields keep their fractions, and reading them from script cuts toward zero. So -3.5
    // reads as -3, not -4, and 0.99 reads as 0.
    mouse->localX = 12.75f;
    mouse->localY = -3.5f;
    mouse->stageX = 0.99f;
    mouse->buttonDown = 1;
    mouse->controllerID = 3;
    EXPECT_EQ(member(mouse, "localX").toNumber(), 12);
    EXPECT_EQ(member(mouse, "localY").toNumber(), -3);
    EXPECT_EQ(member(mouse, "stageX").toNumber(), 0);
    // buttonDown reaches scripts as a boolean, while altKey further down is a number holding 0 or
    // 1. A script that compares types sees the difference, so neither can be changed freely.
    EXPECT_EQ(member(mouse, "buttonDown").type(), ASValue::kBoolean);
    EXPECT_EQ(member(mouse, "controllerID").toNumber(), 3);
    EXPECT_STREQ(member(mouse, "type").getString(), "mouseDown");
    // Scripts cannot change the runtime's fields.
    mouse->setMember(-1, SwfString("localX"), num(99));
    EXPECT_EQ(member(mouse, "localX").toNumber(), 12);

    KeyboardEvent* key = registry->reuseKeyboardEvent(SwfString("keyDown"));
    key->altKey = 1;
    key->charCode = 65;
    EXPECT_EQ(member(key, "altKey").type(), ASValue::kNumber);
    EXPECT_EQ(member(key, "altKey").toNumber(), 1);
    EXPECT_EQ(member(key, "shiftKey").toNumber(), 0);
    EXPECT_EQ(member(key, "charCode").toNumber(), 65);

    TextEvent* text = registry->reuseTextEvent(SwfString("link"));
    text->text = SwfString("shop");
    EXPECT_STREQ(member(text, "text").getString(), "shop");

    FocusEvent* focus = registry->reuseFocusEvent(SwfString("focusIn"));
    {
        // The related object lives only in this block and is taken off the context's heap before
        // its last reference here goes. The event is shared and outlives it, so the read after the
        // block must give null instead of the old pointer.
        RefPtr<ASObject> related(new ASObject(ui.context));
        focus->relatedObject = related.get();
        EXPECT_EQ(member(focus, "relatedObject").getObject(), related.get());
        ui.context->heapRemove(related.get());
    }
    EXPECT_TRUE(member(focus, "relatedObject").isNull());
}

TEST_F(ClassLibraryTest, ScriptMadeEventsTakeOnlyWhatTheirConstructorsRead) {
    RefPtr<ASObject> timer = construct("flash.events", "TimerEvent", {str("timer"), boolean(true)});
    ASSERT_TRUE(timer && timer->is(53));
    ASEvent* timerEvent = static_cast<ASEvent*>(timer.get());
    // TimerEvent's constructor takes neither the type nor the bubbles flag it was given: the type
    // stays empty and bubbles stays 0.
    EXPECT_STREQ(member(timer.get(), "type").getString(), "");
    EXPECT_EQ(timerEvent->bubbles, 0);
    // Bubbling is switched on by hand because the constructor ignored it. stopPropagation works by
    // clearing this same flag, so without the write the check after the call would prove nothing.
    timerEvent->bubbles = 1;
    callMember(timer.get(), "stopPropagation", {});  // found through Event
    EXPECT_EQ(timerEvent->bubbles, 0);

    RefPtr<ASObject> one = construct("flash.events", "MouseEvent", {str("click")});
    // With one argument bubbles is 0, although the library's reusable MouseEvent is reset to 1.
    // The two ways of getting an event have different defaults.
    EXPECT_EQ(static_cast<ASEvent*>(one.get())->bubbles, 0);
    RefPtr<ASObject> five =
        construct("flash.events", "MouseEvent",
                  {str("click"), boolean(true), boolean(false), num(7.9), num(-2.5)});
    EXPECT_EQ(static_cast<ASEvent*>(five.get())->bubbles, 1);
    // Here the constructor itself cuts the coordinates before storing them, 7.9 to 7 and -2.5 to
    // -2. In the reusable events the field keeps its fraction and only the read cuts it.
    EXPECT_EQ(static_cast<MouseEvent*>(five.get())->localX, 7.0f);
    EXPECT_EQ(static_cast<MouseEvent*>(five.get())->localY, -2.0f);

    // The arguments are judged one by one: a number is refused as the type, which stays empty, but
    // the flag after it is still taken.
    RefPtr<ASObject> notAType = construct("flash.events", "Event", {num(4), boolean(true)});
    EXPECT_STREQ(member(notAType.get(), "type").getString(), "");
    EXPECT_EQ(static_cast<ASEvent*>(notAType.get())->bubbles, 1);

    // A constructor handed another class's object does nothing.
    RefPtr<ASObject> plain(new ASObject(ui.context));
    callValue(ASValue::object(findClass("flash.events", "Event")->constructorFunction.get()),
              plain.get(), {str("x")});
    // Undefined, not an empty string: the constructor did not even add the member to the foreign
    // object.
    EXPECT_TRUE(member(plain.get(), "type").isUndefined());
}

TEST_F(ClassLibraryTest, GeometryInstancesComeBackFromThePoolOnceOnlyThePoolHoldsThem) {
    for (const char* name : {"Rectangle", "Point", "ColorTransform", "Matrix"}) {
        EXPECT_TRUE(findClass("flash.geom", name)->pooled) << name;
    }
    // Kept only to compare addresses. By the time it is used no reference of the test stands
    // behind it, so it must not be dereferenced.
    ASObject* dropped = nullptr;
    {
        RefPtr<ASObject> point = construct("flash.geom", "Point", {num(1), num(2)});
        point->setMember(-1, SwfString("tag"), str("kept"));
        dropped = point.get();
    }
    RefPtr<ASObject> held = construct("flash.geom", "Point", {num(3), num(4)});
    EXPECT_EQ(held.get(), dropped);
    // Coming back from the pool does not wipe what scripts added: "tag" is still there from the
    // first use. Only x shows the new value 3, because the constructor ran again on the old
    // object.
    EXPECT_STREQ(member(held.get(), "tag").getString(), "kept");
    EXPECT_EQ(member(held.get(), "x").toNumber(), 3);
    // While a script holds it, the next Point is a new one.
    RefPtr<ASObject> other = construct("flash.geom", "Point", {});
    EXPECT_NE(other.get(), held.get());
}

TEST_F(ClassLibraryTest, EventConstantsAreTheLowerCamelCaseTypes) {
    const struct {
        const char* cls;
        const char* constant;
        const char* value;
    } kConstants[] = {
        {"Event", "ADDED_TO_STAGE", "addedToStage"},
        {"Event", "REMOVED_FROM_STAGE", "removedFromStage"},
        {"Event", "RESIZE", "resize"},
        {"MouseEvent", "MOUSE_DOWN", "mouseDown"},
        {"MouseEvent", "CLICK", "click"},
        {"KeyboardEvent", "KEY_UP", "keyUp"},
        {"TextEvent", "LINK", "link"},
        {"TimerEvent", "TIMER_COMPLETE", "timerComplete"},
        {"NetStatusEvent", "NET_STATUS", "netStatus"},
        {"FocusEvent", "FOCUS_OUT", "focusOut"},
    };
    for (const auto& c : kConstants) {
        const ASValue value = member(findClass("flash.events", c.cls), c.constant);
        EXPECT_STREQ(value.getString(), c.value) << c.cls << "." << c.constant;
        // Interned in the context: the one shared string of that text.
        EXPECT_EQ(value.sharedString(), ui.context->intern(SwfString(c.value)));
    }
    ASClass* phase = findClass("flash.events", "EventPhase");
    // The values start at 1, so 0 is none of the three phases.
    EXPECT_EQ(member(phase, "CAPTURING_PHASE").toNumber(), 1);
    EXPECT_EQ(member(phase, "AT_TARGET").toNumber(), 2);
    EXPECT_EQ(member(phase, "BUBBLING_PHASE").toNumber(), 3);
}

}  // namespace
}  // namespace swf
