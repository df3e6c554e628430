// The save game's cloud copy: the key-value document uploaded through the
// online session on a cooldown, the server's copy applied when the online
// session chose it, the wipe request, and the summaries the conflict
// question shows, and the journal of store credits that keeps a credit
// alive until an upload has carried it.
#include "save_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "Nimbra/Nimbra.h"
#include "kqf/thread.h"
#include "kqwebtools/codec.h"
#include "online_json.h"
#include "online_manager.h"
#include "section_packing.h"
#include "text_manager.h"

namespace {

// A number read as an int, as the key-value document's readers do: integral
// and real values within range (reals truncated); anything else is 0.
int32_t intOf(const Json::Value& value) {
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isDouble()) {
        const double d = value.asDouble();
        if (std::isfinite(d) && d > -2147483649.0 && d < 2147483648.0) {
            return static_cast<int32_t>(d);
        }
    }
    return 0;
}

// The texts come from the language files; only "%d" (and "%i") take the
// values, so a translation with another conversion cannot read arguments
// that were never passed.
std::string formatInts(const char* format, std::initializer_list<int32_t> values) {
    std::string out;
    auto next = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
            if (next != values.end()) {
                out += std::to_string(*next++);
            }
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::string UploadDigest(const Json::Value& document) {
    if (!document.isObject()) {
        return std::string();
    }
    Json::Value unstamped = document;
    unstamped.removeMember("_tz");
    const std::string text = CompactSaveJson(unstamped);
    char digest[kUploadDigestSize];
    if (!kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest)) {
        return std::string();
    }
    return std::string(digest, sizeof digest);
}

