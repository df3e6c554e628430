// The save game: seventeen sections, each serialising one part of the game
// into a byte stream that is packed into its slot text; once per frame the
// manager stores every changed slot as a small JSON document {"v", "b", "t"}.
// Seven sections keep that document in a file of their own; the other ten
// are embedded in the key-value section's document (section 16), which has
// a file of its own and is bound to the device.
//
// Everything here runs on the main thread, except that the documents, the
// document-ready flags and the loading/saving flags may be touched by a
// delivering thread under SaveMutex().
#pragma once

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "object_state_store.h"
#include "section_packing.h"

enum SaveIndex : int32_t {
    SAVE_PROFILE = 0,
    SAVE_SKY = 1,
    SAVE_ITEM = 2,
    SAVE_ECONOMY = 3,
    SAVE_BLOB = 4,
    SAVE_SKILLS = 5,
    SAVE_TROPHY = 6,
    SAVE_PLAYTIME = 7,
    SAVE_QUEST = 8,
    SAVE_OPTIONS = 9,
    SAVE_TUTORIAL = 10,
    SAVE_FOGMAP = 11,
    SAVE_FLAGS = 12,
    SAVE_COUNTER = 13,
    SAVE_POSITION = 14,
    SAVE_SOCIAL = 15,
    SAVE_JSON = 16,
    SAVE_COUNT = 17,
};

// The name of an index in file names ("ud_<name>.sav") and in the
// key-value document ("ud_<name>"); "" outside 0..16.
const char* SaveIndexName(int32_t index);

// Parses a JSON text into `out` (null on any error). Texts nested deeper than
// the parser can take are refused rather than handed to it.
bool ParseSaveJson(const std::string& text, Json::Value& out, bool collectComments);
// Compact JSON text of a value (no spaces, no line breaks).
std::string CompactSaveJson(const Json::Value& value);

struct SaveSlot {
    int32_t version = 0;
    bool dirty = false;
    // The packed section bytes; empty when the last pack failed.
    std::string text;
};

class CSaveManager;
class CSaveJsonSection;

// What a quest gives its per-quest record: the quest writes its progress into
// the record's stream and reads it back. The quest manager owns the quests;
// the save game only holds their bytes.
class ISavedQuest {
public:
    virtual ~ISavedQuest() = default;
    virtual void Save(MemStream& out) const = 0;
    // With `skip` non-zero the record holds nothing stored and nothing is read.
    virtual void Load(MemStream& in, int32_t skip) = 0;
};

class CSaveSection {
public:
    CSaveSection(CSaveManager& manager, int32_t index, int32_t version, bool ownFile,
                 bool deviceBound);
    virtual ~CSaveSection();
    CSaveSection(const CSaveSection&) = delete;
    CSaveSection& operator=(const CSaveSection&) = delete;

    // Fields to their defaults; called at the start of every load.
    virtual void Reset() {}
    virtual void Save() {}
    virtual void Load() {}
    // Back to a new game.
    virtual void Clear() {}

    // --- The protocol every Save and Load follows ---
    // False (the save is dropped) while the section is being loaded.
    bool BeginWrite(int32_t capacity);
    // Packs the written bytes into the slot and marks it dirty. A pack that
    // fails leaves the slot empty and clean: nothing replaces the stored copy.
    void EndWrite();
    // Resets the fields and opens a stream over the slot's unpacked bytes;
    // false (the stream stays empty, the defaults stay) while saving, for an
    // empty slot or one that does not unpack. A slot that does not unpack has
    // its stored file copied aside first, so the player's data survives the
    // next save.
    bool BeginRead();
    // The last step of every Load, also without a stream.
    void EndLoad();
    // The stream being written or read; null between operations.
    MemStream* Stream() { return mStream.get(); }

