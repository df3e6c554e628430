// Saving and restoring the CRM's bookkeeping: "CRMActionData.dat" (the
// campaigns' impressions and trigger times, the fatigue groups, the tags and
// the actions counted but not announced) and "CRMPopup.dat".
#include "crm/crm_manager.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "crm/crm_action_file.h"

namespace {

// ReadWhole checks this bound, so it covers both the action file and the pop-up list. 16u << 20 is
// 16,777,216 bytes: a file of exactly that size is read, one byte more is refused.
constexpr size_t kMaxActionFile = 16u << 20;

// The result of CrmAsText is not passed on, so a caller that needs a usable text tests it for
// empty itself, as RestorePending does with the id.
std::string StoredText(const Json::Value& value) {
    std::string text;
    CrmAsText(value, &text);
    return text;
}

// Written beside the target and renamed over it, so that a crash leaves the
// old file or the new one, never half of either.
bool WriteAtomically(const std::string& path, const std::string& bytes) {
    // GetDataFilePath answers an empty string when it has no folder. Without this test the bytes
    // would go to a file named ".tmp" in the working directory.
    if (path.empty())
        return false;
    // The temporary file sits in the target's own folder because rename only replaces a file
    // within one file system.
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The order matters: fwrite fills the stdio buffer, fflush hands it to the kernel, fsync puts
    // it on the disk. A rename before that could give the final name to contents not yet stored.
    // An empty string passes too, since 0 bytes written equals 0 asked for.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // Closed whatever the writes returned, so the handle is released on failure as well. The
    // result counts because a late write error can first show up here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// *out is assigned only on success, so a failed read leaves the caller's text as it was. An empty
// file is a success with an empty text.
bool ReadWhole(const std::string& path, std::string* out) {
    if (path.empty())
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string bytes;
    // On the heap: the CRM restores its files on the online client's
    // workers, whose 64 KiB stacks hold no buffer of that size.
    std::vector<char> chunk(65536);
    // The last, short read fails but still delivers its bytes, which gcount() reports. A file of
    // 70,000 bytes comes in as 65,536 and then 4,464; the read after that yields 0 and ends the
    // loop.
    while (file.read(chunk.data(), std::streamsize(chunk.size())) || file.gcount() > 0) {
        bytes.append(chunk.data(), size_t(file.gcount()));
        if (bytes.size() > kMaxActionFile)
            return false;
    }
    *out = std::move(bytes);
    return true;
}

}  // namespace

// An empty result means there is no place to store anything, and both file helpers refuse it.
// Folder and name are joined as they stand, so DocumentsPath has to end with its separator.
std::string CrmManager::GetDataFilePath(const std::string& fileName) {
    std::shared_ptr<CrmServices> services = Services();
    if (!services)
        return std::string();
    const std::string folder = services->DocumentsPath();
    return folder.empty() ? std::string() : folder + fileName;
}

// Brings savedStates_ up to date with the loaded campaigns before a save. The caller must hold
// campaignLock_, because campaigns_ is read here without taking it. savedLock_ is taken second;
// code that needs both locks has to keep that order.
void CrmManager::MergeCampaignStates() {
    std::lock_guard<std::recursive_mutex> lock(savedLock_);
    const size_t before = savedStates_.size();
    for (size_t i = 0; i < before; ++i) {
        const std::shared_ptr<Actions>& entry = savedStates_[i];
        for (const std::shared_ptr<Actions>& campaign : campaigns_) {
            if (campaign->GetId() != entry->GetId())
                continue;
            // An entry may be the campaign itself, shared by the push_back below, and then there
            // is nothing to copy. For an entry restored from the file, the running campaign's
            // values win.
            if (campaign != entry) {
                entry->impressions = campaign->impressions;
                entry->limits = campaign->limits;
            }
            entry->gameTriggerTimestamp = campaign->gameTriggerTimestamp;
            entry->localTriggerTimestamp = campaign->localTriggerTimestamp;
            entry->toBeSerialize = campaign->toBeSerialize;
        }
    }
    // The pointer is shared, not copied: later changes to the campaign show in its entry, and the
    // state stays in the saves even after campaigns_ has dropped the campaign.
    for (const std::shared_ptr<Actions>& campaign : campaigns_) {
        bool known = false;
        for (size_t i = 0; i < before; ++i)
            known = known || savedStates_[i]->GetId() == campaign->GetId();
        if (!known)
            savedStates_.push_back(campaign);
    }
}

// Gathers the actions that a crash would otherwise lose from three places: campaigns not yet
// collected, actions carried over from an earlier save, and secured gifts. Reads the campaigns, so
// the caller holds campaignLock_.
Json::Value CrmManager::PendingToJson() const {
    Json::Value list(Json::arrayValue);
    for (const std::shared_ptr<Actions>& campaign : campaigns_) {
        const uint32_t type = campaign->GetActionType();
        // Pop-ups and secured gifts are counted when shown or confirmed, so
        // a crash before that leaves nothing counted to carry.
        if (type == kCrmPopup || type == kCrmGiveObjectSecured)
            continue;
        for (const CrmPendingAction& pending : campaign->PendingEntries()) {
            Json::Value entry(Json::objectValue);
            entry["type"] = pending.type;
            entry["action"] = pending.action;
            list.append(entry);
        }
    }
    // Written again while they are still held, so that a second crash before they are announced
    // does not lose them.
    for (const CrmPendingAction& carried : carried_) {
        Json::Value entry(Json::objectValue);
        entry["type"] = carried.type;
        entry["action"] = carried.action;
        list.append(entry);
    }
    // The map's key is not written, because RestorePending takes it from the action's
    // "pending_id". The "secured" flag is what sends the entry back to secured_ and not to
    // carried_.
    for (const auto& [id, secured] : secured_) {
        Json::Value entry(Json::objectValue);
        entry["type"] = secured.code;
        entry["action"] = secured.action;
        entry["secured"] = true;
        list.append(entry);
    }
    return list;
}

// Builds the whole document under campaignLock_, then encrypts and writes it after that scope has
// ended, so this function's own hold on the lock does not last through the disk flush. A failed
// encryption and a failed write both give -32.
int32_t CrmManager::SerializeActions() {
    Json::Value document(Json::objectValue);
    document["data"] = Json::Value(Json::arrayValue);
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        document["tags"] = tags_;
        MergeCampaignStates();
        {
            std::lock_guard<std::recursive_mutex> saved(savedLock_);
            for (const std::shared_ptr<Actions>& entry : savedStates_) {
                Json::Value record = entry->Serialize();
                // A null record means the campaign has nothing to keep. Appended, it would come
                // back as an entry of its own, since RestoreSavedStates makes one for each
                // element.
                if (!record.isNull())
                    document["data"].append(record);
            }
        }
        document["fatigue_groups"] = Json::Value(Json::arrayValue);
        for (const auto& [name, group] : fatigueGroups_)
            document["fatigue_groups"].append(group->ToJson());
        // Older readers ignore the member.
        document["pending_actions"] = PendingToJson();
    }
    std::string text;
    if (!EncryptCrmData(document, text, CrmActionFileKey()))
        return -32;
    return WriteAtomically(GetDataFilePath("CRMActionData.dat"), text) ? 0 : -32;
}

