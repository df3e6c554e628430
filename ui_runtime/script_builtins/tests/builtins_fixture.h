// Calls built-in natives the way the interpreter does (arguments pushed last
// first on the environment's stack) and renders values as short texts, so
// that tests compare whole results at once.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/script/as_array.h"
#include "ui/script/builtins.h"
#include "ui_fixture.h"

namespace swf {

inline ASValue str(const char* text) {
    return ASValue::string(text);
}
inline ASValue num(double v) {
    return ASValue::number(v);
}

// undefined, null, numbers as "%.14g", strings quoted, arrays as [a, b].
inline std::string describe(const ASValue& v) {
    if (v.isUndefined()) {
        return "undefined";
    }
    if (v.isNull()) {
        return "null";
    }
    if (v.isString()) {
        return std::string("'") + v.getString() + "'";
    }
    if (v.isNumber()) {
        return v.toString().c_str();
    }
    if (v.isObject() && v.getObject()->is(ASArray::kClassId)) {
        auto* array = static_cast<ASArray*>(v.getObject());
        std::string out = "[";
        for (int32_t i = 0; i < array->length(); ++i) {
            out += (i ? ", " : "") + describe(array->element(i));
        }
        return out + "]";
    }
    return v.toString().c_str();
}

struct BuiltinsTest : ::testing::Test {
    BuiltinsTest() : env(ui.context) {
        env.setTarget(ui.hud);
        global = buildAs2GlobalObject(ui.context);
    }

    ASValue call(const ASValue& function, const ASValue& self, const std::vector<ASValue>& args) {
        const int32_t base = env.stack.size();
        for (size_t i = args.size(); i-- > 0;) {
            env.stack.push_back(args[i]);
        }
        const ASValue result = call_method(function, &env, self, static_cast<int32_t>(args.size()),
                                           env.stack.size() - 1, "test");
        env.stack.resize(base);
        return result;
    }
    ASValue globalMember(const char* name) {
        ASValue out;
        EXPECT_TRUE(global->getMember(-1, name, out)) << name;
        return out;
    }
    ASValue callGlobal(const char* name, const std::vector<ASValue>& args) {
        return call(globalMember(name), ASValue(), args);
    }
    // A member of `self` (an object) called with `self` as this.
    ASValue callMember(const ASValue& self, const char* name, const std::vector<ASValue>& args) {
        ASValue method;
        EXPECT_TRUE(self.getObject()->getMember(-1, name, method)) << name;
        return call(method, self, args);
    }
    // A built-in method of a kind, called on `self`.
    ASValue callMethod(int32_t kind, const char* name, const ASValue& self,
                       const std::vector<ASValue>& args) {
        NativeFunction native = findBuiltinMethod(kind, name);
        EXPECT_NE(native, nullptr) << name;
        RefPtr<ASCppFunction> function(new ASCppFunction(ui.context, native));
        return call(ASValue::object(function.get()), self, args);
    }
    ASValue makeArray(const std::vector<ASValue>& elements) {
        RefPtr<ASArray> array = createArray(ui.context);
        for (const ASValue& v : elements) {
            array->push(v);
        }
        return ASValue::object(array.get());
    }

    UiFixture ui;
    ASEnvironment env;
    RefPtr<ASObject> global;
};

}  // namespace swf
