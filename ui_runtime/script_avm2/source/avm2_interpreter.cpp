#include "ui/script/avm2_interpreter.h"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "platform/native_thread.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/as_array.h"
#include "ui/script/builtins.h"
#include "ui/script/class_registry.h"
#include "ui/script/function_call.h"
#include "ui/script/host.h"
#include "ui/script/script_budget.h"
#include "ui/script/script_memory.h"
#include "ui/script_objects/frame_steps.h"
#include "ui/script_objects/member_sites.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

int64_t gStepBudget = kScriptStepBudget;
// Steps taken by the outermost run and every call nested in it.
int64_t gSteps = 0;
int32_t gDepth = 0;

constexpr int32_t kActivationMembers = 32;

// The activation object of a method ("[object ScriptScope]", class test 59).
class ScriptScopeObject : public ASObject {
public:
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == 59; }
    SwfString toString() override { return SwfString("[object ScriptScope]"); }
};

int32_t valueKind(const ASValue& value) {
    if (value.isNumber()) {
        return kNumberMethods;
    }
    if (value.type() == ASValue::kBoolean) {
        return kBooleanMethods;
    }
    if (value.isString()) {
        return kStringMethods;
    }
    return -1;
}

// A property value's getter run with `self` as this.
ASValue runGetter(ASEnvironment* env, const ASValue& self, const ASValue& property) {
    RefPtr<ASObject> holder(property.getProperty());
    const ASValue getter = static_cast<ASProperty*>(holder.get())->getter;
    return call_method(getter, env, self, 0, env->stack.size() - 1, "__get__");
}

// The keys an enumeration walks: the names (and indexes) enumerateMembers
// lists, in its order.
void enumerationKeys(ASObject* object, SwfArray<ASValue>& keys) {
    object->enumerateMembers(keys);
}

bool readProperty(ASEnvironment* env, Avm2Unit* unit, const ASValue& receiver, int32_t nameId,
                  const SwfString& name, bool bind, ASValue& out);

// The environment a call's arguments are moved into. One per depth of
// nested runs is kept between calls, so that a call neither makes nor
// frees one (with the storage of its stack); it is cleared when the call
// ends, so nothing it held outlives the call. A depth past the kept ones,
// another context, or a kept one still in use gets a fresh environment.
class CallEnvironment {
public:
    [[gnu::always_inline]] explicit CallEnvironment(PlayerContext* context) {
        if (context != nullptr && gDepth >= 0 && gDepth < kKept && !sInUse[gDepth]) {
            ASEnvironment*& kept = sKept[gDepth];
            if (kept == nullptr || kept->context() != context) {
                delete kept;
                kept = new ASEnvironment(context);
            }
            env_ = kept;
            depth_ = gDepth;
            sInUse[depth_] = true;
            return;
        }
        fresh_.emplace(context);
        env_ = &*fresh_;
    }
    CallEnvironment(const CallEnvironment&) = delete;
    CallEnvironment& operator=(const CallEnvironment&) = delete;
    [[gnu::always_inline]] ~CallEnvironment() {
        if (depth_ >= 0) {
            // Most calls leave it as they found it: nothing to clear then.
            if (!env_->isClean()) {
                env_->clearForNextCall();
            }
            sInUse[depth_] = false;
        }
    }
    ASEnvironment& get() { return *env_; }

private:
    static constexpr int32_t kKept = 64;
    static inline ASEnvironment* sKept[kKept] = {};
    static inline bool sInUse[kKept] = {};
    std::optional<ASEnvironment> fresh_;
    ASEnvironment* env_ = nullptr;
    int32_t depth_ = -1;
};

// The names a run keeps are copied as bytes.
static_assert(std::is_trivially_copyable_v<Avm2Name>);

class Run {
public:
    explicit Run(const Avm2Frame& frame)
        : f_(frame),
          stack_(frame.stack),
          registers_(frame.registers),
          stackLimit_(frame.stackLimit),
          code_(frame.code),
          length_(frame.codeLength),
          end_(frame.codeLength),
          env_(frame.environment) {}

    void run();

private:
    // ---- failures: the method ends with a log line --------------------------
    void fail(const char* what) {
        logError("error: AVM2 %s at offset %d\n", what, opcodeAt_);
        stop();
    }
    // The loop runs while the position is before end_: a stopped run has no
    // instructions left, so the loop asks one question per instruction.
    void stop() {
        stopped_ = true;
        end_ = 0;
    }

