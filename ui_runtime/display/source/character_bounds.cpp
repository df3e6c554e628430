// Bounds of display objects in two dimensions and through the perspective
// of 3D placement, and stage points taken into a character's own space.
#include <cmath>

#include "ui/display/character.h"
#include "ui/display/display_object_container.h"
#include "ui/display/root.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

Root* currentRoot(Character* character) {
    PlayerContext* context = character->context();
    return context != nullptr ? context->getRoot() : nullptr;
}

bool placedIn3D(const Character* character) {
    const TransformRecord* record = character->transformRecord();
    return record != nullptr && record->has3D != 0;
}

// The 2D box of a 3D box's eight corners projected by the root; the empty
// rectangle without a root.
Rect projectBox(Root* root, const Box3& box) {
    Rect out{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
    if (root == nullptr) {
        return out;
    }
    for (int corner = 0; corner < 8; ++corner) {
        const Point p = root->projectPoint((corner & 1) ? box.max[0] : box.min[0],
                                           (corner & 2) ? box.max[1] : box.min[1],
                                           (corner & 4) ? box.max[2] : box.min[2]);
        out.xMin = std::min(out.xMin, p.x);
        out.xMax = std::max(out.xMax, p.x);
        out.yMin = std::min(out.yMin, p.y);
        out.yMax = std::max(out.yMax, p.y);
    }
    return out;
}

Matrix4 rotationAbout(int axis, float degrees) {
    const double r = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const float c = static_cast<float>(std::cos(r));
    const float s = static_cast<float>(std::sin(r));
    Matrix4 m;
    if (axis == 0) {
        m.m[5] = c;
        m.m[6] = -s;
        m.m[9] = s;
        m.m[10] = c;
    } else {
        m.m[0] = c;
        m.m[2] = s;
        m.m[8] = -s;
        m.m[10] = c;
    }
    return m;
}

// Every ancestor learns it holds an object in 3D mode; the objects between
// `from` and its nearest ancestor in 3D mode switch to 3D as well, so that
// the ancestor's 3D chain runs through them. Without such an ancestor the
// walk ends at the root and nothing else switches.
void markAncestorsFor3D(Character* from) {
    SwfArray<Character*> between;
    for (Character* c = from->parent(); c != nullptr; c = c->parent()) {
        c->has3DDescendants = 1;
        if (c->in3D()) {
            for (Character* b : between) {
                b->ensureTransformRecord()->has3D = 1;
            }
            return;
        }
        between.push_back(c);
    }
}

}  // namespace

void Box3::grow(float x, float y, float z) {
    const float p[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
    }
}

Rect Character::getBoundsWithPerspective() {
    if (!placedIn3D(this)) {
        return getBounds();
    }
    Box3 box;
    addBounds3D(Matrix4(), box);
    if (box.empty()) {
        return Rect{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
    }
    return projectBox(currentRoot(this), box);
}

void Character::addBounds3D(const Matrix4& m, Box3& box) {
    const ColorTransform& c = colorTransform();
    if (c.aMul == 0 && c.aAdd == 0) {
        return;
    }
    // Only kinds that replace this operation carry a 3D transform of their
    // own, so the base takes the plain 2D box (and never recurses through
    // getBoundsWithPerspective).
    const Rect r = getBounds();
    if (r.empty()) {
        return;
    }
    const float xs[2] = {r.xMin, r.xMax};
    const float ys[2] = {r.yMin, r.yMax};
    for (float x : xs) {
        for (float y : ys) {
            const float* a = m.m;
            box.grow(
                finiteOrZero(static_cast<double>(a[0]) * x + static_cast<double>(a[1]) * y + a[3]),
                finiteOrZero(static_cast<double>(a[4]) * x + static_cast<double>(a[5]) * y + a[7]),
                finiteOrZero(static_cast<double>(a[8]) * x + static_cast<double>(a[9]) * y +
                             a[11]));
        }
    }
}

Matrix4 Character::getLocalMatrix3D() const {
    Matrix4 planar = Matrix4::fromMatrix(matrix());
    if (!placedIn3D(this)) {
        return planar;
    }
    const TransformRecord* record = transformRecord();
    // Rotations turn the clip about its own registration point, then the
    // placement moves it: translation (x, y, z) · Rx · Ry · the 2D linear part.
    Matrix4 linear = planar;
    linear.m[3] = 0;
    linear.m[7] = 0;
    linear.m[10] = record->scale;
    Matrix4 place;
    place.m[3] = planar.m[3];
    place.m[7] = planar.m[7];
    place.m[11] = record->z;
    return place * rotationAbout(0, record->xRotation) * rotationAbout(1, record->yRotation) *
           linear;
}

void Character::enable3D() {
    TransformRecord* record = ensureTransformRecord();
    if (record->has3D != 0) {
        return;
    }
    record->has3D = 1;
    markAncestorsFor3D(this);
    if (has3DDescendants != 0) {
        refresh3DDescendants();
    }
}

void Character::refresh3DDescendants() {
    // Iterative over an explicit list: deep trees do not deepen the stack.
    // Each container below in 3D mode walks up again, which switches the
    // objects between it and its nearest 3D ancestor; the list then visits
    // its own children, so no nested refresh is needed.
    SwfArray<Character*> pending;
    pending.push_back(this);
    for (int32_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]->is(DisplayObjectContainer::kClassId)) {
            continue;
        }
        const DisplayObjectContainer* container = static_cast<DisplayObjectContainer*>(pending[i]);
        for (Character* child : container->displayList()) {
            if (child == nullptr || !child->is(DisplayObjectContainer::kClassId)) {
                continue;
            }
            if (child->in3D()) {
                markAncestorsFor3D(child);
            }
            pending.push_back(child);
        }
    }
}

