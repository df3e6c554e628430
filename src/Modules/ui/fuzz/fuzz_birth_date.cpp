// The birth date the movie reports ("SetBirthDay") from arbitrary bytes:
// the text is cut at its first zero byte, as the movie's string would be,
// and read back; a date written from the numbers read reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "birth_date_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t year = 0, month = 0, day = 0;
    CBirthDateMenu::ParseBirthDay(text.c_str(), year, month, day);
    if (year < 0 || month < 0 || day < 0) {
        return 0;  // a part like "+-" or a leading blank and sign
    }
    char again[64];
    std::snprintf(again, sizeof again, "%d-%d-%d", year, month, day);
    int32_t y = -1, m = -1, d = -1;
    CBirthDateMenu::ParseBirthDay(again, y, m, d);
    if (y != year || m != month || d != day) {
        std::abort();
    }
    return 0;
}
