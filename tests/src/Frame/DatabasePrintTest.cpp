// Database printing over the shell's document: the value parsers, the column
// binding rules, whole runs with a recording printer (what each copy showed,
// what the form is afterwards, errors without a print dialog), the profile
// dialogs, and the frame's command and direct run printing PDF files through
// the print document.
#include "ShellEditingFixture.h"
#include "PrintedCells.h"
#include "../DatabasePrinter/PostgresServer.h"
#include "SeriesPrintSetting.h"

#include "DatabasePrinter/BlockValueManagers.h"
#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DatabasePrinter/ProfileDialogs.h"
#include "DatabasePrinter/TextDatabaseReader.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Frame/PdfExportCommands.h"
#include "Frame/RegisteredMessages.h"
#include "Shared/ProgressIndicator.h"
#include "ado/AdoConnection.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "wex/PrintSession.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace databaseprinttest {
namespace {

// Texts are compared as UTF-8 strings, which gtest prints readably when a check fails and which
// compare directly with narrow literals.
std::string U8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

// Turns a raised check error into its identifier, so that a test can compare it in one line; an
// empty string means that nothing was raised. Other kinds of exception are not caught and fail the
// test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KV::CCheckException& error) {
        return error.Error().Identifier();
    }
    return {};
}

// Makes an SQLite database file holding what the statements make; the
// connection string that opens it.
KV::CUnicodeString NewSqliteDatabase(const QString& file, const std::vector<KV::CUnicodeString>& statements)
{
    {
        // SQLite refuses to make a database of a name that does not exist.
        QFile created(file);
        EXPECT_TRUE(created.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    const KV::CUnicodeString connection =
        KV::CUnicodeString(u"Driver=QSQLITE;Database=") + KV::CUnicodeString::FromQString(file);
    // The connection is local to this function, so it is gone by the time a caller opens the
    // returned connection string for reading.
    CAdoConnection setup;
    setup.Open(connection);
    for (const KV::CUnicodeString& statement : statements) {
        setup.Execute(statement);
    }
    return connection;
}

// ----- The parsers ------------------------------------------------------------------------

TEST(FillValueParsers, DatesSplitBySeparatorOrFixedWidthAndRefuseForeignCharactersAndLongParts)
{
    // One input with the field's order and year size, and the three parts it must give. Only the
    // year is tested for null, so a refused case is marked there.
    struct Case {
        const char16_t* text;
        int order;
        int yearSize;
        const char* day;
        const char* month;
        const char* year; // null: refused
    };
    // Digits without separators are cut by the widths of the order: 24122003 day first gives 24,
    // 12 and 2003, and 20031224 year first gives the same. A missing year differs by form: 2412
    // leaves four blanks for it, while 1/2 leaves it empty.
    const Case cases[] = {
        {u"24.12.2003", DO_DayMonthYear, YS_FourDigits, "24", "12", "2003"},
        {u"24122003", DO_DayMonthYear, YS_FourDigits, "24", "12", "2003"},
        {u"2412", DO_DayMonthYear, YS_FourDigits, "24", "12", "    "},
        {u"2003-12-24", DO_YearMonthDay, YS_FourDigits, "24", "12", "2003"},
        {u"20031224", DO_YearMonthDay, YS_FourDigits, "24", "12", "2003"},
        {u"12/24/03", DO_MonthDayYear, YS_TwoDigits, "24", "12", "03"},
        {u"1/2", DO_DayMonthYear, YS_FourDigits, "1", "2", ""},
        // A separator last, a letter, a fourth part: not a date.
        {u"12/", DO_DayMonthYear, YS_FourDigits, nullptr, nullptr, nullptr},
        {u"1a.2.2003", DO_DayMonthYear, YS_FourDigits, nullptr, nullptr, nullptr},
        {u"1.2.20.03", DO_DayMonthYear, YS_FourDigits, nullptr, nullptr, nullptr},
        // The ISO form, as databases give their dates, is that date in any
        // order, with a time or without; a two-digit year keeps its last two.
        {u"2026-12-16", DO_DayMonthYear, YS_FourDigits, "16", "12", "2026"},
        {u"2026-01-02", DO_MonthDayYear, YS_FourDigits, "02", "01", "2026"},
        {u"2026-01-02 13:45:00", DO_DayMonthYear, YS_TwoDigits, "02", "01", "26"},
        {u" 2026-01-02T13:45:07.25+01:00 ", DO_YearMonthDay, YS_FourDigits, "02", "01", "2026"},
        // Other text keeps the field's order: 2 March read day first.
        {u"02/03/2026", DO_DayMonthYear, YS_FourDigits, "02", "03", "2026"},
        {u"02-03-2026", DO_MonthDayYear, YS_FourDigits, "03", "02", "2026"},
        // An ISO date the calendar lacks, a date with something else after it.
        {u"2026-02-30", DO_YearMonthDay, YS_FourDigits, nullptr, nullptr, nullptr},
        {u"2026-01-02 noon", DO_DayMonthYear, YS_FourDigits, nullptr, nullptr, nullptr},
        // More digits than a part's cells: the cells would cut them.
        {u"2026-1-16", DO_DayMonthYear, YS_FourDigits, nullptr, nullptr, nullptr},
        {u"24.12.2003", DO_DayMonthYear, YS_TwoDigits, nullptr, nullptr, nullptr},
        {u"24.123.2003", DO_DayMonthYear, YS_FourDigits, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        KV::CUnicodeString day;
        KV::CUnicodeString month;
        KV::CUnicodeString year;
        std::string message;
        // ErrorOf returns only the identifier, so an inner handler stores the message text first
        // and then rethrows the error for ErrorOf to catch.
        const std::string error = ErrorOf([&] {
            try {
                ParseFillDate(c.text, u"Birth", c.order, c.yearSize, day, month, year);
            } catch (const KV::CCheckException& refused) {
                message = U8(refused.MessageText());
                throw;
            }
        });
        const std::string label = U8(c.text);
        // The refused cases are finished here and skip the comparisons below, whose expected
        // values are null pointers for them and must not be compared with a string.
        if (c.year == nullptr) {
            EXPECT_EQ(error, "ERR_VM_FILL_VALUE_NOT_A_DATE") << label;
            // Named as the number errors name theirs: the value and the field.
            EXPECT_NE(message.find("\"Birth\""), std::string::npos) << message;
            EXPECT_NE(message.find("\"" + label + "\""), std::string::npos) << message;
            continue;
        }
        EXPECT_EQ(error, "") << label;
        EXPECT_EQ(U8(day), c.day) << label;
        EXPECT_EQ(U8(month), c.month) << label;
        EXPECT_EQ(U8(year), c.year) << label;
    }
}

TEST(FillValueParsers, DecimalsGiveTheirDigitsForTheCellsOrAreRefusedNamingTheField)
{
    struct Case {
        const char16_t* text;
        const char* integerPart;
        const char* fraction;
        const char* error; // empty: accepted
    };
    // Three integer cells and two decimal places. The field right-aligns the
    // integer digits it is given and pads a short fraction at its front, so
    // the fraction comes with a digit for every place.
    const Case cases[] = {
        {u"12,5", "12", "50", ""},
        {u"7", "7", "00", ""},
        {u"-3", "-3", "00", ""},
        {u"-1.5", "-1", "50", ""},
        {u" 3.250 ", "3", "25", ""},
        {u"007.5", "7", "50", ""},
        {u".5", "0", "50", ""},
        {u"", "", "", ""},
        // Digits that find no cell are not dropped.
        {u"12345.678", "", "", "ERR_VM_FILL_VALUE_DOES_NOT_FIT"},
        {u"0.005", "", "", "ERR_VM_FILL_VALUE_DOES_NOT_FIT"},
        {u"-123", "", "", "ERR_VM_FILL_VALUE_DOES_NOT_FIT"},
        {u"3-", "", "", "ERR_VM_FILL_VALUE_NOT_A_NUMBER"},
        {u"1.-5", "", "", "ERR_VM_FILL_VALUE_NOT_A_NUMBER"},
        {u"1.2.3", "", "", "ERR_VM_FILL_VALUE_NOT_A_NUMBER"},
        {u"-", "", "", "ERR_VM_FILL_VALUE_NOT_A_NUMBER"},
        {u"12a", "", "", "ERR_VM_FILL_VALUE_NOT_A_NUMBER"},
    };
    for (const Case& c : cases) {
        KV::CUnicodeString integerPart;
        KV::CUnicodeString fraction;
        std::string message;
        const std::string error = ErrorOf([&] {
            try {
                // The arguments 3 and 2 are the integer cells and the decimal places. A minus sign
                // takes a cell, so -3 fits while -123 needs four and is refused. Leading zeros and
                // a fraction's trailing zeros do not count: 007.5 gives 7 and 3.250 gives 25, but
                // 0.005 needs a third place and is refused.
                ParseFillDecimal(c.text, u"Amount", 3, 2, integerPart, fraction);
            } catch (const KV::CCheckException& refused) {
                message = U8(refused.MessageText());
                throw;
            }
        });
        // The label is the text as given, blanks included, because the message must quote the
        // value the source holds and not a trimmed one.
        const std::string label = U8(c.text);
        EXPECT_EQ(error, c.error) << label;
        if (!error.empty()) {
            EXPECT_NE(message.find("\"Amount\""), std::string::npos) << message;
            EXPECT_NE(message.find("\"" + label + "\""), std::string::npos) << message;
            continue;
        }
        EXPECT_EQ(U8(integerPart), c.integerPart) << label;
        EXPECT_EQ(U8(fraction), c.fraction) << label;
    }
    // The database reader's booleans read as checkmarks.
    for (const char16_t* on : {u"1", u"true", u"Yes", u" yes "}) {
        // Case and surrounding blanks do not matter. Any text that is not one of the accepted
        // words reads as unchecked and is no error, unlike a bad date or number.
        EXPECT_TRUE(ParseFillBoolean(on)) << U8(on);
    }
    for (const char16_t* off : {u"0", u"false", u"No", u"maybe", u""}) {
        EXPECT_FALSE(ParseFillBoolean(off)) << U8(off);
    }
}

// ----- The form and the run ----------------------------------------------------------------------

// Records each job and what the form's filled blocks showed when it printed.
class CRecordingPrinter : public IFormPrinter {
public:
    // Stands for the print dialog: it counts how often it was asked and returns the prepared
    // answer. Setting answer to false plays the user cancelling it.
    bool ChoosePrinter() override
    {
        ++dialogs;
        return answer;
    }
    // The job and what the form shows are recorded before the prepared failure is raised, so the
    // failing job is counted too: with failAt at 2, jobs holds two entries when the error leaves.
    void PrintForm(const KV::CUnicodeString& jobName) override
    {
        jobs.push_back(U8(jobName));
        if (snapshot) {
            seen.push_back(snapshot());
        }
        if (failAt > 0 && static_cast<int>(jobs.size()) == failAt) {
            KV::GenerateCheck(KV::CError("ERR_SH_PRINTING_FAILED"));
        }
    }
    int dialogs = 0;
    bool answer = true;
    // The number of the job that fails, counted from 1; zero lets every job succeed.
    int failAt = 0;
    std::vector<std::string> jobs;
    std::vector<std::string> seen;
    // Called while the form still carries the record's values, which is the only moment to see
    // them, since the run puts the form back afterwards. It may be left unset, and then seen stays
    // empty.
    std::function<std::string()> snapshot;
};

// Gives the printing code the test's document through the interface it works with. It holds only a
// reference, so the document must outlive it. The fixed title explains the job names title_1,
// title_2 and so on in the expectations.
class CDocumentAdapter : public IDatabasePrintDocument {
public:
    explicit CDocumentAdapter(CVelmoraDoc& document) : document(document) {}
    CFormFile& GetFormFile() override { return document.GetForm(); }
    KV::CUnicodeString GetTitleText() const override { return u"title"; }
    bool IsModified() const override { return document.IsModified(); }
    void UpdateModified() override { document.UpdateModified(); }
    void InvalidateView() override { ++invalidated; }
    int invalidated = 0;

private:
    CVelmoraDoc& document;
};

// A progress dialog that cancels once its position is set the n-th time.
class CCancellingProgress : public IProgressDialogFactory {
public:
    class CDialog : public IProgressDialog {
    public:
        explicit CDialog(CCancellingProgress& owner) : owner(owner) {}
        int GetRange() const override { return range; }
        void SetRange(int value) override { range = value; }
        // The count is kept in the factory and not in the dialog, so it runs on over all dialogs
        // the factory made. It is raised before it is compared, so a cancelAt of zero never
        // matches and nothing is cancelled.
        void SetPosition(int value) override
        {
            position = value;
            if (++owner.positions == owner.cancelAt) {
                KV::GenerateCheck(KV::CError("ERR_VM_PROGRESS_WAS_CANCELED"));
            }
        }
        int GetPosition() const override { return position; }
        void Close() override {}
        void SetText(const KV::CUnicodeString&) override {}
        void NextHalfStage() override {}

    private:
        CCancellingProgress& owner;
        int range = 100;
        int position = 0;
    };
    // The object is the registered factory for as long as it lives, and its destructor registers
    // null. A test declares it before the run and lets it go at the end of its scope, so no later
    // test meets it.
    CCancellingProgress() { RegisterProgressDialogFactory(this); }
    ~CCancellingProgress() override { RegisterProgressDialogFactory(nullptr); }
    std::unique_ptr<IProgressDialog> CreateProgressDialog(const KV::CUnicodeString&, const KV::CUnicodeString&,
        bool canCancel) override
    {
        ++created;
        // A run that asked for a dialog without a cancel button could not be cancelled by the
        // user, so this is checked for every dialog made.
        EXPECT_TRUE(canCancel);
        return std::make_unique<CDialog>(*this);
    }
    int created = 0;
    int positions = 0;
    int cancelAt = 0;
};

// Sets up a form of two pages with one block of each common kind, every one bound to a field, and
// gives the tests helpers to write a source, run it and compare the form before and after. Run and
// State are the core: a run may change nothing that State reports.
class DatabasePrint : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        doc->AddPages(1);
        first = doc->GetForm().GetPage(0);
        second = doc->GetForm().GetPage(1);
        IBlocks* secondBlocks = second->GetBlocks();
        // The second page is emptied so that it holds only the block added below. Deleting from
        // the end keeps the remaining indices valid.
        while (secondBlocks->GetCount() > 0) {
            secondBlocks->DeleteAt(secondBlocks->GetCount() - 1);
        }
        name1 = Add(first, BT_EntryField, KV::CRect(200, 200, 1400, 320));
        birth = Add(first, BT_DateField, KV::CRect(200, 400, 1400, 520));
        amount = Add(first, BT_DecimalField, KV::CRect(200, 600, 1400, 720));
        member = Add(first, BT_Checkmark, KV::CRect(200, 800, 400, 900));
        name2 = Add(second, BT_EntryField, KV::CRect(200, 200, 1400, 320));
        // One field is bound to a block on each page, so a single column has to fill two blocks,
        // and the order in which they are found can be tested.
        CDocModelNode* nameField = Field(DFT_Text, u"Name", Model());
        Bind(name1, nameField);
        Bind(name2, nameField);
        Bind(birth, Field(DFT_Date, u"Birth", Model()));
        Bind(amount, Field(DFT_Decimal, u"Amount", Model()));
        Bind(member, Field(DFT_Boolean, u"Member", Model()));
        // The first name block gets a text of its own, so that a restored form can be told from
        // one that was merely emptied. What an entry field shows is read back through GetHintText.
        KV::CheckCast<CEntryFieldBaseBlock>(name1)->SetHintText(u"before", true);
        // Comes last, so that building the form is neither in the undo history nor counted as a
        // modification. Tests that add further blocks call it again for the same reason.
        doc->ResetUndo();
    }

    // The region is set once more after the creation, so that the block ends up with exactly the
    // given rectangle. The returned pointer is borrowed: the page keeps the block.
    static IBlock* Add(CFormLayout* page, int kind, const KV::CRect& rect)
    {
        const KV::CPoint at(rect.left, rect.top);
        const KV::CSize size(rect.Width(), rect.Height());
        KV::CPtr<IBlock> block = page->CreateBlockAt(kind, &at, &size);
        block->SetRegionRect(rect);
        return block.Ptr();
    }
    // The parent is needed twice, to create the node and to take it into its list of children.
    // With a group as parent the field gets a path of two names, such as Person|Surname.
    CDocModelNode* Field(int type, const KV::CUnicodeString& name, CDocModelNode* parent)
    {
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(type, name, Model()->GenerateFieldId(), parent);
        parent->GetChildren()->Add(field.Ptr());
        return field.Ptr();
    }
    void Bind(IBlock* block, CDocModelNode* field)
    {
        KV::CheckCast<CShellBlock>(block)->BindToModelField(&doc->GetForm(), field->GetUID());
    }

    // What the filled blocks show, in one line.
    std::string Shown() const
    {
        // Joins the blocks as name on page one, name on page two, date, amount and checkmark, for
        // example "Ann|Ann|24.12.2003|12,50|x". The dots and the comma are written here and do not
        // come from the fields' separators; an empty date therefore shows as "..".
        auto* date = KV::CheckCast<CDateField>(birth);
        auto* decimal = KV::CheckCast<CDecimalEntryField>(amount);
        return U8(KV::CheckCast<CEntryFieldBaseBlock>(name1)->GetHintText()) + "|" +
            U8(KV::CheckCast<CEntryFieldBaseBlock>(name2)->GetHintText()) + "|" + U8(date->GetDayText()) + "." +
            U8(date->GetMonthText()) + "." + U8(date->GetYearText()) + "|" + U8(decimal->GetFirstText()) + "," +
            U8(decimal->GetSecondText()) + "|" + (KV::CheckCast<CCheckmarkBlock>(member)->IsChecked() ? "x" : "-");
    }

    // A UTF-16 text source.
    KV::CUnicodeString Source(const char* fileName, const QString& text) const
    {
        // The byte order mark FF FE announces UTF-16 with the low byte first, and the loop writes
        // each unit in that order.
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar ch : text) {
            bytes.append(static_cast<char>(ch.unicode() & 0xFF));
            bytes.append(static_cast<char>(ch.unicode() >> 8));
        }
        const QString path = Path(fileName);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return KV::CUnicodeString::FromQString(path);
    }
    static QString People()
    {
        return QStringLiteral("Name;Birth;Amount;Member\r\n"
                              "Ann;24.12.2003;12,5;Yes\r\n"
                              "Bob;1.2.1999;7;No\r\n"
                              "Cid;31.1.2000;-3;1\r\n");
    }

    // A run; the identifier of the error it raised, empty for none.
    std::string Run(const CFillDataProfile& profile, CRecordingPrinter& printer, bool direct = false)
    {
        // The report is cleared first, so that several runs in one test do not add up. The
        // printer's snapshot is replaced by Shown; tests that need another snapshot call
        // PrintFilledForms themselves.
        CDocumentAdapter adapter(*doc);
        report = CDatabasePrintReport();
        printer.snapshot = [this] { return Shown(); };
        return ErrorOf([&] { PrintFilledForms(profile, direct, adapter, printer, report); });
    }

    // Everything a run must leave untouched: the shown values, the undo history, the modified flag
    // and the locks of a block on each page. The comparison covers all members, so a new member is
    // checked by every test at once. PrintTo is found by gtest and makes a mismatch readable.
    struct CFormState {
        std::string shown;
        bool canUndo;
        int topState;
        bool modified;
        bool firstLocked;
        bool secondLocked;
        bool operator==(const CFormState&) const = default;
        friend void PrintTo(const CFormState& state, std::ostream* out)
        {
            *out << state.shown << " undo:" << state.canUndo << " top:" << state.topState
                 << " modified:" << state.modified << " locked:" << state.firstLocked << state.secondLocked;
        }
    };
    CFormState State() const
    {
        return {Shown(), Undo()->CanUndo(), Undo()->GetTopState(), doc->IsModified(), name1->IsLocked(),
            name2->IsLocked()};
    }

    // Borrowed pointers into the open form, valid as long as the test does not close it or delete
    // these blocks.
    CFormLayout* first = nullptr;
    CFormLayout* second = nullptr;
    IBlock* name1 = nullptr;
    IBlock* name2 = nullptr;
    IBlock* birth = nullptr;
    IBlock* amount = nullptr;
    IBlock* member = nullptr;
    CDatabasePrintReport report;
};

