// The transactions interface: an item bought for the player, and the gifts
// (an item with a quantity, or a bundle) a campaign hands out, each secured
// by the service under the campaign action's id. Request forms only; the
// service is always the one located for the device account, and its calls
// are neither cancelled nor retried. The client owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kTessinService;

class Nimbra_Tessin : public ServiceFrame {
public:
    explicit Nimbra_Tessin(std::weak_ptr<Nimbra> client);

    // Types 8501-8503: the status only.
    int32_t RunRequest(NimbraRequest& request);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;
    int32_t LocateHost(Nimbra& client, std::string* host) override;
};
