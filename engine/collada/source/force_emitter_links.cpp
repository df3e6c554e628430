#include "vertix/collada/force_emitter_links.h"

#include <list>
#include <vector>

#include "kqf/lock.h"
#include "vertix/collada/collada_particle_nodes.h"

namespace vertix::collada {

namespace {

struct SForceLink {
    CForceSceneNode* force;
    IParticleEmitterSceneNode* emitter;
};

// The links oldest first and the recursive mutex over them. Built on first
// use so that nodes made during static initialisation find it ready; never
// destroyed, so nodes released at exit still find it.
struct SLinkRegistry {
    kqf::Mutex mutex{kqf::Mutex::kRecursive};
    std::list<SForceLink> links;
};

SLinkRegistry& linkRegistry() {
    static SLinkRegistry* registry = new SLinkRegistry;
    return *registry;
}

class CLinkLock {
public:
    explicit CLinkLock(kqf::Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~CLinkLock() { mutex_.Unlock(); }
    CLinkLock(const CLinkLock&) = delete;
    CLinkLock& operator=(const CLinkLock&) = delete;

private:
    kqf::Mutex& mutex_;
};

// Removes the link (force, emitter) and entry i of the emitter's force list,
// i counting the emitter's links before it. The caller holds the lock.
bool removeLink(SLinkRegistry& registry, CForceSceneNode* force,
                IParticleEmitterSceneNode* emitter) {
    uint32_t i = 0;
    for (auto it = registry.links.begin(); it != registry.links.end(); ++it) {
        if (it->emitter != emitter) {
            continue;
        }
        if (it->force == force) {
            emitter->removeForceEntry(i);
            registry.links.erase(it);
            return true;
        }
        ++i;
    }
    return false;
}

}  // namespace

bool linkForceToEmitter(CForceSceneNode* force, IParticleEmitterSceneNode* emitter) {
    if (force == nullptr || emitter == nullptr) {
        return false;
    }
    SLinkRegistry& registry = linkRegistry();
    CLinkLock lock(registry.mutex);
    for (const SForceLink& link : registry.links) {
        if (link.force == force && link.emitter == emitter) {
            return false;
        }
    }
    force->attachToEmitter(emitter);
    registry.links.push_back({force, emitter});
    return true;
}

uint32_t unlinkForce(CForceSceneNode* force) {
    SLinkRegistry& registry = linkRegistry();
    std::vector<IParticleEmitterSceneNode*> emitters;
    {
        CLinkLock lock(registry.mutex);
        for (const SForceLink& link : registry.links) {
            if (link.force == force) {
                emitters.push_back(link.emitter);
            }
        }
    }
    // Counted per removal: links other threads add or remove meanwhile are
    // not this call's doing.
    uint32_t removed = 0;
    for (IParticleEmitterSceneNode* emitter : emitters) {
        CLinkLock lock(registry.mutex);
        removed += removeLink(registry, force, emitter) ? 1u : 0u;
    }
    return removed;
}

uint32_t unlinkEmitter(IParticleEmitterSceneNode* emitter) {
    SLinkRegistry& registry = linkRegistry();
    std::vector<CForceSceneNode*> forces;
    {
        CLinkLock lock(registry.mutex);
        for (const SForceLink& link : registry.links) {
            if (link.emitter == emitter) {
                forces.push_back(link.force);
            }
        }
    }
    uint32_t removed = 0;
    for (CForceSceneNode* force : forces) {
        CLinkLock lock(registry.mutex);
        removed += removeLink(registry, force, emitter) ? 1u : 0u;
    }
    return removed;
}

bool isForceLinked(const CForceSceneNode* force, const IParticleEmitterSceneNode* emitter) {
    SLinkRegistry& registry = linkRegistry();
    CLinkLock lock(registry.mutex);
    for (const SForceLink& link : registry.links) {
        if (link.force == force && link.emitter == emitter) {
            return true;
        }
    }
    return false;
}

uint32_t getForceLinkCount() {
    SLinkRegistry& registry = linkRegistry();
    CLinkLock lock(registry.mutex);
    return static_cast<uint32_t>(registry.links.size());
}

// The emitter's list is guarded by the registry's lock as well.
std::vector<CForceSceneNode*> IParticleEmitterSceneNode::getForces() const {
    SLinkRegistry& registry = linkRegistry();
    CLinkLock lock(registry.mutex);
    return forces_;
}

}  // namespace vertix::collada
