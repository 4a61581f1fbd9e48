#pragma once
// Block value managers: each puts a record's text into one block of the form
// and gives the block back what it showed before, once the run is over.
//
// A text that is not a value of the block (no number, no date, more than the
// field's cells show) is refused and leaves the block empty for that record:
// a value from the record before would print as if it were this record's.
// A manager saves the block's value the first time it changes the block and
// sets it back on Restore or, at the latest, when it is released. Restoring
// may fail (a picture that can no longer be loaded); Restore raises that
// failure so that the run can report it, while the destructor, which may run
// during unwinding, swallows it.
//
// Filled text is black in every colour mode: every parsed value carries grey
// level 4 and RGB colour 0.
#include "kv/Object.h"
#include "kv/String.h"

class IBlock;
class CEntryFieldBlock;
class CDateField;
class CDecimalEntryField;
class CCheckmarkBlock;
class CIdentifierBlock;
class CPictureBlock;
class IUndoEvent;

class IBlockValueManager : public virtual KV::IObject {
public:
    // The block's field UID (empty for a block bound to no field).
    virtual KV::CUnicodeString GetFieldUID() const = 0;
    // Puts the text into the block; false with the error text (naming the
    // value and the field) when the text is not a value of the block, which
    // is then left empty.
    virtual bool SetValue(const KV::CUnicodeString& text, KV::CUnicodeString& error) = 0;
    // Sets the saved value back (nothing when nothing was changed); a failure
    // is raised, and the manager counts as restored either way.
    virtual void Restore() = 0;
};

template <class Block, class Value>
class CBlockValueManager : public IBlockValueManager {
public:
    KV::CUnicodeString GetFieldUID() const override;
    bool SetValue(const KV::CUnicodeString& text, KV::CUnicodeString& error) override;
    void Restore() override;

    virtual void SaveCurrentValue() { savedValue = GetValue(); }
    virtual Value GetValue() const = 0;
    virtual void SetBlockValue(const Value& value) = 0;
    virtual Value Parse(const KV::CUnicodeString& text) const = 0;
    // Raises a checked error when the block, given the value, does not show
    // it whole; the value has been set. Nothing by default.
    virtual void CheckShown(const Value& value, const KV::CUnicodeString& text) const {}
    // Leaves the block without a value: Value{} by default.
    virtual void SetBlockEmpty() { SetBlockValue(Value{}); }

    ~CBlockValueManager() override;

protected:
    // A null block is an internal error.
    explicit CBlockValueManager(Block* block);
    // Each instance's destructor calls it: the template's own destructor
    // runs after the instance's members and overrides are gone.
    void RestoreQuietly() noexcept;

    KV::CPtr<Block> block;
    Value savedValue{};
    bool saved = false;
};

struct CEntryFieldValue {
    KV::CUnicodeString Text;
    int GreyLevel = 4;
    int Rgb = 0;
    bool operator==(const CEntryFieldValue&) const = default;
};

struct CDateFieldValue {
    KV::CUnicodeString Day;
    KV::CUnicodeString Month;
    KV::CUnicodeString Year;
    int GreyLevel = 4;
    int Rgb = 0;
    bool operator==(const CDateFieldValue&) const = default;
};

struct CDecimalFieldValue {
    KV::CUnicodeString IntegerPart;
    KV::CUnicodeString Fraction;
    int GreyLevel = 4;
    int Rgb = 0;
    bool operator==(const CDecimalFieldValue&) const = default;
};

class CEntryFieldValueManager : public CBlockValueManager<CEntryFieldBlock, CEntryFieldValue> {
public:
    explicit CEntryFieldValueManager(CEntryFieldBlock* block);
    ~CEntryFieldValueManager() override;
    CEntryFieldValue GetValue() const override;
    void SetBlockValue(const CEntryFieldValue& value) override;
    CEntryFieldValue Parse(const KV::CUnicodeString& text) const override;
    void CheckShown(const CEntryFieldValue& value, const KV::CUnicodeString& text) const override;
};

class CDateFieldValueManager : public CBlockValueManager<CDateField, CDateFieldValue> {
public:
    explicit CDateFieldValueManager(CDateField* block);
    ~CDateFieldValueManager() override;
    CDateFieldValue GetValue() const override;
    void SetBlockValue(const CDateFieldValue& value) override;
    CDateFieldValue Parse(const KV::CUnicodeString& text) const override;
    void CheckShown(const CDateFieldValue& value, const KV::CUnicodeString& text) const override;
};

