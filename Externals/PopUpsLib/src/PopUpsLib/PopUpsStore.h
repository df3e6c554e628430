// What the pop-up library asks of the store facade for dynamically priced
// pop-ups: the catalogue, one item's JSON by its entry id, and the end date
// of the current CRM promotion. The library holds the store's one facade by
// weak reference; a test derives its own store from it.
#pragma once

#include "iap_store/iap_store.h"

using PopUpsStore = iap::Store;