    // ---- operands -----------------------------------------------------------
    bool readU8(uint32_t& out) {
        if (pc_ >= length_) {
            fail("operand past the end of the body");
            return false;
        }
        out = code_[pc_++];
        return true;
    }
    // Most operands fit in one byte: those are read without a call.
    [[gnu::always_inline]] bool readU30(uint32_t& out) {
        if (pc_ < length_ && code_[pc_] < 0x80) {
            out = code_[pc_++];
            return true;
        }
        return readLongU30(out);
    }
    [[gnu::noinline]] bool readLongU30(uint32_t& out) {
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (pc_ >= length_) {
                fail("operand past the end of the body");
                return false;
            }
            const uint8_t byte = code_[pc_++];
            value |= static_cast<uint32_t>(byte & (shift == 28 ? 0xFF : 0x7F)) << shift;
            if ((byte & 0x80) == 0 || shift == 28) {
                break;
            }
        }
        out = value;
        return true;
    }
    bool readS24(int32_t& out) {
        if (length_ - pc_ < 3) {
            fail("operand past the end of the body");
            return false;
        }
        const uint32_t v =
            code_[pc_] | (code_[pc_ + 1] << 8) | (static_cast<uint32_t>(code_[pc_ + 2]) << 16);
        out = static_cast<int32_t>(v << 8) >> 8;
        pc_ += 3;
        return true;
    }
    // Jumps to a position computed in 64 bits; a target outside the body ends
    // the method.
    void jumpTo(int64_t target) {
        if (target < 0 || target > length_) {
            fail("branch outside the body");
            return;
        }
        pc_ = static_cast<int32_t>(target);
    }

    // ---- the value stack ----------------------------------------------------
    SwfArray<ASValue>& stack() { return *stack_; }
    // Inline in the dispatch loop: nearly every instruction pushes.
    [[gnu::always_inline]] bool push(const ASValue& v) {
        if (stack().size() >= stackLimit_ || !stack().push_back(v)) [[unlikely]] {
            return overflow();
        }
        return true;
    }
    [[gnu::always_inline]] bool push(ASValue&& v) {
        if (stack().size() >= stackLimit_ || !stack().push_back(std::move(v))) [[unlikely]] {
            return overflow();
        }
        return true;
    }
    [[gnu::noinline]] bool overflow() {
        fail("value stack overflow");
        return false;
    }
    [[gnu::always_inline]] void pushNumber(double v) { push(ASValue::number(v)); }
    void pushBool(bool v) {
        ASValue b;
        b.setBool(v);
        push(std::move(b));
    }
    // Whether n values are on the stack; otherwise the method ends.
    bool need(int32_t n) {
        if (stack().size() < n) {
            fail("value stack underflow");
            return false;
        }
        return true;
    }
    ASValue& top() { return stack()[stack().size() - 1]; }
    ASValue& below() { return stack()[stack().size() - 2]; }
    void pop() { stack().popBackInline(); }
    ASValue popValue() {
        ASValue v = std::move(top());
        pop();
        return v;
    }

    // ---- registers and scopes -----------------------------------------------
    ASValue* reg(uint32_t r) {
        if (r >= static_cast<uint32_t>(registers_->size())) {
            fail("register index out of range");
            return nullptr;
        }
        return &(*registers_)[static_cast<int32_t>(r)];
    }
    SwfArray<RefPtr<ASObject>>& scopes() { return *f_.scopes; }

    // ---- names ---------------------------------------------------------------
    // The name of the index operand, where this run keeps it: valid until
    // the next name read of this run. Null (the method ends) when the index
    // is out of range.
    [[gnu::always_inline]] const Avm2Name* readKeptName() {
        uint32_t index;
        if (!readU30(index)) {
            return nullptr;
        }
        // A unit answers an index with the same name for as long as it
        // runs (a name is made of the file's tables), so the names this
        // method met last are kept by index: a loop asks the unit once. The
        // instructions read a kept name in place: a copy of it, read back
        // at once, waited on its own stores.
        const int32_t slot = static_cast<int32_t>(index & (kKeptNames - 1));
        if (keptNameIndex_[slot] == index && index != 0) {
            return reinterpret_cast<Avm2Name*>(keptNames_) + slot;
        }
        return keepName(index, slot);
    }
    [[gnu::noinline]] const Avm2Name* keepName(uint32_t index, int32_t slot) {
        Avm2Name* kept = reinterpret_cast<Avm2Name*>(keptNames_) + slot;
        keptNameIndex_[slot] = 0;
        new (kept) Avm2Name();
        if (f_.unit == nullptr || !f_.unit->name(static_cast<int32_t>(index), *kept)) {
            fail("multiname index out of range");
            return nullptr;
        }
        keptNameIndex_[slot] = index;
        return kept;
    }
    bool readName(Avm2Name& name) {
        const Avm2Name* kept = readKeptName();
        if (kept == nullptr) {
            return false;
        }
        name = *kept;
        return true;
    }
    const SwfString& emptyName() {
        static const SwfString empty;
        return empty;
    }

    // ---- opcode groups --------------------------------------------------------
    void branch(int32_t offset, bool taken) {
        if (taken) {
            jumpTo(static_cast<int64_t>(pc_) + offset);
        }
    }
    bool findHandler(const ASValue& thrown, int32_t position, int32_t& target);
    void handleThrow(const ASValue& thrown, int32_t position, bool keepStack);
    void add();
    void getPropertyOp();
    void setPropertyOp();
    void deletePropertyOp();
    void findPropertyOp(bool strict, bool getLex);
    // A method called on a class object (a static method), read through
    // the member slot this call found it in last time: false (nothing
    // done) when the general read must answer.
    bool readRememberedStaticMember(const ASValue& receiver, const Avm2Name& name, ASValue& out);
    void rememberStaticMember(const ASValue& receiver, const Avm2Name& name);
    // The object that answers the name: a scope, the name's package (then
    // `fromPackage` is set) or the global object; null when none.
    ASObject* findPropertyHolder(const Avm2Name& name, bool* fromPackage);
    // The class the name's package gave this instruction last time, when
    // nothing since can make the search answer otherwise; else null.
    ASClass* rememberedLexClass(const Avm2Name& name);
    void rememberLexClass(const Avm2Name& name, ASObject* holder);
    void callOp(uint8_t op);
    // A callproperty or callpropvoid whose remembered static method is a
    // plain AS3 method: the arguments go from this stack straight into the
    // callee's registers. False (nothing done) when the general road runs;
    // `found` then says whether `method` holds the remembered member, which
    // that road need not read again.
    bool callRememberedMethod(uint8_t op, const Avm2Name& name, uint32_t n, ASValue& method,
                              bool& found);
    void constructOp(uint8_t op);
    void newObjectOp(uint32_t n);
    void newArrayOp(uint32_t n);
    void hasNext2();
    void nextNameOrValue(bool value);
    void lookupSwitch();
    void slotOp(bool set);

    // Moves the receiver and n arguments into a new environment (receiver
    // first, then the arguments topmost first) and pops them.
    bool moveCallArguments(ASEnvironment& callEnv, uint32_t n, ASValue& receiver);
    // `receiver` is the caller's own copy, which the call may be handed.
    ASValue callIn(ASEnvironment& callEnv, const ASValue& method, ASValue& receiver, int32_t n,
                   const char* name) {
        ASObject* function = method.isObject() ? method.getObject() : nullptr;
        if (function == nullptr || !function->is(5)) {
            return call_method(method, &callEnv, receiver, n, callEnv.stack.size() - 1, name);
        }
        // What call_method does for a function object, without its checks
        // and copies: the caller's `method` holds the function for the call.
        ASValue result;
        FunctionCall call{&result,   receiver.isObject() ? receiver.getObject() : nullptr,
                          &receiver, &callEnv,
                          n,         callEnv.stack.size() - 1,
                          name,      nullptr};
        function->call(call);
        return result;
    }

    const Avm2Frame& f_;
    // The frame's stack, registers and stack limit, which every instruction
    // reaches, are copied out of it: one load fewer before each value.
    SwfArray<ASValue>* const stack_;
    SwfArray<ASValue>* const registers_;
    const int32_t stackLimit_;
    const uint8_t* code_;
    int32_t length_;
    int32_t end_;
    ASEnvironment* env_;
    int32_t pc_ = 0;
    int32_t opcodeAt_ = 0;
    bool stopped_ = false;
    // Counts the pushes and pops of this run's scope stack: equal counts
    // mean the same scope objects stand on it.
    uint32_t scopeChanges_ = 0;
    // The class the last name search of this run took from the shared
    // record of its instruction, and what that answer relied on: the same
    // instruction, scope stack and look-up generation give it again
    // without the record's search.
    struct LexHit {
        int32_t pc = -1;
        uint32_t scopeChanges = 0;
        uint64_t generation = 0;
        ASClass* cls = nullptr;
    } lexHit_;
    // What a remembered member look-up of this run found: the object, held
    // so that its address names it alone while kept, the member-table slot
    // the shared record gave, and the counters that record's answer relied
    // on. The same instruction, object and counters read the slot again
    // (which must still hold the name) without the record's tests.
    struct SlotHit {
        int32_t pc = -1;
        int32_t slot = -1;
        RefPtr<ASObject> object;
        uint64_t generation = 0;
        uint32_t namesReleased = 0;
        uint32_t registryVersion = 0;
    };
    // The class object whose static member the last remembered call read:
    // a class link set since moves the look-up generation.
    SlotHit staticHit_;
    // The plain object whose own member the last remembered getproperty
    // (two, by instruction: a loop that reads o.p.x keeps both) and
    // setproperty (the third) of this run used, held, with the slot and
    // the counters as above. The class's trait test passed for it then; it
    // stands while the same object keeps the same class link, which only
    // a change of the look-up generation can reset.
    SlotHit memberHits_[3];
    static constexpr int kWriteHit = 2;
    int readHitOf(int32_t pc) const {
        return static_cast<int>((static_cast<uint32_t>(pc) * 0x9E3779B1u) >> 31);
    }
    // The member slot memberHits_[which] gives for this object and name,
    // or null.
    [[gnu::always_inline]] ASValue* memberHit(int which, ASObject* object, const SwfString& name) {
        const SlotHit& hit = memberHits_[which];
        if (object == nullptr || hit.pc != opcodeAt_ || hit.object.get() != object ||
            hit.generation != ASObject::lookupGeneration() ||
            hit.namesReleased != internedStringsReleased() ||
            hit.registryVersion != builtinRegistryVersion()) {
            return nullptr;
        }
        return object->ownMemberAt(hit.slot, name);
    }
    void keepMemberHit(int which, ASObject* object) {
        const detail::MemberSite& site = detail::memberSiteOf(code_, opcodeAt_);
        SlotHit& hit = memberHits_[which];
        hit.pc = opcodeAt_;
        hit.slot = site.slot;
        hit.object = object;
        hit.generation = ASObject::lookupGeneration();
        hit.namesReleased = site.namesReleased;
        hit.registryVersion = builtinRegistryVersion();
    }
    // The names readName kept: index 0 (never a name) marks an empty slot,
    // and a slot's bytes are read only once its index is set.
    static constexpr int32_t kKeptNames = 8;
    uint32_t keptNameIndex_[kKeptNames] = {};
    alignas(Avm2Name) unsigned char keptNames_[kKeptNames * sizeof(Avm2Name)];
};

