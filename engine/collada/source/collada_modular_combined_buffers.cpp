#include "vertix/collada/collada_modular_skinned_mesh.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <boost/unordered_map.hpp>

#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/task_threads.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"

// The combined buffers of the modular meshes: which parts may share one
// buffer, the joint and name helpers their merge uses, the cache that lets
// meshes of one set of variants share their combined buffers, and the lock
// a rebuild takes.

namespace vertix::collada {

bool modularMaterialsMatch(video::CMaterial* a, video::CMaterial* b) {
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // Joint matrices and weight masks (parameter kinds 12 and 13) differ
    // between the members of a group by design.
    return a->canBatchWith(a->getTechniqueIndex(), *b, b->getTechniqueIndex(), 0x3000, false);
}

std::vector<SModularGroup> groupModularBuffers(const std::vector<SModularMemberInfo>& members,
                                               bool mergeAll, ModularMaterialMatch match) {
    auto same = [match](video::CMaterial* a, video::CMaterial* b) {
        return match != nullptr ? match(a, b) : a == b;
    };
    std::vector<SModularGroup> groups;
    for (const SModularMemberInfo& m : members) {
        bool placed = false;
        const bool joins = m.mergeable && (mergeAll || m.processorSkinned);
        for (size_t k = 0; joins && k < groups.size(); ++k) {
            SModularGroup& g = groups[k];
            // A buffer skinned in the shader never joins a processor group
            // (nothing would skin it there), nor the other way round.
            const bool processor = (g.flags & kModularGroupProcessor) != 0;
            const bool shader = (g.flags & kModularGroupShader) != 0;
            if ((m.processorSkinned ? !processor : !shader) || !same(g.material, m.material)) {
                continue;
            }
            // 64-bit sums: a budget of ~0u means no limit, but the joint
            // indices of one group are still single bytes.
            const uint64_t used = uint64_t(g.usedJoints) + m.jointCount;
            if (!processor && (used > g.jointBudget || used > kModularMaxGroupJoints)) {
                continue;
            }
            g.members.emplace_back(m.slot, m.buffer);
            if (!processor) {
                g.usedJoints = static_cast<uint32_t>(used);
            }
            placed = true;
            break;
        }
        if (placed) {
            continue;
        }
        SModularGroup g;
        g.members.emplace_back(m.slot, m.buffer);
        g.material = m.material;
        if (m.mergeable) {
            g.flags =
                m.processorSkinned ? kModularGroupProcessor : (mergeAll ? kModularGroupShader : 0u);
        }
        if ((g.flags & kModularGroupShader) != 0) {
            g.jointBudget = m.jointBudget;
            g.usedJoints = m.jointCount;
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

bool rebaseJointIndices(uint8_t* indices, uint32_t count, uint32_t stride, uint32_t base) {
    if (indices == nullptr || count == 0) {
        return true;
    }
    if (base > 255 || stride < 4) {
        return false;
    }
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* index = indices + size_t(v) * stride;
        for (int k = 0; k < 4; ++k) {
            if (uint32_t(index[k]) + base > 255) {
                return false;
            }
        }
    }
    for (uint32_t v = 0; v < count; ++v) {
        uint8_t* index = indices + size_t(v) * stride;
        for (int k = 0; k < 4; ++k) {
            index[k] = static_cast<uint8_t>(index[k] + base);
        }
    }
    return true;
}

uint32_t modularNameHash(const char* name) {
    uint64_t h = 0;
    for (const char* c = name != nullptr ? name : ""; *c != '\0'; ++c) {
        h ^= (h << 6) + (h >> 2) + static_cast<uint64_t>(static_cast<unsigned char>(*c)) +
             0x9E3779B9ull;
    }
    return static_cast<uint32_t>(h);
}

SModularGroupMasks modularGroupMasks(uint32_t required, uint32_t groupMask, bool processor) {
    SModularGroupMasks m;
    m.required = required;
    m.available = required & groupMask;
    // Skinning produces positions and directions each frame.
    m.statics = processor ? m.available & kModularProcessorStatics : m.available;
    m.dynamics = required & ~m.statics;
    return m;
}

uint8_t modularAttributeType(uint32_t attribute) {
    switch (attribute) {
        case video::EVA_COLOR0:
        case video::EVA_COLOR1:
        case video::EVA_SKIN_INDICES:
        case video::EVA_INSTANCE_ID:
            return video::EVVT_UBYTE;
        default:
            return video::EVVT_FLOAT;
    }
}

SModularStaticLayout layoutModularStatics(
    uint32_t statics, const std::vector<const video::CVertexStreams*>& members) {
    SModularStaticLayout layout;
    uint32_t offset = 0;
    uint32_t largestAlignment = 4;
    for (uint32_t a = 0; a < video::EVA_COUNT; ++a) {
        if ((statics & (1u << a)) == 0) {
            continue;
        }
        SModularAttributeSlot slot;
        slot.attribute = static_cast<uint8_t>(a);
        slot.type = modularAttributeType(a);
        for (const video::CVertexStreams* streams : members) {
            const uint8_t s = streams != nullptr ? streams->findStream(a) : 255;
            if (s != 255) {
                slot.count =
                    std::max(slot.count, std::min<uint8_t>(streams->getStream(s).count, 4));
            }
        }
        if (slot.count == 0) {
            // No member has it: the default count of the attribute, zeros.
            slot.count = std::max<uint8_t>(video::getDefaultAttributeFormat(a).count, 1);
        }
        const uint32_t size = video::VertexValueTypeSize[slot.type];
        const uint32_t alignment = std::max(4u, size);
        largestAlignment = std::max(largestAlignment, alignment);
        offset = (offset + alignment - 1) / alignment * alignment;
        slot.offset = offset;
        offset += size * slot.count;
        layout.slots.push_back(slot);
    }
    layout.stride = (offset + largestAlignment - 1) / largestAlignment * largestAlignment;
    return layout;
}

std::size_t hash_value(const SCombinedBufferKey& key) {
    uint64_t h = key.identity;
    for (uint32_t v : key.attributeMasks) {
        h ^= uint64_t(v);
    }
    for (uint32_t v : key.nameHashes) {
        h ^= uint64_t(v);
    }
    return static_cast<std::size_t>(h);
}

struct CModularBufferCache::SEntry {
    Ref<IRefCounted> buffers;
    uint32_t uses = 0;
};

struct CModularBufferCache::SImpl {
    mutable std::mutex mutex;
    boost::unordered_map<SCombinedBufferKey, SEntry, boost::hash<SCombinedBufferKey>> map;
};

CModularBufferCache::CModularBufferCache() : impl_(new SImpl) {}

CModularBufferCache::~CModularBufferCache() {
    delete impl_;
}

CModularBufferCache& CModularBufferCache::instance() {
    static CModularBufferCache cache;
    return cache;
}

Ref<IRefCounted> CModularBufferCache::acquire(const SCombinedBufferKey& key) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->map.find(key);
    if (it == impl_->map.end()) {
        return nullptr;
    }
    ++it->second.uses;
    return it->second.buffers;
}

Ref<IRefCounted> CModularBufferCache::insert(const SCombinedBufferKey& key,
                                             const Ref<IRefCounted>& buffers) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SEntry& entry = impl_->map[key];
    if (entry.uses == 0) {
        entry.buffers = buffers;
    }
    ++entry.uses;
    return entry.buffers;
}

void CModularBufferCache::release(const SCombinedBufferKey& key) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->map.find(key);
    if (it != impl_->map.end() && --it->second.uses == 0) {
        impl_->map.erase(it);
    }
}

uint32_t CModularBufferCache::getUseCount(const SCombinedBufferKey& key) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->map.find(key);
    return it != impl_->map.end() ? it->second.uses : 0;
}

std::unique_lock<std::mutex> lockModularBuild(std::mutex& lock) {
    std::unique_lock<std::mutex> held(lock, std::defer_lock);
    if (!kqf::Thread::IsMainThread()) {
        held.lock();
        return held;
    }
    kqf::TaskManager* graphics = kqf::TaskManager::GetInstance<CPU_GRAPHICS_TASK>();
    while (!held.try_lock()) {
        // Graphics tasks one at a time for at most a few microseconds, then
        // the lock again; with none queued the processor goes to others.
        const auto tried = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - tried < std::chrono::microseconds(5)) {
            if (graphics == nullptr || !graphics->RunOne()) {
                std::this_thread::yield();
                break;
            }
        }
    }
    return held;
}

}  // namespace vertix::collada
