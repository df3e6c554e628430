// Graph actions of sound, music, the camera and the screen's blends and
// effect variants.
#include "action_bodies.h"
#include "action_services.h"
#include "camera_service.h"
#include "object_actions.h"
#include "object_conditions.h"
#include "sound_throttle.h"

namespace {

// The music transitions alternate across every object of the game on the
// one-shot flag that graph conditions test and set as well.
constexpr int32_t kMusicTransitionFlag = 7;

void MediaAction(const ActionCall& c) {
    ActionServices* services = GetActionServices();
    // Each case tests the service it needs, so a missing one disables its own actions and leaves
    // the others working.
    IActionMedia* media = services != nullptr ? services->media : nullptr;
    IObjectSoundManager* sound = CGameObject::Services().sound;
    IGameCamera* camera = CGameObject::Services().gameCamera;
    CGameObject& self = c.self;
    const int32_t id = c.id;
    const int32_t p1 = c.p1;
    const std::string& text = c.text;
    switch (id) {
        case 27:
            if (camera != nullptr) {
                camera->Reset();
            }
            return;
        case 39: {
            const std::vector<std::string> fields = action::SplitList(text, ',');
            // The text must hold exactly two numbers, as in "0.5,1". With one or three fields the
            // blend target stays as it was.
            if (fields.size() == 2 && media != nullptr) {
                media->SetBlendTarget(action::FieldFloat(fields[0]), action::FieldFloat(fields[1]));
            }
            return;
        }
        case 40:
            if (media != nullptr) {
                media->RestoreBlendTarget();
            }
            return;
        case 41:
        case 42:
            if (media != nullptr) {
                if (id == 41) {
                    media->StartTimedBlendC(static_cast<float>(p1));
                } else {
                    media->StartTimedBlendB(static_cast<float>(p1));
                }
            }
            return;
        case 58:
        case 59:
        case 60:
            if (services != nullptr && services->game != nullptr) {
                // Ids 58 and 59 send their text as the event name. Id 60 ignores its text and
                // sends a fixed name.
                services->game->HandleNamedEvent(self,
                                                 id == 60 ? std::string("SpawnGhost_") : text);
            }
            return;
        case 62:
            if (CGameObject* object = ResolveReference(self, p1);
                object != nullptr && sound != nullptr) {
                // The handle is not kept: the sound plays on by itself.
                sound->PlaySound(text, object->position, std::string(), 1, 1);
            }
            return;
        case 64:
        case 65:
        case 66: {
            CGameObject* object = ResolveReference(self, p1);
            // An object with a negative id is turned away as well as a missing one, for all three
            // ids.
            if (object == nullptr || object->id < 0) {
                return;
            }
            if (id == 66) {
                object->StopSound(text);
                return;
            }
            const std::vector<std::string> fields = action::SplitList(text, '|');
            // Id 64 needs four fields and id 65 two. A shorter text is dropped without a sound,
            // and extra fields are ignored.
            if (id == 64 && fields.size() >= 4) {
                // For "a|b|2|300" the third field becomes 1, since anything but 0 counts as on.
                // The fourth is read as an integer and only then widened to 300.0.
                object->PlaySoundEvent(fields[0], fields[1],
                                       action::FieldInt(fields[2]) != 0 ? 1 : 0, std::string(),
                                       static_cast<float>(action::FieldInt(fields[3])));
            } else if (id == 65 && fields.size() >= 2) {
                object->SetSoundState(fields[0], fields[1]);
            }
            return;
        }
        case 67:
            // The sound manager refuses the name for a while; the throttle
            // of the graphs' own repeat checks holds it back as well.
            if (sound != nullptr) {
                sound->BlockSound(text, p1);
            }
            if (services != nullptr && services->soundThrottle != nullptr) {
                services->soundThrottle->SetNextAllowedTime(text, p1);
            }
            return;
        case 68:
            if (media != nullptr) {
                media->MuteGroupFor(text, p1);
            }
            return;
        case 71:
            if (sound != nullptr) {
                sound->StopMusic();
            }
            return;
        case 75:
            if (sound != nullptr) {
                // This handle is kept, unlike that of id 62, because id 79 sends its transitions
                // to it. Id 75 therefore has to run first, and on the same acting object.
                self.musicEmitter = sound->PlaySound(text, self.position, "intro", 1, 1);
            }
            return;
        case 78:
            // A state equal to the last one is not sent again. The memory belongs to the acting
            // object, so two objects may each send the same state once.
            if (text != self.lastMusicState) {
                if (sound != nullptr) {
                    sound->SetMusicState(text);
                }
                self.lastMusicState = text;
            }
            return;
        case 79: {
            // A reference, not a copy, so that the assignments below change the shared flag
            // itself.
            uint8_t& toggle = *OneShotFlag(kMusicTransitionFlag);
            // Starting from 0, the first call sends "transition1" and sets the flag, the next
            // sends "transition2" and clears it. The flag is shared but the emitter is not: if one
            // object takes the first turn, another object's call gets the second. The flag flips
            // even without a sound manager, which keeps the alternation going.
            if (toggle != 0) {
                toggle = 0;
                if (sound != nullptr) {
                    sound->SendState(self.musicEmitter, "transition2");
                }
            } else {
                if (sound != nullptr) {
                    sound->SendState(self.musicEmitter, "transition1");
                }
                toggle = 1;
            }
            return;
        }
        case 87:
            if (camera != nullptr) {
                // Both 0 and -1 release the hold; every other value sets it.
                camera->SetAnimationHold(p1 != 0 && p1 != -1);
            }
            return;
        case 172:
            for (const std::string& field : action::SplitList(text, ',')) {
                if (CGameObject* object = action::ObjectById(action::FieldInt(field))) {
                    // The object's current effect is passed back in, so the action supplies a new
                    // variant only. The listed fields are plain ids, and dead ones are skipped.
                    object->SetEffectVariant(object->currentEffect, p1);
                }
            }
            return;
        default:
            return;
    }
}

}  // namespace

void RegisterMediaActions(CActionTable& table) {
    // This list and the cases of the switch have to agree: an id that is listed without a case
    // falls to the default and does nothing.
    table.Register(
        {27, 39, 40, 41, 42, 58, 59, 60, 62, 64, 65, 66, 67, 68, 71, 75, 78, 79, 87, 172},
        MediaAction);
}
