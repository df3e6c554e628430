#include <gtest/gtest.h>

#include <string>

#include "service/assets/crm/iap_assets_crm_service.h"
#include "support/capture.h"

namespace {

TEST(StoreAssetsResult, KeepsItsOwnKeysAndNamesAFailureInHex) {
    iap::AssetsCRMService::ResultAssets result;
    EXPECT_EQ(result.ToJson(), "{\"iap_error\":-10000}\n") << "unset members write nothing";
    ASSERT_EQ(result.FromJson(R"({"iap_error":3,"assets_error":7,"assets_error_string":"x"})"),
              0);
    EXPECT_EQ(result.m_assetsError.Get(), 7);
    EXPECT_EQ(result.ToJson(),
              "{\"assets_error\":7,\"assets_error_string\":\"x\",\"iap_error\":3}\n");
    int32_t code = 0;
    const std::string printed = iap::testing::CaptureStdout(
        [&] { code = result.FromJson(R"({"iap_error":3,"assets_error":"seven"})"); });
    EXPECT_EQ(code, -100002);
    EXPECT_NE(printed.find("AssetsCRMService::ResultAssets parse failed [0xfffe795e] on : reader "
                           ">> kqwebtools::JsonReader::ByName(\"assets_error\", m_assetsError)"),
              std::string::npos)
        << printed;
}

}  // namespace
