// The storage service's stateful fake: text values per credential and key,
// each with its visibility and an entity tag that changes with every write
// (conditional writes answer 412 for a stale tag, conditional reads 304 for
// a current one); one profile object per credential with its visibility
// and the visibility of single fields; named matchers over the profiles.
// Answers on the routes of a FakeHttpsServer it is given; routes added
// after it still win, so a test can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeStorage {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeStorage(FakeHttpsServer& server, TokenOwner owner);
    ~FakeStorage();
    void Install();

    // A stored value, its tag and visibility text; empty when there is none.
    std::string Data(const std::string& credential, const std::string& key) const;
    std::string Tag(const std::string& credential, const std::string& key) const;
    std::string Visibility(const std::string& credential, const std::string& key) const;
    // The profile of a credential as compact JSON ("" when none) and the
    // visibility text it was last written with.
    std::string Profile(const std::string& credential) const;
    std::string ProfileVisibility(const std::string& credential) const;
    // A profile written directly, for the reads of other users.
    void PutProfile(const std::string& credential, const std::string& json);

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