    int32_t Index() const { return mIndex; }
    int32_t Version() const { return mVersion; }
    int32_t LoadedVersion() const { return mLoadedVersion; }
    bool IsEmbedded() const { return mEmbedded; }
    bool IsOwnFile() const { return mOwnFile; }
    bool IsDeviceBound() const { return mDeviceBound; }
    // The most the section's raw bytes may be: a stored or fetched copy that
    // claims more is damaged, refused before it is unpacked.
    virtual int32_t MaxUnpackedBytes() const { return kMaxSectionBytes; }
    // Makes the section write `version` instead of its own, so that tools and
    // tests produce the files older builds wrote.
    void ForceWriteVersion(int32_t version) { mVersion = version; }

    // --- Documents ---
    bool IsWaiting() const { return mWaiting; }
    bool IsLoaded() const { return mLoaded; }
    // Stores the section's file (sections with a file of their own): the
    // key-value section's file only once it exists or the decision flag is
    // set. A failed write keeps the previous file and leaves the slot dirty.
    bool WriteFile(std::string text);
    // The key-value section's file waits for the file or the decision flag.
    bool WriteHeldBack() const;
    // Reads the section's file into the incoming document (or, without a
    // file, the current slot text, which leaves the slot as it is).
    void ReadFile();
    void StepDocument();
    void WriteDocument();
    void RestartDocument(bool clearFirst);
    // Hands an incoming document over (thread-safe); the next StepDocument
    // loads it.
    void DeliverDocument(const Json::Value& document);

    // The "t" member: UTC time as "YYYYMMDD hh:mm:ss GMT".
    static std::string FormatDocumentTime(int64_t seconds);

protected:
    CSaveManager& mManager;

private:
    friend class CSaveManager;
    void enterWaiting();

    std::unique_ptr<MemStream> mStream;
    int32_t mLoadedVersion = 0;
    int32_t mIndex;
    int32_t mVersion;
    bool mEmbedded;
    bool mOwnFile;
    bool mDeviceBound;
    bool mWaiting = false;
    bool mLoaded = false;
    bool mDocumentReady = false;
    // The incoming document came from the section's file (not from the
    // slot), so a text that does not parse is damaged data worth keeping.
    bool mIncomingFromFile = false;
    Json::Value mIncoming;
    Json::Value mOutgoing;
};

class CSaveJsonSection : public CSaveSection {
public:
    explicit CSaveJsonSection(CSaveManager& manager);

    void Reset() override;
    void Save() override;
    void Load() override;
    void Clear() override;

    // A copy of the value under `key`; null when absent.
    Json::Value GetValue(const std::string& key) const;
    // The value under `key` where the section holds it, or null; valid until
    // the next change of the section.
    const Json::Value* FindValue(const std::string& key) const;
    // Stores the value; callers follow with Save().
    void SetValue(const std::string& key, const Json::Value& value);
    // Drops the key (a null value would stay in the document); true when it
    // was there. Callers follow with Save().
    bool RemoveValue(const std::string& key) { return mValues.erase(key) != 0; }
    Json::Value ToJson() const;
    // Replaces the map with the members of `document`; anything but an
    // object leaves the map empty.
    void LoadFromJson(const Json::Value& document);
    // The document a new game starts with.
    static Json::Value DefaultDocument();

    bool UploadHold = false;
    // The next upload replaces the server's copy whole ("set"), as the
    // whole document this device holds: a wipe, the player's choice of this
    // device's game, null members to drop, a reward's document. It says
    // nothing of whose game goes up: that upload still waits for the fresh
    // check of the server's copy like any other, unless the player chose.
    bool ForceUpload = false;
    // The digest (UploadDigest) of the last document sent up whose answer
    // has not come (or came without a stamp); empty once an answer with a
    // stamp came. Stored before the upload leaves, so a start after the game
    // was ended knows its own game in the cloud when the server kept it
    // under a new stamp.
    std::string UnansweredUpload;
    // The digest of the last document the server answered: a server that
    // stamps its copy again (or serves it under an older stamp) still serves
    // this device's own last upload.
    std::string AnsweredUpload;
    // The player chose this device's game over the server's copy (the
    // chooser's device side, the unreadable copy's Yes, a wipe); its upload
    // goes only over the copy the player was shown, whose stamp (as compact
    // JSON text) is ChosenOverStamp, empty for a copy that could not be read.
    bool LocalChosen = false;
    std::string ChosenOverStamp;
    // The account (a digest of its credential, never the credential) the
    // digests and the choice above were made for; empty when unknown, which
    // the first account seen adopts.
    std::string UploadAccount;

private:
    std::map<std::string, Json::Value> mValues;
};

