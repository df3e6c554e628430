/*
 * Implements the scripts' UTF-8 string, which keeps short text inside the object and longer text
 * in a heap buffer whose capacity is charged to the shared script budget. Writers first set the
 * length through resize() or grow(), then fill in the bytes and reset the cached hash. The flags
 * carry that hash together with buffer ownership and what is known of the text, such as whether it
 * is ASCII. Lengths are in bytes, while substring(), codePointAt() and the counting methods work
 * in code points through utf8DecodeNext().
 */
#include "ui/script/swf_string.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <new>

#include "ui/script/host.h"
#include "ui/script/script_memory.h"

namespace swf {

namespace {

// Lengths are at most SwfString::kMaxLength here, so the capacity fits in
// 32 bits; it is computed in 64 so that no caller's length can wrap it.
int32_t heapCapacityFor(int64_t length) {
    // Rounds up to a multiple of 16 with room for the NUL: length 15 gives 16, and length 16 gives
    // 32.
    return static_cast<int32_t>((length + 16) & ~int64_t{15});
}

// Eight bytes at once: true when none is 0 and none has its top bit set.
bool asciiWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kTops = 0x8080808080808080ull;
    // Subtracting 1 from a zero byte borrows and sets its top bit, while ~w drops bytes whose top
    // bit was set already. A borrow can mark a neighbour wrongly, but only when some byte is zero,
    // so the answer for the whole word holds.
    return ((w | ((w - kOnes) & ~w)) & kTops) == 0;
}

// utf8Length of `length` bytes ending in a NUL, and whether every byte is
// ASCII: runs of ASCII are counted a word at a time.
int32_t countCodePoints(const char* text, int32_t length, bool& ascii) {
    const char* p = text;
    const char* end = text + length;
    int32_t count = 0;
    ascii = true;
    while (p < end && *p != '\0') {
        // With fewer than eight bytes left, or a NUL or non-ASCII byte in the word, the text is
        // decoded one code point at a time. Eleven ASCII bytes count as one word of 8 and three
        // single steps.
        if (end - p >= 8) {
            uint64_t w;
            // Copied because p need not be aligned for a 64-bit load.
            std::memcpy(&w, p, sizeof w);
            if (asciiWord(w)) {
                p += 8;
                count += 8;
                continue;
            }
        }
        if (static_cast<uint8_t>(*p) >= 0x80) {
            ascii = false;
        }
        utf8DecodeNext(&p);
        ++count;
    }
    // A NUL before the end leaves the bytes after it uncounted.
    ascii = ascii && p == end;
    return count;
}

// The bytes of the buffers strings own, counted with the script objects
// against the one budget of what scripts hold.
void holdBytes(int64_t bytes) {
    script_memory::chargeStrings(bytes);
}

}  // namespace

void SwfString::setTotalBudget(int64_t bytes) {
    script_memory::setBudget(bytes);
}

int64_t SwfString::totalBudget() {
    return script_memory::budget();
}

int64_t SwfString::bytesHeld() {
    return script_memory::stringBytes();
}

// Tells whether a text of length bytes must be refused when held bytes of it are already there.
// The per-string limit comes first; the budget is weighed only from kTotalCheckFloor bytes up and
// for the added part alone, so short or shrinking strings skip it.
bool SwfString::refuseGrowth(int64_t length, int64_t held) {
    if (refuseLength(length)) {
        return true;
    }
    const int64_t more = length - held;
    if (length < kTotalCheckFloor || more <= 0) {
        return false;
    }
    if (script_memory::fits(more)) {
        return false;
    }
    // A script looping over refused joins would write a line a step: the
    // first, second, fourth, eighth... refusals are logged.
    static std::atomic<uint64_t> refusals{0};
    const uint64_t n = refusals.fetch_add(1, std::memory_order_relaxed) + 1;
    if ((n & (n - 1)) == 0) {
        logError(
            "error: a string of %lld bytes is refused: the scripts' strings and objects hold "
            "%lld of the %lld bytes they may; the text is left unchanged\n",
            static_cast<long long>(length), static_cast<long long>(script_memory::held()),
            static_cast<long long>(script_memory::budget()));
    }
    return true;
}

