// The federation service: the player's content list and the catalogue's game object. Until its
// server side is built it is the form that answers every request as not available.
#pragma once

#include "service/common/iap_unavailable_service.h"

namespace iap {

class FederationCRMService : public UnavailableService {
public:
    FederationCRMService();
};

}  // namespace iap
