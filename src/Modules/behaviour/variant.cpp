#include "variant.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kEmptyText = "";

}  // namespace

void CVariant::Release() {
    if (mType == kSharedText && mShared != nullptr) {
        if (mShared->useCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete[] mShared->text;
            delete mShared;
        }
        mShared = nullptr;
    }
}

void CVariant::SetInt(int32_t value) {
    Release();
    mType = kInt;
    mInt = value;
}

void CVariant::SetFloat(float value) {
    Release();
    mType = kFloat;
    mFloat = value;
}

void CVariant::SetString(const char* text) {
    if (mType == kSharedText && mShared != nullptr && mShared->text == text) {
        return;
    }
    if (text == nullptr) {
        text = kEmptyText;
    }
    // Copy first: the text may live inside the block being released.
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    Release();
    mType = kSharedText;
    mShared = new SharedText{{1}, copy};
}

void CVariant::SetStringRef(const char* text) {
    Release();
    mType = kBorrowedText;
    mBorrowed = text != nullptr ? text : kEmptyText;
}

void CVariant::Assign(const CVariant& other) {
    if (&other == this) {
        return;
    }
    switch (other.mType) {
        case kBorrowedText:
            SetString(other.mBorrowed);
            return;
        case kSharedText:
            other.mShared->useCount.fetch_add(1, std::memory_order_relaxed);
            Release();
            mType = kSharedText;
            mShared = other.mShared;
            return;
        case kFloat:
            SetFloat(other.mFloat);
            return;
        default:
            Release();
            mType = other.mType;
            mInt = other.mInt;
            return;
    }
}

const char* CVariant::Text() const {
    switch (mType) {
        case kBorrowedText:
            return mBorrowed;
        case kSharedText:
            return mShared->text;
        default:
            return nullptr;
    }
}

int32_t CVariant::ToInt() const {
    switch (mType) {
        case kInt:
            return mInt;
        case kFloat:
            return static_cast<int32_t>(mFloat);
        case kBorrowedText:
        case kSharedText: {
            const char* text = Text();
            return text[0] == '\0' ? 0 : std::atoi(text);
        }
    }
    return 0;
}

void CVariant::FormatTo(std::string& out) const {
    char buffer[64];
    switch (mType) {
        case kInt:
            std::snprintf(buffer, sizeof buffer, "%d", mInt);
            out = buffer;
            return;
        case kFloat:
            // The largest float takes 46 characters with its six decimals.
            std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(mFloat));
            out = buffer;
            return;
        case kBorrowedText:
        case kSharedText:
            out = Text();
            return;
    }
    out.clear();
}

std::string CVariant::ToString() const {
    std::string out;
    FormatTo(out);
    return out;
}

bool CVariant::Equals(const CVariant& other) const {
    if (&other == this) {
        return true;
    }
    switch (mType) {
        case kInt:
            switch (other.mType) {
                case kInt:
                    return mInt == other.mInt;
                case kFloat:
                    return static_cast<int32_t>(other.mFloat) == mInt;
                default:
                    return other.ToInt() == mInt;
            }
        case kFloat:
            switch (other.mType) {
                case kInt:
                    return static_cast<float>(other.mInt) == mFloat;
                case kFloat:
                    return other.mFloat == mFloat;
                default: {
                    const char* text = other.Text();
                    const float parsed =
                        text[0] == '\0' ? 0.0f : static_cast<float>(std::atof(text));
                    return parsed == mFloat;
                }
            }
        case kBorrowedText:
        case kSharedText: {
            if (other.IsString()) {
                return Text() == other.Text() || std::strcmp(Text(), other.Text()) == 0;
            }
            return other.EqualsCString(Text());
        }
    }
    return false;
}

bool CVariant::EqualsCString(const char* text) const {
    if (text == nullptr) {
        text = kEmptyText;
    }
    if (IsString()) {
        return Text() == text || std::strcmp(Text(), text) == 0;
    }
    std::string formatted;
    FormatTo(formatted);
    return formatted == text;
}
