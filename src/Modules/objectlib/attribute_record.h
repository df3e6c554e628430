// The base of the attribute records: typed bundles of values that configure
// an object of a class when it is created. A record is only data. Each record
// type lists its fields once, in stream order, in a static Fields() table;
// reading, writing (through IRecordFieldVisitor), cloning and comparing all
// walk that one table, so they cannot disagree about a record's layout.
//
// The type id is not stored in the record: it travels beside the record in
// the class library, and TypeId() only answers the constant of the class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MemStream;

// Walks a record's fields in stream order. The reader, the writer in tools/,
// the readable-text parser and printer are visitors; `name` is the field's
// name in its record's table (repeated for each value of an n-value group).
class IRecordFieldVisitor {
public:
    virtual ~IRecordFieldVisitor() = default;

    virtual void Int32(const char* name, int32_t& value) = 0;
    virtual void Float(const char* name, float& value) = 0;
    virtual void Bool(const char* name, bool& value) = 0;
    virtual void Int8(const char* name, int8_t& value) = 0;
    virtual void String(const char* name, std::string& value) = 0;

    // A list of `count` items begins. Answers the number of items the list is
    // to hold from now on: a writer answers `count`, a reader the count it
    // read (0 when the count was refused). `minItemBytes` is the least number
    // of stream bytes one item takes, which bounds what a count may claim.
    virtual uint64_t BeginList(const char* name, uint64_t count, uint64_t minItemBytes) = 0;
    virtual void EndList() {}
    // A structure (a list item or one of an n-structure group) begins and ends.
    virtual void BeginItem() {}
    virtual void EndItem() {}
};

// The abstract base of all 86 record types; every type derives from it
// through CAttributeRecordOf and there is no deeper hierarchy.
class CAttributeRecord {
public:
    virtual ~CAttributeRecord() = default;

    // A new record of the same type holding the starting values: numbers 0,
    // bools false, texts and lists empty.
    virtual std::unique_ptr<CAttributeRecord> Create() const = 0;
    // A new record of the same type with its own copy of every value.
    virtual std::unique_ptr<CAttributeRecord> Clone() const = 0;
    // Reads the fields from the stream's position in table order, replacing
    // the values held; a list is resized to the count read and read in place.
    // A truncated stream or an impossible list count fails the stream
    // (MemStream::Failed) and leaves the values read as zero; the caller
    // learns of it from the stream.
    virtual void Read(MemStream& stream) = 0;

    virtual int32_t TypeId() const = 0;
    // Walks the fields in table order with `visitor`, which may change them.
    virtual void Visit(IRecordFieldVisitor& visitor) = 0;
    // Same type and every value equal (floats by their bits, so a record
    // holding a NaN still equals its clone).
    virtual bool Equals(const CAttributeRecord& other) const = 0;

protected:
    CAttributeRecord() = default;
    CAttributeRecord(const CAttributeRecord&) = default;
    CAttributeRecord& operator=(const CAttributeRecord&) = default;
};

// One entry of a record's field table: the field's name and its member.
template <class Owner, class T>
struct RecordField {
    const char* name;
    T Owner::*member;
};

// The common part of every record type. Derived declares its fields with the
// starting values and a `static constexpr auto Fields()` returning a tuple of
// Field(...) entries in stream order. Field types: int32_t, float, bool,
// int8_t, std::string, std::array of a field type (n values in a row),
// std::vector of a field type (a list: int32 count, then the items) and
// structures that have a Fields() table of their own.
//
// Fields() is written as `template <class S = Self>` naming its members
// through S: a plain constexpr function's std::make_tuple was instantiated in
// every source that includes a record header, a second of compile time per
// source for the 90 tables, while only the walks in attribute_records.cpp
// ever build them.
template <class Derived, int32_t kId>
class CAttributeRecordOf : public CAttributeRecord {
public:
    using Self = Derived;
    static constexpr int32_t kTypeId = kId;

    template <class T>
    static constexpr RecordField<Derived, T> Field(const char* name, T Derived::*member) {
        return {name, member};
    }

    std::unique_ptr<CAttributeRecord> Create() const final;
    std::unique_ptr<CAttributeRecord> Clone() const final;
    void Read(MemStream& stream) final;
    int32_t TypeId() const final { return kId; }
    void Visit(IRecordFieldVisitor& visitor) final;
    bool Equals(const CAttributeRecord& other) const final;
};

// The base of a structure inside a record (a list item): it has a field
// table of its own, written the same way.
template <class Derived>
struct CRecordItem {
    using Self = Derived;

    template <class T>
    static constexpr RecordField<Derived, T> Field(const char* name, T Derived::*member) {
        return {name, member};
    }
};
