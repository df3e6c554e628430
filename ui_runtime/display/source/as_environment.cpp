#include "ui/display/as_environment.h"

#include <cstring>

#include "ui/display/character.h"
#include "ui/display/sprite.h"
#include "ui/script/host.h"

namespace swf {

namespace {

bool sameName(const SwfString& a, const char* b) {
    return swfStricmp(a.c_str(), b) == 0;
}

bool isPathSeparator(char c) {
    return c == '/' || c == '.' || c == ':';
}

// Runs a property's getter with `self` as this.
void runGetter(ASEnvironment* environment, ASObject* property, ASObject* self, ASValue& out) {
    ASValue getter = static_cast<ASProperty*>(property)->getter;
    out.setUndefined();
    ASObject* function = getter.getObject();
    if (function == nullptr || !function->is(5)) {
        return;
    }
    RefPtr<ASObject> keep(function);
    ASValue result;
    ASValue thisValue = ASValue::object(self);
    FunctionCall call{&result,   self,   &thisValue, environment, 0, environment->stack.size() - 1,
                      "__get__", nullptr};
    function->call(call);
    out = result;
}

MovieLoader gMovieLoader = nullptr;

}  // namespace

void setMovieLoader(MovieLoader loader) {
    gMovieLoader = loader;
}

Character* rootCharacter(Character* character) {
    if (character == nullptr) {
        return nullptr;
    }
    while (Character* p = character->parent()) {
        character = p;
    }
    return character;
}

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

void ASEnvironment::setTargetFromValue(const ASValue& value, Character* defaultTarget) {
    if (value.isString()) {
        if (value.getString()[0] == '\0') {
            setTarget(defaultTarget);
            return;
        }
    } else if (!value.isObject()) {
        return;
    }
    if (RefPtr<Character> found = findTarget(value)) {
        setTarget(found.get());
    }
}

RefPtr<Character> ASEnvironment::findTarget(const ASValue& value) {
    if (value.isObject()) {
        ASObject* object = value.getObject();
        return object != nullptr && object->is(1) ? static_cast<Character*>(object) : nullptr;
    }
    if (!value.isString()) {
        return nullptr;
    }
    const char* path = value.getString();
    RefPtr<ASObject> found = findPathObject(path, static_cast<int32_t>(std::strlen(path)), nullptr);
    return found && found->is(1) ? static_cast<Character*>(found.get()) : nullptr;
}

bool ASEnvironment::getMember(ASObject* object, const SwfString& name, ASValue& out) {
    if (object == nullptr || !object->getMember(-1, name, out)) {
        return false;
    }
    if (out.type() == ASValue::kProperty) {
        RefPtr<ASObject> property(out.getProperty());
        runGetter(this, property.get(), object, out);
    }
    return true;
}

bool ASEnvironment::setMember(ASObject* object, const SwfString& name, const ASValue& value) {
    if (object == nullptr) {
        return false;
    }
    if (ASValue* own = object->findOwnMember(name)) {
        if (own->type() == ASValue::kProperty) {
            RefPtr<ASObject> property(own->getProperty());
            ASValue setter = static_cast<ASProperty*>(property.get())->setter;
            ASObject* function = setter.getObject();
            if (function == nullptr || !function->is(5)) {
                return false;
            }
            RefPtr<ASObject> keep(function);
            // The value is the setter's one argument, on the stack.
            const int32_t mark = stack.size();
            stack.push_back(value);
            ASValue result;
            ASValue thisValue = ASValue::object(object);
            FunctionCall call{&result, object,           &thisValue, this,
                              1,       stack.size() - 1, "__set__",  nullptr};
            function->call(call);
            stack.resize(mark);
            return true;
        }
    }
    return object->setMember(-1, name, value);
}

RefPtr<ASObject> ASEnvironment::findPathObject(const char* path, int32_t length,
                                               const SwfArray<WithStackEntry>* withStack) {
    int32_t at = 0;
    ASObject* object = nullptr;
    RefPtr<ASObject> hold;
    if (length > 0 && path[0] == '/') {
        object = rootCharacter(getTarget());
        at = 1;
    }
    bool first = object == nullptr;
    while (at < length) {
        int32_t end = at;
        // ".." is a step of its own (the parent), not two separators.
        if (at + 1 < length && path[at] == '.' && path[at + 1] == '.') {
            end = at + 2;
        }
        while (end < length && !isPathSeparator(path[end])) {
            ++end;
        }
        const SwfString step(path + at, end - at);
        at = end + 1;
        if (step.empty()) {
            if (first) {
                return nullptr;  // ".x" or "//": no object to start from
            }
            continue;
        }
        ASValue next;
        if (first) {
            // The first step of a relative path is a variable of the scope,
            // so that locals and globals start paths as well as clips do.
            first = false;
            if (sameName(step, "..")) {
                Character* target = getTarget();
                object = target ? target->parent() : nullptr;
            } else {
                next = getVariableRaw(step, withStack);
                object = next.getObject();
            }
        } else if (sameName(step, "..")) {
            object = object->is(1) ? static_cast<Character*>(object)->parent() : nullptr;
        } else {
            getMember(object, step, next);
            object = next.getObject();
        }
        // The value may hold the only reference to an object made by a getter.
        hold = object;
        if (object == nullptr) {
            return nullptr;
        }
    }
    if (first && object == nullptr) {
        // An empty path names the target.
        object = getTarget();
    }
    // Held for the caller: a getter's fresh object has no other holder.
    return object;
}

ASValue ASEnvironment::getVariable(const SwfString& name, const SwfArray<WithStackEntry>* withStack,
                                   int32_t* withIndex) {
    if (withIndex) {
        *withIndex = -1;
    }
    const char* text = name.c_str();
    const int32_t length = name.length();
    int32_t split = -1;
    bool slash = false;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == ':' || text[i] == '.') {
            split = i;
        } else if (text[i] == '/') {
            slash = true;
        }
    }
    // ".." inside a slash path is a parent step, not a member separator.
    if (split > 0 && text[split] == '.' && text[split - 1] == '.' && slash) {
        split = -1;
    }
    if (split < 0 && !slash) {
        return getVariableRaw(name, withStack, withIndex);
    }
    ASValue out;
    if (split < 0) {
        // A slash path alone names a clip.
        out.setObject(findPathObject(text, length, withStack).get());
        if (out.getObject() == nullptr) {
            out.setUndefined();
        }
        return out;
    }
    RefPtr<ASObject> object(findPathObject(text, split, withStack));
    if (object) {
        getMember(object.get(), SwfString(text + split + 1, length - split - 1), out);
    }
    return out;
}

