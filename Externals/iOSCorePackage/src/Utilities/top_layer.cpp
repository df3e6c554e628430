/*
 * Keeps marked subviews of one container in front of its other subviews, ordered by z. A view's
 * tag carries both the mark and z, so Present and Dismiss only change the tag and call Refresh,
 * which rebuilds the order from the container. SetContainer installs a hook that refreshes after
 * each added subview, and a single process-wide state holds the container and the hook it
 * replaced.
 */
#include "Utilities/top_layer.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/view.h"

namespace icp {
namespace {

struct TopLayerState {
    platform::View* container = nullptr;
    platform::View::SubviewHook previous;
    // Tells our hook from any other: a hook holding this marker is ours.
    std::shared_ptr<int> marker = std::make_shared<int>(0);
};

TopLayerState& Layer() {
    // Never freed, so a hook called late during shutdown still finds the state.
    static auto* state = new TopLayerState();
    return *state;
}

struct LayerHook {
    std::shared_ptr<int> marker;
    void operator()(platform::View& receiver, platform::View& subview) const {
        TopLayerState& state = Layer();
        // The replaced hook runs first, so the refresh also sees what it changed.
        if (state.previous)
            state.previous(receiver, subview);
        if (&receiver == state.container)
            TopLayer::Refresh();
    }
};

bool IsLayerHook(const platform::View::SubviewHook& hook) {
    const LayerHook* ours = hook.target<LayerHook>();
    return ours && ours->marker == Layer().marker;
}

int64_t ZOf(const platform::View& view) {
    return view.Tag() & 0xFFFF;
}

}  // namespace

bool TopLayer::IsTopLayerView(const platform::View& view) {
    // True for tags from 65536000 to 65601535, whatever z is in the low bits.
    return view.Tag() / 65536 == 1000;
}

void TopLayer::SetContainer(platform::View* view) {
    TopLayerState& state = Layer();
    if (!view || view == state.container)
        return;
    state.container = view;
    // Saving our own hook as the previous one would make it call itself without end.
    if (!IsLayerHook(view->DidAddSubviewHook())) {
        state.previous = view->DidAddSubviewHook();
    }
    view->SetDidAddSubviewHook(LayerHook{state.marker});
}

void TopLayer::Present(platform::View* view, int32_t z) {
    if (!view)
        return;
    // z should lie within 0 to 65535, as other values alter the upper bits; -1 sets them all, and
    // the view no longer counts as a member.
    view->SetTag(static_cast<int64_t>(z) | kTopLayerTagBase);
    Refresh();
}

void TopLayer::Dismiss(platform::View* view) {
    if (!view)
        return;
    view->SetTag(0);
    Refresh();
}

void TopLayer::Refresh() {
    platform::View* container = Layer().container;
    if (!container)
        return;
    // Collected first, because moving views to the front reorders the list being read.
    std::vector<platform::View*> members;
    for (platform::View* subview : container->Subviews()) {
        if (IsTopLayerView(*subview))
            members.push_back(subview);
    }
    // An exchange sort, not a stable one: views of equal z come out in the
    // order the exchanges leave them, which the presenters have seen all along.
    for (size_t i = 0; i + 1 < members.size(); ++i) {
        for (size_t j = i + 1; j < members.size(); ++j) {
            if (ZOf(*members[j]) < ZOf(*members[i]))
                std::swap(members[i], members[j]);
        }
    }
    // Lowest z goes first, so the highest is moved last and ends in front.
    for (platform::View* member : members)
        container->BringSubviewToFront(member);
}

namespace testing {
void ResetTopLayer() {
    TopLayerState& state = Layer();
    // The container must still exist here, as it gets its earlier hook back.
    if (state.container)
        state.container->SetDidAddSubviewHook(std::move(state.previous));
    state.container = nullptr;
    state.previous = nullptr;
}
}  // namespace testing

}  // namespace icp