// The SHA-256 of a key-value document but for its "_tz", as 64 hexadecimal
// characters: what tells an uploaded game from another under any stamp.
// Empty for anything but an object.
constexpr size_t kUploadDigestSize = 64;
std::string UploadDigest(const Json::Value& document);

// Removes null members from an object and from the objects inside it (not
// from arrays); true when something was removed.
bool PruneNullMembers(Json::Value& value);

// The chapter of a "_ca" value: the decimal number after "ch" ("ch12" is
// 12); 0 for anything else (not a string, too short, no digits, too large).
int32_t ChapterOfText(const Json::Value& value);

// What the conflict question of the online session shows of a copy of the
// save game.
struct SProgressSummary {
    int32_t chapter = 0;
    int32_t experience = 0;
    std::string progressText;
    int32_t coins = 0;
    // Paid coins kept beside the wallet for the game; counted in coinsText.
    int32_t heldCoins = 0;
    std::string coinsText;
    int32_t trophyPoints = 0;
    std::string trophyPointsText;
};

// What the cloud copy asks of the game around the save game. Each query
// that is not set answers false (no upload), each action that is not set
// does nothing.
struct SaveCloudHooks {
    // The global state machine has a current state, not of type 0.
    std::function<bool()> stateAllowsUpload;
    // The network is reachable.
    std::function<bool()> networkReachable;
    // Shows or hides the "Saving" bar.
    std::function<void(bool shown)> savingBar;
    // After a server copy was applied: sets the boot screen's flags and
    // restarts the game from its loading screen.
    std::function<void()> restartGame;
    // The economy's experience limit (0 when unknown).
    std::function<int32_t()> experienceLimit;
};

// The device text and time of a requested wipe, for the online session.
// The device text identifies the device: it is never logged.
struct SResetRecord {
    std::string deviceText;
    int64_t timeMs = 0;
    bool recorded = false;
};

class CSaveManager {
public:
    // `saveFolder`: where the "ud_<name>.sav" files live.
    explicit CSaveManager(std::string saveFolder);
    ~CSaveManager();
    CSaveManager(const CSaveManager&) = delete;
    CSaveManager& operator=(const CSaveManager&) = delete;

    static CSaveManager* GetInstance();

    // The per-frame tick.
    void Update(int32_t deltaMs);
    void ReloadOwnFiles();
    void RequestSync();
    // Asks the next tick to wipe the progress and rewrite the own files
    // (unless a wipe is already requested or running), keeping `value` and
    // the reset record for the online session.
    void RequestReset(uint8_t value);
    uint8_t ResetValue() const { return mResetValue; }
    const SResetRecord& ResetRecord() const { return mResetRecord; }
    // Delivers the embedded sections' documents from a key-value document.
    void ApplyUserData(const Json::Value& document);

    // The rest of a key-value document's values go to the game's managers
    // (chapter, mission counts, skills, experience, coins, goods) through
    // this listener, called after the embedded documents are delivered.
    void SetUserDataListener(std::function<void(const Json::Value&)> listener) {
        mUserDataListener = std::move(listener);
    }
    // The economy's coin wallet; while one is set, every running tick keeps
    // it equal to the key-value document's "_inventory"."coins", which is
    // held below 10000000.
    void SetCoinWallet(std::function<int32_t()> get, std::function<void(int32_t)> set) {
        mGetCoins = std::move(get);
        mSetCoins = std::move(set);
    }
    // Told how many coins the cap took off a stored total (never silently).
    void SetCoinTrimListener(std::function<void(int64_t lost)> trimmed) {
        mCoinsTrimmed = std::move(trimmed);
    }
    // A stored coin count as a number: a whole JSON number (any width; a
    // fraction truncated) or a text of digits, clamped to 64 bits. False,
    // with 0, for anything else (absent, a bool, an object, other text).
    static bool ReadCoinCount(const Json::Value& coins, int64_t& count);

