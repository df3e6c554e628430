#include "vertix/collada/collada_particle_system_v3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kqf/thread.h"

#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/const_string.h"
#include "vertix/core/heap.h"
#include "vertix/core/type_registry.h"
#include "vertix/opencl/sampler.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

// Instance data of kind 17.
constexpr uint32_t kPsInstanceUrl = 8;
constexpr uint32_t kPsInstanceMaterialCount = 20;
constexpr uint32_t kPsInstanceMaterials = 24;
constexpr uint32_t kPsBoundMaterialSize = 88;
constexpr uint32_t kPsBoundMaterialFile = 0;
constexpr uint32_t kPsBoundMaterialUrl = 8;
constexpr uint32_t kPsBoundMaterialIndex = 16;
// Particle-system entry and its embedded program record.
constexpr uint32_t kPsSystemProgram = 16;
constexpr uint32_t kPsProgramUrl = 8;
constexpr uint32_t kPsProgramOverrideCount = 16;
constexpr uint32_t kPsProgramOverrides = 20;
constexpr uint32_t kPsProgramRecordSize = 24;
// Program entry.
constexpr uint32_t kPsProgramEntryName = 8;
// Override (a material-parameter record).
constexpr uint32_t kPsOverrideType = 16;
constexpr uint32_t kPsOverrideValue = 28;
// Record value types with values built here.
constexpr uint32_t kPsRecordSampler = 24;
constexpr uint32_t kPsRecordImage = 25;
// The stored sampler: a flag byte, then the addressing mode and the filter.
constexpr uint32_t kPsSamplerSize = 12;
// Texture-manager creation flags held while an image's texture is made.
constexpr uint32_t kPsTextureFlagSet = 0x1;
constexpr uint32_t kPsTextureFlagClear = 0x2;
// The buffers of one dynamic mesh buffer.
constexpr uint32_t kPsPositionMask = 1;
constexpr uint32_t kPsVertexBytes = 10240;
constexpr uint32_t kPsIndexBytes = 1024;
constexpr uint32_t kPsBufferUsage = 3;
constexpr uint32_t kPsBindFlags = 6;
constexpr uint16_t kPsPrimitive = 6;
constexpr uint16_t kPsIndexType = 1;
constexpr uint8_t kPsDynamic = 1;

int32_t psI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

const char* psUrlId(const char* url) {
    if (url == nullptr) {
        return nullptr;
    }
    return url[0] == '#' ? url + 1 : url;
}

// The twenty sampler objects, made once and kept for the process: programs
// hold their addresses.
const opencl::cpp::ISampler* psSampler(bool normalized, int32_t addressing, int32_t filter) {
    static std::unique_ptr<opencl::cpp::ISampler> samplers[20];
    static kqf::Mutex mutex;
    const int32_t row = opencl::cpp::getSamplerRow(normalized, addressing, filter);
    if (row < 0) {
        return nullptr;
    }
    mutex.Lock();
    if (samplers[row] == nullptr) {
        samplers[row] = opencl::cpp::getSampler(normalized, addressing, filter);
    }
    const opencl::cpp::ISampler* sampler = samplers[row].get();
    mutex.Unlock();
    return sampler;
}

// The texture of an image record, made by the factory with creation flag
// bit 0 set and bit 1 clear. The record's runtime slot is not read: nothing
// in the engine fills it, so whatever it holds came from the file's bytes and
// is no texture.
Ref<video::ITexture> psImageTexture(CColladaDatabase& db, video::IVideoDriver* driver,
                                    const uint8_t* image) {
    video::CTextureManager* manager = driver != nullptr ? driver->getTextureManager() : nullptr;
    const uint32_t previous = manager != nullptr ? manager->getCreationFlags() : 0;
    if (manager != nullptr) {
        manager->setCreationFlags((previous | kPsTextureFlagSet) & ~kPsTextureFlagClear);
    }
    Ref<video::ITexture> texture = db.getFactory()->createTexture(db, driver, image);
    if (manager != nullptr) {
        const uint32_t now = manager->getCreationFlags();
        const uint32_t mask = kPsTextureFlagSet | kPsTextureFlagClear;
        manager->setCreationFlags((now & ~mask) | (previous & mask));
    }
    return texture;
}

