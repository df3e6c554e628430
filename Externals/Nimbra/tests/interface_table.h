// The tables of tests/data/interfaces.txt. Each table follows its marker line
// ("[accounts]", "[services]", "[social]"); a row is one line of fields
// between " | ", with the blanks around each field dropped; lines starting
// with "#" and empty lines are comments.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fake_server_suite.h"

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

// One row of a table of service calls: the request type, whether it goes
// as the queued argument form ("A" in the tables that have that column)
// or as the request form, its inputs as JSON, what the service receives
// (the method, the path and the form, "-" for none) and the status the
// caller gets.
struct ServiceCallRow {
    int line = 0;  // in the file, for the failure messages
    int32_t type = 0;
    bool queued = false;
    std::string inputs;
    std::string method;
    std::string path;
    std::string form;
    int32_t status = 0;
};

// The rows of the table `name`; `formColumn` says whether the table has the
// column that picks the argument or the request form.
inline std::vector<ServiceCallRow> ReadServiceCallRows(const std::string& name, bool formColumn) {
    const size_t skip = formColumn ? 1 : 0;
    std::vector<ServiceCallRow> rows;
    for (const InterfaceTableRow& table : ReadInterfaceTable(name, 6 + skip)) {
        const std::vector<std::string>& fields = table.fields;
        ServiceCallRow row;
        row.line = table.line;
        row.type = std::atoi(fields[0].c_str());
        row.queued = formColumn && fields[1] == "A";
        row.inputs = fields[1 + skip];
        row.method = fields[2 + skip];
        row.path = fields[3 + skip];
        row.form = fields[4 + skip] == "-" ? std::string() : fields[4 + skip];
        row.status = std::atoi(fields[5 + skip].c_str());
        rows.push_back(row);
    }
    return rows;
}

// Sends each row with `send(row, &status)` on a fake cleared of requests,
// then checks the status and the one request `sent()` gives back against
// the row: none where the row's method is `none`, else the same method and
// path, and a form equal to the row's (or, with `formPattern`, matching it
// with "{*}" for any run of characters).
template <typename Send, typename Sent>
void RunServiceCallRows(const std::vector<ServiceCallRow>& rows,
                        fake_services::FakeHttpsServer& server, const char* none, bool formPattern,
                        Send send, Sent sent) {
    for (const ServiceCallRow& row : rows) {
        SCOPED_TRACE("interfaces.txt:" + std::to_string(row.line));
        server.ClearRequests();
        int32_t status = 1;
        send(row, &status);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(status, row.status);
        const std::vector<fake_services::RecordedRequest> requests = sent();
        if (row.method == none) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        const fake_services::RecordedRequest& request = requests[0];
        EXPECT_EQ(request.method, row.method);
        EXPECT_EQ(request.target.substr(0, request.target.find('?')), row.path);
        const std::string& form = request.method == "POST" ? request.body : request.query;
        if (formPattern)
            EXPECT_TRUE(MatchesPattern(row.form, form)) << form;
        else
            EXPECT_EQ(form, row.form);
    }
}
