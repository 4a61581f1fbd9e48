// The XML form description writer (see XvmWriter.h).
#include "FormFile/Xvm/XvmWriter.h"

#include "FormFile/FormFile.h"
#include "FormFile/Xvm/XvmRuleDefs.h"
#include "FormFile/Xvm/XvmValueTables.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/FieldBlock.h"
#include "Form/RuleList.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/Blocks/TableModel.h"
#include "Rules/RuleDef.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/ApplicationTitle.h"
#include "Shared/PaperSize.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"
#include "TextLayout/TextXmlDescription.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Time.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <string>
#include <utility>

using KV::CRect;
using KV::CUnicodeString;

namespace {

const KV::CError errUnpublished("ERR_VM_CAN_NOT_EXPORT_UNPUBLISHED_FORM_TO_XVM");

const char16_t* const XmlSchemaNamespace = u"http://www.w3.org/2001/XMLSchema";

// Runs a function when the scope ends, also by an exception.
template <class F>
class CScopeExit {
public:
    explicit CScopeExit(F f) : f(std::move(f)) {}
    ~CScopeExit()
    {
        if (active) {
            f();
        }
    }
    CScopeExit(const CScopeExit&) = delete;
    CScopeExit& operator=(const CScopeExit&) = delete;
    void Dismiss() { active = false; }

private:
    F f;
    bool active = true;
};

CXmlElement* addChild(CXmlElement* parent, const CUnicodeString& name)
{
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    return child;
}

// Most names are literals, which the element looks up without a copy.
CXmlElement* addChild(CXmlElement* parent, const char16_t* name)
{
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    return child;
}

void addChild(CXmlElement* parent, std::unique_ptr<CXmlElement> child)
{
    parent->AddChild(child.release());
}

// A model length at the page's resolution.
int length(int value, int resolution)
{
    return XmlScaleFrom300Dpi(value, resolution);
}

// Hundredths of a millimetre (line widths, corner radii) in dots of the page.
int lineWidth(int value, int resolution)
{
    return WinMulDiv(value, resolution, 2540);
}

CXmlElement* addRect(CXmlElement* parent, const CRect& rect, int resolution)
{
    CXmlElement* element = addChild(parent, u"Rect");
    element->SetAttribute(u"l", XmlNumberText(length(rect.left, resolution)));
    element->SetAttribute(u"t", XmlNumberText(length(rect.top, resolution)));
    element->SetAttribute(u"r", XmlNumberText(length(rect.right, resolution)));
    element->SetAttribute(u"b", XmlNumberText(length(rect.bottom, resolution)));
    return element;
}

CXmlElement* addRects(CXmlElement* parent, const KV::CArray<CRect>& rects, int resolution)
{
    CXmlElement* element = addChild(parent, u"Rects");
    for (const CRect& rect : rects) {
        addRect(element, rect, resolution);
    }
    return element;
}

// "true" or "false", made once.
const CUnicodeString& boolText(bool value)
{
    static const CUnicodeString trueText = XmlBoolText(true);
    static const CUnicodeString falseText = XmlBoolText(false);
    return value ? trueText : falseText;
}

void addBool(CXmlElement* parent, const char16_t* name, bool value)
{
    AddXmlTextChild(parent, name, boolText(value));
}

// The element holding the colour: the dropout name as its text and a "Color" child.
void addColor(CXmlElement* parent, const char16_t* name, const CColorInfo* color)
{
    KV_ASSERT(color != nullptr);
    WriteColorXml(addChild(parent, name), color);
}

// Every byte as two upper-case hexadecimal digits.
CUnicodeString hexText(const std::string& bytes)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    std::u16string hex;
    hex.resize(2 * bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto value = static_cast<unsigned char>(bytes[i]);
        hex[2 * i] = digits[value >> 4];
        hex[2 * i + 1] = digits[value & 0x0F];
    }
    return CUnicodeString(hex.data(), static_cast<int>(hex.size()));
}

std::string readWholeFile(const CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    const std::int64_t size = file.GetLength();
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const int read = size > 0 ? file.Read(bytes.data(), static_cast<int>(size)) : 0;
    // A picture shorter than its length is a fault of the picture source.
    KV_ASSERT(read == size);
    return bytes;
}

CUnicodeString dateText(const KV::CTime& time)
{
    const auto two = [](int value) {
        CUnicodeString text = KV::UnicodeStr(value);
        return text.Length() < 2 ? u"0" + text : text;
    };
    CUnicodeString year = KV::UnicodeStr(time.GetYear());
    while (year.Length() < 4) {
        year = u"0" + year;
    }
    return year + u"-" + two(time.GetMonth()) + u"-" + two(time.GetDay());
}

