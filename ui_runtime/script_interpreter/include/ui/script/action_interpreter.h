// The AS2 action interpreter: walks the records of an action buffer from a
// start pc, with the operands on the environment's value stack. Frame
// scripts, init actions, event handlers and function bodies all run here.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/script/action_buffer.h"
#include "ui/script/containers.h"
#include "ui/script/function_call.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class ActionInterpreter {
public:
    enum RegisterMode {
        kGlobalRegisters,  // frame scripts and DefineFunction bodies
        kFrameRegisters,   // DefineFunction2 bodies: the call's reserved registers
    };
    // Most nested With blocks in scope at once.
    static constexpr int32_t kMaxWithDepth = 8;

    // Runs the actions in [startPc, startPc + byteCount). A Return copies
    // its value into `result` when given. Missing operands read as
    // undefined; nothing is read outside the buffer.
    static void execute(ActionBuffer& buffer, ASEnvironment* environment, int32_t startPc,
                        int32_t byteCount, ASValue* result,
                        const SwfArray<WithStackEntry>& withStack, RegisterMode mode);

    // Bounds the actions one outermost run and the calls nested in it may
    // carry out; 0 or below gives back the player's own budget
    // (kScriptStepBudget). Tests set a smaller one.
    static void setStepBudget(int64_t steps);
};

}  // namespace swf
