// Records that are read and kept but consulted by nothing: their fields are
// known only so that the stream stays in step. Field names say no more than
// the layout does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "attribute_record.h"

// Describes attribute records purely by layout, so that a generic reader can step through their
// bytes. A record class passes itself and its numeric id to CAttributeRecordOf and lists its
// members in Fields() as pairs of a name and a member pointer. C++ offers no other list of members
// here, so the order of that tuple and the declared member types together state the stream layout.
// Structs built on CRecordItem do the same for items nested inside a record, and carry no id. The
// classes share no state and add no logic of their own.
struct CValueWithBytes : CRecordItem<CValueWithBytes> {
    int32_t value = 0;
    // The elements are signed: a stored byte 0xFF reads as -1, not 255.
    std::array<int8_t, 4> bytes{};

    // S merely stands for Self, which comes from the base class, so Fields() can be called without
    // a template argument. Because the members are named through S, they are looked up when
    // Fields() is instantiated, by which time the class is complete. A misspelt member name is
    // therefore reported only once something uses Fields().
    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value), Field("bytes", &S::bytes));
    }
};

// An object's override stream may carry it; it is then read and dropped.
class CAttributeRecord1923007858 final
    : public CAttributeRecordOf<CAttributeRecord1923007858, 1923007858> {
public:
    std::array<float, 3> floats{};
    // The number of entries is part of the type: always six, each with an int32 and four single
    // bytes. A list whose length varies is a std::vector instead, as in CAttributeRecord718326804.
    std::array<CValueWithBytes, 6> entries{};

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("floats", &S::floats), Field("entries", &S::entries));
    }
};

class CAttributeRecord145680024 final
    : public CAttributeRecordOf<CAttributeRecord145680024, 145680024> {
public:
    int32_t firstValue = 0;
    int32_t secondValue = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // Both members have the same type, so exchanging them here would leave the stream in step
        // and merely swap the two numbers. No length check could notice it.
        return std::make_tuple(Field("firstValue", &S::firstValue),
                               Field("secondValue", &S::secondValue));
    }
};

class CAttributeRecord37218357 final
    : public CAttributeRecordOf<CAttributeRecord37218357, 37218357> {
public:
    int32_t value = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value));
    }
};

class CAttributeRecord2002768435 final
    : public CAttributeRecordOf<CAttributeRecord2002768435, 2002768435> {
public:
    std::array<int8_t, 4> bytes{};
    float float1 = 0.0f;
    bool flag1 = false;
    int32_t value1 = 0;
    float float2 = 0.0f;
    float float3 = 0.0f;
    int32_t value2 = 0;
    float float4 = 0.0f;
    float float5 = 0.0f;
    bool flag2 = false;
    std::array<float, 6> floats{};
    std::array<bool, 6> flags{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The widths follow from the 51-byte placement record: 4 bytes for an int32 or float, 1
        // for a bool, no padding. With 1 per int8 this record takes 4+4+1+4+4+4+4+4+4+1+24+6 = 64
        // bytes. sizeof gives no such figure, since the compiler aligns the member after flag1, so
        // the members have to be taken one by one.
        return std::make_tuple(
            Field("bytes", &S::bytes), Field("float1", &S::float1), Field("flag1", &S::flag1),
            Field("value1", &S::value1), Field("float2", &S::float2), Field("float3", &S::float3),
            Field("value2", &S::value2), Field("float4", &S::float4), Field("float5", &S::float5),
            Field("flag2", &S::flag2), Field("floats", &S::floats), Field("flags", &S::flags));
    }
};

class CAttributeRecord1095415414 final
    : public CAttributeRecordOf<CAttributeRecord1095415414, 1095415414> {
public:
    int32_t value = 0;
    float factor = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value), Field("factor", &S::factor));
    }
};

// Has the same fields as CAttributeRecord1095415414. The two remain separate types because the id
// is a template argument of the base, and only the id tells them apart.
class CAttributeRecord796885080 final
    : public CAttributeRecordOf<CAttributeRecord796885080, 796885080> {
public:
    int32_t value = 0;
    float factor = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value), Field("factor", &S::factor));
    }
};

