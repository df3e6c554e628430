// The feeds service's fake: a fixed news feed of dated items, read whole or
// for a year, month or day, with offset and limit; and the promotions of a
// player and device, which answer who asked. Answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeFeeds {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeFeeds(FakeHttpsServer& server, TokenOwner owner);
    ~FakeFeeds();
    void Install();

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