TEST_F(DatabasePrint, ColumnsBindByFieldPathIndexedPathOrExactBlockId)
{
    CDocModelNode* person = Field(DFT_Group, u"Person", Model());
    IBlock* surname = Add(first, BT_EntryField, KV::CRect(200, 1000, 1400, 1120));
    Bind(surname, Field(DFT_Text, u"Surname", person));
    IBlock* unbound = Add(first, BT_EntryField, KV::CRect(200, 1200, 1400, 1320));
    IBlock* label = Add(first, BT_StaticText, KV::CRect(200, 1400, 1400, 1500));
    ASSERT_NE(label, nullptr);
    // The order of this list decides what an index in a column name means. As the second page
    // comes first, "Name|0" is the block there and "Name|1" the one on the first page.
    const KV::CArray<IBlock*> blocks = CollectFillBlocks(doc->GetForm());
    // The last page's blocks come first.
    ASSERT_FALSE(blocks.IsEmpty());
    EXPECT_EQ(blocks[0], name2);

    // The identifier with the case of every letter turned: its "0x" always
    // holds a letter, so it differs from the identifier in case whatever
    // digits follow (lowering alone gave the identifier itself when no digit
    // was a letter).
    const KV::CUnicodeString upperId = unbound->GetIdText();
    KV::CUnicodeString otherCaseId = upperId;
    for (int i = 0; i < otherCaseId.Length(); ++i) {
        const QChar c(otherCaseId[i]);
        otherCaseId.SetAt(i, c.isUpper() ? c.toLower().unicode() : c.toUpper().unicode());
    }
    ASSERT_NE(U8(otherCaseId), U8(upperId));
    struct Case {
        KV::CUnicodeString column;
        std::vector<IBlock*> bound;
    };
    // Field names match in any case, while a block's identifier must match exactly. A field inside
    // a group needs its whole path, so "Surname" alone binds nothing, and an index outside the
    // found blocks, such as 2 or -1, binds nothing either and raises no error.
    const std::vector<Case> cases = {
        {u"Name", {name2, name1}},
        {u"name", {name2, name1}},
        {u"Name|0", {name2}},
        {u"Name|1", {name1}},
        {u"Name|2", {}},
        {u"Name|-1", {}},
        {u"Person|Surname", {surname}},
        {u"person|surname|0", {surname}},
        {u"Surname", {}},
        {upperId, {unbound}},
        {otherCaseId, {}},
        {u"", {unbound}},
        {u"Nobody", {}},
    };
    for (const Case& c : cases) {
        KV::CArray<KV::CPtr<IBlockValueManager>> managers = BindColumn(c.column, blocks, doc->GetForm());
        // This must stop the test on a mismatch, because the loop below uses the same index in the
        // expected blocks.
        ASSERT_EQ(managers.Size(), static_cast<int>(c.bound.size())) << U8(c.column);
        for (int i = 0; i < managers.Size(); ++i) {
            // A manager shows which block it fills by what it changes.
            KV::CUnicodeString error;
            EXPECT_TRUE(managers[i]->SetValue(u"probe", error)) << U8(c.column);
            EXPECT_EQ(U8(KV::CheckCast<CEntryFieldBaseBlock>(c.bound[i])->GetHintText()), "probe") << U8(c.column);
        }
        KV::CArray<KV::CUnicodeString> errors;
        CColumnBindings bindings;
        bindings.Add(managers);
        // The local pointers are dropped before the release, so that the bindings alone hold the
        // managers when they are let go. Releasing them puts the blocks' values back, as the
        // "before" after the loop shows.
        managers.DeleteAll();
        ReleaseBindings(bindings, errors);
        EXPECT_TRUE(errors.IsEmpty());
    }
    EXPECT_EQ(U8(KV::CheckCast<CEntryFieldBaseBlock>(name1)->GetHintText()), "before");
    // Binding all columns at once gives one entry per column, in order.
    KV::CArray<KV::CUnicodeString> columns;
    columns.Add(u"Nobody");
    columns.Add(u"Name");
    const CColumnBindings all = BindColumns(columns, blocks, doc->GetForm());
    ASSERT_EQ(all.Size(), 2);
    // A column that binds nothing still gets an empty entry. That keeps the positions of columns
    // and bindings equal, so a record's values can be matched to them by index.
    EXPECT_EQ(all[0].Size(), 0);
    EXPECT_EQ(all[1].Size(), 2);
}

