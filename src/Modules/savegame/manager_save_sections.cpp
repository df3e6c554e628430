// The sections whose stream is the save record of another manager (items,
// economy, skills, trophies, play time and volumes, quests, tutorial, fog of
// war), the options section, and their installation in the manager.
#include <limits>
#include <memory>

#include "game_save_sections.h"

namespace {

// Write capacities of the sections (the stream grows when more is written).
constexpr int32_t kItemCapacity = 2048;
constexpr int32_t kEconomyCapacity = 1024;
constexpr int32_t kSkillsCapacity = 2048;
constexpr int32_t kTrophyCapacity = 2048;
constexpr int32_t kPlayTimeCapacity = 2048;
constexpr int32_t kQuestCapacity = 1024;
constexpr int32_t kOptionsCapacity = 1024;
constexpr int32_t kTutorialCapacity = 32;
constexpr int32_t kFogMapCapacity = 2048;

// Asks the section now installed at this index, so a replacement takes over its own-file setting.
// It therefore has to run while the section being replaced is still in the manager, and the
// constructors below do that.
bool storedInOwnFile(CSaveManager& manager, int32_t index) {
    return manager.Section(index).IsOwnFile();
}

// The hero's stat as the section stores it: whole, at least 1.
int32_t storedHeroStat(float stat) {
    // The negated comparison also catches NaN, for which every ordered comparison is false. NaN,
    // 0.4 and -5 all give 1.
    if (!(stat >= 1.0f)) {
        return 1;
    }
    // As a float the int32 maximum rounds up to 2147483648, so anything that reaches it is capped
    // here. The cast below then only sees values that fit, which matters because casting an
    // out-of-range float is undefined. It cuts the fraction: 200.9 becomes 200.
    if (stat >= static_cast<float>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(stat);
}

template <typename SectionT>
SectionT* installSection(CSaveManager& manager) {
    auto section = std::make_unique<SectionT>(manager);
    // The pointer has to be taken before the move empties the unique_ptr. The manager owns the
    // section from then on, and the returned pointer is only good while the manager keeps it.
    SectionT* installed = section.get();
    manager.InstallSection(std::move(section));
    return installed;
}

}  // namespace

// --- Section 2 ---

CItemSaveSection::CItemSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_ITEM, kVersion, storedInOwnFile(manager, SAVE_ITEM), false) {}

void CItemSaveSection::Save() {
    if (BeginWrite(kItemCapacity)) {
        EndWrite();
    }
}

void CItemSaveSection::Load() {
    // The body is empty, so it makes no difference whether there was data. EndLoad still follows,
    // as in every Load here.
    BeginRead();
    EndLoad();
}

// --- Section 3 ---

CEconomySaveSection::CEconomySaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_ECONOMY, kVersion, storedInOwnFile(manager, SAVE_ECONOMY), false) {
}

void CEconomySaveSection::Save() {
    if (BeginWrite(kEconomyCapacity)) {
        EndWrite();
    }
}

void CEconomySaveSection::Load() {
    BeginRead();
    EndLoad();
}

// The section holds no economy values of its own, so without a listener this does nothing.
void CEconomySaveSection::Clear() {
    if (mClearListener) {
        mClearListener();
    }
}

// --- Section 5 ---

CSkillsSaveSection::CSkillsSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_SKILLS, kVersion, storedInOwnFile(manager, SAVE_SKILLS), false) {}

// The suit goes back through the hook, while a hero that is set isn't told: only the stored value
// returns to 200.
void CSkillsSaveSection::Reset() {
    skills.counter = 0;
    heroStat = kDefaultHeroStat;
    if (mSuit.wear) {
        mSuit.wear(skills.counter);
    }
}

