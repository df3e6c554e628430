// The transactions service's stateful fake: purchases per player, and the
// gifts and bundles a campaign hands out, each secured once per player and
// campaign action (a second delivery answers as the first did and credits
// nothing). Answers on the routes of a FakeHttpsServer it is given; routes
// added after it still win, so a test can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeTransactions {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeTransactions(FakeHttpsServer& server, TokenOwner owner);
    ~FakeTransactions();
    void Install();

    // How many of an item (or bundle) the credential was credited.
    long long Credited(const std::string& credential, const std::string& item) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