    CSaveSection& Section(int32_t index) { return *mSections[static_cast<size_t>(index)]; }
    CSaveJsonSection& JsonSection() { return *mJson; }
    // Puts a section class in place of the plain one built for its index
    // (the index, version and storage kind come from the new section).
    void InstallSection(std::unique_ptr<CSaveSection> section);
    SaveSlot& Slot(int32_t index) { return mSlots[static_cast<size_t>(index)]; }

    const std::string& SaveFolder() const { return mSaveFolder; }
    std::string FilePath(int32_t index) const;
    // Copies a section's stored file aside ("ud_<name>.<seconds>.damaged")
    // before a save can replace it; embedded sections live in the key-value
    // file. Answers the copy's path, "" when there was nothing to copy. A
    // copy made is logged with the section and `why` it did not read.
    std::string PreserveDamagedFile(int32_t index, const char* why);

    bool KeyFileExisted() const { return mKeyFileExisted; }
    bool PlayTimeFileExisted() const { return mPlayTimeFileExisted; }
    bool DecisionTaken() const { return mDecisionTaken; }
    // Set once the player or the server decided which copy counts; until then
    // (and unless its file existed) the key-value file is not created.
    void SetDecisionTaken(bool taken) { mDecisionTaken = taken; }
    // A first start's key-value file waits so that a new install takes its
    // cloud copy without a question. It waits only while the online session
    // can still do that: no file at start, no decision, and neither has play
    // changed the document (a new game's is the only one taken unasked) nor
    // has the start gone offline.
    bool HoldsFirstWrite() const {
        return !mKeyFileExisted && !mDecisionTaken && !mFirstWriteReleased;
    }
    // The start runs offline (or play changed the document): the key-value
    // file is stored from now on, and the next online start, finding it
    // without a "_tz", asks which copy to keep. Logged once, with `why`.
    void ReleaseFirstWrite(const char* why);
    // A store of `what` (a section, a quest record, the credit journal)
    // failed with `error`: logged once for each cause, since a full disk
    // fails the same write every frame. A store that succeeds again says so
    // once, and a later failure is logged anew.
    // A failure for want of space (`noSpace`) also marks the save as short of
    // space until every store that failed so has stored again.
    void NoteStoreFailed(const std::string& what, const std::string& error, bool noSpace = false);
    void NoteStored(const std::string& what);
    // A store is failing because the disk is full: the game shows its
    // full-disk box while this holds. Read by the frame, set by the writes.
    bool OutOfSpace() const { return mOutOfSpace.load(); }
    bool AllLoaded() const { return mAllLoaded; }
    // The online session's check of the server copy is over (its login
    // finished); false while no session exists. The boot records a launch
    // and the main menu runs its deferred actions only after it.
    bool CloudCheckDone() const;
    bool Running() const { return mRunning; }
    bool ResetInProgress() const { return mResetInProgress; }
    bool ResetRequested() const { return mResetRequested; }
    // --- Cloud copy: the key-value document uploaded through the online
    // session on a cooldown, and the server's copy taken when chosen ---
    static constexpr int32_t kUploadCooldownMs = 360000;
    static constexpr int32_t kUploadRetryMs = 20000;
    // The online session's answer to an upload made without a valid login.
    static constexpr int32_t kUploadNeedsLogin = -24001;

