// Pointer picking and the point test of display-object containers. The
// game's movies mark touchable elements by name: a clip named "btn..." is
// a button as a whole, and a child named "hitzone" is a touch area that
// hides what lies beneath it in the same container.
#include <cmath>
#include <cstring>

#include "ui/display/display_object_container.h"
#include "ui/display/root.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Hits of one container's children; most containers have few children,
// so the list starts in an inline buffer.
class HitList {
public:
    HitList() = default;
    HitList(const HitList&) = delete;
    HitList& operator=(const HitList&) = delete;

    void push(Character* c) {
        if (count_ < kInline) {
            inline_[count_++] = c;
            return;
        }
        if (count_ == kInline) {
            for (Character* k : inline_) {
                more_.push_back(k);
            }
        }
        more_.push_back(c);
        ++count_;
    }
    int32_t size() const { return count_; }
    Character* operator[](int32_t i) const { return count_ <= kInline ? inline_[i] : more_[i]; }

private:
    // Kept small: the pick recurses once per level of the tree, on the
    // update thread's 64 KiB in update mode 3.
    static constexpr int32_t kInline = 4;
    Character* inline_[kInline] = {};
    SwfArray<Character*> more_;
    int32_t count_ = 0;
};

bool namedButton(const Character* c) {
    return std::strncmp(c->name().c_str(), "btn", 3) == 0;
}

bool namedHitZone(const Character* c) {
    return std::strcmp(c->name().c_str(), "hitzone") == 0;
}

Root* rootOf(Character* c) {
    PlayerContext* context = c->context();
    return context != nullptr ? context->getRoot() : nullptr;
}

// The local point of a container in 3D mode: the ray meets the plane the
// container's full matrix puts its z = 0 on. The full matrix stays pushed
// (with the container as owner) while its children are picked. Not inlined:
// its matrices would sit in every level of the recursive pick.
[[gnu::noinline]] Point localPointIn3D(DisplayObjectContainer* self, Root* root,
                                       const PickRay& ray) {
    Matrix4 full;
    const int32_t top = root->pickMatrices.size() - 1;
    if (top >= 0) {
        full = root->pickMatrices[top];
    }
    if (top < 0 || root->pickOwners[top] == nullptr) {
        if (Character* p = self->parent()) {
            full = full * Matrix4::fromMatrix(p->getWorldMatrix());
        }
    }
    full = full * self->getLocalMatrix3D();
    root->pickMatrices.push_back(full);
    root->pickOwners.push_back(self);

    Vector3 n{full.m[2], full.m[6], full.m[10]};
    n.normalize();
    const double p[3] = {full.m[3], full.m[7], full.m[11]};
    const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const double d[3] = {double{ray.end.x} - o[0], double{ray.end.y} - o[1],
                         double{ray.end.z} - o[2]};
    const double nd = n.x * d[0] + n.y * d[1] + n.z * d[2];
    double hit[3] = {0, 0, 0};
    // A ray parallel to the plane never meets it: the origin stands in.
    if (nd != 0) {
        const double t =
            ((n.x * p[0] + n.y * p[1] + n.z * p[2]) - (n.x * o[0] + n.y * o[1] + n.z * o[2])) / nd;
        for (int i = 0; i < 3; ++i) {
            hit[i] = o[i] + t * d[i];
        }
    }
    Matrix4 inverse;
    if (!full.getInverse(inverse)) {
        return Point{finiteOrZero(hit[0]), finiteOrZero(hit[1])};
    }
    const float* a = inverse.m;
    return Point{finiteOrZero(a[0] * hit[0] + a[1] * hit[1] + a[2] * hit[2] + a[3]),
                 finiteOrZero(a[4] * hit[0] + a[5] * hit[1] + a[6] * hit[2] + a[7])};
}

}  // namespace

Character* DisplayObjectContainer::findMouseEntity(const PickRay& ray, float x, float y) {
    if (!visible) {
        return nullptr;
    }
    if (walkStackRunsLow()) {
        static bool said = false;
        if (!said) {
            said = true;
            logError("error: a display tree is picked no deeper: the thread's stack runs low\n");
        }
        return nullptr;
    }
    RefPtr<Character> keep(this);
    Root* root = nullptr;
    Point local;
    if (in3D() && (root = rootOf(this)) != nullptr) {
        local = localPointIn3D(this, root, ray);
    } else {
        root = nullptr;
        local = matrix().inverse().transform(x, y);
    }

    HitList hits;
    bool inMaskRange = false;
    bool eligible = true;
    uint16_t maskEnd = 0;
    // Picks run no script, so the list cannot change under the walk.
    for (Character* child : displayList_.children()) {
        if (child == nullptr || !child->visible) {
            continue;
        }
        if (inMaskRange && child->depth() > maskEnd) {
            inMaskRange = false;
            eligible = true;
        }
        Character* hit = child->findMouseEntity(ray, local.x, local.y);
        if (hit != nullptr && namedButton(child)) {
            hit = child;
        }
        if (child->clipDepth != 0) {
            inMaskRange = true;
            maskEnd = child->clipDepth;
            eligible = hit != nullptr;
            continue;
        }
        if (hit != nullptr && eligible) {
            hits.push(hit);
        }
    }
    if (root != nullptr) {
        root->pickMatrices.pop_back();
        root->pickOwners.pop_back();
    }

    Character* chosen = nullptr;
    Character* fallback = nullptr;
    for (int32_t i = hits.size() - 1; i >= 0; --i) {
        Character* h = hits[i];
        fallback = h;
        if (h->canHandleMouse()) {
            chosen = h;
            break;
        }
        if (namedHitZone(h)) {
            break;
        }
    }

    PlayerContext* context = this->context();
    const bool as3 = context != nullptr && context->isAs3 != 0;
    if (as3 && hits.size() > 0 && mouseChildren == 0) {
        return this;
    }
    if (as3 && chosen != nullptr) {
        return chosen;
    }
    if (hits.size() == 0) {
        return nullptr;
    }
    if (canHandleMouse()) {
        return this;
    }
    return chosen != nullptr ? chosen : fallback;
}

bool DisplayObjectContainer::hitTestPoint(bool shapeFlag, float x, float y) {
    if (shapeFlag) {
        if (!visible) {
            return false;
        }
        const Point local = matrix().inverse().transform(x, y);
        for (Character* child : displayList_.children()) {
            if (child != nullptr && child->visible && child->hitTestPoint(true, local.x, local.y)) {
                return true;
            }
        }
        return false;
    }
    Rect r = getBoundsWithPerspective();
    if (Character* p = parent()) {
        if (!r.empty()) {
            r = p->getWorldMatrix().transform(r);
        }
    }
    return r.xMin <= x && x <= r.xMax && r.yMin <= y && y <= r.yMax;
}

}  // namespace swf
