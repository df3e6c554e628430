// Feeds arbitrary bytes as the portal's answers and page addresses: a news
// answer of either kind, a reward text and a page command from the portal
// and from elsewhere; the browser never crashes and closes cleanly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "InGameBrowser/InGameBrowserNative.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool sandboxed = [] {
        // The news index lands in the sandbox's caches, kept out of the tree.
        const char* base = std::getenv("TMPDIR");
        platform::SetSandboxRoot(std::string(base != nullptr ? base : "/tmp") + "/fuzz_igb");
        return true;
    }();
    (void)sandboxed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    igb::InGameBrowserNative& browser = igb::InGameBrowserNative::shared();
    browser.Reset();
    browser.setRewardCallback([](const std::string& reward, bool) {
        if (reward.find(':') != std::string::npos)
            std::abort();  // one part of the text, never the whole
    });
    browser.HandleNewsAnswer(false, text);
    browser.HandleNewsAnswer(true, text);
    browser.processReward(text);
    bool reissue = false;
    for (const char* page : {"https://127.0.0.1:8443/news", "https://elsewhere.invalid/"}) {
        (void)browser.Open("https://127.0.0.1:8443/");
        (void)browser.shouldStartLoad(text, false, page, &reissue);
        (void)browser.shouldStartLoad("checkreward:" + text, false, page, &reissue);
        (void)igb::SameOrigin(text, page);
        browser.quitIGB();
        if (browser.isInIGBrowser())
            std::abort();
    }
    // The views' load events and deferred deletions run here, so that
    // nothing piles up from one input to the next.
    while (platform::RunLoop::Main().RunOnce(0) == platform::RunLoop::Result::kHandledSource) {
    }
    igb::ClearIgbLog();
    return 0;
}
