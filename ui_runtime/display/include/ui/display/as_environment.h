// The execution environment of scripts: the value stack, registers, the
// target clip, local frames and the weak link to the movie's context. It
// resolves variables and paths through clips, so it lives with them; the
// call record and the with-stack entries it reads live here as well.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class ASEnvironment;
class Character;
class sprite;

// One call, built on the caller's frame. Argument i is the stack element at
// index firstArgument - i: arguments are pushed last first, so argument 0 is
// nearest the top.
struct FunctionCall {
    ASValue* result;
    ASObject* thisObject;
    ASValue* thisValue;
    ASEnvironment* environment;
    int32_t argumentCount;
    int32_t firstArgument;
    const char* memberName;
    void* extra;

    ASValue& arg(int32_t i) const;
};

// An entry of the with-stack: the object whose members a with-block shows
// (a strong reference) and the pc where the block ends.
struct WithStackEntry {
    RefPtr<ASObject> object;
    int32_t blockEnd = 0;
};

// A local variable; an entry with an empty name is a frame barrier, the
// start of one function call's locals.
struct LocalFrame {
    SwfString name;
    ASValue value;
};

class ASEnvironment {
public:
    explicit ASEnvironment(PlayerContext* context);
    ASEnvironment(const ASEnvironment&) = delete;
    ASEnvironment& operator=(const ASEnvironment&) = delete;
    // Releases, in order: the context link, the local frames, the exception
    // slot, the target, the local registers, the global registers (the
    // fourth first) and the value stack.
    ~ASEnvironment();
    // Back to the state of a new environment for the same context, in the
    // destructor's order but keeping the stacks' storage, so that one
    // environment serves a run of calls without allocating for each.
    void clearForNextCall();

    // Environments for the runtime's own calls into scripts (timer firings,
    // event deliveries), so that a run of them shares a few warm ones
    // instead of making one each: lent one at a time, for the context given
    // (or for none), and given back cleared as a fresh one would be. The
    // spares belong to the calling thread.
    // The spare given back last is lent again without a call: a frame's
    // timers and deliveries ask for the same one a thousand times.
    static ASEnvironment* lend(PlayerContext* context);
    static void giveBack(ASEnvironment* environment);
    // Nothing left behind by a call: the state of a new environment, so
    // that the next call may have it as it is.
    bool isClean() const {
        return stack.empty() && localFrames.empty() && localRegisters.empty() &&
               exception.isUndefined() && target_.get() == nullptr &&
               globalRegisters[0].isUndefined() && globalRegisters[1].isUndefined() &&
               globalRegisters[2].isUndefined() && globalRegisters[3].isUndefined();
    }
    // The same test without a branch: zero exactly when isClean(), what
    // else it holds telling nothing. Every part is read and the answers are
    // folded into one word, tested once by a frame's timers after each
    // call (an answer almost always clean); a caller that often finds the
    // stack in use asks isClean, which stops at the first part.
    uintptr_t leftovers() const {
        const uint8_t types = exception.type() | globalRegisters[0].type() |
                              globalRegisters[1].type() | globalRegisters[2].type() |
                              globalRegisters[3].type();
        const uint32_t sizes = static_cast<uint32_t>(stack.size()) |
                               static_cast<uint32_t>(localFrames.size()) |
                               static_cast<uint32_t>(localRegisters.size());
        return reinterpret_cast<uintptr_t>(target_.get()) | sizes | types;
    }

    SwfArray<ASValue> stack;
    ASValue globalRegisters[4];
    SwfArray<ASValue> localRegisters;
    SwfArray<LocalFrame> localFrames;
    ASValue exception;

    // The context while it lives; null once it died or when none was given.
    PlayerContext* context() { return context_.get(); }
    // Whether the environment was made for a context that has since died.
    bool contextDied() { return context_.isSet() && context_.get() == nullptr; }

    Character* getTarget() const { return target_.get(); }
    void setTarget(Character* target) { target_ = target; }
    // An empty string sets the default target; another string is a clip
    // path from the current target and sets the target when it finds a
    // clip; an object value sets it when it is a display object; anything
    // else changes nothing.
    void setTargetFromValue(const ASValue& value, Character* defaultTarget);
    // The display object a value names: an object is itself, a string is a
    // path from the target; null otherwise.
    RefPtr<Character> findTarget(const ASValue& value);

