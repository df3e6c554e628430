// The checked reading of a readable scene source: the XML text as a tree of
// elements, and a reader over that tree that takes attributes as numbers,
// keywords and references and records the first fault with the path of
// elements that leads to it. The language itself (which elements, which
// attributes) is bdae_source.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kqtools::source {

// One element of the source with its attributes, its text (text and CDATA
// nodes joined) and its child elements in order.
struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Element> children;

    // Null when the element has no such attribute.
    const std::string* attribute(const char* key) const;
};

// Reads `text` into `root`: exactly one root element, every end tag closing
// the element that is open, no attribute twice. False with `fault` otherwise.
bool readElementTree(const std::string& text, Element& root, std::string& fault);

// A keyword of the language and the value it stands for.
struct Keyword {
    const char* word;
    uint32_t value;
};

class Reader {
public:
    explicit Reader(std::string sourceName) : sourceName_(std::move(sourceName)) {}

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Records `message` as the fault at the current element unless one is
    // already recorded; answers false for the caller's convenience.
    bool fail(const std::string& message);

    // Enters `element` for the path of later faults (see Scope).
    void enter(const Element& element);
    void leave() { path_.pop_back(); }

    // A fault for every attribute of `element` not in `allowed`.
    bool allowAttributes(const Element& element, std::initializer_list<const char*> allowed);
    // A fault for non-blank text in an element that takes none.
    bool noText(const Element& element);
    // A fault naming a child element the language does not know here.
    bool unknownElement(const Element& child);
    // A fault naming the first child of an element that takes none.
    bool noChildren(const Element& element);

    // Attribute readers: false (with a fault) when a required attribute is
    // missing or a value is malformed; an optional missing attribute leaves
    // `out` unchanged and answers true.
    bool string(const Element& element, const char* key, std::string& out, bool required);
    // A name that must not be empty.
    bool name(const Element& element, const char* key, std::string& out, bool required);
    bool number(const Element& element, const char* key, float& out, bool required);
    bool integer(const Element& element, const char* key, int32_t& out, bool required);
    bool unsignedInteger(const Element& element, const char* key, uint32_t& out, bool required);
    bool boolean(const Element& element, const char* key, bool& out, bool required);
    // Exactly `count` numbers, separated by spaces or commas.
    bool numbers(const Element& element, const char* key, float* out, size_t count, bool required);
    bool keyword(const Element& element, const char* key, std::initializer_list<Keyword> words,
                 uint32_t& out, bool required);
    // A reference "#id": `out` gets the id. The reference is checked against
    // the ids defined for `kind` once the whole source is read (`checkReferences`).
    bool reference(const Element& element, const char* key, const char* kind, std::string& out,
                   bool required);

    // A reference "#id" into another file: `out` gets the id, unchecked.
    bool hashed(const Element& element, const char* key, std::string& out);

    // Numbers of an element's text, any count (at most `limit`).
    bool numberList(const Element& element, std::vector<float>& out, size_t limit);
    bool unsignedList(const Element& element, std::vector<uint32_t>& out, size_t limit);
    bool integerList(const Element& element, std::vector<int32_t>& out, size_t limit);

    // Declares the id `id` of kind `kind`; a second declaration is a fault.
    bool define(const char* kind, const std::string& id);
    bool isDefined(const char* kind, const std::string& id) const;
    // A fault, at the place of the reference, for the first reference that
    // names no defined id.
    bool checkReferences();

private:
    std::string where() const;
    const std::string* value(const Element& element, const char* key, bool required);

    struct Pending {
        std::string kind;
        std::string id;
        std::string key;
        std::string path;
    };

    std::string sourceName_;
    std::string error_;
    std::vector<std::string> path_;
    std::map<std::string, std::set<std::string>> defined_;
    std::vector<Pending> references_;
};

// Enters an element for the lifetime of the scope.
class Scope {
public:
    Scope(Reader& reader, const Element& element) : reader_(reader) { reader_.enter(element); }
    ~Scope() { reader_.leave(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Reader& reader_;
};

}  // namespace kqtools::source
