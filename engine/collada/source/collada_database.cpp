/*
 * Gives access by index, name or animation target to the records of a loaded binary image. A
 * database holds its file either counted, with a reference that destroy gives back, or as a
 * borrowed view. Lookups start at getRoot, turn a count and a relative offset into a bounded
 * STable through getTableAt, and compare names through getText, which accepts only text inside a
 * known image. Results are addresses inside the image or a loaded block, not copies, so they last
 * no longer than that memory. Failures show as null, false, -1 or an empty table.
 */
#include "vertix/collada/collada_database.h"

#include <cstring>

#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_node_animator.h"

namespace vertix::collada {

namespace {

// Image fields may lie at any alignment, so values are copied out with memcpy instead of being
// read through a cast pointer.
template <class T>
T loadValue(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void storeValue(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof(T));
}

// Target type codes that read the same property of a node.
bool isPositionType(int32_t type) {
    // findByName gives the same node address for all four codes, so a channel for one of them
    // serves a request for another.
    return type >= 1 && type <= 4;
}
bool isScaleType(int32_t type) {
    return type >= 10 && type <= 13;
}
bool isTextureTransformType(int32_t type) {
    return type >= 124 && type <= 128;
}
constexpr int32_t kTargetMaterialParameterType = 123;
constexpr int32_t kMorphWeightType = 18;
constexpr int32_t kNodeExistsType = 129;
// Offset, inside a loaded morph block, of the field that links to the weights; the link counts
// from the field itself.
constexpr uint32_t kMorphWeights = 32;
constexpr uint32_t kParameterValue = 28;
constexpr uint32_t kDatabaseLightParameters = 60;

// The node an animation may move although no file names it.
constexpr const char* kMotionNodeName = "Vertix_MotionNode-node";
// Shared by every caller that findByName hands them to. They are const objects, so the addresses
// may only be read through.
const float kZeroVector[3] = {0.0f, 0.0f, 0.0f};
const float kIdentityRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Node trees of a damaged file may loop; no sound file nests this deep. A
// level of the search takes 64 bytes of stack in a release build (it may
// run on a loader worker's 64 KB); the scene is built no deeper than 64.
constexpr int kMaxNodeDepth = 128;

}  // namespace

// ---- lifetime

CColladaDatabase::CColladaDatabase(const char* path, CColladaFactory* factory) : factory_(factory) {
    // The local Ref gives its reference back at the end of the block, so the database grabs one of
    // its own; counted_ records that destroy owes a drop.
    if (CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance()) {
        if (Ref<CBinaryResourceFile> file = manager->load(path, kLoadDefault)) {
            file_ = file.get();
            file_->grab();
            counted_ = true;
        }
    }
}

CColladaDatabase::CColladaDatabase(CBinaryResourceFile* file, CColladaFactory* factory)
    : file_(file), counted_(file != nullptr), factory_(factory) {
    if (file_ != nullptr) {
        file_->grab();
    }
}

// A copy of a counted database takes its own reference, while a copy of a view stays a view and
// depends on the same outside owner. The held objects are shared as well.
CColladaDatabase::CColladaDatabase(const CColladaDatabase& other)
    : file_(other.file_), counted_(other.counted_), factory_(other.factory_), held_(other.held_) {
    if (counted_) {
        file_->grab();
    }
}

CColladaDatabase& CColladaDatabase::operator=(const CColladaDatabase& other) {
    if (this != &other) {
        // The copy takes its reference to the other file before destroy releases this one. After
        // the swaps it holds no file and is not counted, so its destructor has nothing to release.
        CColladaDatabase copy(other);
        destroy();
        std::swap(file_, copy.file_);
        std::swap(counted_, copy.counted_);
        std::swap(held_, copy.held_);
        factory_ = other.factory_;
    }
    return *this;
}

CColladaDatabase::~CColladaDatabase() {
    destroy();
}

// Borrows the file without a reference: the caller must keep it alive for as long as the view or a
// copy of it is used.
CColladaDatabase CColladaDatabase::view(CBinaryResourceFile* file, CColladaFactory* factory) {
    CColladaDatabase database;
    database.file_ = file;
    database.counted_ = false;
    database.factory_ = factory;
    return database;
}

CColladaDatabase CColladaDatabase::openWithFlags(const char* path, uint32_t flags,
                                                 CColladaFactory* factory) {
    CColladaDatabase database;
    database.factory_ = factory;
    if (CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance()) {
        // The find-only bit is removed, so the manager is asked for a real load whatever the
        // caller passed. The other flags go through unchanged.
        if (Ref<CBinaryResourceFile> file = manager->load(path, flags & ~kLoadFindOnly)) {
            database.file_ = file.get();
            database.file_->grab();
            database.counted_ = true;
        }
    }
    return database;
}

CColladaDatabase CColladaDatabase::openFromFile(io::IReadFile* file, CColladaFactory* factory) {
    CColladaDatabase database;
    database.factory_ = factory;
    if (CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance()) {
        if (Ref<CBinaryResourceFile> loaded = manager->loadFromFile(file, kLoadDefault)) {
            database.file_ = loaded.get();
            database.file_->grab();
            database.counted_ = true;
        }
    }
    return database;
}

// The members are cleared before anything is released, so a second call finds no counted file and
// drops nothing twice.
void CColladaDatabase::destroy() {
    CBinaryResourceFile* file = file_;
    const bool counted = counted_;
    file_ = nullptr;
    counted_ = false;
    if (counted && file->getReferenceCount() == 2) {
        // Only this database and the manager's map hold the file: it goes.
        const std::string name = file->getName();
        // The name was copied first because the file may be gone once the manager unloads it. This
        // drop takes the count from 2 to 1, leaving the map's reference to unload; the null then
        // prevents a second drop below.
        file->drop();
        file = nullptr;
        if (CBinaryResourceFileManager* manager = CBinaryResourceFileManager::getInstance()) {
            manager->unload(name.c_str(), false);
        }
    }
    held_.clear();
    // Reached when the count was not 2. With 3 or more, other holders keep the file; with 1, this
    // was the last reference.
    if (counted && file != nullptr) {
        file->drop();
    }
}

// Keeps an object alive until destroy clears the list. Null is ignored, and an object passed twice
// is held twice.
void CColladaDatabase::hold(IRefCounted* object) {
    if (object != nullptr) {
        held_.emplace_back(object);
    }
}

const char* CColladaDatabase::getName() const {
    return file_ != nullptr ? file_->getName().c_str() : "";
}

CColladaFactory* CColladaDatabase::getFactory() const {
    return factory_ != nullptr ? factory_ : &CColladaFactory::getDefault();
}

uint8_t* CColladaDatabase::getRoot() const {
    if (file_ == nullptr) {
        return nullptr;
    }
    // A root that overlaps the header would have its runtime fields written
    // over the header's words (the root field among them): no root then.
    const uint8_t* root = file_->getRoot();
    if (root == nullptr || root < file_->getImage().image + kBinaryHeaderSize) {
        return nullptr;
    }
    // The const is cast away because the image is also written at run time: registerRuntimeRecord
    // links records into a chain that starts in the root.
    return const_cast<uint8_t*>(root);
}

// ---- tables and image checks

uint8_t* CColladaDatabase::resolve(const void* field, uint32_t size) const {
    if (file_ == nullptr || field == nullptr) {
        return nullptr;
    }
    // The offset counts from the address of the field itself, so the field must be passed in place
    // and not as a copied value. The size has to cover everything the caller will read at the
    // target.
    return const_cast<uint8_t*>(resolveBinaryOffset(file_->getImage(), field, size));
}

// Follows a link that may leave this image. The own image is tried first; after that the same
// self-relative offset is tested against each dependency's image in turn.
uint8_t* CColladaDatabase::resolveLink(const void* field, uint32_t size) const {
    if (uint8_t* target = resolve(field, size)) {
        return target;
    }
    if (file_ == nullptr || field == nullptr) {
        return nullptr;
    }
    const int32_t rel = loadValue<int32_t>(static_cast<const uint8_t*>(field));
    // Zero stands for no link.
    if (rel == 0) {
        return nullptr;
    }
    // Computed on integers, since the field and its target may lie in separate allocations. With a
    // field at 0x1000 and an offset of 0x500 the target is 0x1500; in a dependency that starts at
    // 0x1400 and is 0x200 long that is 0x100 bytes in, with 0x100 left for size.
    const uintptr_t at = reinterpret_cast<uintptr_t>(field) + static_cast<intptr_t>(rel);
    for (const Ref<CBinaryResourceFile>& dependency : file_->getDependencies()) {
        const SBinaryImage& image = dependency->getImage();
        const auto begin = reinterpret_cast<uintptr_t>(image.image);
        // The order matters: the first two comparisons ensure that neither unsigned subtraction
        // can wrap.
        if (image.image != nullptr && at >= begin && at - begin <= image.imageSize() &&
            image.imageSize() - (at - begin) >= size) {
            return image.image + (at - begin);
        }
    }
    return nullptr;
}

// The whole table is resolved as one range, so an entry with an index below count needs no further
// check. A missing field, a count of zero or less, or a range that does not resolve gives an empty
// table, which callers can loop over without a test.
STable CColladaDatabase::getTableAt(const void* countField, const void* relField,
                                    uint32_t entrySize) const {
    STable table;
    if (countField == nullptr || relField == nullptr || entrySize == 0) {
        return table;
    }
    const int32_t count = loadValue<int32_t>(static_cast<const uint8_t*>(countField));
    if (count <= 0) {
        return table;
    }
    // Multiplied in 64 bits: 100,000,000 entries of 64 bytes make 6,400,000,000, which is above
    // UINT32_MAX and is refused. In 32 bits the product would wrap to a small size that might
    // pass.
    const uint64_t bytes = uint64_t(count) * entrySize;
    if (bytes > UINT32_MAX) {
        return table;
    }
    uint8_t* first = resolve(relField, static_cast<uint32_t>(bytes));
    if (first == nullptr) {
        return table;
    }
    table.first = first;
    table.count = count;
    table.entrySize = entrySize;
    return table;
}

// A root table takes 8 bytes: the count at rootOffset and the relative link 4 bytes later. Both
// must fit in the root record.
STable CColladaDatabase::getTable(uint32_t rootOffset, uint32_t entrySize) const {
    uint8_t* root = getRoot();
    if (root == nullptr || rootOffset + 8 > kBinaryRootSize) {
        return {};
    }
    return getTableAt(root + rootOffset, root + rootOffset + 4, entrySize);
}

// Text fields hold a full pointer, not a relative offset. Nothing here checks where it leads;
// getText adds that check.
const char* CColladaDatabase::readName(const void* field) {
    if (field == nullptr) {
        return nullptr;
    }
    return loadValue<const char*>(static_cast<const uint8_t*>(field));
}

bool CColladaDatabase::nameEquals(const void* field, const char* name) {
    const char* text = readName(field);
    // A missing text equals nothing, not even a null name.
    return text != nullptr && name != nullptr && std::strcmp(text, name) == 0;
}

namespace {

// Whether `text` starts inside `image` and ends there with its zero.
bool textInside(const SBinaryImage& image, const char* text) {
    if (image.image == nullptr) {
        return false;
    }
    const auto* begin = reinterpret_cast<const char*>(image.image);
    const char* end = begin + image.imageSize();
    // memchr scans no further than the image's end. For a text at byte 96 of a 100-byte image it
    // looks at 4 bytes, and without a zero among them the text is refused.
    return text >= begin && text < end && std::memchr(text, 0, size_t(end - text)) != nullptr;
}

}  // namespace

const char* CColladaDatabase::getText(const void* field) const {
    const char* text = readName(field);
    if (text == nullptr || file_ == nullptr) {
        return nullptr;
    }
    // A damaged file may leave a text field out of its relocation table (a
    // raw number) or point it at its last bytes: only texts that lie whole
    // in this image or in the image of one of its dependencies are read.
    if (textInside(file_->getImage(), text)) {
        return text;
    }
    for (const Ref<CBinaryResourceFile>& dependency : file_->getDependencies()) {
        if (textInside(dependency->getImage(), text)) {
            return text;
        }
    }
    return nullptr;
}

bool CColladaDatabase::nameMatches(const void* field, const char* name) const {
    const char* text = getText(field);
    return text != nullptr && name != nullptr && std::strcmp(text, name) == 0;
}

namespace {

// Scans from the front, so the first of several entries with the same name wins. A null name
// matches nothing.
uint8_t* findInTable(const CColladaDatabase& db, const STable& table, uint32_t nameOffset,
                     const char* name) {
    for (int32_t i = 0; i < table.count; ++i) {
        uint8_t* entry = table.at(i);
        if (db.nameMatches(entry + nameOffset, name)) {
            return entry;
        }
    }
    return nullptr;
}

}  // namespace

// ---- lookups by name

uint8_t* CColladaDatabase::findChannel(const char* name) const {
    return findInTable(*this, getTable(kRootChannels, kChannelRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findEffect(const char* name) const {
    return findInTable(*this, getTable(kRootEffects, kEffectRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findMaterial(const char* name) const {
    return findInTable(*this, getTable(kRootMaterials, kMaterialRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findGeometry(const char* name) const {
    return findInTable(*this, getTable(kRootGeometries, kGeometryRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findController(const char* name) const {
    // Controllers keep their name at an offset of their own; in the other kinds looked up here it
    // is the first field.
    return findInTable(*this, getTable(kRootControllers, kControllerRecordSize), kControllerName,
                       name);
}
uint8_t* CColladaDatabase::findCamera(const char* name) const {
    return findInTable(*this, getTable(kRootCameras, kCameraRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findLight(const char* name) const {
    return findInTable(*this, getTable(kRootLights, kLightRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findImage(const char* name) const {
    return findInTable(*this, getTable(kRootImages, kImageRecordSize), 0, name);
}
uint8_t* CColladaDatabase::findVisualScene(const char* name) const {
    return findInTable(*this, getTable(kRootVisualScenes, kVisualSceneRecordSize), 0, name);
}

namespace {

// Depth-first search that tests a node before its children and returns the first match. The depth
// limit ends loops; the budget limits breadth. With two children per node, 128 levels alone would
// still allow about 2 to the power of 128 visits.
struct SNodeSearch {
    const CColladaDatabase& db;
    const char* name;
    // Visits left: a damaged file whose children overlap cannot make the
    // search take longer than a walk over every record of the image.
    uint32_t budget;

    uint8_t* search(uint8_t* node, int depth) {
        if (node == nullptr || depth > kMaxNodeDepth || budget == 0) {
            return nullptr;
        }
        --budget;
        if (db.nameMatches(node + kNodeName, name)) {
            return node;
        }
        // Children lie side by side as full node records, so a child is addressed by its index.
        const STable children =
            db.getTableAt(node + kNodeChildCount, node + kNodeChildren, kNodeRecordSize);
        for (int32_t i = 0; i < children.count; ++i) {
            if (uint8_t* found = search(children.at(i), depth + 1)) {
                return found;
            }
        }
        return nullptr;
    }
};

}  // namespace

uint8_t* CColladaDatabase::findNode(uint8_t* node, const char* name) const {
    if (file_ == nullptr) {
        return nullptr;
    }
    // One visit for each record the image could hold, plus one. If a record took 100 bytes, a
    // 10,000-byte image would allow 101 visits. The start node itself is tested too.
    SNodeSearch search{*this, name, file_->getImage().imageSize() / kNodeRecordSize + 1};
    return search.search(node, 0);
}

uint8_t* CColladaDatabase::findSceneNode(const char* name) const {
    // Only the first visual scene is searched; nodes of further scenes are not found here.
    uint8_t* scene = getVisualScene(0);
    if (scene == nullptr) {
        return nullptr;
    }
    const STable nodes =
        getTableAt(scene + kVisualSceneNodeCount, scene + kVisualSceneNodes, kNodeRecordSize);
    // One search object serves all top-level nodes, so they draw on a common budget instead of
    // each getting a full one.
    SNodeSearch search{*this, name, file_->getImage().imageSize() / kNodeRecordSize + 1};
    for (int32_t i = 0; i < nodes.count; ++i) {
        if (uint8_t* found = search.search(nodes.at(i), 0)) {
            return found;
        }
    }
    return nullptr;
}

// On entry the mask selects the kinds to search; on success it is overwritten with the single bit
// of the kind found. When nothing matches it keeps the caller's value, so reset it before using
// the same variable again.
uint8_t* CColladaDatabase::findEntry(const char* name, uint32_t& mask) const {
    struct SKind {
        uint32_t bit;
        uint32_t rootOffset;
        uint32_t entrySize;
        uint32_t nameOffset;
    };
    // The order sets the priority: if a channel and a material share a name and both bits are set,
    // the channel is returned.
    static constexpr SKind kKinds[] = {
        {kEntryChannel, kRootChannels, kChannelRecordSize, 0},
        {kEntryClip, kRootClipLibrary, kClipEntrySize, 0},
        {kEntryImage, kRootImages, kImageRecordSize, 0},
        {kEntryEffect, kRootEffects, kEffectRecordSize, 0},
        {kEntryMaterial, kRootMaterials, kMaterialRecordSize, 0},
        {kEntryGeometry, kRootGeometries, kGeometryRecordSize, 0},
        {kEntryController, kRootControllers, kControllerRecordSize, kControllerName},
        {kEntryVisualScene, kRootVisualScenes, kVisualSceneRecordSize, 0},
    };
    for (const SKind& kind : kKinds) {
        if ((mask & kind.bit) == 0) {
            continue;
        }
        if (uint8_t* entry = findInTable(*this, getTable(kind.rootOffset, kind.entrySize),
                                         kind.nameOffset, name)) {
            mask = kind.bit;
            return entry;
        }
    }
    return nullptr;
}

// ---- animation targets

int32_t CColladaDatabase::findChannelIndex(const char* name, int32_t type,
                                           const STargetDescriptor& descriptor) const {
    // Returns the index of the first channel whose first target has this name and a compatible
    // type, or -1. Further targets of a channel are not compared.
    const STable channels = getTable(kRootChannels, kChannelRecordSize);
    for (int32_t i = 0; i < channels.count; ++i) {
        uint8_t* channel = channels.at(i);
        const STable targets = getTableAt(channel + kChannelTargetCount, channel + kChannelTargets,
                                          kChannelTargetSize);
        uint8_t* target = targets.at(0);
        if (target == nullptr || !nameMatches(target + kTargetName, name)) {
            continue;
        }
        const int32_t targetType = loadValue<int32_t>(target + kTargetType);
        bool matches = false;
        if (isPositionType(type)) {
            matches = isPositionType(targetType);
        } else if (type == 5 || type == 9) {
            // Only 5 and 9 stand in for each other. Codes 6, 7 and 8 reach the last branch and
            // need an exact match.
            matches = targetType == 5 || targetType == 9;
        } else if (isScaleType(type)) {
            matches = isScaleType(targetType);
        } else if (type == kTargetMaterialParameterType) {
            // For this type the sub-index field holds a text pointer, the parameter's name; the
            // last branch reads the same place as a single byte.
            matches = targetType == kTargetMaterialParameterType &&
                      nameMatches(target + kTargetSubIndex, descriptor.parameterName);
        } else if (isTextureTransformType(type)) {
            matches = isTextureTransformType(targetType);
        } else {
            matches = targetType == type && target[kTargetSubIndex] == descriptor.subIndex;
        }
        if (matches) {
            return i;
        }
    }
    return -1;
}

uint8_t* CColladaDatabase::findChannelForTarget(const STargetDescriptor& descriptor) const {
    // A failed search passes -1 on, so this relies on the table answering null for an index
    // outside its range.
    return getChannel(findChannelIndex(descriptor.name, descriptor.type, descriptor));
}

bool CColladaDatabase::findTargetValue(const STargetDescriptor& descriptor, void*& out) const {
    return findByName(descriptor.name, descriptor.type, out, descriptor);
}

// Translates a name and type code into the address of the value to animate. The result is true
// exactly when that address is not null, and a failure sets out to null. The exception is
// kNodeExistsType, which reports only whether the node exists and leaves out untouched.
bool CColladaDatabase::findByName(const char* name, int32_t type, void*& out,
                                  const STargetDescriptor& descriptor) const {
    auto answer = [&out](void* address) {
        out = address;
        return address != nullptr;
    };
    if (type >= 1 && type <= 13) {
        uint8_t* node = findSceneNode(name);
        if (node == nullptr) {
            // A name the scene lacks normally fails; the motion node instead gets a constant
            // neutral value, so its channels still have something to read.
            if (name != nullptr && std::strcmp(name, kMotionNodeName) == 0) {
                const float* shared = (type >= 5 && type <= 9) ? kIdentityRotation : kZeroVector;
                return answer(const_cast<float*>(shared));
            }
            return answer(nullptr);
        }
        // The address is that of the whole property, even if the code is one of several in its
        // group: types 1 and 2 both give kNodePosition.
        const uint32_t offset = type <= 4 ? kNodePosition : type <= 9 ? kNodeRotation : kNodeScale;
        return answer(node + offset);
    }
    if (type >= 14 && type <= 17) {
        uint8_t* camera = findCamera(name);
        const uint32_t offset = type <= 15 ? 12 : type == 16 ? 20 : 24;
        return answer(camera != nullptr ? camera + offset : nullptr);
    }
    if (type == kMorphWeightType) {
        uint8_t* controller = findController(name);
        if (controller != nullptr && loadValue<int32_t>(controller + kControllerKind) != 1) {
            controller = nullptr;  // weights belong to morph controllers only
        }
        auto* block = controller != nullptr
                          ? onDemandBlockAt(
                                resolve(controller + kControllerMorphBlock, sizeof(SOnDemandBlock)))
                          : nullptr;
        // The block may be filled in by another thread. The acquire load ensures that a non-null
        // pointer comes with the contents published before it; null means the weights are not
        // loaded, and the lookup fails.
        uint8_t* data =
            block != nullptr ? __atomic_load_n(&block->data, __ATOMIC_ACQUIRE) : nullptr;
        // The weights lie in the loaded block, not in the image: the block's
        // own size bounds them.
        const uint32_t size = block != nullptr ? block->unpackedSize : 0;
        // The link field takes bytes 32 to 35, so a block shorter than 36 bytes cannot be read.
        if (data == nullptr || size < kMorphWeights + 4) {
            return answer(nullptr);
        }
        const int64_t rel = loadValue<int32_t>(data + kMorphWeights);
        // The link counts from its own position, and each weight takes 4 bytes. A link of 16 with
        // sub-index 3 gives 32 + 16 + 12 = 60, so the block must have at least 64 bytes. Working
        // in 64 bits keeps large values from wrapping past the check.
        const int64_t at = int64_t(kMorphWeights) + rel + 4 * int64_t(descriptor.subIndex);
        if (rel == 0 || at < 0 || at + 4 > int64_t(size)) {
            return answer(nullptr);
        }
        return answer(data + at);
    }
    if (type >= 19 && type <= 25) {
        uint8_t* light = findLight(name);
        if (light == nullptr) {
            return answer(nullptr);
        }
        if (type <= 22) {
            // Four consecutive 4-byte fields: type 19 gives offset 20 and type 22 gives offset 32.
            return answer(light + 20 + 4 * uint32_t(type - 19));
        }
        static constexpr uint32_t kParameterOffsets[] = {12, 16, 24};
        // Types 23 to 25 live in a separate block linked from the light. Its 28 bytes just cover a
        // 4-byte value at the last offset, 24.
        uint8_t* parameters = resolve(light + kDatabaseLightParameters, 28);
        return answer(parameters != nullptr ? parameters + kParameterOffsets[type - 23] : nullptr);
    }
    if (type == 29) {
        uint8_t* node = findSceneNode(name);
        return answer(node != nullptr ? node + kNodeVisible : nullptr);
    }
    if (type == kTargetMaterialParameterType) {
        uint8_t* material = findMaterial(name);
        if (material == nullptr) {
            // A null name is replaced before logging, because passing null for %s is undefined.
            logf(2, "database %s: material \"%s\" not found", getName(),
                 name != nullptr ? name : "");
            return answer(nullptr);
        }
        const STable parameters =
            getTableAt(material + kMaterialParameterCount, material + kMaterialParameters,
                       kMaterialParameterSize);
        for (int32_t i = 0; i < parameters.count; ++i) {
            uint8_t* parameter = parameters.at(i);
            if (nameMatches(parameter, descriptor.parameterName)) {
                // The parameter record holds only a link to its value. Four bytes are checked
                // here, so a reader of a longer value must check the rest itself.
                return answer(resolve(parameter + kParameterValue, 4));
            }
        }
        return answer(nullptr);
    }
    if (type == kNodeExistsType) {
        return findSceneNode(name) != nullptr;
    }
    // Codes without a branch above, such as the texture transforms 124 to 128, have no address to
    // give.
    return answer(nullptr);
}

// ---- accessors

int32_t CColladaDatabase::getChannelCount() const {
    // The accessors from here on read the root again on each call and cache nothing. A count of 0
    // can mean no file, an empty table or one that does not fit in the image.
    return getTable(kRootChannels, kChannelRecordSize).count;
}
uint8_t* CColladaDatabase::getChannel(int32_t i) const {
    return getTable(kRootChannels, kChannelRecordSize).at(i);
}
int32_t CColladaDatabase::getClipCount() const {
    return getTable(kRootClipLibrary, kClipEntrySize).count;
}
uint8_t* CColladaDatabase::getClip(int32_t i) const {
    return getTable(kRootClipLibrary, kClipEntrySize).at(i);
}
uint8_t* CColladaDatabase::getClipLibrary() const {
    uint8_t* root = getRoot();
    // This is the address of the count and link pair in the root, not of the first clip; getClip
    // returns the entries.
    return root != nullptr ? root + kRootClipLibrary : nullptr;
}
int32_t CColladaDatabase::getCameraCount() const {
    return getTable(kRootCameras, kCameraRecordSize).count;
}
uint8_t* CColladaDatabase::getCamera(int32_t i) const {
    return getTable(kRootCameras, kCameraRecordSize).at(i);
}
int32_t CColladaDatabase::getLightCount() const {
    return getTable(kRootLights, kLightRecordSize).count;
}
uint8_t* CColladaDatabase::getLight(int32_t i) const {
    return getTable(kRootLights, kLightRecordSize).at(i);
}
int32_t CColladaDatabase::getImageCount() const {
    return getTable(kRootImages, kImageRecordSize).count;
}
uint8_t* CColladaDatabase::getImageRecord(int32_t i) const {
    return getTable(kRootImages, kImageRecordSize).at(i);
}
int32_t CColladaDatabase::getEffectCount() const {
    return getTable(kRootEffects, kEffectRecordSize).count;
}
uint8_t* CColladaDatabase::getEffect(int32_t i) const {
    return getTable(kRootEffects, kEffectRecordSize).at(i);
}
int32_t CColladaDatabase::getMaterialCount() const {
    return getTable(kRootMaterials, kMaterialRecordSize).count;
}
uint8_t* CColladaDatabase::getMaterial(int32_t i) const {
    return getTable(kRootMaterials, kMaterialRecordSize).at(i);
}
int32_t CColladaDatabase::getGeometryCount() const {
    return getTable(kRootGeometries, kGeometryRecordSize).count;
}
uint8_t* CColladaDatabase::getGeometry(int32_t i) const {
    return getTable(kRootGeometries, kGeometryRecordSize).at(i);
}
int32_t CColladaDatabase::getControllerCount() const {
    return getTable(kRootControllers, kControllerRecordSize).count;
}
uint8_t* CColladaDatabase::getController(int32_t i) const {
    return getTable(kRootControllers, kControllerRecordSize).at(i);
}
int32_t CColladaDatabase::getParticleEmitterCount() const {
    return getTable(kRootParticleEmitters, kParticleEmitterRecordSize).count;
}
uint8_t* CColladaDatabase::getParticleEmitter(int32_t i) const {
    return getTable(kRootParticleEmitters, kParticleEmitterRecordSize).at(i);
}
int32_t CColladaDatabase::getVisualSceneCount() const {
    return getTable(kRootVisualScenes, kVisualSceneRecordSize).count;
}
uint8_t* CColladaDatabase::getVisualScene(int32_t i) const {
    return getTable(kRootVisualScenes, kVisualSceneRecordSize).at(i);
}
int32_t CColladaDatabase::getExternalFileCount() const {
    return getTable(kRootExternalFiles, kExternalFileSize).count;
}
uint8_t* CColladaDatabase::getExternalFile(int32_t i) const {
    return getTable(kRootExternalFiles, kExternalFileSize).at(i);
}
int32_t CColladaDatabase::getBindingCount() const {
    return getTable(kRootBindings, kBindingRecordSize).count;
}
uint8_t* CColladaDatabase::getBinding(int32_t i) const {
    return getTable(kRootBindings, kBindingRecordSize).at(i);
}
int32_t CColladaDatabase::getNodeLinkCount() const {
    return getTable(kRootNodeLinks, kNodeLinkSize).count;
}
uint8_t* CColladaDatabase::getNodeLink(int32_t i) const {
    return getTable(kRootNodeLinks, kNodeLinkSize).at(i);
}

// Indexes the records behind kRootAxisLimitSets. Only the first is resolved through the link; the
// others are reached by stepping from it.
uint8_t* CColladaDatabase::getFactoryRecord(int32_t i) const {
    uint8_t* root = getRoot();
    if (root == nullptr || i < 0) {
        return nullptr;
    }
    // The file gives no count: the record only has to lie inside the image.
    uint8_t* first = resolve(root + kRootAxisLimitSets, kAxisLimitRecordSize);
    if (first == nullptr) {
        return nullptr;
    }
    // Widened to 64 bits so that a large index cannot wrap back into the image. For index 2 the
    // end lies three record sizes past the start of the first record.
    const uint64_t offset = uint64_t(i) * kAxisLimitRecordSize;
    const SBinaryImage& image = file_->getImage();
    const uint64_t end = uint64_t(first - image.image) + offset + kAxisLimitRecordSize;
    return end <= image.imageSize() ? first + offset : nullptr;
}

// Walks two levels of tables: the record has a group count at 16 and a link at 20, and each 8-byte
// group has the count and link of its own 24-byte items. An index that is out of range at either
// level should end in null.
uint8_t* CColladaDatabase::getTableItem(uint8_t* record, int32_t group, int32_t item) const {
    if (record == nullptr || group < 0 || item < 0) {
        return nullptr;
    }
    const STable groups = getTableAt(record + 16, record + 20, 8);
    uint8_t* groupEntry = groups.at(group);
    if (groupEntry == nullptr) {
        return nullptr;
    }
    return getTableAt(groupEntry, groupEntry + 4, 24).at(item);
}

STable CColladaDatabase::getAnimationBlockTable() const {
    uint8_t* root = getRoot();
    if (root == nullptr) {
        return {};
    }
    // One step more than the other tables: the root links to an 8-byte header, and the count and
    // link are read from there.
    uint8_t* header = resolve(root + kRootAnimationBlocks, 8);
    if (header == nullptr) {
        return {};
    }
    STable table = getTableAt(header, header + 4, kAnimationBlockEntrySize);
    return table;
}

// The entries must be sorted by ascending key. With keys 0, 10, 20, 30 and a search for 25, the
// loop tests 20 and keeps entry 2, then tests 30 and stops, so entry 2 is returned. A search for
// -5 returns entry 0, so a non-empty table always yields an entry.
uint8_t* CColladaDatabase::findAnimationBlock(int32_t key) const {
    const STable table = getAnimationBlockTable();
    if (table.count <= 0) {
        return nullptr;
    }
    // Binary search over entries 1 .. count - 1 for the last key not above
    // `key`; entry 0 answers when every compared key is above it.
    int32_t low = 1;
    int32_t high = table.count - 1;
    int32_t found = 0;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (loadValue<int32_t>(table.at(middle) + kAnimationBlockKey) <= key) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return table.at(found);
}

bool CColladaDatabase::hasAnimations() const {
    uint8_t* root = getRoot();
    // Tests the raw root fields for non-zero values without resolving them, so true does not
    // promise that the channel table can be read.
    return root != nullptr && (loadValue<int32_t>(root + kRootChannels) != 0 ||
                               loadValue<int32_t>(root + kRootAnimationRecord) != 0);
}

Ref<scene::ISceneNodeAnimator> CColladaDatabase::constructAnimator() {
    // Files without animation data yield no animator, so callers must expect null.
    if (!isLoaded() || !hasAnimations()) {
        return nullptr;
    }
    return getFactory()->createAnimator(*this);
}

Ref<scene::ISceneNode> CColladaDatabase::findLightSceneNode(video::CMaterial* material,
                                                            uint16_t parameterId,
                                                            uint32_t arrayIndex,
                                                            const char* reference,
                                                            CRootSceneNode* root) {
    // Passes the request on with this database as context; the overload below does the same for a
    // renderer instead of a material.
    return getFactory()->resolveMaterialLight(*this, material, parameterId, arrayIndex, reference,
                                              root);
}

Ref<scene::ISceneNode> CColladaDatabase::findLightSceneNode(video::CMaterialRenderer* renderer,
                                                            uint16_t parameterId,
                                                            uint32_t arrayIndex,
                                                            const char* reference,
                                                            CRootSceneNode* root) {
    return getFactory()->resolveMaterialRendererLight(*this, renderer, parameterId, arrayIndex,
                                                      reference, root);
}

// Puts a record at the front of a singly linked chain kept in the image, writing to it although
// the method is const. Links are 32-bit distances from their own field, so the record has to lie
// in the same image to be found again. Register a record once: adding the current head again would
// link it to itself.
void CColladaDatabase::registerRuntimeRecord(uint8_t* record) const {
    uint8_t* root = getRoot();
    if (root == nullptr || record == nullptr) {
        return;
    }
    uint8_t* head = resolve(root + kRootRuntimeChain, kRuntimeRecordSize);
    uint8_t* next = record + kRuntimeRecordNext;
    // The old head must be saved in the new record before the root field is overwritten, or the
    // rest of the chain is lost. Zero marks the end. If the old head is at 500 and this field at
    // 708, the stored value is -208.
    storeValue<int32_t>(next, head != nullptr ? int32_t(head - next) : 0);
    uint8_t* chain = root + kRootRuntimeChain;
    // With the root field at 100 and the record at 700, 600 is stored.
    storeValue<int32_t>(chain, int32_t(record - chain));
}

}  // namespace vertix::collada