bool SwfString::refuseLength(int64_t length) {
    if (length <= kMaxLength) {
        return false;
    }
    logError("error: a string of %lld bytes is refused (at most %d); the text is left unchanged\n",
             static_cast<long long>(length), kMaxLength);
    return true;
}

void noteInternedStringsReleased() {
    ++detail::gInternedReleases;
}

SwfString::SwfString(const SwfString& other) : SwfString() {
    *this = other;
}

SwfString& SwfString::operator=(const SwfString& other) {
    if (this == &other) {
        return *this;
    }
    // Taken first because assign() resets the hash; carrying it over spares the copy from
    // computing it again.
    const uint32_t h = other.hash();
    assign(other.c_str(), other.length());
    flags_ = (flags_ & ~kHashMask) | h;
    // The same text: what is known of it holds for the copy too.
    if (isHeap() && other.isHeap()) {
        // codePoints means something only while kCountKnown is set, so flag and field travel
        // together.
        flags_ |= other.flags_ & (kAsciiText | kCountKnown);
        heap_.codePoints = other.heap_.codePoints;
    }
    return *this;
}

SwfString& SwfString::operator=(const char* text) {
    assign(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
    return *this;
}

// The caller must know that the string owns a heap buffer. The fields keep their old values, so
// they must be overwritten before the string is used again.
void SwfString::freeHeap() {
    holdBytes(-int64_t{heap_.capacity});
    swfFree(heap_.buffer, static_cast<size_t>(heap_.capacity));
}

void SwfString::setInterned(bool interned) {
    flags_ = interned ? (flags_ | kInterned) : (flags_ & ~kInterned);
}

// Runs from the last byte to the first and folds ASCII capitals, so "Play" and "PLAY" share a hash
// though comparing them with operator== tells them apart. For "A" the step is 5381 * 33 = 177573,
// and XOR with 97 gives 177604 before the mask.
uint32_t SwfString::hashBytes(const char* bytes, int32_t length) {
    uint32_t h = 5381;
    for (int32_t i = length - 1; i >= 0; --i) {
        uint32_t c = static_cast<uint8_t>(bytes[i]);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h * 33u) ^ c;
    }
    return length > 0 ? (h & kHashMask) : h;
}

// Builds a string in memory the caller supplies. Short text goes inside the record and textStorage
// is left alone; longer text needs length + 1 bytes there.
SwfString* SwfString::placeInterned(void* record, char* textStorage, const char* text,
                                    int32_t length) {
    SwfString* s = new (record) SwfString();
    if (length <= kMaxInline) {
        std::memcpy(s->inline_ + 1, text, static_cast<size_t>(length));
        s->inline_[0] = static_cast<char>(length + 1);
        s->inline_[1 + length] = '\0';
        s->flags_ = kHashMask | kInterned;
    } else {
        std::memcpy(textStorage, text, static_cast<size_t>(length));
        textStorage[length] = '\0';
        s->heap_.form = 0xFF;
        s->heap_.size = length + 1;
        s->heap_.capacity = length + 1;
        s->heap_.buffer = textStorage;
        s->flags_ = kHashMask | kInterned;  // the buffer is not its own
    }
    return s;
}

uint32_t SwfString::computeHash() const {
    const uint32_t h = hashBytes(c_str(), length());
    flags_ = (flags_ & ~kHashMask) | (h & kHashMask);
    return h;
}