TEST_F(DatabasePrint, EachRecordPrintsOneJobAndTheFormComesBackAsItWas)
{
    // The state is taken before the run and compared after it, which is the pattern of all tests
    // below.
    const CFormState before = State();
    ASSERT_FALSE(before.modified);
    CRecordingPrinter printer;
    const CFillDataProfile profile{DRK_TextFile, Source("people.csv", People())};
    EXPECT_EQ(Run(profile, printer), "");
    EXPECT_EQ(printer.dialogs, 1) << "the printer is asked once per run";
    // Jobs are named by the title and the record's number, counted from 1.
    EXPECT_EQ(printer.jobs, (std::vector<std::string>{"title_1", "title_2", "title_3"}));
    // The integer digits go to the field, which right-aligns them; every
    // decimal place gets its digit.
    ASSERT_EQ(KV::CheckCast<CDecimalEntryField>(amount)->GetDecimalPlaces(), 2);
    // The third record shows two rules at once: -3 becomes "-3" with a filled fraction "00", and
    // the 1 in the Member column checks the mark just as Yes does. The single digits of 1.2.1999
    // are not padded.
    EXPECT_EQ(printer.seen, (std::vector<std::string>{
                                "Ann|Ann|24.12.2003|12,50|x",
                                "Bob|Bob|1.2.1999|7,00|-",
                                "Cid|Cid|31.1.2000|-3,00|x",
                            }));
    EXPECT_TRUE(report.RecordsWithErrors.IsEmpty());
    EXPECT_TRUE(report.RestoreErrors.IsEmpty());
    EXPECT_EQ(State(), before);

    // A published form: its pages are locked again, also after an error.
    doc->GetForm().Publish();
    // Publishing is a change of the form too, so the history is reset again before the state to
    // compare with is taken.
    doc->ResetUndo();
    const CFormState published = State();
    ASSERT_TRUE(published.firstLocked && published.secondLocked);
    CRecordingPrinter failing;
    // The error leaves the second job while that record's values are on the form and its pages are
    // unlocked for filling. The restore has to happen on this way out as well.
    failing.failAt = 2;
    EXPECT_EQ(Run(profile, failing), "ERR_SH_PRINTING_FAILED");
    EXPECT_EQ(failing.jobs.size(), 2U);
    EXPECT_EQ(State(), published);
}

TEST_F(DatabasePrint, UtfEightAndSixteenFilesGiveTheSameJobsAndOtherBytesNameTheirLine)
{
    // The names go from Latin letters with marks to a Chinese character, so a reader that took the
    // bytes for a single-byte code page would show something else. There is no Amount column, so
    // that field keeps its own content.
    const QString text = QStringLiteral("Name;Birth;Member\n"
                                        "Ann;24.12.2003;Yes\n"
                                        "B\u00F8rge;1.2.1999;No\n"
                                        "Zo\u00EB;31.1.2000;1\n"
                                        "\u674E;2.2.2002;No\n"
                                        "\u00C5sa;3.3.1933;Yes\n");
    // Writes the same text in either byte order, each with its mark: FE FF when the high byte
    // comes first, FF FE when the low one does.
    const auto utf16 = [&text](bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar ch : text) {
            const char high = static_cast<char>(ch.unicode() >> 8);
            const char low = static_cast<char>(ch.unicode() & 0xFF);
            bytes.append(bigEndian ? high : low);
            bytes.append(bigEndian ? low : high);
        }
        return bytes;
    };
    const auto write = [this](const char* name, const QByteArray& bytes) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return KV::CUnicodeString::FromQString(Path(name));
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } encodings[] = {
        {"utf8.csv", text.toUtf8()},
        {"utf8-mark.csv", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le.csv", utf16(false)},
        {"utf16be.csv", utf16(true)},
    };
    const CFormState before = State();
    std::vector<std::string> first;
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.name);
        CRecordingPrinter printer;
        EXPECT_EQ(Run(CFillDataProfile{DRK_TextFile, write(e.name, e.bytes)}, printer), "");
        ASSERT_EQ(printer.jobs.size(), 5U);
        // The result of the first encoding is checked against the names themselves and then serves
        // as the measure for the others, so all four must give the same copies.
        if (first.empty()) {
            first = printer.seen;
            EXPECT_EQ(first[1].substr(0, first[1].find('|')), "B\u00F8rge");
            EXPECT_EQ(first[3].substr(0, first[3].find('|')), "\u674E");
        }
        EXPECT_EQ(printer.seen, first);
        EXPECT_EQ(State(), before);
    }
    // Latin-1 bytes on the fourth line: the two records before it printed,
    // then the refusal naming the line; the form is as it was.
    const QByteArray latin("Name;Birth;Member\nAnn;1.1.2000;Yes\nBob;2.2.2000;No\nB\xF8rge;3.3.2000;No\n");
    const KV::CUnicodeString path = write("latin1.csv", latin);
    CRecordingPrinter printer;
    EXPECT_EQ(Run(CFillDataProfile{DRK_TextFile, path}, printer), "ERR_SH_TEXT_FILE_LINE_NOT_UNICODE");
    EXPECT_EQ(printer.jobs.size(), 2U);
    // The file is read a second time, directly through the reader, because Run gives back only the
    // identifier while the message must name the path and the line.
    try {
        CTextDatabaseReader reader;
        reader.Open(path);
        KV::CArray<KV::CUnicodeString> values;
        while (reader.ReadNextRecord(values)) {
        }
        ADD_FAILURE() << "read";
    } catch (const KV::CCheckException& error) {
        EXPECT_EQ(U8(error.MessageText()),
            U8(KV::SubstParam(KV::MessageText("ERR_SH_TEXT_FILE_LINE_NOT_UNICODE"), path, u"4")));
    }
    EXPECT_EQ(State(), before);
}

