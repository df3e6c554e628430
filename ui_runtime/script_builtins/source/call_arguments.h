// Argument access shared by the natives of the built-in classes.
#pragma once

#include <cstdint>
#include <string>

#include "ui/script/function_call.h"
#include "ui/script_objects/player_context.h"

namespace swf {

// The arguments a call passed: the array-literal form's count of -1 passes
// none.
inline int32_t argumentCount(const FunctionCall& call) {
    return call.argumentCount > 0 ? call.argumentCount : 0;
}

// A file name a script gives, as the runtime's file opener gets it: a name
// whose second character is ':' or whose first is '/' stands alone (the
// opener refuses it), any other follows the folder of the first movie the
// player loaded.
inline SwfString moviePath(PlayerContext* context, const char* name) {
    if ((name[0] != '\0' && name[1] == ':') || name[0] == '/') {
        return SwfString(name);
    }
    SwfString path = context != nullptr ? context->getWorkingDirectory() : SwfString();
    path.append(name, static_cast<int32_t>(std::char_traits<char>::length(name)));
    return path;
}

}  // namespace swf