// Sets the length and leaves any added bytes for the caller to fill, who then resets the hash.
// Only the per-string limit can refuse it; the budget is charged but not asked. A negative length
// counts as 0.
bool SwfString::resize(int64_t wanted) {
    if (refuseLength(wanted)) {
        return false;
    }
    // Runs even when the length stays the same, since the caller may be about to overwrite the
    // bytes in place.
    forgetText();
    const int32_t n = wanted < 0 ? 0 : static_cast<int32_t>(wanted);
    const int32_t current = length();
    if (n == current) {
        return true;
    }
    if (!isHeap()) {
        if (n <= kMaxInline) {
            inline_[0] = static_cast<char>(n + 1);
            inline_[1 + n] = '\0';
            return true;
        }
        const int32_t capacity = heapCapacityFor(n);
        char* buffer = static_cast<char*>(swfMalloc(static_cast<size_t>(capacity)));
        holdBytes(capacity);
        // Copied out before the heap_ fields are written, as they share storage with inline_.
        std::memcpy(buffer, inline_ + 1, 15);
        heap_.form = 0xFF;
        heap_.size = n + 1;
        heap_.capacity = capacity;
        heap_.buffer = buffer;
        buffer[n] = '\0';
        return true;
    }
    if (n <= kMaxInline) {
        // Buffer and capacity are saved first because writing inline_ overwrites heap_.
        char* buffer = heap_.buffer;
        const int32_t capacity = heap_.capacity;
        std::memcpy(inline_ + 1, buffer, 15);
        inline_[0] = static_cast<char>(n + 1);
        inline_[1 + n] = '\0';
        if (flags_ & kOwnsBuffer) {
            holdBytes(-int64_t{capacity});
            swfFree(buffer, static_cast<size_t>(capacity));
        }
        // Set here because the move from inline to heap above does not set it, and a later heap
        // buffer is this string's own.
        flags_ |= kOwnsBuffer;
        return true;
    }
    // Fits the buffer to the new length in both directions: 40 bytes of text get a capacity of 48,
    // whether the buffer had 32 or 96.
    const int32_t capacity = heapCapacityFor(n);
    if (capacity != heap_.capacity) {
        // Only the change in capacity is charged, so a smaller buffer gives budget back.
        holdBytes(int64_t{capacity} - heap_.capacity);
        heap_.buffer = static_cast<char*>(swfRealloc(heap_.buffer, static_cast<size_t>(capacity),
                                                     static_cast<size_t>(heap_.capacity)));
        heap_.capacity = capacity;
    }
    heap_.size = n + 1;
    heap_.buffer[n] = '\0';
    return true;
}

void SwfString::assign(const char* text, int32_t length) {
    if (text == nullptr || length < 0) {
        length = 0;
    }
    // The text may lie inside this string.
    if (length > 0 && text >= c_str() && text < c_str() + this->length() + 1) {
        // resize() could free, move or cut the text before it is read, so it works from a separate
        // copy.
        SwfString copy(text, length);
        *this = copy;
        return;
    }
    if (!resize(length)) {
        // The length was refused before anything changed, so the old text and its hash still
        // match.
        return;
    }
    if (length > 0) {
        std::memcpy(data(), text, static_cast<size_t>(length));
    }
    resetHash();
}

void SwfString::append(const char* text, int32_t count) {
    if (text == nullptr || count <= 0) {
        return;
    }
    const int32_t old = length();
    // Checked before an overlapping text is copied, so a refused append costs no allocation.
    if (refuseGrowth(int64_t{old} + count, old)) {
        return;
    }
    // The text may lie inside this string, whose buffer moves as it grows.
    if (text >= c_str() && text < c_str() + old + 1) {
        SwfString copy(text, count);
        append(copy.c_str(), count);
        return;
    }
    grow(int64_t{old} + count);
    std::memcpy(data() + old, text, static_cast<size_t>(count));
    resetHash();
}

bool SwfString::grow(int64_t n) {
    if (refuseGrowth(n, length())) {
        return false;
    }
    forgetText();
    // Appends keep the capacity while the text fits and otherwise at least
    // double it: an array's text built from a million small pieces would
    // else be copied whole every 16 bytes, and one script step would take
    // minutes.
    if (!isHeap() || (flags_ & kOwnsBuffer) == 0 || n < heap_.size) {
        return resize(n);
    }
    if (n + 1 > heap_.capacity) {
        // With capacity 48 and n = 48 the text needs 49 bytes: the rounded fit is 64, twice the
        // old capacity is 96, and 96 wins. For n = 200 the rounded fit of 208 wins instead.
        const int64_t doubled =
            std::min<int64_t>(int64_t{heap_.capacity} * 2, heapCapacityFor(kMaxLength));
        const int32_t capacity = std::max(heapCapacityFor(n), static_cast<int32_t>(doubled));
        holdBytes(int64_t{capacity} - heap_.capacity);
        heap_.buffer = static_cast<char*>(swfRealloc(heap_.buffer, static_cast<size_t>(capacity),
                                                     static_cast<size_t>(heap_.capacity)));
        heap_.capacity = capacity;
    }
    heap_.size = static_cast<int32_t>(n) + 1;
    heap_.buffer[n] = '\0';
    return true;
}

