#include "vertix/io/xml_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>

#include "vertix/core/saturating_cast.h"

namespace vertix::io {

static_assert(sizeof(wchar_t) == 4, "engine wide text is 32-bit characters");

namespace {

// The entities the reader understands. The first character of each entry is
// the replacement; the rest is the name that follows the ampersand. Only the
// numeric forms of line feed and carriage return are decoded.
constexpr const char* kEntities[] = {"&amp;",  "<lt;",   ">gt;",  "\"quot;",
                                     "'apos;", "\n#10;", "\r#13;"};

template <class Char>
bool isWhitespace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Numbers are parsed from 8-bit text; wide text keeps the low 8 bits of each
// character, which is exact for the ASCII that numbers are written in.
template <class Char>
double parseNumber(const Char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    if constexpr (sizeof(Char) == 1) {
        return std::strtod(text, nullptr);
    } else {
        char narrow[128];
        size_t n = 0;
        for (; n + 1 < sizeof(narrow) && text[n] != 0; ++n) {
            narrow[n] = static_cast<char>(static_cast<uint32_t>(text[n]) & 0xFF);
        }
        narrow[n] = 0;
        return std::strtod(narrow, nullptr);
    }
}

// Converting an out-of-range double to float or int is undefined, so values
// from a file are clamped first.
float toFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (value > kMax) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -kMax) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

uint32_t loadUnit(const uint8_t* p, size_t width, bool bigEndian) {
    if (width == 2) {
        return bigEndian ? (uint32_t{p[0]} << 8) | p[1] : (uint32_t{p[1]} << 8) | p[0];
    }
    return bigEndian
               ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// Widens 8-bit text, each byte taken as a signed 8-bit value. The two
// blocks never overlap, which lets the compiler widen many bytes a step.
template <class Char>
void widenBytes(Char* __restrict out, const uint8_t* __restrict in, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<Char>(static_cast<int8_t>(in[i]));
    }
}

// A UTF-16 unit that opens or closes a surrogate pair.
bool isHighSurrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Appends one character of the file's text in the reader's width. The wide
// reader keeps the value as it is; the narrow reader encodes it as UTF-8, and
// a value that is no character (a lone surrogate, beyond U+10FFFF) becomes
// the replacement character U+FFFD.
template <class Text>
void appendCharacter(Text& text, uint32_t c) {
    using Char = typename Text::value_type;
    if constexpr (sizeof(Char) != 1) {
        text.push_back(static_cast<Char>(c));
    } else {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            text.push_back(static_cast<Char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<Char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<Char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<Char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<Char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<Char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<Char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<Char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<Char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<Char>(0x80 | (c & 0x3F)));
        }
    }
}

// The index of the first `c` in [from, end) of the text, or `end`.
template <class Char>
size_t findCharacter(const Char* text, size_t from, size_t end, Char c) {
    if (from >= end) {
        return end;
    }
    const Char* at;
    if constexpr (sizeof(Char) == 1) {
        at = static_cast<const Char*>(std::memchr(text + from, c, end - from));
    } else {
        at = std::wmemchr(text + from, c, end - from);
    }
    return at != nullptr ? static_cast<size_t>(at - text) : end;
}

// The classes of the 8-bit characters that end the runs an element's tag is
// made of; a character beyond 8 bits is in none. The zero that ends the text
// ends every run but a run of blanks. Parsing scans from its position on,
// where the text holds no zero before its end (the zeros written in place
// all lie behind the scan), so a run ends at its stop or at the end. Runs in
// a tag are short (a name, a number): one look-up a character beats a call
// of the C library's set scans, whose set-up cost more than the run.
enum CharClass : uint8_t {
    kBlank = 1,          // space, tab, line feed, carriage return
    kEndsName = 2,       // an element name: ">" or a blank
    kEndsAttribute = 4,  // an attribute name: "=" or a blank
    kQuote = 8,          // either quote, before an attribute value
    kInValue = 16,       // what a value's scan stops at: either quote or "&"
    kInText = 32,        // what a text's scan stops at: "<" or "&"
};