void Run::run() {
    while (pc_ < end_) {
        // Past the budget every run of the nest returns at its next
        // instruction; the outermost one reports it.
        if (++gSteps > gStepBudget) {
            return;
        }
        opcodeAt_ = pc_;
        const uint8_t op = code_[pc_++];
        // Set by the operand reads before any use: no store per instruction.
        uint32_t a;
        int32_t s;
        switch (op) {
            case 0x02:  // nop
            case 0x09:  // label
            case 0x82:  // coerce_a
                break;
            case 0x53:  // applytype: its argument count is read so that
                        // decoding stays in step; the values stay.
                readU30(a);
                break;
            case 0x03: {  // throw
                if (!need(1)) {
                    break;
                }
                const ASValue thrown = popValue();
                handleThrow(thrown, pc_, false);
                break;
            }
            case 0x0C:
            case 0x0D:
            case 0x0E:
            case 0x0F:
            case 0x15:
            case 0x16:
            case 0x17:
            case 0x18: {
                if (!readS24(s) || !need(2)) {
                    break;
                }
                const double l = below().toNumber();
                const double r = top().toNumber();
                pop();
                pop();
                bool holds = false;
                const int which = op <= 0x0F ? op - 0x0C : op - 0x15;
                switch (which) {
                    case 0:
                        holds = l < r;
                        break;
                    case 1:
                        holds = l <= r;
                        break;
                    case 2:
                        holds = l > r;
                        break;
                    default:
                        holds = l >= r;
                        break;
                }
                // The "not" forms jump when the comparison fails, NaN included.
                branch(s, op <= 0x0F ? !holds : holds);
                break;
            }
            case 0x10:  // jump
                if (readS24(s)) {
                    branch(s, true);
                }
                break;
            case 0x11:
            case 0x12:
                if (readS24(s) && need(1)) {
                    const bool b = top().toBool();
                    pop();
                    branch(s, op == 0x11 ? b : !b);
                }
                break;
            case 0x13:
            case 0x14:
            case 0x19:
            case 0x1A:
                // The strict forms compare loosely as well.
                if (readS24(s) && need(2)) {
                    const bool eq = ASValue::equals(below(), top());
                    pop();
                    pop();
                    branch(s, (op == 0x13 || op == 0x19) ? eq : !eq);
                }
                break;
            case 0x1B:
                lookupSwitch();
                break;
            case 0xEF: {  // debug
                uint32_t skip;
                if (readU8(skip) && readU30(skip) && readU8(skip)) {
                    readU30(skip);
                }
                break;
            }
            case 0xF0:
            case 0xF1:
                readU30(a);
                break;
            case 0x47:  // returnvoid
                f_.result->setUndefined();
                return;
            case 0x48:  // returnvalue
                if (need(1)) {
                    *f_.result = std::move(top());
                    pop();
                }
                return;
            case 0x08:  // kill
                if (readU30(a)) {
                    if (ASValue* r = reg(a)) {
                        r->setUndefined();
                    }
                }
                break;
            case 0x1D:  // popscope
                if (!scopes().empty()) {
                    scopes().pop_back();
                    ++scopeChanges_;
                }
                break;
            case 0x20: {
                ASValue null;
                null.setObject(nullptr);
                push(null);
                break;
            }
            case 0x21:
                push(ASValue());
                break;
            case 0x24:  // pushbyte
                if (readU8(a)) {
                    pushNumber(static_cast<int8_t>(a));
                }
                break;
            case 0x25:  // pushshort
                if (readU30(a)) {
                    pushNumber(static_cast<int32_t>(a));
                }
                break;
            case 0x26:
            case 0x27:
                pushBool(op == 0x26);
                break;
            case 0x28:
                pushNumber(std::nan(""));
                break;
            case 0x29:
                if (need(1)) {
                    pop();
                }
                break;
            case 0x2A:
                if (need(1)) {
                    const ASValue v = top();
                    push(v);
                }
                break;
            case 0x2B:
                if (need(2)) {
                    ASValue t = top();
                    top() = below();
                    below() = t;
                }
                break;
            case 0x2C:
            case 0x2D:
            case 0x2F: {
                if (!readU30(a)) {
                    break;
                }
                const int32_t kind = op == 0x2C ? 1 : op == 0x2D ? 3 : 6;
                ASValue v;
                if (f_.unit == nullptr || !f_.unit->constant(kind, static_cast<int32_t>(a), v)) {
                    fail("constant index out of range");
                    break;
                }
                push(v);
                break;
            }
            case 0x30: {  // pushscope
                if (!need(1)) {
                    break;
                }
                ASObject* o = top().isObject() ? top().getObject() : nullptr;
                if (scopes().size() >= f_.scopeLimit || !scopes().push_back(RefPtr<ASObject>(o))) {
                    fail("scope stack overflow");
                    break;
                }
                ++scopeChanges_;
                pop();
                break;
            }
            case 0x62:
            case 0x63:
                if (readU30(a)) {
                    if (ASValue* r = reg(a)) {
                        if (op == 0x62) {
                            push(*r);  // registers are no part of the stack
                        } else if (need(1)) {
                            *r = std::move(top());
                            pop();
                        }
                    }
                }
                break;
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3:
                if (ASValue* r = reg(op & 3)) {
                    push(*r);
                }
                break;
            case 0xD4:
            case 0xD5:
            case 0xD6:
            case 0xD7:
                if (ASValue* r = reg(op & 3); r != nullptr && need(1)) {
                    *r = std::move(top());
                    pop();
                }
                break;
            case 0x64:
            case 0x65: {
                uint32_t index = 0;
                if (op == 0x65 && !readU8(index)) {
                    break;
                }
                ASValue v;
                v.setObject(index < static_cast<uint32_t>(scopes().size())
                                ? scopes()[static_cast<int32_t>(index)].get()
                                : nullptr);
                push(v);
                break;
            }
            case 0xC2:  // inclocal_i
                if (readU30(a)) {
                    if (ASValue* r = reg(a)) {
                        r->setNumber(r->toNumber() + 1);
                    }
                }
                break;
            case 0x73:
                if (need(1)) {
                    top().setNumber(top().toInt());
                }
                break;
            case 0x74:
                if (need(1)) {
                    top().setNumber(static_cast<uint32_t>(top().toInt()));
                }
                break;
            case 0x75:
                // A number is already one.
                if (need(1) && !top().isNumber()) {
                    top().setNumber(top().toNumber());
                }
                break;
            case 0x76:
                if (need(1)) {
                    top().setBool(top().toBool());
                }
                break;
            case 0x85:  // coerce_s
                if (need(1) && !top().isString()) {
                    const SwfString text = top().toString();
                    top().setSwfString(text);
                }
                break;
            case 0x80: {  // coerce: only the class initialisation of the type
                Avm2Name name;
                if (readName(name) && name.name != nullptr && f_.unit != nullptr) {
                    f_.unit->findClass(name.packageName ? *name.packageName : emptyName(),
                                       *name.name, true);
                }
                break;
            }
            case 0x95:  // typeof: the runtime's type names; null is an object
                if (need(1)) {
                    top().setString(top().isNull() ? "object" : top().typeOfName());
                }
                break;
            case 0x87:
            case 0xB3: {  // astypelate, istypelate
                if (!need(2)) {
                    break;
                }
                const ASValue type = popValue();
                ASObject* cls = type.isObject() && type.getObject() && type.getObject()->is(44)
                                    ? type.getObject()
                                    : nullptr;
                const bool holds =
                    cls != nullptr && f_.unit != nullptr && f_.unit->isInstanceOf(top(), cls);
                if (op == 0xB3) {
                    top().setBool(holds);
                } else if (!holds) {
                    top().setObject(nullptr);
                }
                break;
            }
            case 0x90:
                if (need(1)) {
                    top().setNumber(-top().toNumber());
                }
                break;
            case 0x91:
            case 0xC0:
            case 0x93:
            case 0xC1:
                if (need(1)) {
                    top().setNumber(top().toNumber() + ((op == 0x91 || op == 0xC0) ? 1 : -1));
                }
                break;
            case 0x96:
                if (need(1)) {
                    top().setBool(!top().toBool());
                }
                break;
            case 0x97:
                if (need(1)) {
                    top().setNumber(~top().toInt());
                }
                break;
            case 0xA0: {
                // Two numbers, the common case, add in place: the number
                // on top needs no release when it leaves.
                SwfArray<ASValue>& values = stack();
                const int32_t size = values.size();
                if (size >= 2 && values[size - 2].isNumber() && values[size - 1].isNumber()) {
                    ASValue& l = values[size - 2];
                    l.setNumber(l.toNumber() + values[size - 1].toNumber());
                    values.forgetPast(size - 1);
                    break;
                }
                add();
                break;
            }
            case 0xA1:
            case 0xA2:
            case 0xA3:
            case 0xA4: {
                if (!need(2)) {
                    break;
                }
                const double l = below().toNumber();
                const double r = top().toNumber();
                double v;
                if (op == 0xA1) {
                    v = l - r;
                } else if (op == 0xA2) {
                    v = l * r;
                } else if (op == 0xA3) {
                    v = l / r;
                } else if (l >= 0 && !std::signbit(l) && r > 0 && l <= INT32_MAX &&
                           r <= INT32_MAX && static_cast<int32_t>(l) == l &&
                           static_cast<int32_t>(r) == r) {
                    // Whole non-negative operands: their remainder is exact
                    // and never a negative zero.
                    v = static_cast<int32_t>(l) % static_cast<int32_t>(r);
                } else {
                    v = r == 0 ? 0 : numberRemainder(l, r);
                }
                pop();
                top().setNumber(v);
                break;
            }
            case 0xA5:
            case 0xA6:
            case 0xA8:
            case 0xA9:
            case 0xAA: {
                if (!need(2)) {
                    break;
                }
                const int32_t l = below().toInt();
                const int32_t r = top().toInt();
                int32_t v;
                if (op == 0xA5) {
                    v = static_cast<int32_t>(static_cast<uint32_t>(l) << (r & 31));
                } else if (op == 0xA6) {
                    v = l >> (r & 31);
                } else if (op == 0xA8) {
                    v = l & r;
                } else if (op == 0xA9) {
                    v = l | r;
                } else {
                    v = l ^ r;
                }
                pop();
                top().setNumber(v);
                break;
            }
            case 0xAB:
                if (need(2)) {
                    const bool eq = ASValue::equals(below(), top());
                    pop();
                    top().setBool(eq);
                }
                break;
            case 0xAD:
            case 0xAE:
            case 0xAF:
            case 0xB0: {
                if (!need(2)) {
                    break;
                }
                const double l = below().toNumber();
                const double r = top().toNumber();
                const bool v = op == 0xAD   ? l < r
                               : op == 0xAE ? l <= r
                               : op == 0xAF ? l > r
                                            : l >= r;
                pop();
                top().setBool(v);
                break;
            }
            case 0x5D:
            case 0x5E:
                findPropertyOp(op == 0x5D, false);
                break;
            case 0x60:
                findPropertyOp(true, true);
                break;
            case 0x66:
                getPropertyOp();
                break;
            case 0x61:
            case 0x68:
                setPropertyOp();
                break;
            case 0x6A:
                deletePropertyOp();
                break;
            case 0x04: {  // getsuper
                Avm2Name name;
                if (!readName(name) || !need(1)) {
                    break;
                }
                const ASValue object = popValue();
                ASValue out;
                if (object.isObject() && object.getObject() != nullptr && f_.unit != nullptr) {
                    out = f_.unit->superMember(f_.owningClass, name.id);
                    if (out.type() == ASValue::kProperty) {
                        out = runGetter(env_, object, out);
                    } else if (out.getObject() != nullptr && out.getObject()->is(8)) {
                        out.setBoundFunction(out.getObject(), object.getObject());
                    }
                }
                push(out);
                break;
            }
            case 0x05: {  // setsuper
                Avm2Name name;
                if (!readName(name) || !need(2)) {
                    break;
                }
                const ASValue value = popValue();
                const ASValue object = popValue();
                if (object.isObject() && object.getObject() != nullptr && f_.unit != nullptr) {
                    const ASValue member = f_.unit->superMember(f_.owningClass, name.id);
                    if (member.type() == ASValue::kProperty) {
                        RefPtr<ASObject> holder(member.getProperty());
                        const ASValue setter = static_cast<ASProperty*>(holder.get())->setter;
                        ASEnvironment callEnv(f_.context);
                        callEnv.stack.push_back(value);
                        call_method(setter, &callEnv, object, 1, 0, "__set__");
                    } else if (name.name != nullptr) {
                        object.getObject()->setMember(name.id, *name.name, value);
                    }
                }
                break;
            }
            case 0x6C:
            case 0x6D:
                slotOp(op == 0x6D);
                break;
            case 0x40: {  // newfunction
                if (!readU30(a)) {
                    break;
                }
                ASObject* method = f_.unit ? f_.unit->method(static_cast<int32_t>(a)) : nullptr;
                ASValue v;
                ASValue* self = reg(0);
                if (self == nullptr) {
                    break;
                }
                if (method != nullptr && self->getObject() != nullptr) {
                    v.setBoundFunction(method, self->getObject());
                } else {
                    v.setObject(method);
                }
                push(v);
                break;
            }
            case 0x41:
            case 0x46:
            case 0x4F:
            case 0x45:
            case 0x4E:
                callOp(op);
                break;
            case 0x42:
            case 0x4A:
            case 0x49:
                constructOp(op);
                break;
            case 0x55:
                if (readU30(a)) {
                    newObjectOp(a);
                }
                break;
            case 0x56:
                if (readU30(a)) {
                    newArrayOp(a);
                }
                break;
            case 0x57: {  // newactivation
                RefPtr<ASObject> scope(new ScriptScopeObject(f_.context));
                // Room for a method's locals up front: no growth while the
                // body fills it.
                scope->reserveMembers(kActivationMembers);
                push(ASValue::object(scope.get()));
                break;
            }
            case 0x58: {  // newclass
                if (!readU30(a) || !need(1)) {
                    break;
                }
                pop();
                ASObject* cls = f_.unit ? f_.unit->instanceClass(static_cast<int32_t>(a)) : nullptr;
                push(ASValue::object(cls));
                break;
            }
            case 0x5A: {  // newcatch
                if (!readU30(a)) {
                    break;
                }
                ASObject* found = nullptr;
                for (int32_t i = scopes().size() - 1; i >= 0; --i) {
                    if (scopes()[i].get() != nullptr && scopes()[i]->is(59)) {
                        found = scopes()[i].get();
                        break;
                    }
                }
                push(ASValue::object(found));
                break;
            }
            case 0x32:
                hasNext2();
                break;
            case 0x1E:
            case 0x23:
                nextNameOrValue(op == 0x23);
                break;
            default:
                logError("TODO opcode 0x%02X\n", op);
                return;
        }
    }
}

