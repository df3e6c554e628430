// A store facade scripted by the test: its catalogue text, its queue of
// finished transactions, and every call that closes, queues again or sends
// a transaction for verification, recorded in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "iap_store/iap_store.h"

class ScriptedStore : public iap::Store {
public:
    int32_t Initialize(kqwebtools::JsonWriter& settings) override {
        (void)settings;
        initialSettings = "set";
        // Scripted: no controller, services or log lines of the real store.
        if (m_isInitialized)
            return iap::kStoreAlreadyInitialized;
        m_isInitialized = true;
        return 0;
    }
    int32_t UpdateSettings(const std::string& name, const std::string& value) override {
        settings.push_back(name + "=" + value);
        return failSettings ? -1 : 0;
    }
    void Update(int32_t elapsedMs) override { updates.push_back(elapsedMs); }
    bool IsRefreshing() const override { return refreshing; }
    int32_t RefreshCRMStore() override {
        calls.push_back("RefreshCRMStore");
        return 0;
    }
    int32_t GetStoreData(std::string& out) override {
        if (dataStatus != 0)
            return dataStatus;
        out = catalogue;
        return 0;
    }
    int32_t BuyProduct(const std::string& itemJson, const std::string& userData) override {
        calls.push_back("BuyProduct " + userData);
        boughtItems.push_back(itemJson);
        return 0;
    }
    int32_t RestorePurchases() override {
        calls.push_back("RestorePurchases");
        return 0;
    }
    uint64_t GetTransactionCount() const override { return queue.size(); }
    int32_t PopTransaction(std::string& out) override {
        if (queue.empty())
            return -1;
        out = queue.front();
        queue.pop_front();
        return 0;
    }
    int32_t PushTransaction(const std::string& json) override {
        calls.push_back("Push");
        queue.push_back(json);
        return 0;
    }
    int32_t CompleteTransaction(const std::string& json) override {
        if (beforeComplete)
            beforeComplete();
        calls.push_back("Complete");
        completed.push_back(json);
        return 0;
    }
    int32_t ReprocessTransaction(const std::string& json) override {
        calls.push_back("Reprocess");
        reprocessed.push_back(json);
        return 0;
    }

    std::string initialSettings;
    std::vector<std::string> settings;
    bool failSettings = false;
    std::vector<int32_t> updates;
    bool refreshing = false;
    int32_t dataStatus = 0;
    std::string catalogue;
    std::deque<std::string> queue;
    std::vector<std::string> calls;
    std::vector<std::string> completed;
    std::vector<std::string> reprocessed;
    std::vector<std::string> boughtItems;
    // Runs as a record is closed, before the close is recorded.
    std::function<void()> beforeComplete;
};