constexpr std::array<uint8_t, 256> makeCharClasses() {
    std::array<uint8_t, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\r'}) {
        classes[static_cast<uint8_t>(c)] = kBlank | kEndsName | kEndsAttribute;
    }
    classes['>'] = kEndsName;
    classes['='] = kEndsAttribute;
    classes['"'] = kQuote | kInValue;
    classes['\''] = kQuote | kInValue;
    classes['&'] = kInValue | kInText;
    classes['<'] = kInText;
    classes[0] = kEndsName | kEndsAttribute | kQuote | kInValue | kInText;
    return classes;
}
constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

template <class Char>
inline uint8_t classOf(Char c) {
    if constexpr (sizeof(Char) == 1) {
        return kCharClasses[static_cast<uint8_t>(c)];
    } else {
        const auto unit = static_cast<uint32_t>(c);
        return unit < 256 ? kCharClasses[unit] : 0;
    }
}

// The index of the first character at or after `at` in one of the classes
// `stop`.
template <class Char>
inline size_t runUntil(const Char* text, size_t at, uint8_t stop) {
    while ((classOf(text[at]) & stop) == 0) {
        ++at;
    }
    return at;
}

// The index of the first character at or after `at` that is not a blank.
template <class Char>
inline size_t skipBlanks(const Char* text, size_t at) {
    while ((classOf(text[at]) & kBlank) != 0) {
        ++at;
    }
    return at;
}

// Whether two zero-ended texts are equal.
template <class Char>
bool sameText(const Char* a, const Char* b) {
    if constexpr (sizeof(Char) == 1) {
        return std::strcmp(a, b) == 0;
    } else {
        return std::wcscmp(a, b) == 0;
    }
}

template <class Char>
constexpr Char kEmptyText[1] = {0};

// The index of the first occurrence of `sequence` in [from, end) of the
// text, or `end` when there is none.
template <class Char>
size_t findSequence(const Char* text, size_t from, size_t end, const char* sequence) {
    const size_t length = std::strlen(sequence);
    for (size_t i = from; i + length <= end; ++i) {
        size_t n = 0;
        while (n < length && text[i + n] == static_cast<Char>(sequence[n])) {
            ++n;
        }
        if (n == length) {
            return i;
        }
    }
    return end;
}

}  // namespace

template <class Char>
CXMLReaderT<Char>::CXMLReaderT(IReadFile* file)
    : targetFormat_(sizeof(Char) == 1 ? ETF_UTF8 : ETF_UTF32_LE), nodeText_(kEmptyText<Char>) {
    load(file);
}

template <class Char>
CXMLReaderT<Char>::~CXMLReaderT() = default;