void psApplyOverride(CColladaDatabase& db, video::IVideoDriver* driver, opencl::IKernel& program,
                     const uint8_t* entry, SParticleProgramResources* resources) {
    const char* name = db.getText(entry);
    if (name == nullptr) {
        return;
    }
    // Parameters are named by interned strings: a name never interned is
    // declared by no program.
    const core::SConstString interned = core::SConstString::find(name);
    if (!interned) {
        return;
    }
    const uint16_t index = program.findArgument(interned.c_str());
    if (index == opencl::IKernel::kNoArgument) {
        return;
    }
    uint32_t recordType;
    std::memcpy(&recordType, entry + kPsOverrideType, sizeof recordType);
    if (recordType == kPsRecordImage) {
        const uint8_t* image = db.resolve(entry + kPsOverrideValue, kImageRecordSize);
        if (image == nullptr || resources == nullptr) {
            return;
        }
        Ref<video::ITexture> texture = psImageTexture(db, driver, image);
        if (texture == nullptr) {
            return;
        }
        auto binding = std::make_unique<SParticleTextureBinding>();
        binding->handle = texture->getApiHandle();
        binding->width = std::max<uint32_t>(texture->getWidth(), 1);
        binding->height = std::max<uint32_t>(texture->getHeight(), 1);
        binding->depth = texture->getDepth();
        const uint32_t format = texture->getPixelFormat();
        binding->format = &video::pixel_format::getDesc(format);
        binding->bitsPerPixel = binding->format->BitsPerPixel;
        const uint32_t type =
            texture->getType() == 2 ? kParticleParameterTextureCube : kParticleParameterTexture;
        binding->texture = texture.detach();
        const SParticleTextureBinding* address = binding.get();
        resources->textures.push_back(std::move(binding));
        program.setArgument(index, &address, type);
        return;
    }
    if (recordType == kPsRecordSampler) {
        const uint8_t* value = db.resolve(entry + kPsOverrideValue, kPsSamplerSize);
        if (value == nullptr) {
            return;
        }
        const opencl::cpp::ISampler* sampler =
            psSampler(value[0] != 0, psI32(value + 4), psI32(value + 8));
        if (sampler != nullptr) {
            program.setArgument(index, &sampler, kParticleParameterSampler);
        }
        return;
    }
    const int32_t type = particleParameterType(recordType);
    const uint32_t size = type >= 0 ? opencl::cpp::getParameterSize(type) : 0;
    if (size == 0) {
        return;
    }
    // The stored value must lie whole in the file.
    const uint8_t* value = db.resolve(entry + kPsOverrideValue, size);
    if (value != nullptr) {
        program.setArgument(index, value, uint32_t(type));
    }
}

// The material record a bound material names, and the root's material for
// it; a record of another file keeps that file loaded through `keep`.
Ref<video::CMaterial> psBoundMaterial(CColladaDatabase& db, video::IVideoDriver* driver,
                                      const uint8_t* entry, CRootSceneNode* root,
                                      std::vector<CColladaDatabase>& keep) {
    if (root == nullptr) {
        return nullptr;
    }
    const char* file = db.getText(entry + kPsBoundMaterialFile);
    if (file == nullptr) {
        const uint8_t* record = db.getMaterial(psI32(entry + kPsBoundMaterialIndex));
        return record != nullptr ? root->getMaterial(record, driver) : nullptr;
    }
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    if (manager == nullptr) {
        return nullptr;
    }
    Ref<CBinaryResourceFile> other = manager->loadRelative(db, file, kLoadDefault);
    if (!other) {
        return nullptr;
    }
    CColladaDatabase otherDb(other.get(), db.getFactory());
    const uint8_t* record = otherDb.findMaterial(psUrlId(db.getText(entry + kPsBoundMaterialUrl)));
    if (record == nullptr) {
        return nullptr;
    }
    keep.push_back(otherDb);
    return root->getMaterial(record, driver);
}

