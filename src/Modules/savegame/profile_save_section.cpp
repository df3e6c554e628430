/*
 * Writes and reads the profile as one untagged run of values whose layout depends on the version.
 * Load gathers the stream in a StoredProfile and copies it to the live fields only when every read
 * succeeded, so damaged data leaves them as they were after BeginRead. Reset and Load also call
 * the registered callbacks with or after the new values. A field added to the stream needs the
 * same version test, at the same place, in Save and in Load.
 */
#include "game_save_sections.h"

namespace {

constexpr int32_t kProfileCapacity = 512;

// Every list takes at least its two flags and its count.
constexpr int32_t kMinListBytes = 1 + 1 + 4;

// The profile values a stream carries, read as a whole before any of them is
// taken.
struct StoredProfile {
    int32_t socialStampA = 0;
    int32_t socialStampB = 0;
    int32_t socialNetworkValue = 0;
    int32_t languageIndex = -1;
    int32_t progressValue = 0;
    int64_t dailyStamp = 0;
    int32_t spareValue = 0;
    bool reviewAsked = false;
    CProfileSaveSection::CollectionLists lists{};
    bool arenaScreenFlag = false;
    bool dailyGoalsFlag = false;
    bool arenaModeFlag = false;
    bool dailyQuestFlag = false;
    std::array<int32_t, CProfileSaveSection::kDailyQuestValueCount> dailyQuestValues{};
};

// The second flag comes before the first in the stream, as Save writes them; swapping the two
// reads would exchange their values.
bool readCollectionList(MemStream& in, CProfileSaveSection::CollectionList& list) {
    list.secondFlag = in.ReadBool();
    list.firstFlag = in.ReadBool();
    const int32_t count = in.ReadInt32();
    // Tested before the resize, so a damaged count cannot ask for a huge allocation: with 40 bytes
    // left, at most 10 values are accepted.
    if (in.Failed() || count < 0 || static_cast<uint64_t>(count) > in.Remaining() / 4) {
        return false;
    }
    list.values.resize(static_cast<size_t>(count));
    for (int32_t& value : list.values) {
        value = in.ReadInt32();
    }
    return !in.Failed();
}

}  // namespace

CProfileSaveSection::CProfileSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_PROFILE, kVersion, manager.Section(SAVE_PROFILE).IsOwnFile(),
                   false) {}

// BeginRead calls this ahead of a read, so the callbacks hear of the empty values first and of the
// loaded ones afterwards. arenaScreenFlag and arenaModeFlag are not touched here and outlive a
// reset.
void CProfileSaveSection::Reset() {
    socialStampA = 0;
    socialStampB = 0;
    socialNetworkValue = 0;
    languageIndex = -1;
    progressValue = 0;
    runTimeValue = 1;
    dailyStamp = 0;
    spareValue = 0;
    reviewAsked = false;
    collectionLists = {};
    dailyGoalsFlag = false;
    dailyQuestFlag = false;
    dailyQuestValues = {};
    // The second value starts at -1, so it has to be set after the whole array is zeroed.
    dailyQuestValues[1] = -1;
    if (mCollectionListener) {
        mCollectionListener(collectionLists);
    }
    if (mDailyQuestRefresh) {
        mDailyQuestRefresh();
    }
    if (mCollectionRefresh) {
        mCollectionRefresh();
    }
}