void Run::add() {
    if (!need(2)) {
        return;
    }
    ASValue& l = below();
    const ASValue& r = top();
    if (!l.isString() && !r.isString()) {
        const double v = l.toNumber() + r.toNumber();
        pop();
        top().setNumber(v);
        return;
    }
    SwfString text = l.toString();
    const SwfString right = r.toString();
    text.append(right.c_str(), right.length());
    pop();
    top().setSwfString(text);
}

void Run::lookupSwitch() {
    int32_t defaultOffset;
    uint32_t n;
    if (!readS24(defaultOffset) || !readU30(n)) {
        return;
    }
    // Every case offset must lie inside the body before one is chosen.
    const int64_t casesEnd = static_cast<int64_t>(pc_) + (static_cast<int64_t>(n) + 1) * 3;
    if (casesEnd > length_) {
        fail("operand past the end of the body");
        return;
    }
    if (!need(1)) {
        return;
    }
    const int32_t index = top().toInt();
    pop();
    int32_t offset = defaultOffset;
    if (index >= 0 && static_cast<uint32_t>(index) <= n) {
        pc_ += index * 3;
        readS24(offset);
    }
    // Targets count from the lookupswitch opcode itself.
    jumpTo(static_cast<int64_t>(opcodeAt_) + offset);
}

bool Run::findHandler(const ASValue& thrown, int32_t position, int32_t& target) {
    for (int32_t i = 0; i < f_.exceptionCount; ++i) {
        const ExceptionInfo& e = f_.exceptions[i];
        if (position < e.from || position > e.to) {
            continue;
        }
        ASObject* cls = nullptr;
        if (f_.unit != nullptr) {
            if (e.exceptionType == 0) {
                cls = f_.unit->findClass(emptyName(), SwfString("Object"), true);
            } else {
                Avm2Name name;
                if (f_.unit->name(e.exceptionType, name) && name.name != nullptr) {
                    cls = f_.unit->findClass(name.packageName ? *name.packageName : emptyName(),
                                             *name.name, true);
                }
            }
        }
        // Without an Object class every value is caught by an untyped handler.
        const bool matches =
            cls != nullptr ? f_.unit->isInstanceOf(thrown, cls) : e.exceptionType == 0;
        if (matches) {
            target = e.target;
            return true;
        }
    }
    return false;
}

