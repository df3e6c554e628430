// The scheduler service's stateful fake: scheduled callbacks per key with
// their fields and the refresh token they were given, named callbacks per
// credential and key. Answers on the routes of a FakeHttpsServer it is
// given; routes added after it still win.
#pragma once

#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeSchedule {
public:
    explicit FakeSchedule(FakeHttpsServer& server);
    ~FakeSchedule();
    void Install();
    // The stored form fields of a schedule or named callback ("" when none).
    std::string Schedule(const std::string& key, const std::string& field) const;
    std::string Named(const std::string& credential, const std::string& key) const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
