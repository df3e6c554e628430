// The sound pack: the XML catalogue of the game's groups, priority banks,
// sounds and events. It declares its groups and banks to the engine and turns
// a label into the records the engine plays (an emitter's parameters and its
// sound's data source). Owned by the game's sound manager; not locked: it is
// loaded and asked from the thread that runs the game frame.
#pragma once

#include <cstdint>

#include "sonmo/sonmo.h"

namespace sonmo {

struct SonmoSoundPackXMLInternalData;

// A read-only view of one sound record, for tools and tests.
struct SoundPackSoundView {
    const char* label = nullptr;
    const char* fileName = nullptr;
    const char* bus = nullptr;
    int32_t priority = 0;
    int32_t loadingFlags = 0;
    int32_t decoderType = -1;
    int32_t bank = 0;
    int32_t group = 0;
    int32_t mode3d = 0;
    bool loop = false;
};

class SonmoSoundPackXML {
public:
    SonmoSoundPackXML();
    ~SonmoSoundPackXML();
    SonmoSoundPackXML(const SonmoSoundPackXML&) = delete;
    SonmoSoundPackXML& operator=(const SonmoSoundPackXML&) = delete;

    // Replaces the pack's content with the file's, opened through the
    // engine's file system. False leaves the pack empty.
    bool LoadXML(const char* path);
    // Declares every group (the first replaces the engine's group 0) and every
    // bank (the first replaces bank 0); false at the first one refused.
    bool RegisterGroups();
    bool RegisterBanks();
    // The first group whose name equals `name` exactly; -1 when none.
    int32_t GetGroupIndex(const char* name);
    // A sound label, else an event label's pick of this request.
    bool GetEmitterInfoByLabel(const char* label, EmitterParams* info);
    bool GetEmitterInfo(int32_t sound, EmitterParams* info);
    bool GetDataSourceInfo(int32_t sound, DataSourceParams* info);
    // The event's sound for this request, -1 for none (cooldown, probability,
    // no type); false for an unknown or empty event.
    bool PickEventSound(int32_t event, int32_t* sound);

    // The record index of a label, case-insensitive; -1 when none.
    int32_t FindSoundIndex(const char* label);
    int32_t FindEventIndex(const char* label);
    int32_t SoundCount() const;
    int32_t GroupCount() const;
    int32_t BankCount() const;
    int32_t EventCount() const;
    bool GetSoundView(int32_t sound, SoundPackSoundView* view) const;
    // Group and bank values as declared to the engine.
    bool GetGroupParams(int32_t group, GroupParams* params) const;
    bool GetBankParams(int32_t bank, PriorityBankParams* params) const;
    // The pack's "config" values; null when absent.
    const char* NameOfGame() const;
    const char* Console() const;
    const char* DescriptorVersion() const;
    void GetApiVersion(int32_t* major, int32_t* minor, int32_t* patch) const;

    // Applied to every bank's "maxplaybacks" while loading (the device
    // profile's "SonmoMaxPlaybacksRatio").
    static float s_maxPlaybacksRatio;

    // A pack refuses more records of one kind than this: each record is made
    // before its element is read, so "size" alone would decide the memory.
    static constexpr int32_t kMaxRecords = 1 << 20;

private:
    SonmoSoundPackXMLInternalData* data_ = nullptr;
};

// The label hash: the IEEE CRC-32 of the text with A to Z folded to a to z.
uint32_t SoundPackLabelHash(const char* label);

}  // namespace sonmo