ASValue ASEnvironment::getVariableRaw(const SwfString& name,
                                      const SwfArray<WithStackEntry>* withStack,
                                      int32_t* withIndex) {
    if (withIndex) {
        *withIndex = -1;
    }
    ASValue out;
    if (withStack) {
        for (int32_t i = withStack->size() - 1; i >= 0; --i) {
            ASObject* object = (*withStack)[i].object.get();
            if (object != nullptr && getMember(object, name, out)) {
                if (withIndex) {
                    *withIndex = i;
                }
                return out;
            }
        }
    }
    const int32_t local = findLocal(name, true);
    if (local >= 0) {
        return localFrames[local].value;
    }
    if (sameName(name, "super")) {
        // The super object of the running method's this, made on first use
        // (a super object's own super object is the next class up).
        const int32_t self = findLocal("this", false);
        ASObject* object = self >= 0 ? localFrames[self].value.getObject() : nullptr;
        if (object != nullptr) {
            ASObject* super = object->superObject();
            if (super == nullptr) {
                super = object->makeSuperObject(object->getConstructor());
            }
            if (super != nullptr) {
                out.setObject(super);
                return out;
            }
        }
    }
    Character* target = getTarget();
    if (target != nullptr && getMember(target, name, out)) {
        return out;
    }
    switch (standardMemberId(name)) {
        case kMemberThis:
            out.setObject(target);
            return out;
        case kMemberRoot:
        case kMemberLevel0:
            out.setObject(rootCharacter(target));
            return out;
        case kMemberGlobal:
            if (PlayerContext* context = this->context()) {
                out.setObject(context->globalObject());
            }
            return out;
        default:
            break;
    }
    if (PlayerContext* context = this->context()) {
        if (ASObject* global = context->globalObject()) {
            getMember(global, name, out);
        }
    }
    return out;
}