// "Caption"-like parts of checkmarks and groups: a rectangle, the formatted
// text, the multiline flag and the plain text.
void addTextPart(CXmlElement* parent, const CRect& rect, CStaticText* text, const ILayout* page, int resolution)
{
    addRect(parent, rect, resolution);
    addChild(parent, WriteFormatedTextXml(text->GetFormatedText(), page));
    addBool(parent, u"IsMultiline", text->IsMultiline());
    AddXmlTextChild(parent, u"Text", text->GetText());
}

void addHintText(CXmlElement* parent, const ICharFormatInfo* format, const CUnicodeString& text)
{
    CXmlElement* hint = addChild(parent, u"HintText");
    CXmlElement* hintFormat = addChild(hint, u"HintTextFormat");
    addChild(hintFormat, WriteCharFormatXml(format));
    AddXmlTextChild(hint, u"Text", text);
}

void addStaticTextPart(CXmlElement* item, CStaticTextBlock* block)
{
    const ILayout* page = block->GetLayout();
    CFormatedText* text = block->GetFormatedText();
    addChild(item, WriteFormatedTextXml(text, page));
    AddXmlTextChild(item, u"HorizontalAlignment", GetHorizontalAlignmentXmlName(block->GetHorizontalAlignment()));
    AddXmlTextChild(item, u"VerticalAlignment", GetVerticalAlignmentXmlName(block->GetVerticalAlignment()));
    addBool(item, u"IsMultiline", block->IsMultiline());
    AddXmlTextChild(item, u"TextOrientation", GetTextOrientationXmlName(text->GetTextFormat()->GetOrientation()));
    AddXmlTextChild(item, u"TextValue", block->GetText());
}

void addCheckmarkPart(CXmlElement* item, CCheckmarkBlock* block, int resolution)
{
    CXmlElement* box = addChild(item, u"CheckBox");
    addRect(box, block->GetBoxRect(), resolution);
    AddXmlTextChild(box, u"Type", GetMarkShapeXmlName(block->GetMarkShape()));
    addColor(box, u"CheckBoxColor", block->GetBoxColor());
    addTextPart(addChild(item, u"Caption"), block->GetCaptionRect(), block, block->GetLayout(), resolution);
    addHintText(item, block->GetHintFormat(), block->GetHintText());
}

void addEntryFieldPart(CXmlElement* item, CEntryFieldBaseBlock* block, int resolution)
{
    AddXmlTextChild(item, u"MarkingType", GetMarkingTypeXmlName(block->GetMarkingType()));
    addColor(item, u"MarkingColor", block->GetMarkingColorInfo());
    AddXmlTextChild(item, u"BlockOrientation", GetTextOrientationXmlName(block->GetOrientation()));

    CXmlElement* fill = addChild(item, u"FillData");
    if (auto* date = dynamic_cast<CDateField*>(block)) {
        fill->SetAttribute(u"DataType", u"Date");
        CXmlElement* data = addChild(fill, u"DateData");
        AddXmlTextChild(data, u"DateFormat", GetDateOrderXmlName(date->GetDateOrder()));
        AddXmlTextChild(data, u"DateYearSize", GetYearSizeXmlName(date->GetYearSize() != YS_TwoDigits));
        AddXmlTextChild(data, u"DateSeparator", date->GetSeparator());
        addColor(data, u"DateSeparatorColor", date->GetSeparatorColorInfo());
    } else if (auto* decimal = dynamic_cast<CDecimalEntryField*>(block)) {
        fill->SetAttribute(u"DataType", u"Number");
        CXmlElement* data = addChild(fill, u"NumberData");
        AddXmlIntChild(data, u"DecimalPlaces", decimal->GetDecimalPlaces());
        AddXmlTextChild(data, u"DecimalSeparator", decimal->GetSeparator());
        addColor(data, u"DecimalSeparatorColor", decimal->GetSeparatorColorInfo());
    } else {
        fill->SetAttribute(u"DataType", u"Text");
    }

    addHintText(item, block->GetHintFormat(), block->GetHintText());

    CXmlElement* rows = addChild(item, u"EntryRows");
    KV::CArray<CRect> cells;
    for (int row = 0; row < block->GetRowCount(); ++row) {
        CXmlElement* entryRow = addChild(rows, u"EntryRow");
        CRect outer;
        block->GetRowOuterRect(row, outer);
        addRect(entryRow, outer, resolution);
        AddXmlIntChild(entryRow, u"CellsCount", block->GetRowCellCount(row));
        block->GetRowCellRects(cells, row);
        CXmlElement* cellsElement = addChild(entryRow, u"Cells");
        for (const CRect& cell : cells) {
            addRect(cellsElement, cell, resolution);
        }
    }
}

