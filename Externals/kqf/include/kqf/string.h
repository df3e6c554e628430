// Character-string helpers the framework calls instead of the C library, so
// that every library folds case and cuts copies the same way.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kqf {

size_t Strlen(const char* s);
const char* Strstr(const char* haystack, const char* needle);
char* Strcpy(char* dst, const char* src);
// Copies into a buffer of `size` bytes; a longer source is cut and terminated. Answers 0.
int Strcpy(char* dst, size_t size, const char* src);
int Strcmp(const char* a, const char* b);
int Strncmp(const char* a, const char* b, size_t n);
int Vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
void* Memset(void* buffer, int byte, size_t length);
void* Memcpy(void* destination, const void* source, size_t length);

// ASCII case-insensitive comparison: -1, 0 or 1.
int Stricmp(const char* a, const char* b);
int Strnicmp(const char* a, const char* b, size_t n);

// Appends one code point as UTF-8. A surrogate or a value past U+10FFFF is
// no character: nothing is appended and the answer is false.
bool AppendUtf8(uint32_t codePoint, std::string& out);

// The application bundle's folder, or an empty text when it is unknown.
std::string GetBundlePath();

}  // namespace kqf
