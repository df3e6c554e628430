// Graph actions of sound, music, the camera and the screen's blends and
// effect variants.
#include <cstdlib>

#include "action_bodies.h"
#include "action_services.h"
#include "game_object.h"
#include "object_manager.h"
#include "sound_throttle.h"

namespace {

// Alternates the two music transitions across every object of the game; it
// is also the one-shot flag 7 that graph conditions test and set.
bool sMusicTransitionToggle = false;

// Asked for anew on each call and possibly null, so the actions test it before use.
IObjectSoundManager* SoundManager() {
    return CGameObject::Services().sound;
}

}  // namespace

// Hands out a reference, so a caller can change the flag as well as read it. Setting it decides
// which transition action 79 sends next, for whichever object runs it.
bool& MusicTransitionToggle() {
    return sMusicTransitionToggle;
}

// As with the HUD actions, true means that the id belongs here, even if an absent service left
// nothing to do.
bool RunMediaAction(CGameObject& self, int32_t id, int32_t p1, int32_t /*p2*/, int32_t /*p3*/,
                    const std::string& text) {
    ActionServices* services = GetActionServices();
    IActionMedia* media = services != nullptr ? services->media : nullptr;
    IObjectSoundManager* sound = SoundManager();
    switch (id) {
        case 27:
            if (media != nullptr) {
                media->ResetCamera();
            }
            return true;
        case 39: {
            const std::vector<std::string> fields = SplitActionText(text, ',');
            if (fields.size() == 2 && media != nullptr) {
                // atof reads text that is no number as 0, so a mistyped field sets 0 and does not
                // stop the action.
                media->SetBlendTarget(static_cast<float>(std::atof(fields[0].c_str())),
                                      static_cast<float>(std::atof(fields[1].c_str())));
            }
            return true;
        }
        case 40:
            if (media != nullptr) {
                media->RestoreBlendTarget();
            }
            return true;
        case 41:
        case 42:
            if (media != nullptr) {
                // The ids and letters run in opposite order: 41 starts blend C and 42 starts blend
                // B.
                if (id == 41) {
                    media->StartTimedBlendC(static_cast<float>(p1));
                } else {
                    media->StartTimedBlendB(static_cast<float>(p1));
                }
            }
            return true;
        case 58:
        case 59:
        case 60:
            if (services != nullptr && services->game != nullptr) {
                // Action 60 ignores its text and sends this fixed name; 58 and 59 pass the graph's
                // text on unchanged.
                services->game->HandleNamedEvent(self,
                                                 id == 60 ? std::string("SpawnGhost_") : text);
            }
            return true;
        case 62:
            if (CGameObject* object = ActionRef(self, p1); object != nullptr && sound != nullptr) {
                // The handle is not kept: the sound plays on by itself.
                sound->PlaySound(text, object->position, std::string(), 1, 1);
            }
            return true;
        case 64:
        case 65:
        case 66: {
            CGameObject* object = ActionRef(self, p1);
            // An object with a negative id is passed over by all three actions, the stop included.
            if (object == nullptr || object->id < 0) {
                return true;
            }
            // Handled before the split because its whole text is the sound's name.
            if (id == 66) {
                object->StopSound(text);
                return true;
            }
            const std::vector<std::string> fields = SplitActionText(text, '|');
            // Any non-zero third field counts as 1. The fourth is read as a whole number before it
            // becomes a float, so "1.5" gives 1. With too few fields nothing is played.
            if (id == 64 && fields.size() >= 4) {
                object->PlaySoundEvent(fields[0], fields[1],
                                       std::atoi(fields[2].c_str()) != 0 ? 1 : 0, std::string(),
                                       static_cast<float>(std::atoi(fields[3].c_str())));
            } else if (id == 65 && fields.size() >= 2) {
                object->SetSoundState(fields[0], fields[1]);
            }
            return true;
        }
        case 67:
            if (services != nullptr && services->soundThrottle != nullptr) {
                services->soundThrottle->SetNextAllowedTime(text, p1);
            }
            return true;
        case 68:
            if (media != nullptr) {
                media->MuteGroupFor(text, p1);
            }
            return true;
        case 71:
            if (sound != nullptr) {
                sound->StopMusic();
            }
            return true;
        case 75:
            if (sound != nullptr) {
                // The handle is kept on the object because action 79 sends its transitions to it;
                // this action therefore has to run first on the same object.
                self.musicEmitter = sound->PlaySound(text, self.position, "intro", 1, 1);
            }
            return true;
        case 78:
            // The last state is remembered per object: a repeat from the same object is not sent
            // again, while another object may still send the same state.
            if (text != self.lastMusicState) {
                if (sound != nullptr) {
                    sound->SetMusicState(text);
                }
                self.lastMusicState = text;
            }
            return true;
        case 79:
            // The flag is shared but the emitter is the object's own. If one object sends
            // "transition1", the next to run this action sends "transition2" to its own music. The
            // flag flips even without a sound manager.
            if (sMusicTransitionToggle) {
                sMusicTransitionToggle = false;
                if (sound != nullptr) {
                    sound->SendState(self.musicEmitter, "transition2");
                }
            } else {
                if (sound != nullptr) {
                    sound->SendState(self.musicEmitter, "transition1");
                }
                sMusicTransitionToggle = true;
            }
            return true;
        case 87:
            if (media != nullptr) {
                // Both 0 and -1 give 0; any other number gives 1.
                media->SetCameraHold(p1 == 0 || p1 == -1 ? 0 : 1);
            }
            return true;
        case 172:
            // The text is a list of object ids such as "12,40". Ids that find no object are
            // skipped, and each object found gets variant p1 of the effect it has at that moment.
            for (const std::string& field : SplitActionText(text, ',')) {
                if (CGameObject* object = ActionObject(std::atoi(field.c_str()))) {
                    object->SetEffectVariant(object->currentEffect, p1);
                }
            }
            return true;
        default:
            return false;
    }
}
