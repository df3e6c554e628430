// Locale facts and currency formatting through ICU, as Foundation's NSLocale
// and NSNumberFormatter give them on the device.
#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cmath>
#include <vector>

#include "platform/storekit.h"

namespace platform::storekit {

namespace {

std::string ToUtf8(const UChar* text, int32_t length) {
    if (length <= 0)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8(nullptr, 0, &needed, text, length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    std::string out(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), needed, nullptr, text, length, &status);
    return U_FAILURE(status) ? std::string() : out;
}

// One of ICU's short locale fields (language, country, keyword value).
template <typename Read>
std::string Field(Read read) {
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = read(buffer, static_cast<int32_t>(sizeof(buffer) - 1), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

LocaleParts ReadLocale(const std::string& localeIdentifier) {
    LocaleParts parts;
    const char* id = localeIdentifier.c_str();
    parts.languageCode =
        Field([id](char* b, int32_t n, UErrorCode* s) { return uloc_getLanguage(id, b, n, s); });
    parts.countryCode =
        Field([id](char* b, int32_t n, UErrorCode* s) { return uloc_getCountry(id, b, n, s); });
    // The "currency" keyword, else the country's own currency, as NSLocale
    // answers for "en_GB".
    UChar currency[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(id, currency, 4, &status);
    if (U_SUCCESS(status) && length == 3)
        parts.currencyCode = ToUtf8(currency, length);
    return parts;
}

CurrencyText FormatCurrency(const std::string& localeIdentifier, double price) {
    CurrencyText out;
    if (!std::isfinite(price))
        return out;
    UErrorCode status = U_ZERO_ERROR;
    UNumberFormat* format =
        unum_open(UNUM_CURRENCY, nullptr, 0, localeIdentifier.c_str(), nullptr, &status);
    if (U_FAILURE(status) || format == nullptr) {
        if (format != nullptr)
            unum_close(format);
        return out;
    }
    auto read = [&](auto call) {
        std::vector<UChar> buffer(64);
        UErrorCode s = U_ZERO_ERROR;
        int32_t length = call(buffer.data(), static_cast<int32_t>(buffer.size()), &s);
        if (s == U_BUFFER_OVERFLOW_ERROR && length > 0) {
            buffer.assign(static_cast<size_t>(length) + 1, 0);
            s = U_ZERO_ERROR;
            length = call(buffer.data(), static_cast<int32_t>(buffer.size()), &s);
        }
        return U_FAILURE(s) ? std::string() : ToUtf8(buffer.data(), length);
    };
    out.text = read([&](UChar* b, int32_t n, UErrorCode* s) {
        return unum_formatDouble(format, price, b, n, nullptr, s);
    });
    out.currencyCode = read([&](UChar* b, int32_t n, UErrorCode* s) {
        return unum_getTextAttribute(format, UNUM_CURRENCY_CODE, b, n, s);
    });
    out.currencySymbol = read([&](UChar* b, int32_t n, UErrorCode* s) {
        return unum_getSymbol(format, UNUM_CURRENCY_SYMBOL, b, n, s);
    });
    unum_close(format);
    return out;
}

}  // namespace platform::storekit
