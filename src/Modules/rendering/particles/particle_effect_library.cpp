/*
 * Opens an effect pack, turns its records into hidden templates and hands out clones of them by
 * name. The pack reader checks the header and name table, then copies the data block into a stream
 * of its own; LoadPack reads the effects from that stream one after another and files them in a
 * map. A scene manager must be set before a pack is loaded, since its file system opens the file.
 * The stream's string dictionary is kept only while the effects are being read.
 */
#include "particle_effect_library.h"

#include <cstring>

#include "effect_pack_format.h"
#include "mem_stream.h"
#include "vertix/device.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"

namespace {

// The least an entry of the name table takes: its name length and offset.
constexpr uint64_t kNameEntryBytes = 8;

}  // namespace

// ---- CEffectPackFile ----

CEffectPackFile::CEffectPackFile() {
    sInstance = this;
}

CEffectPackFile::~CEffectPackFile() {
    Reset();
    mScene = nullptr;
    // A reader created later may have taken over the pointer, so it is cleared only when it still
    // names this object.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CEffectPackFile::Reset() {
    mOffsets.clear();
    mNames.clear();
    if (mStream != nullptr) {
        mStream->ClearDictionary();
    }
    mStream.reset();
}

void CEffectPackFile::SetDevice(vertix::CDeviceBase* device) {
    // A null device clears the scene manager, after which Open fails until one is set again.
    SetSceneManager(device != nullptr ? device->getSceneManager() : nullptr);
}

void CEffectPackFile::SetSceneManager(vertix::scene::CSceneManager* scene) {
    mScene = scene;
}

