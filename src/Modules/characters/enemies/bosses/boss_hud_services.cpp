// The installed boss HUD and enemy creators.
#include "bosses/boss_hud.h"

namespace {

// Where no HUD draws the boss's widgets their calls are dropped and the
// save bar is never shown.
class CNoBossHud final : public IBossHud {
public:
    void SetBossBarStyle(int32_t) override {}
    void SetBossBarPercent(int32_t) override {}
    void ShowBossWidget(bool) override {}
    void ShowSwipeWidget(int32_t, bool) override {}
    void ShowSaveBar(int32_t) override {}
    void HideSaveBar() override {}
    bool IsSaveBarShown() const override { return false; }
};

CNoBossHud gNoHud;
IBossHud* gInstalledHud = nullptr;
IEnemyCreators* gCreators = nullptr;

}  // namespace

IBossHud& BossHud() {
    return gInstalledHud != nullptr ? *gInstalledHud : gNoHud;
}

void SetBossHud(IBossHud* hud) {
    gInstalledHud = hud;
}

IEnemyCreators* EnemyCreators() {
    return gCreators;
}

void SetEnemyCreators(IEnemyCreators* creators) {
    gCreators = creators;
}
