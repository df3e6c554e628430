// This platform's classes of the platform-services interfaces, answering
// from the core package's routines and the platform layer's stand-ins.
#pragma once

#include <memory>

#include "PlatformBaseInterface/PlatformBase.h"

namespace icp {
class GeoLocatorImpl;
}

namespace platformbase {

class IosFileSystem : public PlatformFileSystem {
public:
    int Rename(const PlatformString& from, const PlatformString& to) override;
    int Remove(const PlatformString& path) override;
    FILE* Open(const PlatformString& path, const std::string& mode) override;
    int Close(FILE* file) override;
    int GetFileSize(const PlatformString& path, int64_t& size) override;
    // The platform's documents folder followed by "/"; asked at every call.
    PlatformString GetDocumentsPath() override;
    PlatformString GetDataPath() override;
    PlatformString ToPlatformString(const std::wstring& text) override;
    PlatformString ToPlatformString(const std::string& text) override;
    PlatformString ToPlatformString(const char* text) override;
    PlatformString ToPlatformString(const wchar_t* text) override;
    std::string ToUtf8String(const PlatformString& text) override;
    int32_t CreateDirectories(const PlatformString& base,
                              const std::vector<PlatformString>& names) override;

private:
    // The documents folder joined with a relative path; empty for a path
    // that is empty, absolute, or has a "." or ".." piece.
    PlatformString DocumentsFile(const PlatformString& path);
};

class IosGeoLocation : public PlatformGeoLocation {
public:
    IosGeoLocation();
    ~IosGeoLocation() override;
    void Start() override;
    void Stop() override;
    int GetState() override;
    bool IsRunning() override;
    bool HasLocation() override;
    GeoLocationFix GetLocation() override;

private:
    std::unique_ptr<icp::GeoLocatorImpl> tracker_;
};

class IosDeviceDescription : public PlatformDeviceDescription {
public:
    std::string GetModel() override;
    std::string GetCarrier() override;
    std::string GetCountryCode() override;
    std::string GetLanguage() override;
    std::string GetOsVersion() override;
    std::string GetDeviceType() override;
    int GetScreenWidth() override;
    int GetScreenHeight() override;
    ScreenSize GetResolution() override;
    int GetConnectionType() override;
};

class IosStatus : public PlatformStatus {
public:
    IosStatus();
    ~IosStatus() override;
    int GetStatus() override;

private:
    struct Holder;
    std::unique_ptr<Holder> holder_;
};

class IosNotifications : public PlatformNotifications {
public:
    ~IosNotifications() override;
    int GetNotificationsStatus() override;
    int RegisterLaunchCallback(Callback callback) override;
    void UnregisterLaunchCallback() override;
    // The core package's launch kinds as the interface's event kinds.
    static LaunchResumeEvent MapLaunchKind(int32_t kind, const std::string& details);

private:
    void Forward(int32_t kind, const std::string& details);
};

class IosPlatformServices : public PlatformServices {
public:
    std::string GenerateUuid() override;
};

}  // namespace platformbase