    void SetCloudHooks(SaveCloudHooks hooks) { mCloud = std::move(hooks); }
    // The clock of the upload timers; kqf::GetMilliseconds unless set.
    void SetMillisecondClock(std::function<int64_t()> clock) { mMsClock = std::move(clock); }
    // The pause between two automatic uploads (kUploadCooldownMs unless the
    // game's settings give another); the pause running now starts over.
    void SetUploadCooldownLengthMs(int32_t milliseconds) {
        mUploadCooldownFullMs = milliseconds > 0 ? milliseconds : kUploadCooldownMs;
        mUploadCooldownMs = mUploadCooldownFullMs;
    }
    // Milliseconds before the next automatic upload of the key-value document.
    int32_t UploadCooldownMs() const { return mUploadCooldownMs; }
    int32_t UploadRetryMs() const { return mUploadRetryMs; }
    bool UploadInFlight() const { return mUploadInFlight; }
    // With keep false the next tick that allows it uploads.
    void ResetUploadCooldown(bool keep);
    // The completion of an upload: the session's result (0 on success) and
    // the server's answer, whose "time_zone" is kept as "_tz".
    void OnUploadDone(int32_t result, const Json::Value& response);
    // The server's copy, chosen by the online session, which the next
    // running tick applies. Anything but an object is refused (logged) and
    // the local copy stays.
    void SetPendingServerDocument(const Json::Value& document);
    bool HasPendingServerDocument() const;
    // The local copy wins: it is stored and uploaded as the server's, over
    // the copy the player was shown: the one under `shownStamp`, or (null)
    // the copy that could not be read. The upload waits for a fresh fetch
    // of the server's copy; one that moved since is asked about again.
    void KeepLocalCopy(const Json::Value* shownStamp);
    // Another account's game takes this device over (a social log-in
    // switched accounts, and the device's credential may have gone along
    // with it): the stamp, the upload records and the player's choice were
    // the account left's, so they go, and the new account's copy is
    // compared as a stranger's (and asked about) rather than taken for this
    // game's. An upload in flight is the account left's: its answer's stamp
    // is not taken.
    void ForgetAccountLeft();
    // What a fetch of the server's copy (under `serverStamp`, null when it
    // could not be read) makes of the player's choice of this device's
    // game: none was made; it stands (the same copy, the same account); or
    // it is dropped (the copy moved, or another account is logged in), and
    // the copy is compared as any other.
    enum class LocalChoice { kNone, kStands, kDropped };
    LocalChoice CheckLocalChoice(const Json::Value* serverStamp);
    // The cloud copy must still be reconciled with this one: the local copy
    // waits to be uploaded whole (kept by the player, wiped, nulls to drop,
    // a reward), the player held the uploads, or the server's copy waits to
    // be applied. The first two are the key-value section's stored flags,
    // written with it: a successful upload clears the first, the session's
    // next check or its choice of a copy the second; applying the server's
    // copy the third.
    bool IsSyncPending() const;
    // The next profile check takes the server's copy without asking: set by
    // the screens once a social log-in moved the player to another account,
    // cleared by the check and by SetPendingServerDocument.
    bool ServerCopyCheck() const { return mServerCopyCheck; }
    void SetServerCopyCheck(bool set) { mServerCopyCheck = set; }
    // The local "_tz" is 0 or absent.
    bool HasNoTimeZone() const;
    // The local "_tz" is set and differs from the document's.
    bool TimeZoneDiffers(const Json::Value& document) const;
    void DescribeDocument(const Json::Value& document, SProgressSummary& summary) const;
    // The server's copy is another game than the local one and has more
    // progress by IsProgressLess; false while the player's choice of the
    // local copy stands (kept by the player, or wiped).
    bool ServerCopyAhead(const Json::Value& server) const;
    // The server's copy is this device's game under another stamp: equal but
    // for "_tz" to the game as it is, as it was loaded, or as the last upload
    // whose answer never came sent it (the server kept it and the game ended
    // or the answer was lost; play may have gone on since), or as the last
    // upload the server answered (a server that stamped its copy again). The
    // uploads count only for the account they were sent for.
    bool DiffersOnlyInStamp(const Json::Value& server) const;
    // The key-value document as the sections were last loaded from (the file
    // at start, or the server's copy applied): what DiffersOnlyInStamp also
    // compares with, since the start may have paid what the last run owed.
    const Json::Value& LoadedDocument() const { return mLoadedDocument; }
    // The online session read the server's copy and compared it with this
    // one: an automatic upload of a document equal to it sends nothing.
    void NoteServerCopy(const Json::Value& server);
    // a before b: by chapter, then experience, then trophy points.
    static bool IsProgressLess(const SProgressSummary& a, const SProgressSummary& b);
    // The document is still the untouched default of a new game.
    static bool IsFreshDocument(const Json::Value& document);

