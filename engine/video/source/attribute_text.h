// Number and text conversions shared by the attribute value classes.
#pragma once

#include <cstdint>
#include <string>

namespace vertix::io::detail {

// Toward zero, held inside the int range; NaN gives 0.
int32_t truncateToInt(double value);
// Beyond the float range gives the infinity of that sign.
float toFloat(double value);
// atoi's and strtod's readings (0 for a null text or no number).
int32_t parseInt(const char* text);
float parseFloat(const char* text);
// As a standard output stream writes them (general notation).
std::string formatFloat(float value, int precision);
std::wstring formatFloatW(float value, int precision);
std::string formatInt(int32_t value);

}  // namespace vertix::io::detail
