#include "ui/text/edit_text.h"

#include <cstring>

#include "ui/script_objects/as_object.h"

namespace swf {

namespace {

// The text fields' method table.
constexpr int32_t kTextFieldKind = 8;

bool tagIs(const char* tag, int32_t length, const char* name) {
    const int32_t n = static_cast<int32_t>(std::strlen(name));
    if (length < n) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        char c = tag[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != name[i]) {
            return false;
        }
    }
    // The name ends there: "<br/>", "<br >" and "<br>" all match "br".
    return length == n || tag[n] == ' ' || tag[n] == '/' || tag[n] == '\t';
}

// The text of an HTML source: tags dropped, line breaks and the XML
// entities kept as text. A "<" that no ">" closes is text.
SwfString plainTextOfHtml(const char* html) {
    SwfString out;
    const char* p = html;
    while (*p != '\0') {
        if (*p == '<') {
            const char* close = std::strchr(p, '>');
            if (close != nullptr) {
                const char* tag = p + 1;
                const int32_t length = static_cast<int32_t>(close - tag);
                if (tagIs(tag, length, "br") || tagIs(tag, length, "/p")) {
                    out.append("\n", 1);
                }
                p = close + 1;
                continue;
            }
        } else if (*p == '&') {
            static const struct {
                const char* entity;
                char character;
            } kEntities[] = {
                {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool decoded = false;
            for (const auto& e : kEntities) {
                const size_t n = std::strlen(e.entity);
                if (std::strncmp(p, e.entity, n) == 0) {
                    out.append(&e.character, 1);
                    p += n;
                    decoded = true;
                    break;
                }
            }
            if (decoded) {
                continue;
            }
        }
        out.append(p, 1);
        ++p;
    }
    return out;
}

}  // namespace

EditTextCharacter::EditTextCharacter(PlayerContext* context, Character* parent, int32_t id)
    : Character(context, parent, id, 36) {
    color = Rgba{0, 0, 0, 255};
}

bool EditTextCharacter::getMemberByName(const SwfString& name, ASValue& out) {
    if (getBuiltinMethod(kTextFieldKind, name, out)) {
        return true;
    }
    if (swfStricmp(name.c_str(), "text") == 0) {
        out.setSwfString(text_);
        return true;
    }
    if (swfStricmp(name.c_str(), "htmlText") == 0) {
        out.setSwfString(htmlText_.empty() ? text_ : htmlText_);
        return true;
    }
    return Character::getMemberByName(name, out);
}

bool EditTextCharacter::setMemberByName(const SwfString& name, const ASValue& value) {
    const bool plain = swfStricmp(name.c_str(), "text") == 0;
    if (plain || swfStricmp(name.c_str(), "htmlText") == 0) {
        const SwfString text = value.toString();
        setText(text.c_str(), !plain);
        return true;
    }
    return Character::setMemberByName(name, value);
}

void EditTextCharacter::releaseReferences() {
    images_.clear();
    Character::releaseReferences();
}

int32_t EditTextCharacter::setText(const char* text, bool html) {
    if (text == nullptr) {
        text = "";
    }
    if (html) {
        // The source may be this field's own HTML text.
        SwfString source(text);
        text_ = plainTextOfHtml(source.c_str());
        htmlText_ = source;
    } else {
        text_ = text;
        htmlText_ = "";
    }
    layoutLines();
    invalidate();
    return 0;
}

void EditTextCharacter::layoutLines() {
    lines_.resize(0);
    if (text_.empty()) {
        return;
    }
    // Line positions are 16-bit: text past the 65535th code point gets no
    // line.
    constexpr int32_t kMaxIndex = 0xFFFF;
    const char* p = text_.c_str();
    int32_t index = 0;
    TextLine line;
    for (;;) {
        const uint32_t cp = utf8DecodeNext(&p);
        if (cp == 0 || index >= kMaxIndex) {
            lines_.push_back(line);
            return;
        }
        if (cp == '\r' && *p == '\n') {
            // One line end; the "\n" counts as a code point of its own.
            utf8DecodeNext(&p);
            ++index;
        }
        ++index;
        if (cp == '\n' || cp == '\r') {
            lines_.push_back(line);
            line.first = static_cast<uint16_t>(index < kMaxIndex ? index : kMaxIndex);
            line.count = 0;
        } else {
            ++line.count;
        }
    }
}

void EditTextCharacter::setTextFormat(ASObject* format) {
    if (format == nullptr) {
        return;
    }
    ASValue v;
    auto member = [&](const char* name) {
        return format->getMember(-1, name, v) && !v.isUndefined() && !v.isNull();
    };
    if (member("font")) {
        fontName = v.toString();
    }
    if (member("size")) {
        textHeight = static_cast<float>(v.toNumber());
    }
    if (member("color")) {
        const uint32_t rgb = static_cast<uint32_t>(v.toInt());
        color.r = static_cast<uint8_t>(rgb >> 16);
        color.g = static_cast<uint8_t>(rgb >> 8);
        color.b = static_cast<uint8_t>(rgb);
    }
    if (member("bold")) {
        bold = v.toBool() ? 1 : 0;
    }
    if (member("italic")) {
        italic = v.toBool() ? 1 : 0;
    }
    if (member("align")) {
        static const char* const kNames[] = {"left", "right", "center", "justify"};
        const SwfString name = v.toString();
        for (int32_t i = 0; i < 4; ++i) {
            if (swfStricmp(name.c_str(), kNames[i]) == 0) {
                alignment = i;
            }
        }
    }
    const struct {
        const char* name;
        float* setting;
    } kFloats[] = {{"leftMargin", &leftMargin},
                   {"rightMargin", &rightMargin},
                   {"indent", &indent},
                   {"leading", &leading},
                   {"letterSpacing", &letterSpacing}};
    for (const auto& f : kFloats) {
        if (member(f.name)) {
            *f.setting = static_cast<float>(v.toNumber());
        }
    }
    invalidate();
}

Rect EditTextCharacter::getCharBoundaries(int32_t index) const {
    const float advance = textHeight / 2 + letterSpacing;
    for (int32_t i = 0; i < lines_.size(); ++i) {
        const TextLine& line = lines_[i];
        if (index >= line.first && index < line.first + line.count) {
            Rect r;
            r.xMin = leftMargin + indent + (index - line.first) * advance;
            r.xMax = r.xMin + advance;
            r.yMin = i * (textHeight + leading);
            r.yMax = r.yMin + textHeight;
            return r;
        }
    }
    return Rect();
}

Character* EditTextCharacter::findImage(const SwfString& name) const {
    for (const RefPtr<Character>& image : images_) {
        if (image->name() == name) {
            return image.get();
        }
    }
    return nullptr;
}

void EditTextCharacter::addImage(Character* image) {
    images_.push_back(RefPtr<Character>(image));
}

void EditTextCharacter::cacheGlyphs() {
    glyphCachePasses_ += filters().size() + 1;
}

}  // namespace swf