int CEffectPackFile::Open(const char* fileName) {
    vertix::io::CFileSystem* files = mScene != nullptr ? mScene->getFileSystem() : nullptr;
    std::shared_ptr<MemStream> file =
        files != nullptr ? MemStream::OpenFile(files, fileName, false) : nullptr;
    if (file == nullptr) {
        vertix::logf(vertix::ELL_ERROR, "effect pack: cannot open %s", fileName);
        return -1;
    }
    mVersion = static_cast<uint32_t>(file->ReadInt32());
    if (file->Failed() || !effect_pack::IsAcceptedVersion(mVersion)) {
        vertix::logf(vertix::ELL_ERROR, "effect pack %s: version 0x%X is not read", fileName,
                     mVersion);
        return -1;
    }
    // Runs only once the version is accepted: a file that cannot be opened or has another version
    // leaves the earlier tables and stream in place.
    Reset();
    // The value is not used, but it must be read to bring the stream to the effect count.
    file->ReadInt32();
    const int32_t count = file->ReadInt32();
    // With 100 bytes left, 12 entries (96 bytes) pass and 13 (104) are refused before the table
    // grows.
    if (file->Failed() || count < 0 ||
        static_cast<uint64_t>(count) * kNameEntryBytes > file->Remaining()) {
        vertix::logf(vertix::ELL_ERROR, "effect pack %s: effect count %d does not fit", fileName,
                     count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        // The length is checked against the bytes left by the stream itself.
        mNames.push_back(file->ReadLengthString());
        mOffsets.push_back(file->ReadInt32());
        // Tested for each entry, so a damaged table stops at once; Reset then drops the entries
        // already stored.
        if (file->Failed()) {
            vertix::logf(vertix::ELL_ERROR, "effect pack %s: name table entry %d does not fit",
                         fileName, i);
            Reset();
            return -1;
        }
    }
    const int32_t size = file->ReadInt32();
    if (file->Failed() || size < 0 || static_cast<uint64_t>(size) > file->Remaining()) {
        vertix::logf(vertix::ELL_ERROR, "effect pack %s: data block of %d bytes does not fit",
                     fileName, size);
        Reset();
        return -1;
    }
    // The extra byte keeps the allocation from being empty when size is 0; it is not counted in
    // the size given to the stream.
    auto* data = new uint8_t[static_cast<size_t>(size) + 1];
    file->ReadBytes(data, static_cast<uint64_t>(size));
    mStream = std::make_unique<MemStream>(data, static_cast<uint64_t>(size), true);
    if (!mStream->ReadDictionary()) {
        vertix::logf(vertix::ELL_ERROR, "effect pack %s: damaged string dictionary", fileName);
        Reset();
        return -1;
    }
    return 0;
}

// ---- CParticleEffectLibrary ----

CParticleEffectLibrary::CParticleEffectLibrary() {
    sInstance = this;
    if (CEffectPackFile::GetInstance() == nullptr) {
        // The pointer is not kept here because the constructor publishes the object through
        // GetInstance; this class's destructor does not delete it.
        new CEffectPackFile();
    }
}

CParticleEffectLibrary::~CParticleEffectLibrary() {
    Clear();
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CParticleEffectLibrary::Clear() {
    // A template that someone still holds through GetTemplate lives on, and clones are unaffected,
    // having systems of their own.
    mEffects.clear();
}

void CParticleEffectLibrary::SetDevice(vertix::CDeviceBase* device) {
    if (CEffectPackFile* pack = CEffectPackFile::GetInstance()) {
        pack->SetDevice(device);
    }
}

void CParticleEffectLibrary::SetSceneManager(vertix::scene::CSceneManager* scene) {
    if (CEffectPackFile* pack = CEffectPackFile::GetInstance()) {
        pack->SetSceneManager(scene);
    }
}

int CParticleEffectLibrary::LoadPack(const char* fileName,
                                     vertix::collada::CColladaFactory* factory, bool detach,
                                     int32_t detail) {
    // Comes before the pack is opened, so even a missing file leaves the library empty.
    Clear();
    CEffectPackFile* pack = CEffectPackFile::GetInstance();
    if (pack == nullptr || pack->Open(fileName) != 0) {
        return -1;
    }
    // The records' optional fields follow the version of the pack they are in.
    CParticleSystemSceneNode::SetPackVersion(pack->GetVersion());
    // Open returns 0 only after it has created the stream, so the pointer can be followed here.
    MemStream& stream = *pack->GetStream();
    vertix::scene::CSceneManager* scene = pack->GetSceneManager();
    vertix::scene::ISceneNode* root = scene != nullptr ? scene->getRootSceneNode() : nullptr;
    // The offset table is not consulted: each effect must consume exactly its own record for the
    // next one to start in the right place.
    for (int32_t i = 0; i < pack->GetCount(); ++i) {
        auto effect = std::make_shared<CParticleEffect>();
        // Set before Load, so that the node is already in the scene while its systems are built.
        effect->SetParent(root);
        const bool loaded = effect->Load(stream, factory, detail);
        effect->SetVisible(false);
        if (detach) {
            effect->SetParent(nullptr);
        }
        if (!loaded) {
            vertix::logf(vertix::ELL_ERROR, "effect pack %s: effect %d of %d refused", fileName,
                         i + 1, pack->GetCount());
            // A refused effect leaves the scene even when detach is false, and the templates
            // loaded before it go too: a pack is taken whole or not at all.
            effect->SetParent(nullptr);
            Clear();
            stream.ClearDictionary();
            return -1;
        }
        // A later effect of the same name replaces the earlier one.
        mEffects[effect->GetName()] = std::move(effect);
    }
    stream.ClearDictionary();
    return 0;
}

std::shared_ptr<CParticleEffect> CParticleEffectLibrary::CreateEffect(
    const std::string& name) const {
    auto found = mEffects.find(name);
    if (found == mEffects.end()) {
        return nullptr;
    }
    std::shared_ptr<CParticleEffect> copy = found->second->Clone();
    // Templates are hidden, so the copy is shown explicitly. It still has no parent until the
    // caller sets one.
    copy->SetVisible(true);
    return copy;
}

// Returns the shared template itself, not a copy, so changes to its systems can show up in later
// clones.
std::shared_ptr<CParticleEffect> CParticleEffectLibrary::GetTemplate(
    const std::string& name) const {
    auto found = mEffects.find(name);
    return found != mEffects.end() ? found->second : nullptr;
}
