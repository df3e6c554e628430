#include "ui/script/action_interpreter.h"

#include "interpreter_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/native_thread.h"
#include "ui/display/character.h"
#include "ui/script/host.h"
#include "ui/script/memory.h"
#include "ui/script/random_clock.h"
#include "ui/script/script_budget.h"
#include "ui/script_objects/frame_steps.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

int64_t gStepBudget = kScriptStepBudget;
// Steps taken by the outermost run and every call nested in it.
int64_t gSteps = 0;
int32_t gRunDepth = 0;
// The stack the outermost run works on and the size it may reach: the calls
// nested in the run share that stack, and so its bound.
const SwfArray<ASValue>* gOuterStack = nullptr;
int32_t gOuterStackLimit = 0;
// Whether the run was abandoned for its stack rather than its steps.
bool gStackOverflowed = false;

int32_t stackLimitFrom(int32_t depth) {
    const int64_t limit = int64_t{depth} + kMaxScriptStackValues;
    return limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit);
}

// Truncation toward zero to 32 bits with saturation; NaN gives 0.
int32_t toInt32(double v) {
    return ASValue::number(v).toInt();
}

uint32_t toUInt32(double v) {
    if (std::isnan(v) || v <= 0) {
        return 0;
    }
    if (v >= 4294967295.0) {
        return 4294967295u;
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

namespace interpreter {

ASValue* Run::registerSlot(int32_t n) {
    if (mode_ == ActionInterpreter::kGlobalRegisters) {
        return n < 4 ? &env_->globalRegisters[n] : nullptr;
    }
    // The call reserved its registers at the end of the local-register array.
    const int32_t index = env_->localRegisters.size() - 1 - n;
    return index >= 0 ? &env_->localRegisters[index] : nullptr;
}

void Run::abandonForStack() {
    // The steps count as spent, so that every run this one is nested in
    // stops at its next action as well.
    gStackOverflowed = true;
    gSteps = gStepBudget + 1;
}

void Run::pushPoolEntry(int32_t index) {
    const SwfString* entry = buffer_.poolEntry(index);
    if (entry == nullptr) {
        logError("error: dict_lookup(%d) is out of bounds!\n", index);
        pushNumber(0);
        return;
    }
    if (entry->isInterned()) {
        push(ASValue::shared(*entry));
        return;
    }
    ASValue v;
    v.setSwfString(*entry);
    push(std::move(v));
}

void Run::pushRecord(int32_t at, int32_t end) {
    uint8_t* data = buffer_.mutableData();
    while (at < end) {
        const uint8_t type = data[at];
        const int32_t item = at;
        ++at;
        // `left` bytes of the record follow the type byte.
        const int32_t left = end - at;
        switch (type) {
            case 0: {
                const void* nul = std::memchr(data + at, 0, static_cast<size_t>(left));
                if (nul == nullptr) {
                    return;  // a string the record does not end
                }
                const char* text = reinterpret_cast<const char*>(data + at);
                const int32_t length =
                    static_cast<int32_t>(static_cast<const uint8_t*>(nul) - data) - at;
                PlayerContext* context = env_->context();
                if (context == nullptr) {
                    push(ASValue::string(text));
                } else if (length == 0) {
                    ASValue v;
                    v.setSwfString(*context->intern(""));
                    push(std::move(v));
                } else if (!buffer_.literalsMayMoveToPool()) {
                    ASValue v;
                    v.setSwfString(*context->intern(text));
                    push(std::move(v));
                } else {
                    const SwfString* interned = context->intern(text);
                    const int32_t k = buffer_.addToPool(interned);
                    if (k >= 0) {
                        // Later runs read the pool instead of interning again;
                        // the item keeps its length.
                        data[item] = 10;
                        data[item + 1] = static_cast<uint8_t>(k);
                        data[item + 2] = static_cast<uint8_t>(k >> 8);
                    }
                    ASValue v;
                    v.setSwfString(*interned);
                    push(std::move(v));
                }
                at += length + 1;
                break;
            }
            case 1: {
                if (left < 4) {
                    return;
                }
                const uint32_t bits = readU32(data + at);
                float f;
                std::memcpy(&f, &bits, sizeof f);
                pushNumber(f);
                at += 4;
                break;
            }
            case 2: {
                ASValue null;
                null.setObject(nullptr);
                push(std::move(null));
                break;
            }
            case 3:
                push(ASValue());
                break;
            case 4: {
                if (left < 1) {
                    return;
                }
                const int32_t n = data[at++];
                const ASValue* slot = registerSlot(n);
                if (slot == nullptr) {
                    if (mode_ == ActionInterpreter::kGlobalRegisters) {
                        logError("push register[%d] -- register out of bounds!\n", n);
                    }
                    push(ASValue());
                } else {
                    push(*slot);
                }
                break;
            }
            case 5: {
                if (left < 1) {
                    return;
                }
                ASValue v;
                v.setBool(data[at++] != 0);
                push(std::move(v));
                break;
            }
            case 6: {
                if (left < 8) {
                    return;
                }
                // The high word comes first, each word little-endian.
                const uint64_t bits =
                    (static_cast<uint64_t>(readU32(data + at)) << 32) | readU32(data + at + 4);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                pushNumber(d);
                at += 8;
                break;
            }
            case 7: {
                if (left < 4) {
                    return;
                }
                pushNumber(static_cast<int32_t>(readU32(data + at)));
                at += 4;
                break;
            }
            case 8:
                if (left < 1) {
                    return;
                }
                pushPoolEntry(data[at++]);
                break;
            case 9:
                if (left < 2) {
                    return;
                }
                pushPoolEntry(readU16(data + at));
                at += 2;
                break;
            case 10: {
                if (left < 2) {
                    return;
                }
                const int32_t index = readU16(data + at);
                const SwfString* entry = buffer_.poolEntry(index);
                pushPoolEntry(index);
                if (entry == nullptr) {
                    // Only the rewrite makes this type: without its string
                    // the item's length is unknown, so the record ends here.
                    return;
                }
                at += entry->length() + 1;
                break;
            }
            default:
                break;  // unknown types count as one byte
        }
    }
}

inline void Run::pushItems(const uint8_t* data, int32_t at, int32_t end) {
    // Registers, pooled names and numbers are pushed here without a call;
    // the first item of any other kind, or one the record cuts short, and
    // everything after it take the general road. Every item takes two
    // bytes at least, so room for all of them is made once and the values
    // are built in place past the stack's end: nothing else touches the
    // stack until they join it.
    if (at >= end) {
        return;
    }
    if (!stack_.reserveMore((end - at + 1) / 2)) {
        pushRecord(at, end);
        return;
    }
    ASValue* const first = stack_.end();
    ASValue* out = first;
    const bool frameRegisters = mode_ != ActionInterpreter::kGlobalRegisters;
    const ASValue* const registers =
        frameRegisters ? env_->localRegisters.data() : env_->globalRegisters;
    const int32_t registerCount = frameRegisters ? env_->localRegisters.size() : 4;
    while (at < end) {
        const uint8_t type = data[at];
        if (type == 4 && at + 1 < end) {
            // As registerSlot finds it: a call's registers lie at the end of
            // the local-register array, register 0 last.
            const int32_t n = data[at + 1];
            const int32_t index = frameRegisters ? registerCount - 1 - n : n;
            if (index >= 0 && index < registerCount) {
                new (out++) ASValue(registers[index]);
                at += 2;
                continue;
            }
        } else if ((type == 8 && at + 1 < end) || (type == 10 && at + 2 < end)) {
            const int32_t index = type == 8 ? data[at + 1] : readU16(data + at + 1);
            const SwfString* entry = buffer_.poolEntry(index);
            if (entry != nullptr && entry->isInterned()) {
                new (out++) ASValue(ASValue::shared(*entry));
                // A rewritten literal keeps the length of its text.
                at += type == 8 ? 2 : entry->length() + 2;
                continue;
            }
        } else if (type == 7 && at + 4 < end) {
            new (out++) ASValue(ASValue::number(static_cast<int32_t>(readU32(data + at + 1))));
            at += 5;
            continue;
        } else if (type == 6 && at + 8 < end) {
            const uint64_t bits =
                (static_cast<uint64_t>(readU32(data + at + 1)) << 32) | readU32(data + at + 5);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            new (out++) ASValue(ASValue::number(d));
            at += 9;
            continue;
        }
        break;
    }
    stack_.adoptConstructed(static_cast<int32_t>(out - first));
    if (at < end) {
        pushRecord(at, end);
    }
}

void Run::valueAction(uint8_t code) {
    switch (code) {
        case 0x0A: {  // Add
            need(2);
            const double a = top().toNumber();
            binaryNumber(a + second().toNumber());
            break;
        }
        case 0x0B: {  // Subtract
            need(2);
            const double b = top().toNumber();
            binaryNumber(second().toNumber() - b);
            break;
        }
        case 0x0C: {  // Multiply
            need(2);
            const double b = top().toNumber();
            binaryNumber(b * second().toNumber());
            break;
        }
        case 0x0D: {  // Divide
            need(2);
            const double b = top().toNumber();
            binaryNumber(second().toNumber() / b);
            break;
        }
        case 0x0E:  // Equals
        case 0x49:  // Equals2
        case 0x66:  // StrictEquals
            need(2);
            binaryBool(ASValue::equals(second(), top()));
            break;
        case 0x0F: {  // Less
            need(2);
            const double b = top().toNumber();
            binaryBool(second().toNumber() < b);
            break;
        }
        case 0x10:  // And
            need(2);
            binaryBool(second().toBool() && top().toBool());
            break;
        case 0x11:  // Or
            need(2);
            binaryBool(second().toBool() || top().toBool());
            break;
        case 0x12: {  // Not
            need(1);
            const bool v = top().toBool();
            top().setBool(!v);
            break;
        }
        case 0x13:  // StringEquals
            need(2);
            binaryBool(std::strcmp(second().getString(), top().getString()) == 0);
            break;
        case 0x14: {  // StringLength
            need(1);
            const SwfString* text = top().stringValue();
            top().setNumber(text != nullptr ? text->codePointCount() : 0);
            break;
        }
        case 0x15: {  // StringExtract: byte indexes, one-based
            need(3);
            int32_t count = top().toInt();
            const int32_t index = second().toInt();
            const SwfString text(third().getString());
            const int32_t length = text.length();
            const int64_t start64 = int64_t{index} - 1;
            const int32_t start = start64 < 0        ? 0
                                  : start64 > length ? length
                                                     : static_cast<int32_t>(start64);
            if (count > length - start) {
                count = length - start;
            }
            if (count < 0) {
                count = 0;
            }
            const SwfString piece(text.c_str() + start, count);
            pop(2);
            top().setSwfString(piece);
            break;
        }
        case 0x17:  // Pop
            if (!stack_.empty()) {
                pop(1);
            }
            break;
        case 0x18: {  // ToInteger
            need(1);
            top().setNumber(toInt32(std::floor(top().toNumber())));
            break;
        }
        case 0x21: {  // StringAdd
            need(2);
            SwfString joined(second().getString());
            const char* tail = top().getString();
            joined.append(tail, static_cast<int32_t>(std::strlen(tail)));
            second().setSwfString(joined);
            pop(1);
            break;
        }
        case 0x29:  // StringLess
            need(2);
            binaryBool(std::strcmp(second().getString(), top().getString()) < 0);
            break;
        case 0x30: {  // RandomNumber
            need(1);
            const int32_t limit = top().toInt();
            const uint32_t modulus = limit < 1 ? 1u : static_cast<uint32_t>(limit);
            top().setNumber(nextRandom() % modulus);
            break;
        }
        case 0x32: {  // CharToAscii
            need(1);
            const SwfString text = top().toString();
            top().setNumber(static_cast<int8_t>(text.c_str()[0]));
            break;
        }
        case 0x33: {  // AsciiToChar
            need(1);
            const char text[2] = {static_cast<char>(static_cast<uint32_t>(top().toInt()) & 0xFF),
                                  0};
            top().setString(text);
            break;
        }
        case 0x34: {  // GetTime
            PlayerContext* context = env_->context();
            pushNumber(
                static_cast<double>(clockMilliseconds() - (context ? context->startTime() : 0)));
            break;
        }
        case 0x3F: {  // Modulo
            need(2);
            const double divisor = top().toNumber();
            const double dividend = second().toNumber();
            pop(2);
            if (divisor == 0) {
                push(ASValue());
            } else {
                pushNumber(std::fmod(dividend, divisor));
            }
            break;
        }
        case 0x44: {  // TypeOf
            need(1);
            top().setString(top().typeOfName());  // null (a bound method) is ""
            break;
        }
        case 0x47: {  // Add2
            need(2);
            if (second().isString() || top().isString()) {
                // A string operand is read in place: copying it as a string
                // would hash its whole text, and a script that doubles a
                // string would hash hundreds of megabytes a step.
                SwfString headText;
                SwfString tailText;
                const SwfString& head = textOf(second(), headText);
                const SwfString& tail = textOf(top(), tailText);
                SwfString joined;
                if (SwfString::join(head, tail, joined)) {
                    second().takeSwfString(joined);
                } else if (!second().isString()) {
                    // Refused as too long: the result is the head's text,
                    // which a string operand already holds.
                    second().setSwfString(head);
                }
                pop(1);
            } else {
                const double a = top().toNumber();
                binaryNumber(a + second().toNumber());
            }
            break;
        }
        case 0x48:  // Less2
            need(2);
            if (second().isString()) {
                binaryBool(std::strcmp(second().getString(), top().getString()) < 0);
            } else {
                const double b = top().toNumber();
                binaryBool(second().toNumber() < b);
            }
            break;
        case 0x4A: {  // ToNumber
            need(1);
            top().setNumber(top().toNumber());
            break;
        }
        case 0x4B: {  // ToString
            need(1);
            const SwfString text = top().toString();
            top().setSwfString(text);
            break;
        }
        case 0x4C: {  // PushDuplicate
            need(1);
            ASValue copy = top();
            push(std::move(copy));
            break;
        }
        case 0x4D: {  // StackSwap
            need(2);
            const ASValue t = top();
            top() = second();
            second() = t;
            break;
        }
        case 0x50:  // Increment
            need(1);
            top().setNumber(top().toNumber() + 1);
            break;
        case 0x51:  // Decrement
            need(1);
            top().setNumber(top().toNumber() - 1);
            break;
        case 0x60:
        case 0x61:
        case 0x62:
        case 0x63:
        case 0x64: {  // BitAnd, BitOr, BitXor, BitLShift, BitRShift
            need(2);
            const int32_t operand = top().toInt();
            const int32_t value = toInt32(second().toNumber());
            int32_t r = 0;
            switch (code) {
                case 0x60:
                    r = value & operand;
                    break;
                case 0x61:
                    r = value | operand;
                    break;
                case 0x62:
                    r = value ^ operand;
                    break;
                case 0x63:
                    r = static_cast<int32_t>(static_cast<uint32_t>(value) << (operand & 31));
                    break;
                default:
                    r = value >> (operand & 31);
                    break;
            }
            binaryNumber(r);
            break;
        }
        case 0x65: {  // BitURShift
            need(2);
            const int32_t operand = top().toInt();
            const uint32_t value = toUInt32(second().toNumber());
            binaryNumber(value >> (operand & 31));
            break;
        }
        case 0x67:  // Greater
            need(2);
            if (second().isString()) {
                binaryBool(std::strcmp(second().getString(), top().getString()) > 0);
            } else {
                const double a = second().toNumber();
                binaryBool(a > top().toNumber());
            }
            break;
        case 0x68:  // StringGreater
            need(2);
            binaryBool(std::strcmp(second().getString(), top().getString()) > 0);
            break;
        case 0x26: {  // Trace
            need(1);
            const SwfString text = top().toString();
            logTrace(text.c_str());
            pop(1);
            break;
        }
        default:
            break;
    }
}

// What each code below 0x80 does: 1 a value action of this loop, 2 not
// carried out (logged), 0 ignored.
constexpr uint8_t kValue = 1;
constexpr uint8_t kTodo = 2;

static uint8_t shortCodeKind(uint8_t code) {
    switch (code) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x17:
        case 0x18:
        case 0x21:
        case 0x26:
        case 0x29:
        case 0x30:
        case 0x32:
        case 0x33:
        case 0x34:
        case 0x3F:
        case 0x44:
        case 0x47:
        case 0x48:
        case 0x49:
        case 0x4A:
        case 0x4B:
        case 0x4C:
        case 0x4D:
        case 0x50:
        case 0x51:
        case 0x60:
        case 0x61:
        case 0x62:
        case 0x63:
        case 0x64:
        case 0x65:
        case 0x66:
        case 0x67:
        case 0x68:
            return kValue;
        // Actions the runtime does not carry out.
        case 0x08:
        case 0x2A:
        case 0x2C:
        case 0x31:
        case 0x35:
        case 0x37:
        case 0x45:
            return kTodo;
        default:
            return 0;
    }
}

bool Run::step(int32_t pc, int32_t* nextPc, int32_t stopPc) {
    pc_ = pc;
    const uint8_t* data = buffer_.data();
    const int32_t size = buffer_.size();
    const uint8_t code = data[pc];
    if (code == 0x00) {
        return false;
    }
    if (code < 0x80) {
        *nextPc = pc + 1;
        const uint8_t kind = shortCodeKind(code);
        if (kind == kValue) {
            valueAction(code);
        } else if (kind == kTodo) {
            logError("todo opcode: %02X\n", code);
        } else if (!objectAction(code)) {
            clipAction(code);
        }
        return true;
    }
    if (int64_t{pc} + 3 > size) {
        return false;
    }
    const int32_t length = readU16(data + pc + 1);
    const int64_t next = int64_t{pc} + 3 + length;
    if (next > size) {
        return false;  // the record runs past the buffer
    }
    *nextPc = static_cast<int32_t>(next);
    const int32_t operands = pc + 3;
    switch (code) {
        case 0x87: {  // StoreRegister
            const int32_t n = length >= 1 ? data[operands] : 0;
            need(1);
            ASValue* slot = registerSlot(n);
            if (slot) {
                *slot = top();
            } else if (mode_ == ActionInterpreter::kGlobalRegisters) {
                logError("store_register[%d] -- register out of bounds!", n);
            }
            break;
        }
        case 0x88:  // ConstantPool
            if (PlayerContext* context = env_->context()) {
                buffer_.processDeclDict(pc, *nextPc, context);
            }
            break;
        case 0x8A:  // WaitForFrame: every frame counts as loaded
            break;
        case 0x8D:  // WaitForFrame2
            if (!stack_.empty()) {
                pop(1);
            }
            break;
        case 0x94: {  // With
            const int32_t blockSize = length >= 2 ? readU16(data + operands) : 0;
            need(1);
            if (withStack.size() < ActionInterpreter::kMaxWithDepth) {
                WithStackEntry entry;
                entry.object = top().getObject();
                entry.blockEnd = *nextPc + blockSize;
                withStack.push_back(entry);
            }
            pop(1);
            break;
        }
        case 0x96:  // Push
            pushRecord(operands, *nextPc);
            break;
        case 0x99:  // Jump
            if (length >= 2) {
                *nextPc += static_cast<int16_t>(readU16(data + operands));
            }
            break;
        case 0x9D: {  // If
            need(1);
            const bool condition = top().toBool();
            pop(1);
            if (condition && length >= 2) {
                *nextPc += static_cast<int16_t>(readU16(data + operands));
                if (*nextPc > stopPc) {
                    logError("branch to offset %d -- this section only runs to %d\n", *nextPc,
                             stopPc);
                }
            }
            break;
        }
        case 0x8E:  // DefineFunction2
        case 0x9B:  // DefineFunction
            defineFunction(code, pc, nextPc);
            break;
        case 0x81:
        case 0x83:
        case 0x8B:
        case 0x8C:
        case 0x9A:
        case 0x9E:
        case 0x9F:
            clipRecord(code, operands, length);
            break;
        default:
            break;  // ignored, its length skipped (Try blocks run in sequence)
    }
    return true;
}

// The target of a Jump or If record too short to hold its offset.
constexpr int32_t kNoBranch = INT32_MIN;

DecodedAction Run::decodeRecord(int32_t pc) {
    DecodedAction d;
    const uint8_t* data = buffer_.data();
    const int32_t size = buffer_.size();
    if (int64_t{pc} + 3 > size) {
        d.next = -1;
        return d;
    }
    const int32_t length = readU16(data + pc + 1);
    const int64_t next = int64_t{pc} + 3 + length;
    if (next > size) {
        d.next = -1;  // the record runs past the buffer
        return d;
    }
    d.next = static_cast<int32_t>(next);
    const uint8_t code = data[pc];
    if (code == 0x87) {
        d.target = length >= 1 ? data[pc + 3] : 0;
    } else if ((code == 0x99 || code == 0x9D) && length >= 2) {
        d.target = d.next + static_cast<int16_t>(readU16(data + pc + 3));
    } else {
        d.target = kNoBranch;  // a branch without its offset goes on
    }
    return d;
}

bool Run::run(int32_t pc, int32_t stopPc, ASValue* result) {
    // The actions a loop spends its time in are carried out here, numbers
    // without a call; every other action, and every operand of another
    // kind, takes the general road of step(). Each handler ends in a jump
    // of its own to the next one (the indirect jump after Push learns what
    // follows a Push), and record headers are read once per block: the
    // table of decoded headers lives with the bytes.
    // The handler of each action code, found with one load from the code:
    // the table of handlers by code is written out here as a table of
    // labels (KQ_AS2_HANDLER picks each code's label).
#define KQ_AS2_HANDLER(c)                            \
    ((c) == 0x3E                  ? &&doReturn       \
     : (c) == 0x47 || (c) == 0x0A ? &&add            \
     : (c) == 0x0B                ? &&subtract       \
     : (c) == 0x0C                ? &&multiply       \
     : (c) == 0x3F                ? &&modulo         \
     : (c) == 0x48 || (c) == 0x0F ? &&less           \
     : (c) == 0x12                ? &&doNot          \
     : (c) == 0x50 || (c) == 0x51 ? &&increment      \
     : (c) == 0x17                ? &&doPop          \
     : (c) == 0x4E                ? &&getMemberOp    \
     : (c) == 0x4F                ? &&setMemberOp    \
     : (c) == 0x3D                ? &&callFunctionOp \
     : (c) == 0x52                ? &&callMethodOp   \
     : (c) == 0x96                ? &&doPush         \
     : (c) == 0x87                ? &&storeRegister  \
     : (c) == 0x99                ? &&jump           \
     : (c) == 0x9D                ? &&doIf           \
                                  : &&general)
#define KQ_AS2_HANDLERS16(b)                                                       \
    KQ_AS2_HANDLER(b + 0x0), KQ_AS2_HANDLER(b + 0x1), KQ_AS2_HANDLER(b + 0x2),     \
        KQ_AS2_HANDLER(b + 0x3), KQ_AS2_HANDLER(b + 0x4), KQ_AS2_HANDLER(b + 0x5), \
        KQ_AS2_HANDLER(b + 0x6), KQ_AS2_HANDLER(b + 0x7), KQ_AS2_HANDLER(b + 0x8), \
        KQ_AS2_HANDLER(b + 0x9), KQ_AS2_HANDLER(b + 0xA), KQ_AS2_HANDLER(b + 0xB), \
        KQ_AS2_HANDLER(b + 0xC), KQ_AS2_HANDLER(b + 0xD), KQ_AS2_HANDLER(b + 0xE), \
        KQ_AS2_HANDLER(b + 0xF)
    static void* const kHandlerOf[256] = {
        KQ_AS2_HANDLERS16(0x00), KQ_AS2_HANDLERS16(0x10), KQ_AS2_HANDLERS16(0x20),
        KQ_AS2_HANDLERS16(0x30), KQ_AS2_HANDLERS16(0x40), KQ_AS2_HANDLERS16(0x50),
        KQ_AS2_HANDLERS16(0x60), KQ_AS2_HANDLERS16(0x70), KQ_AS2_HANDLERS16(0x80),
        KQ_AS2_HANDLERS16(0x90), KQ_AS2_HANDLERS16(0xA0), KQ_AS2_HANDLERS16(0xB0),
        KQ_AS2_HANDLERS16(0xC0), KQ_AS2_HANDLERS16(0xD0), KQ_AS2_HANDLERS16(0xE0),
        KQ_AS2_HANDLERS16(0xF0),
    };
#undef KQ_AS2_HANDLERS16
#undef KQ_AS2_HANDLER
    // The bytes, their size and the table of decoded headers live in
    // locals: the next handler is found from a register, not through the
    // buffer's record. Only an action that may run code of its own (a
    // getter, a call, valueOf, a native) can move or grow the bytes: each
    // of those reloads the three after it.
    const uint8_t* data = buffer_.data();
    int32_t size = buffer_.size();
    DecodedAction* table = buffer_.decodedActions();
    uint8_t code;
    int32_t nextPc;
    int32_t depth;
    DecodedAction decoded;

    // Below `guard` (and at 0 or above) a position needs none of the checks
    // of the next action: it is before stopPc, inside the bytes and inside
    // the innermost with block. Made again whenever one of the three moves.
    int32_t guard = 0;
    const int32_t stackLimit = stackLimit_;
#define KQ_AS2_GUARD()                                                 \
    do {                                                               \
        guard = stopPc < size ? stopPc : size;                         \
        if (!withStack.empty() && withStack.back().blockEnd < guard) { \
            guard = withStack.back().blockEnd;                         \
        }                                                              \
        if (guard < 0) {                                               \
            guard = 0;                                                 \
        }                                                              \
    } while (0)

#define KQ_AS2_RELOAD()                   \
    do {                                  \
        data = buffer_.data();            \
        size = buffer_.size();            \
        table = buffer_.decodedActions(); \
        KQ_AS2_GUARD();                   \
    } while (0)

#define KQ_AS2_RECORD()                                         \
    do {                                                        \
        if (table != nullptr) {                                 \
            DecodedAction& entry = table[pc];                   \
            if (entry.next <= 0) {                              \
                entry = decodeRecord(pc);                       \
            }                                                   \
            decoded = entry;                                    \
        } else {                                                \
            decoded = decodeRecord(pc);                         \
        }                                                       \
        if (decoded.next < 0) {                                 \
            return false; /* the record runs past the buffer */ \
        }                                                       \
        nextPc = decoded.next;                                  \
    } while (0)

    // The member reads and writes remember their answer by the action's pc
    // (pc_): only the handlers that reach them set it.
#define KQ_AS2_NEXT()                                                       \
    do {                                                                    \
        pc = nextPc;                                                        \
        if (static_cast<uint32_t>(pc) >= static_cast<uint32_t>(guard)) {    \
            if (pc >= stopPc) {                                             \
                return true;                                                \
            }                                                               \
            while (!withStack.empty() && pc >= withStack.back().blockEnd) { \
                withStack.pop_back();                                       \
            }                                                               \
            /* A branch may leave the buffer: reading stops there. */       \
            if (pc < 0 || pc >= size) {                                     \
                return true;                                                \
            }                                                               \
            KQ_AS2_GUARD();                                                 \
        }                                                                   \
        depth = stack_.size();                                              \
        if (++gSteps > gStepBudget || depth > stackLimit) {                 \
            if (depth > stackLimit) {                                       \
                abandonForStack();                                          \
            }                                                               \
            return true;                                                    \
        }                                                                   \
        code = data[pc];                                                    \
        nextPc = pc + 1;                                                    \
        goto* kHandlerOf[code];                                             \
    } while (0)

    // The first action is checked as every later one.
    nextPc = pc;
    KQ_AS2_NEXT();

general:
    if (!step(pc, &nextPc, stopPc)) {
        return false;
    }
    KQ_AS2_RELOAD();
    KQ_AS2_NEXT();

doReturn:
    // The returned value leaves the stack: moved, not copied.
    if (stack_.empty()) {
        if (result) {
            *result = ASValue();
        }
        return true;
    }
    if (result) {
        *result = std::move(stack_.back());
    }
    popTop();
    return true;

add:
    if (depth >= 2 && top().isNumber() && second().isNumber()) {
        second().setNumber(top().getNumber() + second().getNumber());
        popTop();
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

subtract:
    if (depth >= 2 && top().isNumber() && second().isNumber()) {
        second().setNumber(second().getNumber() - top().getNumber());
        popTop();
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

multiply:
    if (depth >= 2 && top().isNumber() && second().isNumber()) {
        second().setNumber(top().getNumber() * second().getNumber());
        popTop();
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

modulo:
    if (depth >= 2 && top().isNumber() && second().isNumber() && top().getNumber() != 0) {
        // The result is a fresh value (no member flags), as the general
        // road pushes it; a number holds nothing to release.
        second().setNumber(numberRemainder(second().getNumber(), top().getNumber()));
        second().setFlags(0);
        popTop();
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

less:
    if (depth >= 2 && top().isNumber() && second().isNumber()) {
        second().setBool(second().getNumber() < top().getNumber());
        popTop();
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

doNot:
    if (depth >= 1) {
        const bool v = top().toBool();
        top().setBool(!v);
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

increment:
    if (depth >= 1 && top().isNumber()) {
        top().setNumber(top().getNumber() + (code == 0x50 ? 1 : -1));
    } else {
        valueAction(code);
        KQ_AS2_RELOAD();
    }
    KQ_AS2_NEXT();

doPop:
    if (depth > 0) {
        popTop();
    }
    KQ_AS2_NEXT();

getMemberOp:
    pc_ = pc;
    getMember();
    KQ_AS2_RELOAD();
    KQ_AS2_NEXT();

setMemberOp:
    pc_ = pc;
    setMember();
    KQ_AS2_RELOAD();
    KQ_AS2_NEXT();

callFunctionOp:
    pc_ = pc;
    callFunction();
    KQ_AS2_RELOAD();
    KQ_AS2_NEXT();

callMethodOp:
    pc_ = pc;
    callMethod();
    KQ_AS2_RELOAD();
    KQ_AS2_NEXT();

doPush:
    KQ_AS2_RECORD();
    pushItems(data, pc + 3, nextPc);
    KQ_AS2_NEXT();

storeRegister:
    KQ_AS2_RECORD();
    need(1);
    if (ASValue* slot = registerSlot(decoded.target)) {
        *slot = top();
    } else if (mode_ == ActionInterpreter::kGlobalRegisters) {
        logError("store_register[%d] -- register out of bounds!", decoded.target);
    }
    KQ_AS2_NEXT();

jump:
    KQ_AS2_RECORD();
    if (decoded.target != kNoBranch) {
        nextPc = decoded.target;
    }
    KQ_AS2_NEXT();

doIf : {
    KQ_AS2_RECORD();
    need(1);
    const bool condition = top().toBool();
    popTop();
    if (condition && decoded.target != kNoBranch) {
        nextPc = decoded.target;
        if (nextPc > stopPc) {
            logError("branch to offset %d -- this section only runs to %d\n", nextPc, stopPc);
        }
    }
    KQ_AS2_NEXT();
}
#undef KQ_AS2_NEXT
#undef KQ_AS2_RECORD
#undef KQ_AS2_RELOAD
#undef KQ_AS2_GUARD
}

}  // namespace interpreter

void ActionInterpreter::setStepBudget(int64_t steps) {
    // A budget set inside a run counts from the next step.
    gStepBudget = steps > 0 ? steps : kScriptStepBudget;
    gSteps = 0;
}

namespace {

// Whether this thread's outermost run has been moved to its large stack.
thread_local bool tOnLargeStack = false;

}  // namespace

void ActionInterpreter::execute(ActionBuffer& buffer, ASEnvironment* environment, int32_t startPc,
                                int32_t byteCount, ASValue* result,
                                const SwfArray<WithStackEntry>& withStack, RegisterMode mode) {
    // A nested call takes over a kilobyte of native stack: on a 64 KiB thread
    // (the update thread of update mode 3) a script got 26 of the calls the
    // main thread gives it. The outermost run goes to the thread's large
    // stack, as AS3's and the driver's calls do, so that both give
    // kMaxCallDepth; a thread with the room runs it where it is.
    if (gRunDepth == 0 && !tOnLargeStack) {
        struct Call {
            ActionBuffer& buffer;
            ASEnvironment* environment;
            int32_t startPc;
            int32_t byteCount;
            ASValue* result;
            const SwfArray<WithStackEntry>& withStack;
            RegisterMode mode;
        } call{buffer, environment, startPc, byteCount, result, withStack, mode};
        tOnLargeStack = true;
        platform::CallWithLargeStack(
            [](void* c) noexcept {
                const Call& a = *static_cast<const Call*>(c);
                execute(a.buffer, a.environment, a.startPc, a.byteCount, a.result, a.withStack,
                        a.mode);
            },
            &call);
        tOnLargeStack = false;
        return;
    }
    // The run keeps its own references: the block and the starting target
    // stay alive whatever the actions destroy.
    ActionBuffer hold(buffer);
    RefPtr<Character> startingTarget(environment->getTarget());
    interpreter::Run run(hold, environment, mode, startingTarget.get());
    if (!withStack.empty()) {
        run.withStack = withStack;
    }
    const bool outermost = gRunDepth == 0;
    const int32_t startDepth = environment->stack.size();
    if (outermost && FrameSteps::spent()) {
        // The entry points that can carry a run to the next frame do so
        // before they get here; what reaches this waits for no one.
        FrameSteps::skip();
        return;
    }
    if (outermost) {
        gSteps = 0;
        gStackOverflowed = false;
        gOuterStack = &environment->stack;
        gOuterStackLimit = stackLimitFrom(startDepth);
    }
    // A nested run on another environment's stack bounds that stack from
    // where it starts.
    run.setStackLimit(&environment->stack == gOuterStack ? gOuterStackLimit
                                                         : stackLimitFrom(startDepth));
    // Nested runs (function calls) share the outermost run's budget.
    struct Depth {
        Depth() { ++gRunDepth; }
        ~Depth() {
            if (--gRunDepth == 0) {
                gOuterStack = nullptr;
            }
        }
    } depth;
    const int64_t stop64 = int64_t{startPc} + (byteCount > 0 ? byteCount : 0);
    const int32_t stopPc = stop64 > INT32_MAX ? INT32_MAX : static_cast<int32_t>(stop64);
    const bool ranToEnd = run.run(startPc, stopPc, result);
    if (outermost) {
        if (FrameSteps::charge(std::min(gSteps, gStepBudget + 1))) {
            FrameSteps::spentBy(scriptMovieName(startingTarget.get(), environment->context()));
        }
    }
    if (outermost && gSteps > gStepBudget) {
        countAbandonedRun();
        if (gStackOverflowed) {
            logError(
                "%s%s' pushed more than %d values: the rest of its run "
                "is abandoned\n",
                kAbandonedRunLine, scriptMovieName(startingTarget.get(), environment->context()),
                kMaxScriptStackValues);
        } else {
            logError(
                "%s%s' ran past %lld steps: the rest of its run is "
                "abandoned\n",
                kAbandonedRunLine, scriptMovieName(startingTarget.get(), environment->context()),
                static_cast<long long>(gStepBudget));
        }
        // What the abandoned run left on the stack is no caller's operand.
        if (environment->stack.size() > startDepth) {
            environment->stack.truncate(startDepth);
        }
    }
    if (!ranToEnd) {
        return;  // END keeps the target the actions set
    }
    if (environment->getTarget() != startingTarget.get()) {
        environment->setTarget(startingTarget.get());
    }
}

void ActionBuffer::execute(ASEnvironment* environment) {
    const SwfArray<WithStackEntry> noWith;
    ActionInterpreter::execute(*this, environment, 0, size(), nullptr, noWith,
                               ActionInterpreter::kGlobalRegisters);
}

}  // namespace swf