void SwfString::appendCodePoint(uint32_t cp) {
    // Six bytes is the most utf8_encode() writes. A value with its top bit set yields none, and
    // the text stays the same.
    char bytes[8];
    int32_t n = 0;
    utf8_encode(bytes, &n, cp);
    const int32_t old = length();
    if (!grow(int64_t{old} + n)) {
        return;
    }
    std::memcpy(data() + old, bytes, static_cast<size_t>(n));
    resetHash();
}

void SwfString::setFromUtf16(const uint16_t* units) {
    // The old text goes even when units is null, which leaves an empty string. Otherwise input
    // ends at the first zero unit.
    resize(0);
    resetHash();
    if (units == nullptr) {
        return;
    }
    for (; *units != 0; ++units) {
        appendCodePoint(*units);
    }
}

void SwfString::toUtf16Array(SwfArray<uint16_t>& out) const {
    out.clear();
    const char* p = c_str();
    // Ends at the NUL, or at a sequence the NUL cuts short, and adds no closing zero unit to out.
    while (const uint32_t cp = utf8DecodeNext(&p)) {
        if (cp <= 0xFFFF) {
            out.push_back(static_cast<uint16_t>(cp));
        } else if (cp <= 0x10FFFF) {
            // U+1F600 becomes v = 0xF600: its top ten bits, 0x3D, give 0xD83D and the low ten,
            // 0x200, give 0xDE00.
            const uint32_t v = cp - 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            // Five- and six-byte sequences name no character UTF-16 can hold.
            out.push_back(0xFFFD);
        }
    }
}

void SwfString::toWide(std::wstring& out) const {
    out.clear();
    const char* p = c_str();
    while (uint32_t cp = utf8DecodeNext(&p)) {
        // One element per code point with no surrogate pairs, so points above 0xFFFF rely on a
        // 32-bit wchar_t.
        out.push_back(static_cast<wchar_t>(cp));
    }
}

// Walks from the start on each call, so the cost grows with index. A negative index reads the
// first code point, and one past the end gives 0: index 5 of "abc" stops at the NUL.
uint32_t SwfString::codePointAt(int32_t index) const {
    if (index < 0) {
        index = 0;
    }
    const char* p = c_str();
    uint32_t cp = utf8DecodeNext(&p);
    for (int32_t i = 0; i < index && cp != 0; ++i) {
        cp = utf8DecodeNext(&p);
    }
    return cp;
}

// Counts decoder steps, so a malformed sequence that decodes to one 0xFFFD counts as one.
int32_t SwfString::utf8Length(const char* bytes, int32_t byteCount) {
    if (bytes == nullptr || byteCount <= 0) {
        return 0;
    }
    int32_t count = 0;
    const char* p = bytes;
    while (p < bytes + byteCount && *p != '\0') {
        utf8DecodeNext(&p);
        ++count;
    }
    return count;
}

int32_t SwfString::codePointCount() const {
    if (!isHeap()) {
        return utf8Length(inline_ + 1, length());
    }
    // Tested before kCountKnown because join() can set it without filling in codePoints; for ASCII
    // the byte length is the count.
    if (flags_ & kAsciiText) {
        return length();
    }
    if (flags_ & kCountKnown) {
        return heap_.codePoints;
    }
    bool ascii = false;
    heap_.codePoints = countCodePoints(heap_.buffer, length(), ascii);
    flags_ |= kCountKnown | (ascii ? kAsciiText : 0);
    return heap_.codePoints;
}

bool SwfString::isAscii() const {
    if (!isHeap()) {
        bool ascii = false;
        countCodePoints(inline_ + 1, length(), ascii);
        return ascii;
    }
    // Called for its effect on the flags: it settles kAsciiText if that was not yet known.
    codePointCount();
    return (flags_ & kAsciiText) != 0;
}

