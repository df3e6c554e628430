// The global device id service's stateful fake: one id per device, found
// again by any descriptor the device sent before (its MAC, vendor id, ...),
// and the descriptors kept for each id. Answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeGdid {
public:
    // Ids are handed out from `firstId` on.
    explicit FakeGdid(FakeHttpsServer& server, uint64_t firstId = 4815162342u);
    ~FakeGdid();
    // Re-adds the routes (after the server's routes were cleared).
    void Install();
    // The descriptor `name` kept for an id; empty when there is none.
    std::string Descriptor(const std::string& id, const std::string& name) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
