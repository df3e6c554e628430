// Names hashed once into fixed-size identifiers and compared as integers from
// then on. The texts are kept in pools only so that messages can show them;
// comparisons never consult the pools.
#pragma once

#include <cstdint>
#include <string>

// The hash step shared by every interned name: each byte enters as a signed
// 8-bit value widened to 64 bits, so bytes from 0x80 on add negative values.
uint64_t HashNameStep(const char* text, uint64_t seed);

// A 128-bit name: the hash step over the text from 0 and from 4. Plain data;
// callers keep frequently used names in function-level statics.
class FixedString128 {
public:
    FixedString128() = default;
    // Hashes the text (null counts as empty) and interns it.
    explicit FixedString128(const char* text);
    explicit FixedString128(const std::string& text) : FixedString128(text.c_str()) {}
    // Makes a value without touching the pool (tests, tables of known values).
    static FixedString128 FromHalves(uint64_t first, uint64_t second);

    uint64_t First() const { return mFirst; }
    uint64_t Second() const { return mSecond; }
    // The pooled text, or a fixed message when the value is not pooled.
    const char* c_str() const;

    friend bool operator==(const FixedString128& a, const FixedString128& b) {
        return a.mFirst == b.mFirst && a.mSecond == b.mSecond;
    }
    friend bool operator!=(const FixedString128& a, const FixedString128& b) { return !(a == b); }
    friend bool operator<(const FixedString128& a, const FixedString128& b) {
        return a.mFirst != b.mFirst ? a.mFirst < b.mFirst : a.mSecond < b.mSecond;
    }

private:
    uint64_t mFirst = 0;
    uint64_t mSecond = 4;
};

// A behaviour-graph variable name: the hash step from 0, with a pool of its own.
class ScriptVarName {
public:
    ScriptVarName() = default;
    explicit ScriptVarName(const char* text);

    uint64_t Value() const { return mValue; }
    // The pooled text; null when the value was never made from a text.
    const char* c_str() const;

    friend bool operator==(const ScriptVarName& a, const ScriptVarName& b) {
        return a.mValue == b.mValue;
    }
    friend bool operator<(const ScriptVarName& a, const ScriptVarName& b) {
        return a.mValue < b.mValue;
    }

private:
    uint64_t mValue = 0;
};