template <class Char>
void CXMLReaderT<Char>::load(IReadFile* file) {
    if (file == nullptr) {
        return;
    }
    Ref<IReadFile> hold(file);  // kept alive only while it is read
    const int64_t size = file->getSize();
    if (size < 0 || size > kMaxXmlFileSize) {
        return;
    }
    // A file in memory is parsed from its own block (from its position on,
    // which then moves to the end as a read would move it); any other file
    // is read once into a block of its own.
    const uint8_t* b = nullptr;
    size_t count = 0;
    std::unique_ptr<uint8_t[]> bytes;
    int64_t position = 0;
    const void* memory = file->isMemoryFile() ? file->getMemory(&position) : nullptr;
    if (memory != nullptr && position >= 0 && position <= size) {
        b = static_cast<const uint8_t*>(memory) + position;
        count = static_cast<size_t>(size - position);
        file->seek(size, false);
    } else {
        bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
        if (!bytes) {
            return;
        }
        const int32_t got = file->read(bytes.get(), static_cast<uint32_t>(size));
        if (got < 0) {
            return;
        }
        // A file shorter than it claimed keeps what could be read.
        count = static_cast<size_t>(got);
        b = bytes.get();
    }

    // Byte-order marks of UTF-32 are tested first: FF FE also begins the
    // little-endian UTF-32 mark. A UTF-8 mark is not recognised.
    struct Mark {
        uint8_t bytes[4];
        size_t length;
        E_TEXT_FORMAT format;
        size_t width;
        bool bigEndian;
    };
    static constexpr Mark kMarks[] = {
        {{0xFF, 0xFE, 0x00, 0x00}, 4, ETF_UTF32_LE, 4, false},
        {{0x00, 0x00, 0xFE, 0xFF}, 4, ETF_UTF32_BE, 4, true},
        {{0xFF, 0xFE}, 2, ETF_UTF16_LE, 2, false},
        {{0xFE, 0xFF}, 2, ETF_UTF16_BE, 2, true},
    };
    size_t width = 1;
    size_t skip = 0;
    bool bigEndian = false;
    sourceFormat_ = ETF_ASCII;
    for (const Mark& mark : kMarks) {
        if (count >= mark.length && std::memcmp(b, mark.bytes, mark.length) == 0) {
            sourceFormat_ = mark.format;
            width = mark.width;
            skip = mark.length;
            bigEndian = mark.bigEndian;
            break;
        }
    }

    // A trailing partial unit (an odd byte count for the width) is dropped.
    const size_t units = (count - skip) / width;
    const uint8_t* p = b + skip;
    size_t length = 0;
    if (width == 1) {
        // The text ends at its first zero character.
        const void* zero = std::memchr(p, 0, units);
        length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : units;
        if (!allocateText(length)) {
            return;
        }
        if constexpr (sizeof(Char) == 1) {
            std::memcpy(text_.get(), p, length);
        } else {
            widenBytes(text_.get(), p, length);
        }
    } else if (sizeof(Char) == 4 && width == 4 &&
               bigEndian == (std::endian::native == std::endian::big)) {
        // UTF-32 in the machine's own order: the units are the characters,
        // copied whole up to the first zero.
        if (!allocateText(units)) {
            return;
        }
        Char* t = text_.get();
        std::memcpy(t, p, units * sizeof(Char));
        length = units;
        if constexpr (sizeof(Char) == 4) {
            const Char* zero = std::wmemchr(t, 0, units);
            length = zero != nullptr ? static_cast<size_t>(zero - t) : units;
        }
    } else {
        String decoded;
        decoded.reserve(units);
        for (size_t i = 0; i < units; ++i, p += width) {
            uint32_t c = loadUnit(p, width, bigEndian);
            // The text ends at its first zero character.
            if (c == 0) {
                break;
            }
            // A surrogate pair is one character; a surrogate without its
            // partner is kept as it is and left to appendCharacter.
            if (width == 2 && isHighSurrogate(c) && i + 1 < units) {
                const uint32_t low = loadUnit(p + 2, 2, bigEndian);
                if (isLowSurrogate(low)) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                    p += 2;
                }
            }
            appendCharacter(decoded, c);
        }
        length = decoded.size();
        if (!allocateText(length)) {
            return;
        }
        std::memcpy(text_.get(), decoded.data(), length * sizeof(Char));
    }
    text_[length] = 0;
    end_ = length;
}

template <class Char>
bool CXMLReaderT<Char>::allocateText(size_t length) {
    // Left uninitialised: the text is written whole right after. A block
    // that can't be had leaves a reader that reports no nodes.
    text_.reset(new (std::nothrow) Char[length + 1]);
    return text_ != nullptr;
}

template <class Char>
void CXMLReaderT<Char>::keepNodes() {
    keeping_ = true;
}

template <class Char>
void CXMLReaderT<Char>::rewind() {
    keeping_ = false;
    replaying_ = !kept_.empty();
    replayAt_ = 0;
}

