// The built-in library's AS3 classes made through the class registry: a
// Timer driven by the frame list with listeners added by its own methods,
// geometry objects handed out as instances of the registered classes, and
// the classes that make no instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/classlib/class_library.h"
#include "ui/display/root.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/flash_geom.h"
#include "ui/script/interval_timer.h"
#include "ui/script/net_stream.h"
#include "ui_fixture.h"

namespace swf {
namespace {

// Global because recordEvent is handed over as a plain function and has no place for state. The
// fixture clears it for each test.
std::vector<std::string> gEvents;

// Runs as an event listener: its first argument must be an event object, whose "type" is noted in
// order of arrival.
void recordEvent(FunctionCall& call) {
    ASValue type;
    call.arg(0).getObject()->getMember(-1, "type", type);
    gEvents.push_back(type.getString());
}

struct As3LibraryTest : ::testing::Test {
    // `env` is built from ui.context, so `ui` must stay declared ahead of it; members are built in
    // order of declaration, whatever this list says.
    As3LibraryTest() : env(ui.context) {
        initSwfRuntimeAs3(ui.context);
        root = new Root(ui.context, ui.root, 25);
        registry = ClassRegistry::of(ui.context);
        gEvents.clear();
    }
    // Runs before the members are destroyed, so the context is still there to have its AS3 mark
    // taken back.
    ~As3LibraryTest() override { ui.context->isAs3 = 0; }

    // Gives an empty pointer for a class that makes no instances, as Transform does below.
    RefPtr<ASObject> make(const char* package, const char* name) {
        return createClassInstance(registry, SwfString(package), SwfString(name));
    }
    // Calls the object's member `name` with the object as this.
    ASValue callMember(ASObject* self, const char* name, const std::vector<ASValue>& args) {
        // A missing member fails the test but does not stop it. The arguments are pushed last to
        // first: for {function, 100, "a"} the stack gets "a", 100, function, and the call starts
        // at the top entry.
        ASValue method;
        EXPECT_TRUE(self->getMember(-1, name, method)) << name;
        const int32_t base = env.stack.size();
        for (size_t i = args.size(); i-- > 0;) {
            env.stack.push_back(args[i]);
        }
        const ASValue result =
            call_method(method, &env, ASValue::object(self), static_cast<int32_t>(args.size()),
                        env.stack.size() - 1, name);
        // All calls of a test share `env`, so the stack is cut back to its height before the
        // arguments.
        env.stack.resize(base);
        return result;
    }
    ASClass* findClass(const char* package, const char* name) {
        return registry->findClass(SwfString(package), SwfString(name), false);
    }