int32_t ChapterOfText(const Json::Value& value) {
    if (!value.isString()) {
        return 0;
    }
    const std::string text = value.asString();
    int64_t chapter = 0;
    size_t at = 2;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        chapter = chapter * 10 + (text[at] - '0');
        if (chapter > std::numeric_limits<int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<int32_t>(chapter);
}

int64_t CSaveManager::nowMs() const {
    return mMsClock ? mMsClock() : kqf::GetMilliseconds();
}

void CSaveManager::RequestReset(uint8_t value) {
    mResetValue = value;
    if (!mResetRequested && !mResetInProgress) {
        mResetRequested = true;
        mResetDone = false;
        mAllLoaded = false;
    }
    const std::shared_ptr<Nimbra> client = Nimbra::GetInstance().lock();
    mResetRecord.deviceText = client ? client->GetDeviceInfo().deviceId : std::string();
    mResetRecord.timeMs = nowMs();
    mResetRecord.recorded = true;
}

void CSaveManager::ResetUploadCooldown(bool keep) {
    if (!keep) {
        mUploadCooldownMs = 0;
    }
}

void CSaveManager::stepUploadTimers() {
    const int64_t now = nowMs();
    int64_t elapsed = now - mLastTickMs;
    mLastTickMs = now;
    if (elapsed < 0) {
        elapsed = 0;
    }
    if (mUploadCooldownMs > 0) {
        mUploadCooldownMs =
            elapsed >= mUploadCooldownMs ? 0 : mUploadCooldownMs - static_cast<int32_t>(elapsed);
    }
    if (mUploadRetryMs > 0) {
        if (elapsed >= mUploadRetryMs) {
            mUploadRetryMs = 0;
            mUploadInFlight = false;
        } else {
            mUploadRetryMs -= static_cast<int32_t>(elapsed);
        }
    }
}

bool CSaveManager::uploadAllowed() const {
    if (mUploadCooldownMs >= 1 || mUploadInFlight || HasPendingServerDocument() ||
        mJson->UploadHold) {
        return false;
    }
    if (!mCloud.stateAllowsUpload || !mCloud.stateAllowsUpload()) {
        return false;
    }
    if (!mCloud.networkReachable || !mCloud.networkReachable()) {
        return false;
    }
    const COnlineManager* online = COnlineManager::GetInstance();
    return online != nullptr && online->IsReady() && online->IsLoggedIn() &&
           online->SecondServiceState() == ONLINE_SECOND_SERVICE_READY &&
           !online->HasOpenServerCopyQuestion();
}

bool CSaveManager::CloudCheckDone() const {
    const COnlineManager* online = COnlineManager::GetInstance();
    return online != nullptr && online->IsCloudCheckDone();
}

void CSaveManager::noteCarriedCredits(const Json::Value& document) {
    // The credits this document carries leave the journal once the server
    // has taken it.
    const std::lock_guard<std::mutex> lock(mJournalMutex);
    mUploadCredited.clear();
    const Json::Value& credited = JsonMember(document, "_iap_credited");
    if (credited.isArray()) {
        for (const Json::Value& id : credited) {
            if (id.isString()) {
                mUploadCredited.push_back(id.asString());
            }
        }
    }
}

// Two devices of one account may both be online: an automatic upload that
// went up on the cooldown alone would replace the other device's newer game
// with this one's, unseen. So a document equal to the server's copy as this
// session last saw it sends nothing, and a changed one waits until the
// session has fetched the server's copy again and compared it (a copy that
// moved meanwhile is asked about, not overwritten). Every upload waits for
// that fetch: a "set" (ForceUpload) says how the document goes up, not
// whose game it is. Only the player's own choice of this device's game
// goes up unchanged or ahead of nothing, and only over the copy the player
// was shown: the fetch drops the choice when that copy moved.
void CSaveManager::stepUpload() {
    if (!uploadAllowed()) {
        return;
    }
    COnlineManager* online = COnlineManager::GetInstance();
    const Json::Value document = mJson->ToJson();
    const auto unchanged = [&] {
        return !mJson->LocalChosen && mHasSyncedDocument && document == mSyncedDocument;
    };
    if (unchanged()) {
        mCopyCheckAsked = false;
        mUploadCooldownMs = mUploadCooldownFullMs;
        noteCarriedCredits(document);
        forgetUploadedCredits();
        return;
    }
    if (!mCopyCheckAsked) {
        mCopyCheckAsked = true;
        mCopyCheckAt = online->ServerCopyChecks();
        online->CheckServerCopy();
    }
    if (online->ServerCopyChecks() == mCopyCheckAt) {
        return;
    }
    mCopyCheckAsked = false;
    // The check may have shown the server's copy to be this one.
    if (unchanged()) {
        mUploadCooldownMs = mUploadCooldownFullMs;
        return;
    }
    startUpload(document);
}

std::string CSaveManager::currentAccount() {
    COnlineManager* online = COnlineManager::GetInstance();
    const std::string credential = online != nullptr ? online->CloudAccount() : std::string();
    if (credential.empty()) {
        return std::string();
    }
    char digest[kUploadDigestSize];
    if (!kqwebtools::Sha256(reinterpret_cast<const uint8_t*>(credential.data()),
                            credential.size(), digest)) {
        return std::string();
    }
    return std::string(digest, sizeof digest);
}

bool CSaveManager::recordsOfThisAccount() const {
    const std::string account = currentAccount();
    return mJson->UploadAccount.empty() || account.empty() || mJson->UploadAccount == account;
}

void CSaveManager::adoptAccount() {
    const std::string account = currentAccount();
    if (account.empty() || account == mJson->UploadAccount) {
        return;
    }
    if (!mJson->UploadAccount.empty()) {
        // Another account's uploads and choice say nothing of this one's copy.
        mJson->UnansweredUpload.clear();
        mJson->AnsweredUpload.clear();
        mJson->LocalChosen = false;
        mJson->ChosenOverStamp.clear();
    }
    mJson->UploadAccount = account;
}

void CSaveManager::startUpload(const Json::Value& document) {
    COnlineManager* online = COnlineManager::GetInstance();
    mUploadInFlight = true;
    noteCarriedCredits(document);
    // Stored before it leaves: the server may keep it and the game end (or
    // the answer be lost) before the new stamp comes back, and play may go
    // on meanwhile (a booked mission's owed trophies paid).
    const std::string digest = UploadDigest(document);
    const std::string account = mJson->UploadAccount;
    adoptAccount();
    if (digest != mJson->UnansweredUpload || account != mJson->UploadAccount) {
        mJson->UnansweredUpload = digest;
        mJson->Save();
        mJson->WriteDocument();
    }
    mInFlightDigest = digest;
    mInFlightAccount = mJson->UploadAccount;
    mInFlightKnown = true;
    // A merge keeps on the server every member the document no longer
    // carries (a booked mission's owed trophies, paid since): a document
    // that dropped a member of the server's copy as the fresh fetch showed
    // it replaces the copy whole, so the cloud keeps what was sent.
    bool replace = mJson->ForceUpload;
    if (!replace && mHasSyncedDocument && mSyncedDocument.isObject()) {
        for (const std::string& name : mSyncedDocument.getMemberNames()) {
            if (name != "_tz" && !document.isMember(name)) {
                replace = true;
                break;
            }
        }
    }
    if (mCloud.savingBar) {
        mCloud.savingBar(true);
    }
    std::weak_ptr<int> alive = mAliveToken;
    online->UploadProfile(
        document, replace,
        [alive, document](int32_t result, const Json::Value& response, void* context) {
            if (!alive.expired()) {
                auto* save = static_cast<CSaveManager*>(context);
                save->OnUploadDone(result, response);
                if (result == 0 && save->mAnswerTaken) {
                    // The server's copy is now this document under the
                    // stamp the answer gave (or the one it carried).
                    save->mSyncedDocument = document;
                    save->mSyncedDocument["_tz"] = save->mJson->GetValue("_tz");
                    save->mHasSyncedDocument = true;
                }
            }
        },
        this);
}

void CSaveManager::OnUploadDone(int32_t result, const Json::Value& response) {
    if (mCloud.savingBar) {
        mCloud.savingBar(false);
    }
    if (result == kUploadNeedsLogin) {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->ReturnToLogin();
        }
        mUploadCooldownMs = mUploadCooldownFullMs;
        mUploadInFlight = false;
        return;
    }
    if (result != 0) {
        // The upload stays in flight until the retry timer runs out; the
        // cooldown has run out already, so that tick uploads again.
        mUploadRetryMs = kUploadRetryMs;
        return;
    }
    const bool known = mInFlightKnown;
    mInFlightKnown = false;
    const std::string account = currentAccount();
    mAnswerTaken = !known || mInFlightAccount.empty() || account.empty() ||
                   account == mInFlightAccount;
    if (!mAnswerTaken) {
        // Sent with the token of the account logged in before: its stamp
        // is that account's, and this game is now another's to settle.
        std::fprintf(stderr,
                     "[save] an upload of the account logged in before was answered: its "
                     "stamp is not taken\n");
        forgetUploadedCredits();
        mUploadCooldownMs = mUploadCooldownFullMs;
        mUploadInFlight = false;
        return;
    }
    // An answer without a time zone keeps the one stored: the player would
    // otherwise be asked about the server's copy at the next check. The
    // stamp the server gave its copy is not known then, so the upload stays
    // unanswered as well as answered: the next start still knows it.
    const Json::Value& timeZone = JsonMember(response, "time_zone");
    if (!timeZone.isNull()) {
        mJson->SetValue("_tz", timeZone);
    }
    const std::string sent = known ? mInFlightDigest : mJson->UnansweredUpload;
    if (!sent.empty()) {
        mJson->AnsweredUpload = sent;
    }
    mJson->ForceUpload = false;
    mJson->LocalChosen = false;
    mJson->ChosenOverStamp.clear();
    if (!timeZone.isNull()) {
        mJson->UnansweredUpload.clear();
    }
    mJson->Save();
    mJson->WriteDocument();
    forgetUploadedCredits();
    mUploadCooldownMs = mUploadCooldownFullMs;
    mUploadInFlight = false;
}

