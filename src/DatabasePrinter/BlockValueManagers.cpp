// The block value managers of database printing (see BlockValueManagers.h).
#include "DatabasePrinter/BlockValueManagers.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/Blocks/BarcodeGenerator.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/GreyScalePalette.h"
#include "FormFile/FormFile.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Array.h"
#include "kv/Errors.h"
#include "kv/Setup.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

namespace {

const KV::CError ErrFillValueNotDate("ERR_VM_FILL_VALUE_NOT_A_DATE");
const KV::CError ErrFillValueNotNumber("ERR_VM_FILL_VALUE_NOT_A_NUMBER");
const KV::CError ErrFillValueDoesNotFit("ERR_VM_FILL_VALUE_DOES_NOT_FIT");
const KV::CError ErrFillValueNotDigits("ERR_VM_FILL_VALUE_NOT_DIGITS");
const KV::CError ErrFillPictureNotReadable("ERR_VM_FILL_PICTURE_NOT_READABLE");
const KV::CError ErrFillPictureNotRestored("ERR_VM_FILL_PICTURE_NOT_RESTORED");

constexpr int FilledGreyLevel = DC_Black;
constexpr int FilledRgb = 0;

// The separator choices as one string, gathered once for the program's run;
// a choice of another length than one character is an internal error.
KV::CUnicodeString gatherSeparators(void (*choicesOf)(KV::CArray<KV::CUnicodeString>&))
{
    KV::CArray<KV::CUnicodeString> choices;
    choicesOf(choices);
    KV::CUnicodeString separators;
    for (const KV::CUnicodeString& choice : choices) {
        KV_ASSERT(choice.Length() == 1);
        separators += choice[0];
    }
    return separators;
}

const KV::CUnicodeString& dateSeparators()
{
    static const KV::CUnicodeString separators = gatherSeparators(&GetDateSeparatorChoices);
    return separators;
}

const KV::CUnicodeString& decimalSeparators()
{
    static const KV::CUnicodeString separators = gatherSeparators(&GetDecimalSeparatorChoices);
    return separators;
}

// Cut to, or padded with blanks at its end to, exactly width characters.
KV::CUnicodeString fitWidth(const KV::CUnicodeString& text, int width)
{
    if (text.Length() >= width) {
        return text.Left(width);
    }
    KV::CUnicodeString fitted = text;
    while (fitted.Length() < width) {
        fitted += u' ';
    }
    return fitted;
}

// Splits at the first separator: head before it, rest after it (empty and
// false when there is none).
bool splitAtSeparator(const KV::CUnicodeString& text, const KV::CUnicodeString& separators, KV::CUnicodeString& head,
    KV::CUnicodeString& rest)
{
    const int at = text.FindOneOf(separators);
    if (at < 0) {
        head = text;
        rest.Empty();
        return false;
    }
    head = text.Left(at);
    rest = text.Mid(at + 1);
    return true;
}

// Digits, then only blanks: what a date cell group may hold.
bool isPaddedDigits(const KV::CUnicodeString& part)
{
    int i = 0;
    while (i < part.Length() && part[i] >= u'0' && part[i] <= u'9') {
        ++i;
    }
    while (i < part.Length() && part[i] == u' ') {
        ++i;
    }
    return i == part.Length();
}

// Digits and padding blanks, no more digits than the cells hold.
bool isDatePart(const KV::CUnicodeString& part, int cells)
{
    if (!isPaddedDigits(part)) {
        return false;
    }
    int digits = part.Length();
    while (digits > 0 && part[digits - 1] == u' ') {
        --digits;
    }
    return digits <= cells;
}

// The characters of a text without its blanks (and the NULs the layout
// drops), as cells are compared.
QString withoutBlanks(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text) {
        if (!ch.isSpace() && !ch.isNull()) {
            kept += ch;
        }
    }
    return kept;
}