TEST_F(DatabasePrint, ACancelAtTheSecondRecordLeavesTheFormAsItWas)
{
    CCancellingProgress progress;
    // The second position is set after the second job has printed, so two jobs are recorded
    // although the third record is never reached.
    progress.cancelAt = 2;
    // Long enough for a progress dialog (more than 500 bytes).
    QString text = People();
    // A column Note that no field bears is added to the heading, and 300 letters to Ann's line.
    // Each letter takes two bytes in the UTF-16 source, so this alone passes the size limit, and
    // the unbound column prints nothing.
    text.replace(QStringLiteral("Member\r\n"), QStringLiteral("Member;Note\r\n"));
    text.replace(QStringLiteral("\r\nBob"), QString(u';') + QString(300, u'n') + QStringLiteral("\r\nBob"));
    const CFillDataProfile profile{DRK_TextFile, Source("long.csv", text)};
    // The form is modified before the run, so the test also shows that a cancelled run keeps
    // unsaved work and its modified flag.
    KV::CheckCast<CEntryFieldBaseBlock>(name2)->SetHintText(u"changed", true);
    const CFormState before = State();
    ASSERT_TRUE(before.modified);
    CRecordingPrinter printer;
    EXPECT_EQ(Run(profile, printer), "ERR_VM_PROGRESS_WAS_CANCELED");
    EXPECT_EQ(progress.created, 1);
    EXPECT_EQ(printer.jobs, (std::vector<std::string>{"title_1", "title_2"}));
    EXPECT_EQ(State(), before);
}

TEST_F(DatabasePrint, TheUserUndoHistoryStaysUndoableAfterARun)
{
    // These are two steps of the user's own, made before the run. Equal states after it mean that
    // the run left no step above them.
    KV::CheckCast<CEntryFieldBaseBlock>(name1)->SetHintText(u"one", true);
    KV::CheckCast<CEntryFieldBaseBlock>(name2)->SetHintText(u"two", true);
    const CFormState before = State();
    CRecordingPrinter printer;
    EXPECT_EQ(Run(CFillDataProfile{DRK_TextFile, Source("people.csv", People())}, printer), "");
    EXPECT_EQ(State(), before);
    Undo()->Undo();
    // Two undos reach the original texts, which holds only if the run neither added steps nor
    // dropped these two.
    Undo()->Undo();
    EXPECT_EQ(U8(KV::CheckCast<CEntryFieldBaseBlock>(name1)->GetHintText()), "before");
    EXPECT_EQ(U8(KV::CheckCast<CEntryFieldBaseBlock>(name2)->GetHintText()), "");
    // The modified flag is worked out again from the undo history, which now stands where
    // ResetUndo left it in SetUp.
    doc->UpdateModified();
    EXPECT_FALSE(doc->IsModified()) << "back at the save point";
}

TEST_F(DatabasePrint, EmptySourcesAndUnboundColumnsFailBeforeAnyPrintDialog)
{
    QTemporaryDir databases;
    const QString databaseFile = databases.filePath("db.sqlite");
    // The table people has fitting columns but no rows, and the table other has a row but no
    // fitting column. So each database error has exactly one cause, as with the two text files.
    const KV::CUnicodeString connection = NewSqliteDatabase(databaseFile, {
        u"CREATE TABLE people (Name TEXT, Birth TEXT)",
        u"CREATE TABLE other (Colour TEXT)",
        u"INSERT INTO other VALUES ('red')",
    });
    struct Case {
        CFillDataProfile profile;
        const char* error;
    };
    // Both kinds of source are tested for both faults, since the message differs between a file
    // and a database. A database profile names its connection string and its table in one text.
    const Case cases[] = {
        {{DRK_TextFile, Source("empty.csv", QStringLiteral("Name;Birth\r\n"))}, "ERR_VM_PRINT_FILE_EMPTY"},
        {{DRK_TextFile, Source("other.csv", QStringLiteral("Colour\r\nred\r\n"))}, "ERR_VM_PRINT_FILE_FIELDS_NOT_FOUND"},
        {{DRK_Database, KV::CUnicodeString(u"connectionString:") + connection + KV::CUnicodeString(u";table:people")},
            "ERR_VM_PRINT_DATABASE_EMPTY"},
        {{DRK_Database, KV::CUnicodeString(u"connectionString:") + connection + KV::CUnicodeString(u";table:other")},
            "ERR_VM_PRINT_DATABASE_FIELDS_NOT_FOUND"},
    };
    const CFormState before = State();
    for (const Case& c : cases) {
        CRecordingPrinter printer;
        EXPECT_EQ(Run(c.profile, printer), c.error);
        // The user must not be asked for a printer when nothing can be printed, so these errors
        // have to come before the dialog.
        EXPECT_EQ(printer.dialogs, 0) << c.error;
        EXPECT_TRUE(printer.jobs.empty()) << c.error;
        EXPECT_EQ(State(), before) << c.error;
    }
    // A cancelled print dialog ends the run quietly.
    CRecordingPrinter declining;
    declining.answer = false;
    // Declining the dialog is a normal end and no error: the identifier is empty, no job is
    // recorded and the form is as before.
    EXPECT_EQ(Run(CFillDataProfile{DRK_TextFile, Source("people.csv", People())}, declining), "");
    EXPECT_TRUE(declining.jobs.empty());
    EXPECT_EQ(State(), before);
}

