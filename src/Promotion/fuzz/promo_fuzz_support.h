// What the promotion harnesses share: one sandbox for the process, answers
// through the web view's load hook, and the main loop turned until idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/web_view.h"
#include "temp_sandbox.h"

namespace promo_fuzz {

inline void EnsureSandbox() {
    static platform::testing::TempSandbox sandbox("promo-fuzz");
    platform::SetSetting("alert.autoAnswer", "-1");
}

// Every load is answered with `status` and `body`.
inline void AnswerWith(int32_t status, std::string body) {
    platform::SetWebLoadHook([status, body](const platform::WebRequest&,
                                            std::function<void(platform::WebResponse)> done) {
        platform::WebResponse response;
        response.status = status;
        response.headers = {{"ETag", body.substr(0, 32)}};
        response.body = body;
        done(response);
    });
}

inline void Drain() {
    while (platform::RunLoop::Main().RunOnce(0.0) == platform::RunLoop::Result::kHandledSource) {
    }
}

// The first byte picks an HTTP status among those servers give.
inline int32_t StatusOf(uint8_t byte) {
    static constexpr int32_t kStatuses[] = {200, 200, 200, 304, 404, 500, 0, 302};
    return kStatuses[byte % 8];
}

}  // namespace promo_fuzz