void CSkillsSaveSection::Save() {
    // The live values are fetched before BeginWrite, so the fields are up to date even when the
    // write is turned down. Without a hero or a suit hook the fields keep what the last load or
    // reset left.
    if (mHero != nullptr) {
        heroStat = storedHeroStat(mHero->GetStat());
    }
    if (mSuit.worn) {
        const int32_t worn = mSuit.worn();
        // The same range as in Load: 7 is kept, while 8 or -1 is stored as 0.
        skills.counter = worn >= 0 && worn <= kMaxCounter ? worn : 0;
    }
    if (!BeginWrite(kSkillsCapacity)) {
        return;
    }
    // Load reads in this order: the record, the counter, the hero stat. A change here needs the
    // same change there.
    skills.Save(*Stream());
    Stream()->WriteInt32(skills.counter);
    Stream()->WriteInt32(heroStat);
    EndWrite();
}

void CSkillsSaveSection::Load() {
    if (BeginRead()) {
        MemStream& in = *Stream();
        // A scratch copy that takes the record's part of the stream and is then dropped. Only the
        // counter that follows it is kept.
        SkillRecord record = skills;
        record.Load(in);
        const int32_t counter = in.ReadInt32();
        const int32_t stat = in.ReadInt32();
        // One check after the last read covers all of them. The hero and the suit hook are called
        // only past it, so a stream cut short never reaches them.
        if (!in.Failed()) {
            // The counter indexes the skill manager's seven steps: anything
            // outside them starts over.
            skills.counter = counter >= 0 && counter <= kMaxCounter ? counter : 0;
            heroStat = stat;
            if (mHero != nullptr) {
                mHero->SetStat(static_cast<float>(heroStat));
            }
            if (mSuit.wear) {
                mSuit.wear(skills.counter);
            }
        }
    }
    EndLoad();
}

// --- Section 6 ---

CTrophySaveSection::CTrophySaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_TROPHY, kVersion, storedInOwnFile(manager, SAVE_TROPHY), false) {}

void CTrophySaveSection::Save() {
    if (BeginWrite(kTrophyCapacity)) {
        // The save and load hooks belong together: with only one of them set, one side would use
        // the manager's body and the other the record's.
        if (mTrophies.save) {
            mTrophies.save(*Stream());
        } else {
            trophies.Save(*Stream());
        }
        EndWrite();
    }
}

void CTrophySaveSection::Load() {
    if (BeginRead()) {
        const bool read = mTrophies.load ? mTrophies.load(*Stream(), LoadedVersion())
                                         : trophies.Load(*Stream(), LoadedVersion());
        // A body that can't be read turns the flag off even if it was on. When BeginRead fails
        // although the slot holds text or its saving flag is up, neither branch runs and the flag
        // keeps its earlier value.
        loaded = read;
    } else if (mManager.Slot(Index()).text.empty() && !mManager.SavingFlag(Index()).load()) {
        // Nothing stored yet, as in a new game: there is nothing to protect,
        // and left unloaded the trophies would never count.
        loaded = true;
    }
    EndLoad();
}

void CTrophySaveSection::Clear() {
    trophies.Reset();
    if (mTrophies.reset) {
        mTrophies.reset();
    }
}

// --- Section 7 ---

CPlayTimeSaveSection::CPlayTimeSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_PLAYTIME, kVersion, storedInOwnFile(manager, SAVE_PLAYTIME),
                   false) {}

void CPlayTimeSaveSection::Reset() {
    playTimeSeconds = 0;
    text.clear();
}

void CPlayTimeSaveSection::Save() {
    if (!BeginWrite(kPlayTimeCapacity)) {
        return;
    }
    MemStream& out = *Stream();
    // A forced older version writes the form that version stored.
    if (Version() >= 1) {
        out.WriteInt32(playTimeSeconds);
    }
    if (Version() >= 2) {
        out.WriteString(text);
    }
    // The volumes are in every version and come last. Version 0 is the volumes alone, version 1
    // puts the play time before them, and version 2 adds the text between the two.
    volumes.Save(out);
    EndWrite();
}

void CPlayTimeSaveSection::Load() {
    if (BeginRead()) {
        MemStream& in = *Stream();
        const int32_t version = LoadedVersion();
        // Fields the stored version didn't have get their defaults: a version 1 stream gives its
        // play time and an empty text.
        const int32_t readTime = version >= 1 ? in.ReadInt32() : 0;
        std::string readText = version >= 2 ? in.ReadLengthString() : std::string();
        SoundVolumes readVolumes = volumes;
        // The volumes are read only if the time and text came through. All three are then taken
        // over together or not at all.
        if (!in.Failed() && readVolumes.Load(in)) {
            playTimeSeconds = readTime;
            text = std::move(readText);
            volumes = readVolumes;
        }
    }
    EndLoad();
}

