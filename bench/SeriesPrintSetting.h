#pragma once
// The database series that the page print benchmark prints (SeriesPrint,
// SeriesPrintCommand): a field of every fillable kind bound to a data-model
// field of its own, each with room for every value its records give, and a
// UTF-16 text source of N records.
//
// A value a field refuses leaves the field empty on that record's copy, and
// a copy with a gap is less than a record's work: each benchmark checks with
// CheckSeriesPrintsWhole, before it times, that every record prints whole,
// and fails loudly otherwise. The database printing test runs the same check
// on the same form and records, and on a record that is refused.
#include "DatabasePrinter/DatabasePrinting.h"
#include "DatabasePrinter/DatabaseReader.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <iterator>
#include <string>
#include <vector>

namespace BenchSupport {

// A bound field of the series: its kind, its data-model type, its records'
// value ("%1" stands for the record's number, from 1) and its cells (0 for a
// checkmark).
struct CSeriesField {
    int blockKind;
    int fieldType;
    const char* value;
    int cells;
};
// Entry fields of twelve cells take "Street 1000"; date fields have their
// ten; decimal fields of two places and eight cells take -1000.00 and 1000.25.
constexpr CSeriesField SeriesFields[] = {
    {BT_EntryField, DFT_Text, "Name %1", 12},
    {BT_EntryField, DFT_Text, "Street %1", 12},
    {BT_EntryField, DFT_Text, "City %1", 12},
    {BT_EntryField, DFT_Text, "Note %1", 12},
    {BT_DateField, DFT_Date, "16.12.2026", 10},
    {BT_DateField, DFT_Date, "31.01.2025", 10},
    {BT_DecimalField, DFT_Decimal, "%1.25", 8},
    {BT_DecimalField, DFT_Decimal, "-%1", 8},
    {BT_Checkmark, DFT_Boolean, "1", 0},
    {BT_Checkmark, DFT_Boolean, "0", 0},
};
constexpr int SeriesFieldCount = static_cast<int>(std::size(SeriesFields));

inline QString SeriesFieldName(int i)
{
    return QStringLiteral("Field%1").arg(i);
}

// The series' bound fields on the form's first page, below the blocks the
// benchmarks place at its top, each bound to a field of its own; gives each
// field's rectangle on the page, in the order of SeriesFields.
inline std::vector<KV::CRect> AddSeriesFields(CFormFile& form)
{
    std::vector<KV::CRect> rects;
    CDocumentModel* model = form.GetDocumentModel();
    CFormLayout* layout = form.GetPage(0);
    for (int i = 0; i < SeriesFieldCount; ++i) {
        KV::CPtr<CDocModelNode> field = CreateNamedDocField(SeriesFields[i].fieldType,
            KV::CUnicodeString::FromQString(SeriesFieldName(i)), model->GenerateFieldId(), model);
        model->GetChildren()->Add(field.Ptr());
        const int x = 20 + 1000 * (i % 2);
        const int y = 2000 + 150 * (i / 2);
        KV::CRect rect(x, y, x + 200, y + 60);
        KV::CPtr<IBlock> block = layout->CreateBlockInRect(SeriesFields[i].blockKind, rect);
        if (auto* entry = dynamic_cast<CEntryFieldBaseBlock*>(block.Ptr())) {
            const KV::CSize size = entry->GetCellsSize(1, SeriesFields[i].cells);
            rect = KV::CRect(x, y, x + size.cx, y + size.cy);
            entry->SetRegionRect(rect);
        }
        rects.push_back(rect);
        KV::CheckCast<CShellBlock>(block)->BindToModelField(&form, field->GetUID());
    }
    return rects;
}

// The text of a source of the records: a header line of the fields' names,
// then a line a record.
inline QString SeriesSourceText(int records)
{
    QString text;
    for (int i = 0; i < SeriesFieldCount; ++i) {
        text += (i == 0 ? QString() : QStringLiteral(";")) + SeriesFieldName(i);
    }
    text += QStringLiteral("\r\n");
    for (int r = 0; r < records; ++r) {
        for (int i = 0; i < SeriesFieldCount; ++i) {
            QString value = QString::fromLatin1(SeriesFields[i].value);
            if (value.contains(QStringLiteral("%1"))) {
                value = value.arg(r + 1);
            }
            text += (i == 0 ? QString() : QStringLiteral(";")) + value;
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Writes a text as database printing reads one: UTF-16 with its mark.
inline void WriteSeriesSource(const QString& path, const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar ch : text) {
        bytes.append(static_cast<char>(ch.unicode() & 0xFF));
        bytes.append(static_cast<char>(ch.unicode() >> 8));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// Runs the series over the form with a printer that prints nothing; empty
// when each of the records printed with every value taken, else what went
// wrong (the first refused value with its record).
inline std::string CheckSeriesPrintsWhole(CFormFile& form, const QString& source, int records)
{
    class CCountingPrinter : public IFormPrinter {
    public:
        bool ChoosePrinter() override { return true; }
        void PrintForm(const KV::CUnicodeString&) override { ++jobs; }
        int jobs = 0;
    };
    class CCheckDocument : public IDatabasePrintDocument {
    public:
        explicit CCheckDocument(CFormFile& form) : form(form) {}
        CFormFile& GetFormFile() override { return form; }
        KV::CUnicodeString GetTitleText() const override { return u"check"; }
        bool IsModified() const override { return form.IsModified(); }
        void UpdateModified() override {}
        void InvalidateView() override {}

    private:
        CFormFile& form;
    };
    CCountingPrinter printer;
    CCheckDocument document(form);
    CDatabasePrintReport report;
    try {
        PrintFilledForms(CFillDataProfile{DRK_TextFile, KV::CUnicodeString::FromQString(source)}, true, document,
            printer, report);
    } catch (const KV::CException& error) {
        return "the series failed: " + error.MessageText().ToUtf8();
    }
    if (!report.ValueErrors.IsEmpty()) {
        return "a record printed with a refused value: " + report.ValueErrors[0].ToUtf8();
    }
    if (!report.RecordsWithErrors.IsEmpty()) {
        return "a record printed with a refused value";
    }
    if (printer.jobs != records) {
        return std::to_string(printer.jobs) + " of " + std::to_string(records) + " records printed";
    }
    return std::string();
}

} // namespace BenchSupport