template <class Char>
bool CXMLReaderT<Char>::readNode() {
    if (replaying_) {
        const KeptNode& node = kept_[replayAt_++];
        nodeType_ = node.type;
        nodeText_ = node.text;
        selfClosing_ = node.selfClosing;
        if (attributes_.size() < node.attributeCount) {
            attributes_.resize(node.attributeCount);
        }
        std::copy_n(keptAttributes_.begin() + static_cast<std::ptrdiff_t>(node.firstAttribute),
                    node.attributeCount, attributes_.begin());
        attributeCount_ = node.attributeCount;
        if (replayAt_ == kept_.size()) {
            // Reading goes on in the state the last kept node left.
            replaying_ = false;
            std::vector<KeptNode>().swap(kept_);
            std::vector<Attribute>().swap(keptAttributes_);
        }
        return true;
    }
    if (!parseNode()) {
        return false;
    }
    if (keeping_) {
        kept_.push_back(
            {nodeType_, nodeText_, selfClosing_, attributeCount_, keptAttributes_.size()});
        keptAttributes_.insert(keptAttributes_.end(), attributes_.begin(),
                               attributes_.begin() + attributeCount_);
    }
    return true;
}

template <class Char>
bool CXMLReaderT<Char>::parseNode() {
    if (nodeType_ == EXN_ELEMENT && selfClosing_) {
        // An empty element is reported as a start followed by an end.
        nodeType_ = EXN_ELEMENT_END;
        selfClosing_ = false;
        clearAttributes();
        return true;
    }
    if (!text_ || pos_ >= end_) {
        return false;
    }
    Char* t = text_.get();
    // The text before the next tag is mostly a few blanks: it is scanned
    // here, noting whether it holds an entity, rather than by a library
    // call for the "<" and another for the "&".
    size_t lt = pos_;
    bool ampersand = false;
    if (!tagAtPos_) {
        for (;;) {
            lt = runUntil(t, lt, kInText);
            if (t[lt] != '&') {
                break;
            }
            ampersand = true;
            ++lt;
        }
    }
    tagAtPos_ = false;
    if (lt >= end_) {
        // Text after the last tag is never reported.
        return false;
    }
    if (lt > pos_) {
        bool blank = lt - pos_ <= 2;
        for (size_t i = pos_; blank && i < lt; ++i) {
            blank = isWhitespace(t[i]);
        }
        if (!blank) {
            nodeType_ = EXN_TEXT;
            clearAttributes();
            // The zero may land on the "<", which the next read then knows.
            nodeText_ = endInPlace(pos_, lt, ampersand);
            pos_ = lt;
            tagAtPos_ = true;
            return true;
        }
    }
    pos_ = lt + 1;
    switch (t[pos_]) {
        case '?': {
            nodeType_ = EXN_UNKNOWN;
            clearAttributes();
            // A quoted value may hold ">", so only "?>" ends the instruction;
            // the "?" that opened it does not count.
            const size_t close = findSequence(t, pos_ + 1, end_, "?>");
            pos_ = close < end_ ? close + 2 : end_;
            break;
        }
        case '/':
            parseElementEnd();
            break;
        case '!':
            clearAttributes();
            if (t[pos_ + 1] == '[') {
                parseCData();
            } else {
                parseComment();
            }
            break;
        default:
            parseElementStart();
            break;
    }
    return true;
}

template <class Char>
bool CXMLReaderT<Char>::readNextElement() {
    while (readNode()) {
        if (nodeType_ == EXN_ELEMENT) {
            return true;
        }
    }
    return false;
}