// Replaces the saved states with one bare Actions per record. Records of campaigns that are not
// loaded now are kept this way too and go into the next save. Anything but an array leaves the
// present list alone.
void CrmManager::RestoreSavedStates(const Json::Value& data) {
    if (!data.isArray())
        return;
    std::lock_guard<std::recursive_mutex> lock(savedLock_);
    savedStates_.clear();
    for (const Json::Value& element : data) {
        auto entry = std::make_shared<Actions>(this);
        (void)entry->Parse(element);  // fails, but takes the id
        (void)entry->Deserialize(element);
        // Tells Serialize to keep the stored expiry. The record carries no limits to work it out
        // from: with a last impression at 1000 and an interval of 700 the file says 1700, while a
        // new calculation without limits would give 1000.
        entry->restored = true;
        savedStates_.push_back(entry);
    }
}

void CrmManager::RestorePending(const Json::Value& list) {
    // Only the first restore of a process carries actions over: later ones
    // (a resume) would announce what this process already holds.
    if (pendingRestored_)
        return;
    // Set before the list is looked at, so a first file without pending actions also counts as the
    // first restore.
    pendingRestored_ = true;
    if (!list.isArray())
        return;
    for (const Json::Value& entry : list) {
        if (!entry.isObject() || !entry["type"].isInt() || !entry["action"].isObject())
            continue;
        const int32_t type = entry["type"].asInt();
        if (entry["secured"].isBool() && entry["secured"].asBool()) {
            if (type != kCrmGiveObjectSecured && type != kCrmGiveBundleSecured)
                continue;
            const std::string id = StoredText(entry["action"]["pending_id"]);
            // A gift already in secured_ keeps its present state; the stored copy would reset it
            // to unsent.
            if (id.empty() || secured_.count(id) != 0)
                continue;
            // Unsent: its answer may have been lost with the process.
            secured_[id] = {type, entry["action"], false};
        } else {
            carried_.push_back({type, entry["action"]});
        }
    }
}

