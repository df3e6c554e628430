// Listener lists hold their listeners weakly; Key's methods log their
// misuse and answer the state no input writes.
#include "ui/script/broadcaster.h"

#include "builtins_fixture.h"

namespace swf {
namespace {

struct BroadcasterTest : BuiltinsTest {
    // A plain object made a broadcaster by AsBroadcaster.initialize.
    RefPtr<ASObject> makeSource() {
        RefPtr<ASObject> source(new ASObject(ui.context));
        callMember(globalMember("AsBroadcaster"), "initialize", {ASValue::object(source.get())});
        return source;
    }
    // The list is read from the _listeners member that initialize puts on the source. The cast is
    // not checked, so this works only for an object made by makeSource.
    ASListenerList* listOf(ASObject* source) {
        ASValue list;
        EXPECT_TRUE(source->getMember(-1, "_listeners", list));
        return static_cast<ASListenerList*>(list.getObject());
    }
};

TEST_F(BroadcasterTest, ListenersThatDieDropOutOfTheList) {
    RefPtr<ASObject> source = makeSource();
    ASListenerList* list = listOf(source.get());
    ASSERT_NE(list, nullptr);
    RefPtr<ASObject> kept(new ASObject(ui.context));
    RefPtr<ASObject> dying(new ASObject(ui.context));
    const ASValue self = ASValue::object(source.get());
    callMember(self, "addListener", {ASValue::object(kept.get())});
    callMember(self, "addListener", {ASValue::object(dying.get())});
    // The same listener is added twice, yet the length below is 2: kept and dying each count once.
    callMember(self, "addListener", {ASValue::object(dying.get())});
    ASValue length;
    list->getMember(-1, "length", length);
    EXPECT_EQ(length.toNumber(), 2);
    dying.reset();
    // dying has lost the test's own reference, and the list holds it weakly, so it is gone after
    // the collection. The two objects passed are the ones to be kept.
    ui.collect({source.get(), kept.get()});
    list->getMember(-1, "length", length);
    EXPECT_EQ(length.toNumber(), 1);
    ASValue first, past;
    list->getMember(-1, "0", first);
    // Index 1 is now past the end and reads as null, not undefined.
    list->getMember(-1, "1", past);
    EXPECT_EQ(first.getObject(), kept.get());
    EXPECT_TRUE(past.isNull());
    SwfArray<ASValue> names;
    list->enumerateMembers(names);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].toNumber(), 0);
    // Without arguments the methods read nothing and do nothing.
    callMember(self, "broadcastMessage", {});
    callMember(self, "addListener", {});
    list->getMember(-1, "length", length);
    EXPECT_EQ(length.toNumber(), 1);
}

TEST_F(BroadcasterTest, KeyLogsItsMisuseAndAnswersTheInitialState) {
    const ASValue key = globalMember("Key");
    callMember(key, "addListener", {});
    callMember(key, "addListener", {ASValue::object(nullptr)});
    callMember(key, "removeListener", {});
    EXPECT_TRUE(callMember(key, "isDown", {}).isUndefined());
    // Each bad call logs one line, in call order. A missing argument and a null object have
    // different texts, and isDown without an argument gives undefined, not false.
    EXPECT_EQ(ui.host.lines, (std::vector<std::string>{
                                 "1:key_add_listener needs one argument (the listener object)\n",
                                 "1:key_add_listener passed a NULL object; ignored\n",
                                 "1:key_remove_listener needs one argument (the listener object)\n",
                                 "1:key_is_down needs one argument (the key code)\n"}));
    // Codes outside the usual range, such as 300 and -1, answer false like a key that is up.
    for (double code : {32.0, 300.0, -1.0, 222.0}) {
        EXPECT_EQ(describe(callMember(key, "isDown", {num(code)})), "false") << code;
    }
    EXPECT_EQ(describe(callMember(key, "getCode", {})), "0");
    EXPECT_TRUE(callMember(key, "getAscii", {}).isUndefined());
    EXPECT_EQ(describe(callMember(key, "isToggled", {num(20)})), "false");
    // With another this object the methods answer nothing.
    ASValue isDown;
    // The method is taken off Key and called with undefined as its this; the result is undefined,
    // where Key itself gives false for 32.
    key.getObject()->getMember(-1, "isDown", isDown);
    EXPECT_TRUE(call(isDown, ASValue(), {num(32)}).isUndefined());
    // The constants are plain members, the methods hidden.
    SwfArray<ASValue> names;
    key.getObject()->enumerateMembers(names);
    // enumerateMembers leaves hidden members out, so 18 counts the constants alone.
    EXPECT_EQ(names.size(), 18);
}

}  // namespace
}  // namespace swf
