#include "kqtools/lang_writer.h"

namespace kqtools {

namespace {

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
    for (const auto& [identifier, text] : section.strings) {
        offsets.push_back(static_cast<int64_t>(identifiers.size()));
        identifiers += identifier;
        identifiers += '\0';
        textBytes += text.size() + 1;
    }
    putInt(out, static_cast<int64_t>(identifiers.size()));
    putInt(out, static_cast<int64_t>(textBytes));
    for (int64_t offset : offsets) {
        putInt(out, offset);
    }
    putBytes(out, identifiers);
    for (const auto& entry : section.strings) {
        putInt(out, static_cast<int64_t>(entry.second.size()));
        putBytes(out, entry.second);
        out.push_back(0);
    }
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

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
        putInt(out, static_cast<int64_t>(section.name.size() + 1));
        putBytes(out, section.name);
        out.push_back(0);
    }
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

bool parseTextSource(std::string_view source, std::vector<TextSection>& sections,
                     std::string& error) {
    sections.clear();
    int lineNumber = 0;
    while (!source.empty()) {
        const size_t end = source.find('\n');
        std::string_view line = trim(source.substr(0, end));
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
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
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + "expected \"IDENTIFIER = text\"";
            return false;
        }
        if (sections.empty()) {
            error = where + "a text before the first section";
            return false;
        }
        const std::string_view identifier = trim(line.substr(0, equals));
        if (identifier.empty()) {
            error = where + "empty identifier";
            return false;
        }
        std::string text;
        if (!unescape(trim(line.substr(equals + 1)), text)) {
            error = where + "unknown escape (only \\n and \\\\)";
            return false;
        }
        sections.back().strings.emplace_back(std::string(identifier), std::move(text));
    }
    return true;
}

}  // namespace kqtools