bool CPlayTimeSaveSection::SetGroupVolume(const char* group, float volume, bool save) {
    const int32_t index = SoundVolumes::GroupIndex(group);
    // The check must come before the cast below, which would turn a negative index into a huge
    // one.
    if (index < 0) {
        return false;
    }
    volumes.volumes[static_cast<size_t>(index)] = volume;
    if (save) {
        Save();
    }
    return true;
}

// --- Section 8 ---

CQuestSaveSection::CQuestSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_QUEST, kVersion, storedInOwnFile(manager, SAVE_QUEST), false) {}

void CQuestSaveSection::Save() {
    if (BeginWrite(kQuestCapacity)) {
        // A save hook that answers false must not have written anything, because the record is
        // written to the same stream without a rewind.
        if (!mHooks.save || !mHooks.save(*Stream())) {
            quests.Save(*Stream());
        }
        EndWrite();
    }
}

void CQuestSaveSection::Load() {
    if (BeginRead()) {
        // Likewise, a load hook that answers false must leave the stream where it was, or the
        // record would start reading in the middle of the body.
        if (!mHooks.load || !mHooks.load(*Stream(), LoadedVersion())) {
            quests.Load(*Stream(), LoadedVersion());
        }
    }
    EndLoad();
}

// --- Section 9 ---

COptionsSaveSection::COptionsSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_OPTIONS, kVersion, storedInOwnFile(manager, SAVE_OPTIONS), false) {
    // Gives the layouts their button ids, which are all 0 until then and would match no button.
    Reset();
}

void COptionsSaveSection::Reset() {
    optionA = true;
    optionB = true;
    runTimeByte = 0;
    cameraSensitivity = 0.5f;
    for (size_t i = 0; i < layouts.size(); ++i) {
        layouts[i] = ButtonLayout{};
        layouts[i].id = kButtonIds[i];
    }
}

void COptionsSaveSection::Save() {
    if (!BeginWrite(kOptionsCapacity)) {
        return;
    }
    MemStream& out = *Stream();
    out.WriteBool(optionA);
    out.WriteBool(optionB);
    out.WriteFloat(cameraSensitivity);
    // The position in the array tells which button a layout belongs to, as the ids aren't written.
    // The initial position goes before the current one, unlike in the struct. Reordering
    // kButtonIds would hand stored layouts to other buttons.
    for (const ButtonLayout& layout : layouts) {
        out.WriteInt32(layout.initialX);
        out.WriteInt32(layout.initialY);
        out.WriteInt32(layout.currentX);
        out.WriteInt32(layout.currentY);
    }
    EndWrite();
}

void COptionsSaveSection::Load() {
    // A stream of any other version is left unread and the options stay as they are.
    if (BeginRead() && LoadedVersion() == 0) {
        MemStream& in = *Stream();
        const bool readA = in.ReadBool();
        const bool readB = in.ReadBool();
        const float readFloat = in.ReadFloat();
        // Starts as a copy of the current layouts so that the ids, which the stream lacks, survive
        // the assignment below.
        std::array<ButtonLayout, kLayoutCount> readLayouts = layouts;
        for (ButtonLayout& layout : readLayouts) {
            layout.initialX = in.ReadInt32();
            layout.initialY = in.ReadInt32();
            layout.currentX = in.ReadInt32();
            layout.currentY = in.ReadInt32();
        }
        if (!in.Failed()) {
            optionA = readA;
            optionB = readB;
            cameraSensitivity = readFloat;
            layouts = readLayouts;
        }
    }
    EndLoad();
}

COptionsSaveSection::ButtonLayout& COptionsSaveSection::FindButtonLayout(int32_t buttonId) {
    for (ButtonLayout& layout : layouts) {
        if (layout.id == buttonId) {
            return layout;
        }
    }
    // An unknown id gets the layout of button 16, and writing through the reference changes that
    // button. Ask HasButtonLayout first when the id may be unknown.
    return layouts[0];
}