void Run::handleThrow(const ASValue& thrown, int32_t position, bool keepStack) {
    int32_t target = 0;
    if (!findHandler(thrown, position, target)) {
        if (env_ != nullptr) {
            env_->exception = thrown;
        }
        stop();
        return;
    }
    if (target < 0 || target >= length_) {
        fail("exception handler outside the body");
        return;
    }
    if (!keepStack) {
        stack().resize(0);
    }
    scopes().resize(0);
    ++scopeChanges_;
    if (push(thrown)) {
        pc_ = target;
    }
}

bool readProperty(ASEnvironment* env, Avm2Unit* unit, const ASValue& receiver, int32_t nameId,
                  const SwfString& name, bool bind, ASValue& out) {
    out.setUndefined();
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    // The built-in "call" of AS3 function values comes before their own
    // members.
    if ((receiver.type() == ASValue::kBoundFunction || (object != nullptr && object->is(8))) &&
        std::strcmp(name.c_str(), "call") == 0 && env != nullptr) {
        RefPtr<ASObject> native(new ASCppFunction(env->context(), callBoundFunction));
        out.setObject(native.get());
        return true;
    }
    bool found;
    if (object != nullptr) {
        RefPtr<ASObject> keep(object);
        // A class answers its own name with itself (the package lookup of a
        // name gives the class, whose member of that name is then read).
        if (object->is(44) && static_cast<ASClass*>(object)->name == name) {
            out.setObject(object);
            return true;
        }
        // An instance's methods, getters and setters live with its class.
        found = (unit != nullptr && object->as3Class() != nullptr &&
                 unit->traitMethod(object, nameId, out)) ||
                object->getMember(nameId, name, out);
        if (found && out.type() == ASValue::kProperty) {
            out = runGetter(env, receiver, out);
        }
        if (found && bind && out.isObject() && out.getObject() != nullptr &&
            out.getObject()->is(8)) {
            out.setBoundFunction(out.getObject(), object);
        }
        return found;
    }
    const int32_t kind = valueKind(receiver);
    if (kind < 0) {
        return false;
    }
    return getBuiltinMember(kind, name, receiver, env, out);
}

// A runtime name taken from the stack: a string is a name (interned so that
// it carries an id), anything else a key.
struct RuntimeName {
    bool isKey = false;
    ASValue key;
    SwfString text;
};

void Run::getPropertyOp() {
    const Avm2Name* kept = readKeptName();
    if (kept == nullptr) {
        return;
    }
    const Avm2Name& name = *kept;
    if (name.runtime) {
        if (!need(2)) {
            return;
        }
        const ASValue key = popValue();
        const ASValue receiver = popValue();
        ASValue out;
        if (key.isString()) {
            const SwfString text(key.getString());
            ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
            readProperty(env_, f_.unit, receiver, object ? object->getTraitNameId(text) : -1, text,
                         true, out);
        } else if (!key.isUndefined() && receiver.isObject() && receiver.getObject() != nullptr) {
            RefPtr<ASObject> keep(receiver.getObject());
            keep->getMemberByKey(key, out);
        }
        push(out);
        return;
    }
    if (!need(1) || name.name == nullptr) {
        if (name.name == nullptr) {
            fail("property name missing");
        }
        return;
    }
    ASObject* object = top().isObject() ? top().getObject() : nullptr;
    if (const ASValue* member = memberHit(readHitOf(opcodeAt_), object, *name.name)) {
        if (member->type() != ASValue::kProperty &&
            !(member->isObject() && member->getObject() != nullptr && member->getObject()->is(8))) {
            ASValue value = *member;
            value.setFlags(0);
            top() = std::move(value);
            return;
        }
    }
    if (const ASValue* member =
            MemberSites::find(code_, opcodeAt_, MemberSites::kRead, object, name.name)) {
        // The class's methods come first, and a method read is bound: both
        // take the general road.
        ASValue method;
        const bool classMethod = object->as3Class() != nullptr && f_.unit != nullptr &&
                                 f_.unit->traitMethod(object, name.id, method);
        const bool bound =
            member->isObject() && member->getObject() != nullptr && member->getObject()->is(8);
        if (!classMethod && !bound) {
            ASValue value = *member;
            value.setFlags(0);
            // Kept before the store: the object may live only in top().
            keepMemberHit(readHitOf(opcodeAt_), object);
            top() = std::move(value);
            return;
        }
    }
    MemberSites::remember(code_, opcodeAt_, MemberSites::kRead, object, *name.name);
    const ASValue receiver = popValue();
    ASValue out;
    readProperty(env_, f_.unit, receiver, name.id, *name.name, true, out);
    push(std::move(out));
}

void Run::setPropertyOp() {
    const Avm2Name* kept = readKeptName();
    if (kept == nullptr) {
        return;
    }
    const Avm2Name& name = *kept;
    if (!name.runtime && name.name != nullptr && stack().size() >= 2) {
        ASObject* object = below().isObject() ? below().getObject() : nullptr;
        if (ASValue* member = memberHit(kWriteHit, object, *name.name);
            member != nullptr && member->type() != ASValue::kProperty &&
            (member->flags() & ASValue::kReadOnly) == 0) {
            const bool undefined = top().isUndefined();
            *member = std::move(top());
            if (undefined) {
                member->setFlags(0);
            }
            pop();
            pop();
            return;
        }
        if (ASValue* member =
                MemberSites::find(code_, opcodeAt_, MemberSites::kWrite, object, name.name)) {
            // A setter of the class comes first: the general road runs it.
            ASValue trait;
            if (object->as3Class() == nullptr || f_.unit == nullptr ||
                !f_.unit->traitMethod(object, name.id, trait) ||
                trait.type() != ASValue::kProperty) {
                keepMemberHit(kWriteHit, object);
                const bool undefined = top().isUndefined();
                *member = std::move(top());
                if (undefined) {
                    member->setFlags(0);
                }
                pop();
                pop();
                return;
            }
        }
    }
    if (!need(name.runtime ? 3 : 2)) {
        return;
    }
    const ASValue value = popValue();
    ASValue key;
    if (name.runtime) {
        key = popValue();
    }
    const ASValue receiver = popValue();
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    if (object == nullptr) {
        return;
    }
    RefPtr<ASObject> keep(object);
    if (!name.runtime) {
        ASValue trait;
        if (object->as3Class() != nullptr && f_.unit != nullptr &&
            f_.unit->traitMethod(object, name.id, trait) && trait.type() == ASValue::kProperty) {
            RefPtr<ASObject> holder(trait.getProperty());
            const ASValue setter = static_cast<ASProperty*>(holder.get())->setter;
            ASEnvironment callEnv(f_.context);
            callEnv.stack.push_back(value);
            call_method(setter, &callEnv, receiver, 1, 0, "__set__");
            return;
        }
        if (name.name != nullptr) {
            object->setMember(name.id, *name.name, value);
            MemberSites::remember(code_, opcodeAt_, MemberSites::kWrite, object, *name.name);
        }
        return;
    }
    if (key.isString() || key.isUndefined()) {
        const SwfString text(key.isUndefined() ? "undefined" : key.getString());
        object->setMember(object->getTraitNameId(text), text, value);
    } else {
        object->setMemberByKey(key, value);
    }
}

