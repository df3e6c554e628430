#include "fixed_string128.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// The pools take a lock although names are made on the main thread: loading
// threads may intern names the first time a table is read there, and a torn
// map would be far worse than an uncontended lock on a path that runs once
// per name.
std::mutex& PoolLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::pair<uint64_t, uint64_t>, std::string>& Pool128() {
    static auto* pool = new std::map<std::pair<uint64_t, uint64_t>, std::string>();
    return *pool;
}

std::map<uint64_t, std::string>& ScriptVarPool() {
    static auto* pool = new std::map<uint64_t, std::string>();
    return *pool;
}

// Settings are read by name every frame, so the same names are made over and
// over: each thread remembers the values it has seen in the pool, with their
// pooled text, and skips the lock and the look-up for them. The pool never
// lets a value go nor changes its text, so a remembered slot stays true.
struct InternedSlot {
    uint64_t first = 0;
    uint64_t second = 0;
    const char* text = nullptr;
};
constexpr size_t kInternedSlots = 256;
thread_local InternedSlot tInterned[kInternedSlots];

InternedSlot& SlotFor(uint64_t first, uint64_t second) {
    return tInterned[(first ^ (second >> 7)) & (kInternedSlots - 1)];
}

}  // namespace

namespace {

// A byte's part of a hash step.
inline uint64_t StepTerm(char c) {
    uint64_t k =
        static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(c))) + 0x9E3779B9ull;
    // Each step waits on the one before, so the byte's part is summed
    // first, off that chain: the compiler would otherwise add it to the
    // shifted halves one term at a time, a step one addition longer.
    // The empty statement only hides k's origin; the value is the same.
#if defined(__GNUC__)
    __asm__("" : "+r"(k));
#endif
    return k;
}

inline uint64_t Step(uint64_t h, uint64_t k) {
    return h ^ (((h << 6) + (h >> 2)) + k);
}

}  // namespace

uint64_t HashNameStep(const char* text, uint64_t seed) {
    uint64_t h = seed;
    if (text == nullptr) {
        return h;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        h = Step(h, StepTerm(*p));
    }
    return h;
}

namespace {

// Both halves of a 128-bit name in one pass: each chain waits on its own
// previous step only, so the two run side by side in the time of one.
void HashNameHalves(const char* text, uint64_t& first, uint64_t& second) {
    uint64_t a = 0;
    uint64_t b = 4;
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; ++p) {
            const uint64_t k = StepTerm(*p);
            a = Step(a, k);
            b = Step(b, k);
        }
    }
    first = a;
    second = b;
}

}  // namespace

FixedString128::FixedString128(const char* text) {
    HashNameHalves(text, mFirst, mSecond);
    InternedSlot& slot = SlotFor(mFirst, mSecond);
    if (slot.text != nullptr && slot.first == mFirst && slot.second == mSecond) {
        return;
    }
    std::lock_guard<std::mutex> guard(PoolLock());
    // A value already present keeps the text it was first made from; the
    // text is only copied for a new value.
    const auto placed =
        Pool128().try_emplace(std::make_pair(mFirst, mSecond), text != nullptr ? text : "");
    slot = InternedSlot{mFirst, mSecond, placed.first->second.c_str()};
}

FixedString128 FixedString128::FromHalves(uint64_t first, uint64_t second) {
    FixedString128 value;
    value.mFirst = first;
    value.mSecond = second;
    return value;
}

const char* FixedString128::c_str() const {
    InternedSlot& slot = SlotFor(mFirst, mSecond);
    if (slot.text != nullptr && slot.first == mFirst && slot.second == mSecond) {
        return slot.text;
    }
    std::lock_guard<std::mutex> guard(PoolLock());
    auto found = Pool128().find(std::make_pair(mFirst, mSecond));
    if (found != Pool128().end()) {
        slot = InternedSlot{mFirst, mSecond, found->second.c_str()};
        return found->second.c_str();
    }
    return mFirst != 0 ? "FixedString not cached in pool" : "FixedString is empty";
}

ScriptVarName::ScriptVarName(const char* text) : mValue(HashNameStep(text, 0)) {
    std::lock_guard<std::mutex> guard(PoolLock());
    ScriptVarPool().try_emplace(mValue, text != nullptr ? text : "");
}

const char* ScriptVarName::c_str() const {
    std::lock_guard<std::mutex> guard(PoolLock());
    auto found = ScriptVarPool().find(mValue);
    return found != ScriptVarPool().end() ? found->second.c_str() : nullptr;
}
