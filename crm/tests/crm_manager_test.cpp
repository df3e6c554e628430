// The CRM manager's handler registrations and its recorded calls.
#include "crm/crm_manager.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::pair<int32_t, void*>> gCalls;

void First(int32_t type, const Json::Value&, void* user) {
    gCalls.emplace_back(type, user);
}

void Second(int32_t type, const Json::Value&, void* user) {
    gCalls.emplace_back(type + 1000, user);
}

TEST(CrmManager, APairIsListedOnceAndDisablingReachesEveryType) {
    gCalls.clear();
    CrmManager crm;
    int a = 0;
    int b = 0;
    crm.AddActionHandler(6, nullptr, &a);  // registers nothing
    EXPECT_TRUE(crm.HandlersOf(6).empty());
    crm.AddActionHandler(6, First, &a);
    crm.AddActionHandler(6, First, &a);
    crm.AddActionHandler(6, First, &b);
    crm.AddActionHandler(6, Second, &a);
    crm.AddActionHandler(7, First, &a);
    EXPECT_EQ(crm.HandlersOf(6).size(), 3u);
    EXPECT_EQ(crm.DispatchAction(6, Json::Value()), 3);

    crm.DisableActionHandler(First, &a);
    gCalls.clear();
    EXPECT_EQ(crm.DispatchAction(6, Json::Value()), 2);
    EXPECT_EQ(crm.DispatchAction(7, Json::Value()), 0);
    const std::vector<std::pair<int32_t, void*>> expected = {{6, &b}, {1006, &a}};
    EXPECT_EQ(gCalls, expected);
    // Adding the pair again enables its entry in place.
    crm.AddActionHandler(6, First, &a);
    ASSERT_EQ(crm.HandlersOf(6).size(), 3u);
    EXPECT_TRUE(crm.HandlersOf(6)[0].enabled);
    EXPECT_FALSE(crm.HandlersOf(7)[0].enabled);
}

TEST(CrmManager, ResetAndInitializeAreRecordedAndToldToTheHook) {
    auto crm = std::make_shared<CrmManager>();
    CrmManager::SetInstance(crm);
    EXPECT_EQ(CrmManager::GetInstance(), crm);
    std::vector<std::string> told;
    crm->SetRecordHook([&](const std::string& text) { told.push_back(text); });
    Json::Value config;
    config["campaigns"] = Json::arrayValue;
    EXPECT_EQ(crm->Initialize(Json::Value("no object")), -22);
    EXPECT_FALSE(crm->IsInitialized());
    EXPECT_EQ(crm->Initialize(config), 0);
    EXPECT_TRUE(crm->IsInitialized());
    crm->Reset();
    EXPECT_FALSE(crm->IsInitialized());
    const std::vector<std::string> expected = {"CrmManager.Initialize -22", "CrmManager.Initialize",
                                               "CrmManager.Reset"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(crm->Record(), expected);
    crm.reset();
    EXPECT_EQ(CrmManager::GetInstance(), nullptr);
}

}  // namespace