void addPicturePart(CXmlElement* item, CPictureBlock* block, int resolution)
{
    CXmlElement* picture = addChild(item, u"PictureItem");
    CRect target;
    CRect source;
    block->CalcPictureRect(block->GetBoundingRect(), target, source);
    addRect(picture, target, resolution);
    CUnicodeString file;
    int filePage = 0;
    block->GetPictureFile(file, filePage);
    AddXmlTextChild(picture, u"SourceFile", file);
    AddXmlIntChild(picture, u"FilePage", filePage);
    AddXmlTextChild(picture, u"Alignment", GetPictureAlignmentXmlName(block->GetAlignment()));
    AddXmlTextChild(picture, u"SizeMode", GetPictureSizeModeXmlName(block->GetSizeMode()));

    CXmlElement* data = addChild(picture, u"PictureData");
    const CPictureSupport& support = block->GetPictureSupport();
    if (!support.IsLoaded() && !support.HasUndecodedData()) {
        data->SetAttribute(u"Type", CUnicodeString());
        data->SetAttribute(u"Size", u"0");
        return;
    }
    // The picture's bytes pass through a temporary file, which goes at once.
    const CUnicodeString saved = KV::TempFile::New(u"tmp", u"tmp");
    CScopeExit removeSaved([&] { KV::TempFile::Delete(saved); });
    SavePictureData(support, saved);
    const std::string bytes = readWholeFile(saved);
    data->SetAttribute(u"Type", GetImageFormatName(saved));
    data->SetAttribute(u"Size", KV::UnicodeStr(static_cast<long long>(bytes.size())));
    data->SetText(hexText(bytes));
}

void addIdentifierPart(CXmlElement* item, CIdentifierBlock* block)
{
    AddXmlTextChild(item, u"IdentifierType", GetIdentifierTypeXmlName(block->GetIdentifierType()));
    AddXmlTextChild(item, u"ValueType", GetIdentifierValueXmlName(block->GetValueType()));
    // The digits the printed barcode carries, check digit included: the
    // data-capture system matches one against the other.
    AddXmlTextChild(item, u"Value", block->GetFullCode());
    AddXmlTextChild(item, u"BlockOrientation", GetIdentifierOrientationXmlName(block->GetOrientation()));
    // Written for text-only identifiers too: the reader needs the barcode type
    // to find the check digit in "Value".
    AddXmlTextChild(item, u"BarcodeType", GetBarcodeTypeXmlName(block->GetBarcodeType()));
}

void addTablePart(CXmlElement* item, CTableBlock* block, int resolution)
{
    KV::CArray<CRect> rects;
    block->GetLineRects(rects);
    addRects(item, rects, resolution);
    addBool(item, u"HasTitle", block->HasTitle());
    const struct {
        int direction;
        const char16_t* name;
    } groups[] = {{SD_Vertical, u"VerticalSeparators"}, {SD_Horizontal, u"HorizontalSeparators"}};
    for (const auto& group : groups) {
        block->GetSeparatorLineRects(group.direction, rects);
        addRects(addChild(item, group.name), rects, resolution);
    }
    CXmlElement* rows = addChild(item, u"Rows");
    const CTable* table = block->GetTable();
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* row = table->GetRow(r);
        CXmlElement* rowElement = addChild(rows, u"Row");
        rowElement->SetAttribute(u"Index", XmlNumberText(r + 1));
        for (int c = 0; c < row->GetCellCount(); ++c) {
            CXmlElement* cell = addChild(rowElement, u"Cell");
            cell->SetAttribute(u"Index", XmlNumberText(c + 1));
            if (IBlock* held = row->GetCell(c)->GetBlock()) {
                cell->SetAttribute(u"BlockId", held->GetIdText());
            }
        }
    }
}

void addGroupPart(CXmlElement* item, CGroupBlock* block, int resolution)
{
    KV::CArray<CRect> rects;
    block->GetLineRects(rects);
    addRects(item, rects, resolution);
    addTextPart(addChild(item, u"Caption"), block->GetCaptionRect(), block, block->GetLayout(), resolution);
}

