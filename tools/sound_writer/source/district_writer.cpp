/*
 * Turns a text map of districts into a bitmap for one of them, at four bits a cell.
 * CompileDistrictBitmap reads the legend and the rows, gives each cell a value by its letter and
 * case, and hands the values to WriteDistrictBitmap, which packs them behind a four-byte size.
 * Rows are kept as text until the whole source is read, so legend lines may also follow them.
 */
#include "sound_writer/district_writer.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace sound_writer {

// Even cells take the low half of a byte and odd cells the high half. A 3 by 1 map of 15, 8, 0
// takes 4 + 2 bytes, the last two being 8F 00. Cells not given stay 0 and surplus ones are
// ignored.
std::vector<uint8_t> WriteDistrictBitmap(uint16_t width, uint16_t height,
                                         const std::vector<uint8_t>& cells) {
    // Widened first, since 65535 * 65535 doesn't fit in an int.
    const uint64_t count = static_cast<uint64_t>(width) * height;
    std::vector<uint8_t> bytes = {
        static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>(width >> 8),
        static_cast<uint8_t>(height & 0xFF), static_cast<uint8_t>(height >> 8)};
    bytes.resize(4 + (count + 1) / 2, 0);
    for (uint64_t k = 0; k < count && k < cells.size(); ++k) {
        const uint8_t value = cells[k] & 0x0F;
        bytes[4 + k / 2] |= (k % 2 == 0) ? value : static_cast<uint8_t>(value << 4);
    }
    return bytes;
}

// error must not be null here, and bitmap is changed only on success.
bool CompileDistrictBitmap(const std::string& sourcePath, const std::string& district,
                           std::vector<uint8_t>* bitmap, std::string* error) {
    std::ifstream in(sourcePath);
    if (!in) {
        *error = sourcePath + ": cannot open";
        return false;
    }
    std::map<char, std::string> legend;
    std::vector<std::string> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = sourcePath + ":" + std::to_string(number) + ": ";
        const size_t comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) {
            continue;
        }
        if (keyword == "legend") {
            std::string letter;
            std::string name;
            if (!(words >> letter >> name) || letter.size() != 1 ||
                !std::isupper(static_cast<unsigned char>(letter[0]))) {
                *error = where + "legend takes an upper-case letter and a district";
                return false;
            }
            // A repeated letter replaces its earlier district, while several letters may name the
            // same one.
            legend[letter[0]] = name;
        } else if (keyword == "row") {
            std::string cells;
            if (!(words >> cells) || (!rows.empty() && cells.size() != rows[0].size())) {
                *error = where + "a row must be as wide as the first";
                return false;
            }
            rows.push_back(cells);
        } else {
            *error = where + "unknown statement '" + keyword + "'";
            return false;
        }
    }
    if (rows.empty() || rows[0].size() > 0xFFFF || rows.size() > 0xFFFF) {
        *error = sourcePath + ": needs 1 to 65535 rows of 1 to 65535 cells";
        return false;
    }
    bool known = false;
    for (const auto& [letter, name] : legend) {
        known = known || name == district;
    }
    // Refused because a misspelt district would otherwise give a bitmap of zeros.
    if (!known) {
        *error = sourcePath + ": no legend for the district '" + district + "'";
        return false;
    }
    std::vector<uint8_t> cells;
    for (const std::string& row : rows) {
        for (const char c : row) {
            const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            auto found = legend.find(upper);
            const bool mine = found != legend.end() && found->second == district;
            // An upper-case letter of this district gives 15, its lower-case form 8, anything else
            // 0. With A for this district and B for another, "Aab." gives 15, 8, 0, 0; letters
            // without a legend also count as 0.
            cells.push_back(!mine ? 0 : (c == upper ? 15 : 8));
        }
    }
    *bitmap = WriteDistrictBitmap(static_cast<uint16_t>(rows[0].size()),
                                  static_cast<uint16_t>(rows.size()), cells);
    return true;
}

}  // namespace sound_writer
