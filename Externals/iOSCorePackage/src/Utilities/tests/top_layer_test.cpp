// Overlay views ordered by z above the container's other subviews.
#include "Utilities/top_layer.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/view.h"

namespace {

using icp::TopLayer;

class TopLayerTest : public ::testing::Test {
protected:
    // The layer's state outlives a single test, while container_ dies with it. TearDown runs
    // before the fixture's members are destroyed, so the reset still reaches a live container.
    void TearDown() override { icp::testing::ResetTopLayer(); }

    // The container's subviews back to front, by name.
    std::string Order() const {
        // names_.at throws for a view that Make did not create, so a stray subview fails the test
        // instead of vanishing from the text.
        std::string text;
        for (platform::View* view : container_.Subviews())
            text += names_.at(view);
        return text;
    }
    platform::View* Make(const std::string& name) {
        auto view = std::make_unique<platform::View>();
        names_[view.get()] = name;
        // views_ may grow, but that moves only the unique_ptrs, so pointers handed out earlier
        // stay valid.
        views_.push_back(std::move(view));
        return views_.back().get();
    }

    platform::View container_;
    std::vector<std::unique_ptr<platform::View>> views_;
    std::map<const platform::View*, std::string> names_;
};

TEST_F(TopLayerTest, PresentedViewsStackByZAboveTheRest) {
    platform::View* game = Make("g");
    platform::View* a = Make("a");
    platform::View* b = Make("b");
    platform::View* c = Make("c");
    container_.AddSubview(a);
    container_.AddSubview(b);
    container_.AddSubview(c);
    container_.AddSubview(game);
    TopLayer::SetContainer(&container_);
    // Starting from "abcg", the three calls give "bcga", "cgba" and then "gbca".
    TopLayer::Present(a, 5);
    TopLayer::Present(b, 1);
    TopLayer::Present(c, 3);
    EXPECT_EQ(Order(), "gbca");
    // The tag is 1000 * 65536 + 5: the layer's mark in the upper part, z in the low 16 bits.
    EXPECT_EQ(a->Tag(), 65536005);

    // A view added later goes behind the layer at once.
    platform::View* late = Make("l");
    container_.AddSubview(late);
    EXPECT_EQ(Order(), "glbca");

    // A dismissed view keeps its place until the next refresh.
    TopLayer::Dismiss(c);
    // Refresh lifts only b and a now, which leaves c just behind them.
    EXPECT_EQ(c->Tag(), 0);
    EXPECT_EQ(Order(), "glcba");
}

TEST_F(TopLayerTest, EqualZKeepTheExchangeSortsOrder) {
    platform::View* p = Make("P");
    platform::View* q = Make("Q");
    platform::View* r = Make("R");
    for (platform::View* view : {p, q, r})
        container_.AddSubview(view);
    // Tags set directly start no refresh, so all three are in place before the one sort below.
    p->SetTag(icp::kTopLayerTagBase | 1);
    q->SetTag(icp::kTopLayerTagBase | 1);
    r->SetTag(icp::kTopLayerTagBase | 0);
    TopLayer::SetContainer(&container_);
    TopLayer::Refresh();
    // R (0) is swapped with P (1) across Q, giving R, Q, P. A stable sort would give "RPQ".
    EXPECT_EQ(Order(), "RQP");
}

TEST_F(TopLayerTest, OnlyTagsOfTheLayerCount) {
    platform::View* v = Make("v");
    platform::View* w = Make("w");
    container_.AddSubview(v);
    container_.AddSubview(w);
    TopLayer::SetContainer(&container_);
    TopLayer::Present(v, 65536);  // spills into the upper half: 1001
    EXPECT_FALSE(TopLayer::IsTopLayerView(*v));
    EXPECT_EQ(Order(), "vw");
    // 65535 is the largest z that fits the low 16 bits.
    TopLayer::Present(v, 65535);
    EXPECT_EQ(Order(), "wv");
}

TEST_F(TopLayerTest, TheContainersOwnHookStillRuns) {
    int calls = 0;
    // The hook has to be in place before SetContainer, which picks up the hook it finds at that
    // moment.
    container_.SetDidAddSubviewHook([&calls](platform::View&, platform::View&) { ++calls; });
    TopLayer::SetContainer(&container_);
    TopLayer::SetContainer(&container_);  // the same container: nothing
    platform::View* top = Make("t");
    platform::View* game = Make("g");
    container_.AddSubview(top);
    TopLayer::Present(top, 2);
    container_.AddSubview(game);
    // Two subviews were added, so two calls; bringing a view to the front is not counted as an
    // addition.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Order(), "gt");
    // Without a container nothing moves; the tag still changes.
    icp::testing::ResetTopLayer();
    platform::View* x = Make("x");
    TopLayer::Present(x, 1);
    EXPECT_EQ(x->Tag(), 65536001);
}

}  // namespace