// --- The credit journal ---

std::string CSaveManager::CreditJournalPath() const {
    return mSaveFolder + "/" + kCreditJournalName;
}

void CSaveManager::loadCreditJournal() {
    if (mJournalLoaded) {
        return;
    }
    mJournalLoaded = true;
    mJournal = Json::Value(Json::arrayValue);
    const std::string path = CreditJournalPath();
    std::string text;
    if (!ReadSaveFile(path, text)) {
        return;
    }
    Json::Value stored;
    if (!ParseSaveJson(text, stored, false) || !stored.isObject() ||
        !JsonMember(stored, "credits").isArray()) {
        // Kept aside, not overwritten: its credits may still be wanted.
        const std::string aside = path + ".damaged";
        std::rename(path.c_str(), aside.c_str());
        std::fprintf(stderr, "[save] the credit journal %s is damaged; set aside as %s\n",
                     path.c_str(), aside.c_str());
        return;
    }
    for (const Json::Value& credit : stored["credits"]) {
        if (credit.isObject() && JsonMember(credit, "tx").isString() &&
            !credit["tx"].asString().empty()) {
            mJournal.append(credit);
        }
    }
}

bool CSaveManager::writeCreditJournal(const Json::Value& credits) {
    Json::Value stored(Json::objectValue);
    stored["credits"] = credits;
    std::string error;
    if (!WriteSaveFile(CreditJournalPath(), CompactSaveJson(stored), &error)) {
        std::fprintf(stderr, "[save] cannot store the credit journal: %s\n", error.c_str());
        return false;
    }
    mJournal = credits;
    return true;
}

