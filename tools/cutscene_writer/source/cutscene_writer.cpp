/*
 * Converts between text, records and bytes in two independent steps. The parser walks the source
 * line by line, opens a record at each bracketed name and stores the values that follow in the
 * record opened last; its first fault ends the parse with the line number. The writer then lays
 * the finished vector out as the file's bytes. The caller carries the records from one to the
 * other, as the two share no state.
 */
#include "kqtools/cutscene_writer.h"

#include <cstdint>
#include <sstream>

#include "cutscene_info_format.h"
#include "kqtools/binary_writer.h"

namespace kqtools {

std::vector<uint8_t> WriteCutsceneInfo(const std::vector<CutsceneInfoRecord>& records) {
    BinaryWriter writer;
    // An empty list still produces this count, 0, with nothing after it.
    writer.Int32(static_cast<int32_t>(records.size()));
    for (const CutsceneInfoRecord& record : records) {
        // The order of cutscene_info_format.h: four strings, then two ints.
        writer.LengthString(record.text1);
        writer.LengthString(record.text2);
        writer.LengthString(record.text3);
        writer.LengthString(record.name);
        writer.Int32(record.value1);
        writer.Int32(record.yaw);
    }
    return writer.Take();
}

namespace {

// The carriage return counts as blank because getline removes only the newline; without it, a
// source with CRLF line ends would keep a stray character after each value or bracket.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Records are appended to `out`, and those read before a fault stay in it.
bool ParseCutsceneInfoSource(const std::string& text, std::vector<CutsceneInfoRecord>& out,
                             std::string& error) {
    std::istringstream lines(text);
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(lines, raw)) {
        ++lineNumber;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return fail("a record name needs its closing bracket");
            }
            // The bracket check has turned away a lone "[", so the line has at least two
            // characters here; "[]" gives substr(1, 0), the empty name.
            CutsceneInfoRecord record;
            record.name = line.substr(1, line.size() - 2);
            out.push_back(record);
            continue;
        }
        if (out.empty()) {
            return fail("a value comes before the first [name]");
        }
        // The first '=' splits the line, so `text1 = a=b` stores "a=b".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return fail("expected `key = value`");
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        CutsceneInfoRecord& record = out.back();
        if (key == "yaw" || key == "value1") {
            int64_t number = 0;
            if (!ParseTextInteger(value, INT32_MIN, INT32_MAX, number)) {
                return fail(key + " \"" + value + "\" is no 32-bit integer");
            }
            (key == "yaw" ? record.yaw : record.value1) = static_cast<int32_t>(number);
        } else if (key == "text1") {
            record.text1 = value;
        } else if (key == "text2") {
            record.text2 = value;
        } else if (key == "text3") {
            record.text3 = value;
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    return true;
}

}  // namespace kqtools
