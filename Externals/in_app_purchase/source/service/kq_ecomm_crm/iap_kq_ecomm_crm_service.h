// The e-commerce service: purchase registration, transaction verification and closing, limits and
// restores. Until its server side is built it is the form that answers every request as not
// available.
#pragma once

#include "service/common/iap_unavailable_service.h"

namespace iap {

class KQEcommCRMService : public UnavailableService {
public:
    KQEcommCRMService();
};

}  // namespace iap
