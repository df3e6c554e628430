/*
 * Turns an amount and a currency code into display text such as "$1,234.50", and gives a
 * currency's symbol on its own. LocalizePrice picks a row of the rule table, FormatAmount builds
 * the digits with that row's separators, and Join attaches the symbol. The euro has no row,
 * because its separators depend on the language, so both lookups handle it apart. Codes are
 * compared by their first three letters, ignoring case, and no state is kept between calls.
 */
#include "price/Price.h"

#include <strings.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace iap {

namespace {

const char kComma[] = ",";
const char kStop[] = ".";
const char kSpace[] = " ";
const char kApostrophe[] = "'";

// One text per symbol, so that the price and the symbol lookup agree.
const char kDollar[] = "$";
const char kPound[] = "\xC2\xA3";  // U+00A3
const char kKrona[] = "kr";
const char kYen[] = "\xEF\xBF\xA5";                 // U+FFE5, the yen and the yuan
const char kRouble[] = "\xD1\x80\xD1\x83\xD0\xB1";  // "руб"
const char kBaht[] = "\xE0\xB8\xBF";                // U+0E3F
const char kEuro[] = "\xE2\x82\xAC";                // U+20AC
const char kSingapore[] = "S$";
const char kHongKong[] = "HK$";
const char kTaiwan[] = "NT$";
const char kLira[] = "TL";
const char kRupiah[] = "Rp";
const char kShekel[] = "NIS";
const char kRand[] = "R";
const char kRiyal[] = "SR";
const char kCHF[] = "CHF";
const char kINR[] = "INR";
const char kAED[] = "AED";
const char kHRK[] = "HRK";
const char kCLP[] = "CLP";
const char kCOP[] = "COP";
const char kPEN[] = "PEN";
const char kBGN[] = "BGN";
const char kCZK[] = "CZK";
const char kHUF[] = "HUF";
const char kPLN[] = "PLN";
const char kRON[] = "RON";

// For an amount of 5: Before gives "$5.00", BeforeWithSpace "CHF 5.00" and After "5,00 kr".
enum class Placement { None, Before, BeforeWithSpace, After };

// One currency's format. The symbol is null only in the row with Placement::None, where Join does
// not use it.
struct CurrencyRule {
    const char* code;
    const char* group;
    const char* decimal;  // null: whole units only
    const char* symbol;
    Placement placement;
};

// Tried in this order; the euro's separators come from its language table.
const CurrencyRule kRules[] = {
    {"UKN", kComma, kStop, nullptr, Placement::None},
    {"USD", kComma, kStop, kDollar, Placement::Before},
    {"CAD", kComma, kStop, kDollar, Placement::Before},
    {"MXN", kComma, kStop, kDollar, Placement::Before},
    {"GBP", kComma, kStop, kPound, Placement::Before},
    {"NOK", kSpace, kComma, kKrona, Placement::After},
    {"SEK", kSpace, kComma, kKrona, Placement::After},
    {"DKK", kSpace, kComma, kKrona, Placement::After},
    {"CHF", kApostrophe, kStop, kCHF, Placement::BeforeWithSpace},
    {"AUD", kComma, kStop, kDollar, Placement::Before},
    {"NZD", kComma, kStop, kDollar, Placement::Before},
    {"JPY", kComma, nullptr, kYen, Placement::Before},
    {"CNY", kComma, kStop, kYen, Placement::Before},
    {"SGD", kComma, kStop, kSingapore, Placement::BeforeWithSpace},
    {"HKD", kComma, kStop, kHongKong, Placement::BeforeWithSpace},
    {"TWD", kComma, nullptr, kTaiwan, Placement::BeforeWithSpace},
    {"TRY", kStop, kComma, kLira, Placement::After},
    {"INR", kComma, kStop, kINR, Placement::BeforeWithSpace},
    {"IDR", kComma, nullptr, kRupiah, Placement::BeforeWithSpace},
    {"ILS", kComma, kStop, kShekel, Placement::BeforeWithSpace},
    {"ZAR", kComma, kStop, kRand, Placement::Before},
    {"AED", kComma, kStop, kAED, Placement::BeforeWithSpace},
    {"SAR", kComma, kStop, kRiyal, Placement::BeforeWithSpace},
    {"RUB", kSpace, kComma, kRouble, Placement::After},
    {"THB", kComma, kStop, kBaht, Placement::Before},
    {"HRK", kStop, kComma, kHRK, Placement::After},
    {"CLP", kStop, nullptr, kCLP, Placement::After},
    {"COP", kStop, kComma, kCOP, Placement::After},
    {"PEN", kComma, kStop, kPEN, Placement::After},
    {"BGN", kSpace, kComma, kBGN, Placement::After},
    {"CZK", kStop, kComma, kCZK, Placement::After},
    {"HUF", kStop, nullptr, kHUF, Placement::After},
    {"PLN", kSpace, kComma, kPLN, Placement::After},
    {"RON", kStop, kComma, kRON, Placement::After},
};

// Euro separators for one language, matched by its first two letters, so "de-AT" uses the "de"
// row.
struct EuroRule {
    const char* language;
    const char* group;
    const char* decimal;
};

const EuroRule kEuroRules[] = {
    {"de", kStop, kComma}, {"nl", kStop, kComma}, {"fr", kSpace, kComma}, {"sv", kSpace, kComma},
    {"en", kComma, kStop}, {"it", kStop, kComma}, {"pt", kSpace, kComma}, {"es", kStop, kComma},
};
// Used when the language is null or has no row: 1234.5 becomes "1.234,50" before the euro sign.
const EuroRule kEuroDefault = {nullptr, kStop, kComma};

// The symbol lookup's own order, the euro before the baht.
const char* const kSymbolOrder[] = {"USD", "CAD", "MXN", "GBP", "NOK", "SEK", "DKK", "CHF", "AUD",
                                    "NZD", "JPY", "CNY", "SGD", "HKD", "TWD", "TRY", "INR", "IDR",
                                    "ILS", "ZAR", "AED", "SAR", "RUB", "EUR", "THB", "HRK", "CLP",
                                    "COP", "PEN", "BGN", "CZK", "HUF", "PLN", "RON"};

// The counts are 64-bit so that amounts past the 32-bit range still format
// without an out-of-range conversion; what lies past 2^64 stops there.
uint64_t SaturatingCount(double value) {
    if (!(value >= 0.0))  // negative or not a number
        return 0;
    // The limit is 2^64, exact as a double. Converting a value this large to a 64-bit integer is
    // undefined, so the check must come before the cast.
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

std::string Join(const std::string& amount, const char* symbol, Placement placement) {
    switch (placement) {
        case Placement::None:
            return PrependSymbol(amount, "");
        case Placement::Before:
            return PrependSymbol(amount, symbol);
        case Placement::BeforeWithSpace:
            return PrependSymbolWithSpace(amount, symbol);
        case Placement::After:
            return AppendSymbol(amount, symbol);
    }
    // Reached only by a value outside the four placements; the amount then stays without a symbol.
    return amount;
}

}  // namespace

// Builds the text from right to left: first the fraction, then the units in groups of three. A
// negative amount gives an empty text, and a null group joins the digits without a separator. With
// a null decimal the fraction is cut off, not rounded, so 1234.9 yen shows 1,234.
std::string FormatAmount(const char* group, const char* decimal, double amount) {
    if (amount < 0.0)
        return std::string();
    if (group == nullptr)
        group = "";
    std::string text;
    uint64_t carry = 0;
    if (decimal != nullptr) {
        // Counting in thousandths lets the third decimal decide the rounding, and later decimals
        // are dropped. 0.125 gives 125; its last digit 5 adds 10, and 135 / 10 leaves 13
        // hundredths, so the text is "0.13".
        const uint64_t thousandths = SaturatingCount(amount * 1000.0);
        uint64_t rounded = thousandths;
        if (thousandths == UINT64_MAX)
            rounded = 0;  // no fraction is known past the range: ".00"
        else if (rounded % 10 >= 5 && rounded <= UINT64_MAX - 10)
            rounded += 10;
        const uint64_t hundredths = rounded / 10;
        const unsigned fraction = static_cast<unsigned>(hundredths % 100);
        // Rounding can spill into the units. For 1.9975 the count 1997 becomes 2007, the fraction
        // is 00 and the carry is 2 - 1 = 1, which makes 2.00 instead of 1.00. At the saturated
        // count rounded is 0, and the subtraction would wrap around.
        carry = thousandths == UINT64_MAX ? 0 : rounded / 1000 - thousandths / 1000;
        char piece[64];
        std::snprintf(piece, sizeof(piece), fraction < 10 ? "%s0%d" : "%s%d", decimal,
                      static_cast<int>(fraction));
        text = piece;
    }
    uint64_t units = SaturatingCount(amount);
    // A saturated count has no room for a carry; adding one would wrap it to 0.
    if (units <= UINT64_MAX - carry)
        units += carry;
    // The loop below writes no digit for zero units, so the leading 0 is added here: 0.5 gives
    // "0.50".
    if (units == 0)
        return "0" + text;
    // Each pass puts the lowest three digits in front of the text. 1005 first gives g = 5 with 1
    // unit left, so the piece is padded to ",005"; the last group, 1, gets neither separator nor
    // padding, and the result is "1,005".
    while (units != 0) {
        const uint64_t g = units % 1000;
        units /= 1000;
        char piece[64];
        if (units == 0)
            std::snprintf(piece, sizeof(piece), "%" PRIu64, g);
        else if (g < 10)
            std::snprintf(piece, sizeof(piece), "%s00%" PRIu64, group, g);
        else if (g < 100)
            std::snprintf(piece, sizeof(piece), "%s0%" PRIu64, group, g);
        else
            std::snprintf(piece, sizeof(piece), "%s%" PRIu64, group, g);
        text.insert(0, piece);
    }
    return text;
}

std::string AppendSymbol(const std::string& amount, const char* symbol) {
    if (symbol == nullptr)
        return amount;
    return amount + " " + symbol;
}

std::string PrependSymbolWithSpace(const std::string& amount, const char* symbol) {
    if (symbol == nullptr)
        return amount;
    return std::string(symbol) + " " + amount;
}

std::string PrependSymbol(const std::string& amount, const char* symbol) {
    if (symbol == nullptr)
        return amount;
    return std::string(symbol) + amount;
}

// The rule table is tried first, then the euro, and last a general format for codes that neither
// covers.
std::string LocalizePrice(const char* currency, const char* /*country*/, const char* language,
                          double price) {
    if (currency == nullptr)
        return std::string();
    for (const CurrencyRule& rule : kRules) {
        // A three-letter prefix is enough: "usd" matches, while "US" does not, because its end is
        // compared as well.
        if (strncasecmp(currency, rule.code, 3) == 0)
            return Join(FormatAmount(rule.group, rule.decimal, price), rule.symbol, rule.placement);
    }
    if (strncasecmp(currency, "EUR", 3) == 0) {
        const EuroRule* chosen = &kEuroDefault;
        if (language != nullptr) {
            for (const EuroRule& rule : kEuroRules) {
                if (strncasecmp(language, rule.language, 2) == 0) {
                    chosen = &rule;
                    break;
                }
            }
        }
        return AppendSymbol(FormatAmount(chosen->group, chosen->decimal, price), kEuro);
    }
    // An unlisted code serves as its own symbol, spelled as the caller passed it: "XYZ" with
    // 1234.5 gives "XYZ 1,234.50".
    return PrependSymbolWithSpace(FormatAmount(kComma, kStop, price), currency);
}

// Unlike LocalizePrice, this gives an empty text for an unlisted code, so a caller can tell that
// no symbol is known.
std::string GetCurrencySymbol(const char* currency) {
    if (currency == nullptr)
        return std::string();
    for (const char* code : kSymbolOrder) {
        if (strncasecmp(currency, code, 3) != 0)
            continue;
        // The euro has to be answered before the table search, which holds no row for it.
        if (std::strcmp(code, "EUR") == 0)
            return kEuro;
        // The order list leaves out "UKN", whose symbol is null. A code added to that list needs a
        // row with a symbol here, since a std::string must not be built from a null pointer.
        for (const CurrencyRule& rule : kRules) {
            if (std::strcmp(rule.code, code) == 0)
                return rule.symbol;
        }
    }
    return std::string();
}

}  // namespace iap