// One dynamic mesh buffer over position-only streams: the buffers exist only
// with a driver to make them.
Ref<scene::CMeshBuffer> psDynamicBuffer(video::IVideoDriver* driver) {
    Ref<video::CVertexStreams> streams = video::CVertexStreams::allocateFromMask(kPsPositionMask);
    Ref<scene::CMeshBuffer> buffer(new scene::CMeshBuffer());
    buffer->streams = streams;
    buffer->indexType = kPsIndexType;
    buffer->primitiveType = kPsPrimitive;
    buffer->extra = kPsDynamic;
    if (driver == nullptr || streams == nullptr) {
        return buffer;
    }
    video::IBuffer::SDescription vertices;
    vertices.type = 0;
    vertices.usage = kPsBufferUsage;
    vertices.size = kPsVertexBytes;
    Ref<video::IBuffer> vertexBuffer = driver->createBuffer(vertices);
    if (vertexBuffer != nullptr) {
        vertexBuffer->bind(kPsBindFlags, 0);
        streams->setBuffer(vertexBuffer, kPsPositionMask, false, false);
    }
    video::IBuffer::SDescription indices;
    indices.type = 1;
    indices.usage = kPsBufferUsage;
    indices.size = kPsIndexBytes;
    buffer->indexBuffer = driver->createBuffer(indices);
    if (buffer->indexBuffer != nullptr) {
        buffer->indexBuffer->bind(kPsBindFlags, 0);
    }
    return buffer;
}

core::STypeId psTypeId() {
    static const core::STypeId id = core::registerTypeName("collada::CParticleSystemV3SceneNode");
    return id;
}

}  // namespace

SParticleProgramResources::~SParticleProgramResources() {
    for (const std::unique_ptr<SParticleTextureBinding>& binding : textures) {
        if (binding->texture != nullptr) {
            binding->texture->drop();
        }
    }
}

int32_t particleParameterType(uint32_t recordType) {
    if (recordType <= 3) {
        return int32_t(recordType + 1);
    }
    if (recordType <= 7) {
        return int32_t(recordType - 4 + 25);
    }
    if (recordType <= 11) {
        return int32_t(recordType - 8 + 49);
    }
    if (recordType <= 14) {
        return int32_t(recordType - 12 + 55);
    }
    if (recordType <= 23 || recordType == 26 || recordType == 27) {
        return 0;
    }
    // 24 and 25 take values built from the record; 28 on have no mapping.
    return -1;
}

namespace {

// Shared by every node; the chunk pool's lists and this counter are guarded
// by one lock, since subtrees may animate as parallel tasks.
std::mutex gPoolLock;
uint32_t gUpdateCounter = 0;

// Indices of the six corners of particle i's two triangles.
void writeQuadIndices(uint16_t* out, uint32_t particle) {
    const uint32_t v = particle * 4u;
    const uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
    for (int k = 0; k < 6; ++k) {
        out[k] = static_cast<uint16_t>(quad[k]);
    }
}

uint32_t countSetBits(const uint8_t* bits, uint32_t bytes) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        n += static_cast<uint32_t>(__builtin_popcount(bits[i]));
    }
    return n;
}

// Grows a buffer to 1.5 times what is needed when it holds less.
void growBuffer(video::IBuffer* buffer, uint64_t needed) {
    if (buffer == nullptr || buffer->getSize() >= needed) {
        return;
    }
    const uint64_t grown = needed * 3 / 2;
    if (grown > UINT32_MAX) {
        return;
    }
    if (buffer->getUsage() == video::EBU_NONE) {
        // A buffer of client memory only is nothing but its bytes.
        buffer->reset(static_cast<uint32_t>(grown), new uint8_t[grown](), true);
        return;
    }
    buffer->reset(static_cast<uint32_t>(grown), nullptr, false);
    buffer->bind(kPsBindFlags, 0);
}

}  // namespace

CParticleSystemV3SceneNode::CParticleSystemV3SceneNode(opencl::IKernel* program,
                                                       opencl::CBlockPool* pool, scene::IMesh* mesh,
                                                       int32_t id, const core::vector3df& position,
                                                       const core::quaternion& rotation,
                                                       const core::vector3df& scale)
    : scene::CMeshSceneNode(mesh, id, position, rotation, scale), program_(program), pool_(pool) {
    // The quads move every frame: the mesh's box says nothing of them.
    setAutomaticCulling(0, 0);
    if (program != nullptr) {
        const core::SConstString name = core::SConstString::find("update.dt");
        if (name) {
            timeStep_ = program->findArgument(name.c_str());
        }
        if (pool != nullptr) {
            const uint32_t group = std::min<uint32_t>(program->getElementStride(), 0xFFFFu);
            std::lock_guard<std::mutex> hold(gPoolLock);
            chunkList_ = pool->addList(static_cast<uint16_t>(group), 16);
        }
    }
    if (mesh != nullptr && mesh->getBufferCount() > 0) {
        const Ref<scene::CMeshBuffer> first = mesh->getBuffer(0);
        if (first != nullptr) {
            indexBuffer_ = first->indexBuffer;
            if (first->streams != nullptr && first->streams->getStreamCount() > 0) {
                const video::SVertexStream& stream = first->streams->getStream(0);
                vertexBuffer_ = stream.buffer;
                vertexStride_ = stream.stride;
            }
        }
    }
}