bool CSaveManager::StoreCreditJournal(const Json::Value& credits) {
    if (!credits.isArray()) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(mJournalMutex);
    loadCreditJournal();
    return writeCreditJournal(credits);
}

Json::Value CSaveManager::CreditJournal() {
    const std::lock_guard<std::mutex> lock(mJournalMutex);
    loadCreditJournal();
    return mJournal;
}

void CSaveManager::forgetUploadedCredits() {
    const std::lock_guard<std::mutex> lock(mJournalMutex);
    loadCreditJournal();
    if (mUploadCredited.empty() || mJournal.empty()) {
        return;
    }
    Json::Value left(Json::arrayValue);
    for (const Json::Value& credit : mJournal) {
        const std::string id = credit["tx"].asString();
        bool uploaded = false;
        for (const std::string& carried : mUploadCredited) {
            uploaded = uploaded || carried == id;
        }
        if (!uploaded) {
            left.append(credit);
        }
    }
    mUploadCredited.clear();
    if (left.size() != mJournal.size()) {
        // A failed write keeps the uploaded credits journalled; their ids in
        // the save keep them from being replayed twice.
        writeCreditJournal(left);
    }
}

void CSaveManager::SetPendingServerDocument(const Json::Value& document) {
    mDecisionTaken = true;
    mServerCopyCheck = false;
    if (!document.isObject()) {
        // Taken, it would leave the player with an empty key-value map.
        std::fprintf(stderr,
                     "[save] the server's copy is not a JSON object; the local copy stays\n");
        return;
    }
    const std::lock_guard<std::mutex> lock(mSaveMutex);
    mPendingDocument = document;
    mHasPendingDocument = true;
}

bool CSaveManager::HasPendingServerDocument() const {
    const std::lock_guard<std::mutex> lock(mSaveMutex);
    return mHasPendingDocument;
}

void CSaveManager::applyPendingServerDocument() {
    Json::Value document;
    {
        const std::lock_guard<std::mutex> lock(mSaveMutex);
        if (!mHasPendingDocument) {
            return;
        }
        document = std::move(mPendingDocument);
        mPendingDocument = Json::Value();
        mHasPendingDocument = false;
    }
    Json::Value copy(Json::objectValue);
    for (const std::string& name : document.getMemberNames()) {
        copy[name] = document[name];
    }
    LoadingFlag(SAVE_JSON).store(true);
    mJson->LoadFromJson(copy);
    LoadingFlag(SAVE_JSON).store(false);
    // This device's game is now the server's: an upload sent before is no
    // longer its own, nor a choice of the game it replaced.
    mJson->UnansweredUpload.clear();
    mJson->AnsweredUpload.clear();
    mJson->LocalChosen = false;
    mJson->ChosenOverStamp.clear();
    mJson->Save();
    mJson->WriteDocument();
    mJson->StepDocument();
    if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->OnServerCopyApplied();
    }
    if (mCloud.restartGame) {
        mCloud.restartGame();
    }
    RequestSync();
}

