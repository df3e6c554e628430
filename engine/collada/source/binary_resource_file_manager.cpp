#include "vertix/collada/binary_resource_file_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_geometry.h"
#include "vertix/idevice.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"

namespace vertix::collada {

namespace {

std::atomic<CBinaryResourceFileManager*> g_instance{nullptr};

std::mutex g_hooksLock;
SBinaryFileHooks g_hooks;

std::mutex g_nodeLinksLock;
std::vector<SRegisteredNodeLink> g_nodeLinks;

// The state byte of an on-demand block that is loaded.
constexpr uint8_t kBlockLoaded = 1;

template <class T>
T loadField(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void storeField(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof(T));
}

uint32_t blockOf(const SBinaryImage& image) {
    return loadField<uint32_t>(image.image + 0x14) >> 31;
}

// The text before the last '/' or '\', or "." when there is none.
std::string directoryOf(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// A 32-bit self-relative link from `field` to `target`, or 0 when the two lie
// too far apart to be linked (two images can be anywhere in memory).
bool storeLink(uint8_t* field, const uint8_t* target) {
    int32_t rel = 0;
    bool linked = false;
    if (target != nullptr) {
        const int64_t distance =
            reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(field);
        if (distance != 0 && distance >= INT32_MIN && distance <= INT32_MAX) {
            rel = static_cast<int32_t>(distance);
            linked = true;
        }
    }
    storeField<int32_t>(field, rel);
    return linked;
}

void addDependency(CBinaryResourceFile& file, CBinaryResourceFile* dependency) {
    if (dependency == &file) {
        return;
    }
    for (const Ref<CBinaryResourceFile>& held : file.getDependencies()) {
        if (held.get() == dependency) {
            return;
        }
    }
    file.getDependencies().emplace_back(dependency);
}

// Skin (kind 0) and morph (kind 1) controllers keep a rel to their block's
// descriptor at the same offset.
bool controllerHasBlock(const uint8_t* controller) {
    const int32_t kind = loadField<int32_t>(controller + kControllerKind);
    return kind == 0 || kind == 1;
}

SOnDemandBlock* animationBlockAt(const STable& table, int32_t i) {
    uint8_t* entry = table.at(i);
    return entry != nullptr ? onDemandBlockAt(entry + kAnimationBlockDescriptor) : nullptr;
}

}  // namespace

// The runtime fields of a file are zero on disk; a damaged file that says
// otherwise would have its bytes taken for objects and blocks to release.
namespace {

// The bound-material records of geometry and controller instances keep a
// vertex-attribute map (+72) and the runtime chain's rel (+80) at run time.
struct SBoundMaterialClearer {
    static constexpr int32_t kControllerInstance = 2;
    static constexpr int32_t kGeometryInstance = 3;
    static constexpr uint32_t kInstanceBoundCount = 20;
    static constexpr uint32_t kInstanceBound = 24;
    static constexpr uint32_t kBoundMaterialSize = 88;
    // One level takes 64 bytes of a loader worker's 64 KB stack in a release
    // build; the scene is built no deeper than 64 levels.
    static constexpr int kMaxDepth = 128;

    const CColladaDatabase& db;
    // Visits left: a damaged file may link its nodes into cycles.
    uint32_t budget;

