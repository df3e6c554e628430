// Native calls: the record every call of a script function passes through,
// the one entry point call_method, the call of a method by name that the
// game's handles use, the with-stack entries, and the names of clip-event
// handlers.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"

namespace swf {

// FunctionCall and WithStackEntry are defined with the environment.

// call_method, the one entry point of calls, lives with the environment.

// The arguments a lean native is given: argument 0 first, an undefined
// value for an index past the last.
class NativeArguments {
public:
    NativeArguments() = default;
    // Argument i at first[-i]: the order of the value stack, whose top is
    // argument 0.
    NativeArguments(const ASValue* first, int32_t count)
        : first_(first), count_(first != nullptr && count > 0 ? count : 0) {}
    int32_t count() const { return count_; }
    const ASValue& operator[](int32_t i) const;

private:
    const ASValue* first_ = nullptr;
    int32_t count_ = 0;
};

// A native that needs no environment (none of its caller's value stack,
// registers, target or locals): it is given its this value, its arguments
// and the value it answers. What that value holds on entry is the caller's
// (a frame's timers pass the answer of the call before); a native that
// answers sets it.
using LeanNative = void (*)(const ASValue& thisValue, const NativeArguments& arguments,
                            ASValue& result);

// A native function object whose native is lean. A script calls it as any
// native function (class tests 5 and 6, the same "call" member); a caller
// that knows an object is of this very class (a frame's timers) may call
// lean() straight, with no call record and no environment at all.
class ASLeanFunction final : public ASCppFunction {
public:
    ASLeanFunction(PlayerContext* context, LeanNative lean)
        : ASCppFunction(context, nullptr), lean_(lean) {}
    void call(FunctionCall& call) override;
    LeanNative lean() const { return lean_; }

private:
    LeanNative lean_;
};

// Pushes the arguments (last first), looks the callee up (a member of
// `object` in an ActionScript 3 movie, an AS2 variable of the environment
// otherwise), calls it with `object` as this and leaves the stack as it
// found it. An environment whose context has died calls nothing.
ASValue callMethodByName(ASEnvironment* environment, ASObject* object, const SwfString& name,
                         const ASValue* arguments, int32_t count);

// The handler name of a clip-event id ("onEnterFrame" for 12); ids 3 to 7
// keep the underscore inside the event word ("onRelease_Outside"). Ids
// outside the table give the shared empty string.
const SwfString& eventHandlerName(int32_t eventId);

}  // namespace swf
