// The execution environment of scripts: the value stack, registers, the
// target clip, local frames and the weak link to the movie's context. It
// resolves variables through clips, so it lives with them.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class Character;
struct WithStackEntry;

struct LocalFrame {
    SwfString name;  // empty: a frame barrier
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

    // A plain name against the local frames (newest first), then the
    // target's members; undefined when absent. Paths and the with-stack come
    // with the interpreter.
    ASValue getVariable(const SwfString& name, const SwfArray<WithStackEntry>* withStack);
    void setLocal(const SwfString& name, const ASValue& value);
    void resizeLocalFrames(int32_t n) { localFrames.resize(n); }
    // An empty file name removes the target character from its live
    // parent's display list; loading files into clips comes with movie
    // loading (logged and ignored until then).
    void loadFile(const char* fileName, const ASValue& target);

private:
    WeakPtr<PlayerContext> context_;
    RefPtr<Character> target_;
};

}  // namespace swf