class CAttributeRecord1340320643 final
    : public CAttributeRecordOf<CAttributeRecord1340320643, 1340320643> {
public:
    float factor = 0.0f;
    bool flag = false;

    template <class S = Self>
    static constexpr auto Fields() {
        // The flag takes a single byte after the float, so the record is 5 bytes long. Declaring
        // it as an int32 would swallow 3 bytes of whatever comes next.
        return std::make_tuple(Field("factor", &S::factor), Field("flag", &S::flag));
    }
};

class CAttributeRecord665600990 final
    : public CAttributeRecordOf<CAttributeRecord665600990, 665600990> {
public:
    int32_t value = 0;
    float factor = 0.0f;
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value), Field("factor", &S::factor),
                               Field("text", &S::text));
    }
};

class CAttributeRecord1766202263 final
    : public CAttributeRecordOf<CAttributeRecord1766202263, 1766202263> {
public:
    int32_t value = 0;
    float factor = 0.0f;
    std::string text;
    // Comes after a string, so its place in the stream depends on the length of the text. It can
    // be reached only by reading the text first.
    int32_t lastValue = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("value", &S::value), Field("factor", &S::factor),
                               Field("text", &S::text), Field("lastValue", &S::lastValue));
    }
};

class CAttributeRecord1765295070 final
    : public CAttributeRecordOf<CAttributeRecord1765295070, 1765295070> {
public:
    int32_t value = 0;
    std::array<float, 4> floats{};
    std::string firstText;
    float float1 = 0.0f;
    float float2 = 0.0f;
    std::string secondText;

    template <class S = Self>
    static constexpr auto Fields() {
        // The two strings split the record: 20 bytes of numbers lie before firstText and 8 bytes
        // of floats between the strings. Leaving out any one entry would make the next string
        // start at the wrong byte.
        return std::make_tuple(Field("value", &S::value), Field("floats", &S::floats),
                               Field("firstText", &S::firstText), Field("float1", &S::float1),
                               Field("float2", &S::float2), Field("secondText", &S::secondText));
    }
};

class CAttributeRecord828681849 final
    : public CAttributeRecordOf<CAttributeRecord828681849, 828681849> {
public:
    float float1 = 0.0f;
    float float2 = 0.0f;
    int32_t value1 = 0;
    int32_t value2 = 0;

    template <class S = Self>
    static constexpr auto Fields() {
        // The floats come first here, whereas most records with a value and a factor start with
        // the integer. All four members are 4 bytes wide, so a wrong order would still take 16
        // bytes but misread the bits.
        return std::make_tuple(Field("float1", &S::float1), Field("float2", &S::float2),
                               Field("value1", &S::value1), Field("value2", &S::value2));
    }
};

struct CFloatsWithFlags : CRecordItem<CFloatsWithFlags> {
    std::array<float, 6> floats{};
    // Four flags go with six floats, so the two arrays do not pair up index by index. One item has
    // 24 + 4 = 28 bytes of fields.
    std::array<bool, 4> flags{};

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("floats", &S::floats), Field("flags", &S::flags));
    }
};

class CAttributeRecord718326804 final
    : public CAttributeRecordOf<CAttributeRecord718326804, 718326804> {
public:
    // Empty until read, and an empty list is a valid value. Three items bring 3 * 28 = 84 bytes of
    // item fields, so a change to CFloatsWithFlags shifts the stream once per item.
    std::vector<CFloatsWithFlags> entries;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("entries", &S::entries));
    }
};

class CAttributeRecord1955669699 final
    : public CAttributeRecordOf<CAttributeRecord1955669699, 1955669699> {
public:
    float float1 = 0.0f;
    float float2 = 0.0f;
    bool flag = false;
    int32_t value1 = 0;
    std::array<int8_t, 4> bytes1{};
    int32_t value2 = 0;
    std::array<int8_t, 4> bytes2{};
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
    std::array<int8_t, 8> bytes3{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The numbers and byte groups alternate, and the order matters: 4+4+1 bytes, then value1
        // at offset 9, bytes1 at 13, value2 at 17, bytes2 at 21, three integers from 25 and bytes3
        // at 37, which makes 45 in all.
        return std::make_tuple(
            Field("float1", &S::float1), Field("float2", &S::float2), Field("flag", &S::flag),
            Field("value1", &S::value1), Field("bytes1", &S::bytes1), Field("value2", &S::value2),
            Field("bytes2", &S::bytes2), Field("value3", &S::value3), Field("value4", &S::value4),
            Field("value5", &S::value5), Field("bytes3", &S::bytes3));
    }
};