void CSaveManager::KeepLocalCopy(const Json::Value* shownStamp) {
    mDecisionTaken = true;
    adoptAccount();
    mJson->ForceUpload = true;
    mJson->LocalChosen = true;
    mJson->ChosenOverStamp = shownStamp != nullptr ? CompactSaveJson(*shownStamp) : std::string();
    mJson->Save();
    mJson->WriteDocument();
    mUploadCooldownMs = 0;
}

void CSaveManager::ForgetAccountLeft() {
    mJson->RemoveValue("_tz");
    mJson->ForceUpload = false;
    mJson->UnansweredUpload.clear();
    mJson->AnsweredUpload.clear();
    mJson->LocalChosen = false;
    mJson->ChosenOverStamp.clear();
    mJson->UploadAccount.clear();
    mJson->Save();
    mJson->WriteDocument();
    mHasSyncedDocument = false;
    mSyncedDocument = Json::Value();
    mCopyCheckAsked = false;
    if (mInFlightKnown) {
        // No account's digest: the answer is another account's.
        mInFlightAccount = "left";
    }
    std::fprintf(stderr,
                 "[save] another account's game takes over: the stamp and upload records "
                 "of the account left are dropped\n");
}

CSaveManager::LocalChoice CSaveManager::CheckLocalChoice(const Json::Value* serverStamp) {
    if (!mJson->LocalChosen) {
        return LocalChoice::kNone;
    }
    const std::string shown =
        serverStamp != nullptr ? CompactSaveJson(*serverStamp) : std::string();
    if (recordsOfThisAccount() && shown == mJson->ChosenOverStamp) {
        return LocalChoice::kStands;
    }
    // The copy the player chose over is gone: the one there now is compared
    // (and asked about) as any other. The upload still replaces the copy
    // whole if it goes.
    mJson->LocalChosen = false;
    mJson->ChosenOverStamp.clear();
    mJson->Save();
    mJson->WriteDocument();
    return LocalChoice::kDropped;
}

bool CSaveManager::IsSyncPending() const {
    return mJson->ForceUpload || mJson->LocalChosen || mJson->UploadHold ||
           HasPendingServerDocument();
}

bool CSaveManager::HasNoTimeZone() const {
    return intOf(mJson->GetValue("_tz")) == 0;
}

bool CSaveManager::TimeZoneDiffers(const Json::Value& document) const {
    const int32_t local = intOf(mJson->GetValue("_tz"));
    return local != 0 && local != intOf(JsonMember(document, "_tz"));
}

void CSaveManager::DescribeDocument(const Json::Value& document, SProgressSummary& summary) const {
    summary = SProgressSummary();
    summary.chapter = ChapterOfText(JsonMember(document, "_ca"));
    summary.experience = intOf(JsonMember(document, "xp"));
    const int32_t limit = mCloud.experienceLimit ? mCloud.experienceLimit() : 0;
    const int32_t percent =
        limit != 0 ? static_cast<int32_t>(int64_t{summary.experience} * 100 / limit) : 0;
    if (const CTextManager* text = CTextManager::GetInstance()) {
        summary.progressText =
            summary.chapter != 0
                ? formatInts(text->GetString("UI", "UI_chapter_progress"),
                             {percent, summary.chapter})
                : formatInts(text->GetString("UI", "UI_prologue_progress_2"), {percent});
    }
    summary.coins = intOf(JsonMember(JsonMember(document, "_inventory"), "coins"));
    // Paid coins the wallet's cap keeps aside ("_iap_held", the store
    // manager's) belong to that game as much as the wallet's: the player
    // choosing between copies sees them in its total.
    summary.heldCoins = std::max(intOf(JsonMember(document, "_iap_held")), 0);
    summary.coinsText = std::to_string(int64_t{summary.coins} + summary.heldCoins);

    const std::string key = std::string("ud_") + SaveIndexName(SAVE_TROPHY);
    const Json::Value& stored = JsonMember(JsonMember(document, "_ud"), key.c_str());
    Json::Value trophy;
    if (!stored.isString() || !ParseOnlineJson(stored.asString(), trophy, false)) {
        return;
    }
    const Json::Value& packed = JsonMember(trophy, "b");
    if (!packed.isString()) {
        return;
    }
    std::vector<uint8_t> bytes;
    const bool deviceBound = mSections[SAVE_TROPHY]->IsDeviceBound();
    if (UnpackSectionBytes(packed.asString(), deviceBound, bytes,
                           mSections[SAVE_TROPHY]->MaxUnpackedBytes()) != 0 ||
        bytes.size() < 4) {
        return;
    }
    const uint32_t points = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                            static_cast<uint32_t>(bytes[2]) << 16 |
                            static_cast<uint32_t>(bytes[3]) << 24;
    summary.trophyPoints = static_cast<int32_t>(points);
    summary.trophyPointsText = std::to_string(summary.trophyPoints);
}