class CDecimalFieldValueManager : public CBlockValueManager<CDecimalEntryField, CDecimalFieldValue> {
public:
    explicit CDecimalFieldValueManager(CDecimalEntryField* block);
    ~CDecimalFieldValueManager() override;
    CDecimalFieldValue GetValue() const override;
    void SetBlockValue(const CDecimalFieldValue& value) override;
    CDecimalFieldValue Parse(const KV::CUnicodeString& text) const override;
    void CheckShown(const CDecimalFieldValue& value, const KV::CUnicodeString& text) const override;
};

class CCheckmarkValueManager : public CBlockValueManager<CCheckmarkBlock, bool> {
public:
    explicit CCheckmarkValueManager(CCheckmarkBlock* block);
    ~CCheckmarkValueManager() override;
    bool GetValue() const override;
    void SetBlockValue(const bool& value) override;
    bool Parse(const KV::CUnicodeString& text) const override;
};

class CIdentifierValueManager : public CBlockValueManager<CIdentifierBlock, KV::CUnicodeString> {
public:
    explicit CIdentifierValueManager(CIdentifierBlock* block);
    ~CIdentifierValueManager() override;
    KV::CUnicodeString GetValue() const override;
    void SetBlockValue(const KV::CUnicodeString& value) override;
    KV::CUnicodeString Parse(const KV::CUnicodeString& text) const override;
};

// A record's picture path is read relative to the record source's folder
// (SetPictureFolder) and must name a readable image file; anything else is a
// value error, never a dialog. Restoring puts back the picture the block
// showed, from a copy taken before the first change, so that a form whose
// picture file is gone from the disk still gets its picture back.
class CPictureBlockValueManager : public CBlockValueManager<CPictureBlock, KV::CUnicodeString> {
public:
    explicit CPictureBlockValueManager(CPictureBlock* block);
    ~CPictureBlockValueManager() override;
    void SaveCurrentValue() override;
    void Restore() override;
    KV::CUnicodeString GetValue() const override;
    void SetBlockValue(const KV::CUnicodeString& value) override;
    KV::CUnicodeString Parse(const KV::CUnicodeString& text) const override;
    void SetBlockEmpty() override;

private:
    KV::CPtr<IUndoEvent> snapshot;
};

// The folder against which relative picture paths of records are read (the
// record source's folder; empty: the current folder).
void SetPictureFolder(const KV::CUnicodeString& folder);

// A new manager for a block of kind 2, 3, 8, 9, 10 or 11; null for any other
// block and for no block.
KV::CPtr<IBlockValueManager> CreateValueManager(IBlock* block);

extern template class CBlockValueManager<CEntryFieldBlock, CEntryFieldValue>;
extern template class CBlockValueManager<CDateField, CDateFieldValue>;
extern template class CBlockValueManager<CDecimalEntryField, CDecimalFieldValue>;
extern template class CBlockValueManager<CCheckmarkBlock, bool>;
extern template class CBlockValueManager<CIdentifierBlock, KV::CUnicodeString>;
extern template class CBlockValueManager<CPictureBlock, KV::CUnicodeString>;

// The parsers, shared with the tests. Each raises a checked error for a text
// that is not a value of its kind.
// Day, month and year texts of a date by the order (0 DMY, 1 MDY, 2 YMD) and
// the year size (0 two digits, 1 four). A date in the ISO form (YYYY-MM-DD,
// alone or with a time after it), as databases give the values they type
// as dates, is that date in every order, its year cut to its last two
// digits for a two-digit year; one that names no day of the calendar is
// refused. Other text is read in the order. A part holding anything but digits
// and padding blanks, or more digits than its cells (two for the day and the
// month, the year size's for the year), is refused with a message naming the
// value and the field.
void ParseFillDate(const KV::CUnicodeString& text, const KV::CUnicodeString& field, int order, int yearSize,
    KV::CUnicodeString& day, KV::CUnicodeString& month, KV::CUnicodeString& year);
// Integer part and fraction of a number for a decimal field: the integer
// digits without leading zeros (a leading minus before them), which the
// field right-aligns in its cells, and exactly the decimal places' digits,
// zeros added at the end. A text that is no number, and a number whose
// digits do not fit the cells, is refused with a message naming the value
// and the field; blanks alone give an empty field.
void ParseFillDecimal(const KV::CUnicodeString& text, const KV::CUnicodeString& field, int integerCells,
    int decimalPlaces, KV::CUnicodeString& integerPart, KV::CUnicodeString& fraction);
// 1, true and yes (the database reader's boolean) check; anything else,
// including 0, false and no, leaves the box unchecked.
bool ParseFillBoolean(const KV::CUnicodeString& text);