    void node(uint8_t* record, int depth) {
        if (record == nullptr || depth > kMaxDepth || budget == 0) {
            return;
        }
        --budget;
        const STable instances =
            db.getTableAt(record + kNodeInstanceCount, record + kNodeInstances, kInstanceEntrySize);
        for (int32_t i = 0; i < instances.count; ++i) {
            uint8_t* entry = instances.at(i);
            const int32_t kind = loadField<int32_t>(entry);
            if (kind != kControllerInstance && kind != kGeometryInstance) {
                continue;
            }
            uint8_t* data = db.resolve(entry + 4, kInstanceBound + 4);
            if (data == nullptr) {
                continue;
            }
            const STable bound = db.getTableAt(data + kInstanceBoundCount, data + kInstanceBound,
                                               kBoundMaterialSize);
            for (int32_t b = 0; b < bound.count; ++b) {
                std::memset(bound.at(b) + kRuntimeRecordObject, 0,
                            kBoundMaterialSize - kRuntimeRecordObject);
            }
        }
        const STable children =
            db.getTableAt(record + kNodeChildCount, record + kNodeChildren, kNodeRecordSize);
        for (int32_t c = 0; c < children.count; ++c) {
            node(children.at(c), depth + 1);
        }
    }
};

void clearBoundMaterials(const CColladaDatabase& db) {
    SBoundMaterialClearer clearer{db, db.getImage()->imageSize() / kNodeRecordSize + 1};
    for (int32_t s = 0; s < db.getVisualSceneCount(); ++s) {
        uint8_t* scene = db.getVisualScene(s);
        const STable nodes = db.getTableAt(scene + kVisualSceneNodeCount, scene + kVisualSceneNodes,
                                           kNodeRecordSize);
        for (int32_t n = 0; n < nodes.count; ++n) {
            clearer.node(nodes.at(n), 0);
        }
    }
}

bool writtenRangesOverlap(const CColladaDatabase& db);

}  // namespace

void CBinaryResourceFile::clearRuntimeData() {
    const CColladaDatabase db = CColladaDatabase::view(this);
    uint8_t* root = db.getRoot();
    if (root == nullptr) {
        return;
    }
    // Clearing one record's runtime fields would change another's in such a
    // file, and release would then free what clearing left behind: the file
    // is refused before anything is written.
    if (writtenRangesOverlap(db)) {
        releaseBinaryImage(image_);
        return;
    }
    // A damaged file's tables may overlap its header; the header (root
    // field, block base) must come out of this unchanged.
    uint8_t header[kBinaryHeaderSize];
    const size_t headerSize = std::min<size_t>(sizeof header, image_.imageSize());
    std::memcpy(header, image_.image, headerSize);
    std::memset(root + kRootOwner, 0, 8);
    storeField<int32_t>(root + kRootRuntimeChain, 0);
    storeField<uint32_t>(root + kRootPrepared, 0);
    for (int32_t i = 0; i < db.getChannelCount(); ++i) {
        std::memset(db.getChannel(i) + kChannelHandler, 0, 8);
    }
    for (int32_t i = 0; i < db.getImageCount(); ++i) {
        std::memset(db.getImageRecord(i) + kImageTexture, 0, 8);
    }
    auto clearBlock = [](SOnDemandBlock* block) {
        if (block != nullptr) {
            std::memset(&block->useCount, 0, sizeof block->useCount);
            block->state = 0;
            std::memset(&block->data, 0, sizeof block->data);
        }
    };
    const STable blocks = db.getAnimationBlockTable();
    for (int32_t i = 0; i < blocks.count; ++i) {
        clearBlock(animationBlockAt(blocks, i));
    }
    // The mesh-data blocks of plain geometries and the skin and morph blocks
    // (each a rel at record offset 20 and 16).
    for (int32_t i = 0; i < db.getGeometryCount(); ++i) {
        uint8_t* geometry = db.getGeometry(i);
        if (loadField<int32_t>(geometry + kGeometryKind) == 0) {
            clearBlock(
                onDemandBlockAt(db.resolve(geometry + kGeometryMeshData, sizeof(SOnDemandBlock))));
        }
    }
    for (int32_t i = 0; i < db.getControllerCount(); ++i) {
        uint8_t* controller = db.getController(i);
        if (controllerHasBlock(controller)) {
            clearBlock(onDemandBlockAt(
                db.resolve(controller + kControllerMorphBlock, sizeof(SOnDemandBlock))));
        }
    }
    clearBoundMaterials(db);
    std::memcpy(image_.image, header, headerSize);
}

namespace {

// The parts of an image that preparation and release write: the root
// directory, the channel, image and material tables and the animation-block
// entries. In a sound file they never overlap; a damaged file whose tables
// do would have one record's runtime field written over another's.
struct SWrittenRanges {
    struct SRange {
        uintptr_t begin;
        uintptr_t end;
    };
    std::vector<SRange> ranges;

