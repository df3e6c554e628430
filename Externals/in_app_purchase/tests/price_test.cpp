/*
 * Fixes the text of localized prices. A data file covers the currencies at one amount, a parameter
 * list covers odd codes, rounding, languages and extreme amounts, and the last tests call the
 * helpers that format amounts, look up symbols and join the two.
 */
#include "price/Price.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Every currency and euro language at 1234.5, typed from the house table.
TEST(StorePriceTable, EveryRuleAtOneThousandTwoHundredThirtyFourFifty) {
    std::ifstream file(IAP_TEST_DATA "/prices.txt");
    ASSERT_TRUE(file.is_open());
    int rows = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string code, language, expected;
        // Fields are separated by tabs and the last takes the rest of the line, so blanks inside
        // an expected price are kept.
        std::getline(fields, code, '\t');
        std::getline(fields, language, '\t');
        std::getline(fields, expected);
        // "-" in the language column stands for a null language.
        const char* lang = language == "-" ? nullptr : language.c_str();
        EXPECT_EQ(iap::LocalizePrice(code.c_str(), "US", lang, 1234.5), expected) << line;
        ++rows;
    }
    // Guards against a shortened data file passing unnoticed; a row added to the file needs this
    // count raised.
    EXPECT_EQ(rows, 45);
}

struct PriceCase {
    const char* currency;
    const char* language;
    double price;
    const char* expected;
};

class StorePrice : public ::testing::TestWithParam<PriceCase> {};

TEST_P(StorePrice, Localizes) {
    const PriceCase& c = GetParam();
    // The country is the same for every row, whatever the currency, so no expected text may depend
    // on it.
    EXPECT_EQ(iap::LocalizePrice(c.currency, "IE", c.language, c.price), c.expected)
        << (c.currency ? c.currency : "null") << " " << c.price;
}

// Not a number is formatted as zero, not as a negative amount: its row expects "$0.00".
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// 1.005 is stored slightly below its written value, so its thousandths digit truncates to 4 and
// the price stays $1.00, while 9.999 rounds up and carries to $10.00. The amount 4294967.296 is
// 2^32 thousandths, one more than 32 bits can count. Negative zero is not below zero, so it keeps
// its digits where -1.0 loses them. The language "e" is too short to match "en" and gets the same
// layout as "DE".
INSTANTIATE_TEST_SUITE_P(
    Cases, StorePrice,
    ::testing::Values(
        // Codes: three characters, any case; shorter matches nothing.
        PriceCase{"usd", nullptr, 1.5, "$1.50"}, PriceCase{"Usd", nullptr, 1.5, "$1.50"},
        PriceCase{"USDX", nullptr, 1.5, "$1.50"}, PriceCase{"US", nullptr, 1234.5, "US 1,234.50"},
        PriceCase{"ABCDEF", nullptr, 2.0, "ABCDEF 2.00"}, PriceCase{nullptr, nullptr, 1.0, ""},
        // Amounts and grouping.
        PriceCase{"USD", nullptr, 0.0, "$0.00"},
        PriceCase{"JPY", nullptr, 0.0,
                  "\xEF\xBF\xA5"
                  "0"},
        PriceCase{"USD", nullptr, 0.05, "$0.05"}, PriceCase{"USD", nullptr, 0.5, "$0.50"},
        PriceCase{"USD", nullptr, 1005.0, "$1,005.00"},
        PriceCase{"USD", nullptr, 1000000.0, "$1,000,000.00"},
        PriceCase{"USD", nullptr, 1234567.891, "$1,234,567.89"},
        PriceCase{"USD", nullptr, 1000005.0, "$1,000,005.00"},
        PriceCase{"NOK", nullptr, 1050.0, "1 050,00 kr"},
        // Half up on the thousandths digit after truncation, with the carry.
        PriceCase{"USD", nullptr, 1.994, "$1.99"}, PriceCase{"USD", nullptr, 1.995, "$2.00"},
        PriceCase{"USD", nullptr, 1.005, "$1.00"}, PriceCase{"USD", nullptr, 0.995, "$1.00"},
        PriceCase{"USD", nullptr, 9.999, "$10.00"}, PriceCase{"USD", nullptr, 99.995, "$100.00"},
        PriceCase{"USD", nullptr, 999.999, "$1,000.00"},
        // Whole-unit currencies truncate.
        PriceCase{"JPY", nullptr, 1234.99,
                  "\xEF\xBF\xA5"
                  "1,234"},
        PriceCase{"HUF", nullptr, 1234.99, "1.234 HUF"},
        PriceCase{"TWD", nullptr, 1234.99, "NT$ 1,234"},
        // The euro's language on two characters; the country reads nothing.
        PriceCase{"EUR", "DE", 1234.5, "1.234,50 \xE2\x82\xAC"},
        PriceCase{"EUR", "de-AT", 1234.5, "1.234,50 \xE2\x82\xAC"},
        PriceCase{"eur", "en", 1234.5, "1,234.50 \xE2\x82\xAC"},
        PriceCase{"EUR", "fr", 1234.5, "1 234,50 \xE2\x82\xAC"},
        PriceCase{"EUR", "e", 1234.5, "1.234,50 \xE2\x82\xAC"},
        // A negative amount leaves the symbol and its joining space.
        PriceCase{"USD", nullptr, -1.0, "$"}, PriceCase{"NOK", nullptr, -1.0, " kr"},
        PriceCase{"CHF", nullptr, -1.0, "CHF "}, PriceCase{"UKN", nullptr, -1.0, ""},
        PriceCase{"USD", nullptr, -0.0, "$0.00"}, PriceCase{"USD", nullptr, kNaN, "$0.00"},
        // Past the 32-bit counts the digits are still right.
        PriceCase{"USD", nullptr, 4294967.296, "$4,294,967.30"},
        PriceCase{"JPY", nullptr, 4294967296.0,
                  "\xEF\xBF\xA5"
                  "4,294,967,296"},
        PriceCase{"USD", nullptr, 12345678901.25, "$12,345,678,901.25"},
        PriceCase{"JPY", nullptr, 1e19,
                  "\xEF\xBF\xA5"
                  "10,000,000,000,000,000,000"}));

