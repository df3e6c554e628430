// Language and subtitle files ("text.<code>.lang", "<base>.<code>.sub") and
// the readable text sources they are written from.
//
// Readable source: one section per "[NAME]" line, then "IDENTIFIER = text"
// lines. Blank lines and lines starting with '#' are skipped. In a text,
// "\n" stands for a line break and "\\" for a backslash; spaces around the
// identifier and the text are dropped. "@N IDENTIFIER = text" places the
// entry at index N of the language's strings, counted across the sections
// in file order (the index GetStringByIndex reads), filling the indexes
// before it with empty entries named "@<index>"; an index already taken is
// refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kqtools {

struct TextSection {
    std::string name;
    // (identifier, text) in file order.
    std::vector<std::pair<std::string, std::string>> strings;
};

// All sections of one language, in file order. Names are written with their
// terminating zero (at most 63 bytes of name).
std::vector<uint8_t> buildLanguageFile(const std::vector<TextSection>& sections);

// One section; the name is written without a terminator.
std::vector<uint8_t> buildSubtitleFile(const TextSection& section);

// Parses a readable source. On failure returns false with the line number
// and the reason in `error`.
bool parseTextSource(std::string_view source, std::vector<TextSection>& sections,
                     std::string& error);

}  // namespace kqtools
