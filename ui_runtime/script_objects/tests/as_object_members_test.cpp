// Member behaviour of the script-object base with the registries and the
// standard-member table around it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/script/host.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

// The bodies are empty because the tests compare which function is registered and do not call it.
void nativeA(FunctionCall&) {}
void nativeB(FunctionCall&) {}

// Captures the runtime log.
struct LogHost : HostInterface {
    // Puts the level before the text and keeps the line's own newline, so a level 1 message "a\n"
    // is recorded as "1:a\n".
    void log(int32_t level, const char* text) override {
        lines.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> lines;
};

// A clip stand-in: "_x" as a standard member, ".." and "_root" as links.
struct Clip : ASObject {
    // The parent is a plain pointer that holds no reference, so each test keeps the parent clip
    // alive in its own RefPtr.
    explicit Clip(Clip* parent) : ASObject(nullptr), parent(parent) {}
    // True means the id was answered here, even if the answer is a null parent. False sends the
    // caller on to the ordinary members.
    bool getStandardMember(int32_t id, ASValue& out) override {
        switch (id) {
            case kMemberX:
                out.setNumber(x);
                return true;
            case kMemberDotDot:
            case kMemberParent:
                out.setObject(parent);
                return true;
            case kMemberRoot: {
                // Climbs until a clip has no parent; a clip without one is its own root. The loop
                // ends because parents are given at construction and the tests do not change them,
                // so no cycle forms.
                Clip* r = this;
                while (r->parent) {
                    r = r->parent;
                }
                out.setObject(r);
                return true;
            }
            default:
                return false;
        }
    }
    // Position is the one standard member that can be written; a store to any other id is declined
    // and lands in the member table.
    bool setStandardMember(int32_t id, const ASValue& value) override {
        if (id != kMemberX) {
            return false;
        }
        x = value.toNumber();
        return true;
    }
    double x = 0;
    Clip* parent;
};

// Shared set-up for the member tests. The registries and the host pointer are global, so they are
// reset after each test to keep one test's natives and log from reaching the next.
class Members : public ::testing::Test {
protected:
    void TearDown() override {
        clearBuiltinRegistries();
        // A LogHost is a local of the test body, so its address must not stay installed once the
        // test is over.
        setHostInterface(nullptr);
    }
    // Ignores whether the member was found: a missing one comes back as the undefined value that
    // out starts with. The lookup includes prototypes and registered natives, unlike
    // findOwnMember.
    static ASValue get(ASObject* o, const char* name) {
        ASValue out;
        o->getMember(-1, SwfString(name), out);
        return out;
    }
    // Returns the names in the order the object lists them, with hidden members left out.
    static std::vector<std::string> enumerated(ASObject* o) {
        SwfArray<ASValue> names;
        o->enumerateMembers(names);
        std::vector<std::string> out;
        for (const ASValue& v : names) {
            out.emplace_back(v.getString());
        }
        return out;
    }
};

// A lookup asks the registry of natives before the object's own table, and both match names
// without case. The own value 5 therefore stays stored but out of reach while a native of that
// name exists.
TEST_F(Members, GameNativesShadowOwnMembersInAnyCase) {
    RefPtr<ASObject> o(new ASObject(nullptr));
    o->setMember(-1, "FSCOMMAND", ASValue::number(5));
    registerNativeFunction("FScommand", nativeA);
    ASValue first;
    ASSERT_TRUE(findBuiltinMethod(kRegistryObject, "fscommand", &first));
    EXPECT_EQ(get(o.get(), "fscommand").getObject(), first.getObject())
        << "registry 0 comes before the own member";
    EXPECT_TRUE(get(o.get(), "fscommand").isFunction());
    EXPECT_EQ(get(o.get(), "fscommand").getObject()->is(6), true);

    // Registering the name again in another case replaces the function in the existing entry, so
    // the count stays 1 and the key text does not change.
    registerNativeFunction("FSCommand", nativeB);
    EXPECT_EQ(builtinMethodCount(kRegistryObject), 1) << "one entry for both spellings";
    ASValue second;
    ASSERT_TRUE(findBuiltinMethod(kRegistryObject, "FSCOMMAND", &second));
    EXPECT_NE(second.getObject(), first.getObject()) << "the second registration's function";
    ASSERT_NE(builtinMethodKey(kRegistryObject, "fscommand"), nullptr);
    EXPECT_STREQ(builtinMethodKey(kRegistryObject, "fscommand")->c_str(), "FScommand")
        << "the entry keeps the first key text";
    // The own member is untouched underneath.
    EXPECT_EQ(o->findOwnMember("fscommand")->getNumber(), 5);

    // With the registry emptied, the same read finds the own member again.
    clearBuiltinRegistries();
    EXPECT_FALSE(findBuiltinMethod(kRegistryObject, "FScommand", nullptr)) << "gone at shutdown";
    EXPECT_EQ(get(o.get(), "fscommand").getNumber(), 5);
    // A registry index that does not exist, too high or negative, is answered with false.
    EXPECT_FALSE(findBuiltinMethod(42, "FScommand", nullptr));
    EXPECT_FALSE(findBuiltinMethod(-1, "FScommand", nullptr));
}

// The second store finds the entry made by the first: the value becomes 2, but the key text stays
// "Score", which is what enumeration reports.
TEST_F(Members, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    RefPtr<ASObject> o(new ASObject(nullptr));
    o->setMember(-1, "Score", ASValue::number(1));
    o->setMember(-1, "SCORE", ASValue::number(2));
    EXPECT_EQ(get(o.get(), "score").getNumber(), 2);
    EXPECT_EQ(o->memberCount(), 1);
    EXPECT_EQ(enumerated(o.get()), std::vector<std::string>{"Score"});
}

// The hidden and read-only bits sit in the stored value, so a store brings its own flags along and
// can change how the member behaves afterwards.
TEST_F(Members, FlagsTravelWithStoredValues) {
    RefPtr<ASObject> o(new ASObject(nullptr));
    ASObject::setHiddenMember(o.get(), "secret", ASValue::number(1));
    o->setMember(-1, "shown", ASValue::number(2));
    EXPECT_EQ(enumerated(o.get()), std::vector<std::string>{"shown"});
    // A store without flags makes the hidden member visible: two members exist and both are now
    // listed.
    o->setMember(-1, "secret", ASValue::number(3));
    EXPECT_EQ(o->memberCount(), 2);
    EXPECT_EQ(enumerated(o.get()).size(), 2u) << "a plain value's flags (0) replace the hidden bit";

    ASValue locked = ASValue::number(7);
    locked.setFlags(ASValue::kReadOnly);
    o->setMember(-1, "locked", locked);
    // The return value does not tell whether the value changed. A read-only member swallows the
    // store and still gives true, so callers have to read the member back to know.
    EXPECT_TRUE(o->setMember(-1, "LOCKED", ASValue::number(8))) << "the store answers true";
    EXPECT_EQ(get(o.get(), "locked").getNumber(), 7) << "but is dropped";

    // A value read from a hidden, read-only member carries no flags away.
    RefPtr<ASObject> math(new ASObject(nullptr));
    ASValue pi = ASValue::number(3.14);
    pi.setFlags(ASValue::kHidden | ASValue::kReadOnly);
    ASObject::setHiddenMember(math.get(), "PI", pi);
    RefPtr<ASObject> other(new ASObject(nullptr));
    // get returns the value without its flags, so "copy" is listed and can be overwritten,
    // although "PI" is hidden and read-only.
    other->setMember(-1, "copy", get(math.get(), "PI"));
    EXPECT_EQ(enumerated(other.get()), std::vector<std::string>{"copy"});
    EXPECT_TRUE(other->setMember(-1, "copy", ASValue::number(1)));
    EXPECT_EQ(get(other.get(), "copy").getNumber(), 1) << "not read-only either";

    // Undefined is the exception to flags being stored along with the value: the hidden bit set
    // here does not arrive in the member.
    ASValue hiddenUndefined;
    hiddenUndefined.setFlags(ASValue::kHidden);
    o->setMember(-1, "gone", hiddenUndefined);
    EXPECT_EQ(o->findOwnMember("gone")->flags(), 0) << "an undefined source clears the flags";
}

// Reading follows the prototype link, deleting does not. An inherited member therefore survives a
// delete on the object that inherits it, and the call returns false.
TEST_F(Members, DeletionTouchesOwnMembersOnly) {
    RefPtr<ASObject> proto(new ASObject(nullptr));
    proto->setMember(-1, "inherited", ASValue::number(1));
    RefPtr<ASObject> o(new ASObject(nullptr));
    o->setPrototype(proto.get());
    EXPECT_EQ(get(o.get(), "INHERITED").getNumber(), 1);
    EXPECT_FALSE(o->deleteMember("inherited"));
    EXPECT_EQ(get(o.get(), "inherited").getNumber(), 1);

    ASValue locked = ASValue::number(3);
    locked.setFlags(ASValue::kReadOnly | ASValue::kHidden);
    o->setMember(-1, "own", locked);
    // Read-only blocks a store but not a removal, and the key matches without case.
    EXPECT_TRUE(o->deleteMemberByKey(ASValue::string("OWN"))) << "flags are not consulted";
    EXPECT_EQ(o->findOwnMember("own"), nullptr);
    // The entry is already gone, so a repeated delete reports false.
    EXPECT_FALSE(o->deleteMember("own"));
}

// Walks the names one call at a time and expects the same sequence as enumerateMembers. The result
// is compared with that list, not with "a" to "e", because table order need not be insertion
// order.
TEST_F(Members, IterationFollowsTableOrder) {
    RefPtr<ASObject> o(new ASObject(nullptr));
    // An empty object has no first name and gives undefined, not an empty string.
    EXPECT_TRUE(o->firstMemberName().isUndefined());
    for (const char* n : {"a", "b", "c", "d", "e"}) {
        o->setMember(-1, n, ASValue::number(1));
    }
    std::vector<std::string> walked;
    SwfString name(o->firstMemberName().getString());
    SwfString current;
    bool more = true;
    while (more) {
        // Each call copies name into current and moves name on to the following member. The return
        // value tells whether another follows, so the fifth of five calls returns false yet still
        // delivers the last name; current has to be recorded before the loop tests more.
        more = o->nextMemberName(name, current);
        walked.emplace_back(current.c_str());
    }
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(walked, enumerated(o.get()));
    SwfString absent("zz");
    SwfString untouched("keep");
    // A name that is not a member ends the walk at once and leaves both strings as they were.
    EXPECT_FALSE(o->nextMemberName(absent, untouched));
    EXPECT_STREQ(absent.c_str(), "zz");
    EXPECT_STREQ(untouched.c_str(), "keep");
}

TEST_F(Members, ConversionsOfAPlainObject) {
    RefPtr<ASObject> o(new ASObject(nullptr));
    // The number is read from the object's text, and "[object Object]" is not numeric.
    EXPECT_TRUE(std::isnan(o->toNumber()));
    EXPECT_STREQ(o->toString().c_str(), "[object Object]");
    EXPECT_TRUE(o->toBool());
    EXPECT_STREQ(o->typeOf(), "object");
    EXPECT_TRUE(o->is(0));
    EXPECT_FALSE(o->is(5));
}

// A class object as the AS3 layer makes them, reduced to its name.
struct NamedClass : ASObject {
    explicit NamedClass(const char* n) : ASObject(nullptr), name(n) {}
    // Points into this object, so the class has to outlive any use of the returned name.
    const SwfString* as3ClassName() const override { return &name; }
    SwfString name;
};

// An object that spells a chosen text.
struct Spelled : ASObject {
    explicit Spelled(const char* t) : ASObject(nullptr), text(t) {}
    // Replacing the text alone is enough to steer toNumber, which parses what toString returns.
    SwfString toString() override { return text; }
    SwfString text;
};

// The whole text must be one decimal number. Blanks at either end, hex, "inf" and "nan" are
// refused, though C's strtod would accept "0x1A" or skip a leading blank. A bare point or an
// exponent without digits fails, while ".5" and "5." pass.
TEST_F(Members, ToNumberTakesOnlyAWholeDecimalText) {
    struct Case {
        const char* text;
        double number;  // NAN: not a number
    };
    const Case cases[] = {
        {"12.5", 12.5}, {"-3", -3},  {"+7", 7},    {"1e3", 1000}, {".5", 0.5},    {"5.", 5},
        {"2E-2", 0.02}, {"", NAN},   {" 12", NAN}, {"12 ", NAN},  {"0x1A", NAN},  {"inf", NAN},
        {"nan", NAN},   {"1e", NAN}, {"-", NAN},   {".", NAN},    {"1.2.3", NAN},
    };
    for (const Case& c : cases) {
        RefPtr<Spelled> o(new Spelled(c.text));
        const double n = o->toNumber();
        // NaN compares unequal even to itself, so these rows need their own check.
        if (std::isnan(c.number)) {
            EXPECT_TRUE(std::isnan(n)) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(n, c.number) << c.text;
        }
    }
}

TEST_F(Members, As3InstancesPrintTheirClassName) {
    // With the long name the text is 8 + 300 + 1 = 309 characters, which shows that it is not cut
    // to a short buffer.
    const std::string longName(300, 'K');
    for (const std::string& name : {std::string("Button"), longName}) {
        RefPtr<NamedClass> cls(new NamedClass(name.c_str()));
        RefPtr<ASObject> o(new ASObject(nullptr));
        o->setAs3Class(cls.get(), nullptr);
        EXPECT_EQ(std::string(o->toString().c_str()), "[object " + name + "]");
        EXPECT_TRUE(std::isnan(o->toNumber()));
    }
}

// Links down the tree are ordinary members, links up are standard members answered by Clip. Dots
// and slashes both separate steps, and a leading slash starts at the root of the clip that is
// asked.
TEST_F(Members, PathsWithDotsAndSlashesReachTheSameClip) {
    RefPtr<Clip> root(new Clip(nullptr));
    RefPtr<Clip> menu(new Clip(root.get()));
    RefPtr<Clip> button(new Clip(menu.get()));
    root->setMember(-1, "menu", ASValue::object(menu.get()));
    menu->setMember(-1, "button", ASValue::object(button.get()));
    menu->setMember(-1, "label", ASValue::string("text"));

    EXPECT_EQ(root->findTargetByPath("menu.button"), button.get());
    EXPECT_EQ(root->findTargetByPath("menu/button"), button.get());
    EXPECT_EQ(button->findTargetByPath("/menu/button"), button.get()) << "from the root";
    EXPECT_EQ(button->findTargetByPath("/"), root.get());
    EXPECT_EQ(button->findTargetByPath(".."), menu.get()) << "the standard member \"..\"";
    EXPECT_EQ(button->findTargetByPath("../.."), root.get());
    // Goes from button up to menu, up to root, then down again to menu.
    EXPECT_EQ(button->findTargetByPath("_parent._parent.menu"), menu.get());
    // An empty path has no steps to take and gives the starting object.
    EXPECT_EQ(root->findTargetByPath(""), root.get());
    EXPECT_EQ(root->findTargetByPath("menu.label"), nullptr) << "a string is no target";
    // The walk stops with null at the first step that is missing, without trying "button" on
    // anything else.
    EXPECT_EQ(root->findTargetByPath("menu.nothing.button"), nullptr);
    // findTarget takes a string as a path and an object as the target itself; a number is neither
    // and gives null.
    EXPECT_EQ(root->findTarget(ASValue::string("menu")), menu.get());
    EXPECT_EQ(root->findTarget(ASValue::object(button.get())), button.get());
    EXPECT_EQ(root->findTarget(ASValue::number(1)), nullptr);
    RefPtr<ASObject> plain(new ASObject(nullptr));
    EXPECT_EQ(plain->findTargetByPath("/menu"), nullptr) << "no root: nothing, no failure";
}

// Id lookup respects case, unlike member lookup. The leading underscore counts as well: "_target"
// is 11 and "target" is 71.
TEST_F(Members, StandardIdsAreCaseSensitive) {
    struct Case {
        const char* name;
        int32_t id;
    };
    const Case cases[] = {
        {"_x", 0},         {"x", 0},           {"_X", -1},
        {"X", -1},         {"_rotation", 10},  {"_zrotation", 10},
        {"rotationZ", 10}, {"rotation", 10},   {"_url", 15},
        {"url", 15},       {"_parent", 21},    {"_root", 35},
        {"..", 37},        {".", 36},          {"controllerID", 115},
        {"_quality", -1},  {"target", 71},     {"_target", 11},
        {"", -1},          {"@@ mystery", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardMemberId(c.name), c.id) << c.name;
    }
    // Every id has a name and every name maps back to an id of its own.
    for (int32_t id = 0; id < kStandardMemberIds; ++id) {
        ASSERT_NE(standardMemberName(id), nullptr) << id;
        EXPECT_EQ(standardMemberId(standardMemberName(id)), id);
    }
    // Dropping the table in the middle of the test is fine, because the next lookup builds it
    // again.
    destroyStandardMembers();
    EXPECT_FALSE(standardMembersBuilt());
    EXPECT_EQ(standardMemberId("_y"), 1) << "made again on first use";
}

// "_x" has a standard id and reaches the clip's x field, while "_X" has none and is stored as a
// member. Members match without case, so findOwnMember("_x") finds the 9, yet reading "_x" still
// gives 4 because the clip answers the standard id first.
TEST_F(Members, UpperCaseXIsAnOrdinaryMember) {
    RefPtr<Clip> clip(new Clip(nullptr));
    clip->setMember(-1, "_x", ASValue::number(4));
    clip->setMember(-1, "_X", ASValue::number(9));
    EXPECT_EQ(clip->x, 4);
    EXPECT_EQ(get(clip.get(), "_x").getNumber(), 4);
    EXPECT_EQ(clip->findOwnMember("_x")->getNumber(), 9) << "\"_X\" went to the member table";
}

// Property numbers lead to names, then to standard ids or plain members. Number 0 reaches the
// clip's x; number 19 has no standard id, so it is undefined until a store creates a member of
// that name.
TEST_F(Members, PropertyNumbers) {
    LogHost host;
    setHostInterface(&host);
    RefPtr<Clip> clip(new Clip(nullptr));
    setPropertyByNumber(clip.get(), 0, ASValue::number(12));
    EXPECT_EQ(clip->x, 12);
    EXPECT_EQ(getPropertyByNumber(clip.get(), 0).getNumber(), 12);
    EXPECT_TRUE(getPropertyByNumber(clip.get(), 19).isUndefined());
    setPropertyByNumber(clip.get(), 19, ASValue::number(3));
    EXPECT_EQ(clip->findOwnMember("@@ mystery")->getNumber(), 3);
    EXPECT_EQ(getPropertyByNumber(clip.get(), 19).getNumber(), 3);
    EXPECT_STREQ(propertyNumberName(15)->c_str(), "_url");
    EXPECT_EQ(standardMemberId(*propertyNumberName(15)), standardMemberId("url"));
    // Numbers and standard ids part ways here: "_xmouse" is property 20 but standard member 19.
    EXPECT_STREQ(propertyNumberName(20)->c_str(), "_xmouse");
    EXPECT_TRUE(host.lines.empty());

    EXPECT_TRUE(getPropertyByNumber(clip.get(), 22).isUndefined());
    EXPECT_TRUE(getPropertyByNumber(clip.get(), -1).isUndefined());
    setPropertyByNumber(clip.get(), 22, ASValue::number(1));
    // The single member is the one stored through number 19; number 0 went to the x field and
    // number 22 was refused.
    EXPECT_EQ(clip->memberCount(), 1) << "nothing stored";
    // Each refused call logs one line, and the leading "1:" is the level added by LogHost.
    const std::vector<std::string> expected = {
        "1:error: invalid property query, property number 22\n",
        "1:error: invalid property query, property number -1\n",
        "1:error: invalid setProperty, property number 22\n",
    };
    EXPECT_EQ(host.lines, expected);
}

// instantiate gives the object a new prototype and records the constructor it was given. The new
// prototype's own constructor is the one set on the constructor's "prototype" object, which
// continues the chain to the base.
TEST_F(Members, InstantiateKeepsOwnMembersOverInherited) {
    RefPtr<ASObject> proto(new ASObject(nullptr));
    proto->setMember(-1, "speed", ASValue::number(1));
    proto->setMember(-1, "name", ASValue::string("base"));
    RefPtr<ASObject> ctor(new ASFunction(nullptr));
    ctor->setMember(-1, "prototype", ASValue::object(proto.get()));
    RefPtr<ASObject> baseCtor(new ASFunction(nullptr));
    proto->setConstructor(baseCtor.get());

    RefPtr<ASObject> o(new ASObject(nullptr));
    o->setMember(-1, "speed", ASValue::number(9));
    // fresh is a plain pointer without a reference of its own; it is used here while o has it as
    // its prototype.
    ASObject* fresh = o->instantiate(ASValue::object(ctor.get()));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(o->getPrototype(), fresh);
    EXPECT_EQ(o->getConstructor(), ctor.get());
    EXPECT_EQ(fresh->getConstructor(), baseCtor.get());
    EXPECT_EQ(get(o.get(), "speed").getNumber(), 9) << "own member wins";
    EXPECT_STREQ(get(o.get(), "name").getString(), "base");

    // A constructor whose "prototype" is no object still gives both links.
    RefPtr<ASObject> odd(new ASFunction(nullptr));
    odd->setMember(-1, "prototype", ASValue::number(3));
    RefPtr<ASObject> p(new ASObject(nullptr));
    EXPECT_NE(p->instantiate(ASValue::object(odd.get())), nullptr);
    EXPECT_EQ(p->getConstructor(), odd.get());
    ASValue ctorValue;
    EXPECT_TRUE(p->getConstructor(ctorValue));
    EXPECT_EQ(ctorValue.getObject(), odd.get());
    // The constructor can be set to any value, but getConstructor reports true for an object only,
    // so a number makes it answer false.
    p->setConstructorValue(ASValue::number(1));
    EXPECT_FALSE(p->getConstructor(ctorValue));
}

// With a pointing to b and b back to a, a search for a missing name would circle forever if the
// lookup did not detect or limit it. It has to return false.
TEST_F(Members, PrototypeRingsEndTheLookup) {
    RefPtr<ASObject> a(new ASObject(nullptr));
    RefPtr<ASObject> b(new ASObject(nullptr));
    a->setPrototype(b.get());
    b->setPrototype(a.get());
    ASValue out;
    EXPECT_FALSE(a->getMember(-1, "missing", out));
    b->setPrototype(nullptr);  // break the ring so both can die
}

// The dump goes to standard output, which is captured for the comparison. Addresses differ from
// run to run, so the checks stop at "0x".
TEST_F(Members, DumpPrintsMembersAndPrototype) {
    RefPtr<ASObject> proto(new ASObject(nullptr));
    RefPtr<ASObject> o(new ASObject(nullptr));
    o->setPrototype(proto.get());
    o->setMember(-1, "label", ASValue::string("hi"));
    o->setMember(-1, "child", ASValue::object(proto.get()));
    ::testing::internal::CaptureStdout();
    o->dump();
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("  *** object 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("  label: hi\n"), std::string::npos) << text;
    // An object held as a member is printed as a type and address, not expanded the way the
    // prototype is.
    EXPECT_NE(text.find("  child: <ASObject 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("    *** object 0x"), std::string::npos) << "the prototype, indented";
}

}  // namespace
}  // namespace swf