class CAttributeRecord718446662 final
    : public CAttributeRecordOf<CAttributeRecord718446662, 718446662> {
public:
    bool flag1 = false;
    bool flag2 = false;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("flag1", &S::flag1), Field("flag2", &S::flag2));
    }
};

class CAttributeRecord1630741131 final
    : public CAttributeRecordOf<CAttributeRecord1630741131, 1630741131> {
public:
    std::array<float, 3> floats{};

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("floats", &S::floats));
    }
};

class CAttributeRecord718688061 final
    : public CAttributeRecordOf<CAttributeRecord718688061, 718688061> {
public:
    float float1 = 0.0f;
    float float2 = 0.0f;
    int32_t value = 0;
    std::array<int8_t, 4> bytes{};

    template <class S = Self>
    static constexpr auto Fields() {
        // The bytes member stays four separate int8 values; joining it to the int32 before it
        // would keep the 16-byte length but change what is stored.
        return std::make_tuple(Field("float1", &S::float1), Field("float2", &S::float2),
                               Field("value", &S::value), Field("bytes", &S::bytes));
    }
};

class CAttributeRecord754141061 final
    : public CAttributeRecordOf<CAttributeRecord754141061, 754141061> {
public:
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &S::text));
    }
};

// One of three records here made of a single text, with CAttributeRecord754141061 and
// CAttributeRecord527444243. A change to the layout of one does not carry over to the others.
class CAttributeRecord1378227 final : public CAttributeRecordOf<CAttributeRecord1378227, 1378227> {
public:
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &S::text));
    }
};

class CAttributeRecord527444243 final
    : public CAttributeRecordOf<CAttributeRecord527444243, 527444243> {
public:
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        return std::make_tuple(Field("text", &S::text));
    }
};

class CAttributeRecord1216401330 final
    : public CAttributeRecordOf<CAttributeRecord1216401330, 1216401330> {
public:
    std::array<int32_t, 4> values{};
    float factor = 0.0f;
    std::string text;

    template <class S = Self>
    static constexpr auto Fields() {
        // 16 bytes of integers and 4 of the float make the text start at offset 20.
        return std::make_tuple(Field("values", &S::values), Field("factor", &S::factor),
                               Field("text", &S::text));
    }
};

class CAttributeRecord1349718443 final
    : public CAttributeRecordOf<CAttributeRecord1349718443, 1349718443> {
public:
    bool flag1 = false;
    float float1 = 0.0f;
    bool flag2 = false;
    float float2 = 0.0f;
    float float3 = 0.0f;

    template <class S = Self>
    static constexpr auto Fields() {
        // Flags and floats alternate, so the offsets are 0, 1, 5, 6 and 10, and the record ends
        // after 14 bytes. Grouping the flags together would keep that length but misplace the
        // members between.
        return std::make_tuple(Field("flag1", &S::flag1), Field("float1", &S::float1),
                               Field("flag2", &S::flag2), Field("float2", &S::float2),
                               Field("float3", &S::float3));
    }
};

// Records with no fields: they take no bytes of the stream.
template <int32_t kId>
class CEmptyAttributeRecord final : public CAttributeRecordOf<CEmptyAttributeRecord<kId>, kId> {
public:
    // Needs no S parameter, as there is no member to name. Self could not be written plainly here
    // either: the base depends on kId, and unqualified names are not looked up in a dependent
    // base.
    static constexpr auto Fields() { return std::tuple<>(); }
};

using CAttributeRecord748293695 = CEmptyAttributeRecord<748293695>;
using CAttributeRecord1185989059 = CEmptyAttributeRecord<1185989059>;
using CAttributeRecord774098392 = CEmptyAttributeRecord<774098392>;
using CAttributeRecord385664758 = CEmptyAttributeRecord<385664758>;
using CAttributeRecord648229349 = CEmptyAttributeRecord<648229349>;