bool SwfString::join(const SwfString& head, const SwfString& tail, SwfString& out) {
    const int32_t headLength = head.length();
    const int32_t tailLength = tail.length();
    // held is 0 because the joined text is a new string, so its full length is weighed against the
    // budget.
    if (refuseGrowth(int64_t{headLength} + tailLength, 0)) {
        return false;
    }
    // Both texts are read before `out` is written.
    const bool ascii = head.isAscii() && tail.isAscii();
    SwfString joined;
    joined.resize(int64_t{headLength} + tailLength);
    char* text = joined.data();
    std::memcpy(text, head.c_str(), static_cast<size_t>(headLength));
    std::memcpy(text + headLength, tail.c_str(), static_cast<size_t>(tailLength));
    if (ascii && joined.isHeap()) {
        joined.flags_ |= kAsciiText;
    }
    // Swapped in only when complete, so out may be head or tail itself, and a refused join leaves
    // it unchanged.
    out.swap(joined);
    return true;
}

void SwfString::swap(SwfString& other) {
    char bytes[sizeof heap_];
    // heap_ overlays inline_, so copying its bytes moves short text as well. Ownership moves with
    // flags_, and as no buffer is made or freed the budget charge stays the same.
    std::memcpy(bytes, &heap_, sizeof heap_);
    std::memcpy(&heap_, &other.heap_, sizeof heap_);
    std::memcpy(&other.heap_, bytes, sizeof heap_);
    std::swap(flags_, other.flags_);
}

// Takes code points from start up to but not including end, or as many as there are. For "héllo"
// with 1 and 3, one byte is skipped and the three bytes of "él" are copied.
SwfString SwfString::substring(int32_t start, int32_t end) const {
    SwfString out;
    if (start < 0) {
        start = 0;
    }
    if (end <= start) {
        return out;
    }
    const char* p = c_str();
    for (int32_t i = 0; i < start && *p != '\0'; ++i) {
        utf8DecodeNext(&p);
    }
    const char* first = p;
    for (int32_t i = start; i < end && *p != '\0'; ++i) {
        utf8DecodeNext(&p);
    }
    out.assign(first, static_cast<int32_t>(p - first));
    return out;
}

SwfString SwfString::toUpper() const {
    SwfString out;
    const char* p = c_str();
    while (uint32_t cp = utf8DecodeNext(&p)) {
        // toupper() is defined only for unsigned char values and EOF, hence the 0x100 limit;
        // larger code points pass unchanged. Below it the result depends on the C locale.
        out.appendCodePoint(cp < 0x100 ? static_cast<uint32_t>(std::toupper(static_cast<int>(cp)))
                                       : cp);
    }
    return out;
}

SwfString SwfString::toLower() const {
    SwfString out;
    const char* p = c_str();
    while (uint32_t cp = utf8DecodeNext(&p)) {
        // Malformed input decodes to 0xFFFD, so it comes out as that character, here and in
        // toUpper().
        out.appendCodePoint(cp < 0x100 ? static_cast<uint32_t>(std::tolower(static_cast<int>(cp)))
                                       : cp);
    }
    return out;
}

// Gives one piece more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and an empty string gives one empty piece. The search is by byte, so it suits an ASCII
// separator, which never occurs inside a multi-byte sequence.
void SwfString::split(char separator, SwfArray<SwfString>& out) const {
    out.clear();
    const char* text = c_str();
    const char* end = text + length();
    const char* start = text;
    for (const char* p = text; p < end; ++p) {
        if (*p == separator) {
            out.push_back(SwfString(start, static_cast<int32_t>(p - start)));
            start = p + 1;
        }
    }
    out.push_back(SwfString(start, static_cast<int32_t>(end - start)));
}

bool SwfString::equalLong(const char* a, const char* b, int32_t n) {
    return std::memcmp(a, b, static_cast<size_t>(n)) == 0;
}

bool SwfString::operator==(const char* text) const {
    // A null text equals nothing, not even an empty string, and case matters.
    return text != nullptr && std::strcmp(c_str(), text) == 0;
}

const SwfString& sharedEmptyString() {
    static const SwfString empty;
    return empty;
}

