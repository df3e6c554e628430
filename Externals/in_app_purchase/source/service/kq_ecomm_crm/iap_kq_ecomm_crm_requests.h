// The e-commerce requests by name, for the service that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"

namespace iap {

// A new request of the class that serves `name` ("verify_transaction" for
// both verification names), from the store allocator; null without memory
// or for a name the service does not send.
KQEcommCRMService::EcommRequest* MakeEcommRequest(
    const std::string& name, int32_t requestId, int32_t commandId,
    const KQEcommCRMService::CreationSettings* settings, std::weak_ptr<Service> service);

}  // namespace iap