TEST_F(DatabasePrint, ARefusedValueLeavesItsFieldEmptyOnItsRecordsCopyAndIsReportedWithItsRecord)
{
    // Registered before the picture block is used, as the test saves, loads and prints a real
    // picture file.
    Image::RegisterImageLibrary();
    auto* picture = KV::CheckCast<CPictureBlock>(Add(first, BT_Picture, KV::CRect(1600, 200, 2000, 600)));
    Bind(picture, Field(DFT_Text, u"Photo", Model()));
    auto* code = KV::CheckCast<CIdentifierBlock>(Add(first, BT_Identifier, KV::CRect(1600, 800, 2400, 1000)));
    Bind(code, Field(DFT_Text, u"Code", Model()));
    // A name field of six cells.
    auto* shortName = KV::CheckCast<CEntryFieldBaseBlock>(Add(first, BT_EntryField, KV::CRect(200, 1000, 1400, 1120)));
    // The field is cut down to the size of six cells. Ann and Cid fit into it, while the second
    // record's name has eleven characters and must be refused rather than cut.
    const KV::CSize six = shortName->GetCellsSize(1, 6);
    shortName->SetRegionRect(KV::CRect(200, 1000, 200 + six.cx, 1000 + six.cy));
    ASSERT_EQ(shortName->GetCellsPerRow(), 6);
    Bind(shortName, Field(DFT_Text, u"Short", Model()));
    doc->ResetUndo();
    const CFormState before = State();
    // A picture beside the source, named relative to it; a text file that is
    // no picture.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(Path("face.png")));
    QFile notes(Path("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    // The first record fills every field; the second gives each a value it
    // refuses; the third refuses an identifier longer than its twelve digits.
    const CFillDataProfile profile{DRK_TextFile,
        Source("kinds.csv", QStringLiteral("Name;Birth;Amount;Code;Photo;Short\r\n"
                                           "Ann;1.2.2003;12,5;123;face.png;Ann\r\n"
                                           "Bob;12/;abc;12a;notes.txt;\u0141ukasz \u017B\u00F3\u0142\u0107\r\n"
                                           "Cid;3.4.2005;7;1234567890123;face.png;Cid\r\n"))};
    CRecordingPrinter printer;
    // PrintFilledForms is called directly here, because Run would replace the longer snapshot by
    // Shown alone.
    CDocumentAdapter adapter(*doc);
    // The identifier, the picture and the short name are added to the usual line. For the second
    // record every part but the name is empty, which reads "Bob|Bob|..|,|-|||". The checkmark
    // stays off in all three, since the source has no Member column.
    printer.snapshot = [&] {
        KV::CUnicodeString file;
        int page = 0;
        picture->GetPictureFile(file, page);
        return Shown() + "|" + U8(code->GetCustomValue()) + "|" + (file.IsEmpty() ? "" : "photo") + "|" +
            U8(shortName->GetHintText());
    };
    EXPECT_EQ(ErrorOf([&] { PrintFilledForms(profile, false, adapter, printer, report); }), "");
    // A refused value does not cost the record its copy: all three are printed, and only the
    // fields concerned stay empty.
    EXPECT_EQ(printer.jobs.size(), 3U);
    // Each refused value leaves its field empty on its record's copy, never
    // with the record before's value.
    EXPECT_EQ(printer.seen, (std::vector<std::string>{
                                "Ann|Ann|1.2.2003|12,50|-|123|photo|Ann",
                                "Bob|Bob|..|,|-|||",
                                "Cid|Cid|3.4.2005|7,00|-||photo|Cid",
                            }));
    EXPECT_TRUE(messages.shown.empty()) << "no dialog for a file that is no picture";
    // A record is listed once, however many of its values were refused; the second one has five.
    EXPECT_EQ(std::vector<int>(report.RecordsWithErrors.begin(), report.RecordsWithErrors.end()),
        (std::vector<int>{2, 3}));
    // Every line names its record, its value and its field.
    const auto line = [](int record, const char* error, const char16_t* value, const char16_t* field) {
        // The text is nested: the inner message names the value and the field, and the outer one
        // puts the record's number before it.
        return U8(KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR"), KV::UnicodeStr(record),
            KV::SubstParam(KV::MessageText(error), value, field)));
    };
    std::vector<std::string> lines;
    for (const KV::CUnicodeString& text : report.ValueErrors) {
        lines.push_back(U8(text));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         line(2, "ERR_VM_FILL_VALUE_NOT_A_DATE", u"12/", u"Birth"),
                         line(2, "ERR_VM_FILL_VALUE_NOT_A_NUMBER", u"abc", u"Amount"),
                         line(2, "ERR_VM_FILL_VALUE_NOT_DIGITS", u"12a", u"Code"),
                         line(2, "ERR_VM_FILL_PICTURE_NOT_READABLE", u"notes.txt", u"Photo"),
                         line(2, "ERR_VM_FILL_VALUE_DOES_NOT_FIT", u"\u0141ukasz \u017B\u00F3\u0142\u0107", u"Short"),
                         line(3, "ERR_VM_FILL_VALUE_DOES_NOT_FIT", u"1234567890123", u"Code"),
                     }));
    // The text opens with the sentence listing the record numbers, followed by one line per
    // refused value in the order they came.
    EXPECT_EQ(U8(report.ValueErrorsText()),
        U8(KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_STRING_FINNING_FORM_HAS_ERRORS"), u"2, 3")) + "\n" +
            lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" + lines[4] + "\n" + lines[5]);
    // One record reads as one.
    CDatabasePrintReport one;
    // With a single record number another sentence is used, and without value errors nothing
    // follows it, not even a line break.
    one.RecordsWithErrors.Add(4);
    EXPECT_EQ(U8(one.ValueErrorsText()),
        U8(KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_ONE_RECORD_HAS_ERRORS"), u"4")));
    EXPECT_EQ(State(), before);
    KV::CUnicodeString file;
    int page = 0;
    // The block had no picture before the run. State does not cover pictures, so this is checked
    // separately.
    picture->GetPictureFile(file, page);
    EXPECT_TRUE(file.IsEmpty()) << "the picture block is empty again";
}

// Doubles of a database reach a decimal field as digits without an exponent:
// 0.00005 came as "5e-05" and 1e15 as "1e+15", which no field takes for a
// number. A value needing more places than a field has does not fit it.
TEST_F(DatabasePrint, DatabaseNumbersReachDecimalFieldsWithoutAnExponent)
{
    auto* two = KV::CheckCast<CDecimalEntryField>(amount);
    ASSERT_EQ(two->GetDecimalPlaces(), 2);
    // 1e15 written out has sixteen digits, so both fields need that many integer cells. Otherwise
    // the value would be refused for its size and the test would say nothing about the exponent.
    ASSERT_GE(two->GetIntegerCellsCount(), 16);
    auto* six = KV::CheckCast<CDecimalEntryField>(Add(first, BT_DecimalField, KV::CRect(200, 1000, 1400, 1120)));
    six->SetDecimalPlaces(6);
    // Of 24 cells six go to the decimals and one to the separator, which leaves 17 for the integer
    // digits.
    const KV::CSize wide = six->GetCellsSize(1, 24);
    six->SetRegionRect(KV::CRect(200, 1000, 200 + wide.cx, 1000 + wide.cy));
    ASSERT_GE(six->GetIntegerCellsCount(), 16);
    Bind(six, Field(DFT_Decimal, u"Six", Model()));
    doc->ResetUndo();
    const CFormState before = State();
    QTemporaryDir databases;
    const QString databaseFile = databases.filePath("numbers.sqlite");
    const KV::CUnicodeString connection = NewSqliteDatabase(databaseFile, {
        u"CREATE TABLE numbers (Amount REAL, Six REAL)",
        u"INSERT INTO numbers VALUES (0.00005, 0.00005)",
        u"INSERT INTO numbers VALUES (1e15, 1e15)",
        u"INSERT INTO numbers VALUES (123456789.125, 123456789.125)",
    });
    CRecordingPrinter printer;
    CDocumentAdapter adapter(*doc);
    // Only the two amounts matter here, each as integer digits, comma and fraction. The same
    // number goes into a field of two places and one of six, so a value too fine for the first can
    // be seen whole in the second.
    printer.snapshot = [&] {
        return U8(two->GetFirstText()) + "," + U8(two->GetSecondText()) + "|" + U8(six->GetFirstText()) + "," +
            U8(six->GetSecondText());
    };
    const CFillDataProfile profile{
        DRK_Database, KV::CUnicodeString(u"connectionString:") + connection + KV::CUnicodeString(u";table:numbers")};
    EXPECT_EQ(ErrorOf([&] { PrintFilledForms(profile, false, adapter, printer, report); }), "");
    EXPECT_EQ(printer.seen, (std::vector<std::string>{
                                ",|0,000050",
                                "1000000000000000,00|1000000000000000,000000",
                                ",|123456789,125000",
                            }));
    std::vector<std::string> lines;
    for (const KV::CUnicodeString& text : report.ValueErrors) {
        lines.push_back(U8(text));
    }
    const auto line = [](int record, const char16_t* value) {
        return U8(KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR"), KV::UnicodeStr(record),
            KV::SubstParam(KV::MessageText("ERR_VM_FILL_VALUE_DOES_NOT_FIT"), value, u"Amount")));
    };
    // 0.00005 needs five places and 123456789.125 three, so the field with two refuses both and
    // stays empty, while the field with six takes them. The message shows the number without an
    // exponent as well. 1e15 has no fraction and fits both.
    EXPECT_EQ(lines, (std::vector<std::string>{line(1, u"0.00005"), line(3, u"123456789.125")}));
    EXPECT_EQ(State(), before);
}

// Dates the source types as dates, which the database layer hands over in
// the ISO form, and ISO dates of a text file print as those dates in each
// field's own order: a date column into a day-month-year field, a date and
// time column into a month-day-year field of two-digit years. They printed
// empty, each refused as not a date; and a month-first field refused every
// date it showed whole as one that does not fit.
TEST_F(DatabasePrint, DatesTypedAsDatesOrWrittenInIsoFormPrintInTheFieldsOrder)
{
    auto* date = KV::CheckCast<CDateField>(birth);
    // The expected texts depend on these defaults of a date field, so they are checked before
    // anything is built on them.
    ASSERT_EQ(date->GetDateOrder(), DO_DayMonthYear);
    ASSERT_EQ(date->GetYearSize(), YS_FourDigits);
    auto* stamp = KV::CheckCast<CDateField>(Add(first, BT_DateField, KV::CRect(200, 1000, 1400, 1120)));
    // The second field differs in order and in year size, so a date passed on in the order of the
    // source, or in that of the first field, would show at once.
    stamp->SetDateOrder(DO_MonthDayYear);
    stamp->SetYearSize(YS_TwoDigits);
    Bind(stamp, Field(DFT_Date, u"Stamp", Model()));
    doc->ResetUndo();
    const CFormState before = State();
    // Runs one source and returns what its copies showed. It checks in the same go that no value
    // was refused and that the form came back, so every source below is held to both without
    // repeating it.
    const auto printed = [&](const CFillDataProfile& profile) {
        CRecordingPrinter printer;
        CDocumentAdapter adapter(*doc);
        printer.snapshot = [&] {
            // Each date is put together in its field's own order, day first on the left and month
            // first on the right. The dots and strokes are written here.
            return U8(date->GetDayText()) + "." + U8(date->GetMonthText()) + "." + U8(date->GetYearText()) + "|" +
                U8(stamp->GetMonthText()) + "/" + U8(stamp->GetDayText()) + "/" + U8(stamp->GetYearText());
        };
        report = CDatabasePrintReport();
        EXPECT_EQ(ErrorOf([&] { PrintFilledForms(profile, false, adapter, printer, report); }), "");
        std::vector<std::string> lines;
        for (const KV::CUnicodeString& text : report.ValueErrors) {
            lines.push_back(U8(text));
        }
        EXPECT_EQ(lines, std::vector<std::string>{});
        EXPECT_EQ(State(), before);
        return printer.seen;
    };
    // The time 2026-03-04 13:45 gives 03/04/26 in the field of two-digit years, the time of day
    // being dropped. The second record uses a leap day, 2000-02-29, which a check of the calendar
    // must let through.
    const std::vector<std::string> expected{"02.01.2026|03/04/26", "31.12.1999|02/29/00"};
    // SQLite keeps these values as text whatever the column's declared type. One stamp has a blank
    // between date and time and the other a T, so both spellings of the ISO form are read.
    const KV::CUnicodeString sqlite = NewSqliteDatabase(Path("dates.sqlite"), {
        u"CREATE TABLE dates (Name TEXT, Birth DATE, Stamp TIMESTAMP)",
        u"INSERT INTO dates VALUES ('Ann', '2026-01-02', '2026-03-04 13:45:00')",
        u"INSERT INTO dates VALUES ('Bob', '1999-12-31', '2000-02-29T00:00:00')",
    });
    EXPECT_EQ(printed({DRK_Database, KV::CUnicodeString(u"connectionString:") + sqlite + u";table:dates"}), expected)
        << "SQLite";
    EXPECT_EQ(printed({DRK_TextFile, Source("dates.csv", QStringLiteral("Name;Birth;Stamp\r\n"
                                                                        "Ann;2026-01-02;2026-03-04 13:45\r\n"
                                                                        "Bob;1999-12-31;2000-02-29\r\n"))}),
        expected)
        << "text file";

    // PostgreSQL types its columns: the driver gives dates and date-times.
    if (CPostgresServer::FindBinaries().isEmpty()) {
        // The skip comes after the SQLite and text file runs, so those are checked even where no
        // PostgreSQL server is installed.
        GTEST_SKIP() << "PostgreSQL is not installed (no initdb and pg_ctl under /usr/lib/postgresql)";
    }
    CPostgresServer server;
    QString failure;
    ASSERT_TRUE(server.Start(failure)) << failure.toStdString();
    // The server is reached through its socket folder: the PostgreSQL client library takes a host
    // that is an absolute path as the folder of a Unix socket.
    const KV::CUnicodeString postgres =
        KV::CUnicodeString::FromQString(QStringLiteral("Driver=QPSQL;Host=%1;Port=%2;Database=%3;User=%4")
                .arg(server.SocketFolder())
                .arg(CPostgresServer::Port())
                .arg(CPostgresServer::Database(), CPostgresServer::User()));
    {
        // The inner scope ends the connection that made the table before the run opens its own.
        CAdoConnection setup;
        setup.Open(postgres);
        // The column names stand in quotes because PostgreSQL turns unquoted names into lower
        // case.
        for (const char16_t* statement : {
                 u"CREATE TABLE dates (\"Name\" text, \"Birth\" date, \"Stamp\" timestamp)",
                 u"INSERT INTO dates VALUES ('Ann', '2026-01-02', '2026-03-04 13:45:00')",
                 u"INSERT INTO dates VALUES ('Bob', '1999-12-31', '2000-02-29 00:00:00')",
             }) {
            setup.Execute(statement);
        }
    }
    EXPECT_EQ(printed({DRK_Database, KV::CUnicodeString(u"connectionString:") + postgres + u";table:dates"}), expected)
        << "PostgreSQL";
}

// The page print benchmark's series prints every record whole, and its
// check, which the benchmark runs before it times, fails on a record with a
// value its field refuses.
TEST_F(DatabasePrint, TheSeriesBenchmarksRecordsPrintWholeAndItsCheckFailsOnARefusedRecord)
{
    BenchSupport::AddSeriesFields(doc->GetForm());
    doc->ResetUndo();
    const CFormState before = State();
    const QString source = Path("series.csv");
    BenchSupport::WriteSeriesSource(source, BenchSupport::SeriesSourceText(100));
    // The check returns an empty text when all hundred records print whole, and otherwise a
    // description of what went wrong.
    EXPECT_EQ(BenchSupport::CheckSeriesPrintsWhole(doc->GetForm(), source, 100), "");
    // One record's street longer than its field's cells.
    QString text = BenchSupport::SeriesSourceText(100);
    // Makes sure that the replacement below finds something; without the street in the source the
    // check would pass and prove nothing. The semicolons on both sides keep Street 137 and the
    // like from matching.
    ASSERT_TRUE(text.contains(QStringLiteral(";Street 37;")));
    text.replace(QStringLiteral(";Street 37;"), QStringLiteral(";Street 37 and far beyond;"));
    BenchSupport::WriteSeriesSource(source, text);
    const std::string fault = BenchSupport::CheckSeriesPrintsWhole(doc->GetForm(), source, 100);
    // The fault must name the record, the value and the field, so it is searched for the very
    // message the report would hold.
    EXPECT_NE(fault.find(U8(KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR"), u"37",
                  KV::SubstParam(KV::MessageText("ERR_VM_FILL_VALUE_DOES_NOT_FIT"), u"Street 37 and far beyond",
                      u"Field1")))),
        std::string::npos)
        << fault;
    // The check's run leaves the form as it was; the shell reads its state again.
    doc->UpdateModified();
    EXPECT_EQ(State(), before);
}

TEST_F(DatabasePrint, APictureComesBackEvenWhenItsFileIsGoneAfterTheRun)
{
    Image::RegisterImageLibrary();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(Path("mine.png")));
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(Path("theirs.png")));
    auto* picture = KV::CheckCast<CPictureBlock>(Add(first, BT_Picture, KV::CRect(1600, 200, 2000, 600)));
    Bind(picture, Field(DFT_Text, u"Photo", Model()));
    // The block has a picture of its own before the run, unlike in the test of refused values, so
    // here the restore must bring a picture back and not just empty the block.
    picture->SetPictureFile(KV::CUnicodeString::FromQString(Path("mine.png")), 0, true);
    ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
    doc->ResetUndo();
    const CFormState before = State();
    CRecordingPrinter printer;
    // The form's own picture file disappears while the run prints.
    printer.snapshot = [this] {
        QFile::remove(Path("mine.png"));
        return std::string();
    };
    CDocumentAdapter adapter(*doc);
    const CFillDataProfile profile{DRK_TextFile, Source("photos.csv", QStringLiteral("Photo\r\ntheirs.png\r\n"))};
    EXPECT_EQ(ErrorOf([&] { PrintFilledForms(profile, false, adapter, printer, report); }), "");
    EXPECT_EQ(printer.jobs.size(), 1U);
    // The restore may not depend on reading the file again. The block keeps the old path and has
    // its picture loaded, although nothing is left at that path.
    EXPECT_TRUE(report.RestoreErrors.IsEmpty());
    KV::CUnicodeString file;
    int page = 0;
    picture->GetPictureFile(file, page);
    EXPECT_EQ(file.ToQString(), Path("mine.png"));
    EXPECT_TRUE(picture->GetPictureSupport().IsLoaded());
    EXPECT_EQ(State(), before);
}