int swfStricmp(const char* a, const char* b) {
    return strcasecmp(a, b);
}

// Returns the next code point and moves the cursor past it. 0 means the end, either the NUL itself
// or a sequence the NUL cuts short, and leaves the cursor on the NUL so that repeated calls stay
// there. Malformed input gives 0xFFFD and still advances, so callers' loops come to an end.
uint32_t utf8DecodeNext(const char** cursor) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*cursor);
    const uint32_t lead = *p;
    if (lead == 0) {
        return 0;
    }
    if (lead < 0x80) {
        *cursor += 1;
        return lead;
    }
    int32_t extra;
    uint32_t value;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        extra = 4;
        value = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        extra = 5;
        value = lead & 0x01;
    } else {
        *cursor += 1;
        // A stray continuation byte, 0xFE or 0xFF is skipped alone.
        return 0xFFFD;
    }
    ++p;
    // Kept for the surrogate test below, because p moves on.
    const uint8_t second = *p;
    for (int32_t i = 0; i < extra; ++i) {
        const uint8_t c = *p;
        if (c == 0) {
            *cursor = reinterpret_cast<const char*>(p);
            return 0;
        }
        if ((c & 0xC0) != 0x80) {
            *cursor = reinterpret_cast<const char*>(p);
            // The cursor stays on the byte that broke the sequence, so that byte is decoded next:
            // 0xC3 0x41 gives 0xFFFD and then 'A'.
            return 0xFFFD;
        }
        // Each byte adds six bits: 0xE2 0x82 0xAC goes 2, 130, 8364, which is U+20AC.
        value = (value << 6) | (c & 0x3F);
        ++p;
    }
    *cursor = reinterpret_cast<const char*>(p);
    static const uint32_t kMinimum[6] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    // Overlong forms are rejected, so 0xC0 0x80 cannot pass for a zero code point and end the text
    // early. extra is at least 1 here, so slot 0 goes unused.
    if (value < kMinimum[extra]) {
        return 0xFFFD;
    }
    // These are the UTF-16 surrogates: 0xED 0xA0 0x80 would decode to 0xD800.
    if (extra == 2 && lead == 0xED && second >= 0xA0) {
        return 0xFFFD;
    }
    if (value == 0xFFFE || value == 0xFFFF) {
        return 0xFFFD;
    }
    return value;
}

// Writes one to six bytes at position and moves it on; the caller provides the room and any
// closing NUL. 0xE9 becomes 0xC3 0xA9. A value with its top bit set writes nothing.
void utf8_encode(char* buffer, int32_t* position, uint32_t cp) {
    auto put = [&](uint32_t byte) { buffer[(*position)++] = static_cast<char>(byte); };
    if (cp & 0x80000000u) {
        return;
    }
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else if (cp <= 0x1FFFFF) {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else if (cp <= 0x3FFFFFF) {
        put(0xF8 | (cp >> 24));
        put(0x80 | ((cp >> 18) & 0x3F));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xFC | (cp >> 30));
        put(0x80 | ((cp >> 24) & 0x3F));
        put(0x80 | ((cp >> 18) & 0x3F));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

int swfStrcpy(char* destination, size_t size, const char* source) {
    if (destination == nullptr || source == nullptr || size == 0) {
        return 34;
    }
    const size_t needed = std::strlen(source) + 1;
    // All or nothing: "abcd" needs 5 bytes, so with size 4 the destination becomes empty instead
    // of holding a cut text.
    if (needed > size) {
        destination[0] = '\0';
        return 34;
    }
    std::memcpy(destination, source, needed);
    return 0;
}

int swfStrncpy(char* destination, size_t destinationSize, const char* source, size_t count) {
    // Refused whenever count exceeds the destination, even if the source is short enough to fit.
    if (destination == nullptr || source == nullptr || count > destinationSize) {
        return 1;
    }
    size_t copied = 0;
    while (copied < count && source[copied] != '\0') {
        destination[copied] = source[copied];
        ++copied;
    }
    // A single NUL follows the text; the rest is not zero-filled as strncpy() would do.
    if (copied < destinationSize) {
        destination[copied] = '\0';
    }
    return 0;
}

}  // namespace swf
