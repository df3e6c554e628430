// The AS2 global Selection: "setFocus" sends the focus event to a clip.
#include "call_arguments.h"
#include "ui/script/flash_geom.h"

namespace swf {

namespace {

constexpr int32_t kEventSetFocus = 20;

void selectionSetFocus(FunctionCall& call) {
    call.result->setBool(false);
    ASObject* self = call.thisObject;
    if (self == nullptr || !self->is(ASSelection::kClassId) || argumentCount(call) < 1) {
        return;
    }
    RefPtr<Character> target = call.environment->findTarget(call.arg(0));
    if (!target) {
        return;
    }
    // A clip without a handler receives the event too; only a handler
    // runs anything.
    const SwfString& name = eventHandlerName(kEventSetFocus);
    ASValue handler;
    if (target->getMember(-1, name, handler) && handler.isFunction()) {
        target->callMethod(name, nullptr, 0);
    }
    call.result->setBool(true);
}

}  // namespace

ASSelection::ASSelection(PlayerContext* context) : ASObject(context) {
    RefPtr<ASCppFunction> function(new ASCppFunction(context, selectionSetFocus));
    addBuiltinMember("setFocus", ASValue::object(function.get()));
}

}  // namespace swf