void Run::deletePropertyOp() {
    Avm2Name name;
    if (!readName(name)) {
        return;
    }
    if (!need(name.runtime ? 2 : 1)) {
        return;
    }
    ASValue key;
    if (name.runtime) {
        key = popValue();
    }
    const ASValue receiver = popValue();
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    bool deleted = false;
    if (object != nullptr) {
        RefPtr<ASObject> keep(object);
        SwfString text;
        if (name.runtime && key.isObject() && object->keysByObject()) {
            pushBool(object->deleteMemberByKey(key));
            return;
        }
        if (name.runtime && (key.isObject() || (key.isNumber() && !std::isnan(key.getNumber())))) {
            text = key.toString();
        } else if (name.runtime && key.isString()) {
            text = SwfString(key.getString());
        } else if (name.name != nullptr) {
            text = *name.name;
        }
        // Members are not removed from the table: a deleted one reads
        // undefined.
        if (ASValue* own = object->findOwnMember(text); own != nullptr) {
            own->setUndefined();
            deleted = true;
        }
    }
    pushBool(deleted);
}

namespace {

// A public name of one package (a QName in a package namespace) is no
// member of a class of another package. haxe's flash.Lib.trace calls the
// top-level trace by such a name from inside a class whose own static is
// also named "trace": matching by text alone made it call itself.
bool classOfOtherPackage(ASObject* scope, const Avm2Name& name) {
    if (!name.packageQName || name.packageName == nullptr || scope == nullptr || !scope->is(44)) {
        return false;
    }
    ASObject* package = static_cast<ASClass*>(scope)->package();
    if (package == nullptr || !package->is(ASPackage::kClassId)) {
        return false;
    }
    return std::strcmp(static_cast<ASPackage*>(package)->name.c_str(), name.packageName->c_str()) !=
           0;
}

}  // namespace

// What a name search of one instruction (its code and offset) found last
// time when no scope answered and its package gave an initialised class of
// that name: the scope stack it searched, by object, and the look-up
// counter then. While the same objects stand on the stack and no member
// name, class link or class of any package has been added or replaced
// (ASObject::lookupGeneration), no scope can answer and the package gives
// the same class again.
namespace {

struct LexSite {
    const uint8_t* code = nullptr;
    int32_t pc = -1;
    int32_t nameId = -1;
    const SwfString* name = nullptr;
    const SwfString* packageName = nullptr;
    // The unit is made afresh for each call: the context stands for the
    // registry its searches ask.
    const PlayerContext* context = nullptr;
    uint64_t generation = 0;
    int32_t scopeCount = -1;
    ASObject* scopes[4] = {};
    ASClass* found = nullptr;
};

constexpr int32_t kLexSites = 256;
LexSite gLexSites[kLexSites];

LexSite& lexSiteOf(const uint8_t* code, int32_t pc) {
    const uint64_t key = (reinterpret_cast<uintptr_t>(code) >> 4) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(pc)) * 2654435761u);
    return gLexSites[(key ^ (key >> 16)) & (kLexSites - 1)];
}

}  // namespace

ASClass* Run::rememberedLexClass(const Avm2Name& name) {
    const LexSite& site = lexSiteOf(code_, opcodeAt_);
    const SwfArray<RefPtr<ASObject>>& stack = scopes();
    if (site.code != code_ || site.pc != opcodeAt_ || site.name != name.name ||
        site.nameId != name.id || site.packageName != name.packageName ||
        site.context != f_.context || site.generation != ASObject::lookupGeneration() ||
        site.scopeCount != stack.size() || !site.found->initialised) {
        return nullptr;
    }
    for (int32_t i = 0; i < site.scopeCount; ++i) {
        if (site.scopes[i] != stack[i].get()) {
            return nullptr;
        }
    }
    return site.found;
}

void Run::rememberLexClass(const Avm2Name& name, ASObject* holder) {
    const SwfArray<RefPtr<ASObject>>& stack = scopes();
    if (holder == nullptr || f_.context == nullptr || !holder->is(44) || holder->is(8) ||
        stack.size() > 4) {
        return;
    }
    ASClass* cls = static_cast<ASClass*>(holder);
    if (!cls->initialised || !(cls->name == *name.name)) {
        return;
    }
    LexSite& site = lexSiteOf(code_, opcodeAt_);
    site.code = code_;
    site.pc = opcodeAt_;
    site.nameId = name.id;
    site.name = name.name;
    site.packageName = name.packageName;
    site.context = f_.context;
    site.generation = ASObject::lookupGeneration();
    site.scopeCount = stack.size();
    for (int32_t i = 0; i < stack.size(); ++i) {
        site.scopes[i] = stack[i].get();
    }
    site.found = cls;
}

namespace {

// A class object of the plain class whose member read by `name` asks
// registry 0 and then its own members first: no instance traits, not its
// own name (which answers the class).
[[gnu::always_inline]] inline ASClass* plainClassReading(const ASValue& receiver,
                                                         const SwfString& name) {
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    if (object == nullptr || typeid(*object) != typeid(ASClass) || object->as3Class() != nullptr) {
        return nullptr;
    }
    ASClass* cls = static_cast<ASClass*>(object);
    return cls->name == name ? nullptr : cls;
}

}  // namespace

bool Run::readRememberedStaticMember(const ASValue& receiver, const Avm2Name& name, ASValue& out) {
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    const SlotHit& hit = staticHit_;
    if (object != nullptr && hit.pc == opcodeAt_ && hit.object.get() == object &&
        hit.generation == ASObject::lookupGeneration() &&
        hit.namesReleased == internedStringsReleased() &&
        hit.registryVersion == builtinRegistryVersion()) {
        // The same class object, held since: the tests of its kind passed
        // for it, and the slot is read again as the shared record would.
        const ASValue* member = object->ownMemberAt(hit.slot, *name.name);
        if (member != nullptr && member->type() != ASValue::kProperty) {
            out = *member;
            out.setFlags(0);
            return true;
        }
    }
    ASClass* cls = plainClassReading(receiver, *name.name);
    if (cls == nullptr) {
        return false;
    }
    const ASValue* member =
        MemberSites::findOwn(code_, opcodeAt_, MemberSites::kRead, cls, name.name);
    if (member == nullptr) {
        return false;
    }
    // The record just answered for this instruction: its slot is where the
    // member lies.
    const detail::MemberSite& site = detail::memberSiteOf(code_, opcodeAt_);
    staticHit_.pc = opcodeAt_;
    staticHit_.slot = site.slot;
    staticHit_.object = object;
    staticHit_.generation = ASObject::lookupGeneration();
    staticHit_.namesReleased = site.namesReleased;
    staticHit_.registryVersion = site.registryVersion;
    out = *member;
    out.setFlags(0);
    return true;
}

void Run::rememberStaticMember(const ASValue& receiver, const Avm2Name& name) {
    // The standard members and "prototype" answer before the own table.
    ASClass* cls = plainClassReading(receiver, *name.name);
    if (cls == nullptr || standardMemberId(*name.name) != -1 ||
        swfStricmp(name.name->c_str(), "prototype") == 0) {
        return;
    }
    MemberSites::rememberOwn(code_, opcodeAt_, MemberSites::kRead, cls, *name.name);
}

ASObject* Run::findPropertyHolder(const Avm2Name& name, bool* fromPackage) {
    *fromPackage = false;
    for (int32_t i = scopes().size() - 1; i >= 0; --i) {
        ASObject* scope = scopes()[i].get();
        if (scope == nullptr || classOfOtherPackage(scope, name)) {
            continue;
        }
        if (scope->findOwnMember(*name.name) != nullptr ||
            (f_.unit != nullptr && f_.unit->declaresTrait(scope, name.id))) {
            return scope;
        }
    }
    // Past the scope stack only the name's package and the movie's global
    // object (where the entry script put its definitions and the global
    // functions live) are asked. The running method's own class is not: a
    // static that calls the global function of its own name (haxe's
    // Std.parseInt calls parseInt) would otherwise find itself.
    if (f_.unit != nullptr) {
        if (ASObject* found = f_.unit->findInPackage(
                name.packageName ? *name.packageName : emptyName(), *name.name)) {
            *fromPackage = true;
            return found;
        }
    }
    ASObject* global = f_.context != nullptr ? f_.context->globalObject() : nullptr;
    if (global != nullptr && global->findOwnMember(*name.name) != nullptr) {
        return global;
    }
    return nullptr;
}

