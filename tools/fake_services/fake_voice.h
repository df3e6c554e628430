// The voice service's stateful fake: conferences per client id, each with
// its owner's credential and a number of its own. A request makes one and
// answers it as an object; a read answers one by its id, or every
// conference of the client as an array. Answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeVoice {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeVoice(FakeHttpsServer& server, TokenOwner owner);
    ~FakeVoice();
    void Install();

    // How many conferences the client id has.
    size_t Conferences(const std::string& clientId) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
