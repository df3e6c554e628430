// Loads the input as a sound pack through the engine's file system (TinyXML
// parses it), then asks for every sound's and event's records and draws from
// each event as a game would, a few requests each. Every gain and pitch it
// hands on is finite, and a small file makes no more records than it holds
// (libFuzzer's memory limit sees the rest).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_files.h"
#include "sonmo/sound_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) {
        return 0;
    }
    sonmo_fuzz::UseMemoryFile(data, size);
    std::srand(1);
    sonmo::SonmoSoundPackXML pack;
    if (pack.LoadXML("input.bin")) {
        sonmo::EmitterParams emitter;
        sonmo::DataSourceParams source;
        sonmo::SoundPackSoundView view;
        for (int32_t i = 0; i < pack.SoundCount(); ++i) {
            pack.GetEmitterInfo(i, &emitter);
            // What a pack gives the voices is a number: a NaN gain would
            // reach the fixed-point mix.
            for (const float value : {emitter.gain, emitter.randomGainMin, emitter.randomGainMax,
                                      emitter.pitch, emitter.playbackDelay}) {
                if (!std::isfinite(value)) {
                    __builtin_trap();
                }
            }
            pack.GetDataSourceInfo(i, &source);
            if (pack.GetSoundView(i, &view) && view.label != nullptr) {
                pack.GetEmitterInfoByLabel(view.label, &emitter);
            }
        }
        for (int32_t i = 0; i < pack.EventCount(); ++i) {
            int32_t sound = -1;
            for (int request = 0; request < 4; ++request) {
                if (pack.PickEventSound(i, &sound) && sound >= 0) {
                    pack.GetEmitterInfo(sound, &emitter);
                }
            }
        }
        sonmo::GroupParams group;
        sonmo::PriorityBankParams bank;
        for (int32_t i = 0; i < pack.GroupCount(); ++i) {
            pack.GetGroupParams(i, &group);
        }
        for (int32_t i = 0; i < pack.BankCount(); ++i) {
            pack.GetBankParams(i, &bank);
        }
        pack.GetGroupIndex("master");
        pack.FindSoundIndex("pmrwjtliqe");
    }
    sonmo::SetFileCallbacks(nullptr);
    return 0;
}
