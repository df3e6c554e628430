// The contract between the store core and its services. The core knows a
// service only through this interface: it creates services by registration
// name through factories, keeps them in a name-ordered registry, starts named
// requests on them and polls their event queues for results.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "internal/Alloc.h"
#include "kqwebtools/values.h"
#include "service/common/iap_request.h"

namespace iap {

class Store;

inline constexpr int32_t kErrorInvalidArgument = -10002;
inline constexpr int32_t kErrorWrongState = -10003;
inline constexpr int32_t kErrorRequestRunning = -10004;
inline constexpr int32_t kErrorCannotCreate = -10005;
inline constexpr int32_t kErrorServiceMissing = -10007;

// One changed creation setting; the store always fills a text value.
struct SettingPair {
    std::string name;
    kqwebtools::Variant value;
};

class Service : public std::enable_shared_from_this<Service> {
public:
    // Implementations call their own Shutdown(nullptr) first.
    virtual ~Service() = default;
    // Keeps the store before any check; -10002 without a name or settings,
    // -10003 when already initialised.
    virtual int32_t Initialize(const char* name, const char* settings, Store* store) = 0;
    // The argument is ignored; the core passes null.
    virtual int32_t Shutdown(void* unused) = 0;
    virtual bool IsInitialized() const = 0;
    virtual int32_t UpdateSettings(const SettingPair& setting) = 0;
    // `requestId` holds the caller's current id on entry and the new one on
    // success.
    virtual int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                                 int32_t& requestId) = 0;
    virtual int32_t CancelRequest(int32_t requestId) = 0;
    virtual bool IsRequestSupported(const char* name) const = 0;
    virtual bool IsRequestRunning(int32_t requestId) const = 0;
    virtual int32_t Update() = 0;
    virtual bool HasEvents() const = 0;
    // Hands over the oldest queued event; -10003 with `out` untouched when
    // there is none or the service is not initialised.
    virtual int32_t PopEvent(EventPtr& out) = 0;
    // Nothing calls these two; a service may leave them as they are.
    virtual int32_t ReservedHook(void*) { return 0; }
    virtual Store* GetStore() const = 0;
    virtual void CancelTransfers() {}

    const std::string& GetName() const { return m_name; }

protected:
    std::string m_name;
};

class ServiceFactory {
public:
    // 0, or -10005 when the service cannot be allocated.
    virtual int32_t Create(Service*& out) = 0;
    // Destroys the service and returns its memory; the pointer becomes null.
    virtual int32_t Destroy(Service*& service) {
        Delete(service);
        service = nullptr;
        return 0;
    }
    virtual ~ServiceFactory() = default;
};

// The factory of one service class, allocating from the store allocator.
template <typename T>
class ServiceFactoryOf : public ServiceFactory {
public:
    int32_t Create(Service*& out) override {
        out = New<T>();
        return out != nullptr ? 0 : kErrorCannotCreate;
    }
};

// Registration name to factory, in name order. The factories are not owned
// and must outlive every service they made.
class ServiceFactoryTable {
public:
    void Register(const std::string& name, ServiceFactory* factory) { m_factories[name] = factory; }
    bool HasServiceFactory(const std::string& name) const {
        return !name.empty() && m_factories.count(name) != 0;
    }
    ServiceFactory* Find(const std::string& name) const;
    // -10002 for an empty name or no factory; else the factory's result.
    int32_t CreateService(const std::string& name, Service*& out) const;

private:
    std::map<std::string, ServiceFactory*, std::less<>,
             Allocator<std::pair<const std::string, ServiceFactory*>>>
        m_factories;
};

using ServicePtr = std::shared_ptr<Service>;

// The services in byte-wise name order, one per name, each held by one
// shared owner that returns it to its factory.
class ServiceRegistry {
public:
    using Map = std::map<std::string, ServicePtr, std::less<>,
                         Allocator<std::pair<const std::string, ServicePtr>>>;

    explicit ServiceRegistry(const ServiceFactoryTable& factories) : m_factories(factories) {}
    ~ServiceRegistry() { Clear(); }
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    int32_t GetService(const std::string& name, Service*& out) const;
    bool HasService(const std::string& name) const;
    // 0 when the service exists already; else creates it through its factory.
    int32_t AddService(const std::string& name);
    // Releases the entries one by one, first name first, until none is left.
    void Clear();

    Map::const_iterator begin() const { return m_services.begin(); }
    Map::const_iterator end() const { return m_services.end(); }
    size_t size() const { return m_services.size(); }

private:
    const ServiceFactoryTable& m_factories;
    Map m_services;
};

}  // namespace iap
