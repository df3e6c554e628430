// The CRM manager's world for a gift: a documents folder for its files and
// no server (secured deliveries are refused). Shared by the start-up's
// gift tests and the game's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "crm/crm_manager.h"

class GiftCrmServices final : public CrmServices {
public:
    explicit GiftCrmServices(std::string folder) : folder_(std::move(folder)) {}
    std::string DocumentsPath() override { return folder_; }
    bool PopupsAlive() override { return false; }
    bool DownloadPopup(const std::string&) override { return true; }
    int32_t ShowPopup(const std::string&, const std::string&) override { return -1; }
    void RequestServerTime(int32_t, std::function<void(int64_t)> done) override { done(0); }
    int32_t SendSecured(int32_t, const Json::Value&,
                        std::function<void(int32_t, std::string)>) override {
        return -22;
    }

private:
    std::string folder_;
};
