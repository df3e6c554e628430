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
