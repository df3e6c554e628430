// Movie commands and localised printf texts from arbitrary bytes: the input
// is a command, a zero byte and its argument. The argument is also a
// translation used as a format (with an int, a text and a double given),
// and both go to a menu whose movie has the clip the numbers are written
// into, as "FScommand" events and as "transFormatNumber", and to the system
// popups (which the menu made) as a "MsgFSCommand" with both dialogs open.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kqf/event.h"
#include "menu_base.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_screen.h"
#include "swf_source.h"
#include "system_popups.h"
#include "text_format.h"
#include "ui/script/host.h"

namespace {

constexpr char kMovie[] = R"(<movie rate="10" width="960" height="640">
  <edit_text id="1" bounds="0 0 200 30" text="0"/>
  <sprite id="2" frames="1"><frame><place depth="1" id="1" name="coins"/></frame></sprite>
  <frame><place depth="1" id="2" name="igm"/></frame>
</movie>)";

std::vector<uint8_t> gMovie;

struct FuzzMenu : CMenuBase {
    FuzzMenu() {
        auto* screen = new CSwfScreen(this);
        SetScreen(screen);
        screen->CreateMovie();
        screen->GetMovie()->Load("menu.swf");
    }
    bool IsType(int32_t type) const override { return type == 2; }
    bool OnFirstUpdate() override { return false; }
};

FuzzMenu& Menu() {
    static FuzzMenu* menu = [] {
        kqtools::Bytes bytes;
        std::string error;
        kqtools::compileSwfSource(kMovie, ".", bytes, error);
        gMovie.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "menu.xxx" ? swf::openMemoryFile(gMovie) : nullptr;
            },
            nullptr);
        static kqf::EventManager events;
        CMenuBase::SetEventManager(&events);
        CMenuBase::SetStoreStateReporter([](int32_t, int32_t, bool) {});
        return new FuzzMenu();
    }();
    return *menu;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string command = input.substr(0, zero);
    const std::string argument = zero == std::string::npos ? "" : input.substr(zero + 1);
    // The argument up to its first zero byte, as a C text would end.
    const std::string text = argument.substr(0, argument.find('\0'));

    char out[64];
    FormatLocalisedText(out, sizeof(out), text.c_str(), "dsf", 1234567, "name", 2.5);
    FormatLocalisedText(out, sizeof(out), text.c_str(), "", 0);

    FuzzMenu& menu = Menu();
    FSCommandEvent event = FSCommandEvent::Make(command.c_str(), text.c_str());
    menu.OnEvent(event);
    menu.OnCommand("transFormatNumber", text.c_str());
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        const auto answered = [](int32_t, void*) {};
        popups->ShowConfirmBox("?", CSystemPopupManager::ButtonsYesNoLater, answered, nullptr);
        popups->ShowSystemConfirm("?", CSystemPopupManager::ButtonsOk, answered, nullptr);
        popups->OnCommand(command.c_str(), zero == std::string::npos ? nullptr : text.c_str());
    }
    return 0;
}
