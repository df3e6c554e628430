// The online layer's delivery of the offline catalogue's two texts (the
// "offline_store" section of the configuration). Until the content server
// exists, whoever holds the texts (tests, the demo) hands them in; each
// delivery runs the matching registered callback and answers its code (-1
// with no callback registered). The store data counts as ready once an
// initial text was delivered and accepted.
#pragma once

#include <cstdint>
#include <string>

using StoreBufferCallback = int32_t (*)(const std::string& buffer);
void RegisterStoreCallbacks(StoreBufferCallback initial, StoreBufferCallback items);
int32_t DeliverInitialStoreBuffer(const std::string& buffer);
int32_t DeliverStoreItemsBuffer(const std::string& buffer);
bool IsStoreDataReady();
void ResetStoreDelivery();