    UiFixture ui;
    ASEnvironment env;
    RefPtr<Root> root;
    ClassRegistry* registry = nullptr;
};

TEST_F(As3LibraryTest, TimerFromTheRegistrySendsItsEventsToListenersItsMethodsAdded) {
    ASClass* timerClass = findClass("flash.utils", "Timer");
    ASSERT_NE(timerClass, nullptr);
    EXPECT_TRUE(timerClass->isSubclassOf(findClass("flash.events", "EventDispatcher")));
    // The class's methods are kept among its static values, where its instances find them.
    EXPECT_NE(timerClass->staticValues.find(SwfString("start")), nullptr);

    RefPtr<ASObject> timer = make("flash.utils", "Timer");
    ASSERT_TRUE(timer && timer->is(42));
    EXPECT_EQ(timer->as3Class(), timerClass);
    // The delay is in milliseconds while the frame step is in seconds.
    timer->setMember(-1, "delay", ASValue::number(100));
    timer->setMember(-1, "repeatCount", ASValue::number(3));
    RefPtr<ASCppFunction> listener(new ASCppFunction(ui.context, recordEvent));
    for (const char* type : {"timer", "timerComplete"}) {
        callMember(timer.get(), "addEventListener",
                   {ASValue::string(type), ASValue::object(listener.get())});
    }
    EXPECT_TRUE(callMember(timer.get(), "hasEventListener", {ASValue::string("timer")}).getBool());
    callMember(timer.get(), "start", {});
    // Twelve frames of 0.04 s make 0.48 s, room for four delays of 100 ms, so three "timer" events
    // followed by the completion show that repeatCount stopped it.
    for (int frame = 0; frame < 12; ++frame) {
        root->advanceFrameListeners(0.04f);
    }
    EXPECT_EQ(gEvents, (std::vector<std::string>{"timer", "timer", "timer", "timerComplete"}));
}

std::vector<std::string> gCalls;

// Joins the arguments after the word "call", so a line shows exactly what was passed: "call a" for
// the interval with its extra argument, "call" for the timeout.
void recordCall(FunctionCall& call) {
    std::string line = "call";
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        line += std::string(" ") + call.arg(i).toString().c_str();
    }
    gCalls.push_back(line);
}

TEST_F(As3LibraryTest, PackageTimersCallTheirFunctionUntilCleared) {
    // The fixture clears gEvents but not this list, so the test does it.
    gCalls.clear();
    ASPackage* utils = registry->findPackage(SwfString("flash.utils"), false);
    ASSERT_NE(utils, nullptr);
    RefPtr<ASCppFunction> callback(new ASCppFunction(ui.context, recordCall));
    const ASValue function = ASValue::object(callback.get());
    const ASValue interval =
        callMember(utils, "setInterval", {function, ASValue::number(100), ASValue::string("a")});
    const ASValue timeout = callMember(utils, "setTimeout", {function, ASValue::number(40)});
    ASSERT_TRUE(interval.isNumber());
    ASSERT_TRUE(timeout.isNumber());
    EXPECT_NE(interval.getNumber(), timeout.getNumber());
    // Six frames are 240 ms: the 40 ms timeout is due at the first, the 100 ms interval at the
    // third and the sixth.
    for (int frame = 0; frame < 6; ++frame) {
        root->advanceFrameListeners(0.04f);
    }
    // The timeout once at the first frame, the interval every third frame.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"call", "call a", "call a"}));
    callMember(utils, "clearInterval", {interval});
    callMember(utils, "clearTimeout", {ASValue::number(12345)});
    for (int frame = 0; frame < 6; ++frame) {
        root->advanceFrameListeners(0.04f);
    }
    // Six more frames would have brought two further interval calls, so a count still at 3 shows
    // that it was cleared and that the timeout did not repeat.
    EXPECT_EQ(gCalls.size(), 3u);
    // Not a function: no timer.
    EXPECT_TRUE(
        callMember(utils, "setInterval", {ASValue::number(1), ASValue::number(5)}).isUndefined());
}

TEST_F(As3LibraryTest, GeometryObjectsAreInstancesOfTheRegisteredClasses) {
    ASClass* matrixClass = findClass("flash.geom", "Matrix");
    ASClass* pointClass = findClass("flash.geom", "Point");
    ASClass* colorClass = findClass("flash.geom", "ColorTransform");
    ASSERT_TRUE(matrixClass && pointClass && colorClass);

    // A clip's transform hands out Matrix and ColorTransform instances.
    ui.bar->setMatrix(Matrix{1, 0, 7, 0, 1, 9});
    ASValue transform;
    ASSERT_TRUE(ui.bar->getMember(-1, "transform", transform));
    ASValue matrix, color;
    ASSERT_TRUE(transform.getObject()->getMember(-1, "matrix", matrix));
    ASSERT_TRUE(transform.getObject()->getMember(-1, "colorTransform", color));
    ASSERT_NE(matrix.getObject(), nullptr);
    EXPECT_EQ(matrix.getObject()->as3Class(), matrixClass);
    EXPECT_EQ(color.getObject()->as3Class(), colorClass);
    ASValue tx;
    matrix.getObject()->getMember(-1, "tx", tx);
    EXPECT_EQ(tx.getNumber(), 7);

    // "clone" and Point's "add" make registry instances too.
    const ASValue copy = callMember(matrix.getObject(), "clone", {});
    EXPECT_EQ(copy.getObject()->as3Class(), matrixClass);
    RefPtr<ASObject> point = make("flash.geom", "Point");
    ASSERT_TRUE(point && point->is(ASPoint::kClassId));
    // The point is added to itself, so x becomes 2 + 2 = 4.
    point->setMember(-1, "x", ASValue::number(2));
    const ASValue sum = callMember(point.get(), "add", {ASValue::object(point.get())});
    ASSERT_NE(sum.getObject(), nullptr);
    EXPECT_EQ(sum.getObject()->as3Class(), pointClass);
    ASValue x;
    sum.getObject()->getMember(-1, "x", x);
    EXPECT_EQ(x.getNumber(), 4);

    // Transform objects come only from display objects.
    EXPECT_FALSE(make("flash.geom", "Transform"));
}

TEST_F(As3LibraryTest, NetClassesCarryTheirMethods) {
    RefPtr<ASObject> connection = make("flash.net", "NetConnection");
    ASSERT_TRUE(connection && connection->is(ASNetConnection::kClassId));
    // A null object, which is a value of its own and not the undefined a fresh ASValue holds;
    // connect must accept it and return true.
    ASValue null;
    null.setObject(nullptr);
    EXPECT_TRUE(callMember(connection.get(), "connect", {null}).getBool());

    RefPtr<ASObject> stream = make("flash.net", "NetStream");
    ASSERT_TRUE(stream && stream->is(ASNetStream::kClassId));
    auto* netStream = static_cast<ASNetStream*>(stream.get());
    // pause stops the stream even with the argument 0, and resume undoes it.
    callMember(stream.get(), "pause", {ASValue::number(0)});
    EXPECT_EQ(netStream->paused, 1);
    callMember(stream.get(), "resume", {});
    EXPECT_EQ(netStream->paused, 0);
    RefPtr<ASCppFunction> listener(new ASCppFunction(ui.context, recordEvent));
    // The listener goes on before play, so the status for the missing file can't pass unheard.
    callMember(stream.get(), "addEventListener",
               {ASValue::string("netStatus"), ASValue::object(listener.get())});
    callMember(stream.get(), "play", {ASValue::string("missing.flv")});
    root->advanceFrameListeners(0.1f);
    // The check follows both the frame step and this dispatch, and expects exactly one event from
    // the two together.
    dispatchNetStreamStatus(netStream);
    EXPECT_EQ(gEvents, std::vector<std::string>{"netStatus"});
}

}  // namespace
}  // namespace swf