// Whether the cells the field draws show every character of the expected
// text (blanks aside) in order: a field narrower than its value, or one
// showing fewer cells than it lays its characters in, drops characters
// without a word, and a cut value reads as another value.
bool showsWhole(const CEntryFieldBaseBlock& field, const KV::CUnicodeString& expected)
{
    const int rows = field.IsMultiRow() ? field.GetRowCount() : std::min(1, field.GetRowCount());
    KV::CArray<KV::CRect> rects;
    CEntryCellTexts cells;
    QString shown;
    for (int row = 0; row < rows; ++row) {
        field.GetRowCellRects(rects, row);
        field.GetRowCellTexts(cells, row);
        const int drawn = std::min(rects.Size(), cells.Size());
        for (int i = 0; i < drawn; ++i) {
            if (!cells[i].IsSeparator) {
                shown += cells[i].Text.ToQString();
            }
        }
    }
    return withoutBlanks(shown) == withoutBlanks(expected.ToQString());
}

// The name a refused value's message gives its field: the model field the
// block is bound to, else the block's id text.
KV::CUnicodeString fieldName(const CShellBlock& block)
{
    CFormFile* form = block.GetFormFile();
    CDocumentModel* model = form != nullptr ? form->GetDocumentModel() : nullptr;
    const KV::CUnicodeString uid = block.GetFieldUid();
    CDocModelNode* node = model != nullptr && !uid.IsEmpty() ? model->FindById(uid) : nullptr;
    return node != nullptr ? node->GetName() : block.GetIdText();
}

// A date in the ISO form, as a database hands over the values it types as
// dates and date-times and as text files often write them: four digits of
// the year first, then the month and the day, two digits each, between
// dashes, alone or followed by a time (after a blank or a "T", with seconds,
// their fraction and a zone or without). No field order reads a four-digit
// part first as a day or a month, so the form cannot be mistaken; "02/03/2026"
// is not of it and keeps the field's own order. False when the text is not
// of the form; a text of the form that names no day of the calendar
// ("2026-02-30") is refused as not a date.
bool readIsoDate(const KV::CUnicodeString& text, const KV::CUnicodeString& field, int yearSize,
    KV::CUnicodeString& day, KV::CUnicodeString& month, KV::CUnicodeString& year)
{
    static const QRegularExpression iso(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[ T]\\d{2}:\\d{2}(?::\\d{2}(?:[.,]\\d+)?)?(?:\\s*(?:Z|[+-]\\d{2}(?::?\\d{2})?))?)?\\s*$"));
    const QString value = text.ToQString();
    const QRegularExpressionMatch match = iso.match(value);
    if (!match.hasMatch()) {
        return false;
    }
    if (!QDate(match.capturedView(1).toInt(), match.capturedView(2).toInt(), match.capturedView(3).toInt()).isValid()) {
        KV::GenerateCheck(ErrFillValueNotDate, text, field);
    }
    day = KV::CUnicodeString::FromQString(match.captured(3));
    month = KV::CUnicodeString::FromQString(match.captured(2));
    const QString digits = match.captured(1);
    year = KV::CUnicodeString::FromQString(yearSize == YS_TwoDigits ? digits.right(2) : digits);
    return true;
}

KV::CUnicodeString& pictureFolder()
{
    static KV::CUnicodeString folder;
    return folder;
}

} // namespace

// ----- The parsers ------------------------------------------------------------------------

