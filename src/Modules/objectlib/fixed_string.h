// The game's interned identifier: a name hashed once into 64 bits and from
// then on stored, copied and compared as that value. The text is pooled only
// so that a name can be shown again; equality never consults the pool.
#pragma once

#include <cstdint>
#include <string>

class FixedString {
public:
    FixedString() = default;
    // Hashes the text (null counts as empty) and pools it when its value is new.
    explicit FixedString(const char* text);
    explicit FixedString(const std::string& text) : FixedString(text.c_str()) {}
    // A value made without touching the pool (tables of known values, tests).
    static FixedString FromValue(uint64_t value);
    // The hash alone, for callers that only compare.
    static uint64_t Hash(const char* text);

    uint64_t Value() const { return mValue; }
    bool IsEmpty() const { return mValue == 0; }
    // The first text pooled for the value; a fixed message when none was.
    const std::string& c_str() const;

    friend bool operator==(FixedString a, FixedString b) { return a.mValue == b.mValue; }
    friend bool operator!=(FixedString a, FixedString b) { return a.mValue != b.mValue; }
    friend bool operator<(FixedString a, FixedString b) { return a.mValue < b.mValue; }

private:
    uint64_t mValue = 0;
};
