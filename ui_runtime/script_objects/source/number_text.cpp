#include "ui/script_objects/number_text.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace swf {

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

bool stringToNumber(const char* text, double* out) {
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
