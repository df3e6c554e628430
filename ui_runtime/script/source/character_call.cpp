// Character::callMethod runs through call_method, so it is defined here
// with the call machinery rather than with the display objects.
#include "ui/display/character.h"
#include "ui/display/sprite.h"
#include "ui/script/function_call.h"

namespace swf {

ASValue Character::callMethod(const SwfString& name, const ASValue* args, int32_t count) {
    RefPtr<Character> keep(this);
    Character* owner = this;
    if (!is(2)) {
        owner = parent();
        if (owner == nullptr || !owner->is(2)) {
            return ASValue();
        }
    }
    ASEnvironment* environment = owner->getEnvironment();
    if (environment == nullptr) {
        return ASValue();
    }
    // AS2 resolves the name as a variable of the environment's target: the
    // clip whose environment it is, for the time of the call.
    RefPtr<Character> previous(environment->getTarget());
    environment->setTarget(owner);
    ASValue result = callMethodByName(environment, this, name, args, count);
    environment->setTarget(previous.get());
    return result;
}

}  // namespace swf
