// The online-services client as the game sees it: one client per process,
// created at start-up with the product's client id, initialised, asked for
// the server's time and for the device description, shut down at the end.
// The program's client works offline and is never initialised, so every
// service call answers NIMBRA_NOT_INITIALIZED; tests install a factory that
// makes scripted clients (online_doubles.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Every service call of a client that is not initialised fails with this.
constexpr int32_t NIMBRA_NOT_INITIALIZED = -21;

// The device as the client describes it to the services. The texts identify
// the device: they are never logged.
struct NimbraDeviceInfo {
    std::string model;
    std::string carrier;
    std::string country;
    std::string language;
    std::string firmware;
    // The text the save game keeps in its reset record.
    std::string deviceId;
};

class Nimbra {
public:
    // (result: 0 or an error; the server's time in seconds when 0).
    using ServerTimeCompletion = std::function<void(int32_t result, int64_t serverSeconds)>;
    // Makes the client for a client id; replaced by tests.
    using Factory = std::function<std::shared_ptr<Nimbra>(const std::string& clientId)>;

    virtual ~Nimbra();
    Nimbra(const Nimbra&) = delete;
    Nimbra& operator=(const Nimbra&) = delete;

    // Creates the process's client; empty when one already exists. The
    // returned handle owns it: the client lives as long as some handle.
    // `platform` is what the client reaches the device through.
    static std::shared_ptr<Nimbra> CreateSingleInstance(const std::string& clientId,
                                                        std::weak_ptr<void> platform);
    // The client, for the caller to lock; empty when there is none.
    static std::weak_ptr<Nimbra> GetInstance();
    // The factory CreateSingleInstance uses; null puts the offline one back.
    static void SetFactory(Factory factory);

    const std::string& ClientId() const { return mClientId; }

    // Sets up the device description and the services; 0 on success.
    virtual int32_t Initialize() = 0;
    virtual bool IsInitialized() const = 0;
    // Stops the client's thread and services when no request is pending.
    virtual void Shutdown() = 0;
    // Asks for the server's time; 0 when the request was accepted, after
    // which `completion` runs once the answer (or an error) arrived.
    virtual int32_t RequestServerTime(ServerTimeCompletion completion) = 0;
    // A copy of the device description, taken under the client's lock.
    NimbraDeviceInfo GetDeviceInfo() const;

protected:
    explicit Nimbra(std::string clientId) : mClientId(std::move(clientId)) {}
    void SetDeviceInfo(const NimbraDeviceInfo& info);

private:
    std::string mClientId;
    mutable std::mutex mDeviceMutex;
    NimbraDeviceInfo mDeviceInfo;
};

// The client without the network: Initialize fails, so it never becomes
// initialised and describes no device.
class COfflineNimbra final : public Nimbra {
public:
    explicit COfflineNimbra(std::string clientId) : Nimbra(std::move(clientId)) {}
    int32_t Initialize() override { return NIMBRA_NOT_INITIALIZED; }
    bool IsInitialized() const override { return false; }
    void Shutdown() override {}
    int32_t RequestServerTime(ServerTimeCompletion /*completion*/) override {
        return NIMBRA_NOT_INITIALIZED;
    }
};
