// The platform-services object: one shared object through which the portable
// libraries (the online client and its services, the pop-up library, the CRM
// manager) read device facts, the location and files without platform code
// of their own. Each interface has a portable base class answering neutral
// defaults; the platform classes (PlatformBaseImpl.h) answer from the OS.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platformbase {

// Paths are UTF-8 texts.
using PlatformString = std::string;

struct PlatformFilePath {
    PlatformString root;       // ends in a separator
    PlatformString directory;  // relative folders, "/" or "\\" between them; may be empty
    PlatformString fileName;
};

enum FileResult : int32_t {
    kFileOk = 0,
    kFileEmptyName = 1,
    kFileCannotOpen = 2,
    kFileReadFailed = 3,
    kFileWriteFailed = 4,
    kFileNameHasPieces = 6,
};

// Files relative to the application's documents folder, and whole files
// under a three-part path. No state; any thread.
class PlatformFileSystem {
public:
    virtual ~PlatformFileSystem() = default;
    virtual int Rename(const PlatformString& from, const PlatformString& to);
    virtual int Remove(const PlatformString& path);
    virtual FILE* Open(const PlatformString& path, const std::string& mode);
    virtual int Close(FILE* file);
    virtual int GetFileSize(const PlatformString& path, int64_t& size);
    virtual PlatformString GetDocumentsPath();
    virtual PlatformString GetDataPath();
    virtual PlatformString ToPlatformString(const std::wstring& text) = 0;
    virtual PlatformString ToPlatformString(const std::string& text) = 0;
    virtual PlatformString ToPlatformString(const char* text) = 0;
    virtual PlatformString ToPlatformString(const wchar_t* text) = 0;
    virtual std::string ToUtf8String(const PlatformString& text) = 0;
    virtual int32_t WriteFile(const PlatformFilePath& path, const std::string& content);
    virtual int32_t ReadFile(const PlatformFilePath& path, std::string& content);
    // Appends every maximal run of non-delimiter characters to `pieces`.
    virtual void Tokenize(const PlatformString& text, std::vector<PlatformString>& pieces,
                          const std::string& delimiters);
    // The base class cannot make folders: calling it is a programming error.
    virtual int32_t CreateDirectories(const PlatformString& base,
                                      const std::vector<PlatformString>& names);
    // Empty when folder creation fails, or when a piece would leave the root
    // ("." or "..", a file name holding a separator).
    virtual PlatformString BuildPath(const PlatformFilePath& path, bool createFolders);
};

struct GeoLocationFix {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
};

class PlatformGeoLocation {
public:
    virtual ~PlatformGeoLocation() = default;
    virtual void Start() {}
    virtual void Stop() {}
    virtual int GetState() { return 0; }
    virtual bool IsRunning() { return false; }
    virtual void Reserved(int64_t /*value*/) {}
    virtual bool HasLocation() { return false; }
    virtual GeoLocationFix GetLocation() { return GeoLocationFix(); }
};

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

class PlatformDeviceDescription {
public:
    virtual ~PlatformDeviceDescription() = default;
    virtual std::string GetModel() { return "none"; }
    virtual std::string GetCarrier() { return "none"; }
    virtual std::string GetCountryCode() { return "XX"; }
    virtual std::string GetLanguage() { return "none"; }
    virtual std::string GetOsVersion() { return "none"; }
    virtual std::string GetDeviceType() { return "N/A"; }
    virtual int GetScreenWidth() { return 0; }
    virtual int GetScreenHeight() { return 0; }
    virtual ScreenSize GetResolution() { return ScreenSize(); }
    virtual int GetConnectionType() { return 0; }
};

class PlatformStatus {
public:
    virtual ~PlatformStatus() = default;
    virtual int GetStatus() { return 0; }
};

struct LaunchResumeEvent {
    int32_t kind = 0;
    std::string details;
};

class PlatformNotifications {
public:
    using Callback = std::function<void(const LaunchResumeEvent&)>;
    virtual ~PlatformNotifications() = default;
    virtual int GetNotificationsStatus() { return 4; }
    virtual int RegisterLaunchCallback(Callback /*callback*/) { return 3; }
    virtual void UnregisterLaunchCallback() {}

protected:
    Callback callback_;
};

// Owns its five interfaces, made in the order location, device description,
// file system, status, notifications and destroyed in the same order. The
// game holds the only owning reference; the libraries hold weak ones.
class PlatformServices {
public:
    // The live object, or a new platform object when none lives.
    static std::shared_ptr<PlatformServices> GetInstance();
    PlatformServices();
    virtual ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // Upper-case 8-4-4-4-12; the base class gives an empty text.
    virtual std::string GenerateUuid() { return std::string(); }
    PlatformGeoLocation* GetGeoLocation() const { return location_; }
    PlatformDeviceDescription* GetDeviceDescription() const { return description_; }
    PlatformFileSystem* GetFileSystem() const { return fileSystem_; }

private:
    PlatformGeoLocation* location_ = nullptr;
    PlatformDeviceDescription* description_ = nullptr;
    PlatformFileSystem* fileSystem_ = nullptr;
    PlatformStatus* status_ = nullptr;
    PlatformNotifications* notifications_ = nullptr;
};

// The MD5 text digest the core package's routines use: lower case, 32 digits.
std::string Md5Hex(const std::string& text);

}  // namespace platformbase