    explicit SWrittenRanges(const CColladaDatabase& db) {
        uint8_t* root = db.getRoot();
        if (root == nullptr) {
            return;
        }
        // The header holds the root field: nothing may move the root.
        add(db.getImage()->image, kBinaryHeaderSize);
        add(root, kBinaryRootSize);
        // The block descriptors of geometries, skins and morphs (their
        // states and data pointers are written when blocks load).
        for (int32_t i = 0; i < db.getGeometryCount(); ++i) {
            uint8_t* geometry = db.getGeometry(i);
            if (loadField<int32_t>(geometry + kGeometryKind) == 0) {
                addBlock(db.resolve(geometry + kGeometryMeshData, sizeof(SOnDemandBlock)));
            }
        }
        for (int32_t i = 0; i < db.getControllerCount(); ++i) {
            uint8_t* controller = db.getController(i);
            if (controllerHasBlock(controller)) {
                addBlock(db.resolve(controller + kControllerMorphBlock, sizeof(SOnDemandBlock)));
            }
        }
        for (const STable& table :
             {db.getTable(kRootChannels, kChannelRecordSize),
              db.getTable(kRootImages, kImageRecordSize),
              db.getTable(kRootMaterials, kMaterialRecordSize), db.getAnimationBlockTable()}) {
            if (table.count > 0) {
                add(table.first, uint64_t(table.count) * table.entrySize);
            }
        }
    }

    void addBlock(const uint8_t* at) {
        if (at != nullptr) {
            add(at, sizeof(SOnDemandBlock));
        }
    }

    void add(const uint8_t* at, uint64_t size) {
        const auto begin = reinterpret_cast<uintptr_t>(at);
        ranges.push_back({begin, begin + static_cast<uintptr_t>(size)});
    }

    bool overlap() const {
        std::vector<SRange> sorted = ranges;
        std::sort(sorted.begin(), sorted.end(),
                  [](const SRange& a, const SRange& b) { return a.begin < b.begin; });
        for (size_t i = 1; i < sorted.size(); ++i) {
            if (sorted[i].begin < sorted[i - 1].end) {
                return true;
            }
        }
        return false;
    }

    // Whether [at, at + size) touches any of the ranges.
    bool touches(const uint8_t* at, uint32_t size) const {
        const auto begin = reinterpret_cast<uintptr_t>(at);
        for (const SRange& range : ranges) {
            if (hits(range, begin, begin + size)) {
                return true;
            }
        }
        return false;
    }