bool CSaveManager::ServerCopyAhead(const Json::Value& server) const {
    if (mJson->LocalChosen || !server.isObject()) {
        return false;
    }
    const Json::Value local = mJson->ToJson();
    if (local == server) {
        return false;
    }
    SProgressSummary mine;
    SProgressSummary theirs;
    DescribeDocument(local, mine);
    DescribeDocument(server, theirs);
    return IsProgressLess(mine, theirs);
}

// The server kept this device's upload and its answer (the new stamp) never
// came: the copy is this game, as it is now or as it was loaded at the start
// (which may have paid since what the last run owed), or the last upload
// sent whose answer never came, in this run or one that ended before it did
// (and may have played on after it left).
bool CSaveManager::DiffersOnlyInStamp(const Json::Value& server) const {
    if (!server.isObject()) {
        return false;
    }
    if (recordsOfThisAccount()) {
        const std::string digest = UploadDigest(server);
        if (!digest.empty() &&
            (digest == mJson->UnansweredUpload || digest == mJson->AnsweredUpload)) {
            return true;
        }
    }
    Json::Value theirs = server;
    theirs.removeMember("_tz");
    const auto sameGame = [&theirs](Json::Value local) {
        if (!local.isObject()) {
            return false;
        }
        local.removeMember("_tz");
        return local == theirs;
    };
    return sameGame(mJson->ToJson()) || sameGame(mLoadedDocument);
}

void CSaveManager::NoteServerCopy(const Json::Value& server) {
    mHasSyncedDocument = server.isObject();
    mSyncedDocument = mHasSyncedDocument ? server : Json::Value();
}

bool CSaveManager::IsProgressLess(const SProgressSummary& a, const SProgressSummary& b) {
    if (a.chapter != b.chapter) {
        return a.chapter < b.chapter;
    }
    if (a.experience != b.experience) {
        return a.experience < b.experience;
    }
    return a.trophyPoints < b.trophyPoints;
}

bool CSaveManager::IsFreshDocument(const Json::Value& document) {
    if (intOf(JsonMember(document, "_tz")) != 0 || intOf(JsonMember(document, "xp")) != 0) {
        return false;
    }
    const Json::Value& chapter = JsonMember(document, "_ca");
    if (!chapter.isString() || chapter.asString() != "ch0") {
        return false;
    }
    const Json::Value& inventory = JsonMember(document, "_inventory");
    if (inventory.isObject()) {
        for (const std::string& name : inventory.getMemberNames()) {
            const int32_t expected = name == "coins" ? 700 : name == "Iap_item" ? 5 : 0;
            if (intOf(inventory[name]) != expected) {
                return false;
            }
        }
    }
    const Json::Value& goods = JsonMember(document, "_go");
    if (goods.isObject()) {
        for (const std::string& name : goods.getMemberNames()) {
            if (intOf(goods[name]) != 0) {
                return false;
            }
        }
    }
    return true;
}
