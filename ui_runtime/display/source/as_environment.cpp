#include "ui/display/as_environment.h"

#include "ui/display/character.h"
#include "ui/script/host.h"

namespace swf {

ASEnvironment::ASEnvironment(PlayerContext* context) : context_(context) {}

ASEnvironment::~ASEnvironment() {
    context_.reset();
    resizeLocalFrames(0);
    localFrames.clear();
    exception.setUndefined();
    target_.reset();
    localRegisters.clear();
    for (int i = 3; i >= 0; --i) {
        globalRegisters[i].setUndefined();
    }
    stack.clear();
}

ASValue ASEnvironment::getVariable(const SwfString& name, const SwfArray<WithStackEntry>*) {
    for (int32_t i = localFrames.size() - 1; i >= 0; --i) {
        if (!localFrames[i].name.empty() &&
            swfStricmp(localFrames[i].name.c_str(), name.c_str()) == 0) {
            return localFrames[i].value;
        }
    }
    ASValue out;
    if (Character* target = target_.get()) {
        target->getMember(-1, name, out);
    }
    return out;
}

void ASEnvironment::setLocal(const SwfString& name, const ASValue& value) {
    for (int32_t i = localFrames.size() - 1; i >= 0 && !localFrames[i].name.empty(); --i) {
        if (swfStricmp(localFrames[i].name.c_str(), name.c_str()) == 0) {
            localFrames[i].value = value;
            return;
        }
    }
    LocalFrame frame;
    frame.name = name;
    frame.value = value;
    localFrames.push_back(frame);
}

void ASEnvironment::loadFile(const char* fileName, const ASValue& target) {
    ASObject* object = target.getObject();
    if (object == nullptr || !object->is(1)) {
        return;
    }
    Character* character = static_cast<Character*>(object);
    if (fileName == nullptr || fileName[0] == '\0') {
        RefPtr<Character> keep(character);
        if (Character* parent = character->parent()) {
            parent->removeCharacter(character);
        }
        return;
    }
    logError("error: loading '%s' into a clip is not supported yet\n", fileName);
}

}  // namespace swf
