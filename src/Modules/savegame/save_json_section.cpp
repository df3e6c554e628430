/*
 * Keeps a save document as a map from top-level key to JSON value and moves it between that map,
 * one JSON object and the section's stream. Save writes the document as text followed by the
 * upload fields, and Load reads them back in the same order, so the two must change together.
 * Reset fills the map from DefaultDocument and empties the upload fields; Clear builds on it and
 * carries some goods over. Reads and writes by key touch memory alone until Save runs.
 */
#include <utility>

#include "save_game.h"

namespace {

Json::Value intArray(std::initializer_list<int> values) {
    Json::Value array(Json::arrayValue);
    for (const int v : values) {
        array.append(v);
    }
    return array;
}

// What a new game keeps of the bought goods.
constexpr const char* kKeptGoods[] = {"Package_BA", "Suit_Omb", "Suit_Iro", "Suit_Sup",
                                      "Suit_Ult",   "Suit_Fea", "Suit_End"};

}  // namespace

// Objects are searched to any depth, but arrays are not entered, so a null inside an array stays.
// An object emptied by the pruning stays too: {"a":{"b":null}} becomes {"a":{}} and the answer is
// true.
bool PruneNullMembers(Json::Value& value) {
    if (!value.isObject()) {
        return false;
    }
    bool removed = false;
    // getMemberNames returns its own list, so removing a member does not disturb the loop. The
    // member reference is dead after removeMember and must not be used past that point.
    for (const std::string& name : value.getMemberNames()) {
        Json::Value& member = value[name];
        if (member.isNull()) {
            value.removeMember(name);
            removed = true;
        } else if (PruneNullMembers(member)) {
            removed = true;
        }
    }
    return removed;
}

CSaveJsonSection::CSaveJsonSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_JSON, 4, true, true) {}

Json::Value CSaveJsonSection::DefaultDocument() {
    Json::Value doc(Json::objectValue);
    doc["_ver"] = 1;
    // The key is the text "65", so this makes an object member and not an array slot.
    doc["_sk"]["65"] = 0;
    Json::Value& progress = doc["_pr"];
    progress["_rk"] = 0;
    progress["_rdk"] = 0;
    progress["_prh"] = 0;
    progress["_prl"] = 0;
    doc["_ca"] = "ch0";
    doc["_na"] = "";
    doc["_mi"]["sm"] = intArray({0});
    doc["_mi"]["prm"] = intArray({0});
    doc["_mi"]["_ccm"] = intArray({0});
    doc["_mfc"] = 0;
    doc["_mic"] = intArray({0, 0, 0});
    doc["xp"] = 0;
    doc["_go"]["4"] = 0;
    doc["_ac"]["t1"] = intArray({0, 0});
    Json::Value& inventory = doc["_inventory"];
    inventory["coins"] = 700;
    // The goods that Clear carries over start at 0 from the same list, so a good added there gets
    // both a default and its carry-over.
    for (const char* good : kKeptGoods) {
        inventory[good] = 0;
    }
    inventory["Iap_item"] = 5;
    inventory["Iap_hp"] = 0;
    doc["_bd"] = intArray({0, 0, 0});
    Json::Value& daily = doc["_dg"];
    daily["_dgc"] = 0;
    daily["_dgd"] = 0;
    daily["_dgi"] = "";
    daily["_dgs"] = 0;
    doc["_ud"]["u"] = "";
    doc["_lba"] = "";
    doc["_lmi"] = 0;
    return doc;
}

// Answers a copy, so changes to it reach the section only through SetValue. A missing key and a
// stored null look alike here; FindValue tells them apart.
Json::Value CSaveJsonSection::GetValue(const std::string& key) const {
    const auto found = mValues.find(key);
    return found == mValues.end() ? Json::Value() : found->second;
}

// The pointer leads into the map itself, so it must not be kept across LoadFromJson, Reset, Load
// or Clear, which empty the map.
const Json::Value* CSaveJsonSection::FindValue(const std::string& key) const {
    const auto found = mValues.find(key);
    return found == mValues.end() ? nullptr : &found->second;
}

void CSaveJsonSection::SetValue(const std::string& key, const Json::Value& value) {
    mValues[key] = value;
}

Json::Value CSaveJsonSection::ToJson() const {
    // Starting as an object makes an empty map come out as {} and not as null.
    Json::Value doc(Json::objectValue);
    for (const auto& [key, value] : mValues) {
        doc[key] = value;
    }
    return doc;
}