    // Resolves a variable name or a path ("a.b.c", "/clip/child:name",
    // "_parent._x"): the part before the last ':' or '.' names an object,
    // each step a member lookup; the rest is read from it. A plain name goes
    // to getVariableRaw. Undefined when absent. `withIndex` receives the
    // with-stack index the name was found on, -1 otherwise.
    ASValue getVariable(const SwfString& name, const SwfArray<WithStackEntry>* withStack,
                        int32_t* withIndex = nullptr);
    // A plain name: the with-stack (innermost first), the locals (newest
    // first, across call frames), the target's members, the names of the
    // target itself ("this", "_root", "_global", "_level0"), then the global
    // object.
    ASValue getVariableRaw(const SwfString& name, const SwfArray<WithStackEntry>* withStack,
                           int32_t* withIndex = nullptr);
    // Assigns a name or path: a with object that has the member (innermost
    // first), else a local of that name in any frame (newest first), else
    // the target's member; without a target, a new local.
    void setVariable(const SwfString& name, const ASValue& value,
                     const SwfArray<WithStackEntry>* withStack);
    // The same for a plain name.
    void setVariableRaw(const SwfString& name, const ASValue& value,
                        const SwfArray<WithStackEntry>* withStack);

    // The index of the local of that name, newest first; the search stops at
    // the current call's barrier unless told to ignore barriers. -1 if none.
    int32_t findLocal(const SwfString& name, bool ignoreBarriers);
    // Sets the local of the current frame, adding it when absent.
    void setLocal(const SwfString& name, const ASValue& value);
    // Adds the local, undefined, when the current frame lacks it.
    void declareLocal(const SwfString& name);
    // Appends a pair; an empty name starts a call's frame.
    void addLocal(const SwfString& name, const ASValue& value);
    void resizeLocalFrames(int32_t n) { localFrames.resize(n); }

    // Member access on the target (false when there is none).
    bool getTargetMember(const SwfString& name, ASValue& out);
    bool setTargetMember(const SwfString& name, const ASValue& value);

    // A member of an object with its getter run when it is a property
    // (ASProperty), and the matching write through a property's setter.
    bool getMember(ASObject* object, const SwfString& name, ASValue& out);
    bool setMember(ASObject* object, const SwfString& name, const ASValue& value);

    // The object a clip path names (slash or dot syntax, ".." for the
    // parent, a leading "/" for the root), starting at the target; null when
    // a step finds nothing.
    RefPtr<ASObject> findPathObject(const char* path, int32_t length,
                                    const SwfArray<WithStackEntry>* withStack);

    // The loadMovie family: loads the file at `address` (joined to the
    // working directory) into the clip a target value names, answering the
    // character now in its place or null. An empty address unloads: the
    // clip leaves its live parent, or a root clip is emptied. The kind comes
    // from the name's extension (fileKind): a movie takes the clip's place,
    // keeping its name and depth; JPEG data cannot be decoded here; any
    // other file is an image, which never replaces a root clip. Files are
    // opened only through the host's one file opener, whose refusals are
    // logged.
    RefPtr<Character> loadMovieOrImage(const char* address, const ASValue& target);
    void loadFile(const char* fileName, const ASValue& target);

    // The collector's walk: the target, then every value the environment
    // holds (locals, operand stack, the four registers, local registers).
    void mark();
    // Drops the target when the collector did not reach it in the
    // collection `generation`, then every unreached value in the same order.
    void clearReferences(int32_t generation);

private:
    // The object a dotted path names from the global object, or null.
    RefPtr<ASObject> findGlobalPathObject(const SwfString& path);
    static ASEnvironment* lendOther(PlayerContext* context);
    static void giveBackOther(ASEnvironment* environment);

    WeakPtr<PlayerContext> context_;
    RefPtr<Character> target_;
};

// Reads the movie at a path and puts it in the place of a clip, keeping
// the clip's name and depth; false when it could not. The script engine,
// which owns the timelines, installs it.
using MovieLoader = bool (*)(PlayerContext* context, const char* path, Character* replaced);
void setMovieLoader(MovieLoader loader);

