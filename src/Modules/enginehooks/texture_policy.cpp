/*
 * Answers how each texture is loaded, sampled and counted against the memory budget, from groups
 * read out of a settings table. Construction fills the table, adds numeric filter codes to each
 * group and sizes the budget. Table queries then go through lookup, which picks a group by texture
 * name, and use a built-in value when it finds nothing. Instances handed out per texture forward
 * to one shared policy and add a use distance that can refuse a texture before the budget is
 * asked. That distance and the process-wide threshold are atomics, so threads can read them while
 * another writes.
 */
#include "texture_policy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kqf/thread.h"
#include "regex.h"
#include "settings_manager.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace {

// The keys are interned once, on the thread that builds the policy, before
// any loading thread asks a question.
struct SPolicyKeys {
    FixedString128 enable{"Enable"};
    FixedString128 pat{"Pat"};
    FixedString128 memoryPoolSize{"MemoryPoolSize"};
    FixedString128 distanceThreshold{"TextureDistanceThreshold"};
    FixedString128 mipmapCountToSkip{"MipmapCountToSkip"};
    FixedString128 useOnlyOneMipmap{"UseOnlyOneMipmap"};
    FixedString128 useOnlySmallSubstitute{"UseOnlySmallSubstitute"};
    FixedString128 addToStreamingQueueOnLoad{"AddToStreamingQueueOnLoad"};
    FixedString128 useTextureStreaming{"UseTextureStreaming"};
    FixedString128 mipmapCountForSubstitute{"MipmapCountForSubstitute"};
    FixedString128 customSubstitute{"CustomSubstitute"};
    FixedString128 anisotropy{"Anisotropy"};
    FixedString128 minFilter{"MinFilter"};
    FixedString128 magFilter{"MagFilter"};
    FixedString128 mipFilter{"MipFilter"};
    FixedString128 minFilterInternal{"MinFilterInternal"};
    FixedString128 magFilterInternal{"MagFilterInternal"};
};

const SPolicyKeys& Keys() {
    static const SPolicyKeys keys;
    return keys;
}

const char kDefaultGroup[] = "DefaultPolicy";
constexpr int64_t kDefaultPoolMiB = 64;
// The budget counts bytes in 32 bits: 4095 MiB is the most it can hold.
constexpr int64_t kLargestPoolMiB = 4095;

// Until a threshold is set, only a distance equal to the largest 32-bit integer reaches it, so in
// practice no texture is refused for its distance. Relaxed access is enough because the number
// publishes no other data.
std::atomic<int32_t> gDistanceThreshold{2147483647};

