// Two small game-side hooks onto platform services. CWelcomeScreenControl
// opens and closes the welcome page in the player's language.
// CPushEndpointRegistrar registers the device's push token with the online
// services once a run, as soon as they are ready, and again after an error
// reply. The game makes both; main thread only, but for the registration's
// completion, which the online client may run on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The language index the promotion services number languages by.
int32_t MapLanguageIndex(int32_t index);

// The promotion overlay over the game view, through the platform part of the
// application when there is one, else straight to the promotion screens the
// application delegate forwards to (a game without its shell: tools and
// tests). False when it did not start; `stateCallback` hears it open (true)
// and close (false).
bool LaunchPromotionOverlay(int32_t languageIndex, const char* version,
                            const std::function<void(bool)>& stateCallback);

class CWelcomeScreenControl {
public:
    // The instance, made on first use.
    static CWelcomeScreenControl& Get();
    void Show();
    void Close();
    bool WasShown() const { return mShown; }

private:
    bool mShown = false;
};

// Where the registration goes: the online client's push-endpoint service.
// `RegisterEndpoint` answers at once; for a request it takes, `completion`
// later gets the service's error code (0 on success).
class IPushEndpointService {
public:
    virtual ~IPushEndpointService() = default;
    virtual int32_t RegisterEndpoint(int32_t accountType, const std::string& endpoint,
                                     int32_t transport,
                                     std::function<void(int32_t error)> completion) = 0;
};

// The service while the online client has no push-endpoint service of its
// own: every registration is refused at once as not connected.
class COfflinePushEndpointService final : public IPushEndpointService {
public:
    static constexpr int32_t kNotConnected = -21;
    int32_t RegisterEndpoint(int32_t accountType, const std::string& endpoint, int32_t transport,
                             std::function<void(int32_t error)> completion) override;
};

class CPushEndpointRegistrar {
public:
    static constexpr int32_t kAccountType = 20;
    static constexpr int32_t kTransport = 1;

    // Publishes itself; `service` (not owned) may be null: nothing is sent.
    explicit CPushEndpointRegistrar(IPushEndpointService* service);
    ~CPushEndpointRegistrar();
    CPushEndpointRegistrar(const CPushEndpointRegistrar&) = delete;
    CPushEndpointRegistrar& operator=(const CPushEndpointRegistrar&) = delete;
    static CPushEndpointRegistrar* GetInstance();

    void Init() {}
    // Registers once the online services are ready and no registration of
    // this run was sent or taken.
    void Update();
    // The register step: the token goes to the service now.
    void Register();
    bool Requested() const { return mRequested.load(); }
    bool Enabled() const { return mEnabled; }
    // The options screen's messaging switch.
    void SetEnabled(bool on) { mEnabled = on; }
    void SetService(IPushEndpointService* service) { mService = service; }

private:
    IPushEndpointService* mService;
    // Written by the completion, which may run on the client's thread.
    std::atomic<bool> mRequested{false};
    bool mEnabled = true;
};

// The device's push token (setting "push.token"; empty until the platform
// hands one over).
std::string DevicePushToken();
