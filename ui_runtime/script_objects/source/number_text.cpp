#include "ui/script_objects/number_text.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace swf {

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

bool stringToNumber(const char* text, double* out) {
    // Plain decimal texts, nearly all that scripts convert, are read by the
    // locale-free correctly rounded reader; whatever it does not take whole
    // (white space, a plus sign, hexadecimal, out of range) goes to strtod,
    // which rounds the same way.
    if ((*text >= '0' && *text <= '9') || *text == '-' || *text == '.') {
        const char* last = text + std::strlen(text);
        double v = 0;
        const std::from_chars_result r = std::from_chars(text, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
            *out = v;
            return true;
        }
    }
    char* end = nullptr;
    const double v = strtod_l(text, &end, cLocale());
    if (end == text || *end != '\0') {
        return false;
    }
    *out = v;
    return true;
}

bool stringToInt(const char* text, int32_t* out) {
    char* end = nullptr;
    const long long v = strtoll_l(text, &end, 10, cLocale());
    if (end == text || *end != '\0') {
        return false;
    }
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

}  // namespace swf
