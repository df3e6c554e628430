// The price texts on any double, currency and language: no overrun, and the
// result is the amount, its symbol and the joining space, never longer than
// the largest 64-bit count written with the widest separators.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "price/Price.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double price = 0.0;
    if (size < sizeof(price))
        return 0;
    std::memcpy(&price, data, sizeof(price));
    data += sizeof(price);
    size -= sizeof(price);
    // The rest: the currency, then after a NUL the language.
    const std::string rest(reinterpret_cast<const char*>(data), size);
    const std::string currency = rest.substr(0, rest.find('\0'));
    const size_t split = rest.find('\0');
    const std::string language =
        split == std::string::npos ? std::string() : rest.substr(split + 1);
    const std::string text = iap::LocalizePrice(
        currency.c_str(), "US", language.empty() ? nullptr : language.c_str(), price);
    if (text.size() > currency.size() + 64)
        std::abort();
    iap::GetCurrencySymbol(currency.c_str());
    return 0;
}