std::string LowerCopy(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

CTexturePolicy::CTexturePolicy(vertix::io::IReadFile* file,
                               vertix::video::CTextureManager* manager) {
    Keys();
    // The pattern type has to be known before the file is read, or "Pat" values could not become
    // regular expressions. The filter codes come after the load because they are derived from the
    // groups it fills.
    mTable.RegisterType(new CRegexParamType(), true);
    if (file != nullptr) {
        mTable.LoadFromXml(file);
    }
    deriveFilterCodes();
    int64_t poolMiB = kDefaultPoolMiB;
    int32_t configured = 0;
    if (const CParamBlock* defaults = mTable.FindGroup(kDefaultGroup);
        defaults != nullptr && defaults->GetInt(Keys().memoryPoolSize, configured)) {
        // A size of zero or less would make a budget that refuses everything;
        // one past the 32-bit byte count would wrap.
        poolMiB =
            configured <= 0 ? kDefaultPoolMiB : std::min<int64_t>(configured, kLargestPoolMiB);
    }
    // The shift is done in 64 bits and then narrowed: 64 MiB gives 67108864 and 4095 MiB gives
    // 4293918720, which still fits. 4096 MiB would be narrowed to 0.
    mBudget = std::make_unique<vertix::video::CTextureMemoryBudget>(
        static_cast<uint32_t>(poolMiB << 20), manager);
}

CTexturePolicy::~CTexturePolicy() {
    // The budget goes first, while the table and the rest of the policy still exist.
    mBudget.reset();
}

// Turns the filter texts into the codes getFilters reads, so that no filter text is compared per
// query. Any text but "linear", in whatever letter case, counts as nearest. As each group receives
// both codes, a matching pattern group without filter keys answers 5 and 1 and does not fall
// through to "DefaultPolicy".
void CTexturePolicy::deriveFilterCodes() {
    const SPolicyKeys& keys = Keys();
    for (auto& [name, block] : mTable.Groups()) {
        // Every group starts from linear, so that a group lacking a key does
        // not inherit the choice of its neighbour in name order.
        bool minLinear = true;
        bool magLinear = true;
        bool mipLinear = true;
        std::string text;
        if (block.GetString(keys.minFilter, text)) {
            minLinear = LowerCopy(text) == "linear";
        }
        if (block.GetString(keys.magFilter, text)) {
            magLinear = LowerCopy(text) == "linear";
        }
        if (block.GetString(keys.mipFilter, text)) {
            mipLinear = LowerCopy(text) == "linear";
        }
        // These codes assume a mipmap chain: linear MinFilter with nearest MipFilter gives 3, the
        // reverse gives 4. The level count is not known here, so getFilters narrows the code
        // later.
        const int32_t minCode = minLinear ? (mipLinear ? 5 : 3) : (mipLinear ? 4 : 2);
        block.SetInt(keys.minFilterInternal, minCode);
        block.SetInt(keys.magFilterInternal, magLinear ? 1 : 0);
    }
}

// The pointer returned leads into the table's own storage and stays good only as long as the table
// is not changed. The type is written only when the key is found, so a caller must give it a
// starting value.
const uint8_t* CTexturePolicy::lookup(vertix::video::ITexture* texture, const FixedString128& key,
                                      int32_t* typeId) const {
    const SPolicyKeys& keys = Keys();
    auto answer = [&](const CParamBlock& block) -> const uint8_t* {
        const int32_t offset = block.FindOffset(key);
        if (offset == -1) {
            return nullptr;
        }
        if (typeId != nullptr) {
            *typeId = static_cast<int32_t>(block.TypeAt(offset));
        }
        return block.PayloadAt(offset);
    };
    if (texture != nullptr) {
        // Patterns see the lower-cased name, so they have to be written for lower case.
        const std::string name = LowerCopy(texture->getName());
        for (const auto& [group, block] : mTable.Groups()) {
            // A group needs both a pattern and a true "Enable" to take part. A "DefaultPolicy"
            // without a pattern is passed over here and serves only as the fallback below.
            const CRegexValue* pattern = block.PeekRegex(keys.pat);
            bool enabled = false;
            if (pattern == nullptr || !block.GetBool(keys.enable, enabled) || !enabled) {
                continue;
            }
            if (pattern->Match(name.c_str()) == -1) {
                continue;
            }
            // The first matching group decides, whether or not it holds the key.
            if (const uint8_t* payload = answer(block)) {
                return payload;
            }
            break;
        }
    }
    // Reached for a null texture, for a name no pattern finds, and for a matching group that lacks
    // the key. A group with a pattern but no "Anisotropy" thus takes that one value from the
    // defaults.
    if (const CParamBlock* defaults = mTable.FindGroup(kDefaultGroup)) {
        return answer(*defaults);
    }
    return nullptr;
}

int32_t CTexturePolicy::lookupInt(vertix::video::ITexture* texture, const FixedString128& key,
                                  int32_t fallback, bool* found) const {
    const uint8_t* payload = lookup(texture, key);
    if (found != nullptr) {
        *found = payload != nullptr;
    }
    if (payload == nullptr) {
        return fallback;
    }
    int32_t value;
    // Four bytes are copied without asking for the type, so the key must be stored as a 32-bit
    // integer. The copy needs no alignment of the payload.
    std::memcpy(&value, payload, sizeof(value));
    return value;
}

bool CTexturePolicy::lookupBool(vertix::video::ITexture* texture, const FixedString128& key,
                                bool fallback) const {
    const uint8_t* payload = lookup(texture, key);
    return payload != nullptr ? payload[0] != 0 : fallback;
}

int32_t CTexturePolicy::getMipmapCountToSkip(vertix::video::ITexture* texture) {
    // The width rule comes before the table: a texture 4096 wide skips one level even where its
    // group says 0 or 3. Height plays no part, so 2048 by 8192 still goes to the table.
    if (texture != nullptr && texture->getWidth() > 4095) {
        return 1;
    }
    return lookupInt(texture, Keys().mipmapCountToSkip, 0);
}

uint32_t CTexturePolicy::getLevelsToSkip(vertix::video::ITexture* texture) {
    // A negative count is raised to 0 before the cast; -1 would otherwise become 4294967295
    // levels.
    return static_cast<uint32_t>(std::max(0, getMipmapCountToSkip(texture)));
}

bool CTexturePolicy::isChainFixed(vertix::video::ITexture* texture) {
    return lookupBool(texture, Keys().useOnlyOneMipmap, true);
}

bool CTexturePolicy::isLoadingHeld(vertix::video::ITexture* texture) {
    return lookupBool(texture, Keys().useOnlySmallSubstitute, true);
}

bool CTexturePolicy::wantsBackgroundLoading(vertix::video::ITexture* texture) {
    return lookupBool(texture, Keys().addToStreamingQueueOnLoad, false);
}

bool CTexturePolicy::wantsProxy(vertix::video::ITexture* texture) {
    // Textures first loaded from a task thread are never streamed.
    if (!kqf::Thread::IsMainThread()) {
        return false;
    }
    return lookupBool(texture, Keys().useTextureStreaming, true);
}

int32_t CTexturePolicy::getMipmapCountForSubstitute(vertix::video::ITexture* texture) {
    return lookupInt(texture, Keys().mipmapCountForSubstitute, 2);
}

uint32_t CTexturePolicy::getProxyLevelCount(vertix::video::ITexture* texture) {
    // A substitute has at least one level.
    return static_cast<uint32_t>(std::max(1, getMipmapCountForSubstitute(texture)));
}

boost::intrusive_ptr<vertix::video::ITexture> CTexturePolicy::getSharedProxy(
    vertix::video::ITexture* texture) {
    int32_t typeId = -1;
    const uint8_t* payload = lookup(texture, Keys().customSubstitute, &typeId);
    // Only a payload of the texture type holds a pointer; the bytes of another type must not be
    // read as one.
    if (payload == nullptr || typeId != kParamTexture) {
        return {};
    }
    vertix::video::ITexture* substitute;
    std::memcpy(&substitute, payload, sizeof(substitute));
    // The new pointer takes a reference of its own, so the caller can release it without touching
    // the one the table holds.
    return boost::intrusive_ptr<vertix::video::ITexture>(substitute);
}

bool CTexturePolicy::addTexture(vertix::video::ITexture* texture) {
    return mBudget->addTexture(texture);
}

bool CTexturePolicy::removeTexture(vertix::video::ITexture* texture) {
    return mBudget->removeTexture(texture);
}

void CTexturePolicy::touch(vertix::video::ITexture* texture) {
    mBudget->touch(texture);
}

bool CTexturePolicy::freeMemory(uint32_t bytes) {
    return mBudget->freeMemory(bytes);
}

void CTexturePolicy::forgetTexture(const vertix::video::ITexture* texture) {
    mBudget->forgetTexture(texture);
}

float CTexturePolicy::getAnisotropy(vertix::video::ITexture* texture) {
    const uint8_t* payload = lookup(texture, Keys().anisotropy);
    if (payload == nullptr) {
        return 0.0f;
    }
    float value;
    // Read as a 32-bit float with no type check, so the file must store the key as one.
    std::memcpy(&value, payload, sizeof(value));
    return value;
}

bool CTexturePolicy::getFilters(vertix::video::ITexture* texture,
                                STextureSamplingDescription& description) {
    bool foundMin = false;
    bool foundMag = false;
    int32_t minCode = lookupInt(texture, Keys().minFilterInternal, 5, &foundMin);
    const int32_t magCode = lookupInt(texture, Keys().magFilterInternal, 1, &foundMag);
    // The two codes are written as a pair, so both are missing only when no pattern group matches
    // and there is no "DefaultPolicy" group.
    if (!foundMin && !foundMag) {
        return false;
    }
    if (texture != nullptr && texture->getLevelCount() < 2) {
        // With a single level there is no chain to sample: 5 and 3 become 1, 4 and 2 become 0. A
        // null texture keeps the mipmapped code.
        minCode = (minCode == 5 || minCode == 3) ? 1 : 0;
    }
    description.minFilter = minCode;
    description.magFilter = magCode;
    return true;
}

// A failed exchange reloads the current value and the test runs again. With 50 stored and 30
// offered, a thread that writes 20 in between ends the loop and 20 stays.
void CTexturePolicyInstance::noteUseDistance(int32_t distance) {
    int32_t current = mNearestUseDistance.load(std::memory_order_relaxed);
    while (
        (current == -1 || current > distance) &&
        !mNearestUseDistance.compare_exchange_weak(current, distance, std::memory_order_relaxed)) {
    }
}

bool CTexturePolicyInstance::addTexture(vertix::video::ITexture* texture) {
    // The threshold itself is already too far: with 100, a distance of 100 is refused and 99 goes
    // on to the budget. An unset distance of -1 passes any threshold of zero or more.
    if (getNearestUseDistance() >= CTexturePolicyFactory::GetDistanceThreshold()) {
        return false;
    }
    return mPolicy->addTexture(texture);
}

CTexturePolicyFactory::CTexturePolicyFactory(vertix::io::IReadFile* file,
                                             vertix::video::CTextureManager* manager)
    : mPolicy(new CTexturePolicy(file, manager)) {
    int32_t threshold = 0;
    if (const CParamBlock* defaults = mPolicy->getTable().FindGroup(kDefaultGroup);
        defaults != nullptr && defaults->GetInt(Keys().distanceThreshold, threshold)) {
        // Without the key the threshold keeps whatever value it had, since it belongs to the
        // process and not to this factory.
        SetDistanceThreshold(threshold);
    }
}

CTexturePolicyFactory::~CTexturePolicyFactory() = default;

CTexturePolicyInstance* CTexturePolicyFactory::createPolicy(vertix::video::ITexture*) {
    // The caller takes over the raw pointer; getPolicy wraps it at once. The instance holds its
    // own reference to the shared policy, which therefore outlives the factory if need be.
    return new CTexturePolicyInstance(mPolicy.get());
}

vertix::Ref<vertix::video::ITextureResidencyPolicy> CTexturePolicyFactory::getPolicy(
    vertix::video::ITexture* texture) {
    return vertix::Ref<vertix::video::ITextureResidencyPolicy>(createPolicy(texture));
}

int32_t CTexturePolicyFactory::GetDistanceThreshold() {
    return gDistanceThreshold.load(std::memory_order_relaxed);
}

void CTexturePolicyFactory::SetDistanceThreshold(int32_t threshold) {
    gDistanceThreshold.store(threshold, std::memory_order_relaxed);
}

CTexturePolicyFactory* InstallTexturePolicy(vertix::video::CTextureManager* manager) {
    if (manager == nullptr) {
        return nullptr;
    }
    static const FixedString128 kTexturePolicy("TexturePolicy");
    const std::string name = GetDeviceProfileString(kTexturePolicy, "TexturePolicy.xml");
    vertix::Ref<vertix::io::IReadFile> file;
    // With no file system the file stays null, and the factory then builds its policy from an
    // empty table.
    if (vertix::io::CFileSystem* fileSystem = manager->getFileSystem()) {
        file = fileSystem->createAndOpenFile(name.c_str());
    }
    auto factory = std::make_unique<CTexturePolicyFactory>(file.get(), manager);
    // Taken before the move below, which leaves the local owner empty. The pointer is good for as
    // long as the manager keeps this provider.
    CTexturePolicyFactory* installed = factory.get();
    // No one picture may take more than every texture of the device together.
    manager->setImageByteLimit(installed->getPolicyObject()->getBudget().getBudget());
    manager->setPolicyProvider(std::move(factory));
    return installed;
}
