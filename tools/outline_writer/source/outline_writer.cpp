/*
 * Parses the readable outline text into an OutlineSheet and turns a sheet into the bytes of the
 * file. The parser goes line by line and keeps the grid size and the number of cells read for the
 * current record, which it checks whenever a new record begins and at the end of the text. The
 * writer does not depend on those checks: it fills in missing points itself, so a sheet built by
 * hand can be written too.
 */
#include "kqtools/outline_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kqtools {

namespace {

// The bytes are copied as the host holds them, which is the file's order on a little-endian
// machine.
void putI32(std::vector<uint8_t>& out, int32_t value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void putF32(std::vector<uint8_t>& out, float value) {
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

// Grids beyond this many cells are refused by the compiler: a sheet has a
// few dozen cells, and the file stays far from any size limit.
constexpr int64_t kMaxCells = 4096;

// Returns false so that callers can report and leave in one statement; error may be null, and the
// message is then dropped.
bool fail(std::string* error, int line, const std::string& message) {
    if (error != nullptr) {
        *error = "line " + std::to_string(line) + ": " + message;
    }
    return false;
}

}  // namespace

std::vector<uint8_t> writeOutlineFile(const OutlineSheet& sheet) {
    std::vector<uint8_t> out;
    putI32(out, kOutlineFileVersion);
    putI32(out, sheet.columns);
    putI32(out, sheet.rows);
    // Widened before multiplying so that the product can't overflow. A grid with no columns or
    // rows gives 0 cells, which also keeps the divisions in the loop from running with a zero
    // divisor.
    const int64_t cells =
        sheet.columns > 0 && sheet.rows > 0 ? int64_t{sheet.columns} * int64_t{sheet.rows} : 0;
    for (const OutlineRecord& record : sheet.records) {
        putI32(out, static_cast<int32_t>(record.corners) - 3);
        // Runs on across the cells of a record, matching its flat list of points; it starts again
        // for each record.
        size_t k = 0;
        for (int64_t cell = 0; cell < cells; ++cell) {
            const auto row = static_cast<int32_t>(cell / sheet.columns);
            const auto column = static_cast<int32_t>(cell % sheet.columns);
            for (uint32_t c = 0; c < record.corners; ++c, ++k) {
                // With 4 columns and 2 rows, cell 5 is row 1, column 1, and its centre is (1.5 /
                // 4, 1.5 / 2) = (0.375, 0.75).
                const std::array<float, 2> centre = {
                    (static_cast<float>(column) + 0.5f) / static_cast<float>(sheet.columns),
                    (static_cast<float>(row) + 0.5f) / static_cast<float>(sheet.rows)};
                const std::array<float, 2> p = k < record.points.size() ? record.points[k] : centre;
                putF32(out, p[0]);
                putF32(out, p[1]);
            }
        }
    }
    return out;
}

bool parseOutlineSource(const std::string& text, OutlineSheet& out, std::string* error) {
    out = OutlineSheet{};
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool haveGrid = false;
    size_t cellsOfRecord = 0;
    int64_t cells = 0;
    // With no record yet there is nothing to complete, so the first "record" passes.
    auto recordComplete = [&]() {
        return out.records.empty() || cellsOfRecord == static_cast<size_t>(cells);
    };
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::string keyword;
        // Blank lines and lines with only a comment end here, but have already been counted for
        // the messages.
        if (!(words >> keyword)) {
            continue;
        }
        std::vector<std::string> values;
        for (std::string word; words >> word;) {
            values.push_back(word);
        }
        std::vector<double> numbers;
        for (const std::string& word : values) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            // The whole word must be used up, so "1.5x" is refused; strtod also accepts "inf" and
            // "nan", which the last test turns away. This runs before the keyword is looked at, so
            // a bad number is reported even after an unknown keyword.
            if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) {
                return fail(error, number, "not a number: " + word);
            }
            numbers.push_back(v);
        }
        if (keyword == "grid") {
            if (haveGrid) {
                return fail(error, number, "a second grid");
            }
            // Everything is checked as double before the casts below, so they can't overflow. 64
            // by 64 is exactly 4096 and passes; 64 by 65 is 4160 and is refused.
            if (numbers.size() != 2 || numbers[0] < 1 || numbers[1] < 1 ||
                numbers[0] != std::floor(numbers[0]) || numbers[1] != std::floor(numbers[1]) ||
                numbers[0] * numbers[1] > double(kMaxCells)) {
                return fail(error, number,
                            "grid takes the columns and rows, whole numbers from 1, at most " +
                                std::to_string(kMaxCells) + " cells");
            }
            out.columns = static_cast<int32_t>(numbers[0]);
            out.rows = static_cast<int32_t>(numbers[1]);
            cells = int64_t{out.columns} * out.rows;
            haveGrid = true;
        } else if (keyword == "record") {
            if (!haveGrid) {
                return fail(error, number, "record before the grid");
            }
            if (!recordComplete()) {
                return fail(error, number, "the record before lists too few cells");
            }
            if (numbers.size() != 1 || numbers[0] < 3 || numbers[0] > 8 ||
                numbers[0] != std::floor(numbers[0])) {
                return fail(error, number, "record takes its corner count, 3 to 8");
            }
            OutlineRecord record;
            record.corners = static_cast<uint32_t>(numbers[0]);
            out.records.push_back(std::move(record));
            cellsOfRecord = 0;
        } else if (keyword == "cell") {
            if (out.records.empty()) {
                return fail(error, number, "cell outside a record");
            }
            OutlineRecord& record = out.records.back();
            // Tested before the points are stored, so a record never holds more cells than the
            // grid.
            if (cellsOfRecord == static_cast<size_t>(cells)) {
                return fail(error, number, "more cells than the grid holds");
            }
            // Two numbers make a point: a record of 4 corners needs 8 numbers on each cell line.
            if (numbers.size() != 2 * size_t{record.corners}) {
                return fail(error, number,
                            "a cell takes " + std::to_string(record.corners) + " points (x y)");
            }
            for (size_t i = 0; i < numbers.size(); i += 2) {
                record.points.push_back(
                    {static_cast<float>(numbers[i]), static_cast<float>(numbers[i + 1])});
            }
            ++cellsOfRecord;
        } else {
            return fail(error, number, "unknown keyword " + keyword);
        }
    }
    if (!haveGrid) {
        return fail(error, number, "no grid");
    }
    // The check at "record" only covers the record before it, so the last one is checked here. A
    // grid without records is accepted.
    if (!recordComplete()) {
        return fail(error, number, "the last record lists too few cells");
    }
    return true;
}

}  // namespace kqtools
