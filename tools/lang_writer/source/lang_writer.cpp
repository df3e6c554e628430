/*
 * Parses the readable text source into sections and serialises sections into the two binary
 * layouts. Both builders append to a byte vector through the same small helpers and share putBody
 * for the strings; they differ in the header, where a language file lists all section headers
 * before the first body and a subtitle file has a single one. The parser eats the source line by
 * line from the front and stops at the first bad line, leaving the sections read until then in the
 * output. Nothing is kept between calls.
 */
#include "kqtools/lang_writer.h"

namespace kqtools {

namespace {

// Writes the low 32 bits, lowest byte first: 258 becomes 02 01 00 00. Shifting instead of copying
// memory keeps that order on any host.
void putInt(std::vector<uint8_t>& out, int64_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

void putBytes(std::vector<uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Identifier buffer size, text buffer size, the identifier offsets, the
// identifier buffer, then each text as its length and its bytes with a zero.
void putBody(std::vector<uint8_t>& out, const TextSection& section) {
    std::string identifiers;
    std::vector<int64_t> offsets;
    size_t textBytes = 0;
    // The first pass only gathers sizes and offsets, since both totals stand before the data.
    // Identifiers "A" and "BC" give offsets 0 and 2 and a buffer of 5 bytes, zeros included.
    for (const auto& [identifier, text] : section.strings) {
        offsets.push_back(static_cast<int64_t>(identifiers.size()));
        identifiers += identifier;
        identifiers += '\0';
        // The total counts each text's zero but not the 4-byte length in front of it: "hi" and an
        // empty text make 3 + 1 = 4.
        textBytes += text.size() + 1;
    }
    putInt(out, static_cast<int64_t>(identifiers.size()));
    putInt(out, static_cast<int64_t>(textBytes));
    for (int64_t offset : offsets) {
        putInt(out, offset);
    }
    putBytes(out, identifiers);
    for (const auto& entry : section.strings) {
        // Unlike the total above, this length leaves out the closing zero.
        putInt(out, static_cast<int64_t>(entry.second.size()));
        putBytes(out, entry.second);
        out.push_back(0);
    }
}

// The result points into the caller's characters and lives no longer than they do. '\r' is dropped
// at the back only, which is what lets CR LF sources through.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// False on an unknown escape or a lone backslash at the end; `out` then holds the part decoded so
// far.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 == text.size()) {
            return false;
        }
        // Both characters are consumed together, so an escaped backslash followed by 'n' stays a
        // backslash and an 'n' and does not turn into a line break.
        const char next = text[++i];
        if (next == 'n') {
            out += '\n';
        } else if (next == '\\') {
            out += '\\';
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<uint8_t> buildLanguageFile(const std::vector<TextSection>& sections) {
    std::vector<uint8_t> out;
    putInt(out, static_cast<int64_t>(sections.size()));
    for (const TextSection& section : sections) {
        putInt(out, static_cast<int64_t>(section.strings.size()));
        // The length includes the terminator: "MENU" is stored as 5 here, but as 4 in a subtitle
        // file.
        putInt(out, static_cast<int64_t>(section.name.size() + 1));
        putBytes(out, section.name);
        out.push_back(0);
    }
    // Bodies follow in the order of the headers, so this loop and the one above must walk the
    // sections alike.
    for (const TextSection& section : sections) {
        putBody(out, section);
    }
    return out;
}

std::vector<uint8_t> buildSubtitleFile(const TextSection& section) {
    std::vector<uint8_t> out;
    putInt(out, static_cast<int64_t>(section.strings.size()));
    putInt(out, static_cast<int64_t>(section.name.size()));
    putBytes(out, section.name);
    putBody(out, section);
    return out;
}

// A language's strings are counted in 16 bits by the game's text codes.
constexpr int64_t kMaxTextIndex = 65535;

bool parseTextSource(std::string_view source, std::vector<TextSection>& sections,
                     std::string& error) {
    sections.clear();
    int lineNumber = 0;
    while (!source.empty()) {
        const size_t end = source.find('\n');
        std::string_view line = trim(source.substr(0, end));
        // A last line without '\n' gives npos. Adding 1 to that would wrap to 0, remove nothing
        // and loop forever, hence the separate case.
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // The size test refuses "[]", a section with an empty name.
            if (line.back() != ']' || line.size() < 3) {
                error = where + "a section line is \"[NAME]\"";
                return false;
            }
            const std::string_view name = line.substr(1, line.size() - 2);
            if (name.size() > 63) {
                error = where + "a section name has at most 63 bytes";
                return false;
            }
            sections.push_back({std::string(name), {}});
            continue;
        }
        // Only the first '=' splits the line, so a text may hold more: "A = b=c" gives the text
        // "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + "expected \"IDENTIFIER = text\"";
            return false;
        }
        if (sections.empty()) {
            error = where + "a text before the first section";
            return false;
        }
        std::string_view identifier = trim(line.substr(0, equals));
        // "@N IDENTIFIER": the entry goes to index N of the language's
        // strings counted across its sections in file order (where
        // GetStringByIndex finds it); the indexes before it are filled with
        // empty entries.
        int64_t at = -1;
        if (!identifier.empty() && identifier.front() == '@') {
            const size_t space = identifier.find_first_of(" \t");
            const std::string_view digits = identifier.substr(
                1, space == std::string_view::npos ? std::string_view::npos : space - 1);
            at = 0;
            for (char c : digits) {
                // The bound is tested before multiplying, so `at` never exceeds 655359 however
                // many digits follow, and cannot overflow.
                at = (c >= '0' && c <= '9' && at <= kMaxTextIndex) ? at * 10 + (c - '0') : -1;
                if (at < 0) {
                    break;
                }
            }
            // The identifier is already trimmed, so a missing blank means that nothing follows the
            // number, as in "@5".
            if (digits.empty() || at < 0 || at > kMaxTextIndex || space == std::string_view::npos) {
                error = where + "an index is \"@N IDENTIFIER\", N at most " +
                        std::to_string(kMaxTextIndex);
                return false;
            }
            identifier = trim(identifier.substr(space));
        }
        if (identifier.empty()) {
            error = where + "empty identifier";
            return false;
        }
        std::string text;
        // Trimming comes before decoding, so a "\n" written at either end of the text survives.
        if (!unescape(trim(line.substr(equals + 1)), text)) {
            error = where + "unknown escape (only \\n and \\\\)";
            return false;
        }
        if (at >= 0) {
            int64_t count = 0;
            for (const TextSection& section : sections) {
                count += static_cast<int64_t>(section.strings.size());
            }
            // With 3 strings so far, "@2" is refused, "@3" needs no filling, and "@5" first adds
            // "@3" and "@4". The fillers go to the current section, even when the earlier strings
            // stand in others.
            if (at < count) {
                error = where + "index " + std::to_string(at) + " is taken (the next is " +
                        std::to_string(count) + ")";
                return false;
            }
            for (; count < at; ++count) {
                sections.back().strings.emplace_back("@" + std::to_string(count), std::string());
            }
        }
        sections.back().strings.emplace_back(std::string(identifier), std::move(text));
    }
    return true;
}

}  // namespace kqtools
