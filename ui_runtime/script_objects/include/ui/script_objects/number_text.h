// Text to number as scripts see it: the whole text must convert, and the
// conversion always reads the C locale's decimal point whatever locale the
// host program set.
#pragma once

#include <cstdint>

namespace swf {

// strtod's forms (leading white space, sign, fraction, exponent, hexadecimal,
// infinity, NaN); false unless at least one character converted and the
// conversion stopped at the end of the text.
bool stringToNumber(const char* text, double* out);
// The same rule with base-10 strtol; values beyond 32 bits saturate.
bool stringToInt(const char* text, int32_t* out);

}  // namespace swf
