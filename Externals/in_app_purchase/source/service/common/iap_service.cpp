/*
 * Creates services by name through registered factories and keeps each under that name with a
 * shared owner. AddService asks the table for the service, then wraps it in an owner that hands it
 * back to the same factory. Lookups give out plain pointers while the registry keeps its owner,
 * and Clear drops the owners in name order.
 */
#include "service/common/iap_service.h"

namespace iap {

ServiceFactory* ServiceFactoryTable::Find(const std::string& name) const {
    auto found = m_factories.find(name);
    return found != m_factories.end() ? found->second : nullptr;
}

int32_t ServiceFactoryTable::CreateService(const std::string& name, Service*& out) const {
    ServiceFactory* factory = name.empty() ? nullptr : Find(name);
    if (factory == nullptr)
        return kErrorInvalidArgument;
    const int32_t result = factory->Create(out);
    // A positive factory result counts as success; only negative ones are passed on.
    return result < 0 ? result : 0;
}

int32_t ServiceRegistry::GetService(const std::string& name, Service*& out) const {
    if (name.empty())
        return kErrorInvalidArgument;
    auto found = m_services.find(name);
    if (found == m_services.end())
        return kErrorInvalidArgument;
    out = found->second.get();
    return 0;
}

bool ServiceRegistry::HasService(const std::string& name) const {
    return !name.empty() && m_services.count(name) != 0;
}

int32_t ServiceRegistry::AddService(const std::string& name) {
    if (name.empty())
        return kErrorInvalidArgument;
    if (m_services.count(name) != 0)
        return 0;
    Service* service = nullptr;
    if (const int32_t result = m_factories.CreateService(name, service); result != 0)
        return result;
    if (service == nullptr)
        return kErrorCannotCreate;
    // Captured by the deleter below, which may run long after this call if someone else still
    // shares the service.
    ServiceFactory* factory = m_factories.Find(name);
    // The shared owner sets the service's weak self-reference; its control
    // block comes from the store allocator as well.
    ServicePtr owner(
        service,
        [factory](Service* dying) {
            if (factory != nullptr)
                factory->Destroy(dying);
            else
                Delete(dying);
        },
        Allocator<Service>());
    m_services.emplace(name, std::move(owner));
    return 0;
}

void ServiceRegistry::Clear() {
    // begin() is taken anew each round, and a service is released while its entry is still in the
    // map.
    while (!m_services.empty()) {
        auto first = m_services.begin();
        first->second.reset();
        m_services.erase(first);
    }
}

}  // namespace iap
