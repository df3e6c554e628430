// The "{}" formatter's single pass and its value writers.
#include "OnlineLibsUtils/String/String.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace OnlineLibsUtils {
namespace {

// A malformed format text is a bug in a literal of the program, so it stops
// here rather than producing a quietly shortened line.
[[noreturn]] void FormatAssertFailed(const char* operation, const char* condition) {
    std::fprintf(stderr, "%s: OnlineLibsUtils/include/OnlineLibsUtils/String/String: %s\n",
                 operation, condition);
    // abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// A cursor over a NUL-terminated format text.
struct FormatCursor {
    // Not owned; the format text must outlive the cursor.
    const char* at;
    bool IsDone() const { return *at == '\0'; }
    char Get() const {
        if (IsDone())
            FormatAssertFailed("Get", "!IsDone()");
        return *at;
    }
    char GetAndAdvance() {
        // A text that ends inside a placeholder, such as "{0", stops here instead of reading past
        // the NUL.
        if (IsDone())
            FormatAssertFailed("GetAndAdvance", "!IsDone()");
        return *at++;
    }
};

FormatCursor MakeFormatCursor(const char* text) {
    return FormatCursor{text};
}

void ReserveFormatSpace(std::string& out, size_t position, size_t count) {
    // Resizes rather than reserves, because the writers store through indexes and memcpy and need
    // the characters to exist. The 64 extra characters spare a resize for each short piece.
    if (out.size() < position + count)
        out.resize(position + count + 64);
}

// Reads the decimal index after "{"; false when no digit stands there. The
// index is 64 bits wide and saturates, so a long run of digits still reads as
// an index past the arguments instead of wrapping round to a valid one.
bool ParsePlaceholderIndex(FormatCursor& cursor, uint64_t& index) {
    bool any = false;
    index = 0;
    while (!cursor.IsDone() && cursor.Get() >= '0' && cursor.Get() <= '9') {
        const uint64_t digit = static_cast<uint64_t>(cursor.GetAndAdvance() - '0');
        // The test runs before the multiplication, so nothing wraps. Once the index is UINT64_MAX,
        // further digits leave it there, and FormatArguments rejects it as past the arguments.
        index = index > (UINT64_MAX - digit) / 10 ? UINT64_MAX : index * 10 + digit;
        any = true;
    }
    return any;
}

// Counts the digits first, then fills them in from the right, two at a time. For 1234 the loop
// writes "34" and leaves 12, which the last step writes as one more pair.
void WriteDecimal(std::string& out, size_t& position, const FormatPlaceholder& ph,
                  uint64_t magnitude, bool negative) {
    static const char kPairs[] =
        "000102030405060708091011121314151617181920212223242526272829303132333435363738394041424344"
        "4546"
        "474849505152535455565758596061626364656667686970717273747576777879808182838485868788899091"
        "9293"
        "949596979899";
    // Starts at one so that zero still gets a digit.
    size_t digits = 1;
    for (uint64_t rest = magnitude; rest >= 10; rest /= 10)
        ++digits;
    const size_t used = digits + (negative ? 1 : 0);
    // The alignment is a minimum width; a longer number is not cut.
    const size_t width = used > ph.alignment ? used : ph.alignment;
    ReserveFormatSpace(out, position, width + 1);
    size_t at = position;
    // The fill goes in front of the sign, so zero fill is only for values without one. The double
    // writer keeps to this by padding only the groups after the first.
    for (size_t pad = used; pad < width; ++pad)
        out[at++] = ph.fill;
    if (negative)
        out[at++] = '-';
    size_t end = at + digits;
    while (magnitude >= 100) {
        const size_t pair = static_cast<size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        out[--end] = kPairs[pair + 1];
        out[--end] = kPairs[pair];
    }
    // One or two digits are left here. A single digit must not go through the pair table, which
    // would put a zero in front of it.
    if (magnitude >= 10) {
        out[--end] = kPairs[magnitude * 2 + 1];
        out[--end] = kPairs[magnitude * 2];
    } else {
        out[--end] = static_cast<char>('0' + magnitude);
    }
    position = at + digits;
}

// The integer part of a finite, non-negative double as base-1e9 groups, lowest
// first. The value is taken apart into its 53-bit mantissa and power of two
// and multiplied out exactly, so every group is the true decimal expansion
// (1e22 writes as 1 and 22 zeros) and the largest double, 309 digits, gets
// the 35 groups it needs.
size_t SplitIntegerGroups(double integer, uint32_t (&groups)[40]) {
    size_t count = 0;
    // No groups means the integer part is zero, and the caller writes that digit itself.
    if (integer < 1.0)
        return 0;
    int exponent = 0;
    const double mantissa = std::frexp(integer, &exponent);  // integer = mantissa * 2^exponent
    // Keep 53 bits as an integer and the rest as a power of two.
    const int shift = exponent > 53 ? exponent - 53 : 0;
    uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, exponent - shift));
    while (bits != 0) {
        groups[count++] = static_cast<uint32_t>(bits % 1000000000u);
        bits /= 1000000000u;
    }
    for (int left = shift; left > 0;) {
        // A group is below 2^30, so after a step of 29 bits the value plus its carry stays below
        // 2^60 and cannot overflow.
        const int step = left > 29 ? 29 : left;
        left -= step;
        uint64_t carry = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t value = (static_cast<uint64_t>(groups[i]) << step) + carry;
            groups[i] = static_cast<uint32_t>(value % 1000000000u);
            carry = value / 1000000000u;
        }
        // What the highest group could not hold becomes a new highest group.
        while (carry != 0) {
            groups[count++] = static_cast<uint32_t>(carry % 1000000000u);
            carry /= 1000000000u;
        }
    }
    return count;
}

