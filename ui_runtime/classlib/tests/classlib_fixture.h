// A movie context with its AS3 class library built, over the script
// engine's small stand-in movie (root, "hud", "bar"), and the calls the
// class library tests make the way scripts make them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/classlib/class_library.h"
#include "ui_fixture.h"

namespace swf {

struct ClassLibraryTest : ::testing::Test {
    ClassLibraryTest() : env(ui.context) {
        initSwfRuntimeAs3(ui.context);
        registry = ClassRegistry::of(ui.context);
    }
    ~ClassLibraryTest() override { ui.context->isAs3 = 0; }

    ASClass* findClass(const char* package, const char* name) {
        return registry->findClass(SwfString(package), SwfString(name), false);
    }
    // Calls a function value with `self` as this and the arguments.
    ASValue callValue(const ASValue& function, ASObject* self, const std::vector<ASValue>& args) {
        const int32_t base = env.stack.size();
        for (size_t i = args.size(); i-- > 0;) {
            env.stack.push_back(args[i]);
        }
        const ASValue result =
            call_method(function, &env, ASValue::object(self), static_cast<int32_t>(args.size()),
                        env.stack.size() - 1, "test");
        env.stack.resize(base);
        return result;
    }
    // self.name(args...), the member found as a script finds it.
    ASValue callMember(ASObject* self, const char* name, const std::vector<ASValue>& args) {
        ASValue method;
        EXPECT_TRUE(self->getMember(-1, name, method)) << name;
        return callValue(method, self, args);
    }
    // new package.name(args...): an instance, then the constructor.
    RefPtr<ASObject> construct(const char* package, const char* name,
                               const std::vector<ASValue>& args) {
        RefPtr<ASObject> instance = registry->createInstance(SwfString(package), SwfString(name));
        ASClass* cls = findClass(package, name);
        if (instance && cls != nullptr && cls->constructorFunction) {
            callValue(ASValue::object(cls->constructorFunction.get()), instance.get(), args);
        }
        return instance;
    }
    ASValue member(ASObject* object, const char* name) {
        ASValue out;
        object->getMember(-1, SwfString(name), out);
        return out;
    }
    static ASValue str(const char* text) { return ASValue::string(text); }
    static ASValue num(double n) { return ASValue::number(n); }
    static ASValue boolean(bool b) {
        ASValue v;
        v.setBool(b);
        return v;
    }

    UiFixture ui;
    ASEnvironment env;
    ClassRegistry* registry = nullptr;
};

}  // namespace swf
