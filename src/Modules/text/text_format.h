// Localised texts that carry printf conversions ("%d coins", "%s won") come
// from language files, which are outside input: a translation with a
// conversion the caller did not pass (a "%s" where an int was given, a
// "%n", one conversion too many) would read or write through garbage. Every
// such text goes through this one formatter, which lets a text through only
// when its conversions are the caller's, and always bounds the output.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// True when `format`'s conversions, in order, are a prefix of `conversions`
// (one letter for each argument the caller passes: 'd' int, 'u' unsigned,
// 'x' unsigned in hex, 'f' double, 's' text, 'c' character). Flags
// ("-+ 0#"), a width and a precision of at most three digits each and "%%"
// are allowed; '*', positional arguments, length modifiers and every other
// conversion are not. 'i' counts as 'd'; 'X' and 'o' as 'x'; 'e', 'g' and
// 'E', 'G' as 'f'.
bool IsSafeTextFormat(const char* format, const char* conversions);

// Formats `format` with the arguments into `out` (`size` bytes, always
// ended by a zero byte when `size` > 0) when IsSafeTextFormat holds; else
// copies the text as it is, unformatted. Answers the length written.
size_t FormatLocalisedText(char* out, size_t size, const char* format, const char* conversions,
                           ...);
size_t FormatLocalisedTextV(char* out, size_t size, const char* format, const char* conversions,
                            va_list arguments);
