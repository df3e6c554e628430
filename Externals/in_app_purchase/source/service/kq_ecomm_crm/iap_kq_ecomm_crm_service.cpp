#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"

namespace iap {

KQEcommCRMService::KQEcommCRMService()
    : UnavailableService({"pre_buy_registration", "verify_transaction", "reprocess_transaction",
                          "end_transaction", "check_limitations", "get_non_consumables",
                          "verify_subscription", "restore_transactions", "restore_subscriptions"}) {
}

}  // namespace iap