void Run::findPropertyOp(bool, bool getLex) {
    const Avm2Name* kept = readKeptName();
    if (kept == nullptr) {
        return;
    }
    const Avm2Name& name = *kept;
    if (name.runtime) {
        // A runtime name is popped; the search then has no name to go by.
        if (!need(1)) {
            return;
        }
        pop();
        push(ASValue::object(nullptr));
        return;
    }
    if (name.name == nullptr) {
        fail("property name missing");
        return;
    }
    if (lexHit_.pc == opcodeAt_ && lexHit_.scopeChanges == scopeChanges_ &&
        lexHit_.generation == ASObject::lookupGeneration() && lexHit_.cls->initialised) {
        push(ASValue::object(lexHit_.cls));
        return;
    }
    if (ASClass* cls = rememberedLexClass(name)) {
        lexHit_ = {opcodeAt_, scopeChanges_, ASObject::lookupGeneration(), cls};
        // A class read by its own name answers itself.
        push(ASValue::object(cls));
        return;
    }
    bool fromPackage = false;
    ASObject* holder = findPropertyHolder(name, &fromPackage);
    if (fromPackage) {
        rememberLexClass(name, holder);
    }
    if (!getLex) {
        push(ASValue::object(holder));
        return;
    }
    ASValue out;
    if (holder != nullptr) {
        readProperty(env_, f_.unit, ASValue::object(holder), name.id, *name.name, true, out);
    }
    push(out);
}

bool Run::moveCallArguments(ASEnvironment& callEnv, uint32_t n, ASValue& receiver) {
    if (n > static_cast<uint32_t>(stack().size()) - 0u || !need(static_cast<int32_t>(n) + 1)) {
        if (!stopped_) {
            fail("value stack underflow");
        }
        return false;
    }
    const int32_t size = stack().size();
    const int32_t receiverAt = size - 1 - static_cast<int32_t>(n);
    receiver = stack()[receiverAt];
    SwfArray<ASValue>& into = callEnv.stack;
    if (into.reserveMore(static_cast<int32_t>(n) + 1)) {
        // A value holds no pointer into itself: its bytes move as they
        // are, and the caller's stack forgets them without a release.
        ASValue* out = into.end();
        ASValue* const from = stack().data();
        std::memcpy(static_cast<void*>(out++), &from[receiverAt], sizeof(ASValue));
        for (int32_t i = size - 1; i > receiverAt; --i) {
            std::memcpy(static_cast<void*>(out++), &from[i], sizeof(ASValue));
        }
        into.adoptConstructed(static_cast<int32_t>(n) + 1);
        stack().forgetPast(receiverAt);
        return true;
    }
    callEnv.stack.push_back(std::move(stack()[receiverAt]));
    for (int32_t i = size - 1; i > receiverAt; --i) {
        callEnv.stack.push_back(std::move(stack()[i]));
    }
    // What lies past the receiver was moved out: dropping it needs no call.
    stack().truncate(receiverAt);
    return true;
}

void Run::callOp(uint8_t op) {
    static const Avm2Name kUnnamed;
    const Avm2Name* read = &kUnnamed;
    uint32_t n = 0;
    const bool named = op != 0x41;
    if (named && (read = readKeptName()) == nullptr) {
        return;
    }
    const Avm2Name& name = *read;
    if (!readU30(n)) {
        return;
    }
    if (named && name.runtime) {
        fail("runtime name in a call");
        return;
    }
    if (named && name.name == nullptr) {
        fail("property name missing");
        return;
    }
    if (gDepth >= Avm2Interpreter::kMaxCallDepth || nestingStackRunsLow()) {
        deferNestingRefusal(NestingRefusal::kAvm2Calls, gDepth);
        stop();
        return;
    }
    ASValue method;
    bool remembered = false;
    if ((op == 0x46 || op == 0x4F) && callRememberedMethod(op, name, n, method, remembered)) {
        return;
    }
    ASValue function;
    if (op == 0x41) {
        // call: the function lies below the receiver and the arguments.
        if (!need(static_cast<int32_t>(n) + 2)) {
            return;
        }
    }
    CallEnvironment kept(f_.context);
    ASEnvironment& callEnv = kept.get();
    ASValue receiver;
    if (!moveCallArguments(callEnv, n, receiver)) {
        return;
    }
    const int32_t count = static_cast<int32_t>(n);
    ASValue result;
    if (op == 0x41) {
        function = popValue();
        result = callIn(callEnv, function, receiver, count, "call");
        push(result);
        return;
    }
    if (op == 0x45 || op == 0x4E) {
        const ASValue superMethod =
            f_.unit != nullptr ? f_.unit->superMember(f_.owningClass, name.id) : ASValue();
        if (!superMethod.isUndefined()) {
            result = callIn(callEnv, superMethod, receiver, count, name.name->c_str());
        }
        if (op == 0x45) {
            push(result);
        }
        return;
    }
    if (!remembered && !readRememberedStaticMember(receiver, name, method)) {
        readProperty(&callEnv, f_.unit, receiver, name.id, *name.name, false, method);
        rememberStaticMember(receiver, name);
    }
    // Only a class found as the method can be the class of the name, so
    // the registry is asked only then.
    if (op == 0x46 && f_.unit != nullptr && method.isObject() && method.getObject() != nullptr &&
        method.getObject()->is(44)) {
        ASObject* cls = f_.unit->findClass(name.packageName ? *name.packageName : emptyName(),
                                           *name.name, false);
        if (cls != nullptr && method.isObject() && method.getObject() == cls &&
            !f_.unit->isCallableClass(cls)) {
            // Calling a class is a cast.
            ASValue cast;
            if (count >= 1) {
                const ASValue& argument = callEnv.stack[callEnv.stack.size() - 1];
                if (f_.unit->isInstanceOf(argument, cls)) {
                    cast = argument;
                } else {
                    cast.setObject(nullptr);
                }
            } else {
                cast.setObject(nullptr);
            }
            push(cast);
            return;
        }
    }
    result = callIn(callEnv, method, receiver, count, name.name->c_str());
    if (op == 0x46) {
        push(result);
        return;
    }
    // callpropvoid: an exception the callee left is handled here.
    if (!callEnv.exception.isUndefined()) {
        const ASValue thrown = callEnv.exception;
        callEnv.exception.setUndefined();
        handleThrow(thrown, pc_, true);
    }
}

bool Run::callRememberedMethod(uint8_t op, const Avm2Name& name, uint32_t n, ASValue& method,
                               bool& found) {
    if (n >= static_cast<uint32_t>(stack().size())) {
        return false;
    }
    const int32_t receiverAt = stack().size() - 1 - static_cast<int32_t>(n);
    if (!readRememberedStaticMember(stack()[receiverAt], name, method)) {
        return false;
    }
    found = true;
    // What callIn and as_3_function::call would do with it: the installed
    // runner with the body, the receiver's object as this.
    ASObject* callee = method.isObject() ? method.getObject() : nullptr;
    if (callee == nullptr || typeid(*callee) != typeid(as_3_function) || !runsAs3Bodies() ||
        static_cast<as_3_function*>(callee)->nativeOverride) {
        return false;
    }
    CallEnvironment kept(f_.context);
    ASEnvironment& callEnv = kept.get();
    const ASValue& receiver = stack()[receiverAt];
    ASObject* self = receiver.isObject() ? receiver.getObject() : nullptr;
    ASValue result;
    // Only this run touches its stack: the operands stay in place while the
    // callee takes its arguments, and leave it when the call returns.
    runAs3FunctionTakingArguments(*static_cast<as_3_function*>(callee), self,
                                  &stack()[receiverAt + 1], static_cast<int32_t>(n), &callEnv,
                                  &result);
    stack().truncate(receiverAt);
    if (op == 0x46) {
        push(std::move(result));
        return true;
    }
    // callpropvoid: an exception the callee left is handled here.
    if (!callEnv.exception.isUndefined()) {
        const ASValue thrown = callEnv.exception;
        callEnv.exception.setUndefined();
        handleThrow(thrown, pc_, true);
    }
    return true;
}