// ----- The profile dialogs ------------------------------------------------------------------

// Runs the action on the next modal dialog other than the one running now.
void OnNextModal(std::function<void(HWND dialog)> action)
{
    ::OnNextModal([action](QWidget* modal) { action(WinQt::WindowOf(modal)); });
}

bool IsEnabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

std::vector<std::string> Lines(HWND dialog)
{
    const HWND list = ::GetDlgItem(dialog, CSelectDataConnectionStringDialog::IdProfiles);
    std::vector<std::string> lines;
    const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The length a list box reports leaves out the closing zero, while the text is written
        // with one. So the buffer is one unit longer and is cut back afterwards.
        const int length = static_cast<int>(::SendMessageW(list, LB_GETTEXTLEN, i, 0));
        std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
        ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length));
        lines.push_back(KV::CUnicodeString(text.c_str()).ToUtf8());
    }
    return lines;
}

// Starts each test with two known profiles, a text file and a database whose connection string
// holds a password. The list is shared by the whole process, so it is replaced before the test and
// emptied after it.
class ProfileDialogs : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        GetFillDataProfiles() = CFillDataProfileList();
        GetFillDataProfiles().Profiles.Add(CFillDataProfile{DRK_TextFile, u"/data/a.csv"});
        GetFillDataProfiles().Profiles.Add(
            CFillDataProfile{DRK_Database, u"connectionString:Driver=QPSQL;Host=db;Pwd=secret;table:t"});
        // The index counts from zero, so the database profile is the last used one and must be the
        // selected line when the dialog opens.
        GetFillDataProfiles().LastUsed = 1;
    }
    void TearDown() override
    {
        GetFillDataProfiles() = CFillDataProfileList();
        SettingsFixture::TearDown();
    }
    CShellTestMessages messages;
};

