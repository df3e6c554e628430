// The two healing vials of the HUD (widgets 73 and 65): each shows how many
// of its potion the player owns and drinks one when tapped, or offers to
// buy one when none is left and drinks it once the purchase arrives. The
// HUD manager owns them; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hud_widget.h"

class CTouchButton;

class CHudItemVialWidget : public CHudWidget {
public:
    // Health at or above this counts as full: nothing is drunk.
    static constexpr float kFullHealth = 0.99f;

    // `index` is the widget's row (73 "RedVial_1" with "Tarrow_gene", 65
    // "RedVial" with "Tarrow_Serum"), through which a late server answer
    // finds the widget again.
    explicit CHudItemVialWidget(int32_t index);
    ~CHudItemVialWidget() override;

    void Init() override;
    void OnShow() override;
    void OnHide() override;
    void Update(int32_t ms) override;
    bool OnTouch(const kqf::CoreEvent& event) override;

    void Refresh();
    void Use();
    // The server's answer to the use request; `user` carries the row.
    static void OnUseResult(int32_t result, const std::string& item, int32_t amount, void* user);

    const std::string& GetItem() const { return mItem; }
    bool IsUseAfterPurchase() const { return mUseAfterPurchase; }
    CTouchButton* Button() { return mButton.get(); }

private:
    std::string Path(const char* child) const { return mRoot + child; }

    int32_t mIndex;
    std::string mRoot;
    std::string mItem;
    int32_t mIconFrame;
    swf::CharacterHandle mCount;
    swf::CharacterHandle mBuyIcon;
    swf::CharacterHandle mDrink;
    std::unique_ptr<CTouchButton> mButton;
    bool mUseAfterPurchase = false;
};