void ParseFillDate(const KV::CUnicodeString& text, const KV::CUnicodeString& field, int order, int yearSize,
    KV::CUnicodeString& day, KV::CUnicodeString& month, KV::CUnicodeString& year)
{
    if (yearSize != YS_TwoDigits && yearSize != YS_FourDigits) {
        KV_INTERNAL_ERROR();
    }
    // Mend: a date in the ISO form is that date in any field order, since
    // the database layer hands a date or timestamp column over in that form;
    // only other text is read in the field's own order.
    if (readIsoDate(text, field, yearSize, day, month, year)) {
        return;
    }
    KV::CUnicodeString head1;
    KV::CUnicodeString rest1;
    splitAtSeparator(text, dateSeparators(), head1, rest1);
    if (!rest1.IsEmpty()) {
        KV::CUnicodeString head2;
        KV::CUnicodeString rest2;
        splitAtSeparator(rest1, dateSeparators(), head2, rest2);
        switch (order) {
        case DO_DayMonthYear: day = head1, month = head2, year = rest2; break;
        case DO_MonthDayYear: month = head1, day = head2, year = rest2; break;
        case DO_YearMonthDay: year = head1, month = head2, day = rest2; break;
        default: KV_INTERNAL_ERROR();
        }
    } else {
        int length = 0;
        switch (yearSize) {
        case YS_TwoDigits: length = 6; break;
        case YS_FourDigits: length = 8; break;
        default: KV_INTERNAL_ERROR();
        }
        const KV::CUnicodeString fixed = fitWidth(text, length);
        const int yearLength = yearSize == YS_TwoDigits ? 2 : 4;
        switch (order) {
        case DO_DayMonthYear:
            day = fixed.Mid(0, 2), month = fixed.Mid(2, 2), year = fixed.Right(yearLength);
            break;
        case DO_MonthDayYear:
            month = fixed.Mid(0, 2), day = fixed.Mid(2, 2), year = fixed.Right(yearLength);
            break;
        case DO_YearMonthDay:
            year = fixed.Left(yearLength), month = fixed.Mid(yearLength, 2), day = fixed.Right(2);
            break;
        default: KV_INTERNAL_ERROR();
        }
    }
    // The cells print what they get: a part with a separator or a letter in
    // it ("12/" would give the month "/ ") would print a date nobody wrote,
    // and digits beyond a part's cells would be cut (2026-12-16 read day
    // first would print the day 20).
    const int yearCells = yearSize == YS_TwoDigits ? 2 : 4;
    if (!isDatePart(day, 2) || !isDatePart(month, 2) || !isDatePart(year, yearCells)) {
        KV::GenerateCheck(ErrFillValueNotDate, text, field);
    }
}

void ParseFillDecimal(const KV::CUnicodeString& text, const KV::CUnicodeString& field, int integerCells,
    int decimalPlaces, KV::CUnicodeString& integerPart, KV::CUnicodeString& fraction)
{
    // A number is an optional leading minus, digits and at most one decimal
    // separator followed by digits; blanks around it are the source's padding.
    const QString value = text.ToQString().trimmed();
    if (value.isEmpty()) {
        integerPart.Empty();
        fraction.Empty();
        return;
    }
    const bool negative = value.front() == u'-';
    QString head;
    QString tail;
    bool separatorSeen = false;
    for (qsizetype i = negative ? 1 : 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        if (ch >= u'0' && ch <= u'9') {
            (separatorSeen ? tail : head) += ch;
        } else if (ch == u'-') {
            // A minus, though among the separators a field offers, is only
            // ever the number's sign, which comes first.
            KV::GenerateCheck(ErrFillValueNotNumber, text, field);
        } else if (!separatorSeen && decimalSeparators().Find(ch.unicode()) >= 0) {
            separatorSeen = true;
        } else {
            KV::GenerateCheck(ErrFillValueNotNumber, text, field);
        }
    }
    if (head.isEmpty() && tail.isEmpty()) {
        KV::GenerateCheck(ErrFillValueNotNumber, text, field);
    }
    // Zeros that change nothing give way, so that 007.50 fits where 7.5 does;
    // any other digit that finds no cell would change the number, so the
    // value is refused rather than printed cut.
    while (head.size() > 1 && head.front() == u'0') {
        head.remove(0, 1);
    }
    if (head.isEmpty()) {
        head = QStringLiteral("0");
    }
    while (tail.size() > decimalPlaces && tail.back() == u'0') {
        tail.chop(1);
    }
    if (negative) {
        head.prepend(u'-');
    }
    if (head.size() > integerCells || tail.size() > decimalPlaces) {
        KV::GenerateCheck(ErrFillValueDoesNotFit, text, field);
    }
    // Every place gets its digit: the field pads a short fraction at its
    // front, as it right-aligns the integer digits, and 12.5 must not read
    // as 12.05.
    while (tail.size() < decimalPlaces) {
        tail += u'0';
    }
    integerPart = KV::CUnicodeString::FromQString(head);
    fraction = KV::CUnicodeString::FromQString(tail);
}

bool ParseFillBoolean(const KV::CUnicodeString& text)
{
    bool value = false;
    if (KV::Value(text, value)) {
        return value;
    }
    // The database reader writes boolean columns as Yes and No.
    return text.ToQString().trimmed().compare(u"yes", Qt::CaseInsensitive) == 0;
}

// ----- The template -------------------------------------------------------------------------

template <class Block, class Value>
CBlockValueManager<Block, Value>::CBlockValueManager(Block* managed) : block(managed)
{
    KV_ASSERT(managed != nullptr);
}

