#include "attribute_records.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "mem_stream.h"

// Named rather than anonymous: the library is compiled in unity batches,
// where helpers of two files would otherwise meet.
namespace attribute_record_walk {

template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
struct IsStdVector : std::false_type {};
template <class T>
struct IsStdVector<std::vector<T>> : std::true_type {};

// The least number of stream bytes a value of type T takes: what bounds the
// item count a list may claim against the bytes left.
template <class T>
constexpr uint64_t MinStreamBytes() {
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, float>) {
        return 4;
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int8_t>) {
        return 1;
    } else if constexpr (std::is_same_v<T, std::string> || IsStdVector<T>::value) {
        // A dictionary index or an inline length; a list's count.
        return 4;
    } else if constexpr (IsStdArray<T>::value) {
        return std::tuple_size_v<T> * MinStreamBytes<typename T::value_type>();
    } else {
        return std::apply(
            [](const auto&... field) {
                return (uint64_t{0} + ... +
                        MinStreamBytes<
                            std::remove_cvref_t<decltype(std::declval<T&>().*(field.member))>>());
            },
            T::Fields());
    }
}

template <class V, class T>
void VisitFields(V& visitor, T& owner);

template <class V, class T>
void VisitValue(V& visitor, const char* name, T& value) {
    if constexpr (std::is_same_v<T, int32_t>) {
        visitor.Int32(name, value);
    } else if constexpr (std::is_same_v<T, float>) {
        visitor.Float(name, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        visitor.Bool(name, value);
    } else if constexpr (std::is_same_v<T, int8_t>) {
        visitor.Int8(name, value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        visitor.String(name, value);
    } else if constexpr (IsStdArray<T>::value) {
        for (auto& item : value) {
            VisitValue(visitor, name, item);
        }
    } else if constexpr (IsStdVector<T>::value) {
        using Item = typename T::value_type;
        const uint64_t count = visitor.BeginList(name, value.size(), MinStreamBytes<Item>());
        // Items beyond the count go, missing ones are added empty, and the
        // ones kept are overwritten in place.
        value.resize(static_cast<size_t>(count));
        for (auto& item : value) {
            VisitValue(visitor, name, item);
        }
        visitor.EndList();
    } else {
        visitor.BeginItem();
        VisitFields(visitor, value);
        visitor.EndItem();
    }
}

template <class V, class T>
void VisitFields(V& visitor, T& owner) {
    std::apply(
        [&](const auto&... field) {
            (VisitValue(visitor, field.name, owner.*(field.member)), ...);
        },
        T::Fields());
}

template <class T>
bool ValuesEqual(const T& a, const T& b);

template <class T>
bool FieldsEqual(const T& a, const T& b) {
    return std::apply(
        [&](const auto&... field) {
            return (ValuesEqual(a.*(field.member), b.*(field.member)) && ...);
        },
        T::Fields());
}

template <class T>
bool ValuesEqual(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, float>) {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return a == b;
    } else if constexpr (IsStdArray<T>::value || IsStdVector<T>::value) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!ValuesEqual(a[i], b[i])) {
                return false;
            }
        }
        return true;
    } else {
        return FieldsEqual(a, b);
    }
}

template <class T>
void CopyFields(T& to, const T& from) {
    // Texts, lists and the structures inside lists are values: assigning
    // them copies them whole, so the copy shares nothing with the original.
    std::apply([&](const auto&... field) { ((to.*(field.member) = from.*(field.member)), ...); },
               T::Fields());
}

// The reader: every value straight from the stream. Final, so the walk over
// a record's table compiles to plain reads.
class StreamFieldReader final : public IRecordFieldVisitor {
public:
    explicit StreamFieldReader(MemStream& stream) : mStream(stream) {}

    void Int32(const char*, int32_t& value) override { value = mStream.ReadInt32(); }
    void Float(const char*, float& value) override { value = mStream.ReadFloat(); }
    void Bool(const char*, bool& value) override { value = mStream.ReadS8() != 0; }
    void Int8(const char*, int8_t& value) override {
        value = static_cast<int8_t>(mStream.ReadS8());
    }
    void String(const char*, std::string& value) override { mStream.ReadString(value); }
    uint64_t BeginList(const char*, uint64_t, uint64_t minItemBytes) override {
        const int32_t count = mStream.ReadInt32();
        if (mStream.ReadFailed()) {
            return 0;
        }
        // A count that the bytes left cannot hold is damage, not a reason to
        // allocate: the stream fails and the list stays empty.
        if (count < 0 || static_cast<uint64_t>(count) * minItemBytes > mStream.Remaining()) {
            mStream.MarkReadFailed();
            return 0;
        }
        return static_cast<uint64_t>(count);
    }

private:
    MemStream& mStream;
};

}  // namespace attribute_record_walk

template <class Derived, int32_t kId>
std::unique_ptr<CAttributeRecord> CAttributeRecordOf<Derived, kId>::Create() const {
    return std::make_unique<Derived>();
}

template <class Derived, int32_t kId>
std::unique_ptr<CAttributeRecord> CAttributeRecordOf<Derived, kId>::Clone() const {
    auto copy = std::make_unique<Derived>();
    attribute_record_walk::CopyFields(*copy, static_cast<const Derived&>(*this));
    return copy;
}

template <class Derived, int32_t kId>
void CAttributeRecordOf<Derived, kId>::Read(MemStream& stream) {
    attribute_record_walk::StreamFieldReader reader(stream);
    attribute_record_walk::VisitFields(reader, static_cast<Derived&>(*this));
}

template <class Derived, int32_t kId>
void CAttributeRecordOf<Derived, kId>::Visit(IRecordFieldVisitor& visitor) {
    attribute_record_walk::VisitFields(visitor, static_cast<Derived&>(*this));
}

template <class Derived, int32_t kId>
bool CAttributeRecordOf<Derived, kId>::Equals(const CAttributeRecord& other) const {
    if (other.TypeId() != kId) {
        return false;
    }
    return attribute_record_walk::FieldsEqual(static_cast<const Derived&>(*this),
                                              static_cast<const Derived&>(other));
}

#define KQ_INSTANTIATE_RECORD(Class) template class CAttributeRecordOf<Class, Class::kTypeId>;
KQ_ATTRIBUTE_RECORD_TYPES(KQ_INSTANTIATE_RECORD)
#undef KQ_INSTANTIATE_RECORD
