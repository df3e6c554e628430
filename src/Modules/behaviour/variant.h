// The small tagged value of the behaviour-graph world: condition and action
// arguments, script variables and the results of variable operations. It
// holds an integer, a float or a text; text is borrowed (someone else keeps the
// characters alive, as a loaded graph does its string table) or a shared,
// reference-counted private copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class CVariant {
public:
    enum Type : int32_t { kInt = 0, kFloat = 1, kBorrowedText = 2, kSharedText = 3 };

    CVariant() = default;
    explicit CVariant(int32_t value) { SetInt(value); }
    CVariant(const CVariant& other) { Assign(other); }
    CVariant& operator=(const CVariant& other) {
        Assign(other);
        return *this;
    }
    ~CVariant() { Release(); }

    void Release();
    void SetInt(int32_t value);
    void SetFloat(float value);
    // A private shared copy of the text (null is the empty text).
    void SetString(const char* text);
    // Borrows the text; it must outlive the value (null borrows "").
    void SetStringRef(const char* text);
    // Copies another value; borrowed text becomes a shared copy, so an
    // assigned value never borrows.
    void Assign(const CVariant& other);

    Type GetType() const { return mType; }
    bool IsInt() const { return mType == kInt; }
    bool IsString() const { return mType == kBorrowedText || mType == kSharedText; }
    // The characters of a text value; null for numbers.
    const char* Text() const;

    int32_t ToInt() const;
    void FormatTo(std::string& out) const;
    std::string ToString() const;
    // Not symmetric: a number on the left parses the text on the right, a text
    // on the left compares against the number formatted.
    bool Equals(const CVariant& other) const;
    bool EqualsCString(const char* text) const;

private:
    struct SharedText {
        std::atomic<int32_t> useCount;
        char* text;
    };

    Type mType = kInt;
    union {
        int32_t mInt = 0;
        float mFloat;
        const char* mBorrowed;
        SharedText* mShared;
    };
};