CParticleSystemV3SceneNode::~CParticleSystemV3SceneNode() {
    // The pool outlives the node: its chunks go back, or they would stay
    // taken for as long as the process runs.
    if (pool_ == nullptr || program_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(gPoolLock);
    for (const opencl::CBlockPool::SList* list = pool_->getList(chunkList_);
         list != nullptr && list->first != opencl::CBlockPool::kNone;
         list = pool_->getList(chunkList_)) {
        pool_->freeBlock(pool_->getBlockData(list->first, chunkList_), chunkList_);
    }
}

uint32_t CParticleSystemV3SceneNode::getUpdateCounter() {
    std::lock_guard<std::mutex> hold(gPoolLock);
    return gUpdateCounter;
}

void CParticleSystemV3SceneNode::setUpdateCounter(uint32_t value) {
    std::lock_guard<std::mutex> hold(gPoolLock);
    gUpdateCounter = value;
}

void CParticleSystemV3SceneNode::advanceAnimation(float timeMs) {
    ISceneNode::advanceAnimation(timeMs);
    // The step is in milliseconds, so the cap is 2 milliseconds.
    const float dt = std::min(timeMs, 2.0f);
    if (program_ == nullptr || pool_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(gPoolLock);
    ++gUpdateCounter;
    if (particleCount_ != 0) {
        // Refused when the program has no such parameter: it keeps its own.
        program_->setArgument(timeStep_, &dt, opencl::EKAT_FLOAT);
        const int64_t t0 = kqf::GetMicroseconds();
        updateChunks();
        const int64_t t1 = kqf::GetMicroseconds();
        if (gUpdateCounter >= kUpdateReportInterval) {
            std::printf("Update time:%llu\n", static_cast<unsigned long long>(t1 - t0));
            gUpdateCounter = 0;
        }
    }
    const float a = dt * 10.0f + birthCarry_;
    const float whole = std::trunc(a);
    birthCarry_ = a - whole;
    const uint64_t target = std::min<uint64_t>(
        particleCount_ + static_cast<uint64_t>(std::max(whole, 0.0f)), kMaxParticles);
    if (target > particleCount_) {
        giveBirth(static_cast<uint32_t>(target - particleCount_));
    }
}

void CParticleSystemV3SceneNode::updateChunks() {
    const opencl::CBlockPool::SList* list = pool_->getList(chunkList_);
    uint16_t chunk = list != nullptr ? list->first : opencl::CBlockPool::kNone;
    while (chunk != opencl::CBlockPool::kNone) {
        const opencl::CBlockPool::SBlockHeader header = pool_->getHeader(chunk);
        void* data = pool_->getBlockData(chunk, chunkList_);
        const uint32_t bytes = (uint32_t(header.count) + 31u) / 8u;
        auto* bits = static_cast<uint8_t*>(core::allocProcessBuffer(bytes));
        if (data == nullptr || bits == nullptr) {
            if (bits != nullptr) {
                core::releaseProcessBuffer(bits);
            }
            break;
        }
        std::memset(bits, 0, bytes);
        program_->runOnTwoBuffers(data, bits, header.count);
        // The program marks each particle it removed; a mark past the
        // chunk's particles removes nothing.
        const uint32_t removed = std::min<uint32_t>(countSetBits(bits, bytes), header.count);
        core::releaseProcessBuffer(bits);
        particleCount_ -= removed;
        const uint16_t next = header.next;
        if (removed == header.count) {
            pool_->freeBlock(data, chunkList_);
        } else {
            pool_->setBlockCount(chunk, static_cast<uint16_t>(header.count - removed));
        }
        chunk = next;
    }
}

void CParticleSystemV3SceneNode::giveBirth(uint32_t n) {
    const uint32_t group = program_->getElementStride();
    const opencl::CBlockPool::SList* list = pool_->getList(chunkList_);
    uint16_t chunk = list != nullptr ? list->first : opencl::CBlockPool::kNone;
    while (n > 0) {
        void* data = nullptr;
        if (chunk == opencl::CBlockPool::kNone) {
            data = pool_->allocateBlock(chunkList_);
            list = pool_->getList(chunkList_);
            if (data == nullptr || list == nullptr) {
                // Every block of the pool is in use.
                return;
            }
            chunk = list->last;
        } else {
            data = pool_->getBlockData(chunk, chunkList_);
        }
        const opencl::CBlockPool::SBlockHeader header = pool_->getHeader(chunk);
        const uint32_t c = header.count;
        const uint32_t capacity = uint32_t(header.capacity) * 4u;
        const uint32_t take = std::min(n, capacity > c ? capacity - c : 0u);
        if (take == 0 || data == nullptr || group == 0) {
            if (capacity == 0) {
                // A block too small for one group holds no particle.
                return;
            }
            chunk = header.next;
            continue;
        }
        auto* bytes = static_cast<uint8_t*>(data);
        const uint32_t u = std::min(take, (c + 3u) / 4u * 4u - c);
        if (take > u) {
            program_->runOnBuffer(bytes + uint64_t((c + u) / 4u) * group, take - u);
        }
        if (u > 0) {
            // The partly filled group takes its new particles through a
            // temporary group, so that its old lanes keep their particles.
            auto* temporary = static_cast<uint8_t*>(core::allocProcessBuffer(group + 16u));
            if (temporary != nullptr) {
                uint8_t* aligned = reinterpret_cast<uint8_t*>(
                    (reinterpret_cast<uintptr_t>(temporary) + 15u) & ~uintptr_t(15u));
                program_->runOnBuffer(aligned, u);
                const uint32_t lanes = (1u << u) - 1u;
                const uint32_t destination = (lanes << (c % 4u)) & 0xFu;
                program_->runMasked(bytes + uint64_t(c / 4u) * group, aligned,
                                    destination | (lanes << 4u), nullptr, nullptr);
                core::releaseProcessBuffer(temporary);
            }
        }
        pool_->setBlockCount(chunk, static_cast<uint16_t>(c + take));
        particleCount_ += take;
        n -= take;
        chunk = pool_->getHeader(chunk).next;
    }
}

void CParticleSystemV3SceneNode::render(uint64_t data) {
    scene::IMesh* mesh = getMesh();
    // Only the first mesh buffer holds the particles' quads.
    if (data != 1 || mesh == nullptr || mesh->getBufferCount() == 0 || pool_ == nullptr ||
        program_ == nullptr) {
        return;
    }
    const Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(0);
    if (buffer == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(gPoolLock);
    growBuffer(vertexBuffer_.get(), uint64_t(particleCount_) * vertexStride_ * 4u);
    growBuffer(indexBuffer_.get(), uint64_t(particleCount_) * 12u);
    if (indexedParticles_ < particleCount_ && indexBuffer_ != nullptr &&
        indexBuffer_->getSize() >= uint64_t(particleCount_) * 12u) {
        auto* indices = static_cast<uint16_t*>(
            indexBuffer_->map(video::EBMA_WRITE, 0, particleCount_ * 12u, 0));
        if (indices != nullptr) {
            for (uint32_t i = 0; i < particleCount_; ++i) {
                writeQuadIndices(indices + uint64_t(i) * 6u, i);
            }
            indexBuffer_->unmap();
            indexedParticles_ = particleCount_;
        }
    }
    uint32_t written = 0;
    const opencl::CBlockPool::SList* list = pool_->getList(chunkList_);
    for (uint16_t chunk = list != nullptr ? list->first : opencl::CBlockPool::kNone;
         chunk != opencl::CBlockPool::kNone; chunk = pool_->getHeader(chunk).next) {
        const uint32_t count = pool_->getHeader(chunk).count;
        program_->runOnStreams(buffer.get(), written * vertexStride_,
                               pool_->getBlockData(chunk, chunkList_), count);
        written += count * 4u;
    }
    buffer->indexOffset = 0;
    buffer->indexCount = particleCount_ * 6u;
    buffer->vertexOffset = 0;
    buffer->vertexCount = written;
    if (particleCount_ != 0) {
        scene::CMeshSceneNode::render(data);
    }
}

Ref<scene::ISceneNode> CParticleSystemV3SceneNode::clone() {
    // The clone shares the program; its particles are its own.
    Ref<CParticleSystemV3SceneNode> copy(new CParticleSystemV3SceneNode(
        program_.get(), pool_.get(), getMesh(), id_, position_, rotation_, scale_));
    copy->copyMembersFrom(this);
    return copy;
}

void* CParticleSystemV3SceneNode::getObjectOfType(core::STypeId id) {
    return id == psTypeId() ? static_cast<void*>(this) : scene::CMeshSceneNode::getObjectOfType(id);
}

CParticleSystemV3SceneNode* CParticleSystemV3SceneNode::from(scene::ISceneNode* node) {
    return node != nullptr
               ? static_cast<CParticleSystemV3SceneNode*>(node->getObjectOfType(psTypeId()))
               : nullptr;
}

Ref<opencl::IKernel> constructParticleProgram(CColladaDatabase& db, video::IVideoDriver* driver,
                                              const uint8_t* programRecord,
                                              SParticleProgramResources* resources) {
    if (programRecord == nullptr) {
        return nullptr;
    }
    const char* id = psUrlId(db.getText(programRecord + kPsProgramUrl));
    const STable entries = db.getTable(kRootParticlePrograms, kParticleProgramSize);
    const uint8_t* entry = nullptr;
    for (int32_t i = 0; i < entries.count && id != nullptr; ++i) {
        if (db.nameMatches(entries.at(i), id)) {
            entry = entries.at(i);
            break;
        }
    }
    const char* registryName = entry != nullptr ? db.getText(entry + kPsProgramEntryName) : nullptr;
    if (registryName == nullptr) {
        return nullptr;
    }
    Ref<opencl::IKernel> program =
        adopt(opencl::CKernelRegistry::getInstance().createKernel(registryName));
    if (program == nullptr) {
        return nullptr;
    }
    const STable overrides =
        db.getTableAt(programRecord + kPsProgramOverrideCount, programRecord + kPsProgramOverrides,
                      kMaterialParameterSize);
    for (int32_t i = 0; i < overrides.count; ++i) {
        psApplyOverride(db, driver, *program, overrides.at(i), resources);
    }
    return program;
}

Ref<scene::ISceneNode> constructParticleSystemV3(CColladaDatabase& db, const uint8_t* instance,
                                                 video::IVideoDriver* driver,
                                                 CRootSceneNode* root) {
    if (instance == nullptr) {
        return nullptr;
    }
    const char* id = psUrlId(db.getText(instance + kPsInstanceUrl));
    const STable systems = db.getTable(kRootParticleSystems, kParticleSystemSize);
    const uint8_t* system = nullptr;
    for (int32_t i = 0; i < systems.count && id != nullptr; ++i) {
        if (db.nameMatches(systems.at(i), id)) {
            system = systems.at(i);
            break;
        }
    }
    if (system == nullptr) {
        return nullptr;
    }
    static_assert(kPsSystemProgram + kPsProgramRecordSize <= kParticleSystemSize);
    auto resources = std::make_unique<SParticleProgramResources>();
    Ref<opencl::IKernel> program =
        constructParticleProgram(db, driver, system + kPsSystemProgram, resources.get());
    if (program == nullptr) {
        return nullptr;
    }
    Ref<scene::CMesh> mesh(new scene::CMesh());
    // Databases of other files holding bound materials, kept until the
    // root's materials for their records exist.
    std::vector<CColladaDatabase> keep;
    const STable bound = db.getTableAt(instance + kPsInstanceMaterialCount,
                                       instance + kPsInstanceMaterials, kPsBoundMaterialSize);
    CColladaFactory& factory = *db.getFactory();
    for (int32_t i = 0; i < bound.count; ++i) {
        const uint8_t* entry = bound.at(i);
        // A bound material whose record cannot be found still gets its
        // buffer, without a material.
        Ref<video::CMaterial> material = psBoundMaterial(db, driver, entry, root, keep);
        Ref<scene::CMeshBuffer> buffer = psDynamicBuffer(driver);
        mesh->addMeshBuffer(buffer, material, nullptr);
        Ref<video::CMaterialVertexAttributeMap> map = factory.getVertexAttributeMap(
            db, entry, mesh.get(), material.get(), uint32_t(i), false);
        mesh->setMaterial(uint32_t(i), material, map);
    }
    opencl::CBlockPool* pool = opencl::CKernelRegistry::getInstance().getBlockPool();
    Ref<CParticleSystemV3SceneNode> node(new CParticleSystemV3SceneNode(
        program.get(), pool, mesh.get(), 0, core::vector3df(0.0f, 0.0f, 0.0f),
        core::quaternion(0.0f, 0.0f, 0.0f, 1.0f), core::vector3df(1.0f, 1.0f, 1.0f)));
    node->keepResources(std::move(resources));
    return node;
}

}  // namespace vertix::collada