void CProfileSaveSection::Save() {
    if (!BeginWrite(kProfileCapacity)) {
        return;
    }
    MemStream& out = *Stream();
    // The section always writes its own version in full; a forced older
    // version writes the form that version stored, as older builds did.
    const int32_t version = Version();
    // Versions 2 to 4 put their fields in front, newest first: a version 4 stream opens with
    // socialStampA, socialStampB and socialNetworkValue, a version 1 stream directly with
    // languageIndex.
    if (version >= 4) {
        out.WriteInt32(socialStampA);
    }
    if (version >= 3) {
        out.WriteInt32(socialStampB);
    }
    if (version >= 2) {
        out.WriteInt32(socialNetworkValue);
    }
    out.WriteInt32(languageIndex);
    out.WriteInt32(progressValue);
    out.WriteInt64(dailyStamp);
    out.WriteInt32(spareValue);
    if (version >= 1) {
        out.WriteBool(reviewAsked);
    }
    for (const CollectionList& list : collectionLists) {
        out.WriteBool(list.secondFlag);
        out.WriteBool(list.firstFlag);
        out.WriteInt32(static_cast<int32_t>(list.values.size()));
        for (int32_t value : list.values) {
            out.WriteInt32(value);
        }
    }
    // Versions 5 to 7 append after the lists instead, so the place of everything before them does
    // not move.
    if (version >= 5) {
        out.WriteBool(arenaScreenFlag);
        out.WriteBool(dailyGoalsFlag);
    }
    if (version >= 6) {
        out.WriteBool(arenaModeFlag);
    }
    if (version >= 7) {
        out.WriteBool(dailyQuestFlag);
        for (int32_t value : dailyQuestValues) {
            out.WriteInt32(value);
        }
    }
    EndWrite();
}

void CProfileSaveSection::Load() {
    if (BeginRead()) {
        MemStream& in = *Stream();
        const int32_t version = LoadedVersion();
        StoredProfile read;
        // Fields an older stream may lack start from their live values, so the copy at the end
        // changes nothing for them. With a version 4 stream arenaScreenFlag keeps its present
        // value, and dailyQuestValues keeps what Reset gave it.
        read.arenaScreenFlag = arenaScreenFlag;
        read.arenaModeFlag = arenaModeFlag;
        read.dailyGoalsFlag = dailyGoalsFlag;
        read.dailyQuestFlag = dailyQuestFlag;
        read.dailyQuestValues = dailyQuestValues;
        if (version >= 4) {
            read.socialStampA = in.ReadInt32();
        }
        if (version >= 3) {
            read.socialStampB = in.ReadInt32();
        }
        if (version >= 2) {
            read.socialNetworkValue = in.ReadInt32();
        }
        read.languageIndex = in.ReadInt32();
        read.progressValue = in.ReadInt32();
        read.dailyStamp = in.ReadInt64();
        read.spareValue = in.ReadInt32();
        if (version >= 1) {
            read.reviewAsked = in.ReadBool();
        }
        // A list takes 6 bytes even when empty, so with fewer than 6 for each list the stream is
        // cut and no list is tried.
        bool whole = !in.Failed() && in.Remaining() >= kListCount * kMinListBytes;
        for (CollectionList& list : read.lists) {
            // After the first bad list the others are skipped. The reads below then start at the
            // wrong place, but whole is false and their results are thrown away.
            whole = whole && readCollectionList(in, list);
        }
        if (version >= 5) {
            read.arenaScreenFlag = in.ReadBool();
            read.dailyGoalsFlag = in.ReadBool();
        }
        if (version >= 6) {
            read.arenaModeFlag = in.ReadBool();
        }
        if (version >= 7) {
            read.dailyQuestFlag = in.ReadBool();
            for (int32_t& value : read.dailyQuestValues) {
                value = in.ReadInt32();
            }
        }
        if (whole && !in.Failed()) {
            socialStampA = read.socialStampA;
            socialStampB = read.socialStampB;
            socialNetworkValue = read.socialNetworkValue;
            languageIndex = read.languageIndex;
            // A stored -1 is replaced by the device's language; without that callback it stays -1.
            if (languageIndex == -1 && mDeviceLanguage) {
                languageIndex = mDeviceLanguage();
            }
            progressValue = read.progressValue;
            dailyStamp = read.dailyStamp;
            spareValue = read.spareValue;
            reviewAsked = read.reviewAsked;
            collectionLists = std::move(read.lists);
            arenaScreenFlag = read.arenaScreenFlag;
            dailyGoalsFlag = read.dailyGoalsFlag;
            arenaModeFlag = read.arenaModeFlag;
            dailyQuestFlag = read.dailyQuestFlag;
            dailyQuestValues = read.dailyQuestValues;
            if (mCollectionListener) {
                mCollectionListener(collectionLists);
            }
            // An older stream brings no daily quest values, and Reset has already called this for
            // the ones now in place.
            if (version >= 7 && mDailyQuestRefresh) {
                mDailyQuestRefresh();
            }
        }
    }
    EndLoad();
}