bool COptionsSaveSection::HasButtonLayout(int32_t buttonId) const {
    for (const ButtonLayout& layout : layouts) {
        if (layout.id == buttonId) {
            return true;
        }
    }
    return false;
}

// --- Section 10 ---

CTutorialSaveSection::CTutorialSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_TUTORIAL, kVersion, storedInOwnFile(manager, SAVE_TUTORIAL),
                   false) {}

void CTutorialSaveSection::Save() {
    // The manager's word replaces the record's bits before BeginWrite, so the record follows the
    // manager even if nothing is written.
    if (mWord.word) {
        tutorial.bits = mWord.word();
    }
    if (BeginWrite(kTutorialCapacity)) {
        tutorial.Save(*Stream());
        EndWrite();
    }
}

void CTutorialSaveSection::Load() {
    if (BeginRead()) {
        // The tutorial reads with the section's own version: its record has
        // had one form only.
        if (tutorial.Load(*Stream(), Version(), mHasChapter && mHasChapter()) && mWord.loaded) {
            // Reached only when the record's load answered true, so a refused stream leaves the
            // manager's word alone.
            mWord.loaded(tutorial.bits);
        }
    }
    EndLoad();
}

// --- Section 11 ---

CFogMapSaveSection::CFogMapSaveSection(CSaveManager& manager)
    : CSaveSection(manager, SAVE_FOGMAP, kVersion, storedInOwnFile(manager, SAVE_FOGMAP), false) {}

void CFogMapSaveSection::Reset() {
    fogMap.Reset();
    if (mFogMap.reset) {
        mFogMap.reset();
    }
}

void CFogMapSaveSection::Save() {
    if (BeginWrite(kFogMapCapacity)) {
        if (mFogMap.save) {
            mFogMap.save(*Stream());
        } else {
            fogMap.Save(*Stream());
        }
        EndWrite();
    }
}

void CFogMapSaveSection::Load() {
    // Kept in a variable because the live map's hook is called either way.
    const bool hasData = BeginRead();
    if (mFogMap.load) {
        // The hook gets null both without data and for a version other than kVersion, so it must
        // handle null. With a hook set the record isn't loaded.
        mFogMap.load(hasData && LoadedVersion() == kVersion ? Stream() : nullptr);
    } else if (hasData) {
        fogMap.Load(*Stream(), LoadedVersion());
    }
    EndLoad();
}

// --- Installation ---

GameSaveSections InstallGameSections(CSaveManager& manager) {
    GameSaveSections sections;
    sections.profile = installSection<CProfileSaveSection>(manager);
    sections.sky = installSection<CSkySaveSection>(manager);
    sections.item = installSection<CItemSaveSection>(manager);
    sections.economy = installSection<CEconomySaveSection>(manager);
    sections.blob = installSection<CBlobSaveSection>(manager);
    sections.skills = installSection<CSkillsSaveSection>(manager);
    sections.trophy = installSection<CTrophySaveSection>(manager);
    sections.playTime = installSection<CPlayTimeSaveSection>(manager);
    sections.quest = installSection<CQuestSaveSection>(manager);
    sections.options = installSection<COptionsSaveSection>(manager);
    sections.tutorial = installSection<CTutorialSaveSection>(manager);
    sections.fogMap = installSection<CFogMapSaveSection>(manager);
    sections.flags = installSection<CFlagsSaveSection>(manager);
    sections.counter = installSection<CCounterSaveSection>(manager);
    sections.position = installSection<CPositionSaveSection>(manager);
    sections.social = installSection<CSocialSaveSection>(manager);
    // The quest section loads before the tutorial section in every pass, so
    // the chapter is known when the tutorial bits are read.
    const CQuestSaveSection* quest = sections.quest;
    // The lambda is called on each tutorial load, not here, and so sees the chapter as it is then.
    // It holds a plain pointer, so the quest section must stay installed as long as the tutorial
    // section can load.
    sections.tutorial->SetChapterSource([quest] { return quest->quests.HasChapter(); });
    return sections;
}