// The spare environments of one thread. A handful covers calls nested in
// calls; more are freed when they come back. Each spare is filed under the
// weak proxy of the context it was made for (null for none), taken when it
// came back: a lend compares that with the live context's own proxy
// instead of following the spare's link, and a spare whose context died
// keeps a proxy no live context has, so it never stands in for another
// (nor for one made without a context). Plain data, so that a lend reaches
// it without a first-use check; the spares are deleted at the thread's end
// by a guard that the first environment made on a thread sets up.
struct SpareEnvironments {
    static constexpr int32_t kMost = 8;
    ASEnvironment* spares[kMost];
    const WeakProxy* owners[kMost];
    int32_t count;
};
extern constinit thread_local SpareEnvironments tSpareEnvironments;

inline ASEnvironment* ASEnvironment::lend(PlayerContext* context) {
    SpareEnvironments& pool = tSpareEnvironments;
    const int32_t last = pool.count - 1;
    if (last >= 0) {
        const WeakProxy* owner = context != nullptr ? context->weakProxyIfAny() : nullptr;
        if (pool.owners[last] == owner && (owner != nullptr || context == nullptr)) {
            pool.count = last;
            return pool.spares[last];
        }
    }
    return lendOther(context);
}

inline void ASEnvironment::giveBack(ASEnvironment* environment) {
    SpareEnvironments& pool = tSpareEnvironments;
    // Most calls that come back (natives, timers without arguments) left
    // nothing behind.
    if (environment != nullptr && pool.count < SpareEnvironments::kMost && environment->isClean()) {
        pool.spares[pool.count] = environment;
        pool.owners[pool.count] = environment->context_.proxy();
        ++pool.count;
        return;
    }
    giveBackOther(environment);
}

// An environment lent for one scope (ASEnvironment::lend).
class LentEnvironment {
public:
    explicit LentEnvironment(PlayerContext* context) : environment_(ASEnvironment::lend(context)) {}
    ~LentEnvironment() { ASEnvironment::giveBack(environment_); }
    LentEnvironment(const LentEnvironment&) = delete;
    LentEnvironment& operator=(const LentEnvironment&) = delete;
    ASEnvironment& operator*() const { return *environment_; }
    ASEnvironment* operator->() const { return environment_; }
    ASEnvironment* get() const { return environment_; }

private:
    ASEnvironment* environment_;
};

// The scripts' names for the same environment.
using ScriptEnvironment = ASEnvironment;

// Splits a variable path into the object path and the variable name: the
// name follows the last ':' (a '/' just before it, unless it is the first
// character, belongs to neither: "/a/:x" is "/a" and "x") or else the last
// '.'. False, with both outputs untouched, for a plain name.
bool parsePath(const SwfString& text, SwfString& path, SwfString& variable);

// `name` itself when it is absolute ("/x" or "c:x"), else base + name.
SwfString joinPath(const SwfString& base, const SwfString& name);

// What a loadMovie address names, by its last four characters in any case:
// 1 a movie (".swf", ".xxx"), 2 a JPEG (".jpg"), 0 anything else. Names of
// four characters or fewer are 0.
int32_t fileKind(const char* name);

// The ActionScript 3 byte-code integer: 7 bits a byte, low group first, a
// set top bit saying another byte follows; the fifth byte always ends it.
// Answers the number of bytes read (1 to 5). The caller guarantees five
// readable bytes or a value that ends before the buffer does.
int32_t readVarUint32(const uint8_t* bytes, uint32_t* value);

// Calls `method` with the arguments on the environment's stack. A bound
// function passes its bound object as this. Anything not callable logs
// "method '%s' is undefined" or "... is not a function" and gives undefined.
ASValue call_method(const ASValue& method, ASEnvironment* environment, const ASValue& thisValue,
                    int32_t argumentCount, int32_t firstArgument, const char* memberName);

inline ASValue& FunctionCall::arg(int32_t i) const {
    return environment->stack[firstArgument - i];
}

// The root clip above a character (the character itself without a parent).
Character* rootCharacter(Character* character);

}  // namespace swf
