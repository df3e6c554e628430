/*
 * Sections turn their fields into packed text in a slot, and CSaveManager moves the slots to and
 * from storage. A section has a file of its own or is embedded as text under "_ud" in the Json
 * section. Loading runs from the file or delivered document through StepDocument into the slot and
 * then Load; storing runs from Save through a dirty slot to WriteDocument. Update drives both, and
 * StepDocument stores nothing until all sections have loaded. SaveMutex guards the incoming and
 * outgoing documents, while loading and saving flags let BeginRead and BeginWrite refuse each
 * other.
 */
#include "save_game.h"

#include <json/writer.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "online_json.h"
#include "section_packing.h"

namespace {

// The manager constructed last, not owned here. The destructor clears it only if it still points
// to that manager, so an older one going away does not hide a newer one.
CSaveManager* gSaveManager = nullptr;

// One row per section, looked up by its SAVE_ index, so the rows must stay in index order. The
// name becomes part of the file name and of the "ud_" key, so changing it cuts the section off
// from what is already stored.
struct SectionInfo {
    const char* name;
    int32_t version;
    bool ownFile;
};

constexpr SectionInfo kSectionInfo[SAVE_COUNT] = {
    {"Profile", 8, false}, {"Sky", 0, false},     {"Item", 0, true},      {"Economy", 0, true},
    {"Blob", 0, false},    {"Skills", 1, false},  {"Trophy", 0, false},   {"PlayTime", 2, true},
    {"Quest", 3, false},   {"Options", 0, true},  {"Tutorial", 0, false}, {"FogMap", 0, false},
    {"Flags", 1, false},   {"Counter", 0, false}, {"Position", 0, true},  {"Social", 1, true},
    {"Json", 2, true},
};

// Tests by opening for reading, so a file that cannot be read counts as absent.
bool fileExists(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

const char* SaveIndexName(int32_t index) {
    return index >= 0 && index < SAVE_COUNT ? kSectionInfo[index].name : "";
}

bool ParseSaveJson(const std::string& text, Json::Value& out, bool collectComments) {
    return ParseOnlineJson(text, out, true, collectComments);
}

// No indentation and no comments, which keeps the text on one line. Embedded documents and the
// stamp kept at a reset use this same form.
std::string CompactSaveJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

// --- CSaveSection ---

CSaveSection::CSaveSection(CSaveManager& manager, int32_t index, int32_t version, bool ownFile,
                           bool deviceBound)
    : mManager(manager),
      mIndex(index),
      mVersion(version),
      mEmbedded(!ownFile),
      mOwnFile(ownFile),
      mDeviceBound(deviceBound) {}

CSaveSection::~CSaveSection() = default;

// Empties the slot and raises the saving flag, so a caller that gets true has to go on to
// EndWrite: that refills the slot and lowers the flag. On false nothing has changed and the caller
// must not write.
bool CSaveSection::BeginWrite(int32_t capacity) {
    if (mManager.LoadingFlag(mIndex).load()) {
        return false;
    }
    mManager.SavingFlag(mIndex).store(true);
    SaveSlot& slot = mManager.Slot(mIndex);
    slot.version = 0;
    slot.dirty = false;
    slot.text.clear();
    mStream = std::make_unique<MemStream>(capacity > 0 ? static_cast<uint64_t>(capacity) : 0);
    return true;
}

void CSaveSection::EndWrite() {
    mManager.SavingFlag(mIndex).store(false);
    if (!mStream) {
        return;
    }
    mStream->Seek(0);
    SaveSlot& slot = mManager.Slot(mIndex);
    slot.version = mVersion;
    slot.text.clear();
    // A section that cannot be packed (a device-bound one before the device
    // identity exists, say) has nothing to store: its slot is not marked
    // dirty, so the document stored last stays as it is.
    slot.dirty = PackSectionBytes(mStream->Data(), static_cast<int32_t>(mStream->Size()),
                                  mDeviceBound, slot.text, mManager.Now());
    if (!slot.dirty) {
        std::fprintf(stderr, "[save] cannot pack %s: the stored copy is kept\n",
                     SaveIndexName(mIndex));
    }
    mStream.reset();
}

// False covers three cases: a save is under way, the slot's text does not unpack, or it unpacks to
// nothing. In the last two Reset has already run, so the section is left at its reset values. The
// loading flag stays up until EndLoad, which callers therefore run after a false result too.
bool CSaveSection::BeginRead() {
    if (mManager.SavingFlag(mIndex).load()) {
        return false;
    }
    mManager.LoadingFlag(mIndex).store(true);
    Reset();
    const SaveSlot& slot = mManager.Slot(mIndex);
    mLoadedVersion = slot.version;
    mStream.reset();
    std::vector<uint8_t> bytes;
    if (UnpackSectionBytes(slot.text, mDeviceBound, bytes, MaxUnpackedBytes()) != 0) {
        // An empty slot has nothing stored in it and is not reported as damage.
        if (!slot.text.empty()) {
            mManager.PreserveDamagedFile(
                mIndex, "its packed bytes do not unpack: damaged, or packed on another device");
        }
        return false;
    }
    if (bytes.empty()) {
        return false;
    }
    mStream = std::make_unique<MemStream>(std::move(bytes));
    return true;
}

void CSaveSection::EndLoad() {
    mManager.LoadingFlag(mIndex).store(false);
    mStream.reset();
}

// Formats in UTC whatever the device's time zone: 0 seconds gives "19700101 00:00:00 GMT".
std::string CSaveSection::FormatDocumentTime(int64_t seconds) {
    const auto t = static_cast<time_t>(seconds);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d%02d%02d %02d:%02d:%02d GMT", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Only the Json section is held back; sections with other files are written even before the first
// write is released.
bool CSaveSection::WriteHeldBack() const {
    return mIndex == SAVE_JSON && mManager.HoldsFirstWrite();
}

bool CSaveSection::WriteFile(std::string text) {
    if (WriteHeldBack()) {
        return false;
    }
    std::string error;
    // Cleared first, so that an ENOSPC left by an earlier call is not taken for the cause of this
    // failure.
    errno = 0;
    if (!WriteSaveFile(mManager.FilePath(mIndex), text, &error)) {
        // The write's own error: a full disk (or a full quota) is told to
        // the player, who can free space, where other causes are only logged.
        const int cause = errno;
        mManager.NoteStoreFailed(SaveIndexName(mIndex), error, cause == ENOSPC || cause == EDQUOT);
        return false;
    }
    mManager.NoteStored(SaveIndexName(mIndex));
    return true;
}

// Hands the raw text over without parsing it; StepDocument does that. The file is read before the
// lock is taken, so the mutex is not held during disk work. Without a file the slot's own text is
// passed on, which lets the section still leave the waiting state.
void CSaveSection::ReadFile() {
    std::string text;
    const bool fromFile = ReadSaveFile(mManager.FilePath(mIndex), text);
    const std::lock_guard<std::mutex> lock(mManager.SaveMutex());
    mIncoming = Json::Value(fromFile ? text : mManager.Slot(mIndex).text);
    mIncomingFromFile = fromFile;
    mDocumentReady = true;
}

// The embedded sections' counterpart of ReadFile. A null document is a valid delivery: it means
// nothing is stored, and the section loads from the slot it has.
void CSaveSection::DeliverDocument(const Json::Value& document) {
    const std::lock_guard<std::mutex> lock(mManager.SaveMutex());
    mIncoming = document;
    mIncomingFromFile = false;
    mDocumentReady = true;
}

// Drops documents left from the round before, so that StepDocument cannot take an old delivery for
// the new one. Until the section is loaded again, WriteDocument refuses to store it.
void CSaveSection::enterWaiting() {
    const std::lock_guard<std::mutex> lock(mManager.SaveMutex());
    mWaiting = true;
    mLoaded = false;
    mIncoming = Json::Value();
    mOutgoing = Json::Value();
    mDocumentReady = false;
    mIncomingFromFile = false;
}

// One step of the section's cycle. While waiting it takes a ready document into the slot and loads
// it; once loaded it stores the slot whenever that is dirty. A call does one or the other, so
// storing starts with a later call at the earliest.
void CSaveSection::StepDocument() {
    if (mWaiting) {
        std::unique_lock<std::mutex> lock(mManager.SaveMutex());
        if (!mDocumentReady) {
            return;
        }
        // Without a file the slot's own text comes back here; it is not JSON
        // and says nothing about damage.
        const bool stored = mIncomingFromFile || mEmbedded;
        bool damaged = false;
        const char* why = "it holds no save document";
        // Files and embedded documents both arrive as text and are parsed here; an object that was
        // delivered directly skips this.
        if (mIncoming.isString()) {
            const std::string text = mIncoming.asString();
            Json::Value parsed;
            damaged = !ParseSaveJson(text, parsed, false) && stored;
            if (damaged) {
                why = "its document is not JSON";
            }
            mIncoming = std::move(parsed);
        }
        if (mIncoming.isObject() && mIncoming.isMember("v") && mIncoming.isMember("b")) {
            const Json::Value& v = mIncoming["v"];
            const Json::Value& b = mIncoming["b"];
            // A document that fails this test leaves the slot as it was, and Load then works from
            // the slot's earlier content.
            if (v.isInt() && b.isString() && b.asString().size() > 12) {
                SaveSlot& slot = mManager.Slot(mIndex);
                slot.version = v.asInt();
                slot.dirty = false;
                slot.text = b.asString();
            }
        } else if (!mIncoming.isNull() && stored) {
            damaged = true;
        }
        mDocumentReady = false;
        mIncoming = Json::Value();
        mIncomingFromFile = false;
        mWaiting = false;
        mLoaded = true;
        // Released before the copy and before Load, so the mutex is not held during disk work or
        // while Load runs section code that may need it.
        lock.unlock();
        if (damaged) {
            mManager.PreserveDamagedFile(mIndex, why);
        }
        Load();
        return;
    }
    if (!mLoaded) {
        return;
    }
    // The dirty flag is left alone here, so a change made during a load or reset is stored once
    // that is over.
    if (!mManager.AllLoaded() || mManager.ResetInProgress() || mManager.ResetRequested()) {
        const std::lock_guard<std::mutex> lock(mManager.SaveMutex());
        mOutgoing = Json::Value();
        return;
    }
    SaveSlot& slot = mManager.Slot(mIndex);
    if (slot.dirty) {
        WriteDocument();
    }
}

// Stores the slot in one of two places. An own-file section writes its file and stays dirty if
// that fails. An embedded one puts its text into the Json section and counts as stored from then
// on, since the Json section's own write carries it to disk.
void CSaveSection::WriteDocument() {
    if (!mLoaded) {
        return;
    }
    SaveSlot& slot = mManager.Slot(mIndex);
    // An empty slot is a pack that failed (packing even no bytes gives a
    // text): storing it would replace the player's document with nothing.
    if (slot.text.empty()) {
        slot.dirty = false;
        return;
    }
    // A held-back write keeps the slot dirty and is tried every frame until
    // the decision: the document is packed only once it can be stored.
    if (mOwnFile && WriteHeldBack()) {
        return;
    }
    const std::string time = FormatDocumentTime(mManager.Now());
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(mManager.SaveMutex());
        mOutgoing = Json::Value(Json::objectValue);
        mOutgoing["v"] = slot.version;
        mOutgoing["b"] = slot.text;
        mOutgoing["t"] = time;
        text = CompactSaveJson(mOutgoing);
    }
    if (mOwnFile) {
        // A write that did not happen (or was held back) keeps the slot
        // dirty, so the next tick tries again.
        if (WriteFile(std::move(text))) {
            slot.dirty = false;
        }
        return;
    }
    CSaveJsonSection& json = mManager.JsonSection();
    // Works on a copy of "_ud" and sets it back whole, so the texts of the other embedded sections
    // are kept. The key, "ud_Sky" for instance, has to match the one ApplyUserData looks up.
    Json::Value userData = json.GetValue("_ud");
    if (!userData.isObject()) {
        userData = Json::Value(Json::objectValue);
    }
    userData[std::string("ud_") + SaveIndexName(mIndex)] = text;
    json.SetValue("_ud", userData);
    json.Save();
    slot.dirty = false;
}

// Starts a new load. With clearFirst the slot first gets the packed cleared state, so a section
// without a stored document loads that and not its earlier game. An own-file section is loaded
// before this returns; an embedded one waits for ApplyUserData and the next StepDocument.
void CSaveSection::RestartDocument(bool clearFirst) {
    if (clearFirst) {
        Clear();
        Save();
    }
    // The cleared state is only a starting point for the load. Left dirty, it could be written
    // over the stored document.
    mManager.Slot(mIndex).dirty = false;
    enterWaiting();
    if (mOwnFile) {
        ReadFile();
        StepDocument();
    }
}

// --- CSaveManager ---

CSaveManager::CSaveManager(std::string saveFolder) : mSaveFolder(std::move(saveFolder)) {
    // Plain sections fill the places first, so that each index has one; InstallSection later swaps
    // in those with fields of their own.
    for (int32_t i = 0; i < SAVE_JSON; ++i) {
        mSections[static_cast<size_t>(i)] = std::make_unique<CSaveSection>(
            *this, i, kSectionInfo[i].version, kSectionInfo[i].ownFile, false);
    }
    auto json = std::make_unique<CSaveJsonSection>(*this);
    // A second, non-owning pointer to the section that mSections owns.
    mJson = json.get();
    mSections[SAVE_JSON] = std::move(json);
    for (auto& section : mSections) {
        section->Reset();
    }
    gSaveManager = this;
    // Noted before this manager writes anything; asked later, the answer could come from files it
    // had created itself.
    mKeyFileExisted = fileExists(FilePath(SAVE_JSON));
    mPlayTimeFileExisted = fileExists(FilePath(SAVE_PLAYTIME));
}

CSaveManager::~CSaveManager() {
    if (gSaveManager == this) {
        gSaveManager = nullptr;
    }
}

CSaveManager* CSaveManager::GetInstance() {
    return gSaveManager;
}

int64_t CSaveManager::Now() const {
    return mClock ? mClock() : static_cast<int64_t>(std::time(nullptr));
}

std::string CSaveManager::FilePath(int32_t index) const {
    return SaveFilePath(mSaveFolder, SaveIndexName(index));
}

// Null and out-of-range sections are dropped. The Json section cannot be replaced, because mJson
// points at the one made by the constructor. References to the section that was there before end
// here.
void CSaveManager::InstallSection(std::unique_ptr<CSaveSection> section) {
    if (!section || section->Index() < 0 || section->Index() >= SAVE_JSON) {
        return;
    }
    section->Reset();
    mSections[static_cast<size_t>(section->Index())] = std::move(section);
}

// Copies the damaged file aside before a later write replaces it. An embedded section has no file,
// so damage in Sky keeps a copy of the Json file. Returns the path of the copy, or an empty string
// when there is no file or the copy fails.
std::string CSaveManager::PreserveDamagedFile(int32_t index, const char* why) {
    if (index < 0 || index >= SAVE_COUNT) {
        return {};
    }
    const int32_t owner = Section(index).IsOwnFile() ? index : SAVE_JSON;
    const std::string from = FilePath(owner);
    std::error_code error;
    if (!std::filesystem::exists(from, error)) {
        return {};
    }
    const std::string to =
        mSaveFolder + "/ud_" + SaveIndexName(owner) + "." + std::to_string(Now()) + ".damaged";
    const bool copied =
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::skip_existing, error);
    // With skip_existing an existing target gives false without an error, so only the two together
    // mean failure.
    if (!copied && error) {
        std::fprintf(stderr, "[save] cannot keep damaged %s: %s\n", from.c_str(),
                     error.message().c_str());
        return {};
    }
    // One line for each copy kept: a second damaged section of the same
    // file in the same second finds its copy made already.
    if (copied) {
        std::fprintf(stderr,
                     "[save] %s does not read (the %s section: %s); the file is kept as %s\n",
                     from.c_str(), SaveIndexName(index), why, to.c_str());
    }
    return to;
}

// Loads the own-file sections again within one call. Reset and Save leave reset values in the slot
// for a section whose file is missing, and clearing dirty keeps those values from being stored.
void CSaveManager::ReloadOwnFiles() {
    for (auto& section : mSections) {
        if (!section->IsOwnFile()) {
            continue;
        }
        section->Reset();
        section->Save();
        Slot(section->Index()).dirty = false;
        section->enterWaiting();
        section->ReadFile();
        // The first step takes the document and loads it. The second finds the section loaded and,
        // while a reset is requested, only drops the outgoing document.
        section->StepDocument();
        section->StepDocument();
    }
}

// Only the first call has an effect. A Json write held back so far is still dirty, so the next
// StepDocument that may store sends it out.
void CSaveManager::ReleaseFirstWrite(const char* why) {
    if (!HoldsFirstWrite()) {
        return;
    }
    mFirstWriteReleased = true;
    std::fprintf(stderr, "[save] the first start's game is stored from now on: %s\n", why);
}

// Failed writes are tried again each frame, so a line is logged only when the item first fails or
// its error text changes. mOutOfSpace stays true while at least one item last failed for lack of
// space.
void CSaveManager::NoteStoreFailed(const std::string& what, const std::string& error,
                                   bool noSpace) {
    if (noSpace) {
        mSpaceFailures.insert(what);
    } else {
        // The latest failure had another cause, so this item no longer counts towards the
        // full-disk state.
        mSpaceFailures.erase(what);
    }
    mOutOfSpace.store(!mSpaceFailures.empty());
    auto [at, added] = mStoreFailures.try_emplace(what, error);
    if (!added && at->second == error) {
        return;
    }
    at->second = error;
    std::fprintf(stderr, "[save] cannot store %s: %s%s\n", what.c_str(), error.c_str(),
                 noSpace ? " (the disk is full)" : "");
}

// Runs after each successful write and does nothing unless the item had failed. The name must
// equal the one given to NoteStoreFailed, or the failure would stay on record.
void CSaveManager::NoteStored(const std::string& what) {
    if (mSpaceFailures.erase(what) != 0) {
        mOutOfSpace.store(!mSpaceFailures.empty());
    }
    if (mStoreFailures.erase(what) != 0) {
        std::fprintf(stderr, "[save] %s is stored again\n", what.c_str());
    }
}

// Ignored around a reset, which requests a reload itself when it ends. Clearing mAllLoaded at once
// stops StepDocument from storing before the reload begins.
void CSaveManager::RequestSync() {
    if (!mResetRequested && !mResetInProgress) {
        mReloadRequested = true;
        mAllLoaded = false;
    }
}

void CSaveManager::ApplyUserData(const Json::Value& document) {
    // A document without "_ud" (a key-value text that did not parse, a
    // server copy without it) still releases the embedded sections with
    // nothing to load: left waiting they would never load, and nothing would
    // be stored again.
    const Json::Value userData =
        document.isObject() && document.isMember("_ud") ? document["_ud"] : Json::Value();
    for (auto& section : mSections) {
        if (!section->IsEmbedded()) {
            continue;
        }
        const std::string key = std::string("ud_") + SaveIndexName(section->Index());
        section->DeliverDocument(userData.isObject() && userData.isMember(key) ? userData[key]
                                                                               : Json::Value());
    }
    if (mUserDataListener) {
        mUserDataListener(document);
    }
}

// Gives false only for a value that is no number; count is then 0. Numbers outside the 64-bit
// range are held at its ends, and fractions are cut, so 12.7 gives 12.
bool CSaveManager::ReadCoinCount(const Json::Value& coins, int64_t& count) {
    count = 0;
    if (coins.isInt64()) {
        count = coins.asInt64();
        return true;
    }
    // Just below the 64-bit maximum of about 9.223e18. A double beyond that maximum must not reach
    // the cast below, whose result would be undefined.
    if (coins.isUInt64() || (coins.isDouble() && coins.asDouble() >= 9.2e18)) {
        count = std::numeric_limits<int64_t>::max();
        return true;
    }
    if (coins.isDouble()) {
        const double value = coins.asDouble();
        // NaN and minus infinity end up here; plus infinity was already taken as the maximum
        // above.
        if (!std::isfinite(value)) {
            return false;
        }
        count =
            value <= -9.2e18 ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(value);
        return true;
    }
    if (!coins.isString()) {
        return false;
    }
    const std::string text = coins.asString();
    // Steps over one sign. An empty text or a lone "-" then has no digits left and is refused.
    size_t at = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (at == text.size()) {
        return false;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        // The limit leaves room for one more digit: 922337203685477579 * 10 + 9 still fits. Once
        // at the maximum, the value stays there for further digits, and negating it cannot
        // overflow.
        value = value > (std::numeric_limits<int64_t>::max() - 9) / 10
                    ? std::numeric_limits<int64_t>::max()
                    : value * 10 + (text[at] - '0');
    }
    count = text[0] == '-' ? -value : value;
    return true;
}

// Brings the game's coin count in line with the stored one, which wins when they differ, and keeps
// the stored one below the cap.
void CSaveManager::limitCoins() {
    if (!mGetCoins || !mSetCoins) {
        return;
    }
    constexpr int32_t kCoinLimit = 10000000;
    // Looked at in place every frame; copied only to be changed.
    const Json::Value* held = mJson->FindValue("_inventory");
    const Json::Value* stored = held != nullptr && held->isObject() && held->isMember("coins")
                                    ? &(*held)["coins"]
                                    : nullptr;
    // The usual case: a plain int, or no count at all, which reads as 0. Below the cap it is
    // passed on without touching the document, so nothing is stored in a frame without a change.
    if (stored == nullptr || stored->isInt()) {
        const int32_t coins = stored != nullptr ? stored->asInt() : 0;
        if (coins < kCoinLimit) {
            if (coins != mGetCoins()) {
                mSetCoins(coins);
            }
            return;
        }
    }
    // A count that is no 32-bit int (a copy from elsewhere holding
    // 3000000000 or "700") is a count all the same: it is kept within the
    // cap and stored as an int, never read as an empty wallet.
    int64_t count = 0;
    if (stored != nullptr && !ReadCoinCount(*stored, count)) {
        std::fprintf(stderr, "[save] the stored coin count is no number: read as 0\n");
    }
    // The cap itself is not allowed, so 9999999 is the most that stays. A stored 3000000000
    // becomes 9999999, and mCoinsTrimmed is told of the other 2990000001.
    const int64_t kept =
        std::clamp<int64_t>(count, std::numeric_limits<int32_t>::min(), kCoinLimit - 1);
    // held is not null here, as a missing count has returned above. The copy is made before
    // SetValue, because held points into the Json section's own data.
    Json::Value inventory = *held;
    inventory["coins"] = static_cast<Json::Int>(kept);
    mJson->SetValue("_inventory", inventory);
    mJson->Save();
    mSetCoins(static_cast<int32_t>(kept));
    if (count > kept && mCoinsTrimmed) {
        mCoinsTrimmed(count - kept);
    }
}

// Each call handles the first case that applies: a requested reset, the end of a reset, a reload,
// or normal running. The first three return early, so a reset takes three calls before the game
// runs on: wipe, end of reset, reload.
void CSaveManager::Update(int32_t /*deltaMs*/) {
    if (mResetRequested) {
        // The wipe is the player's choice of this device's (new) game over
        // the copy the device last had from the server.
        const Json::Value wipedStamp = mJson->GetValue("_tz");
        for (auto& section : mSections) {
            // Embedded sections are left out here; the reload that follows the reset clears them
            // through RestartDocument.
            if (!section->IsOwnFile()) {
                continue;
            }
            if (section->Index() == SAVE_JSON) {
                // Cleared with the game, kept for the account.
                const std::string account = mJson->UploadAccount;
                section->Clear();
                mJson->UploadAccount = account;
                mJson->ForceUpload = true;
                mJson->LocalChosen = true;
                mJson->ChosenOverStamp = CompactSaveJson(wipedStamp);
            } else {
                section->Clear();
            }
            section->Save();
            // Called directly, because StepDocument stores nothing while a reset is requested.
            section->WriteDocument();
            Slot(section->Index()).dirty = false;
        }
        WipeQuestRecords();
        ReloadOwnFiles();
        mResetRequested = false;
        mResetInProgress = true;
        mResetDone = true;
        mUploadCooldownMs = 0;
        return;
    }
    if (mResetInProgress) {
        if (mResetDone) {
            mResetInProgress = false;
            if (!mResetRequested) {
                mReloadRequested = true;
                mAllLoaded = false;
            }
        }
        return;
    }
    if (mReloadRequested) {
        mReloadRequested = false;
        mAllLoaded = false;
        // Own-file sections finish loading inside this loop. ApplyUserData has to come after it,
        // since the embedded texts are taken from the Json section just read; those sections load
        // at the next call.
        for (auto& section : mSections) {
            section->RestartDocument(true);
        }
        ApplyUserData(mJson->ToJson());
        mRunning = true;
        return;
    }
    // Nothing is stepped or stored until the first reload has run.
    if (!mRunning) {
        return;
    }
    // Checked before the sections are stepped, so one that loads in this call is counted in the
    // next. Sections already loaded do not load again from this second ApplyUserData, but
    // mUserDataListener gets the document.
    if (!mAllLoaded) {
        bool waiting = false;
        for (auto& section : mSections) {
            waiting = waiting || !section->IsLoaded();
        }
        if (!waiting) {
            mAllLoaded = true;
            mLoadedDocument = mJson->ToJson();
            ApplyUserData(mLoadedDocument);
        }
    }
    // Goes in index order with the Json section last, so it is stepped after the embedded sections
    // have put their texts into it.
    for (auto& section : mSections) {
        section->StepDocument();
    }
    stepUploadTimers();
    stepUpload();
    // Quest progress waits for the sections too, so during a reload its records stay dirty in
    // memory.
    if (mAllLoaded) {
        WriteQuestRecords();
    }
    limitCoins();
    applyPendingServerDocument();
}