void WriteLiteral(std::string& out, size_t& position, const char* text, size_t length) {
    ReserveFormatSpace(out, position, length);
    std::memcpy(out.data() + position, text, length);
    position += length;
}

void WriteHexadecimal(std::string& out, size_t& position, const FormatPlaceholder& ph,
                      uint32_t value) {
    // A 32-bit value needs at most eight digits and the NUL.
    char scratch[32];
    std::snprintf(scratch, sizeof scratch, ph.uppercase ? "%X" : "%x",
                  static_cast<unsigned>(value));
    // The default placeholder is passed on because the text writer asserts that the alignment is
    // zero; a hexadecimal value is therefore never padded.
    FormatToString(out, position, FormatPlaceholder{}, scratch);
}

}  // namespace

void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    int32_t value) {
    if (ph.base == 16) {
        // A negative value writes as its two's complement bits: -1 gives "ffffffff".
        WriteHexadecimal(out, position, ph, static_cast<uint32_t>(value));
        return;
    }
    // The magnitude is taken in unsigned arithmetic so that -2147483648 is whole.
    const uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    WriteDecimal(out, position, ph, magnitude, value < 0);
}

void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    uint32_t value) {
    if (ph.base == 16) {
        WriteHexadecimal(out, position, ph, value);
        return;
    }
    WriteDecimal(out, position, ph, value, false);
}

void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    const char* text) {
    if (ph.alignment != 0)
        FormatAssertFailed("FormatToString", "ph.alignment == 0");
    // A null text is allowed and adds nothing.
    if (!text)
        return;
    const size_t length = std::strlen(text);
    ReserveFormatSpace(out, position, length);
    std::memcpy(out.data() + position, text, length);
    position += length;
}

void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    const std::string& text) {
    if (ph.alignment != 0)
        FormatAssertFailed("FormatToString", "ph.alignment == 0");
    ReserveFormatSpace(out, position, text.size());
    if (!text.empty())
        std::memcpy(out.data() + position, text.data(), text.size());
    position += text.size();
}

void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph,
                    uint64_t value) {
    if (ph.base != 10)
        FormatAssertFailed("FormatToString", "ph.base == 10");
    WriteDecimal(out, position, ph, value, false);
}

