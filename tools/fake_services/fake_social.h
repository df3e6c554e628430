// The social service's stateful fake: connections (friends and neighbours)
// and the approval requests that make them, accounts with their names and
// status lines, groups with members, owners and fields (each field with an
// entity tag that a write may be made conditional on), events with their
// tournaments, award ranges and participants, walls with votes, activity
// feeds, trophies, connection counts and group searches. Answers on the
// routes of a FakeHttpsServer it is given; routes added after it still win,
// so a test can make one answer go wrong (the server records every request
// raw).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeSocial {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeSocial(FakeHttpsServer& server, TokenOwner owner);
    ~FakeSocial();
    void Install();

    // The credentials `credential` is connected to by kind ("friend"), in
    // order, one a line.
    std::string Connections(const std::string& credential, const std::string& kind) const;
    // A field's value and entity tag, "" when the field does not exist.
    std::string Field(const std::string& group, const std::string& field,
                      std::string* etag = nullptr) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