    // --- The credit journal: the store manager writes each store credit
    // (an object with the transaction id "tx", "item" and "quantity") to its
    // own file beside the save, atomically and before the credit's save; a
    // credit stays there until an upload has carried a document whose
    // "_iap_credited" lists it. A profile from elsewhere may replace the save
    // before that; the store manager then replays onto the current save each
    // journalled credit the save does not list. ---
    static constexpr const char* kCreditJournalName = "iap_journal.sav";
    std::string CreditJournalPath() const;
    // Replaces the journal with `credits` (an array of credit objects) in
    // one atomic write; false when it is no array or the file could not be
    // written (the journal then stays as it was stored).
    bool StoreCreditJournal(const Json::Value& credits);
    // The journalled credits, oldest first (an array, empty when none).
    Json::Value CreditJournal();

    // The time the documents are stamped with (seconds since 1970); the
    // system clock until the online session provides the server's.
    void SetClock(std::function<int64_t()> clock) { mClock = std::move(clock); }
    int64_t Now() const;

    // --- Per-quest records: one file "ud_q_<quest>.sav" per quest, stored as
    // a section's document is (packed, masked, replaced atomically) ---
    static constexpr int32_t kQuestRecordVersion = 0;
    static constexpr int32_t kQuestRecordCapacity = 1024;
    // Quest names become file names: only [A-Za-z0-9_], 1 to 128 characters.
    static bool IsQuestRecordName(const std::string& quest);
    std::string QuestRecordPath(const std::string& quest) const;
    // Makes the quest's record (the quest manager does it for every main
    // mission and story quest), reading its file when one is stored; a record
    // without stored bytes carries the skip flag. False for a refused name.
    // An existing record is kept as it is.
    bool OpenQuestRecord(const std::string& quest);
    bool HasQuestRecord(const std::string& quest) const;
    // With a record: the quest writes it afresh and it is marked for writing.
    void StoreQuest(const std::string& quest, const ISavedQuest& saved);
    // With a record: the quest reads it from the start, given its skip flag.
    void LoadQuestRecord(const std::string& quest, ISavedQuest& saved);
    // Drops every record; records still marked are written first, so that a
    // level unload never loses progress a quest stored on its last frame.
    void ClearQuestRecords();
    // Writes every marked record; a record whose write fails stays marked.
    // The tick runs it once every section is loaded.
    void WriteQuestRecords();
    size_t QuestRecordCount() const { return mQuestRecords.size(); }
    // A wipe of the progress: every record is dropped unwritten and every
    // quest file of the folder removed, so that a new game restores no quest.
    void WipeQuestRecords();

    // Where quests park their run-time state while suspended; it lives as
    // long as the manager and is never stored.
    ObjectStateStore& ObjectStates() { return mObjectStates; }