// Replaces the whole map and merges nothing: a key the document lacks is absent afterwards, even
// if it was there before or has a default. A document that is not an object leaves the map empty.
void CSaveJsonSection::LoadFromJson(const Json::Value& document) {
    mValues.clear();
    if (!document.isObject()) {
        return;
    }
    for (const std::string& name : document.getMemberNames()) {
        mValues[name] = document[name];
    }
}

void CSaveJsonSection::Reset() {
    UploadHold = false;
    ForceUpload = false;
    UnansweredUpload.clear();
    AnsweredUpload.clear();
    LocalChosen = false;
    ChosenOverStamp.clear();
    UploadAccount.clear();
    LoadFromJson(DefaultDocument());
}

void CSaveJsonSection::Save() {
    if (!BeginWrite(4096)) {
        return;
    }
    // The same snapshot is written and then tested for freshness, so the decision below is about
    // exactly what was stored.
    const Json::Value document = ToJson();
    Stream()->WriteString(CompactSaveJson(document));
    Stream()->WriteBool(UploadHold);
    Stream()->WriteBool(ForceUpload);
    Stream()->WriteString(UnansweredUpload);
    Stream()->WriteString(AnsweredUpload);
    Stream()->WriteBool(LocalChosen);
    Stream()->WriteString(ChosenOverStamp);
    Stream()->WriteString(UploadAccount);
    EndWrite();
    // Once play has changed a first start's game the online session would
    // ask before taking a cloud copy over it anyway; held any longer, the
    // game would be lost to a start that never settles its cloud check.
    if (mManager.HoldsFirstWrite() && !CSaveManager::IsFreshDocument(document)) {
        mManager.ReleaseFirstWrite("play changed the new game");
    }
}

void CSaveJsonSection::Load() {
    if (BeginRead()) {
        MemStream& stream = *Stream();
        const std::string text = stream.ReadLengthString();
        Json::Value root;
        if (stream.Failed()) {
            // A length beyond the bytes left: the defaults stay, and the
            // stored file is kept aside.
            mManager.PreserveDamagedFile(Index(), "its key-value text is cut short");
        } else {
            if (!ParseSaveJson(text, root, true)) {
                mManager.PreserveDamagedFile(Index(), "its key-value text is not JSON");
            }
            // Nulls go before the map is filled, so a key stored as null counts as absent for
            // FindValue.
            PruneNullMembers(root);
            LoadFromJson(root);
            // Later versions append fields at the end, so each test guards the next bytes in the
            // stream. A version 2 file stops after ForceUpload, and the fields after it are not
            // touched here.
            if (LoadedVersion() >= 1) {
                UploadHold = stream.ReadBool();
            }
            if (LoadedVersion() >= 2) {
                ForceUpload = stream.ReadBool();
            }
            if (LoadedVersion() >= 3) {
                UnansweredUpload = stream.ReadLengthString();
                // A failed read and a digest of another length both end as an empty string, which
                // is also what Save writes when there is none.
                if (stream.Failed() || UnansweredUpload.size() != kUploadDigestSize) {
                    UnansweredUpload.clear();
                }
            }
            if (LoadedVersion() >= 4) {
                // Each record is dropped alone when it is cut short or of
                // the wrong size: none says more than the stream holds.
                const auto digest = [&stream](std::string& into) {
                    into = stream.ReadLengthString();
                    if (stream.Failed() || (!into.empty() && into.size() != kUploadDigestSize)) {
                        into.clear();
                    }
                };
                digest(AnsweredUpload);
                LocalChosen = stream.ReadBool();
                ChosenOverStamp = stream.ReadLengthString();
                // The flag and its stamp stand or fall together: a stamp of 64 bytes is kept, one
                // of 65 drops both. A stream failure in an earlier field lands here as well, since
                // failure persists.
                if (stream.Failed() || ChosenOverStamp.size() > 64) {
                    LocalChosen = false;
                    ChosenOverStamp.clear();
                }
                digest(UploadAccount);
            }
        }
    }
    EndLoad();
}

void CSaveJsonSection::Clear() {
    // The copy has to be taken before Reset, which empties the map it comes from.
    const Json::Value old = GetValue("_inventory");
    Reset();
    if (!old.isObject()) {
        return;
    }
    Json::Value inventory = GetValue("_inventory");
    for (const char* good : kKeptGoods) {
        // A good the old inventory lacks keeps its default 0. With 1200 coins and Suit_Omb at 1
        // before, the result has 700 coins and Suit_Omb still at 1.
        if (old.isMember(good)) {
            inventory[good] = old[good];
        }
    }
    SetValue("_inventory", inventory);
}
