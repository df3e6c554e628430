// The in-game HUD state's command texts and the answers that come back to
// it, over a HUD movie with the widgets' root clips and the controls' clips.
// The input is lines; each line's first byte says what happens and the rest
// is its text: 'c' a movie command "command|argument", 'u' a frame, 'b' the
// Battery purchase's answer (code 0, -20004 or another by the text's
// length), 's' a social answer, 'y' the coin-shortage box's answer, 'p' a
// purchase prompt for the item named, 'f' the translated purchase format
// (outside text), 'm' the minimap pressed or released, 'r' the state resumed.
// The state must take any order of these, and any text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_state_log.h"
#include "hud_manager.h"
#include "hud_test_movie.h"
#include "ingame_hud_state.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "ui/script/host.h"

// Named: the folder's harnesses share one program and may share a batch.
namespace hudcommands {

std::vector<uint8_t> gHudMovie;

class FuzzMenu final : public CMenuBase {
public:
    explicit FuzzMenu(int32_t type) { SetScreenType(type); }
    bool IsType(int32_t type) const override { return type == GetScreenType(); }
    int32_t OnEnter() override { return 1; }
    void Update(int32_t) override {}
    void Render() override {}
};

struct FuzzWorld final : hud::IIngameHudStateWorld {
    void PlaySound(const char* name, bool firstFlag) override {
        fuzzstate::Call(std::string("sound ") + name + (firstFlag ? " 1" : " 0"));
    }
    CMenuBase* MakeMenu(const hud::SHudMenuRequest& request) override {
        fuzzstate::Call("menu " + std::to_string(request.request) + " " +
                        std::to_string(request.returnType) + " " + std::to_string(request.first) +
                        " " + std::to_string(request.second) + " " + std::to_string(request.third) +
                        " " + request.focusItem + " " + std::to_string(request.purchaseLocation));
        return new FuzzMenu(request.request == hud::kRequestShop ? 6 : 4);
    }
    void PanelCall(hud::EHudPanelCall call, int32_t number, const char* text) override {
        // The prompt's text must be a whole string.
        const std::string whole = text != nullptr ? text : "(none)";
        fuzzstate::Call("panel " + std::to_string(static_cast<int32_t>(call)) + " " +
                        std::to_string(number) + " " + whole);
    }
    int32_t FreePhotos() const override { return freePhotos; }
    void SetFreePhotos(int32_t count) override {
        fuzzstate::Call("free photos " + std::to_string(count));
        freePhotos = count;
    }
    int32_t PhotosLeft() const override { return freePhotos; }
    std::string SaveShot() override {
        fuzzstate::Call("save shot");
        return "shot.jpg";
    }
    bool ReadFile(const std::string& path, std::vector<uint8_t>& data) const override {
        fuzzstate::Call("read " + path);
        data.assign(path.size(), 1);
        return true;
    }
    bool IsLoggedIn() const override { return loggedIn; }
    int32_t SendPhotoShare(std::vector<uint8_t> photo) override {
        fuzzstate::Call("share " + std::to_string(photo.size()));
        return 0;
    }
    int32_t SendSocialLogIn() override {
        fuzzstate::Call("log in");
        return 0;
    }
    bool HasCapturedImage() const override { return true; }
    int32_t Coins() const override { return 100; }
    std::string Text(const char* section, const char* key) const override {
        return std::string(key) == "UI_AP_PotionPurchase" ? format : std::string(section) + key;
    }
    bool ItemTitle(const std::string& item, std::string& titleId) const override {
        titleId = item;
        return !item.empty();
    }
    std::vector<hud::SHudCatalogueItem> CatalogueItems() const override {
        return {{"Hyper_Potion", 1, 120, 80, true},
                {"Tarrow_gene", 1, 50, 0, false},
                {"Key", 0, 3, 0, false}};
    }

    int32_t freePhotos = 2;
    bool loggedIn = false;
    std::string format = "%s %s %s";
};

FuzzWorld gWorld;

CSwfMovie& HudMovie() {
    static CSwfMovie* movie = [] {
        kqtools::Bytes bytes;
        std::string error;
        kqtools::compileSwfSource(hudmovie::HudMovieSource(), ".", bytes, error);
        gHudMovie.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "hud.xxx" ? swf::openMemoryFile(gHudMovie) : nullptr;
            },
            nullptr);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        auto* loaded = new CSwfMovie();
        if (!loaded->Load("hud.swf")) {
            // Without its movie the screen would bind nothing and the
            // target would pass every input untried.
            std::fprintf(stderr, "%s: the HUD test movie does not load: %s\n", "fuzz_hud_commands",
                         error.c_str());
            std::abort();
        }
        hud::CIngameHudMenu::SetWorld(&gWorld);
        static CHudManager widgets;
        return loaded;
    }();
    return *movie;
}

}  // namespace hudcommands

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using hudcommands::gWorld;
    CSwfMovie& hudMovie = hudcommands::HudMovie();
    gWorld = hudcommands::FuzzWorld();
    auto* state = new hud::CIngameHudMenu(&hudMovie);
    CStateMachine& machine = CStateMachine::GetGlobal();
    machine.PushState(state);
    machine.Update(0);
    state->LoadCatalogue();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) {
            end = input.size();
        }
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        const std::string text = line.substr(1);
        switch (line[0]) {
            case 'c': {
                const size_t bar = text.find('|');
                const std::string command = text.substr(0, bar);
                const std::string argument = bar == std::string::npos ? "" : text.substr(bar + 1);
                state->OnCommand(command.c_str(), argument.c_str());
                break;
            }
            case 'u':
                // The machine's update: pushed menus enter, pause the HUD and
                // pop again at the next one.
                machine.Update(16);
                if (machine.GetCurrentState() != state) {
                    machine.PopState();
                    machine.Update(16);
                }
                break;
            case 'b':
                hud::CIngameHudMenu::OnBatteryBought(
                    text.empty() ? 0 : (text.size() == 1 ? -20004 : -9999), text.size() > 2);
                break;
            case 's': {
                hud::SHudSocialResult result;
                result.kind = text.size() % 2 == 0 ? hud::SHudSocialResult::LogIn
                                                   : hud::SHudSocialResult::PhotoShare;
                result.code = text.size() < 3 ? 0 : -40004;
                result.isFirst = text.find('F') != std::string::npos;
                result.isReward = text.find('R') != std::string::npos;
                result.isNeedReload = text.find('N') != std::string::npos;
                gWorld.loggedIn = !gWorld.loggedIn;
                hud::CIngameHudMenu::OnShareLogInAnswer(text.empty() ? 0 : 1);
                hud::CIngameHudMenu::OnSocialRequestDone(result);
                break;
            }
            case 'y':
                hud::CIngameHudMenu::OnCoinShortageAnswer(text.empty() ? 0 : 1);
                break;
            case 'p':
                state->PromptItemPurchase(text);
                break;
            case 'f':
                gWorld.format = text;
                break;
            case 'm':
                state->PressMiniMap(!text.empty());
                break;
            case 'r':
                state->OnPause();
                state->OnResume();
                break;
            default:
                break;
        }
    }
    if (fuzzstate::Enabled()) {
        std::string screen;
        fuzzstate::AppendStack(screen);
        fuzzstate::AppendMovie(screen, &hudMovie);
        fuzzstate::Write(data, size, screen);
    }
    CStateMachine::DestroyGlobal();
    return 0;
}
