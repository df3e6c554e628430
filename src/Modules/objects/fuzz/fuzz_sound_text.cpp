// Object sound texts from arbitrary bytes. The input's first line is the
// model's "SoundSettings" text, the rest the sound text. The text is parsed
// and its name filled on its own, then played by an object (every category,
// mode and form reaching the sound manager), whose sound map is then kept up
// for a few frames with the player near and far.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "game_object.h"
#include "object_manager.h"
#include "object_services.h"
#include "object_sound_text.h"
#include "settings_manager.h"

namespace {

// Keeps what an object asks for, bounded by what one text can start.
class CountingSound : public IObjectSoundManager {
public:
    SoundEmitterHandle PlaySound(const std::string& name, const Vec3&, const std::string& event,
                                 int32_t, int32_t) override {
        total += name.size() + event.size();
        const SoundEmitterHandle handle{nextId++};
        playing.insert(handle.id);
        return handle;
    }
    bool IsValid(SoundEmitterHandle emitter) const override {
        return playing.count(emitter.id) != 0;
    }
    void Stop(SoundEmitterHandle emitter) override { playing.erase(emitter.id); }
    void SetPosition(SoundEmitterHandle, const Vec3&) override { ++total; }
    void SendState(SoundEmitterHandle, const std::string& state) override { total += state.size(); }
    void StopMusic() override { ++total; }
    void SetMusicState(const std::string& state) override { total += state.size(); }

    size_t total = 0;
    int32_t nextId = 1;
    std::set<int32_t> playing;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string settingsText(newline == std::string_view::npos ? std::string_view()
                                                                     : input.substr(0, newline));
    const std::string text(newline == std::string_view::npos ? input : input.substr(newline + 1));

    const SoundCommand command = ParseSoundText(text);
    const SoundVariant variant = MakeSoundVariant(settingsText, static_cast<uint32_t>(size));
    size_t total = FillSoundName(command.name, variant.type, variant.number).size();

    CSettingsManager settings;
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("meshKey").SetString(FixedString128("fuzz.bdae"), settingsText);
    settings.AdoptTable("SoundSettings", std::move(table));
    CountingSound sound;
    ObjectServices services;
    services.sound = &sound;
    CGameObjectManager manager(services);
    ObjectClassRecords playerRecords;
    playerRecords.placement = PlacementRecord();
    CGameObject* player = manager.CreateObject(object_type::kPlayer, playerRecords);
    ObjectClassRecords records;
    records.placement = PlacementRecord();
    records.placement->position = Vec3(100.0f, 0.0f, 0.0f);
    CGameObject* object = manager.CreateObject(object_type::kPlainObject, records);
    if (player == nullptr || object == nullptr) {
        return 0;
    }
    object->modelFileName = "fuzz.bdae";
    object->PlaySound(text);
    object->PlaySound(text);
    // The same sounds with a range and a state, then the range upkeep.
    if (command.status == SoundTextStatus::kOk) {
        object->PlaySoundEvent(command.name, command.parameter, 1, std::string(), 200.0f);
        object->SetSoundState(command.name, command.mode);
        for (const float x : {150.0f, 1000.0f, 100.0f}) {
            player->position = Vec3(x, 0.0f, 0.0f);
            object->UpdateObjectSounds();
        }
        object->StopSound(command.name);
    }
    total += sound.total + object->sounds.size();
    return total == SIZE_MAX ? 1 : 0;
}