// Amounts too large for 64 bits stop at 2^64 - 1 instead of wrapping. A null decimal separator
// asks for whole units and "." adds two decimals. Minus infinity takes the same path as any
// negative amount and leaves only the symbol.
TEST(StorePriceLimits, HugeAndInfiniteAmountsFormatWithoutFault) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string limit = "18,446,744,073,709,551,615";
    EXPECT_EQ(iap::FormatAmount(",", nullptr, inf), limit);
    EXPECT_EQ(iap::FormatAmount(",", nullptr, 1e300), limit);
    EXPECT_EQ(iap::FormatAmount(",", ".", inf), limit + ".00");
    EXPECT_EQ(iap::LocalizePrice("USD", nullptr, nullptr, -inf), "$");
}

// The lookup ignores case and needs a full code. An unknown code gives an empty symbol here,
// whereas LocalizePrice puts the code itself before the amount, as in "ABCDEF 2.00".
TEST(StorePriceSymbols, SharedWithThePriceTexts) {
    EXPECT_EQ(iap::GetCurrencySymbol("eur"), "\xE2\x82\xAC");
    EXPECT_EQ(iap::GetCurrencySymbol("sek"), "kr");
    EXPECT_EQ(iap::GetCurrencySymbol("CNY"), "\xEF\xBF\xA5");
    EXPECT_EQ(iap::GetCurrencySymbol("RUB"), "\xD1\x80\xD1\x83\xD0\xB1");
    EXPECT_EQ(iap::GetCurrencySymbol("PLN"), "PLN");
    EXPECT_EQ(iap::GetCurrencySymbol(nullptr), "");
    EXPECT_EQ(iap::GetCurrencySymbol("UKN"), "");
    EXPECT_EQ(iap::GetCurrencySymbol("XYZ"), "");
    EXPECT_EQ(iap::GetCurrencySymbol("US"), "");
}

// Null means no symbol and returns the amount untouched. An empty symbol is still joined, so the
// two joiners with a space leave a blank behind or in front of the amount.
TEST(StorePriceJoiners, NullSymbolKeepsTheAmountEmptyOneJoins) {
    EXPECT_EQ(iap::AppendSymbol("1", nullptr), "1");
    EXPECT_EQ(iap::PrependSymbolWithSpace("1", nullptr), "1");
    EXPECT_EQ(iap::PrependSymbol("1", nullptr), "1");
    EXPECT_EQ(iap::AppendSymbol("1", ""), "1 ");
    EXPECT_EQ(iap::PrependSymbolWithSpace("1", ""), " 1");
    EXPECT_EQ(iap::PrependSymbol("1", "$"), "$1");
}

}  // namespace
