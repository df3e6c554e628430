// The runtime string: UTF-8 text of up to 14 bytes held inline, longer text
// on the heap in capacities of multiples of 16, with a cached hash that
// ignores ASCII case (AS2 member names are case-insensitive).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "ui/script/containers.h"

namespace swf {

class SwfString {
public:
    static constexpr uint32_t kHashMask = 0x7FFFFF;  // bits 0-22; all set: not computed
    static constexpr uint32_t kInterned = 1u << 23;
    static constexpr uint32_t kOwnsBuffer = 1u << 24;
    // What is known of a heap text, forgotten whenever it changes: every
    // byte is ASCII (1 to 127), so it has as many code points as bytes; or
    // its code-point count is in the record.
    static constexpr uint32_t kAsciiText = 1u << 25;
    static constexpr uint32_t kCountKnown = 1u << 26;
    static constexpr int32_t kMaxInline = 14;
    // The longest text a string holds. A script that doubles a string in a
    // loop reaches it in two dozen steps; an operation whose result would be
    // longer is refused with a log line and leaves the string unchanged, so
    // lengths never wrap and a runaway script cannot take the device's memory.
    static constexpr int32_t kMaxLength = 256 * 1024 * 1024;
    // The bytes all strings alive may hold in their own buffers together
    // with the script objects (ui/script/script_memory.h), a runtime setting
    // the host derives from the device's memory (64 MiB unless set). A
    // script's join or append that would take them past it is refused as a
    // too long text is: a few steps doubling a string and keeping each copy
    // in a variable would otherwise hold gigabytes. Texts
    // under kTotalCheckFloor are never refused for it, so that the names and
    // labels a movie works with go on whatever a script holds.
    static constexpr int64_t kDefaultTotalBytes = int64_t{64} << 20;
    static constexpr int64_t kTotalCheckFloor = int64_t{64} << 10;
    static void setTotalBudget(int64_t bytes);
    static int64_t totalBudget();
    static int64_t bytesHeld();

    // Strings are made and dropped all the time (an event's type, a name
    // looked up): the inline form is built here without a call.
    SwfString() : flags_(kHashMask | kOwnsBuffer) {
        std::memset(inline_, 0, sizeof(heap_));
        inline_[0] = 1;
    }
    SwfString(const char* text)  // NOLINT: text converts implicitly
        : SwfString(text, text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0) {}
    SwfString(const char* text, int32_t length) : SwfString() {
        if (text != nullptr && length > 0 && length <= kMaxInline) {
            std::memcpy(inline_ + 1, text, static_cast<size_t>(length));
            inline_[0] = static_cast<char>(length + 1);
        } else if (length > 0) {
            assign(text, length);
        }
    }
    SwfString(const SwfString& other);
    SwfString& operator=(const SwfString& other);
    SwfString& operator=(const char* text);
    ~SwfString() {
        if (isHeap() && (flags_ & kOwnsBuffer)) {
            freeHeap();
        }
    }

    int32_t length() const { return (isHeap() ? heap_.size : inline_[0]) - 1; }
    bool empty() const { return length() == 0; }
    const char* c_str() const { return isHeap() ? heap_.buffer : inline_ + 1; }
    // The text to write into: what was known of it is forgotten.
    char* data() {
        forgetText();
        return isHeap() ? heap_.buffer : inline_ + 1;
    }
    bool isHeap() const { return static_cast<uint8_t>(inline_[0]) == 0xFF; }
    // Heap capacity in bytes (0 in the inline form).
    int32_t capacity() const { return isHeap() ? heap_.capacity : 0; }

    uint32_t flags() const { return flags_; }
    bool isInterned() const { return (flags_ & kInterned) != 0; }
    void setInterned(bool interned);

    // Builds an interned record in memory that someone else owns (a name
    // pool's arena): the interned flag set, the hash not yet computed. Text
    // of up to kMaxInline bytes lives in the record; longer text is copied
    // to `textStorage` (length + 1 bytes, also not owned) and the record
    // points at it. Such a record is never changed and never destroyed.
    static SwfString* placeInterned(void* record, char* textStorage, const char* text,
                                    int32_t length);

    // The case-folded hash, computed and cached on first use.
    uint32_t hash() const {
        const uint32_t h = flags_ & kHashMask;
        return h != kHashMask ? h : computeHash();
    }
    // The hash of bytes without a string record.
    static uint32_t hashBytes(const char* bytes, int32_t length);

