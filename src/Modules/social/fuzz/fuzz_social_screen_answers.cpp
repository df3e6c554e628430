// The social screen's answer handlers on arbitrary JSON: the first byte
// picks the handler (a friend page of either list, the friend info, the
// gift list, a sent gift, the mailbox by button or in the background, a
// mailbox row action, the server gifts with their presentation and claim,
// an avatar, the log-in); the rest is the answer, parsed as the online
// session parses answers. The screen runs without its movie.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online_json.h"
#include "social_screen.h"
#include "social_world.h"

namespace {

class CFuzzSocial final : public ISocialRequests, public ISocialWorld {
public:
    int32_t Queue(int32_t, const Json::Value&, COnlineRequest::Callback, void*) override {
        return 0;
    }
    CGameState* TopState() override { return top; }
    bool IsSnsLoggedIn(int32_t) override { return true; }
    bool FindItemById(int32_t id, Item* item) override {
        if (id < 10 || id > 20) {
            return false;
        }
        item->id = id;
        item->name = "item" + std::to_string(id);
        item->titleId = "%s%n";  // a hostile title text
        return true;
    }
    bool FindItemByName(const std::string& name, Item* item) override {
        if (name.rfind("item", 0) != 0) {
            return false;
        }
        item->id = 12;
        item->name = name;
        return true;
    }
    int32_t FindShopItem(const std::string& key, std::string* serverId) override {
        *serverId = key;
        return key.size() % 3;
    }
    Json::Value SaveKeyMap() override { return save; }
    void WriteSaveKeyMap(const Json::Value& keys) override { save = keys; }

    CGameState* top = nullptr;
    Json::Value save;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t pick = data[0];
    Json::Value answer;
    if (!ParseOnlineJson(std::string(reinterpret_cast<const char*>(data + 1), size - 1), answer,
                         false)) {
        return 0;
    }
    CFuzzSocial fake;
    GS_Social::SetRequests(&fake);
    GS_Social::SetWorld(&fake);
    {
        GS_Social screen(2);
        fake.top = &screen;
        fake.save = answer;
        COnlineResponse response;
        response.extra = &screen;
        response.response = answer;
        response.result = (pick & 0x80) != 0 ? -21000 : 0;
        static const int32_t kOpcodes[] = {93, 91, 15, 21, 22, 94, 23, 64, 68, 70, 96, 77};
        response.opcode = kOpcodes[(pick & 0x7F) % 12];
        response.params = answer;
        screen.OnOnlineResponse(response);
        switch ((pick >> 4) & 0x7) {
            case 0:
                screen.OnMailboxResponse(response);
                screen.ShowMailbox();
                break;
            case 1:
                screen.OnGiftMessagesResponse(response);
                screen.PresentNextGift();
                screen.ClaimGift();
                screen.OnClaimAnswer(response);
                break;
            case 2:
                screen.OnAvatarResponse(response);
                break;
            case 3: {
                Json::Value save = answer;
                GS_Social::AddGiftToSave(save, "Cash", 0x7FFFFFFF, false);
                GS_Social::AddGiftToSave(save, "item12", 1, true);
                GS_Social::CommitGiftSave(save);
                break;
            }
            default:
                screen.OnCommand("facebook:1 |:| NA_Avatar_Icon_1.png", "AvatarEvent");
                screen.OnCommand("", "MoreFriendEvent");
                break;
        }
    }
    GS_Social::SetRequests(nullptr);
    GS_Social::SetWorld(nullptr);
    return 0;
}
