// Every line of tests/data/interfaces.txt sent through the client's
// request-form dispatch against the recording fake over HTTPS: what the
// service receives, byte for byte, and the status the caller gets.
#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Nimbra/Nimbra.h"
#include "fake_server_suite.h"
#include "interface_table.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kRowsClientId = "1234:game:1.0";

struct InterfaceRow {
    int line = 0;
    int32_t type = 0;
    std::string params;
    std::string method;
    std::string path;
    std::string form;
    int32_t status = 0;
};

std::vector<InterfaceRow> ReadInterfaceRows() {
    std::vector<InterfaceRow> rows;
    for (const InterfaceTableRow& table : ReadInterfaceTable("services", 6)) {
        const std::vector<std::string>& fields = table.fields;
        InterfaceRow row;
        row.line = table.line;
        row.type = std::atoi(fields[0].c_str());
        row.params = fields[1];
        row.method = fields[2];
        row.path = fields[3];
        row.form = fields[4] == "-" ? std::string() : fields[4];
        row.status = std::atoi(fields[5].c_str());
        rows.push_back(row);
    }
    return rows;
}

class InterfaceRowsTest : public FakeServerSuite<InterfaceRowsTest> {
protected:
    static void SetUpTestSuite() { StartFake("interface_rows_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("interface-rows");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        server_->ClearRoutes();
        server_->ClearRequests();
        const std::string host = "127.0.0.1:" + std::to_string(server_->Port());
        platform::SetSetting("info.ServiceLocatorHost", host);
        Nimbra::SetPassSleepForTesting(1);
        Route any;
        any.path = "*";
        any.contentType = "application/json";
        any.body = "{\"gdid\": \"7\"}";
        server_->AddRoute(any);
        Route config;
        config.method = "GET";
        config.path = std::string("/config/") + kRowsClientId;
        config.body = "{\"silvek\": \"" + server_->BaseUrl() + "/loc\"";
        for (const char* name : {"auth", "message", "asset", "lottery", "gdid"})
            config.body += std::string(", \"") + name + "\": \"" + host + "\"";
        config.body += "}";
        server_->AddRoute(config);
        client_ = Nimbra::CreateInstance(kRowsClientId);
        ASSERT_TRUE(client_);
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        // The device identity's own first request goes before the rows.
        for (int i = 0; i < 1000; ++i) {
            bool asked = false;
            for (const RecordedRequest& r : server_->Requests())
                asked = asked || r.path == "/assign_global_id/";
            if (asked)
                break;
            kqwebtools::Sleep(2);
        }
        kqwebtools::Sleep(20);
    }
    void TearDown() override {
        Nimbra::Shutdown();
        client_.reset();
        Nimbra::ResetPassSleep();
        platform::ResetKeychain();
        platform::ResetSettings();
        std::string command = "rm -rf '" + root_ + "'";
        (void)std::system(command.c_str());
    }

    std::string root_;
    std::shared_ptr<Nimbra> client_;
};

TEST_F(InterfaceRowsTest, EveryRowReachesTheServiceAsWritten) {
    const std::vector<InterfaceRow> rows = ReadInterfaceRows();
    ASSERT_GT(rows.size(), 30u);
    for (const InterfaceRow& row : rows) {
        SCOPED_TRACE("interfaces.txt:" + std::to_string(row.line));
        Json::Value params;
        ASSERT_EQ(kqwebtools::ParseJson(row.params.data(), row.params.size(), params), 0);
        NimbraRequest request;
        request.SetRequestType(row.type);
        for (const std::string& key : params.getMemberNames()) {
            if (key == "@token")
                request.SetAccessToken(params[key].asString());
            else
                request[key] = params[key];
        }
        server_->ClearRequests();
        int32_t status = 1;
        ASSERT_TRUE(client_->RunRequestForm(request, &status));
        EXPECT_EQ(status, row.status);
        std::vector<RecordedRequest> sent;
        for (const RecordedRequest& r : server_->Requests())
            if (r.path.rfind("/config/" + std::string(kRowsClientId), 0) != 0 &&
                r.path != "/authorize" && r.path.rfind("/loc", 0) != 0)
                sent.push_back(r);
        if (row.method == "-22") {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, row.method);
        const std::string target = sent[0].target.substr(0, sent[0].target.find('?'));
        EXPECT_EQ(target, row.path);
        EXPECT_EQ(sent[0].method == "POST" ? sent[0].body : sent[0].query, row.form);
    }
}

}  // namespace
