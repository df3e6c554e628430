// Sound: attaches an exported sample or loads a file next to the movie and
// plays it through the host's sound handler. Every handler step is skipped
// while the host has no usable handler.
#include <memory>

#include "call_arguments.h"
#include "ui/script/builtins.h"
#include "ui/script/host.h"
#include "ui/script/library_characters.h"
#include "ui/script/media_classes.h"

namespace swf {

namespace {

ASSound* soundOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASSound::kClassId) ? static_cast<ASSound*>(self) : nullptr;
}

void soundAttachSound(FunctionCall& call) {
    ASSound* sound = soundOf(call);
    if (sound == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("attach sound needs one argument\n");
        return;
    }
    Character* clip = sound->target.get();
    if (clip == nullptr) {
        clip = call.environment->getTarget();
    }
    if (clip == nullptr) {
        return;
    }
    CharacterDefinition* found = clip->findExportedDefinition(call.arg(0).toString());
    if (found == nullptr) {
        return;
    }
    if (found->definitionKind() != CharacterDefinition::kSoundSample) {
        logError("sound sample is NULL\n");
        return;
    }
    sound->dropSound();
    sound->soundId = static_cast<SoundSampleDefinition*>(found)->handlerId();
    sound->ownsSound = 0;
}

void soundStart(FunctionCall& call) {
    ASSound* sound = soundOf(call);
    if (sound == nullptr) {
        return;
    }
    int32_t loops = 0;
    if (argumentCount(call) >= 2) {
        call.arg(0).toNumber();  // the offset: converted, not used
        loops = call.arg(1).toInt();
    }
    if (SoundHandler* handler = usableSoundHandler()) {
        handler->play(sound->soundId, loops);
    }
}

void soundStop(FunctionCall& call) {
    ASSound* sound = soundOf(call);
    if (sound == nullptr) {
        return;
    }
    if (SoundHandler* handler = usableSoundHandler()) {
        handler->stop(sound->soundId);
    }
}

void soundSetVolume(FunctionCall& call) {
    ASSound* sound = soundOf(call);
    if (sound == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("set volume of sound needs one argument\n");
        return;
    }
    const int32_t volume = call.arg(0).toInt();
    if (volume < 0 || volume > 100) {
        return;
    }
    if (SoundHandler* handler = usableSoundHandler()) {
        handler->setVolume(sound->soundId, volume);
    }
}

void soundLoadSound(FunctionCall& call) {
    ASSound* sound = soundOf(call);
    if (sound == nullptr || argumentCount(call) < 2) {
        return;
    }
    SoundHandler* handler = usableSoundHandler();
    if (handler == nullptr) {
        return;
    }
    const SwfString name = call.arg(0).toString();
    const SwfString path = moviePath(sound->context(), name.c_str());
    // The sound file is opened by the runtime's one file opener, never by
    // the handler from a path the movie chose.
    std::unique_ptr<HostFile> file(openHostPath(path.c_str(), "rb"));
    if (!file || !file->isOpen()) {
        logError("error: loadSound('%s'): can't open the file\n", path.c_str());
        return;
    }
    const int32_t id = handler->load(*file, path.c_str());
    if (id < 0) {
        return;
    }
    sound->dropSound();
    sound->soundId = id;
    sound->ownsSound = 1;
}

void soundPosition(FunctionCall& call) {
    ASSound* sound = soundOf(call);
    if (sound == nullptr) {
        return;
    }
    SoundHandler* handler = usableSoundHandler();
    call.result->setNumber(handler != nullptr ? handler->position(sound->soundId) : 0);
}

void soundConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASSound> sound(new ASSound(context));
    if (argumentCount(call) >= 1) {
        RefPtr<Character> target = call.environment->findTarget(call.arg(0));
        sound->target = target.get();
    }
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"attachSound", soundAttachSound},
                    {"start", soundStart},
                    {"stop", soundStop},
                    {"setVolume", soundSetVolume},
                    {"loadSound", soundLoadSound}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        sound->setMemberByName(method.name, ASValue::object(function.get()));
    }
    RefPtr<ASCppFunction> getter(new ASCppFunction(context, soundPosition));
    RefPtr<ASProperty> property(new ASProperty(context, ASValue::object(getter.get()), ASValue()));
    ASValue value;
    value.setProperty(property.get());
    sound->setMemberByName("position", value);
    call.thisObject = sound.get();
    call.result->setObject(sound.get());
}

}  // namespace

ASSound::~ASSound() {
    dropSound();
}

void ASSound::dropSound() {
    if (ownsSound && soundId >= 0) {
        if (SoundHandler* handler = usableSoundHandler()) {
            handler->deleteSound(soundId);
        }
    }
    soundId = -1;
    ownsSound = 0;
}

void ASSound::releaseReferences() {
    dropSound();
    target.reset();
    ASObject::releaseReferences();
}

void addMediaGlobals(ASObject* global) {
    PlayerContext* context = global->context();
    static const struct {
        const char* name;
        NativeFunction function;
    } kClasses[] = {{"Sound", soundConstructor},
                    {"MovieClipLoader", movieClipLoaderConstructor},
                    {"LocalConnection", localConnectionConstructor}};
    for (const auto& entry : kClasses) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, entry.function));
        global->addBuiltinMember(entry.name, ASValue::object(function.get()));
    }
}

}  // namespace swf