template <class Char>
void CXMLReaderT<Char>::parseElementStart() {
    Char* t = text_.get();
    nodeType_ = EXN_ELEMENT;
    selfClosing_ = false;
    clearAttributes();

    const size_t nameBegin = pos_;
    pos_ = runUntil(t, pos_, kEndsName);
    size_t nameEnd = pos_;

    while (pos_ < end_ && t[pos_] != '>') {
        if (isWhitespace(t[pos_])) {
            pos_ = skipBlanks(t, pos_);
            continue;
        }
        if (t[pos_] == '/') {
            selfClosing_ = true;
            break;
        }
        const size_t attrNameBegin = pos_;
        pos_ = runUntil(t, pos_, kEndsAttribute);
        const size_t attrNameEnd = pos_;
        if (pos_ < end_) {
            ++pos_;  // the '=' (or whatever stands there)
        }
        pos_ = runUntil(t, pos_, kQuote);
        if (pos_ >= end_) {
            // No opening quote before the end: the element ends here with the
            // attributes read so far, and the name is left as it was.
            return;
        }
        const Char quote = t[pos_++];
        const size_t valueBegin = pos_;
        // The value runs to its closing quote (or the text's zero), and is
        // looked at once: whether it holds an entity is noted on the way.
        bool ampersand = false;
        for (;;) {
            pos_ = runUntil(t, pos_, kInValue);
            const Char c = t[pos_];
            if (c == quote || c == 0) {
                break;
            }
            ampersand |= c == '&';
            ++pos_;
        }
        if (pos_ >= end_) {
            return;
        }
        const size_t valueEnd = pos_++;
        // Both ends lie behind the scan: the name's at its "=" (or what
        // stood there), the value's at or before its closing quote.
        if (attributeCount_ == attributes_.size()) {
            attributes_.emplace_back();
        }
        Attribute& attribute = attributes_[attributeCount_++];
        t[attrNameEnd] = 0;
        attribute.name = t + attrNameBegin;
        attribute.value = endInPlace(valueBegin, valueEnd, ampersand);
    }

    // "<a/>" without a space: the slash is not part of the name.
    if (nameEnd > nameBegin && t[nameEnd - 1] == '/') {
        selfClosing_ = true;
        --nameEnd;
    }
    // After a "/" the tag still runs to its ">" ("<a / >").
    if (t[pos_] != '>') {
        pos_ = findCharacter(t, pos_, end_, static_cast<Char>('>'));
    }
    if (pos_ < end_) {
        ++pos_;
    }
    // The name's end is behind the scan only now: it may be the ">".
    t[nameEnd] = 0;
    nodeText_ = t + nameBegin;
}

template <class Char>
void CXMLReaderT<Char>::parseElementEnd() {
    Char* t = text_.get();
    nodeType_ = EXN_ELEMENT_END;
    selfClosing_ = false;
    clearAttributes();
    ++pos_;  // the '/'
    const size_t begin = pos_;
    pos_ = findCharacter(t, pos_, end_, static_cast<Char>('>'));
    t[pos_] = 0;
    nodeText_ = t + begin;
    if (pos_ < end_) {
        ++pos_;
    }
}

template <class Char>
void CXMLReaderT<Char>::parseCData() {
    Char* t = text_.get();
    nodeType_ = EXN_CDATA;
    // Over "![CDATA[", without checking the word.
    for (int i = 0; i < 8 && pos_ < end_; ++i) {
        ++pos_;
    }
    if (pos_ >= end_) {
        return;
    }
    const size_t begin = pos_;
    for (size_t i = begin; i + 2 < end_; ++i) {
        if (t[i] == ']' && t[i + 1] == ']' && t[i + 2] == '>') {
            t[i] = 0;
            nodeText_ = t + begin;
            pos_ = i + 3;
            return;
        }
    }
    nodeText_ = kEmptyText<Char>;
    pos_ = end_;
}

template <class Char>
void CXMLReaderT<Char>::parseComment() {
    Char* t = text_.get();
    nodeType_ = EXN_COMMENT;
    ++pos_;  // the '!'
    const size_t begin = pos_;
    if (t[begin] == '-' && t[begin + 1] == '-') {
        // A comment may hold any angle brackets; only "-->" ends it. One cut
        // off by the end of the text keeps everything after its opening.
        const size_t textBegin = begin + 2;
        const size_t close = findSequence(t, textBegin, end_, "-->");
        t[close] = 0;
        nodeText_ = t + textBegin;
        pos_ = close < end_ ? close + 3 : end_;
        return;
    }
    // Any other "<!" construct is a declaration. Nested angle brackets are
    // counted, so a document type declaration with an internal subset is one
    // node.
    int64_t depth = 1;
    while (pos_ < end_) {
        if (t[pos_] == '>') {
            --depth;
        } else if (t[pos_] == '<') {
            ++depth;
        }
        ++pos_;
        if (depth == 0) {
            break;
        }
    }
    // The node text leaves out two characters at each end, as for a comment
    // ("<!DOCTYPE a>" gives "CTYPE"); one cut off by the end keeps the rest.
    const size_t textBegin = std::min(begin + 2, end_);
    const size_t textEnd = depth == 0 ? pos_ - 3 : end_;
    if (textEnd > textBegin) {
        t[textEnd] = 0;
        nodeText_ = t + textBegin;
    } else {
        nodeText_ = kEmptyText<Char>;
    }
}