// The count of the table's columns all of whose fields occur alike, or false.
bool sameColumnOccurrences(CDocModelNode* table, int& minimum, int& maximum)
{
    CDocModelNodes* columns = table->GetChildren();
    if (columns == nullptr || columns->GetCount() == 0) {
        return false;
    }
    minimum = columns->GetAt(0)->GetMinOccurs();
    maximum = columns->GetAt(0)->GetMaxOccurs();
    for (int i = 1; i < columns->GetCount(); ++i) {
        if (columns->GetAt(i)->GetMinOccurs() != minimum || columns->GetAt(i)->GetMaxOccurs() != maximum) {
            return false;
        }
    }
    return true;
}

void setOccursAttributes(CXmlElement* element, int minimum, int maximum)
{
    element->SetAttribute(u"minOccurs", XmlNumberText(minimum));
    // Mended: no maximum (-1) left the attribute out, which XML Schema reads
    // as at most one, so every schema-aware reader refused a second row of
    // an unbounded table. It is written "unbounded", as the data model's own
    // schema text writes it.
    element->SetAttribute(u"maxOccurs", maximum == -1 ? KV::CUnicodeString(u"unbounded") : XmlNumberText(maximum));
}

} // namespace

CXVMWriter::CXVMWriter(CFormFile* form, IXvmPictureSource* pictureSource)
    : form(form), pictureSource(pictureSource)
{
    KV_ASSERT(form != nullptr && pictureSource != nullptr);
}

void CXVMWriter::CheckPublished(const CFormFile* form)
{
    KV_ASSERT(form != nullptr);
    bool published = form->IsOpen() && !form->GetFormId().IsEmpty() && form->GetPageCount() > 0;
    for (int i = 0; published && i < form->GetPageCount(); ++i) {
        published = !form->GetPage(i)->GetPageDefId().IsEmpty();
    }
    if (!published) {
        KV::GenerateCheck(errUnpublished);
    }
}

void CXVMWriter::WriteFile(const CUnicodeString& path, IProgressIndicator* indicator)
{
    CheckPublished(form);
    const QFileInfo target(path.ToQString());
    targetFolder = CUnicodeString::FromQString(target.absolutePath());

    // The text goes to a file of its own beside the target, which replaces
    // the target only once complete (mended: the target used to be emptied
    // first, so a failed export destroyed the old file).
    const CUnicodeString partial = KV::TempFile::NewInDir(targetFolder, u"tmp", u"xvm");
    CScopeExit removePartial([&] { KV::TempFile::Delete(partial); });

    CDocumentModel* model = form->GetDocumentModel();
    {
        KV::CFile file(partial, KV::CFile::OM_Write | KV::CFile::OM_Create);
        CXmlStreamWriter out([&](const char* bytes, int count) { file.Write(bytes, count); });
        CUndoGroupGuard group(form->GetUndoStack());
        // The refreshed occurrences go whether the file is written or not
        // (mended: a failure left them in the model as an undoable change).
        CScopeExit rollback([&] { RollbackToUndoMark(group); });
        RefreshFieldOccurrences(model);
        WriteXvm(out, indicator);
        out.Finish();
        file.Close();
    }
    // A temporary file is made for its owner alone; the description gets the
    // permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(partial.ToUtf8().c_str(), 0666 & ~mask);
    KV::TempFile::MakePermanent(partial, path);
    removePartial.Dismiss();
}

void CXVMWriter::RefreshFieldOccurrences(CDocModelNode* node)
{
    KV_ASSERT(node != nullptr);
    CDocModelNodes* children = node->GetChildren();
    if (children == nullptr) {
        return;
    }
    CDocumentModel* model = form->GetDocumentModel();
    const bool counted = node->GetType() == DFT_Document || node->GetType() == DFT_Table;
    for (int i = 0; i < children->GetCount(); ++i) {
        CDocModelNode* child = children->GetAt(i);
        int minimum = 1;
        int maximum = 1;
        if (counted) {
            model->GetFieldOccurrences(child->GetUID(), node->GetType() == DFT_Table, minimum, maximum);
        }
        child->SetMinOccurs(minimum);
        child->SetMaxOccurs(maximum);
        RefreshFieldOccurrences(child);
        int columnsMin = 0;
        int columnsMax = 0;
        if (child->GetType() == DFT_Table && sameColumnOccurrences(child, columnsMin, columnsMax)) {
            CDocModelNodes* columns = child->GetChildren();
            for (int c = 0; c < columns->GetCount(); ++c) {
                columns->GetAt(c)->SetMinOccurs(1);
                columns->GetAt(c)->SetMaxOccurs(1);
            }
            auto* table = KV::CheckCast<CTableDocField>(child);
            table->SetMinRowsCount(columnsMin);
            table->SetMaxRowsCount(columnsMax);
        }
    }
}