Matrix4 Character::getConcatenated3DMatrix() {
    SwfArray<Character*> chain;
    for (Character* c = this; c != nullptr; c = c->parent()) {
        chain.push_back(c);
    }
    Matrix4 m;
    for (int32_t i = chain.size() - 1; i >= 0; --i) {
        m = m * chain[i]->getLocalMatrix3D();
    }
    return m;
}

Rect Character::getProjectedBounds() {
    Matrix4 world;
    if (Character* p = parent()) {
        // The parent's concatenated 3D world matrix, top ancestor first.
        SwfArray<Character*> chain;
        for (Character* c = p; c != nullptr; c = c->parent()) {
            chain.push_back(c);
        }
        for (int32_t i = chain.size() - 1; i >= 0; --i) {
            world = world * chain[i]->getLocalMatrix3D();
        }
    }
    Box3 box;
    addBounds3D(world, box);
    return projectBox(currentRoot(this), box);
}

void Character::globalToLocal(Point& point) {
    bool any3D = false;
    SwfArray<Character*> chain;
    for (Character* c = this; c != nullptr; c = c->parent()) {
        chain.push_back(c);
        any3D = any3D || placedIn3D(c);
    }
    Root* root = currentRoot(this);
    if (!any3D || root == nullptr) {
        // Matrix::inverse of a matrix that cannot be inverted is the plain
        // translation back.
        point = getWorldMatrix().inverse().transform(point.x, point.y);
        return;
    }
    const float halfW = static_cast<float>(root->getMovieWidth() / 2);
    const float halfH = static_cast<float>(root->getMovieHeight() / 2);
    const double f = root->focalLength();
    Matrix4 m;
    m.m[3] = -halfW;
    m.m[7] = -halfH;
    for (int32_t i = chain.size() - 1; i >= 0; --i) {
        m = m * chain[i]->getLocalMatrix3D();
    }
    Vector3 n{m.m[2], m.m[6], m.m[10]};
    n.normalize();
    const double o[3] = {m.m[3], m.m[7], m.m[11]};
    const double r[3] = {static_cast<double>(point.x) - halfW, static_cast<double>(point.y) - halfH,
                         f};
    const double j = r[0] * n.x + r[1] * n.y + r[2] * n.z;
    // A viewing ray parallel to the plane never meets it: the point is
    // left where it is rather than sent to infinity.
    if (!(std::fabs(j) > 1e-9)) {
        return;
    }
    const double t = (o[0] * n.x + o[1] * n.y + o[2] * n.z + f * n.z) / j;
    const double on[3] = {t * r[0], t * r[1], t * f - f};
    const Matrix4 inverse = m.inverse();
    const float* a = inverse.m;
    point.x = finiteOrZero(a[0] * on[0] + a[1] * on[1] + a[2] * on[2] + a[3]);
    point.y = finiteOrZero(a[4] * on[0] + a[5] * on[1] + a[6] * on[2] + a[7]);
}

Point Character::pointerInLocalSpace() {
    int32_t x = 0, y = 0, buttons = 0;
    getMouseState(x, y, buttons);
    Point p{static_cast<float>(x), static_cast<float>(y)};
    for (Character* c = this; c != nullptr; c = c->parent()) {
        const TransformRecord* record = c->transformRecord();
        if (record != nullptr && record->surface != nullptr) {
            if (Root* root = currentRoot(this)) {
                const Point mapped =
                    root->mapPointerThroughSurface(*static_cast<Surface3D*>(record->surface));
                p = Point{std::trunc(mapped.x), std::trunc(mapped.y)};
            }
            break;
        }
    }
    globalToLocal(p);
    return p;
}

}  // namespace swf
