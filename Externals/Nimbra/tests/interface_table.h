// The tables of tests/data/interfaces.txt. Each table follows its marker line
// ("[accounts]", "[services]", "[social]"); a row is one line of fields
// between " | ", with the blanks around each field dropped; lines starting
// with "#" and empty lines are comments.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

struct InterfaceTableRow {
    int line = 0;  // in the file, for the failure messages
    std::vector<std::string> fields;
};

inline std::string TrimInterfaceField(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The rows of the table `name`; a row with another number of fields than
// `fieldCount` fails the calling test and is left out.
inline std::vector<InterfaceTableRow> ReadInterfaceTable(const std::string& name,
                                                         size_t fieldCount) {
    std::ifstream in(std::string(KQ_NIMBRA_TEST_DATA) + "/interfaces.txt");
    EXPECT_TRUE(in.good());
    std::vector<InterfaceTableRow> rows;
    std::string text;
    int line = 0;
    bool ours = false;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text[0] == '[') {
            ours = text == "[" + name + "]";
            continue;
        }
        if (!ours || text.empty() || text[0] == '#')
            continue;
        InterfaceTableRow row;
        row.line = line;
        for (size_t start = 0;;) {
            const size_t bar = text.find(" | ", start);
            row.fields.push_back(TrimInterfaceField(text.substr(start, bar - start)));
            if (bar == std::string::npos)
                break;
            start = bar + 3;
        }
        if (row.fields.size() != fieldCount) {
            ADD_FAILURE() << "interfaces.txt:" << line << " has " << row.fields.size() << " fields";
            continue;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