// The pages are printed one at a time and freed at once: the tree of a whole
// large form took hundreds of megabytes, most of it for the characters of
// its texts.
void CXVMWriter::WriteXvm(CXmlStreamWriter& out, IProgressIndicator* indicator)
{
    emfPictures = GetXvmImageFormat() == 1;
    CreateTempFileNames();
    // The picture files go whatever happens (mended: a failure left them behind).
    CScopeExit removePictures([&] { DeleteTempFiles(); });
    {
        const int format = SelectXvmPictureFormat(form->GetPage(0));
        const CBorrowedBwSaveFormat borrowed(emfPictures ? XPF_Emf : format);
        WritePagePictures();
    }
    out.OpenElement(*BuildXvmRoot());
    out.OpenElement(*BuildFormElement());
    WritePageElements(out, indicator);
    out.CloseElement();
    out.CloseElement();
}

void CXVMWriter::CreateTempFileNames()
{
    KV_ASSERT(pictureFiles.IsEmpty());
    for (int i = 0; i < form->GetPageCount(); ++i) {
        pictureFiles.Add(KV::TempFile::New(u"tmp", u"tmp"));
    }
}

int CXVMWriter::SelectXvmPictureFormat(const CFormLayout* firstPage) const
{
    switch (firstPage->GetColorSystemMode()) {
    case CM_Gray:
        return XPF_TiffGray;
    case CM_BlackWhite:
        return XPF_TiffBlackWhite;
    default:
        return XPF_TiffColor;
    }
}

