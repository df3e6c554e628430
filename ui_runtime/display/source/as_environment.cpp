/*
 * Resolves script names and paths to values, and holds what a running script works on: value
 * stack, registers, local variables, pending exception and target clip. getVariable and
 * setVariable split a name with parsePath; plain names go on to the Raw forms, which search the
 * scopes in order, while paths are walked by findPathObject, whose first step comes back to
 * getVariableRaw. Reads and writes of members pass through getMember and setMember, which run a
 * property's getter or setter on the environment's own stack. Environments are lent from a
 * per-thread pool by lendOther and go back through giveBackOther. For garbage collection, mark has
 * to run before clearReferences, which empties the slots whose objects were not reached.
 */
#include "ui/display/as_environment.h"

#include <cstring>
#include <string>

#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/script/host.h"

namespace swf {

namespace {

// Every variable look-up asks whether the name is "super": most names
// already differ in their first letter, which is folded here without a call.
bool sameName(const SwfString& a, const char* b) {
    // Adding 32 touches only 'A' to 'Z' ('S', 83, becomes 's', 115). An empty name folds its
    // terminator, so it fails against "super" without reaching swfStricmp.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return fold(a.c_str()[0]) == fold(b[0]) && swfStricmp(a.c_str(), b) == 0;
}

// The three separators are interchangeable when a path is walked: "a/b.c" and "a:b:c" both give
// the steps a, b and c.
bool isPathSeparator(char c) {
    return c == '/' || c == '.' || c == ':';
}

// Runs a property's getter with `self` as this.
void runGetter(ASEnvironment* environment, ASObject* property, ASObject* self, ASValue& out) {
    ASValue getter = static_cast<ASProperty*>(property)->getter;
    // The caller's out still holds the property itself at this point. Clearing it before the check
    // below makes a property without a callable getter read as undefined instead of leaking the
    // property object to the script.
    out.setUndefined();
    ASObject* function = getter.getObject();
    if (function == nullptr || !function->is(5)) {
        return;
    }
    // The script that runs may replace or delete the property, so the function is held until the
    // call returns.
    RefPtr<ASObject> keep(function);
    ASValue result;
    ASValue thisValue = ASValue::object(self);
    // The argument count is 0, so the index only names the current top of the stack; it is -1 when
    // the stack is empty.
    FunctionCall call{&result,   self,   &thisValue, environment, 0, environment->stack.size() - 1,
                      "__get__", nullptr};
    function->call(call);
    out = result;
}

// Shared by all threads and null until setMovieLoader is called. loadMovieOrImage treats null as a
// load that failed.
MovieLoader gMovieLoader = nullptr;

// Deletes the thread's spares when the thread ends.
struct SpareReaper {
    // The value is never read. Writing it in lendOther is a use of the thread's object, and that
    // use is what gets the destructor registered for the thread's end.
    bool armed = false;
    ~SpareReaper() {
        SpareEnvironments& pool = tSpareEnvironments;
        while (pool.count > 0) {
            // The count drops before the delete, so the pool no longer lists an environment while
            // its destructor runs.
            delete pool.spares[--pool.count];
        }
    }
};

thread_local SpareReaper gSpareReaper;

}  // namespace

// Constant initialization lets a thread reach its pool without a first-use initialization check.
// The clean-up is left to SpareReaper.
constinit thread_local SpareEnvironments tSpareEnvironments{};

void setMovieLoader(MovieLoader loader) {
    gMovieLoader = loader;
}

// Climbs until there is no parent, so a clip without one is its own root. For a clip detached from
// the player's tree this is the top of its own tree, not the player's root movie.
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

// The members are released in a chosen order instead of the one the class declaration would give:
// the context link first, then locals, exception, target and registers, and the stack last.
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

// Follows the destructor's order but leaves context_ alone, because giveBackOther reads the owner
// from it after this call and a spare is lent again only to that same owner.
void ASEnvironment::clearForNextCall() {
    // Most calls leave the registers and the exception slot undefined, and
    // an undefined value holds nothing: those are passed over.
    auto release = [](ASValue& value) {
        if (!value.isUndefined()) {
            value.setUndefined();
        }
    };
    if (!localFrames.empty()) {
        resizeLocalFrames(0);
    }
    release(exception);
    if (target_) {
        target_.reset();
    }
    // Empty arrays are passed over for the same reason; the truncation keeps
    // the storage and needs no call.
    if (!localRegisters.empty()) {
        localRegisters.truncate(0);
    }
    for (int i = 3; i >= 0; --i) {
        release(globalRegisters[i]);
    }
    if (!stack.empty()) {
        stack.truncate(0);
    }
}

// Ownership passes to the borrower, who hands the environment back with giveBackOther. A spare
// fits when its owner is the proxy of the given context, and the newest entries are tried first. A
// null context looks for a null owner.
ASEnvironment* ASEnvironment::lendOther(PlayerContext* context) {
    SpareEnvironments& pool = tSpareEnvironments;
    const WeakProxy* owner = context != nullptr ? context->getWeakProxy() : nullptr;
    for (int32_t i = pool.count - 1; i >= 0; --i) {
        if (pool.owners[i] == owner) {
            ASEnvironment* spare = pool.spares[i];
            // The last entry fills the gap: with three spares and a match at 0, entry 2 moves to 0
            // and the count becomes 2. Spares and owners must move together, or an environment
            // would be lent to the wrong context.
            --pool.count;
            pool.spares[i] = pool.spares[pool.count];
            pool.owners[i] = pool.owners[pool.count];
            return spare;
        }
    }
    // None fits: the spares of contexts that died will never fit again.
    for (int32_t i = pool.count - 1; i >= 0; --i) {
        // Walking downwards makes the removal safe to repeat: the entry moved into slot i comes
        // from a higher index that was already checked. Null owners stay, since they can still
        // serve a null context.
        if (pool.owners[i] != nullptr && !pool.owners[i]->alive) {
            ASEnvironment* dead = pool.spares[i];
            --pool.count;
            pool.spares[i] = pool.spares[pool.count];
            pool.owners[i] = pool.owners[pool.count];
            // Deleted only after both arrays are consistent again, in case the destructor's
            // releases lead back to the pool.
            delete dead;
        }
    }
    // Set before the first environment is made, so that a thread which may later pool spares
    // already has its reaper.
    gSpareReaper.armed = true;
    return new ASEnvironment(context);
}

// Takes ownership: the environment may be deleted here, so the caller must not use the pointer
// afterwards.
void ASEnvironment::giveBackOther(ASEnvironment* environment) {
    if (environment == nullptr) {
        return;
    }
    SpareEnvironments& pool = tSpareEnvironments;
    // Cleaning happens on return, not on lending, so an idle spare keeps no script objects alive
    // and lendOther can hand it out as it is.
    if (!environment->isClean()) {
        environment->clearForNextCall();
    }
    if (pool.count < SpareEnvironments::kMost) {
        pool.spares[pool.count] = environment;
        // The proxy is recorded instead of the context because lendOther reads its alive flag
        // after the context may have died.
        pool.owners[pool.count] = environment->context_.proxy();
        ++pool.count;
    } else {
        delete environment;
    }
}

// An empty string selects the default target. A value that is neither string nor object, or one
// that leads to no clip, leaves the current target as it was.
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

// Accepts a clip or a path to one. The is(1) test must come before the cast to Character, since a
// path can just as well end at a plain script object.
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

// True means the member exists, even when it is a property without a usable getter, in which case
// out is undefined.
bool ASEnvironment::getMember(ASObject* object, const SwfString& name, ASValue& out) {
    if (object == nullptr || !object->getMember(-1, name, out)) {
        return false;
    }
    if (out.type() == ASValue::kProperty) {
        // runGetter overwrites out, which may be the last holder of the property, so a reference
        // is taken first.
        RefPtr<ASObject> property(out.getProperty());
        runGetter(this, property.get(), object, out);
    }
    return true;
}

// A property found by findOwnMember diverts the write to its setter; other writes go to the
// object's own setMember. A property whose setter is not callable refuses the write and stays in
// place.
bool ASEnvironment::setMember(ASObject* object, const SwfString& name, const ASValue& value) {
    if (object == nullptr) {
        return false;
    }
    if (ASValue* own = object->findOwnMember(name)) {
        if (own->type() == ASValue::kProperty) {
            // The setter may delete or replace this very member, so the property is held here and
            // own is not touched after the call.
            RefPtr<ASObject> property(own->getProperty());
            ASValue setter = static_cast<ASProperty*>(property.get())->setter;
            ASObject* function = setter.getObject();
            if (function == nullptr || !function->is(5)) {
                return false;
            }
            RefPtr<ASObject> keep(function);
            // The value is the setter's one argument, on the stack.
            const int32_t mark = stack.size();
            // With two values on the stack, mark is 2, the argument lands at index 2, and
            // stack.size() - 1 passes that index. Resizing to mark afterwards removes the argument
            // together with anything left above it.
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

// Walks the path one step at a time and gives up with null as soon as a step yields no object.
// withStack matters only to the first step of a relative path, which is looked up as a variable.
RefPtr<ASObject> ASEnvironment::findPathObject(const char* path, int32_t length,
                                               const SwfArray<WithStackEntry>* withStack) {
    int32_t at = 0;
    ASObject* object = nullptr;
    RefPtr<ASObject> hold;
    if (length > 0 && path[0] == '/') {
        // A leading slash starts at the root above the target, so "/" alone returns that root.
        // Without a target the object stays null, and the next step is then treated as the first
        // step of a relative path.
        object = rootCharacter(getTarget());
        at = 1;
    }
    bool first = object == nullptr;
    while (at < length) {
        int32_t end = at;
        // ".." is a step of its own (the parent), not two separators.
        if (at + 1 < length && path[at] == '.' && path[at + 1] == '.') {
            // For "../b" the step is the two characters "..", the separator at 2 is skipped, and
            // the walk goes on with "b" at 3.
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
            // Empty steps after the first are passed over, so "a//b" leads to the same object as
            // "a/b".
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
                // The raw form takes the step as one name. It contains no separator, so there is
                // nothing left for getVariable to split.
                next = getVariableRaw(step, withStack);
                object = next.getObject();
            }
        } else if (sameName(step, "..")) {
            // Only a clip has a parent to climb to. From another kind of object, ".." ends the
            // walk with null.
            object = object->is(1) ? static_cast<Character*>(object)->parent() : nullptr;
        } else {
            getMember(object, step, next);
            object = next.getObject();
        }
        // The value may hold the only reference to an object made by a getter.
        hold = object;
        // Later steps call object->is(1) without a null test, which holds because the walk never
        // continues past this point with a null object.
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
    // Stays -1 unless a plain name is found in a with-object; getVariableRaw then stores that
    // entry's index. Names resolved through a path leave it at -1.
    if (withIndex) {
        *withIndex = -1;
    }
    const char* text = name.c_str();
    const int32_t length = name.length();
    SwfString path;
    SwfString variable;
    bool split = parsePath(name, path, variable);
    // ".." inside a slash path is a parent step, not a member separator.
    if (split && std::strchr(text, ':') == nullptr && std::strchr(text, '/') != nullptr) {
        const char* dot = std::strrchr(text, '.');
        // In "/a/.." parsePath splits at the last dot, giving "/a/." and an empty member. The dot
        // before it reveals the parent step, so the split is dropped and the whole text is walked.
        // The first test keeps dot[-1] inside the string.
        if (dot > text && dot[-1] == '.') {
            split = false;
        }
    }
    if (!split) {
        if (std::strchr(text, '/') == nullptr) {
            return getVariableRaw(name, withStack, withIndex);
        }
        // A slash path alone names a clip.
        ASValue out;
        out.setObject(findPathObject(text, length, withStack).get());
        // A failed walk must read as undefined, not as an object value that holds null.
        if (out.getObject() == nullptr) {
            out.setUndefined();
        }
        return out;
    }
    ASValue out;
    RefPtr<ASObject> object(findPathObject(path.c_str(), path.length(), withStack));
    if (!object) {
        // A path no clip answers may name a global object ("Math.PI").
        object = findGlobalPathObject(path);
    }
    // A member that is not found is not reported; the caller gets whatever out holds, which starts
    // as undefined.
    if (object) {
        getMember(object.get(), variable, out);
    }
    return out;
}

// Same walk as findPathObject, but started at the global object and reading only members, so
// locals, with-objects and the target play no part. There is no ".." step here.
RefPtr<ASObject> ASEnvironment::findGlobalPathObject(const SwfString& path) {
    PlayerContext* context = this->context();
    ASObject* object = context != nullptr ? context->globalObject() : nullptr;
    RefPtr<ASObject> hold(object);
    const char* text = path.c_str();
    const int32_t length = path.length();
    int32_t at = 0;
    while (object != nullptr && at < length) {
        int32_t end = at;
        while (end < length && !isPathSeparator(text[end])) {
            ++end;
        }
        if (end > at) {
            ASValue next;
            getMember(object, SwfString(text + at, end - at), next);
            // next may be the only holder of an object made by a getter, so hold must take it
            // before next goes out of scope at the end of this block.
            object = next.getObject();
            hold = object;
        }
        at = end + 1;
    }
    // Comparing the object, not the text, also refuses a path whose steps lead back to the global
    // object.
    if (object != nullptr && context != nullptr && object == context->globalObject()) {
        return RefPtr<ASObject>();  // an empty path names no global
    }
    return hold;
}

// The order decides which name hides which: with-objects from the innermost out, locals, "super",
// members of the target, the built-in names, and last the global object. A name found nowhere is
// not an error; the caller sees undefined.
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
    // Barriers are ignored, so a name can also resolve to a local of an outer call.
    const int32_t local = findLocal(name, true);
    if (local >= 0) {
        return localFrames[local].value;
    }
    if (sameName(name, "super")) {
        // The super object of the running method's this, made on first use
        // (a super object's own super object is the next class up).
        const int32_t self = findLocal("this", false);
        // The search for "this" stops at a barrier, unlike the one for ordinary names, so the
        // running method never takes the this of its caller. With no object or no super object,
        // "super" falls through and is looked up like any other name.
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
    // Asked before the built-in names, so a member the target answers to takes precedence over
    // them.
    Character* target = getTarget();
    if (target != nullptr && getMember(target, name, out)) {
        return out;
    }
    switch (standardMemberId(name)) {
        case kMemberThis:
            // Reached when no local named "this" was found; the target clip then stands in, or
            // null if there is none.
            out.setObject(target);
            return out;
        case kMemberRoot:
        case kMemberLevel0: {
            // The player's current root; an environment outside any
            // player's root answers the root above its target.
            PlayerContext* context = this->context();
            Root* root = context != nullptr ? context->getCurrentRoot() : nullptr;
            Character* movie = root != nullptr ? root->getRootMovie() : nullptr;
            out.setObject(movie != nullptr ? movie : rootCharacter(target));
            return out;
        }
        case kMemberGlobal:
            if (PlayerContext* context = this->context()) {
                out.setObject(context->globalObject());
            }
            return out;
        case kMemberStage:
            if (PlayerContext* context = this->context()) {
                if (context->getStage() != nullptr) {
                    out.setObject(context->getStage());
                    return out;
                }
            }
            // Without a stage the name gets one more chance as a member of the global object.
            break;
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

// The text is split as parsePath finds it: "a.b.c" writes member c of the object at "a.b".
void ASEnvironment::setVariable(const SwfString& name, const ASValue& value,
                                const SwfArray<WithStackEntry>* withStack) {
    SwfString path;
    SwfString variable;
    if (parsePath(name, path, variable)) {
        // A path that names nothing drops the write. Objects other than
        // clips take it too: movies set "_global.name" this way.
        RefPtr<ASObject> object(findPathObject(path.c_str(), path.length(), withStack));
        if (object) {
            setMember(object.get(), variable, value);
        }
        return;
    }
    setVariableRaw(name, value, withStack);
}

// Writes where the name already lives: the innermost with-object that has it, then an existing
// local. Otherwise it becomes a member of the target, and only an environment without a target
// makes a new local.
void ASEnvironment::setVariableRaw(const SwfString& name, const ASValue& value,
                                   const SwfArray<WithStackEntry>* withStack) {
    if (withStack) {
        for (int32_t i = withStack->size() - 1; i >= 0; --i) {
            ASObject* object = (*withStack)[i].object.get();
            ASValue existing;
            // This asks the object directly instead of through the environment's getMember, so
            // testing whether the name exists does not run a getter.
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
    addLocal(name, value);
}

// Searches from the newest entry, so an inner local hides an outer one of the same name. An entry
// with an empty name is a barrier between calls: with x, a barrier and y stored in that order, "x"
// is at 0 when barriers are ignored and -1 otherwise.
int32_t ASEnvironment::findLocal(const SwfString& name, bool ignoreBarriers) {
    for (int32_t i = localFrames.size() - 1; i >= 0; --i) {
        const SwfString& local = localFrames[i].name;
        if (local.empty()) {
            if (!ignoreBarriers) {
                return -1;
            }
            continue;
        }
        // Locals compare exactly, unlike members.
        if (&local == &name || std::strcmp(local.c_str(), name.c_str()) == 0) {
            return i;
        }
    }
    return -1;
}

// Stopping at the barrier keeps a call from overwriting a caller's local of the same name; a new
// one is added instead.
void ASEnvironment::setLocal(const SwfString& name, const ASValue& value) {
    const int32_t i = findLocal(name, false);
    if (i >= 0) {
        localFrames[i].value = value;
        return;
    }
    addLocal(name, value);
}

// Declaring a name again within the same call keeps the value it already has.
void ASEnvironment::declareLocal(const SwfString& name) {
    if (findLocal(name, false) < 0) {
        addLocal(name, ASValue());
    }
}

// Makes no check for duplicates: a second entry hides the first. An empty name would act as a
// barrier, so callers that want a variable must pass a real name.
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

// Returns the clip that stands in place after a movie was loaded. Null covers failures and also a
// completed unload, so callers cannot tell those apart by the result.
RefPtr<Character> ASEnvironment::loadMovieOrImage(const char* address, const ASValue& target) {
    // Held to the end, because unloading or loading can remove the clip from its parent while it
    // is still used here.
    RefPtr<Character> held = findTarget(target);
    Character* character = held.get();
    // The environment needs a target of its own even when the value names the clip directly.
    if (getTarget() == nullptr || character == nullptr) {
        return nullptr;
    }
    Character* parent = character->parent();
    // An empty address unloads. A clip with no parent cannot be removed from anything, so only its
    // contents are cleared.
    if (address == nullptr || address[0] == '\0') {
        if (parent != nullptr) {
            parent->removeCharacter(character);
        } else {
            character->clearDisplayList();
        }
        return nullptr;
    }
    PlayerContext* context = this->context();
    const SwfString path =
        joinPath(context != nullptr ? context->getWorkDir() : SwfString(), SwfString(address));
    const char* fileName = path.c_str();
    // A movie names any text here: only the host's one file opener, with its
    // checks, may open it.
    char clean[512];
    if (!cleanHostPath(fileName, clean, sizeof clean)) {
        logError("error: loadFile('%s') refused: not a file of the movie's folders\n", fileName);
        return nullptr;
    }
    switch (fileKind(fileName)) {
        case 1: {
            // Opened only to find out whether the file can be read, then closed again: the loader
            // is given the name, not this handle.
            HostFile* file = openHostPath(fileName, "rb");
            if (file == nullptr) {
                logError("error: loadFile('%s'): can't open the file\n", fileName);
                return nullptr;
            }
            delete file;
            if (gMovieLoader == nullptr || !gMovieLoader(context, fileName, character)) {
                logError("error: loadFile('%s'): the movie cannot be loaded into the clip\n",
                         fileName);
                return nullptr;
            }
            // The new movie stands where the clip stood.
            if (parent == nullptr) {
                return held;
            }
            // The parent's child may now be a different object, so it is looked up again by the
            // old clip's name. A parent that is not a sprite gives null, even though the load
            // succeeded.
            return RefPtr<Character>(
                parent->is(2) ? static_cast<sprite*>(parent)->findChildByName(character->name())
                              : nullptr);
        }
        case 2:
            logError("uiswf is not linked to jpeglib -- can't load jpeg image data!\n");
            return nullptr;
        default:
            break;
    }
    // Files of no known kind end here. Both ways out log a message and change nothing.
    if (parent == nullptr) {
        logError("character can't replace _root\n");
        return nullptr;
    }
    logError("error: loading the image '%s' into a clip is not supported yet\n", fileName);
    return nullptr;
}

void ASEnvironment::loadFile(const char* fileName, const ASValue& target) {
    loadMovieOrImage(fileName, target);
}

// Covers the same slots as clearReferences. A new member that holds script values must be added to
// both: if it is missed here, clearReferences may empty it while the script still needs it.
void ASEnvironment::mark() {
    markObject(getTarget());
    for (const LocalFrame& local : localFrames) {
        markValue(local.value);
    }
    for (const ASValue& v : stack) {
        markValue(v);
    }
    for (const ASValue& v : globalRegisters) {
        markValue(v);
    }
    for (const ASValue& v : localRegisters) {
        markValue(v);
    }
    markValue(exception);
}

// Slots are emptied in place and never removed, so stack positions, register numbers and local
// indexes stay valid for a script that is still running.
void ASEnvironment::clearReferences(int32_t generation) {
    PlayerContext* player = context();
    if (isUnreached(getTarget(), player, generation)) {
        setTarget(nullptr);
    }
    for (LocalFrame& local : localFrames) {
        clearIfUnreached(local.value, player, generation);
    }
    for (ASValue& v : stack) {
        clearIfUnreached(v, player, generation);
    }
    for (ASValue& v : globalRegisters) {
        clearIfUnreached(v, player, generation);
    }
    for (ASValue& v : localRegisters) {
        clearIfUnreached(v, player, generation);
    }
    clearIfUnreached(exception, player, generation);
}

// Splits at the last colon, or at the last dot if there is no colon. On false, path and variable
// are left untouched; a slash alone does not split.
bool parsePath(const SwfString& text, SwfString& path, SwfString& variable) {
    const char* s = text.c_str();
    const int32_t length = text.length();
    const char* colon = std::strrchr(s, ':');
    if (colon != nullptr) {
        const int32_t at = static_cast<int32_t>(colon - s);
        int32_t end = at;
        // A slash just before the colon is dropped: "/a/:c" has its colon at 3 and gives path "/a"
        // and variable "c". For "/:c" end is 1, so the slash stays and the path still names the
        // root.
        if (end > 1 && s[end - 1] == '/') {
            --end;
        }
        path = SwfString(s, end);
        variable = SwfString(s + at + 1, length - at - 1);
        return true;
    }
    const char* dot = std::strrchr(s, '.');
    if (dot == nullptr) {
        return false;
    }
    const int32_t at = static_cast<int32_t>(dot - s);
    // "a.b.c" has its last dot at 3 and gives "a.b" and "c". A leading dot, as in ".x", gives an
    // empty path, which findPathObject takes as the target.
    path = SwfString(s, at);
    variable = SwfString(s + at + 1, length - at - 1);
    return true;
}

// No separator is added, so the base must end with its own: "ui/" and "a.swf" give "ui/a.swf", but
// "ui" would give "uia.swf". A name with a leading slash or a drive colon as its second character
// is used alone. The test of n[0] keeps n[1] from being read past an empty name.
SwfString joinPath(const SwfString& base, const SwfString& name) {
    const char* n = name.c_str();
    if (n[0] == '/' || (n[0] != '\0' && n[1] == ':')) {
        return name;
    }
    std::string joined(base.c_str(), base.length());
    joined.append(n, name.length());
    return SwfString(joined.c_str(), static_cast<int32_t>(joined.size()));
}

// Judges by the last four characters alone, without looking at the contents: 1 for a movie, 2 for
// a jpeg, 0 for the rest. Null and names of up to four characters give 0, so a bare ".swf" is not
// a movie.
int32_t fileKind(const char* name) {
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length <= 4) {
        return 0;
    }
    const char* tail = name + length - 4;
    if (swfStricmp(tail, ".swf") == 0 || swfStricmp(tail, ".xxx") == 0) {
        return 1;
    }
    return swfStricmp(tail, ".jpg") == 0 ? 2 : 0;
}

// Returns how many bytes were used, 1 to 5. No length is passed, so the caller must make sure that
// the bytes up to the end of the value can be read, five at most. Of a fifth byte only the low
// four bits fit into the result.
int32_t readVarUint32(const uint8_t* bytes, uint32_t* value) {
    uint32_t result = 0;
    int32_t i = 0;
    for (; i < 4; ++i) {
        // Each byte adds seven bits, lowest first, and its top bit says that more follow: 0xAC
        // 0x02 gives 44 + (2 << 7) = 300 and returns 2.
        result |= static_cast<uint32_t>(bytes[i] & 0x7F) << (7 * i);
        if ((bytes[i] & 0x80) == 0) {
            *value = result;
            return i + 1;
        }
    }
    // The fifth byte holds bits 28 and up, and always ends the value.
    result |= static_cast<uint32_t>(bytes[4]) << 28;
    *value = result;
    return 5;
}

// The arguments are already on the environment's stack, starting at firstArgument. They are not
// popped here, so the caller has to remove them.
ASValue call_method(const ASValue& method, ASEnvironment* environment, const ASValue& thisValue,
                    int32_t argumentCount, int32_t firstArgument, const char* memberName) {
    ASValue result;
    const char* name = memberName ? memberName : "";
    if (method.type() == ASValue::kBoundFunction && method.getObject() != nullptr) {
        ASObject* function = method.getObject();
        ASValue boundThis;
        // A bound function brings its own this, and the thisValue passed in is ignored.
        boundThis.setObject(method.boundThis());
        RefPtr<ASObject> keep(function);
        FunctionCall call{&result,       boundThis.getObject(), &boundThis, environment,
                          argumentCount, firstArgument,         memberName, nullptr};
        function->call(call);
        return result;
    }
    if (method.type() == ASValue::kObject && method.getObject() != nullptr &&
        method.getObject()->is(5)) {
        RefPtr<ASObject> keep(method.getObject());
        // The call takes a pointer to a this value it may change, so it gets a copy. A this that
        // is not an object is still passed as a value, with a null object pointer beside it.
        ASValue self = thisValue;
        FunctionCall call{&result,       self.isObject() ? self.getObject() : nullptr,
                          &self,         environment,
                          argumentCount, firstArgument,
                          memberName,    nullptr};
        keep->call(call);
        return result;
    }
    // Calling something that is no function is only logged; the script goes on with undefined as
    // the result.
    if (method.isUndefined()) {
        logError("error in call_method(): method '%s' is undefined\n", name);
    } else {
        logError("error in call_method(): method '%s' is not a function\n", name);
    }
    return result;
}

}  // namespace swf