// Campaigns and fatigue groups have to be loaded first, since records are applied only to those
// already present. Nothing is changed until the file has been read and decoded, so -33 leaves the
// state as it was. The saved states are restored before the server time is requested, because its
// answer prunes them.
int32_t CrmManager::DeserializeActions() {
    std::string text;
    if (!ReadWhole(GetDataFilePath("CRMActionData.dat"), &text))
        return -33;
    Json::Value document;
    if (!ReadCrmActionText(text, document, CrmActionFileKey()))
        return -33;
    Note("CrmManager.DeserializeActions");
    RestoreSavedStates(document["data"]);
    if (std::shared_ptr<CrmServices> services = Services()) {
        // The answer may arrive after the manager is gone. A weak pointer neither keeps the
        // manager alive nor leaves the callback with a dangling one.
        std::weak_ptr<CrmManager> self = weak_from_this();
        services->RequestServerTime(5, [self](int64_t serverTime) {
            if (std::shared_ptr<CrmManager> manager = self.lock())
                manager->OnServerTime(serverTime);
        });
    }
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    const Json::Value& data = document["data"];
    if (data.isArray()) {
        // Each campaign is offered each record and picks out its own: Deserialize refuses one with
        // a different id before it changes a field, which is why the result is ignored.
        for (const std::shared_ptr<Actions>& campaign : campaigns_) {
            for (const Json::Value& element : data)
                (void)campaign->Deserialize(element);
            // A loaded campaign knows its limits, so Serialize may work out its expiry anew.
            campaign->restored = false;
        }
    }
    const Json::Value& groups = document["fatigue_groups"];
    if (groups.isArray()) {
        for (const Json::Value& element : groups) {
            if (!element.isObject())
                continue;
            auto group = fatigueGroups_.find(StoredText(element["GroupName"]));
            if (group != fatigueGroups_.end())
                (void)group->second->FromJson(element);
        }
    }
    RestorePending(document["pending_actions"]);
    return 0;
}

// Drops saved states whose expiry has passed: one with expiry 1700 survives at 1700 and goes at
// 1701. A time of zero or less becomes 0, which no unsigned expiry lies below, so a failed request
// removes nothing.
void CrmManager::OnServerTime(int64_t serverTime) {
    const uint32_t now = serverTime > 0 ? uint32_t(uint64_t(serverTime)) : 0;
    std::lock_guard<std::recursive_mutex> lock(savedLock_);
    std::vector<std::shared_ptr<Actions>> kept;
    for (const std::shared_ptr<Actions>& entry : savedStates_) {
        if (entry->expiry >= now)
            kept.push_back(entry);
    }
    savedStates_.swap(kept);
}

// Stores one id per line, so an id must not contain a line break: it would be read back as two.
// The result is 0 even when the write fails.
int32_t CrmManager::WritePopupList() {
    std::string bytes;
    {
        std::lock_guard<std::recursive_mutex> lock(campaignLock_);
        for (const std::string& id : storedPopups_)
            bytes += id + "\n";
    }
    (void)WriteAtomically(GetDataFilePath("CRMPopup.dat"), bytes);
    return 0;
}

// A file that is absent or cannot be read counts as an empty list. The ids are added to what
// storedPopups_ already holds; it is not cleared here.
int32_t CrmManager::ReadPopupList() {
    std::string text;
    if (!ReadWhole(GetDataFilePath("CRMPopup.dat"), &text))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(campaignLock_);
    size_t start = 0;
    while (start < text.size()) {
        // "a\nb" gives "a" here and "b" through the branch for a last line without a break. "a\n"
        // gives only "a", because start then equals the size and the loop ends.
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            storedPopups_.push_back(text.substr(start));
            break;
        }
        storedPopups_.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