    static bool hits(const SRange& range, uintptr_t begin, uintptr_t end) {
        return begin < range.end && range.begin < end;
    }
};

bool writtenRangesOverlap(const CColladaDatabase& db) {
    return SWrittenRanges(db).overlap();
}

struct SDependencyContext {
    CBinaryResourceFileManager* manager = nullptr;
    std::vector<Ref<CBinaryResourceFile>> loaded;
};

}  // namespace

// ---- node links

void registerNodeLink(const char* first, const char* second, bool flag, float value) {
    SRegisteredNodeLink link;
    link.first = first != nullptr ? first : "";
    link.second = second != nullptr ? second : "";
    link.flag = flag;
    link.value = value;
    std::lock_guard<std::mutex> lock(g_nodeLinksLock);
    g_nodeLinks.push_back(std::move(link));
}

std::vector<SRegisteredNodeLink> getNodeLinks() {
    std::lock_guard<std::mutex> lock(g_nodeLinksLock);
    return g_nodeLinks;
}

void clearNodeLinks() {
    std::lock_guard<std::mutex> lock(g_nodeLinksLock);
    g_nodeLinks.clear();
}

// ---- the manager

CBinaryResourceFileManager::CBinaryResourceFileManager(IDevice* device) : device_(device) {
    g_instance.store(this, std::memory_order_release);
    // Geometry blocks are read ahead and released through the geometry code.
    installGeometryHooks();
}

CBinaryResourceFileManager::~CBinaryResourceFileManager() {
    // A newer manager may have replaced this one; leave it in place.
    CBinaryResourceFileManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    // Files released here cascade into their dependencies; the map is out of
    // reach by then so that no release changes it while it is walked.
    std::map<std::string, Ref<CBinaryResourceFile>> files;
    lock_.WriteLock();
    files.swap(files_);
    lock_.WriteUnlock();
    files.clear();
}

CBinaryResourceFileManager* CBinaryResourceFileManager::getInstance() {
    return g_instance.load(std::memory_order_acquire);
}

io::CFileSystem* CBinaryResourceFileManager::getFileSystem() const {
    if (fileSystem_ != nullptr) {
        return fileSystem_;
    }
    return device_ != nullptr ? device_->getFileSystem() : nullptr;
}

void CBinaryResourceFileManager::setHooks(const SBinaryFileHooks& hooks) {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooks = hooks;
}

SBinaryFileHooks CBinaryResourceFileManager::getHooks() {
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_hooks;
}

size_t CBinaryResourceFileManager::getFileCount() {
    lock_.ReadLock();
    const size_t count = files_.size();
    lock_.ReadUnlock();
    return count;
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::findLocked(const std::string& name) {
    auto it = files_.find(name);
    if (it == files_.end()) {
        return {};
    }
    Ref<CBinaryResourceFile> file = it->second;
    const SBinaryImage& image = file->getImage();
    if (image.image != nullptr) {
        registerBinaryBlock(blockOf(image), image);
    }
    return file;
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::find(const char* name) {
    if (name == nullptr) {
        return {};
    }
    // The block registration is process-wide state that loads rely on while
    // they relocate: it changes only under the write lock.
    lock_.WriteLock();
    Ref<CBinaryResourceFile> file = findLocked(name);
    lock_.WriteUnlock();
    return file;
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::createFile(const std::string& name,
                                                                io::IReadFile* file) {
    SDependencyContext context;
    context.manager = this;
    Ref<CBinaryResourceFile> loaded(
        new CBinaryResourceFile(name.c_str(), file, fixedFunction_, &loadDependency, &context));
    for (Ref<CBinaryResourceFile>& dependency : context.loaded) {
        addDependency(*loaded, dependency.get());
    }
    if (!loaded->isLoaded()) {
        return {};
    }
    if (SWrittenRanges(CColladaDatabase::view(loaded.get())).overlap()) {
        logf(ELL_ERROR, "Scene file %s refused: records the engine writes to overlap",
             name.c_str());
        return {};
    }
    return loaded;
}

void CBinaryResourceFileManager::loadDependency(const char* path, void* user) {
    auto* context = static_cast<SDependencyContext*>(user);
    CBinaryResourceFileManager* manager = context->manager;
    io::CFileSystem* fileSystem = manager->getFileSystem();
    if (fileSystem == nullptr || path == nullptr) {
        return;
    }
    // The caller holds the write lock: the dependency must become the
    // registered image of its block before the primary file is relocated,
    // so even a loaded dependency goes through the registering find.
    manager->lock_.WriteLock();
    Ref<CBinaryResourceFile> dependency =
        manager->loadLocked(fileSystem->getAbsolutePath(path), kLoadDefault);
    manager->lock_.WriteUnlock();
    if (dependency) {
        context->loaded.push_back(std::move(dependency));
    }
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::loadLocked(const std::string& normalised,
                                                                uint32_t flags, bool quiet) {
    if (Ref<CBinaryResourceFile> found = findLocked(normalised)) {
        return found;
    }
    if ((flags & kLoadFindOnly) != 0) {
        return {};
    }
    io::CFileSystem* fileSystem = getFileSystem();
    if (fileSystem == nullptr) {
        return {};
    }
    Ref<io::IReadFile> opened = fileSystem->createAndOpenFile(normalised.c_str());
    if (!opened) {
        if (!quiet) {
            logf(2, "File not found: %s", normalised.c_str());
        }
        return {};
    }
    const char* fullName = opened->getFullPath();
    const std::string name = (fullName != nullptr && fullName[0] != '\0') ? fullName : normalised;
    if (Ref<CBinaryResourceFile> found = findLocked(name)) {
        return found;
    }
    Ref<CBinaryResourceFile> file = createFile(name, opened.get());
    if (!file) {
        return {};
    }
    Ref<CBinaryResourceFile> previous = std::exchange(files_[name], file);
    previous.reset();
    if (blockOf(file->getImage()) == 0) {
        prepare(file.get(), flags, opened.get());
    }
    return file;
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::load(const char* path, uint32_t flags) {
    io::CFileSystem* fileSystem = getFileSystem();
    if (path == nullptr || fileSystem == nullptr) {
        return {};
    }
    const std::string normalised = fileSystem->getAbsolutePath(path);
    // The fast path only looks the name up: readers never touch the block
    // registration, which belongs to whoever holds the write lock.
    lock_.ReadLock();
    auto it = files_.find(normalised);
    Ref<CBinaryResourceFile> found = it != files_.end() ? it->second : nullptr;
    lock_.ReadUnlock();
    if (found) {
        return found;
    }
    lock_.WriteLock();
    Ref<CBinaryResourceFile> file = loadLocked(normalised, flags);
    lock_.WriteUnlock();
    return file;
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::loadFromFile(io::IReadFile* file,
                                                                  uint32_t flags) {
    if (file == nullptr) {
        return {};
    }
    io::CFileSystem* fileSystem = getFileSystem();
    const char* fileName = file->getFileName();
    const std::string raw = fileName != nullptr ? fileName : "";
    const std::string name = fileSystem != nullptr ? fileSystem->getAbsolutePath(raw) : raw;
    lock_.WriteLock();
    Ref<CBinaryResourceFile> result = findLocked(name);
    if (!result && (flags & kLoadFindOnly) == 0) {
        result = createFile(name, file);
        if (result) {
            Ref<CBinaryResourceFile> previous = std::exchange(files_[name], result);
            previous.reset();
            if (blockOf(result->getImage()) == 0) {
                prepare(result.get(), flags, file);
            }
        }
    }
    lock_.WriteUnlock();
    return result;
}

Ref<CBinaryResourceFile> CBinaryResourceFileManager::loadRelative(const CColladaDatabase& database,
                                                                  const char* path,
                                                                  uint32_t flags) {
    io::CFileSystem* fileSystem = getFileSystem();
    if (path == nullptr || fileSystem == nullptr) {
        return {};
    }
    // The file next to the database's file wins; the search list of the
    // file system is left alone, as other threads open files through it.
    std::string nextTo;
    if (database.getFile() != nullptr && path[0] != '/') {
        nextTo =
            fileSystem->getAbsolutePath(directoryOf(database.getFile()->getName()) + "/" + path);
    }
    const std::string normalised = fileSystem->getAbsolutePath(path);
    lock_.WriteLock();
    Ref<CBinaryResourceFile> file;
    if (!nextTo.empty()) {
        file = loadLocked(nextTo, flags, true);
    }
    if (!file) {
        file = loadLocked(normalised, flags);
    }
    lock_.WriteUnlock();
    return file;
}

int32_t CBinaryResourceFileManager::unload(const char* name, bool force) {
    if (name == nullptr) {
        return kNotLoaded;
    }
    lock_.WriteLock();
    auto it = files_.find(name);
    if (it == files_.end()) {
        lock_.WriteUnlock();
        return kNotLoaded;
    }
    // The count is read once and acted on.
    const int32_t count = it->second->getReferenceCount();
    if (count >= 2 && !force) {
        lock_.WriteUnlock();
        return kStillHeld;
    }
    // Destroying a file unloads its dependencies through this map: the entry
    // is gone before the reference is released.
    Ref<CBinaryResourceFile> removed = std::move(it->second);
    files_.erase(it);
    removed.reset();
    lock_.WriteUnlock();
    return count > 1 ? kUnloadedWhileHeld : kUnloaded;
}

// ---- preparation

namespace {

// Opens another file for a link: by its name, then next to `file`.
Ref<CBinaryResourceFile> openLinkedFile(CBinaryResourceFileManager& manager,
                                        CBinaryResourceFile& file, const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return {};
    }
    Ref<CBinaryResourceFile> other = manager.load(name, kLoadDefault);
    if (!other) {
        const std::string nextTo = directoryOf(file.getName()) + "/" + name;
        other = manager.load(nextTo.c_str(), kLoadDefault);
    }
    if (!other) {
        logf(3, "File : [%s] not found", name);
    }
    return other;
}

// The name a '#' reference gives, without its first character.
const char* referencedName(const char* url) {
    return (url != nullptr && url[0] != '\0') ? url + 1 : nullptr;
}

class CPreparation {
public:
    CPreparation(CBinaryResourceFileManager& manager, CBinaryResourceFile& file,
                 const CColladaDatabase& database)
        : manager_(manager), file_(file), db_(database), written_(database) {
        budget_ = file.getImage().imageSize() / kInstanceEntrySize + 1;
    }

    void linkMaterials() {
        const int32_t effectCount = db_.getEffectCount();
        for (int32_t i = 0; i < db_.getMaterialCount(); ++i) {
            uint8_t* material = db_.getMaterial(i);
            uint8_t* field = material + kMaterialEffect;
            const int32_t index = loadField<int32_t>(field);
            if (index >= 0 && index < effectCount) {
                storeLink(field, db_.getEffect(index));
            } else if (index == -1) {
                const char* fileName = db_.getText(material + kMaterialFileName);
                const char* effect = referencedName(db_.getText(material + kMaterialEffectUrl));
                storeField<int32_t>(field, 0);
                Ref<CBinaryResourceFile> other = openLinkedFile(manager_, file_, fileName);
                if (other) {
                    addDependency(file_, other.get());
                    const CColladaDatabase otherDb = CColladaDatabase::view(other.get());
                    storeLink(field, effect != nullptr ? otherDb.findEffect(effect) : nullptr);
                }
            } else {
                storeField<int32_t>(field, 0);
            }
        }
    }

    void linkExternalInstances() {
        for (int32_t s = 0; s < db_.getVisualSceneCount(); ++s) {
            uint8_t* scene = db_.getVisualScene(s);
            const STable nodes = db_.getTableAt(scene + kVisualSceneNodeCount,
                                                scene + kVisualSceneNodes, kNodeRecordSize);
            for (int32_t n = 0; n < nodes.count; ++n) {
                walkNode(nodes.at(n), 0);
            }
        }
    }

    void registerNodeLinks() {
        for (int32_t i = 0; i < db_.getNodeLinkCount(); ++i) {
            uint8_t* link = db_.getNodeLink(i);
            const char* first = referencedName(db_.getText(link + kNodeLinkFirstName));
            const STable entries = db_.getTableAt(link + kNodeLinkEntryCount,
                                                  link + kNodeLinkEntries, kNodeLinkEntrySize);
            for (int32_t e = 0; e < entries.count; ++e) {
                uint8_t* entry = entries.at(e);
                const char* second = referencedName(db_.getText(entry + kNodeLinkSecondName));
                registerNodeLink(first, second, loadField<int32_t>(entry + kNodeLinkFlag) != 0,
                                 loadField<float>(entry + kNodeLinkValue));
            }
        }
    }

private:
    // Damaged files may link records into cycles: the walk stops at a depth
    // and a number of visits no sound file reaches.
    bool spend(int depth) {
        if (depth > kMaxDepth || budget_ == 0) {
            return false;
        }
        --budget_;
        return true;
    }

    void walkNode(uint8_t* node, int depth) {
        if (node == nullptr || !spend(depth)) {
            return;
        }
        const STable instances =
            db_.getTableAt(node + kNodeInstanceCount, node + kNodeInstances, kInstanceEntrySize);
        for (int32_t i = 0; i < instances.count; ++i) {
            walkInstance(instances.at(i), depth + 1);
        }
        const STable children =
            db_.getTableAt(node + kNodeChildCount, node + kNodeChildren, kNodeRecordSize);
        for (int32_t c = 0; c < children.count; ++c) {
            walkNode(children.at(c), depth + 1);
        }
    }

    void walkInstance(uint8_t* entry, int depth) {
        if (entry == nullptr || loadField<int32_t>(entry) != kLevelOfDetailTree || !spend(depth)) {
            return;
        }
        uint8_t* tree = db_.resolve(entry + 4, kLodTreeSize);
        if (tree == nullptr || written_.touches(tree + kLodTreeLink, 4)) {
            return;
        }
        const char* fileName = db_.getText(tree + kLodTreeFile);
        const char* controller = referencedName(db_.getText(tree + kLodTreeUrl));
        storeField<int32_t>(tree + kLodTreeLink, 0);
        if (Ref<CBinaryResourceFile> other = openLinkedFile(manager_, file_, fileName)) {
            addDependency(file_, other.get());
            const CColladaDatabase otherDb = CColladaDatabase::view(other.get());
            storeLink(tree + kLodTreeLink,
                      controller != nullptr ? otherDb.findController(controller) : nullptr);
        }
        walkNode(tree + kLodTreeNode, depth + 1);
        const STable levels =
            db_.getTableAt(tree + kLodTreeLevelCount, tree + kLodTreeLevels, kNodeRecordSize);
        for (int32_t l = 0; l < levels.count; ++l) {
            walkNode(levels.at(l), depth + 1);
        }
        const STable children =
            db_.getTableAt(tree + kLodTreeChildCount, tree + kLodTreeChildren, kInstanceEntrySize);
        for (int32_t c = 0; c < children.count; ++c) {
            walkInstance(children.at(c), depth + 1);
        }
    }

    static constexpr int32_t kLevelOfDetailTree = 15;
    static constexpr uint32_t kLodTreeFile = 0;
    static constexpr uint32_t kLodTreeUrl = 8;
    static constexpr uint32_t kLodTreeNode = 16;
    static constexpr uint32_t kLodTreeLevelCount = 112;
    static constexpr uint32_t kLodTreeLevels = 116;
    static constexpr uint32_t kLodTreeChildCount = 120;
    static constexpr uint32_t kLodTreeChildren = 124;
    static constexpr uint32_t kLodTreeLink = 128;
    static constexpr uint32_t kLodTreeSize = 132;
    // A level takes up to 144 bytes of a loader worker's 64 KB stack in a
    // release build (a level-of-detail tree's instance); the scene is built
    // no deeper than 64 levels, its level-of-detail trees no deeper than 64.
    static constexpr int kMaxDepth = 128;

    CBinaryResourceFileManager& manager_;
    CBinaryResourceFile& file_;
    const CColladaDatabase& db_;
    // Level-of-detail links are written wherever their records lie; never
    // over the fields that the rest of the run time owns.
    SWrittenRanges written_;
    uint32_t budget_ = 0;
};

}  // namespace

void CBinaryResourceFileManager::prepare(CBinaryResourceFile* file, uint32_t flags,
                                         io::IReadFile* openFile) {
    if (file == nullptr) {
        return;
    }
    const CColladaDatabase db = CColladaDatabase::view(file);
    uint8_t* root = db.getRoot();
    if (root == nullptr || loadField<uint32_t>(root + kRootPrepared) != 0) {
        return;
    }
    const SBinaryFileHooks hooks = getHooks();
    storeField<CBinaryResourceFile*>(root + kRootOwner, file);

    for (int32_t i = 0; i < db.getChannelCount(); ++i) {
        uint8_t* channel = db.getChannel(i);
        storeField<void*>(channel + kChannelHandler, hooks.trackHandler != nullptr
                                                         ? hooks.trackHandler(db, channel)
                                                         : nullptr);
    }

    CPreparation preparation(*this, *file, db);
    preparation.linkMaterials();
    preparation.linkExternalInstances();
    preparation.registerNodeLinks();

    const uint32_t animationFlags = loadField<uint32_t>(root + kRootAnimationFlags);
    const bool hasChannels = db.getChannelCount() > 0;
    const STable blocks = db.getAnimationBlockTable();
    constexpr uint32_t kReadAhead =
        kLoadAnimationData | kLoadMeshData | kLoadSkinData | kLoadMorphData;
    if ((flags & kReadAhead) != 0) {
        Ref<io::IReadFile> reader = file->openOnDemandReader(openFile);
        if (reader) {
            if ((flags & kLoadAnimationData) != 0 && hasChannels &&
                (animationFlags & kAnimationFlagOnDemand) != 0) {
                for (int32_t i = 0; i < blocks.count; ++i) {
                    SOnDemandBlock* block = animationBlockAt(blocks, i);
                    if (block != nullptr &&
                        __atomic_load_n(&block->data, __ATOMIC_ACQUIRE) == nullptr) {
                        loadOnDemandBlock(*block, reader.get(), kBlockLoaded);
                    }
                }
            }
            if ((flags & kLoadMeshData) != 0 && hooks.readGeometry != nullptr) {
                for (int32_t i = 0; i < db.getGeometryCount(); ++i) {
                    uint8_t* geometry = db.getGeometry(i);
                    if (loadField<int32_t>(geometry + kGeometryKind) == 0) {
                        hooks.readGeometry(db, geometry, reader.get());
                    }
                }
            }
            if ((flags & (kLoadSkinData | kLoadMorphData)) != 0 &&
                hooks.readController != nullptr) {
                for (int32_t i = 0; i < db.getControllerCount(); ++i) {
                    hooks.readController(db, db.getController(i), reader.get(), flags);
                }
            }
        }
    }

    if (hasChannels && (animationFlags & kAnimationFlagOnDemand) == 0) {
        // The animation data lies in the image: each block's 64-bit offset
        // field says where, counted from the field itself.
        for (int32_t i = 0; i < blocks.count; ++i) {
            SOnDemandBlock* block = animationBlockAt(blocks, i);
            if (block == nullptr || block->data != nullptr) {
                continue;
            }
            auto* field = reinterpret_cast<uint8_t*>(&block->fileOffset);
            const int64_t offset = loadField<int64_t>(field);
            const SBinaryImage& image = file->getImage();
            // Counted in image positions so that a huge offset cannot wrap.
            const int64_t size = static_cast<int64_t>(image.imageSize());
            const int64_t fieldAt = static_cast<int64_t>(field - image.image);
            if (offset == 0 || offset < -fieldAt || offset > size - fieldAt ||
                size - (fieldAt + offset) < static_cast<int64_t>(block->unpackedSize)) {
                continue;
            }
            block->data = image.image + (fieldAt + offset);
            block->state = kBlockLoaded;
        }
    }

    storeField<uint32_t>(root + kRootPrepared, 1);
}

// ---- release of a loaded file (its destructor's first steps)

void CBinaryResourceFile::releaseRuntimeData() {
    const SBinaryFileHooks hooks = CBinaryResourceFileManager::getHooks();
    if (hooks.releaseAnimation != nullptr) {
        hooks.releaseAnimation(this);
    }
    // No reference may be taken to a file that is being destroyed.
    const CColladaDatabase db = CColladaDatabase::view(this);
    uint8_t* root = db.getRoot();
    if (root != nullptr) {
        // The runtime chain: each record keeps a counted reference at 72 and
        // a rel to the next record at 80. A damaged chain may loop; it cannot
        // hold more records than the image has room for.
        uint8_t* record = db.resolve(root + kRootRuntimeChain, kRuntimeRecordSize);
        for (uint32_t left = image_.imageSize() / kRuntimeRecordSize; record != nullptr && left > 0;
             --left) {
            auto* object = loadField<IRefCounted*>(record + kRuntimeRecordObject);
            storeField<IRefCounted*>(record + kRuntimeRecordObject, nullptr);
            if (object != nullptr) {
                object->drop();
            }
            record = db.resolve(record + kRuntimeRecordNext, kRuntimeRecordSize);
        }
        // Animation blocks that were read from the file are freed; blocks
        // whose data lies in the image only point into it.
        if (db.getChannelCount() > 0 &&
            (loadField<uint32_t>(root + kRootAnimationFlags) & kAnimationFlagOnDemand) != 0) {
            const STable blocks = db.getAnimationBlockTable();
            for (int32_t i = 0; i < blocks.count; ++i) {
                SOnDemandBlock* block = animationBlockAt(blocks, i);
                if (block != nullptr && block->useCount == 0 && block->data != nullptr) {
                    unloadOnDemandBlock(*block);
                }
            }
        }
        if (hooks.releaseGeometry != nullptr) {
            for (int32_t i = 0; i < db.getGeometryCount(); ++i) {
                uint8_t* geometry = db.getGeometry(i);
                if (loadField<int32_t>(geometry + kGeometryKind) == 0) {
                    hooks.releaseGeometry(db, geometry);
                }
            }
        }
        if (hooks.releaseController != nullptr) {
            for (int32_t i = 0; i < db.getControllerCount(); ++i) {
                hooks.releaseController(db, db.getController(i));
            }
        }
        // Nothing caches a texture in an image record's slot: it is zeroed at
        // load and left alone here, where it could only hold bytes of a
        // damaged file.
    }

    // Dependencies that only this file and the manager's map hold go with it.
    std::vector<Ref<CBinaryResourceFile>> dependencies;
    dependencies.swap(dependencies_);
    CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance();
    for (Ref<CBinaryResourceFile>& dependency : dependencies) {
        if (dependency && dependency->getReferenceCount() == 2) {
            const std::string name = dependency->getName();
            dependency.reset();
            if (manager != nullptr) {
                manager->unload(name.c_str(), false);
            }
        }
    }
    dependencies.clear();
}

}  // namespace vertix::collada