template <class Block, class Value>
CBlockValueManager<Block, Value>::~CBlockValueManager() = default;

template <class Block, class Value>
KV::CUnicodeString CBlockValueManager<Block, Value>::GetFieldUID() const
{
    return block->GetFieldUid();
}

template <class Block, class Value>
bool CBlockValueManager<Block, Value>::SetValue(const KV::CUnicodeString& text, KV::CUnicodeString& error)
{
    if (!saved) {
        SaveCurrentValue();
        saved = true;
    }
    error.Empty();
    try {
        const Value value = Parse(text);
        SetBlockValue(value);
        CheckShown(value, text);
        return true;
    } catch (const KV::CException& failure) {
        error = failure.MessageText();
    }
    // The refused value leaves the block empty: what the record before put
    // there would print as this record's value.
    try {
        SetBlockEmpty();
    } catch (const KV::CException&) {
        // The refusal is what the run reports; the saved value still comes
        // back at the end.
    }
    return false;
}

template <class Block, class Value>
void CBlockValueManager<Block, Value>::Restore()
{
    if (!saved) {
        return;
    }
    // Counted as restored before trying, so that a failure is reported once.
    saved = false;
    SetBlockValue(savedValue);
}

template <class Block, class Value>
void CBlockValueManager<Block, Value>::RestoreQuietly() noexcept
{
    try {
        Restore();
    } catch (...) {
        // A destructor may run while an error unwinds; the run restores
        // every manager before releasing it and reports what failed there.
    }
}

// ----- The instances' life -------------------------------------------------------------------

CEntryFieldValueManager::CEntryFieldValueManager(CEntryFieldBlock* block) : CBlockValueManager(block) {}

CEntryFieldValueManager::~CEntryFieldValueManager()
{
    RestoreQuietly();
}

CDateFieldValueManager::CDateFieldValueManager(CDateField* block) : CBlockValueManager(block) {}

CDateFieldValueManager::~CDateFieldValueManager()
{
    RestoreQuietly();
}

CDecimalFieldValueManager::CDecimalFieldValueManager(CDecimalEntryField* block) : CBlockValueManager(block) {}

CDecimalFieldValueManager::~CDecimalFieldValueManager()
{
    RestoreQuietly();
}

CCheckmarkValueManager::CCheckmarkValueManager(CCheckmarkBlock* block) : CBlockValueManager(block) {}

CCheckmarkValueManager::~CCheckmarkValueManager()
{
    RestoreQuietly();
}

CIdentifierValueManager::CIdentifierValueManager(CIdentifierBlock* block) : CBlockValueManager(block) {}

CIdentifierValueManager::~CIdentifierValueManager()
{
    RestoreQuietly();
}

// ----- Entry fields -----------------------------------------------------------------------------

CEntryFieldValue CEntryFieldValueManager::GetValue() const
{
    const CColorValue color = block->GetHintColorInfo()->GetStoredValue();
    return CEntryFieldValue{block->GetHintText(), color.Dropout, static_cast<int>(color.Rgb)};
}

void CEntryFieldValueManager::SetBlockValue(const CEntryFieldValue& value)
{
    block->SetHintText(value.Text, true);
    block->GetHintColorInfo()->SetColorValue(CColorValue(value.GreyLevel, static_cast<COLORREF>(value.Rgb)));
}

CEntryFieldValue CEntryFieldValueManager::Parse(const KV::CUnicodeString& text) const
{
    return CEntryFieldValue{text, FilledGreyLevel, FilledRgb};
}

void CEntryFieldValueManager::CheckShown(const CEntryFieldValue& value, const KV::CUnicodeString& text) const
{
    if (!showsWhole(*block, value.Text)) {
        KV::GenerateCheck(ErrFillValueDoesNotFit, text, fieldName(*block));
    }
}

CDateFieldValue CDateFieldValueManager::GetValue() const
{
    const CColorValue color = block->GetHintColorInfo()->GetStoredValue();
    return CDateFieldValue{block->GetDayText(), block->GetMonthText(), block->GetYearText(), color.Dropout,
        static_cast<int>(color.Rgb)};
}