void Run::constructOp(uint8_t op) {
    Avm2Name name;
    uint32_t n = 0;
    if (op == 0x4A && !readName(name)) {
        return;
    }
    if (!readU30(n)) {
        return;
    }
    if (op == 0x4A && (name.runtime || name.name == nullptr)) {
        fail("runtime name in a construction");
        return;
    }
    if (gDepth >= Avm2Interpreter::kMaxCallDepth || nestingStackRunsLow()) {
        deferNestingRefusal(NestingRefusal::kAvm2Calls, gDepth);
        stop();
        return;
    }
    ASEnvironment callEnv(f_.context);
    ASValue receiver;
    if (!moveCallArguments(callEnv, n, receiver)) {
        return;
    }
    const int32_t count = static_cast<int32_t>(n);
    Avm2Unit* unit = f_.unit;
    if (op == 0x49) {  // constructsuper
        if (unit != nullptr) {
            const ASValue constructor = unit->superConstructor(f_.owningClass);
            if (!constructor.isUndefined()) {
                callIn(callEnv, constructor, receiver, count, "constructor");
            }
        }
        return;
    }
    ASObject* cls = nullptr;
    if (op == 0x42) {
        cls = receiver.isObject() ? receiver.getObject() : nullptr;
    } else {
        ASValue property;
        if (receiver.isObject() && receiver.getObject() != nullptr) {
            readProperty(&callEnv, f_.unit, receiver, name.id, *name.name, false, property);
        }
        cls = property.isObject() ? property.getObject() : nullptr;
        if (cls == nullptr && unit != nullptr) {
            cls = unit->findClass(name.packageName ? *name.packageName : emptyName(), *name.name,
                                  true);
        }
    }
    if (cls == nullptr || !cls->is(44) || unit == nullptr || script_memory::refuseNewObject()) {
        push(ASValue());
        return;
    }
    RefPtr<ASObject> keepClass(cls);
    RefPtr<ASObject> instance = unit->newInstance(cls);
    ASValue self = ASValue::object(instance.get());
    const ASValue constructor = unit->classConstructor(cls);
    ASValue result;
    if (!constructor.isUndefined()) {
        result = callIn(callEnv, constructor, self, count, "constructor");
    }
    if (op == 0x4A && !result.isUndefined()) {
        push(result);
    } else {
        push(self);
    }
}

void Run::newObjectOp(uint32_t n) {
    if (static_cast<int64_t>(n) * 2 > stack().size()) {
        fail("value stack underflow");
        return;
    }
    if (script_memory::refuseNewObject()) {
        stack().resize(stack().size() - static_cast<int32_t>(n) * 2);
        push(ASValue());
        return;
    }
    RefPtr<ASObject> object(new ASObject(f_.context));
    for (uint32_t i = 0; i < n; ++i) {
        const ASValue value = popValue();
        const ASValue name = popValue();
        const SwfString text(name.isString() ? name.getString() : "");
        object->setMember(-1, text, value);
    }
    push(ASValue::object(object.get()));
}

void Run::newArrayOp(uint32_t n) {
    if (static_cast<int64_t>(n) > stack().size()) {
        fail("value stack underflow");
        return;
    }
    if (script_memory::refuseNewObject()) {
        stack().resize(stack().size() - static_cast<int32_t>(n));
        push(ASValue());
        return;
    }
    RefPtr<ASArray> array = createArray(f_.context);
    const int32_t first = stack().size() - static_cast<int32_t>(n);
    for (int32_t i = first; i < stack().size(); ++i) {
        array->push(stack()[i]);
    }
    stack().resize(first);
    push(ASValue::object(array.get()));
}

void Run::hasNext2() {
    uint32_t objectReg;
    uint32_t indexReg;
    if (!readU30(objectReg) || !readU30(indexReg)) {
        return;
    }
    ASValue* objectValue = reg(objectReg);
    ASValue* index = objectValue ? reg(indexReg) : nullptr;
    if (index == nullptr) {
        return;
    }
    ASObject* object = objectValue->isObject() ? objectValue->getObject() : nullptr;
    if (object == nullptr) {
        pushBool(false);
        return;
    }
    RefPtr<ASObject> keep(object);
    SwfArray<ASValue> keys;
    enumerationKeys(object, keys);
    ASValue next;
    if (index->isNumber() && !std::isnan(index->getNumber())) {
        const double start = index->getNumber();
        if (start >= 0 && start < keys.size()) {
            next = keys[static_cast<int32_t>(start)];
        }
    } else {
        for (int32_t i = 0; i + 1 < keys.size(); ++i) {
            if (ASValue::equals(keys[i], *index) && keys[i].isString() == index->isString()) {
                next = keys[i + 1];
                break;
            }
        }
    }
    *index = next;
    pushBool(!next.isUndefined());
}

void Run::nextNameOrValue(bool value) {
    if (!need(2)) {
        return;
    }
    const ASValue key = popValue();
    const ASValue receiver = popValue();
    ASValue out;
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    if (object != nullptr) {
        RefPtr<ASObject> keep(object);
        ASValue found;
        if (object->getMemberByKey(key, found)) {
            out = value ? found : key;
        }
    }
    push(out);
}

void Run::slotOp(bool set) {
    uint32_t n;
    if (!readU30(n) || !need(set ? 2 : 1)) {
        return;
    }
    ASValue value;
    if (set) {
        value = popValue();
    }
    const ASValue receiver = popValue();
    ASObject* object = receiver.isObject() ? receiver.getObject() : nullptr;
    ASValue out;
    if (object != nullptr) {
        RefPtr<ASObject> keep(object);
        ASValue* slot = f_.unit != nullptr ? f_.unit->slot(object, n) : nullptr;
        if (slot == nullptr) {
            fail("slot index out of range");
            return;
        }
        if (set) {
            *slot = value;
        } else {
            out = *slot;
        }
    }
    if (!set) {
        push(out);
    }
}

}  // namespace

bool Avm2Interpreter::getProperty(ASEnvironment* environment, Avm2Unit* unit,
                                  const ASValue& receiver, int32_t nameId, const SwfString& name,
                                  bool bind, ASValue& out) {
    return readProperty(environment, unit, receiver, nameId, name, bind, out);
}

void Avm2Interpreter::setStepBudget(int64_t steps) {
    // A budget set inside a run counts from the next step.
    gStepBudget = steps > 0 ? steps : kScriptStepBudget;
    gSteps = 0;
}

namespace {

// Whether this thread's outermost run has been moved to its large stack.
thread_local bool tOnLargeStack = false;

}  // namespace

void Avm2Interpreter::execute(const Avm2Frame& frame) {
    // A nested AS3 call takes about 2 KiB of native stack: on a 64 KiB
    // thread (the update thread of update mode 3) a script got a tenth of
    // the calls the main thread gives it. The outermost run goes to the
    // thread's large stack, as the driver's calls do, so that both give
    // kMaxCallDepth; a thread with the room runs it where it is.
    if (gDepth == 0 && !tOnLargeStack) {
        tOnLargeStack = true;
        platform::CallWithLargeStack(
            [](void* f) noexcept { execute(*static_cast<const Avm2Frame*>(f)); },
            const_cast<Avm2Frame*>(&frame));
        tOnLargeStack = false;
        return;
    }
    const bool outermost = gDepth == 0;
    if (outermost && FrameSteps::spent()) {
        FrameSteps::skip();
        return;
    }
    if (outermost) {
        gSteps = 0;
    }
    if (gDepth >= kMaxCallDepth || nestingStackRunsLow()) {
        deferNestingRefusal(NestingRefusal::kAvm2Calls, gDepth);
        return;
    }
    {
        const NestingLevel level;
        ++gDepth;
        Run run(frame);
        run.run();
        --gDepth;
    }
    if (outermost) {
        if (FrameSteps::charge(gSteps < gStepBudget ? gSteps : gStepBudget + 1)) {
            FrameSteps::spentBy(scriptMovieName(
                frame.environment != nullptr ? frame.environment->getTarget() : nullptr,
                frame.context));
        }
    }
    if (outermost && gSteps > gStepBudget) {
        countAbandonedRun();
        Character* target = frame.environment != nullptr ? frame.environment->getTarget() : nullptr;
        logError(
            "%s%s' ran past %lld steps: the rest of its run is "
            "abandoned\n",
            kAbandonedRunLine, scriptMovieName(target, frame.context),
            static_cast<long long>(gStepBudget));
    }
}

}  // namespace swf
