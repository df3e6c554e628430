// The HTTP client library's entry point: a shared handle to one library
// instance, which owns the connections and requests made through it, the task
// groups whose workers run the transfers, an optional update thread and the
// user agent. Instances share only the handle table and the counted libcurl
// and OpenSSL set-up.
#pragma once

#include <cstdint>
#include <string>

#include "kqwebtools/result.h"
#include "kqwebtools/url_connection.h"

namespace kqwebtools {

class KqWebToolsImpl;

class KqWebTools {
public:
    struct CreationSettings {
        CreationSettings();

        bool ownUpdateThread = true;
        int32_t updateIntervalMs = 100;
        int32_t updateThreadPriority = 1;
        int32_t defaultGroupMinWorkers = 0;
        int32_t defaultGroupMaxWorkers = 100;
        int32_t defaultGroupPriority = 1;
        int32_t defaultGroupShrinkDelayMs = 0;
        int32_t defaultGroupStartLimitMs = 1000;
        std::string appName;
        std::string appVersion;
        std::string osName;
        std::string osVersion;
        std::string machine;
        std::string instanceId;
    };

    static constexpr const char* kDefaultGroupName = "KqWebTools Default TaskGroup";

    KqWebTools() = default;
    ~KqWebTools();
    KqWebTools(const KqWebTools& other);
    KqWebTools& operator=(const KqWebTools& other);

    int32_t Initialize(const CreationSettings& settings);
    bool IsInitialized() const;
    int32_t Update();
    int32_t CancelAll();
    int32_t Terminate();
    int32_t Reset();

    UrlConnection CreateUrlConnection();
    UrlConnection CreateUrlConnection(const UrlConnection::CreationSettings& settings);
    UrlRequest CreateUrlRequest();

    // "" before Initialize.
    std::string GetUserAgent() const;
    std::string GetInstanceId() const;
    KqWebToolsImpl* GetImpl() const { return impl_; }

private:
    int32_t Drop(int waitMs);

    KqWebToolsImpl* impl_ = nullptr;
};

// Fills the five platform texts of the settings: the application name token
// from the bundle's "CFBundleName" ("iOSApp" when it gives none), its
// "CFBundleVersion" ("0.0"), "iOS", the device's system version and the
// machine name (at most 256 bytes).
void FillPlatformStrings(KqWebTools::CreationSettings& settings);
// The user agent these settings give.
std::string BuildUserAgent(const KqWebTools::CreationSettings& settings);

}  // namespace kqwebtools
