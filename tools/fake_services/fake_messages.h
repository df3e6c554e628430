// The messaging service's stateful fake: push endpoints per user and
// transport, inboxes per user and transport, named list subscriptions.
// Every message a player sends is stored with the sender's credential as
// "from", and sends to the "secured" transport are refused (403): only the
// service itself puts messages there (`Deliver`). Answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeMessages {
public:
    // `owner` names the account an access token belongs to ("iphone:dev");
    // empty for a token it does not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeMessages(FakeHttpsServer& server, TokenOwner owner);
    ~FakeMessages();
    void Install();

    // Puts a message (a JSON object's text) into an inbox as the service
    // would, with no sender; its "id" is added. Returns the id.
    std::string Deliver(const std::string& credential, const std::string& transport,
                        const std::string& messageJson);
    // The JSON array text of one inbox as stored.
    std::string Inbox(const std::string& credential, const std::string& transport) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
