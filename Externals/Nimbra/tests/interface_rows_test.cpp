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

std::vector<ServiceCallRow> ReadInterfaceRows() {
    return ReadServiceCallRows("services", false);
}

class InterfaceRowsTest : public FakeClientSuite<InterfaceRowsTest> {
protected:
    static void SetUpTestSuite() { StartFake("interface_rows_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("interface-rows");
        Route any;
        any.path = "*";
        any.contentType = "application/json";
        any.body = "{\"gdid\": \"7\"}";
        server_->AddRoute(any);
        AnswerConfig(kRowsClientId, {"auth", "message", "asset", "lottery", "gdid"});
        StartClient(kRowsClientId, true, false);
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
        StopClient();
        CloseSandbox();
    }
};

TEST_F(InterfaceRowsTest, EveryRowReachesTheServiceAsWritten) {
    const std::vector<ServiceCallRow> rows = ReadInterfaceRows();
    ASSERT_GT(rows.size(), 30u);
    auto send = [&](const ServiceCallRow& row, int32_t* status) {
        Json::Value params;
        ASSERT_EQ(kqwebtools::ParseJson(row.inputs.data(), row.inputs.size(), params), 0);
        NimbraRequest request;
        request.SetRequestType(row.type);
        for (const std::string& key : params.getMemberNames()) {
            if (key == "@token")
                request.SetAccessToken(params[key].asString());
            else
                request[key] = params[key];
        }
        ASSERT_TRUE(client_->RunRequestForm(request, status));
    };
    auto sent = [&] {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : server_->Requests())
            if (r.path.rfind("/config/" + std::string(kRowsClientId), 0) != 0 &&
                r.path != "/authorize" && r.path.rfind("/loc", 0) != 0)
                out.push_back(r);
        return out;
    };
    RunServiceCallRows(rows, *server_, "-22", false, send, sent);
}

}  // namespace