void CDateFieldValueManager::SetBlockValue(const CDateFieldValue& value)
{
    block->SetDayText(value.Day);
    block->SetMonthText(value.Month);
    block->SetYearText(value.Year);
    block->GetHintColorInfo()->SetColorValue(CColorValue(value.GreyLevel, static_cast<COLORREF>(value.Rgb)));
}

CDateFieldValue CDateFieldValueManager::Parse(const KV::CUnicodeString& text) const
{
    CDateFieldValue value;
    ParseFillDate(text, fieldName(*block), block->GetDateOrder(), block->GetYearSize(), value.Day, value.Month,
        value.Year);
    value.GreyLevel = FilledGreyLevel;
    value.Rgb = FilledRgb;
    return value;
}

void CDateFieldValueManager::CheckShown(const CDateFieldValue& value, const KV::CUnicodeString& text) const
{
    // The cells show the parts in the field's order: compared day first, a
    // month-first or year-first field refused every date it showed whole.
    KV::CUnicodeString shown;
    switch (block->GetDateOrder()) {
    case DO_MonthDayYear: shown = value.Month + value.Day + value.Year; break;
    case DO_YearMonthDay: shown = value.Year + value.Month + value.Day; break;
    default: shown = value.Day + value.Month + value.Year; break;
    }
    if (!showsWhole(*block, shown)) {
        KV::GenerateCheck(ErrFillValueDoesNotFit, text, fieldName(*block));
    }
}

CDecimalFieldValue CDecimalFieldValueManager::GetValue() const
{
    const CColorValue color = block->GetHintColorInfo()->GetStoredValue();
    return CDecimalFieldValue{block->GetFirstText(), block->GetSecondText(), color.Dropout,
        static_cast<int>(color.Rgb)};
}

void CDecimalFieldValueManager::SetBlockValue(const CDecimalFieldValue& value)
{
    block->SetFirstText(value.IntegerPart);
    block->SetSecondText(value.Fraction);
    block->GetHintColorInfo()->SetColorValue(CColorValue(value.GreyLevel, static_cast<COLORREF>(value.Rgb)));
}

CDecimalFieldValue CDecimalFieldValueManager::Parse(const KV::CUnicodeString& text) const
{
    CDecimalFieldValue value;
    ParseFillDecimal(text, fieldName(*block), block->GetIntegerCellsCount(), block->GetDecimalPlaces(),
        value.IntegerPart, value.Fraction);
    value.GreyLevel = FilledGreyLevel;
    value.Rgb = FilledRgb;
    return value;
}

void CDecimalFieldValueManager::CheckShown(const CDecimalFieldValue& value, const KV::CUnicodeString& text) const
{
    // A field narrower than its places lays the integer digits in all but
    // one of its cells and has no cell left for the fraction.
    if (!showsWhole(*block, value.IntegerPart + value.Fraction)) {
        KV::GenerateCheck(ErrFillValueDoesNotFit, text, fieldName(*block));
    }
}

// ----- Checkmarks and identifiers -----------------------------------------------------------

bool CCheckmarkValueManager::GetValue() const
{
    return block->IsChecked();
}

void CCheckmarkValueManager::SetBlockValue(const bool& value)
{
    block->SetChecked(value);
}

bool CCheckmarkValueManager::Parse(const KV::CUnicodeString& text) const
{
    return ParseFillBoolean(text);
}

KV::CUnicodeString CIdentifierValueManager::GetValue() const
{
    return block->GetCustomValue();
}

void CIdentifierValueManager::SetBlockValue(const KV::CUnicodeString& value)
{
    block->SetCustomValue(value);
}

KV::CUnicodeString CIdentifierValueManager::Parse(const KV::CUnicodeString& text) const
{
    // The identifier keeps the digits it shows and drops the rest, so a
    // longer value is refused rather than printed cut.
    const QString value = text.ToQString().trimmed();
    for (const QChar ch : value) {
        if (ch < u'0' || ch > u'9') {
            KV::GenerateCheck(ErrFillValueNotDigits, text, fieldName(*block));
        }
    }
    if (value.size() > CreateBarcodeGenerator(block->GetBarcodeType())->GetDigitCount()) {
        KV::GenerateCheck(ErrFillValueDoesNotFit, text, fieldName(*block));
    }
    return KV::CUnicodeString::FromQString(value);
}

// ----- Pictures ------------------------------------------------------------------------------

void SetPictureFolder(const KV::CUnicodeString& folder)
{
    pictureFolder() = folder;
}