template <class Char>
const Char* CXMLReaderT<Char>::endInPlace(size_t begin, size_t end, bool mayHoldEntities) {
    Char* s = text_.get() + begin;
    const size_t length = end - begin;
    size_t amp = 0;
    if (mayHoldEntities) {
        amp = findCharacter(s, 0, length, static_cast<Char>('&'));
    } else {
        amp = length;
    }
    if (amp == length) {
        s[length] = 0;
        return s;
    }
    // The replaced text is never longer than what it replaces: it is written
    // at `w`, behind the reading at `copied`.
    size_t w = amp;
    size_t copied = amp;
    const auto keep = [s, &w](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            s[w++] = s[i];
        }
    };
    while (amp < length && amp + 2 < length) {
        const char* match = nullptr;
        size_t matchLength = 0;
        for (const char* entity : kEntities) {
            const char* name = entity + 1;
            size_t n = 0;
            while (name[n] != 0 && amp + 1 + n < length &&
                   s[amp + 1 + n] == static_cast<Char>(name[n])) {
                ++n;
            }
            if (name[n] == 0) {
                match = entity;
                matchLength = n;
                break;
            }
        }
        if (match) {
            keep(copied, amp);
            s[w++] = static_cast<Char>(match[0]);
            copied = amp + 1 + matchLength;
        } else {
            keep(copied, amp + 1);
            copied = amp + 1;
        }
        amp = findCharacter(s, copied, length, static_cast<Char>('&'));
    }
    keep(copied, length);
    s[w] = 0;
    return s;
}

template <class Char>
const typename CXMLReaderT<Char>::Attribute* CXMLReaderT<Char>::findAttribute(
    const Char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < attributeCount_; ++i) {
        if (sameText(attributes_[i].name, name)) {
            return &attributes_[i];
        }
    }
    return nullptr;
}

template <class Char>
const Char* CXMLReaderT<Char>::attributeValue(const Char* name) const {
    const Attribute* attribute = findAttribute(name);
    return attribute ? attribute->value : nullptr;
}

template <class Char>
const Char* CXMLReaderT<Char>::attributeValueOrEmpty(const Char* name) const {
    const Attribute* attribute = findAttribute(name);
    return attribute ? attribute->value : kEmptyText<Char>;
}

template <class Char>
float CXMLReaderT<Char>::attributeFloat(const Char* name) const {
    return toFloat(parseNumber(attributeValue(name)));
}

template <class Char>
float CXMLReaderT<Char>::attributeFloat(int32_t index) const {
    return toFloat(parseNumber(attributeValue(index)));
}

template <class Char>
int32_t CXMLReaderT<Char>::attributeInt(const Char* name) const {
    return core::truncateToInt32(attributeFloat(name));
}

template <class Char>
int32_t CXMLReaderT<Char>::attributeInt(int32_t index) const {
    return core::truncateToInt32(attributeFloat(index));
}

template class CXMLReaderT<wchar_t>;
template class CXMLReaderT<char>;

Ref<CXMLReader> createXMLReader(IReadFile* file) {
    if (file == nullptr) {
        return {};
    }
    return Ref<CXMLReader>(new CXMLReader(file));
}

Ref<CXMLReaderUTF8> createXMLReaderUTF8(IReadFile* file) {
    if (file == nullptr) {
        return {};
    }
    return Ref<CXMLReaderUTF8>(new CXMLReaderUTF8(file));
}

}  // namespace vertix::io
