// The raffle service's stateful fake: raffles by name with their fields,
// tickets per account and rule, and winners once a draw is run. Creating
// and deleting need a token; answers on the routes of a FakeHttpsServer it
// is given, and routes added after it still win.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeLottery {
public:
    // `owner` names the account a token belongs to; empty: refused (401).
    FakeLottery(FakeHttpsServer& server, std::function<std::string(const std::string&)> owner);
    ~FakeLottery();
    void Install();
    // Every ticket of the raffle wins.
    void Draw(const std::string& raffle);

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