    std::mutex& SaveMutex() { return mSaveMutex; }
    std::atomic<bool>& LoadingFlag(int32_t index) { return mLoading[static_cast<size_t>(index)]; }
    std::atomic<bool>& SavingFlag(int32_t index) { return mSaving[static_cast<size_t>(index)]; }

private:
    void limitCoins();
    int64_t nowMs() const;
    void stepUploadTimers();
    bool uploadAllowed() const;
    void stepUpload();
    void startUpload(const Json::Value& document);
    // A digest of the logged-in account's credential (empty when the online
    // session names none).
    static std::string currentAccount();
    // The stored digests and choice were made for the logged-in account
    // (or for an account never named).
    bool recordsOfThisAccount() const;
    // The stored records move to the logged-in account: another account's
    // are dropped first.
    void adoptAccount();
    void noteCarriedCredits(const Json::Value& document);
    void applyPendingServerDocument();
    void loadCreditJournal();
    bool writeCreditJournal(const Json::Value& credits);
    void forgetUploadedCredits();

    struct QuestSaveRecord {
        std::vector<uint8_t> bytes;
        int32_t skip = 1;
        bool dirty = false;
    };
    bool writeQuestRecord(const std::string& quest, QuestSaveRecord& record);

    std::string mSaveFolder;
    std::map<std::string, QuestSaveRecord> mQuestRecords;
    std::array<std::unique_ptr<CSaveSection>, SAVE_COUNT> mSections;
    CSaveJsonSection* mJson = nullptr;
    std::array<SaveSlot, SAVE_COUNT> mSlots;
    std::array<std::atomic<bool>, SAVE_COUNT> mLoading{};
    std::array<std::atomic<bool>, SAVE_COUNT> mSaving{};
    mutable std::mutex mSaveMutex;
    ObjectStateStore mObjectStates;
    std::function<int64_t()> mClock;
    std::function<void(const Json::Value&)> mUserDataListener;
    std::function<int32_t()> mGetCoins;
    std::function<void(int32_t)> mSetCoins;
    std::function<void(int64_t)> mCoinsTrimmed;
    bool mAllLoaded = false;
    bool mReloadRequested = true;
    bool mResetRequested = false;
    bool mResetInProgress = false;
    bool mResetDone = false;
    bool mRunning = false;
    bool mDecisionTaken = false;
    bool mFirstWriteReleased = false;
    // The cause last logged for each store that is failing.
    std::map<std::string, std::string> mStoreFailures;
    // The stores failing for want of space, and whether any is.
    std::set<std::string> mSpaceFailures;
    std::atomic<bool> mOutOfSpace{false};
    bool mKeyFileExisted = false;
    bool mPlayTimeFileExisted = false;
    uint8_t mResetValue = 0;
    SResetRecord mResetRecord;

    SaveCloudHooks mCloud;
    std::function<int64_t()> mMsClock;
    int64_t mLastTickMs = 0;
    int32_t mUploadCooldownFullMs = kUploadCooldownMs;
    int32_t mUploadCooldownMs = kUploadCooldownMs;
    int32_t mUploadRetryMs = 0;
    bool mUploadInFlight = false;
    bool mServerCopyCheck = false;
    bool mHasPendingDocument = false;
    Json::Value mPendingDocument;
    Json::Value mLoadedDocument;
    // The server's copy as this session last saw it: read by the session's
    // last fetch, or carried by the last upload with the stamp it was given.
    // An automatic upload goes only when the document differs from it, and
    // only once the session has fetched the server's copy again and found it
    // still the one this device compared with (its check count moved past
    // the one recorded when it was asked).
    Json::Value mSyncedDocument;
    bool mHasSyncedDocument = false;
    bool mCopyCheckAsked = false;
    uint32_t mCopyCheckAt = 0;
    // The upload in flight: its digest and the account it was sent for.
    std::string mInFlightDigest;
    std::string mInFlightAccount;
    bool mInFlightKnown = false;
    // The last answer was taken (not another account's).
    bool mAnswerTaken = false;
    // The journal as stored (loaded at first use) and the credited ids of the
    // document the running upload carries.
    std::mutex mJournalMutex;
    bool mJournalLoaded = false;
    Json::Value mJournal;
    std::vector<std::string> mUploadCredited;
    // Upload completions hold it weakly: one that arrives after the manager
    // is gone finds it expired and does nothing.
    std::shared_ptr<int> mAliveToken = std::make_shared<int>(0);
};
