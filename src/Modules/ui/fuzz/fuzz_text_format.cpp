// The checked formatter with a translation from arbitrary bytes and the
// arguments of one of the callers' shapes, into an output of any size from
// 0 to 96 bytes: byte 0 picks the shape, byte 1 the size, the rest is the
// text (cut at its first zero byte, as a language file's string is). The
// output is always ended inside its buffer and as long as answered, and a
// text refused for the shape is copied unformatted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text_format.h"

namespace {

struct Shape {
    const char* conversions;
};
constexpr Shape kShapes[] = {{""},    {"d"},    {"s"},   {"dd"},   {"ds"},  {"sd"},
                             {"f"},   {"u"},    {"x"},   {"c"},    {"ddd"}, {"dsf"},
                             {"sss"}, {"cdux"}, {"fds"}, {"dddd"}, {"ss"},  {"df"}};
constexpr size_t kShapeCount = sizeof(kShapes) / sizeof(kShapes[0]);

size_t FormatShape(size_t shape, char* out, size_t size, const char* text) {
    const char* c = kShapes[shape].conversions;
    switch (shape) {
        case 0:
            return FormatLocalisedText(out, size, text, c);
        case 1:
            return FormatLocalisedText(out, size, text, c, -2147483647 - 1);
        case 2:
            return FormatLocalisedText(out, size, text, c, "name");
        case 3:
            return FormatLocalisedText(out, size, text, c, 12, -7);
        case 4:
            return FormatLocalisedText(out, size, text, c, 3, "coins");
        case 5:
            return FormatLocalisedText(out, size, text, c, "Ann", 99);
        case 6:
            return FormatLocalisedText(out, size, text, c, 1e300);
        case 7:
            return FormatLocalisedText(out, size, text, c, 4294967295u);
        case 8:
            return FormatLocalisedText(out, size, text, c, 0xdeadbeefu);
        case 9:
            return FormatLocalisedText(out, size, text, c, 'Z');
        case 10:
            return FormatLocalisedText(out, size, text, c, 1, 2, 3);
        case 11:
            return FormatLocalisedText(out, size, text, c, 1234567, "name", 2.5);
        case 12:
            return FormatLocalisedText(out, size, text, c, "a", "", "ccc");
        case 13:
            return FormatLocalisedText(out, size, text, c, 'q', -1, 7u, 255u);
        case 14:
            return FormatLocalisedText(out, size, text, c, -0.0, 5, "x");
        case 15:
            return FormatLocalisedText(out, size, text, c, 1, 22, 333, 4444);
        case 16:
            return FormatLocalisedText(out, size, text, c, "left", "right");
        default:
            return FormatLocalisedText(out, size, text, c, 8, 3.25);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t shape = data[0] % kShapeCount;
    const size_t outSize = data[1] % 97;
    const std::string text(reinterpret_cast<const char*>(data + 2),
                           strnlen(reinterpret_cast<const char*>(data + 2), size - 2));
    // One byte of guard on each side catches a write outside the buffer
    // even without the sanitizer.
    std::vector<char> buffer(outSize + 2, '\x5a');
    char* out = buffer.data() + 1;
    const size_t length = FormatShape(shape, out, outSize, text.c_str());
    if (buffer.front() != '\x5a' || buffer.back() != '\x5a') {
        std::abort();
    }
    if (outSize == 0) {
        return 0;
    }
    const size_t written = strnlen(out, outSize);
    if (written >= outSize || written != length) {
        std::abort();
    }
    if (!IsSafeTextFormat(text.c_str(), kShapes[shape].conversions) &&
        std::memcmp(out, text.data(), written) != 0) {
        std::abort();
    }
    return 0;
}
