#include "vertix/collada/collada_particle_system_v3.h"

#include <cstring>
#include <string>

#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/core/const_string.h"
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

CParticleSystemV3SceneNode::CParticleSystemV3SceneNode(opencl::IKernel* program,
                                                       opencl::CBlockPool* pool, scene::IMesh* mesh,
                                                       int32_t id, const core::vector3df& position,
                                                       const core::quaternion& rotation,
                                                       const core::vector3df& scale)
    : scene::ISceneNode(id, position, rotation, scale),
      program_(program),
      pool_(pool),
      mesh_(mesh) {
    if (program != nullptr) {
        const core::SConstString name = core::SConstString::find("update.dt");
        if (name) {
            timeStep_ = program->findArgument(name.c_str());
        }
    }
}

CParticleSystemV3SceneNode::~CParticleSystemV3SceneNode() = default;

const core::aabbox3df& CParticleSystemV3SceneNode::getBoundingBox() const {
    return box_;
}

Ref<scene::ISceneNode> CParticleSystemV3SceneNode::clone() {
    // The clone shares the program; the particles are drawn twice.
    Ref<CParticleSystemV3SceneNode> copy(new CParticleSystemV3SceneNode(
        program_.get(), pool_.get(), mesh_.get(), id_, position_, rotation_, scale_));
    copy->copyMembersFrom(this);
    return copy;
}

void* CParticleSystemV3SceneNode::getObjectOfType(core::STypeId id) {
    return id == psTypeId() ? static_cast<void*>(this) : scene::ISceneNode::getObjectOfType(id);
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