void ASEnvironment::setVariable(const SwfString& name, const ASValue& value,
                                const SwfArray<WithStackEntry>* withStack) {
    const char* text = name.c_str();
    const int32_t length = name.length();
    int32_t split = -1;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == ':' || text[i] == '.') {
            split = i;
        }
    }
    if (split >= 0) {
        RefPtr<ASObject> object(findPathObject(text, split, withStack));
        if (object) {
            setMember(object.get(), SwfString(text + split + 1, length - split - 1), value);
        }
        return;
    }
    if (withStack) {
        for (int32_t i = withStack->size() - 1; i >= 0; --i) {
            ASObject* object = (*withStack)[i].object.get();
            ASValue existing;
            if (object != nullptr && object->getMember(-1, name, existing)) {
                setMember(object, name, value);
                return;
            }
        }
    }
    const int32_t local = findLocal(name, true);
    if (local >= 0) {
        localFrames[local].value = value;
        return;
    }
    if (Character* target = getTarget()) {
        setMember(target, name, value);
        return;
    }
    setLocal(name, value);
}

int32_t ASEnvironment::findLocal(const SwfString& name, bool ignoreBarriers) {
    for (int32_t i = localFrames.size() - 1; i >= 0; --i) {
        const SwfString& local = localFrames[i].name;
        if (local.empty()) {
            if (!ignoreBarriers) {
                return -1;
            }
            continue;
        }
        if (swfStricmp(local.c_str(), name.c_str()) == 0) {
            return i;
        }
    }
    return -1;
}

void ASEnvironment::setLocal(const SwfString& name, const ASValue& value) {
    const int32_t i = findLocal(name, false);
    if (i >= 0) {
        localFrames[i].value = value;
        return;
    }
    addLocal(name, value);
}

void ASEnvironment::declareLocal(const SwfString& name) {
    if (findLocal(name, false) < 0) {
        addLocal(name, ASValue());
    }
}

void ASEnvironment::addLocal(const SwfString& name, const ASValue& value) {
    LocalFrame frame;
    frame.name = name;
    frame.value = value;
    localFrames.push_back(frame);
}

bool ASEnvironment::getTargetMember(const SwfString& name, ASValue& out) {
    Character* target = getTarget();
    return target != nullptr && getMember(target, name, out);
}

bool ASEnvironment::setTargetMember(const SwfString& name, const ASValue& value) {
    Character* target = getTarget();
    return target != nullptr && setMember(target, name, value);
}

void ASEnvironment::loadFile(const char* fileName, const ASValue& target) {
    RefPtr<Character> held = findTarget(target);
    Character* character = held.get();
    if (character == nullptr) {
        return;
    }
    if (fileName == nullptr || fileName[0] == '\0') {
        if (Character* parent = character->parent()) {
            parent->removeCharacter(character);
        }
        return;
    }
    // A movie names any text here: only the host's one file opener, with its
    // checks, may open it.
    char clean[512];
    if (!cleanHostPath(fileName, clean, sizeof clean)) {
        logError("error: loadFile('%s') refused: not a file of the movie's folders\n", fileName);
        return;
    }
    HostFile* file = openHostPath(fileName, "rb");
    if (file == nullptr) {
        logError("error: loadFile('%s'): can't open the file\n", fileName);
        return;
    }
    uint8_t magic[3] = {0, 0, 0};
    const int32_t got = file->read(magic, 3);
    delete file;
    const bool movie =
        got == 3 && (magic[0] == 'F' || magic[0] == 'C') && magic[1] == 'W' && magic[2] == 'S';
    if (movie) {
        if (gMovieLoader == nullptr || !gMovieLoader(context(), fileName, character)) {
            logError("error: loadFile('%s'): the movie cannot be loaded into the clip\n", fileName);
        }
        return;
    }
    if (got >= 2 && magic[0] == 0xFF && magic[1] == 0xD8) {
        logError("error: loadFile('%s'): JPEG data cannot be loaded\n", fileName);
        return;
    }
    logError("error: loading the image '%s' into a clip is not supported yet\n", fileName);
}

}  // namespace swf
