// The movies of the loading screens and of the main menu. The loading
// movie's holder only picks its file; the main menu's also keeps the two
// countdowns of its "Events" area (the time until the current events end,
// the time left of a shop sale), shown as days, hours, minutes and seconds
// and rewritten when the whole second changes. Owned by their menus; main
// thread only.
#pragma once

#include <cstdint>

#include "swf_screen.h"
#include "ui/script/character_handle.h"

// "<device class>_Loading.swf", for the boot and the level loading.
class CLoadingSwfScreen : public CSwfScreen {
public:
    using CSwfScreen::CSwfScreen;
    void Load() override;
};

// The mission results' movie, "<device class>_Result.swf", for the results
// menu of either kind (0 or 1).
class CResultScreen : public CSwfScreen {
public:
    CResultScreen(CMenuBase* owner, int32_t kind) : CSwfScreen(owner), mKind(kind) {}
    void Load() override { mLoaded = LoadMovie("%s_Result.swf"); }
    bool IsLoaded() const { return mLoaded; }
    int32_t GetKind() const { return mKind; }

private:
    int32_t mKind;
    bool mLoaded = false;
};

class CMainMenuScreen : public CSwfScreen {
public:
    static constexpr const char* kNoCountdown = "--:--:--:--";
    // The shop label's "y" while a sale runs and otherwise.
    static constexpr float kShopLabelSaleY = -21.0f;
    static constexpr float kShopLabelPlainY = -9.0f;

    using CSwfScreen::CSwfScreen;
    // "<device class>_MainMenu.swf", its clips bound and its first texts.
    void Load() override;
    void Update(int32_t deltaMs) override;

    // Seconds until the events end, or of the sale; 0 or less: none.
    void SetEventsCountdown(int32_t seconds);
    void SetSaleCountdown(int32_t seconds);
    // "DD:HH:MM:SS", each part at least two digits.
    static void FormatCountdown(int32_t seconds, swf::CharacterHandle& text);
    static void FormatCountdownText(int32_t seconds, char* out, size_t size);
    static void PlaceShopLabel(swf::CharacterHandle& label, bool saleRunning);

    int32_t EventsCountdownMs() const { return mEventsMs; }
    int32_t SaleCountdownMs() const { return mSaleMs; }

private:
    int32_t mEventsMs = 0;
    int32_t mEventsShown = 0;
    int32_t mSaleMs = 0;
    int32_t mSaleShown = 0;
    swf::CharacterHandle mSaleText;
    swf::CharacterHandle mEventsText;
    swf::CharacterHandle mEventsLabel;
    swf::CharacterHandle mShopLabel;
};
