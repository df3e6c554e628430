// The leaderboard service's stateful fake: boards by name, each entry with
// its owner's credential, display name and score, read in either order.
// Posts replace an entry's score (or keep it when "replace_score_if" says
// the new one is not better), deletions and clears change the boards, and
// reads answer a JSON array of entries with their ranks. Answers on the
// routes of a FakeHttpsServer it is given; routes added after it still win,
// so a test can make one answer go wrong.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

class FakeLeaderboards {
public:
    // The credential an access token belongs to; empty for a token it does
    // not know (401).
    using TokenOwner = std::function<std::string(const std::string& token)>;
    FakeLeaderboards(FakeHttpsServer& server, TokenOwner owner);
    ~FakeLeaderboards();
    void Install();

    // The credentials a friends' read of `credential` includes besides it.
    void SetFriends(const std::string& credential, const std::vector<std::string>& friends);
    // The board's entries as "name=score" in descending order, one a line.
    std::string Board(const std::string& name) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
