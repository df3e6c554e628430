// One run of the interpreter loop: the state every action reads. Private to
// the interpreter, whose actions are split over several files by group.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "ui/display/as_environment.h"
#include "ui/script/action_buffer.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/containers.h"
#include "ui/script/ref_counted.h"
#include "ui/script_objects/as_value.h"

namespace swf {

class Character;

namespace interpreter {

inline uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class Run {
public:
    Run(ActionBuffer& buffer, ASEnvironment* environment, ActionInterpreter::RegisterMode mode,
        Character* startingTarget)
        : buffer_(buffer),
          env_(environment),
          stack_(environment->stack),
          mode_(mode),
          startingTarget_(startingTarget) {}

    // Runs the actions from `pc` up to `stopPc` (or a Return, whose value
    // goes to `result`, or the step budget). False when END or a record the
    // buffer cannot hold ended the run.
    bool run(int32_t pc, int32_t stopPc, ASValue* result);
    // Reads the header of the record action at `pc`; its `next` is -1 when
    // the record runs past the buffer.
    DecodedAction decodeRecord(int32_t pc);
    // One action; false when the run ends here.
    bool step(int32_t pc, int32_t* nextPc, int32_t stopPc);
    // The size the stack may reach before the run is abandoned.
    void setStackLimit(int32_t limit) { stackLimit_ = limit; }

    SwfArray<WithStackEntry> withStack;

private:
    // Makes sure n operands exist: a stack shorter than that reads as
    // undefined below its bottom.
    void need(int32_t n) {
        while (stack_.size() < n) {
            stack_.insert(0, ASValue());
        }
    }
    ASValue& top() { return stack_[stack_.size() - 1]; }
    ASValue& second() { return stack_[stack_.size() - 2]; }
    ASValue& third() { return stack_[stack_.size() - 3]; }
    // Popping takes values off one by one: a call per pop to the general
    // resize costs more than the values' own release.
    void pop(int32_t n) {
        if (n < 0) {
            stack_.resize(stack_.size() - n);
            return;
        }
        for (; n > 0 && !stack_.empty(); --n) {
            popTop();
        }
    }
    // The handlers pop after nearly every action: inline, never a call.
    [[gnu::always_inline]] void popTop() { stack_.popBackInline(); }
    // Every action pushes: inline, so that a plain value is copied as bits.
    [[gnu::always_inline]] void push(const ASValue& v) { stack_.push_back(v); }
    [[gnu::always_inline]] void push(ASValue&& v) { stack_.push_back(std::move(v)); }
    void pushNumber(double v) { stack_.push_back(ASValue::number(v)); }
    // Writes a boolean into second and pops top.
    void binaryBool(bool v) {
        second().setBool(v);
        pop(1);
    }
    void binaryNumber(double v) {
        second().setNumber(v);
        pop(1);
    }
    // An argument count read from the stack, limited to the values that
    // lie below the `above` operands: a count never makes the run walk
    // (or invent) more values than the stack holds.
    int32_t argumentCount(const ASValue& count, int32_t above) const {
        // A count is nearly always a small number: read without a call,
        // as toInt reads it (NaN and the limits take toInt's own road).
        const double d = count.getNumber();
        const int32_t n = count.isNumber() && d > -2147483648.0 && d < 2147483647.0
                              ? static_cast<int32_t>(d)
                              : count.toInt();
        const int32_t available = stack_.size() - above;
        return n < 0 ? 0 : (n > available ? available : n);
    }

    // The raw string of a value as a name: an interned string itself (its
    // hash is kept), any other text copied into `scratch`.
    static const SwfString& nameOf(const ASValue& value, SwfString& scratch) {
        if (const SwfString* shared = value.sharedString()) {
            return *shared;
        }
        scratch = value.getString();
        return scratch;
    }

    // The text of a value: a string value's own string, any other value's
    // text made in `scratch`.
    static const SwfString& textOf(const ASValue& value, SwfString& scratch) {
        if (const SwfString* text = value.stringValue()) {
            return *text;
        }
        scratch = value.toString();
        return scratch;
    }

    // A variable by name, as the environment's getVariable reads it; a
    // name without a path separator goes straight to the plain lookup,
    // which getVariable would come to after its path checks.
    ASValue variable(const SwfString& name, int32_t* withIndex = nullptr) {
        // A remembered site holds only a name that passed the path test
        // below, and a hit is that same interned string: asked first.
        ASValue out;
        if (getRememberedVariable(name, out)) {
            if (withIndex) {
                *withIndex = -1;
            }
            return out;
        }
        return unrememberedVariable(name, withIndex);
    }
    // The same read for a name the remembered sites did not answer.
    ASValue unrememberedVariable(const SwfString& name, int32_t* withIndex) {
        for (const char* c = name.c_str(); *c != '\0'; ++c) {
            if (*c == ':' || *c == '.' || *c == '/') {
                return env_->getVariable(name, &withStack, withIndex);
            }
        }
        ASValue out = env_->getVariableRaw(name, &withStack, withIndex);
        rememberVariable(name);
        return out;
    }
    // A plain variable read that the target clip's own member answers,
    // through the slot this action found it in last time: false (nothing
    // done) when the general lookup must answer (object_actions.cpp).
    bool getRememberedVariable(const SwfString& name, ASValue& out);
    void rememberVariable(const SwfString& name);

    void valueAction(uint8_t code);
    void pushRecord(int32_t at, int32_t end);
    // Inline in the run loop: a Push record is the most common action, and
    // its items are a few each.
    [[gnu::always_inline]] inline void pushItems(const uint8_t* data, int32_t at, int32_t end);
    void pushPoolEntry(int32_t index);
    ASValue* registerSlot(int32_t n);

    // Variables, members, objects and calls (object_actions.cpp).
    bool objectAction(uint8_t code);
    void getMember();
    void setMember();
    // A member read or write of a plain object by an interned name, through
    // the slot this action found last time: false (nothing done) when it
    // does not apply, and the general road then runs.
    // Inline in getMember and setMember, their one caller each.
    [[gnu::always_inline]] inline bool getRememberedMember();
    [[gnu::always_inline]] inline bool setRememberedMember();
    void initArray();
    void initObject();
    void enumerate(const ASValue& value);
    void callFunction();
    void callMethod();
    void newObject();
    void newMethod();
    void extends();
    void defineFunction(uint8_t code, int32_t pc, int32_t* nextPc);
    // Constructs an object with a script function: the new object, its
    // super object, the call, the constructor link.
    ASValue constructWithScript(const ASValue& constructor, int32_t count, const char* name);

    // Clips, frames and the host (clip_actions.cpp).
    bool clipAction(uint8_t code);
    bool clipRecord(uint8_t code, int32_t operands, int32_t length);
    void gotoFrame2(uint8_t flags);
    void getUrl(const char* url, const char* target, const ASValue& targetValue);

    // Ends this run and every run it is nested in: the stack passed its
    // bound. Out of the loop, which only tests the bound.
    [[gnu::cold, gnu::noinline]] void abandonForStack();

    ActionBuffer& buffer_;
    int32_t stackLimit_ = INT32_MAX;
    // The action being carried out (its member reads and writes remember
    // what they found by it).
    int32_t pc_ = 0;
    ASEnvironment* env_;
    SwfArray<ASValue>& stack_;
    ActionInterpreter::RegisterMode mode_;
    Character* startingTarget_;
};

}  // namespace interpreter
}  // namespace swf