void CXVMWriter::WritePagePictures()
{
    const bool emf = emfPictures;
    pictureSource->BeginNoRedraw();
    {
        CScopeExit resume([&] { pictureSource->EndNoRedraw(); });
        pictureSource->SavePagePictures(form, pictureFiles, 0);
    }
    if (emf && GetCreateEmfFileAlongWithXvmFile()) {
        // Beside the XML file (mended: into whatever the current folder was).
        for (int i = 0; i < pictureFiles.Size(); ++i) {
            const CUnicodeString copy = KV::FileSystem::MergeName(
                targetFolder, u"CopyOfXvmEmfFile_" + KV::UnicodeStr(i + 1) + u".emf");
            const std::string bytes = readWholeFile(pictureFiles[i]);
            KV::CFile file(copy, KV::CFile::OM_Write | KV::CFile::OM_Create);
            file.Write(bytes.data(), static_cast<int>(bytes.size()));
            file.Close();
        }
    }
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildXvmRoot()
{
    auto root = std::make_unique<CXmlElement>(u"XVM");
    root->SetAttribute(u"Version", u"2.5");
    root->SetAttribute(u"CreatedBy", GetApplicationFullTitle() + u" (build " + u"1134" + u")");
    root->SetAttribute(u"CreatedByVersion", u"10.0");
    root->SetAttribute(u"CreatedOn", dateText(KV::CTime::GetCurrentTime()));
    return root;
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildFormElement()
{
    auto element = std::make_unique<CXmlElement>(u"Form");
    element->SetAttribute(u"FormDefId", form->GetFormIdWithCheckDigit());
    // The base name only, and nothing for a form never saved (mended: the
    // user's full path, or a temporary file's, went to the data-capture system).
    const CUnicodeString& path = form->GetPath();
    const bool saved = !path.IsEmpty() && !KV::TempFile::IsTempFile(path);
    element->SetAttribute(u"FileName", saved ? CUnicodeString::FromQString(QFileInfo(path.ToQString()).fileName())
                                             : CUnicodeString());
    addChild(element.get(), BuildSchemaElement(form->GetDocumentModel()));
    addChild(element.get(), BuildRuleDefsElement());
    return element;
}

void CXVMWriter::WritePageElements(CXmlStreamWriter& out, IProgressIndicator* indicator)
{
    const int pages = form->GetPageCount();
    CProgressIndicatorHolder progress(indicator);
    // Each page gets at least one unit: more pages than units widen the range.
    if (indicator != nullptr && progress.GetRange() < pages) {
        progress.SetRange(pages);
    }
    const int share = progress.GetRange() / pages;
    for (int i = 0; i < pages; ++i) {
        out.WriteElement(*BuildPageElement(form->GetPage(i), i, indicator != nullptr ? &progress : nullptr, share));
    }
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildSchemaElement(CDocumentModel* model)
{
    KV_ASSERT(model != nullptr);
    // Element names are handed out per schema: the set empties when it is done.
    CScopeExit clearNames([&] { model->ClearXmlElementNames(); });
    auto schema = std::make_unique<CXmlElement>(u"xsd:schema");
    schema->SetAttribute(u"xmlns:xsd", XmlSchemaNamespace);
    CXmlElement* document = addChild(schema.get(), u"xsd:element");
    document->SetAttribute(u"name", NameToXmlElementName(model->GetName()));
    CXmlElement* sequence = addChild(addChild(document, u"xsd:complexType"), u"xsd:sequence");
    setOccursAttributes(sequence, 1, 1);
    CDocModelNodes* children = model->GetChildren();
    for (int i = 0; children != nullptr && i < children->GetCount(); ++i) {
        addChild(sequence, BuildFieldSchemaElement(children->GetAt(i)));
    }
    return schema;
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildFieldSchemaElement(CDocModelNode* node)
{
    auto* field = KV::CheckCast<CDocField>(node);
    auto element = std::make_unique<CXmlElement>(u"xsd:element");
    element->SetAttribute(u"name", field->GetXmlElementName());
    // An empty "id" would not be an XML name; a schema loaded without ids
    // leaves its nodes without UID.
    if (!field->GetUID().IsEmpty()) {
        element->SetAttribute(u"id", field->GetUID());
    }
    setOccursAttributes(element.get(), field->GetMinOccurs(), field->GetMaxOccurs());
    const int type = field->GetType();
    if (type == DFT_Group || type == DFT_GroupAlias || type == DFT_Table) {
        CXmlElement* complex = addChild(element.get(), u"xsd:complexType");
        CDocModelNodes* children = field->GetChildren();
        if (children != nullptr && children->GetCount() > 0) {
            CXmlElement* sequence = addChild(complex, u"xsd:sequence");
            if (type == DFT_Table) {
                const auto* table = KV::CheckCast<CTableDocField>(field);
                setOccursAttributes(sequence, table->GetMinRowsCount(), table->GetMaxRowsCount());
            } else {
                setOccursAttributes(sequence, 1, 1);
            }
            for (int i = 0; i < children->GetCount(); ++i) {
                addChild(sequence, BuildFieldSchemaElement(children->GetAt(i)));
            }
        }
        return element;
    }
    const CUnicodeString typeName = field->GetXsdTypeName();
    if (field->GetRestrictionCount() == 0) {
        element->SetAttribute(u"type", typeName);
        return element;
    }
    CXmlElement* restriction = addChild(addChild(element.get(), u"xsd:simpleType"), u"xsd:restriction");
    restriction->SetAttribute(u"base", typeName);
    for (int i = 0; i < field->GetRestrictionCount(); ++i) {
        const CFieldRestriction facet = field->GetRestriction(i);
        addChild(restriction, facet.GetXsdFacetName())->SetAttribute(u"value", facet.GetValue());
    }
    return element;
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildRuleDefsElement()
{
    auto element = std::make_unique<CXmlElement>(u"RuleDefs");
    const CRuleDefs* definitions = form->GetRuleDefs();
    for (int i = 0; definitions != nullptr && i < definitions->GetCount(); ++i) {
        CRuleDef* definition = definitions->GetDefAt(i);
        CXmlElement* item = addChild(element.get(), u"RuleDef");
        item->SetAttribute(u"ClassName", definition->GetClassName());
        item->SetAttribute(u"Name", definition->GetName());
        item->SetAttribute(u"ErrorMessage", definition->GetErrorMessage());
        item->SetAttribute(u"IsEnabled", XmlBoolText(definition->IsEnabled()));
        if (auto* dateSpans = dynamic_cast<CDateSpanRuleDef*>(definition)) {
            WriteDateSpanItems(item, dateSpans);
        } else if (auto* spans = dynamic_cast<CSpanRuleDef*>(definition)) {
            WriteSpanItems(item, spans);
        } else if (auto* list = dynamic_cast<CListRuleDef*>(definition)) {
            WriteListItems(list, item);
        } else if (auto* patterns = dynamic_cast<CPatternRuleDef*>(definition)) {
            WritePatternItems(patterns, item);
        }
    }
    return element;
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildPageElement(
    CFormLayout* page, int index, CProgressIndicatorHolder* progress, int share)
{
    const int resolution = page->GetResolution();
    auto element = std::make_unique<CXmlElement>(u"Page");
    element->SetAttribute(u"PageDefId", page->GetPageDefIdBarcodeText());
    element->SetAttribute(u"Number", XmlNumberText(index + 1));
    element->SetAttribute(u"Name", page->GetName());
    element->SetAttribute(u"MinOccurs", XmlNumberText(page->GetMinOccurs()));
    element->SetAttribute(u"MaxOccurs", XmlNumberText(page->GetMaxOccurs()));

    if (!page->GetPageDefId().IsEmpty()) {
        addChild(element.get(), WriteDateTimeXml(u"PublishTime", page->GetPublishTime()));
    }
    AddXmlTextChild(element.get(), u"PageColorType", GetPageColorTypeXmlName(page->GetColorSystemMode()));
    int paperId = 0;
    bool landscape = false;
    page->GetPaperSize(paperId, landscape);
    AddXmlTextChild(element.get(), u"PageSizeFormat", GetPaperSizeName(paperId));
    AddXmlTextChild(element.get(), u"PageOrientation", GetPageOrientationXmlName(landscape ? 1 : 0));
    AddXmlIntChild(element.get(), u"Resolution", resolution);
    CXmlElement* size = addChild(element.get(), u"Size");
    AddXmlIntChild(size, u"Width", length(page->GetSize().cx, resolution));
    AddXmlIntChild(size, u"Height", length(page->GetSize().cy, resolution));

    const std::string picture = readWholeFile(pictureFiles[index]);
    CXmlElement* image = addChild(element.get(), u"Image");
    image->SetAttribute(u"ImageSize", KV::UnicodeStr(static_cast<long long>(picture.size())));
    image->SetAttribute(u"ImageType", emfPictures ? u"EMF" : u"TIFF");
    image->SetText(hexText(picture));

    addColor(element.get(), u"BackgroundColor", page->GetBackgroundColorInfo());
    addRect(addChild(element.get(), u"Margins"), page->GetMargins(), resolution);
    AddXmlTextChild(
        element.get(), u"FormBackgroundSize", GetBackgroundSizeXmlName(page->GetBackgroundInsideMargins() != 0));

    IBlocks* blocks = page->GetBlocks();
    const int count = blocks->GetCount();
    CXmlElement* items = addChild(element.get(), u"FormItems");
    items->SetAttribute(u"Count", XmlNumberText(count));
    int begin = 0;
    int step = 0;
    if (progress != nullptr) {
        begin = index * share;
        progress->SetSubRange(begin, share);
        step = count > 0 ? share / count : 0;
    }
    for (int j = 0; j < count; ++j) {
        if (progress != nullptr) {
            progress->SetPosition(begin + j * step);
        }
        auto* block = KV::CheckCast<CShellBlock>(blocks->GetAt(j));
        if (block->GetBlockType() != BT_AlignRuler) {
            addChild(items, BuildFormItemElement(block, resolution));
        }
    }

    CXmlElement* links = addChild(element.get(), u"BlocksLinks");
    const CBlocksLinks& pageLinks = page->GetLinks();
    for (int i = 0; i < pageLinks.GetCount(); ++i) {
        const CBlocksLink link = pageLinks.GetLink(i);
        if (!link.IsResolved()) {
            continue;
        }
        const CBaseBlock* first = link.GetFirstBlock();
        const CBaseBlock* second = link.GetSecondBlock();
        if (first->GetBlockType() == BT_AlignRuler || second->GetBlockType() == BT_AlignRuler) {
            continue;
        }
        CXmlElement* linkElement = addChild(links, u"BlocksLink");
        AddXmlTextChild(linkElement, u"FirstBlock", first->GetIdText());
        AddXmlTextChild(linkElement, u"SecondBlock", second->GetIdText());
    }
    return element;
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildFormItemElement(CShellBlock* block, int resolution)
{
    KV_ASSERT(block != nullptr && block->GetBlockType() != BT_AlignRuler);
    auto item = std::make_unique<CXmlElement>(u"FormItem");
    item->SetAttribute(u"Type", GetBlockTypeXmlName(block->GetBlockType()));
    item->SetAttribute(u"UID", block->GetIdText());
    if (!block->GetFieldUid().IsEmpty()) {
        item->SetAttribute(u"FieldUID", block->GetFieldUid());
    }

    CRegion region;
    block->GetRegion(region);
    CXmlElement* regionElement = addChild(item.get(), u"Region");
    CXmlElement* outer = addChild(regionElement, u"OutRect");
    if (!region.IsEmpty()) {
        CRect bounds(region[0].left, region[0].top, region[0].right, region.Last().bottom);
        for (const CRect& rect : region) {
            bounds.left = std::min(bounds.left, rect.left);
            bounds.right = std::max(bounds.right, rect.right);
        }
        addRect(outer, bounds, resolution);
    }
    CXmlElement* regionItems = addChild(regionElement, u"Items");
    for (const CRect& rect : region) {
        addRect(regionItems, rect, resolution);
    }
    addRect(item.get(), block->GetBoundingRect(), resolution);

    // The optional parts, by capability.
    if (auto* background = dynamic_cast<CBackground*>(block)) {
        CXmlElement* element = addChild(item.get(), u"FormItemBackgroundColor");
        element->SetAttribute(u"IsSameAsFormBackground", boolText(background->IsSameAsFormBackground()));
        if (!background->IsSameAsFormBackground()) {
            WriteColorXml(element, background->GetColorInfo());
        }
    }
    if (auto* line = dynamic_cast<ILineFormatInfo*>(block)) {
        CXmlElement* element = addChild(item.get(), u"LineFormat");
        AddXmlIntChild(element, u"Width", lineWidth(line->GetLineWidth(), resolution));
        AddXmlTextChild(element, u"Style", GetLineStyleXmlName(line->GetLineStyle()));
        addColor(element, u"LineColor", line->GetLineColor());
    }
    if (auto* corner = dynamic_cast<IFrameCornerInfo*>(block)) {
        CXmlElement* element = addChild(item.get(), u"FrameCornerInfo");
        AddXmlIntChild(element, u"Radius", lineWidth(corner->GetCornerRadius(), resolution));
        AddXmlTextChild(element, u"Style", GetCornerStyleXmlName(corner->GetCornerStyle()));
    }
    if (auto* field = dynamic_cast<CFieldBaseBlock*>(block)) {
        CXmlElement* element = addChild(item.get(), u"Rules");
        const CRules* rules = field->GetRules();
        for (int i = 0; rules != nullptr && i < rules->GetCount(); ++i) {
            const IRuleDef* definition = rules->GetAt(i)->GetRuleDef();
            if (definition != nullptr) {
                addChild(element, u"Rule")->SetAttribute(u"RuleDefName", definition->GetName());
            }
        }
    }

    switch (block->GetBlockType()) {
    case BT_BlocksGroup:
    case BT_Separator:
        break;
    case BT_StaticText:
        addStaticTextPart(item.get(), KV::CheckCast<CStaticTextBlock>(block));
        break;
    case BT_Checkmark:
        addCheckmarkPart(item.get(), KV::CheckCast<CCheckmarkBlock>(block), resolution);
        break;
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField:
        addEntryFieldPart(item.get(), KV::CheckCast<CEntryFieldBaseBlock>(block), resolution);
        break;
    case BT_Anchor: {
        auto* anchor = KV::CheckCast<CAnchorBlock>(block);
        AddXmlTextChild(item.get(), u"AnchorType", GetCornerKindXmlName(anchor->GetAnchorStyle()));
        AddXmlTextChild(item.get(), u"AnchorOrientation", GetCornerPositionXmlName(anchor->GetFixedCorner()));
        addRect(addChild(item.get(), u"WhiteArea"), anchor->GetBoundingRect(), resolution);
        addRect(item.get(), anchor->GetBoundingRect(), resolution);
        break;
    }
    case BT_Barcode: {
        auto* barcode = KV::CheckCast<CBarcodeBlock>(block);
        AddXmlTextChild(item.get(), u"BarcodeType", GetBarcodeTypeXmlName(barcode->GetBarcodeType()));
        AddXmlTextChild(item.get(), u"Value", barcode->GetValue());
        break;
    }
    case BT_Frame: {
        KV::CArray<CRect> rects;
        KV::CheckCast<CFrameBlock>(block)->GetLineRects(rects);
        addRects(item.get(), rects, resolution);
        break;
    }
    case BT_Picture:
        addPicturePart(item.get(), KV::CheckCast<CPictureBlock>(block), resolution);
        break;
    case BT_Identifier:
        addIdentifierPart(item.get(), KV::CheckCast<CIdentifierBlock>(block));
        break;
    case BT_Table:
        addTablePart(item.get(), KV::CheckCast<CTableBlock>(block), resolution);
        break;
    case BT_Group:
        addGroupPart(item.get(), KV::CheckCast<CGroupBlock>(block), resolution);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    return item;
}

void CXVMWriter::DeleteTempFiles()
{
    for (const CUnicodeString& file : pictureFiles) {
        KV::TempFile::Delete(file);
    }
    pictureFiles.DeleteAll();
}

