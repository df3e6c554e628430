// Small text and pattern helpers used across the engine.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"

namespace vertix::core {

// ASCII case mapping in place; other bytes stay. Answers `text`.
char* toLower(char* text);
char* toUpper(char* text);

// Decimal text of a 32-bit integer.
std::string toString(int32_t value);
std::wstring toWideString(int32_t value);

// Different lengths answer the difference of the lengths; otherwise the number
// of positions whose characters differ (ignoring ASCII case), 0 for a match.
int32_t compareWideTexts(const wchar_t* a, const wchar_t* b);

// Pattern escapes: a backslash before '*', '?', '\', 'n', 'r' or 't'.
enum E_PATTERN_FLAGS : uint32_t {
    EPF_VALID = 1,      // every backslash starts a valid escape
    EPF_WILDCARDS = 2,  // holds an unescaped '*' or '?'
    EPF_ESCAPES = 4     // holds a valid escape
};
// Scanning stops at the first invalid escape and answers the bits found so far
// without EPF_VALID.
uint32_t getPatternFlags(const char* pattern);
// Copies `pattern` into `output` with every escape replaced by its character;
// `output` needs room for strlen(pattern) + 1 bytes. Null at an invalid escape.
char* unescapePattern(const char* pattern, char* output);
// Whole-text match: '*' any run, '?' any one character, escapes as above. An
// invalid escape that is reached is logged and answers false.
bool matchesPattern(const char* pattern, const char* text);

// `count` letters or digits from the process-wide sequence that names
// derived renderers and batch materials: every character steps a 64-bit
// state (from 1 at start-up) by state x 214013 + 2531011 and takes
// "0-9A-Za-z"[state mod 62], so a run names them the same way each time.
// Thread-safe.
std::string makeRandomString(uint32_t count);

// Barycentric coordinates (u, v, w) of `point` in the triangle a, b, c: u the
// weight of a, v of b, w = 1 - u - v of c. Not finite for a degenerate triangle.
vector3d<float> getBarycentric2D(const vector2d<float>& point, const vector2d<float>& a,
                                 const vector2d<float>& b, const vector2d<float>& c);

}  // namespace vertix::core
