/*
 * Puts two result records through the same three steps: writing a fresh record, reading a good
 * document, and reading one whose own member has the wrong type. The failing read is checked
 * twice, by its return code and by the line it prints to standard output.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/assets/crm/iap_assets_crm_service.h"
#include "service/federation/iap_federation_crm_service.h"
#include "support/capture.h"

namespace {

TEST(StoreAssetsResult, KeepsItsOwnKeysAndNamesAFailureInHex) {
    iap::AssetsCRMService::ResultAssets result;
    // The error code has a starting value of -10000 and is written even when nothing was read.
    EXPECT_EQ(result.ToJson(), "{\"iap_error\":-10000}\n") << "unset members write nothing";
    ASSERT_EQ(result.FromJson(R"({"iap_error":3,"assets_error":7,"assets_error_string":"x"})"), 0);
    EXPECT_EQ(result.m_assetsError.Get(), 7);
    EXPECT_EQ(result.ToJson(),
              "{\"assets_error\":7,\"assets_error_string\":\"x\",\"iap_error\":3}\n");
    int32_t code = 0;
    const std::string printed = iap::testing::CaptureStdout(
        [&] { code = result.FromJson(R"({"iap_error":3,"assets_error":"seven"})"); });
    EXPECT_EQ(code, -100002);
    // The hexadecimal number is the returned code as 32 unsigned bits: 4294967296 - 100002 =
    // 4294867294 = 0xfffe795e.
    EXPECT_NE(printed.find("AssetsCRMService::ResultAssets parse failed [0xfffe795e] on : reader "
                           ">> kqwebtools::JsonReader::ByName(\"assets_error\", m_assetsError)"),
              std::string::npos)
        << printed;
}

}  // namespace

namespace {

TEST(StoreFederationResult, KeepsItsOwnKeysAndNamesAFailureInHex) {
    iap::FederationCRMService::ResultFederation result;
    EXPECT_EQ(result.ToJson(), "{\"iap_error\":-10000}\n");
    ASSERT_EQ(
        result.FromJson(R"({"iap_error":0,"federation_error":2,"federation_error_string":"y"})"),
        0);
    EXPECT_EQ(result.m_federationErrorString.Get(), "y");
    int32_t code = 0;
    // The first member is good here, so the printed expression has to name the second one, where
    // reading stopped.
    const std::string printed = iap::testing::CaptureStdout(
        [&] { code = result.FromJson(R"({"iap_error":0,"federation_error_string":5})"); });
    EXPECT_EQ(code, -100002);
    EXPECT_NE(printed.find("FederationCRMService::ResultFederation parse failed [0xfffe795e] on : "
                           "reader >> kqwebtools::JsonReader::ByName(\"federation_error_string\", "
                           "m_federationErrorString)"),
              std::string::npos)
        << printed;
}

}  // namespace
