// The asset service's stateful fake: assets of one client id with their
// bytes and entity tags, conditional and ranged downloads, metadata,
// uploads and coupons with their uses. Answers on the routes of a
// FakeHttpsServer it is given; routes added after it still win, so a test
// can make one answer go wrong.
#pragma once

#include <memory>
#include <string>

#include "fake_https.h"

namespace fake_services {

class FakeAssets {
public:
    explicit FakeAssets(FakeHttpsServer& server);
    ~FakeAssets();
    void Install();

    // Puts or replaces an asset; its tag changes with every put.
    void Put(const std::string& name, const std::string& bytes);
    std::string Bytes(const std::string& name) const;
    std::string Tag(const std::string& name) const;
    // The tag travels as "Etag" instead of "ETag", or not at all.
    void SpellTagHeader(const std::string& header);

    struct State;

private:
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

}  // namespace fake_services