    // Sets the length; characters up to the smaller length survive and a NUL
    // ends the text. Does not touch the flags. False (logged, the string
    // unchanged) for a length above kMaxLength.
    bool resize(int64_t length);
    void assign(const char* text, int32_t length);
    void append(const char* text, int32_t length);
    void appendCodePoint(uint32_t cp);
    // Each 16-bit unit is encoded on its own, so a surrogate pair becomes two
    // 3-byte sequences. `units` ends with a 0 unit.
    void setFromUtf16(const uint16_t* units);
    // Code points above U+FFFF become surrogate pairs; the array ends where
    // the text does.
    void toUtf16Array(SwfArray<uint16_t>& out) const;
    void toWide(std::wstring& out) const;
    uint32_t codePointAt(int32_t index) const;
    // Code points in the first `byteCount` bytes (stopping at a NUL).
    static int32_t utf8Length(const char* bytes, int32_t byteCount);
    // utf8Length of the whole text. A long text is decoded once: the count
    // is kept until the text changes, and a join of two ASCII texts knows
    // it without decoding.
    int32_t codePointCount() const;
    // `head` then `tail` into `out` (which may be neither); false, logged
    // and with `out` unchanged, when the result would be longer than
    // kMaxLength.
    static bool join(const SwfString& head, const SwfString& tail, SwfString& out);
    // False; true with the refusal logged when a text of `length` bytes is
    // longer than kMaxLength.
    static bool refuseLength(int64_t length);
    // refuseLength, and for a text growing to `length` bytes from `held`,
    // whether the strings together would pass the total budget (logged).
    static bool refuseGrowth(int64_t length, int64_t held);
    // Exchanges the two texts and their flags, buffers and all.
    void swap(SwfString& other);
    SwfString substring(int32_t start, int32_t end) const;
    SwfString toUpper() const;
    SwfString toLower() const;
    void split(char separator, SwfArray<SwfString>& out) const;

    // Names compared here are mostly a few bytes long: those are compared
    // in place, without a call.
    bool operator==(const SwfString& other) const {
        const int32_t n = length();
        if (n != other.length()) {
            return false;
        }
        const char* a = c_str();
        const char* b = other.c_str();
        if (n > 16) {
            return equalLong(a, b, n);
        }
        for (int32_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    bool operator==(const char* text) const;
    // True when both strings are in the inline form and their 16 bytes
    // (length, text and what follows it) are equal: then their texts are
    // equal. False says nothing; the caller compares the texts.
    bool sameInlineBytes(const SwfString& other) const {
        if (isHeap() || other.isHeap()) {
            return false;
        }
        uint64_t a[2];
        uint64_t b[2];
        std::memcpy(a, inline_, sizeof a);
        std::memcpy(b, other.inline_, sizeof b);
        return ((a[0] ^ b[0]) | (a[1] ^ b[1])) == 0;
    }

private:
    static bool equalLong(const char* a, const char* b, int32_t n);
    uint32_t computeHash() const;
    void freeHeap();
    void resetHash() { flags_ = (flags_ & ~kHashMask) | kHashMask; }
    void forgetText() { flags_ &= ~(kAsciiText | kCountKnown); }
    // Every byte ASCII: known for a heap text, looked at for an inline one,
    // and found out (and kept) for a heap text not yet looked at.
    bool isAscii() const;
    // resize for appends, whose capacity grows geometrically.
    bool grow(int64_t length);

    union {
        char inline_[16];  // form byte (length + 1, or 0xFF on the heap), then the text
        struct {
            uint8_t form;
            uint8_t pad[3];
            int32_t size;      // length + 1
            int32_t capacity;  // a multiple of 16
            mutable int32_t codePoints;  // with kCountKnown
            char* buffer;
        } heap_;
    };
    mutable uint32_t flags_;
};

// The runtime's one shared empty string, returned by getters that have
// nothing to return.
const SwfString& sharedEmptyString();

// Counts the releases of interned strings (a name pool cleared, a player's
// pool freed). Whoever remembers an interned string by its address checks
// the count first: a later string may be placed at the same address.
namespace detail {
inline uint32_t gInternedReleases = 0;
}  // namespace detail
inline uint32_t internedStringsReleased() {
    return detail::gInternedReleases;
}
void noteInternedStringsReleased();

// Case-insensitive comparison of two NUL-terminated strings.
int swfStricmp(const char* a, const char* b);

// The next code point of NUL-terminated UTF-8; a NUL, or a NUL inside a
// sequence, returns 0 with the cursor resting on the NUL. Broken sequences
// give 0xFFFD.
uint32_t utf8DecodeNext(const char** cursor);
// Writes 1 to 6 bytes at `position` and advances it; nothing for bit 31.
void utf8_encode(char* buffer, int32_t* position, uint32_t cp);

// 34 (range error) without writing when a pointer is null or the size is 0;
// 34 with an empty destination when the source and its NUL need more than
// `size`; else copies and returns 0.
int swfStrcpy(char* destination, size_t size, const char* source);
int swfStrncpy(char* destination, size_t destinationSize, const char* source, size_t count);

// Key traits for SwfHash: case-folded hash with case-insensitive equality
// (member tables) or exact equality (string pools).
struct SwfStringKeyCaseless {
    static uint32_t hash(const SwfString& s) { return s.hash(); }
    // Names are mostly written the same way each time: the exact bytes are
    // compared first, the case-folded text only when they differ.
    static bool equal(const SwfString& a, const SwfString& b) {
        return a == b || swfStricmp(a.c_str(), b.c_str()) == 0;
    }
};
struct SwfStringKeyExact {
    static uint32_t hash(const SwfString& s) { return s.hash(); }
    static bool equal(const SwfString& a, const SwfString& b) { return a == b; }
};

}  // namespace swf
