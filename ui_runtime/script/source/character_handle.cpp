/*
 * Lets C++ code refer to a character on the display list without keeping it alive. The handle
 * pairs a bare pointer with a counted proxy, whose alive flag tells whether the pointer may still
 * be followed, and can also carry a path for finding a replacement. The accessors go through
 * getCharacter(), which checks the proxy and may repeat the path search, so one handle can stand
 * for different characters over time. When nothing is found, or the character is of the wrong
 * kind, setters do nothing and getters return an empty or default value.
 */
#include "ui/script/character_handle.h"

#include <cmath>

#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/function_call.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/edit_text.h"

namespace swf {

namespace {

sprite* asSprite(Character* c) {
    return (c != nullptr && c->is(2)) ? static_cast<sprite*>(c) : nullptr;
}

EditTextCharacter* asText(Character* c) {
    return (c != nullptr && c->is(36)) ? static_cast<EditTextCharacter*>(c) : nullptr;
}

// x scale (negated for a mirrored matrix), y scale and rotation of a matrix,
// as the handle's setters read them.
void decompose(const Matrix& m, double& xScale, double& yScale, double& rotation) {
    const double a = m.m00, b = m.m01, c = m.m10, d = m.m11;
    const double det = a * d - b * c;
    xScale = std::sqrt(a * a + b * b);
    // A flip on either axis is booked on the x scale, so yScale is not negative. A matrix with m00
    // = 2 and m11 = -3 and no other terms comes out as x scale -2, y scale 3 and a rotation of
    // half a turn, which describes the same transform.
    if (det < 0) {
        xScale = -xScale;
    }
    yScale = std::sqrt(d * d + c * c);
    rotation = std::atan2(c, det < 0 ? -a : a);
}

}  // namespace

CharacterHandle::CharacterHandle(Character* character) {
    setCharacter(character);
}

CharacterHandle::CharacterHandle(const CharacterHandle& other)
    : keepPath(other.keepPath),
      player_(other.player_),
      proxy_(other.proxy_),
      character_(other.character_),
      path_(other.path_) {
    // The copy shares the proxy and needs its own count on it, since each handle gives one back in
    // release(). The source is copied as it stands, without checking whether its character is
    // alive.
    if (proxy_) {
        proxy_->addRef();
    }
}

CharacterHandle& CharacterHandle::operator=(const CharacterHandle& other) {
    if (this == &other) {
        return *this;
    }
    player_ = other.player_;
    // Resolving may change the source's cached pointer and proxy, although the caller sees it as
    // const.
    CharacterHandle& source = const_cast<CharacterHandle&>(other);
    Character* resolved = source.getCharacter();
    release();
    if (resolved) {
        hold(resolved);
    }
    // The path comes along even when the source resolved to nothing, so this handle can still find
    // the character later. keepPath is not assigned: it keeps the value this handle had.
    path_ = other.path_;
    return *this;
}

CharacterHandle::~CharacterHandle() {
    release();
}

// Gives up the proxy and the pointer but leaves player_ and path_ alone, because getCharacter()
// needs both to search again.
void CharacterHandle::release() {
    if (proxy_) {
        proxy_->release();
    }
    proxy_ = nullptr;
    character_ = nullptr;
}

// Needs a non-null character. The count on the proxy changes only when the proxy does, so holding
// the same character again doesn't add a second count that release() would not give back.
void CharacterHandle::hold(Character* character) {
    WeakProxy* proxy = character->getWeakProxy();
    if (proxy != proxy_) {
        release();
        proxy_ = proxy;
        proxy_->addRef();
    }
    character_ = character;
}

void CharacterHandle::setCharacter(Character* character) {
    // A dead pointer has to go before the comparison below: a new character may have been
    // allocated at the same address and would be mistaken for the one already held.
    if (character_ && !proxy_->alive) {
        release();
    }
    if (character == character_) {
        return;
    }
    if (character) {
        PlayerContext* context = character->context();
        player_ = context ? context->player() : nullptr;
        hold(character);
        // The path is taken once, at this moment. Setting the same live character again returns
        // above and doesn't refresh it.
        path_ = keepPath ? character->getPath() : SwfString();
    } else {
        // Setting null forgets the player and the path too, so unlike after release() the handle
        // can't find its way back to a character.
        player_.reset();
        release();
        path_ = SwfString();
    }
}

// Decides whether the cached character still stands in its place. A dead one is dropped and
// searched for; a live one with a depth other than 0 is used as it is. At depth 0 it is searched
// for if it still has a parent, or if it has no parent link and its id isn't -1.
Character* CharacterHandle::getCharacter() {
    bool refind = false;
    if (character_ && !proxy_->alive) {
        release();
        refind = true;
    } else if (character_ && character_->depth() != 0) {
        refind = false;
    } else if (character_) {
        if (character_->hasParentLink()) {
            if (character_->parent() != nullptr) {
                refind = true;
            }
            // parent() dropped a dead link on the spot.
        }
        // The link is tested again because the parent() call above may just have cleared it.
        if (!refind && !character_->hasParentLink()) {
            refind = character_->id() != -1;
        }
    } else {
        refind = true;
    }
    // Without a path there is nothing to search by: a dead character then yields null, while a
    // live one at depth 0 is still returned.
    if (refind && !path_.empty()) {
        Player* player = player_.get();
        Character* found = player ? player->findCharacter(path_.c_str(), nullptr) : nullptr;
        if (found) {
            hold(found);
        } else {
            // A failed search drops the cached character but keeps the path, so the next call
            // searches again and succeeds once a character exists there.
            release();
        }
    }
    if (character_ == nullptr) {
        return nullptr;
    }
    if (!proxy_->alive) {
        release();
        return nullptr;
    }
    return character_;
}

const SwfString& CharacterHandle::getName() {
    Character* c = getCharacter();
    return c ? c->name() : sharedEmptyString();
}

CharacterHandle CharacterHandle::getParent() {
    Character* c = getCharacter();
    return CharacterHandle(c ? c->parent() : nullptr);
}

void CharacterHandle::getChildren(SwfArray<CharacterHandle>& out) {
    // The list is emptied first, so a character that is no sprite gives an empty list rather than
    // the caller's old entries.
    out.resize(0);
    if (sprite* s = asSprite(getCharacter())) {
        for (Character* child : s->displayList()) {
            out.push_back(CharacterHandle(child));
        }
    }
}

void CharacterHandle::setMember(const SwfString& name, const ASValue& value) {
    if (Character* c = getCharacter()) {
        c->setMember(c->getTraitNameId(name), name, value);
    }
}

ASValue CharacterHandle::getMember(const SwfString& name) {
    ASValue out;
    if (Character* c = getCharacter()) {
        c->getMember(c->getTraitNameId(name), name, out);
    }
    return out;
}

ASValue CharacterHandle::invokeMethod(const SwfString& name, const ASValue* args, int32_t count) {
    Character* c = getCharacter();
    // callMethod runs in the environment of the sprite itself or, for any other character, of its
    // parent sprite; without such a parent the result is a default ASValue.
    return c ? c->callMethod(name, args, count) : ASValue();
}

void CharacterHandle::loadMovie(const char* path) {
    Character* c = getCharacter();
    if (c == nullptr) {
        return;
    }
    // The environment is a temporary one that ends with this function; the character is both its
    // target and the place the file is loaded into.
    ASEnvironment environment(c->context());
    environment.setTarget(c);
    ASValue target;
    target.setObject(c);
    environment.loadFile(path, target);
}

void CharacterHandle::play() {
    if (sprite* s = asSprite(getCharacter())) {
        // Play state 0 means playing and 1 stopped; advanceSprite steps the timeline only at 0.
        s->setPlayState(0);
    }
}

void CharacterHandle::stop() {
    if (sprite* s = asSprite(getCharacter())) {
        s->setPlayState(1);
    }
}

bool CharacterHandle::gotoAndPlay(const char* label) {
    sprite* s = asSprite(getCharacter());
    // An unknown label returns before the play state is touched, so a failed jump neither starts
    // nor stops the clip. A null label is looked up as an empty one.
    if (s == nullptr || !s->gotoLabel(SwfString(label ? label : ""))) {
        return false;
    }
    s->setPlayState(0);
    return true;
}

bool CharacterHandle::gotoAndStop(const char* label) {
    sprite* s = asSprite(getCharacter());
    if (s == nullptr || !s->gotoLabel(SwfString(label ? label : ""))) {
        return false;
    }
    s->setPlayState(1);
    return true;
}

void CharacterHandle::gotoAndPlay(int32_t frame) {
    if (sprite* s = asSprite(getCharacter())) {
        // The play state is set after the jump so that it has the last word over whatever state
        // the jump leaves.
        s->gotoFrame(frame);
        s->setPlayState(0);
    }
}

void CharacterHandle::gotoAndStop(int32_t frame) {
    if (sprite* s = asSprite(getCharacter())) {
        s->gotoFrame(frame);
        s->setPlayState(1);
    }
}

int32_t CharacterHandle::getFrameOfLabel(const char* label) {
    sprite* s = asSprite(getCharacter());
    return s ? s->getFrameOfLabel(SwfString(label ? label : "")) : -1;
}

int32_t CharacterHandle::getFrameCount() {
    sprite* s = asSprite(getCharacter());
    return s ? s->getFrameCount() : 0;
}

int32_t CharacterHandle::getCurrentFrame() {
    sprite* s = asSprite(getCharacter());
    return s ? s->getCurrentFrame() : 0;
}

bool CharacterHandle::isPlaying() {
    sprite* s = asSprite(getCharacter());
    return s != nullptr && s->getPlayState() == 0;
}

void CharacterHandle::setEnabled(int32_t value) {
    if (sprite* s = asSprite(getCharacter())) {
        s->enabled = static_cast<uint8_t>(value);
    }
}

bool CharacterHandle::isVisible() {
    Character* c = getCharacter();
    return c != nullptr && c->visible != 0;
}

void CharacterHandle::setVisible(bool visible) {
    Character* c = getCharacter();
    if (c == nullptr) {
        return;
    }
    const uint8_t flag = visible ? 1 : 0;
    // The parent is invalidated only when the flag really changes, so setting the same visibility
    // repeatedly costs no redraw.
    if (flag != c->visible) {
        if (Character* parent = c->parent()) {
            parent->invalidate();
        }
    }
    c->visible = flag;
}

bool CharacterHandle::isEnabled() {
    Character* c = getCharacter();
    return c != nullptr && c->isEnabled();
}

Point CharacterHandle::getPosition() {
    Character* c = getCharacter();
    Point p;
    if (c) {
        p.x = c->matrix().m02;
        p.y = c->matrix().m12;
    }
    return p;
}

void CharacterHandle::setPosition(float x, float y) {
    Character* c = getCharacter();
    const Matrix current = c ? c->matrix() : Matrix();
    Matrix m;
    // The products with 0.0 look idle but tie the coordinates together: zero times infinity is
    // NaN, so an infinite x also spoils the sum for y, and both then pass through finiteOrZero.
    m.m02 = finiteOrZero(x + 0.0 * y);
    m.m12 = finiteOrZero(0.0 * x + y);
    double xScale, yScale, rotation;
    decompose(current, xScale, yScale, rotation);
    // The matrix is rebuilt from two scales and one angle rather than copied, so a skew in the old
    // matrix is not carried over. The translation set above relies on setScaleRotation leaving it
    // alone.
    m.setScaleRotation(xScale, yScale, rotation);
    if (Character* again = getCharacter()) {
        again->setMatrix(m);
    }
}

void CharacterHandle::setX(float x) {
    // Goes through setPosition, so changing one coordinate also rebuilds the scale and rotation.
    setPosition(x, getPosition().y);
}

void CharacterHandle::setY(float y) {
    setPosition(getPosition().x, y);
}

void CharacterHandle::setRotation(float degrees) {
    Character* c = getCharacter();
    Matrix m = c ? c->matrix() : Matrix();
    double xScale, yScale, rotation;
    decompose(m, xScale, yScale, rotation);
    // The angle replaces the old rotation instead of adding to it: 90 gives about 1.5708 radians
    // whatever the clip had before. Only the two scales from decompose are used.
    m.setScaleRotation(xScale, yScale, degrees * 3.1415927f / 180.0f);
    if (Character* again = getCharacter()) {
        again->setMatrix(m);
    }
}

Matrix CharacterHandle::getMatrix() {
    Character* c = getCharacter();
    return c ? c->matrix() : Matrix();
}

void CharacterHandle::setMatrix(const Matrix& m) {
    if (Character* c = getCharacter()) {
        c->setMatrix(m);
    }
}

Point CharacterHandle::getWorldPosition() {
    Character* c = getCharacter();
    Point p;
    if (c) {
        const Matrix world = c->getWorldMatrix();
        p.x = world.m02;
        p.y = world.m12;
    }
    return p;
}

void CharacterHandle::getWorldBounds(Rect& out) {
    out = Rect();
    Character* c = getCharacter();
    if (c == nullptr) {
        return;
    }
    // These bounds are already in the parent's space, so only the parent's world matrix is applied
    // below; using the character's own world matrix would count its own matrix twice. An empty
    // clip at (30, 40) under a parent shifted by (100, 0) is thus reported at (130, 40).
    out = c->getBounds();
    if (out.empty()) {
        // A clip with nothing in it measures as the point it stands on.
        out = c->matrix().transform(Rect());
    }
    if (Character* parent = c->parent()) {
        out = parent->getWorldMatrix().transform(out);
    }
}

const SwfString& CharacterHandle::getText() {
    EditTextCharacter* t = asText(getCharacter());
    return t ? t->text() : sharedEmptyString();
}

int32_t CharacterHandle::setText(const char* text) {
    EditTextCharacter* t = asText(getCharacter());
    // The second argument tells plain text from HTML, and is the only difference from setHtmlText.
    // A character that is no edit text gives 0.
    return t ? t->setText(text, false) : 0;
}

int32_t CharacterHandle::setHtmlText(const char* text) {
    EditTextCharacter* t = asText(getCharacter());
    return t ? t->setText(text, true) : 0;
}

void CharacterHandle::refreshText() {
    if (EditTextCharacter* t = asText(getCharacter())) {
        t->cacheGlyphs();
    }
}

}  // namespace swf
