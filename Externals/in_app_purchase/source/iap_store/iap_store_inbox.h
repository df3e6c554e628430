// What the online client's workers hand to the store: configurations for the
// product confirmation and the API-root lookup's answers. Workers post under
// the lock; the store's Update takes everything on the game's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "iap_store/iap_store.h"

namespace iap {

struct Store::Inbox {
    // The text an API-root lookup writes on the client's worker.
    struct Lookup {
        std::string url;
    };
    struct Posted {
        enum Kind { kConfiguration, kLookup };
        Kind kind = kConfiguration;
        int32_t status = 0;
        std::string text;
        std::function<void(bool)> completion;
    };

    void PostConfiguration(const std::string& configuration, std::function<void(bool)> completion) {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back({Posted::kConfiguration, 0, configuration, std::move(completion)});
    }
    void PostLookup(int32_t status, const std::string& url) {
        std::lock_guard<std::mutex> hold(lock);
        posted.push_back({Posted::kLookup, status, url, nullptr});
    }
    std::vector<Posted> Take() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Posted> out;
        out.swap(posted);
        return out;
    }

    std::mutex lock;
    std::vector<Posted> posted;
};

}  // namespace iap
