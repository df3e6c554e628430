// The store's own price texts: App Store prices written in a fixed style per
// currency (grouping, decimal mark, fraction digits, symbol and its place),
// and for the euro per language. Stateless; any thread may call them.
#pragma once

#include <string>

namespace iap {

// The currency code is compared on its first three characters, ignoring case.
// The country is part of the call but no rule reads it; the language matters
// for the euro only. A null currency gives an empty text.
std::string LocalizePrice(const char* currency, const char* country, const char* language,
                          double price);
// Empty for a null code, for "UKN" and for a code without a rule.
std::string GetCurrencySymbol(const char* currency);

// The amount without symbol, grouped by `group`; with `decimal` null only the
// whole units are written, truncated. A negative amount gives an empty text.
std::string FormatAmount(const char* group, const char* decimal, double amount);

// A null symbol gives the amount text alone.
std::string AppendSymbol(const std::string& amount, const char* symbol);
std::string PrependSymbolWithSpace(const std::string& amount, const char* symbol);
std::string PrependSymbol(const std::string& amount, const char* symbol);

}  // namespace iap