TEST_F(ProfileDialogs, TheListMovesAddsRemovesAndKeepsItsEditsOnCancel)
{
    CSelectDataConnectionStringDialog dialog(nullptr);
    // The dialog is created without a modal loop, so the test can call its handlers directly and
    // look at the controls in between.
    ASSERT_TRUE(dialog.Create(nullptr));
    const HWND hwnd = dialog.GetSafeHwnd();
    const HWND list = ::GetDlgItem(hwnd, CSelectDataConnectionStringDialog::IdProfiles);
    // The password is never shown; the last used line is selected.
    EXPECT_EQ(Lines(hwnd), (std::vector<std::string>{"File:\"/data/a.csv\"",
                               "Database:\"connectionString:Driver=QPSQL;Host=db;Pwd=***;table:t\""}));
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
    // The buttons' states are not looked at until DoUpdateUI has been called, here and after every
    // change below.
    dialog.DoUpdateUI();
    EXPECT_TRUE(IsEnabled(hwnd, IDOK));
    EXPECT_TRUE(IsEnabled(hwnd, CSelectDataConnectionStringDialog::IdUp));
    EXPECT_FALSE(IsEnabled(hwnd, CSelectDataConnectionStringDialog::IdDown)) << "the last line";
    // The selection moves along with the line, so the database profile is now first and still
    // selected. OnDown then brings back the starting order.
    dialog.OnUp();
    EXPECT_EQ(Lines(hwnd)[0].substr(0, 9), "Database:");
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    dialog.DoUpdateUI();
    EXPECT_FALSE(IsEnabled(hwnd, CSelectDataConnectionStringDialog::IdUp)) << "the first line";
    EXPECT_TRUE(IsEnabled(hwnd, CSelectDataConnectionStringDialog::IdDown));
    dialog.OnDown();
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 1);

    // Add through the create dialog: a text file typed in; then the same
    // again, refused.
    const auto addFile = [&](const char16_t* path) {
        // The action is set up before OnAdd, which does not return until the create dialog is
        // closed; the action is what fills in that dialog and closes it.
        OnNextModal([path](HWND create) {
            ::SendMessageW(::GetDlgItem(create, CCreateDataConnectionStringDialog::IdFileRadio), BM_CLICK, 0, 0);
            ::SetWindowTextW(::GetDlgItem(create, CCreateDataConnectionStringDialog::IdFileEdit), path);
            ::SendMessageW(create, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        return ErrorOf([&] { dialog.OnAdd(); });
    };
    EXPECT_EQ(addFile(u"/data/b.csv"), "");
    EXPECT_EQ(Lines(hwnd).size(), 3U);
    EXPECT_EQ(Lines(hwnd)[2], "File:\"/data/b.csv\"");
    // The added profile goes to the end of the list and becomes the selected line.
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    // The create dialog refuses the duplicate itself and stays open; cancel it.
    OnNextModal([](HWND create) {
        ::SendMessageW(::GetDlgItem(create, CCreateDataConnectionStringDialog::IdFileRadio), BM_CLICK, 0, 0);
        ::SetWindowTextW(::GetDlgItem(create, CCreateDataConnectionStringDialog::IdFileEdit), u"/data/a.csv");
        ::SendMessageW(create, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(::IsWindowVisible(create)) << "still open";
        ::SendMessageW(create, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    // The refusal is dealt with inside the create dialog, so no error reaches the caller of OnAdd,
    // and cancelling adds no line.
    EXPECT_EQ(ErrorOf([&] { dialog.OnAdd(); }), "");
    EXPECT_EQ(Lines(hwnd).size(), 3U);

    // Remove the first line, then Cancel: the edit is saved, no profile chosen.
    ::SendMessageW(list, LB_SETCURSEL, 0, 0);
    dialog.OnRemove();
    // The selection stays at the same index, which now is the line that followed the removed one,
    // so a further removal has something to act on.
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    dialog.OnCancel();
    CFillDataProfile chosen;
    // Cancel means only that nothing is to be printed. No profile is given back, yet the changed
    // list is stored: the database profile and the added file are left.
    EXPECT_FALSE(dialog.GetSelectedProfile(chosen));
    const CFillDataProfileList stored = LoadFillDataProfiles();
    ASSERT_EQ(stored.Profiles.Size(), 2);
    EXPECT_EQ(stored.Profiles[1].Source, KV::CUnicodeString(u"/data/b.csv"));
    EXPECT_EQ(SettingsFile().indexOf("secret"), -1) << "no password in the settings";
}

TEST_F(ProfileDialogs, TheCreateDialogEnablesWhatItsKindNeeds)
{
    // The dialog is given the existing profiles, against which it checks for duplicates.
    CCreateDataConnectionStringDialog dialog(nullptr, GetFillDataProfiles());
    ASSERT_TRUE(dialog.Create(nullptr));
    const HWND hwnd = dialog.GetSafeHwnd();
    using D = CCreateDataConnectionStringDialog;
    // A database source by default, with nothing typed yet.
    dialog.DoUpdateUI();
    EXPECT_TRUE(IsEnabled(hwnd, D::IdDatabaseEdit));
    EXPECT_TRUE(IsEnabled(hwnd, D::IdBuild));
    EXPECT_FALSE(IsEnabled(hwnd, D::IdFileEdit));
    EXPECT_FALSE(IsEnabled(hwnd, D::IdBrowse));
    // OK stays disabled until the chosen kind has its text. The two kinds are judged apart: after
    // the switch to a file the database text typed before does not count, and OK is disabled
    // again.
    EXPECT_FALSE(IsEnabled(hwnd, IDOK));
    ::SetWindowTextW(::GetDlgItem(hwnd, D::IdDatabaseEdit), u"connectionString:Driver=QSQLITE;Database=x;table:t");
    dialog.DoUpdateUI();
    EXPECT_TRUE(IsEnabled(hwnd, IDOK));
    ::SendMessageW(::GetDlgItem(hwnd, D::IdFileRadio), BM_CLICK, 0, 0);
    dialog.DoUpdateUI();
    EXPECT_TRUE(IsEnabled(hwnd, D::IdFileEdit));
    EXPECT_FALSE(IsEnabled(hwnd, D::IdDatabaseEdit));
    EXPECT_FALSE(IsEnabled(hwnd, IDOK)) << "no file named";
    // A duplicate is refused, and the message masks the password.
    ::SendMessageW(::GetDlgItem(hwnd, D::IdDatabaseRadio), BM_CLICK, 0, 0);
    ::SetWindowTextW(::GetDlgItem(hwnd, D::IdDatabaseEdit), u"connectionString:Driver=QPSQL;Host=db;Pwd=secret;table:t");
    try {
        // Called directly and not through a button, so that the error reaches this test and its
        // message can be read.
        dialog.OnOK();
        ADD_FAILURE() << "a duplicate was accepted";
    } catch (const KV::CCheckException& error) {
        EXPECT_EQ(std::string(error.Error().Identifier()), "ERR_VM_THE_SAME_CONNECTION_STRING_ALREADY_EXISTS");
        EXPECT_EQ(U8(error.MessageText()).find("secret"), std::string::npos);
    }
}

// ----- The frame: PDF files through the print document ------------------------------------------

class FramePrintsFromDatabase : public DatabasePrint {
protected:
    // Real printing is kept, but each printer the print layer asks for is a PDF printer with a
    // numbered file, and the dialog is answered at once. Counting both shows how many printers and
    // dialogs a run needs.
    void SetUp() override
    {
        DatabasePrint::SetUp();
        WEX::SetPrinterFactory([this] {
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(Path(("copy" + std::to_string(++made) + ".pdf").c_str()));
            return printer;
        });
        WEX::SetPrintDialogRunner([this](WEX::CPrintDialog& dialog, QPrinter&) {
            ++dialogs;
            // The flags are kept so that the test can tell which choices the dialog offered.
            flags = dialog.Flags;
            return true;
        });
    }
    void TearDown() override
    {
        // Both functions hold a pointer to this fixture, so they are taken back before it is torn
        // down.
        WEX::SetPrintDialogRunner(nullptr);
        WEX::SetPrinterFactory(nullptr);
        DatabasePrint::TearDown();
    }
    // Runs an outside program and returns all it wrote. A non-zero exit code adds "[failed]" to
    // the text, which the callers search for, so they need no second result.
    static std::string Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(60000);
        return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString() +
            (process.exitCode() == 0 ? "" : "[failed]");
    }
    int made = 0;
    int dialogs = 0;
    DWORD flags = 0;
};

TEST_F(FramePrintsFromDatabase, OnePdfPerRecordShowsThatRecordsValues)
{
    const CFormState before = State();
    const KV::CUnicodeString source = Source("people.csv", People());
    frame->RunDatabasePrint(CFillDataProfile{DRK_TextFile, source}, false);
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : U8(messages.shown[0]));
    EXPECT_EQ(dialogs, 1);
    // Printing to a file is offered: it gives a file per record or one of all.
    EXPECT_EQ(flags & (WEX::PD_NOSELECTION | WEX::PD_NOPAGENUMS | WEX::PD_HIDEPRINTTOFILE),
        WEX::PD_NOSELECTION | WEX::PD_NOPAGENUMS);
    // The factory made one printer for the dialog and one per record.
    ASSERT_EQ(made, 4);
    // The print layer draws glyphs as outlines, so the copies are told apart
    // by their look: each first page differs from the others, while the
    // second pages, which hold the same name field, are filled too.
    std::vector<QImage> firstPages;
    for (int i = 0; i < 3; ++i) {
        // The first file belongs to the printer made for the dialog, so the copies of the records
        // 1 to 3 are copy2 to copy4.
        const QString pdf = Path(("copy" + std::to_string(i + 2) + ".pdf").c_str());
        ASSERT_TRUE(QFile::exists(pdf)) << i;
        EXPECT_EQ(Run("qpdf", {"--check", pdf}).find("[failed]"), std::string::npos) << i;
        EXPECT_TRUE(QString::fromStdString(Run("pdfinfo", {pdf})).contains(QRegularExpression("Pages: *2\n")))
            << "both pages in each job";
        const QString prefix = Path(("page" + std::to_string(i)).c_str());
        // A coarse picture of the first page is enough to tell the copies apart. If the program
        // failed there would be no file, and the null check below reports it.
        Run("pdftoppm", {"-r", "40", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
        firstPages.push_back(QImage(prefix + ".png"));
        ASSERT_FALSE(firstPages.back().isNull()) << i;
    }
    EXPECT_NE(firstPages[0], firstPages[1]);
    EXPECT_NE(firstPages[1], firstPages[2]);
    EXPECT_NE(firstPages[0], firstPages[2]);
    EXPECT_EQ(State(), before);

    // The command line's run: no dialog, the profile's text as the message's parameter.
    const KV::CUnicodeString text = FormatFillDataProfile(CFillDataProfile{DRK_TextFile, source});
    // The message carries a bare pointer to the text. SendMessageW returns only when it has been
    // handled, so the local string lives long enough.
    frame->SendMessageW(WM_PrintDatabaseDirect, reinterpret_cast<WPARAM>(text.Ptr()), 0);
    EXPECT_EQ(dialogs, 1);
    // Three more printers for three records, and none for a dialog: 4 and 3 make 7.
    EXPECT_EQ(made, 7);
    EXPECT_TRUE(messages.shown.empty());
    // Values a block refused are reported with their records.
    const KV::CUnicodeString bad = FormatFillDataProfile(
        CFillDataProfile{DRK_TextFile, Source("bad.csv", QStringLiteral("Name;Birth\r\nAnn;1.1.2000\r\nBob;x\r\n"))});
    frame->SendMessageW(WM_PrintDatabaseDirect, reinterpret_cast<WPARAM>(bad.Ptr()), 0);
    // A direct run asks nothing, but refused values are still shown to the user, in one message
    // for the whole run.
    ASSERT_EQ(messages.shown.size(), 1U);
    EXPECT_EQ(U8(messages.shown[0]),
        U8(KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_ONE_RECORD_HAS_ERRORS"), u"2") + u"\n" +
            KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR"), u"2",
                KV::SubstParam(KV::MessageText("ERR_VM_FILL_VALUE_NOT_A_DATE"), u"x", u"Birth"))));
    EXPECT_EQ(State(), before);
}

// No printer installed: the print dialog runs over Qt's PDF printer, which
// the user keeps (the test's runner stands for a choice of file name).
class FramePrintsFromDatabaseWithoutPrinter : public FramePrintsFromDatabase {
protected:
    void SetUp() override
    {
        FramePrintsFromDatabase::SetUp();
        // A null printer is how the print layer learns that none is installed. The base class's
        // TearDown takes these replacements back too.
        WEX::SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
        WEX::SetPrintDialogRunner([this](WEX::CPrintDialog&, QPrinter& printer) {
            ++dialogs;
            // The proposed name is read before it is overwritten by the choice, and only if the
            // printer writes PDF; otherwise it stays empty and the check of the name fails.
            proposed = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
            printer.setOutputFileName(Path("series.pdf"));
            return true;
        });
    }
    // The text of a PDF file as pdftotext reads it in drawing order, without
    // white space (the cells of a field space its characters).
    static QString TextOf(const QString& pdf)
    {
        // With the white space gone a name can be found whole, although the page draws each of its
        // letters in a cell of its own.
        QString text = QString::fromStdString(Run("pdftotext", {"-raw", pdf, "-"}));
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        return text;
    }
    QString proposed;
};

TEST_F(FramePrintsFromDatabaseWithoutPrinter, ASeriesGoesToOnePdfPerRecordOrToOnePdfOfAll)
{
    const QString databaseFile = Path("people.sqlite");
    const KV::CUnicodeString connection = NewSqliteDatabase(databaseFile, {
        u"CREATE TABLE people (Name TEXT, Birth TEXT)",
        u"INSERT INTO people VALUES ('Annabel', '24.12.2003')",
        u"INSERT INTO people VALUES ('Bartholomew', '1.2.1999')",
        u"INSERT INTO people VALUES ('Cordelia', '31.1.2000')",
    });
    const CFillDataProfile profile{
        DRK_Database, KV::CUnicodeString(u"connectionString:") + connection + KV::CUnicodeString(u";table:people")};
    const CFormState before = State();
    // None of these names is part of another, so finding one in a file's text says for certain
    // whose record was printed there.
    const QStringList names{QStringLiteral("Annabel"), QStringLiteral("Bartholomew"), QStringLiteral("Cordelia")};

    // One file per record, named after the chosen file and the record's number.
    messages.answer = IDYES;
    frame->RunDatabasePrint(profile, false);
    ASSERT_EQ(messages.shown.size(), 1U) << "the question, no refusal";
    EXPECT_EQ(dialogs, 1);
    // A name of its own, never the exported PDF form's.
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/") + GetDefaultExportName(*frame).ToQString() +
                    QStringLiteral("-print.pdf")))
        << proposed.toStdString();
    // The chosen name only serves as the stem: the files are series_1.pdf and so on, and no file
    // bears the plain name.
    EXPECT_FALSE(QFile::exists(Path("series.pdf")));
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        const QString pdf = Path(("series_" + std::to_string(i + 1) + ".pdf").c_str());
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_EQ(Run("qpdf", {"--check", pdf}).find("[failed]"), std::string::npos);
        const QString text = TextOf(pdf);
        for (int j = 0; j < names.size(); ++j) {
            // Each file must hold its own record's name and neither of the other two, so a
            // mixed-up or doubled record fails here.
            EXPECT_EQ(text.contains(names[j]), i == j) << text.toStdString();
        }
    }
    EXPECT_EQ(State(), before);

    // All records in the one file: both pages of each record, in order.
    messages.shown.clear();
    messages.answer = IDNO;
    frame->RunDatabasePrint(profile, false);
    ASSERT_EQ(messages.shown.size(), 1U);
    const QString all = Path("series.pdf");
    ASSERT_TRUE(QFile::exists(all));
    EXPECT_EQ(Run("qpdf", {"--check", all}).find("[failed]"), std::string::npos);
    // Three records of two pages each make six pages.
    EXPECT_TRUE(QString::fromStdString(Run("pdfinfo", {all})).contains(QRegularExpression("Pages: *6\n")));
    const QString text = TextOf(all);
    const qsizetype first = text.indexOf(names[0]);
    const qsizetype second = text.indexOf(names[1]);
    const qsizetype third = text.indexOf(names[2]);
    // A name that is missing has the index -1. As the first must be at least zero and each next
    // one greater, this one line checks presence and order together.
    EXPECT_TRUE(first >= 0 && first < second && second < third) << text.toStdString();
    EXPECT_EQ(State(), before);

    // Cancelling the question prints nothing.
    messages.shown.clear();
    messages.answer = IDCANCEL;
    // The file of the run before is removed, so that a file found afterwards could only come from
    // the cancelled one.
    ASSERT_TRUE(QFile::remove(all));
    frame->RunDatabasePrint(profile, false);
    EXPECT_FALSE(QFile::exists(all));
    EXPECT_EQ(State(), before);
}

// A decimal field of nine cells with two places and a date field, filled
// from a text file and from an SQLite table, printed to a file per record and
// to one file of all records. A value the field refuses leaves it empty on
// that record's copy, never with another record's value, which would look
// valid to whoever reads it.
TEST_F(FramePrintsFromDatabaseWithoutPrinter, ARefusedValuePrintsItsFieldEmptyNeverAnotherRecordsValue)
{
    auto* decimal = KV::CheckCast<CDecimalEntryField>(amount);
    // The count of cells must not follow the width, so that it can be set to nine. The rectangle
    // is then fitted to these cells.
    decimal->SetCellCountByWidth(false);
    decimal->SetCellCount(9);
    const KV::CSize size = decimal->GetCellsSize(1, 9);
    decimal->SetRegionRect(KV::CRect(200, 600, 200 + size.cx, 600 + size.cy));
    ASSERT_EQ(decimal->GetCellsPerRow(), 9);
    // Nine cells are six for the integer digits, one for the separator and two for the decimals.
    ASSERT_EQ(decimal->GetIntegerCellsCount(), 6);
    auto* date = KV::CheckCast<CDateField>(birth);
    doc->ResetUndo();
    const CFormState before = State();
    const QString point = decimal->GetSeparator().ToQString();
    // The date's ten cells, its separator as printed (a blank prints
    // nothing), the field's other cells empty.
    const QString dot = date->GetSeparator().ToQString().trimmed().isEmpty() ? QStringLiteral("_")
                                                                             : date->GetSeparator().ToQString();
    // A date takes ten cells: two, a separator, two, a separator and four. The field must have
    // more, as the rest is filled with empty cells below.
    ASSERT_GT(date->GetCellsPerRow(), 10);
    const QString rest(date->GetCellsPerRow() - 10, u'_');
    const auto dateCells = [&](const char* day, const char* month, const char* year) {
        return QString::fromLatin1(day) + dot + QString::fromLatin1(month) + dot + QString::fromLatin1(year) + rest;
    };
    struct Record {
        const char* amount;
        const char* birth;
        QString amountShown;
        QString birthShown;
    };
    // A refused amount still prints its separator, with all digit cells around it empty; an
    // underscore stands for an empty cell.
    const QString noAmount = QStringLiteral("______") + point + QStringLiteral("__");
    // Good and refused values alternate, so a value left over from the record before would be
    // seen. 12345.678 and 0.125 have three decimals for two places, and abc is no number. In the
    // third record only the date is refused, and its amount of -4.5 still prints as "____-4" and
    // "50".
    const std::vector<Record> records = {
        {"12.5", "24.12.2003", QStringLiteral("____12") + point + QStringLiteral("50"), dateCells("24", "12", "2003")},
        {"7", "01.02.1999", QStringLiteral("_____7") + point + QStringLiteral("00"), dateCells("01", "02", "1999")},
        {"-4.5", "31.x.2000", QStringLiteral("____-4") + point + QStringLiteral("50"), dateCells("__", "__", "____")},
        {"12345.678", "02.02.2002", noAmount, dateCells("02", "02", "2002")},
        {"abc", "03.03.2003", noAmount, dateCells("03", "03", "2003")},
        {"0.125", "04.04.2004", noAmount, dateCells("04", "04", "2004")},
        // A date in the ISO form, as databases give theirs, in the field's order.
        {"8", "2005-06-07", QStringLiteral("_____8") + point + QStringLiteral("00"), dateCells("07", "06", "2005")},
    };
    QString lines = QStringLiteral("Amount;Birth\r\n");
    for (const Record& r : records) {
        lines += QString::fromLatin1(r.amount) + u';' + QString::fromLatin1(r.birth) + QStringLiteral("\r\n");
    }
    // Numbers as the database holds them; "abc" stays text in the column.
    std::vector<KV::CUnicodeString> statements{u"CREATE TABLE amounts (Amount REAL, Birth TEXT)"};
    for (const Record& r : records) {
        const QString amount = QString::fromLatin1(r.amount);
        // The amounts are written without quotes, so SQLite stores them as numbers. Only abc is
        // quoted, and a column of type REAL keeps a text that is no number as it is.
        statements.push_back(KV::CUnicodeString::FromQString(QStringLiteral("INSERT INTO amounts VALUES (%1, '%2')")
                                                                 .arg(amount == u"abc" ? QStringLiteral("'abc'") : amount,
                                                                     QString::fromLatin1(r.birth))));
    }
    const KV::CUnicodeString connection = NewSqliteDatabase(Path("amounts.sqlite"), statements);
    const CFillDataProfile sources[] = {
        {DRK_TextFile, Source("amounts.csv", lines)},
        {DRK_Database, KV::CUnicodeString(u"connectionString:") + connection + KV::CUnicodeString(u";table:amounts")},
    };
    // What the report says: the records, then each refused value with its record.
    const auto line = [](int record, const char* error, const char* value, const char16_t* field) {
        return KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_PRINT_RECORD_VALUE_ERROR"), KV::UnicodeStr(record),
            KV::SubstParam(KV::MessageText(error), KV::CUnicodeString::FromUtf8(value), field));
    };
    // The same report is expected from every run, whatever the source and the kind of output, so
    // the database's numbers must be quoted as they stand in the text file.
    const KV::CUnicodeString report =
        KV::SubstParam(KV::MessageText("MSG_VM_DATABASE_STRING_FINNING_FORM_HAS_ERRORS"), u"3, 4, 5, 6") + u"\n" +
        line(3, "ERR_VM_FILL_VALUE_NOT_A_DATE", "31.x.2000", u"Birth") + u"\n" +
        line(4, "ERR_VM_FILL_VALUE_DOES_NOT_FIT", "12345.678", u"Amount") + u"\n" +
        line(5, "ERR_VM_FILL_VALUE_NOT_A_NUMBER", "abc", u"Amount") + u"\n" +
        line(6, "ERR_VM_FILL_VALUE_DOES_NOT_FIT", "0.125", u"Amount");
    for (const CFillDataProfile& profile : sources) {
        for (const bool perRecord : {true, false}) {
            SCOPED_TRACE(std::string(profile.Kind == DRK_Database ? "SQLite" : "text file") +
                (perRecord ? ", a file per record" : ", one file"));
            messages.shown.clear();
            // The question for one file per record is answered here: yes gives the numbered files,
            // no the single one.
            messages.answer = perRecord ? IDYES : IDNO;
            frame->RunDatabasePrint(profile, false);
            // The first message is the question and the second the report, which is why the report
            // is read at index 1.
            ASSERT_EQ(messages.shown.size(), 2U) << "the question and the report";
            EXPECT_EQ(U8(messages.shown[1]), U8(report));
            for (std::size_t i = 0; i < records.size(); ++i) {
                SCOPED_TRACE(i + 1);
                // Each record prints both pages of the form.
                const QString pdf =
                    perRecord ? Path(("series_" + std::to_string(i + 1) + ".pdf").c_str()) : Path("series.pdf");
                // In the single file a record's first page follows two pages for each record
                // before it: the fourth record, with i at 3, starts on page 7. In a file of its
                // own it is page 1.
                const int page = perRecord ? 1 : static_cast<int>(2 * i + 1);
                EXPECT_EQ(PrintedCells(pdf, page, decimal).toStdString(), records[i].amountShown.toStdString());
                EXPECT_EQ(PrintedCells(pdf, page, date).toStdString(), records[i].birthShown.toStdString());
            }
            EXPECT_EQ(State(), before);
        }
    }
}

} // namespace
} // namespace databaseprinttest