// Writes the sign and integer part first, then up to five fractional digits. The base is not
// looked at, so ":x" on a double still gives decimal.
void FormatToString(std::string& out, size_t& position, const FormatPlaceholder& ph, double value) {
    if (ph.alignment != 0)
        FormatAssertFailed("FormatToString", "ph.alignment == 0");
    if (std::isnan(value)) {
        WriteLiteral(out, position, "nan", 3);
        return;
    }
    // -0.0 does not compare below zero, so it writes as "0".
    const bool negative = value < 0.0;
    const double magnitude = negative ? -value : value;
    // An infinity has no digits and its fraction is not a number.
    if (std::isinf(magnitude)) {
        if (negative)
            WriteLiteral(out, position, "-inf", 4);
        else
            WriteLiteral(out, position, "inf", 3);
        return;
    }
    double integer = std::floor(magnitude);
    const double fraction = magnitude - integer;
    // Rounds to the nearest hundred-thousandth, a half going up.
    uint32_t scaled = static_cast<uint32_t>(std::floor(fraction * 100000.0 + 0.5));
    // Rounding can fill the fraction: 0.999996 scales to 100000, which is carried over and writes
    // as "1". This has to happen before the integer part is split into groups.
    if (scaled >= 100000) {
        integer += 1.0;
        scaled = 0;
    }
    uint32_t groups[40];
    const size_t count = SplitIntegerGroups(integer, groups);
    // The sign is written here too, so that -0.5 begins with "-0".
    if (count == 0) {
        if (negative)
            WriteLiteral(out, position, "-0", 2);
        else
            WriteLiteral(out, position, "0", 1);
    } else {
        // Only the highest group carries the sign and goes unpadded. The lower ones need all nine
        // digits: 1000000000.5 splits into 1 and 0, and without the zeros would write as "10.5".
        WriteDecimal(out, position, FormatPlaceholder{}, groups[count - 1], negative);
        FormatPlaceholder nine;
        nine.alignment = 9;
        nine.fill = '0';
        for (size_t i = count - 1; i-- > 0;)
            WriteDecimal(out, position, nine, groups[i], false);
    }
    if (scaled == 0)
        return;
    // 100000 + the fraction keeps its leading zeros; its "1" becomes the point.
    uint32_t digits = 100000 + scaled;
    // Ends at the leading 1 at the latest. 0.25 gives 125000, then 125, then ".25"; 0.00042 gives
    // 100042 and ".00042".
    while (digits % 10 == 0)
        digits /= 10;
    // Kept because WriteDecimal moves the position; an index also survives a resize of the buffer,
    // where a pointer might not.
    const size_t start = position;
    WriteDecimal(out, position, FormatPlaceholder{}, digits, false);
    out[start] = '.';
}

std::string FormatArguments(const char* format, const FormatArgument* arguments, size_t count) {
    if (!format || *format == '\0')
        return std::string();
    // The size of the buffer runs ahead of the text; only the characters before the position are
    // output.
    std::string out(InitialFormatCapacity, '\0');
    size_t position = 0;
    size_t automatic = 0;
    FormatCursor cursor = MakeFormatCursor(format);
    while (!cursor.IsDone()) {
        const char c = cursor.GetAndAdvance();
        // A "}" outside a placeholder is an ordinary character and is copied as it is.
        if (c != '{') {
            ReserveFormatSpace(out, position, 1);
            out[position++] = c;
            continue;
        }
        // Get asserts on the end of the text, so a lone "{" as the last character stops the
        // program.
        if (cursor.Get() == '{') {
            cursor.GetAndAdvance();
            ReserveFormatSpace(out, position, 2);
            out[position++] = '{';
            out[position++] = '{';
            continue;
        }
        FormatPlaceholder ph;
        uint64_t index = 0;
        // Only a placeholder without digits moves the counter: "{} {0} {}" takes arguments 0, 0
        // and 1.
        if (!ParsePlaceholderIndex(cursor, index))
            index = automatic++;
        char next = cursor.GetAndAdvance();
        // "{:}" is accepted and means the same as "{}", since the character after the colon may
        // already be the closing brace.
        if (next == ':') {
            next = cursor.GetAndAdvance();
            if (next == 'x' || next == 'X') {
                ph.base = 16;
                ph.uppercase = next == 'X' ? 1 : 0;
                next = cursor.GetAndAdvance();
            }
        }
        // Other flags end here as well: in "{0:d}" the "d" stands where "}" must be. The index is
        // checked before the array is read.
        if (next != '}' || index >= count)
            FormatAssertFailed("Format", "false");
        const FormatArgument& argument = arguments[index];
        // The kind tells which field was filled in, and that field's type selects the writer.
        // Texts and strings are only pointed to, so they must live until this call returns.
        switch (argument.kind) {
            case FormatArgument::Kind::Signed:
                FormatToString(out, position, ph, argument.signedValue);
                break;
            case FormatArgument::Kind::Unsigned:
                FormatToString(out, position, ph, argument.unsignedValue);
                break;
            case FormatArgument::Kind::Text:
                FormatToString(out, position, ph, argument.text);
                break;
            case FormatArgument::Kind::String:
                FormatToString(out, position, ph, *argument.string);
                break;
            case FormatArgument::Kind::Unsigned64:
                FormatToString(out, position, ph, argument.unsigned64Value);
                break;
            case FormatArgument::Kind::Double:
                FormatToString(out, position, ph, argument.doubleValue);
                break;
        }
    }
    // Cuts off the unused rest of the buffer.
    out.resize(position);
    return out;
}

}  // namespace OnlineLibsUtils