CPictureBlockValueManager::CPictureBlockValueManager(CPictureBlock* block) : CBlockValueManager(block) {}

CPictureBlockValueManager::~CPictureBlockValueManager()
{
    RestoreQuietly();
}

void CPictureBlockValueManager::SaveCurrentValue()
{
    CBlockValueManager::SaveCurrentValue();
    // A copy of the picture as it is now: its file may be gone from the disk
    // (a form made elsewhere), and the record's pictures must not stay.
    snapshot = KV::CPtr<IUndoEvent>(new CPictureFileNameChangeUndoEvent(block.Ptr()));
}

void CPictureBlockValueManager::Restore()
{
    if (!saved) {
        return;
    }
    saved = false;
    const KV::CPtr<IUndoEvent> taken = snapshot;
    snapshot = nullptr;
    if (taken != nullptr) {
        taken->Apply();
    }
    if (GetValue() != savedValue) {
        KV::GenerateCheck(ErrFillPictureNotRestored, savedValue);
    }
}

void CPictureBlockValueManager::SetBlockEmpty()
{
    block->ClearPicture();
}

KV::CUnicodeString CPictureBlockValueManager::GetValue() const
{
    KV::CUnicodeString file;
    int page = -1;
    block->GetPictureFile(file, page);
    return file;
}

void CPictureBlockValueManager::SetBlockValue(const KV::CUnicodeString& value)
{
    block->SetPictureFile(value, 0, true);
    if (GetValue() != value) {
        KV::GenerateCheck(ErrFillPictureNotReadable, value, fieldName(*block));
    }
}

KV::CUnicodeString CPictureBlockValueManager::Parse(const KV::CUnicodeString& text) const
{
    // A record names its picture relative to its source; the path must lead
    // to an image file, not to whatever file the record points at.
    QString path = text.ToQString().trimmed();
    if (path.isEmpty()) {
        KV::GenerateCheck(ErrFillPictureNotReadable, text, fieldName(*block));
    }
    if (QFileInfo(path).isRelative() && !pictureFolder().IsEmpty()) {
        path = QDir(pictureFolder().ToQString()).filePath(path);
    }
    const QFileInfo info(path);
    QImageReader reader(path);
    if (!info.isFile() || !info.isReadable() || !reader.canRead()) {
        KV::GenerateCheck(ErrFillPictureNotReadable, text, fieldName(*block));
    }
    return KV::CUnicodeString::FromQString(QDir::cleanPath(info.absoluteFilePath()));
}

// ----- Creation ------------------------------------------------------------------------------

KV::CPtr<IBlockValueManager> CreateValueManager(IBlock* block)
{
    if (block == nullptr) {
        return nullptr;
    }
    switch (block->GetBlockType()) {
    case BT_Checkmark: return KV::CPtr<IBlockValueManager>(new CCheckmarkValueManager(KV::CheckCast<CCheckmarkBlock>(block)));
    case BT_EntryField:
        return KV::CPtr<IBlockValueManager>(new CEntryFieldValueManager(KV::CheckCast<CEntryFieldBlock>(block)));
    case BT_Picture: return KV::CPtr<IBlockValueManager>(new CPictureBlockValueManager(KV::CheckCast<CPictureBlock>(block)));
    case BT_Identifier:
        return KV::CPtr<IBlockValueManager>(new CIdentifierValueManager(KV::CheckCast<CIdentifierBlock>(block)));
    case BT_DateField: return KV::CPtr<IBlockValueManager>(new CDateFieldValueManager(KV::CheckCast<CDateField>(block)));
    case BT_DecimalField:
        return KV::CPtr<IBlockValueManager>(new CDecimalFieldValueManager(KV::CheckCast<CDecimalEntryField>(block)));
    default: return nullptr;
    }
}

template class CBlockValueManager<CEntryFieldBlock, CEntryFieldValue>;
template class CBlockValueManager<CDateField, CDateFieldValue>;
template class CBlockValueManager<CDecimalEntryField, CDecimalFieldValue>;
template class CBlockValueManager<CCheckmarkBlock, bool>;
template class CBlockValueManager<CIdentifierBlock, KV::CUnicodeString>;
template class CBlockValueManager<CPictureBlock, KV::CUnicodeString>;
