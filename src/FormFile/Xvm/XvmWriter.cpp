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

#include "kv/BenchBreak.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Time.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Most names are literals, which the element looks up without a copy.
CXmlElement* addChild(CXmlElement* parent, const char16_t* name)
{
    auto* child = new CXmlElement(name);
    parent->AddChild(child);
    return child;
}

// A model length at the page's resolution.
int length(int value, int resolution)
{
    // Most pages are at the model's own 300 dots per inch.
    return resolution == 300 ? value : XmlScaleFrom300Dpi(value, resolution);
}

// Hundredths of a millimetre (line widths, corner radii) in dots of the page.
int lineWidth(int value, int resolution)
{
    return WinMulDiv(value, resolution, 2540);
}

constexpr std::ptrdiff_t NoPart = PTRDIFF_MIN;

// Where a part of an object lies from the object's own address; NoPart for
// none.
std::ptrdiff_t offsetOf(const void* object, const void* part)
{
    return part == nullptr ? NoPart : static_cast<const char*>(part) - static_cast<const char*>(object);
}

template <class T>
T* partAt(void* object, std::ptrdiff_t offset)
{
    return offset == NoPart ? nullptr : reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}

// The entry kept for the class of an object. The type objects of one class
// are nearly always one object; names are compared only when no address
// matches.
template <class TEntry>
const TEntry* findKnownClass(const std::vector<TEntry>& known, const std::type_info& type)
{
    for (const TEntry& entry : known) {
        if (entry.type == &type) {
            return &entry;
        }
    }
    for (const TEntry& entry : known) {
        if (*entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

// What dynamic_cast<T*> gives for the object, found by the cast once for
// each class of object and then by the offset it found: a form holds
// thousands of blocks of a few classes, and the casts cost more than
// printing the parts they find.
template <class T, class From>
T* knownCast(From* object)
{
    struct CKnown {
        const std::type_info* type;
        std::ptrdiff_t offset;
    };
    thread_local std::vector<CKnown> known;
    KV_ASSERT(object != nullptr);
    const std::type_info& type = typeid(*object);
    const CKnown* found = findKnownClass(known, type);
    if (found == nullptr) {
        T* part = dynamic_cast<T*>(object);
        known.push_back(CKnown{&type, offsetOf(object, part)});
        return part;
    }
    return partAt<T>(object, found->offset);
}

// The same for a cast that must succeed: a block of a kind is always of its
// class, and anything else is an internal error.
template <class T, class From>
T* checkedCast(From* object)
{
    T* part = knownCast<T>(object);
    KV_ASSERT(part != nullptr);
    return part;
}

// The name of a small code, made once a thread for each function that names
// codes and handed out as it is: every block writes a few, and each made anew
// (or copied) cost more than printing it.
template <CUnicodeString (*Name)(int)>
const CUnicodeString& keptName(int code)
{
    constexpr int KeptCodes = 256;
    if (code >= 0 && code < KeptCodes) {
        // Made at its full size once: the strings never move.
        thread_local std::vector<CUnicodeString> names(KeptCodes);
        CUnicodeString& name = names[static_cast<std::size_t>(code)];
        if (name.IsEmpty()) {
            name = Name(code);
        }
        return name;
    }
    thread_local std::unordered_map<int, CUnicodeString> others;
    const auto found = others.find(code);
    return found != others.end() ? found->second : others.emplace(code, Name(code)).first->second;
}

// The parts of a page print straight into the document: a page of a large
// form built as elements cost more than ten times the writing of its bytes.
// Each function prints what the element of the same name holds.

void printRect(CXmlStreamWriter& out, const CRect& rect, int resolution)
{
    static const CXmlAttributeNames names{u"l", u"t", u"r", u"b"};
    out.StartElement(u"Rect");
    out.Attributes(names, {length(rect.left, resolution), length(rect.top, resolution),
                              length(rect.right, resolution), length(rect.bottom, resolution)});
    out.EndEmpty();
}

// An element holding one rectangle.
void printRectIn(CXmlStreamWriter& out, const char16_t* name, const CRect& rect, int resolution)
{
    out.StartElement(name);
    out.EndStart();
    printRect(out, rect, resolution);
    out.CloseElement();
}

// An element holding the rectangles, an empty tag for none.
void printRects(CXmlStreamWriter& out, const char16_t* name, const KV::CArray<CRect>& rects, int resolution)
{
    out.StartElement(name);
    if (rects.IsEmpty()) {
        out.EndEmpty();
        return;
    }
    out.EndStart();
    for (const CRect& rect : rects) {
        printRect(out, rect, resolution);
    }
    out.CloseElement();
}

// "true" or "false", made once.
const CUnicodeString& boolText(bool value)
{
    static const CUnicodeString trueText = XmlBoolText(true);
    static const CUnicodeString falseText = XmlBoolText(false);
    return value ? trueText : falseText;
}

void printBool(CXmlStreamWriter& out, const char16_t* name, bool value)
{
    out.TextElement(name, boolText(value));
}

// The "Color" element and its parent's text as WriteColorXml writes them:
// the parent is opened with the grey-level name as its text.
void printColorIn(CXmlStreamWriter& out, const CColorInfo* color)
{
    KV_ASSERT(color != nullptr);
    const CColorValue value = color->GetColor();
    const CUnicodeString& grayName = keptName<GetGrayLevelXmlName>(value.Dropout);
    out.EndStart(grayName);
    out.StartElement(u"Color");
    out.EndStart();
    out.TextElement(u"Grayscale", grayName);
    out.TextElement(u"Rgb", static_cast<long long>(value.Rgb));
    out.CloseElement();
    out.CloseElement();
}

// The element holding the colour: the dropout name as its text and a "Color" child.
void printColor(CXmlStreamWriter& out, const char16_t* name, const CColorInfo* color)
{
    out.StartElement(name);
    printColorIn(out, color);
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
void printTextPart(CXmlStreamWriter& out, const char16_t* name, const CRect& rect, CStaticText* text,
    const ILayout* page, int resolution)
{
    out.StartElement(name);
    out.EndStart();
    printRect(out, rect, resolution);
    PrintFormatedTextXml(out, text->GetFormatedText(), page);
    printBool(out, u"IsMultiline", text->IsMultiline());
    out.TextElement(u"Text", text->GetText());
    out.CloseElement();
}

void printHintText(CXmlStreamWriter& out, const ICharFormatInfo* format, const CUnicodeString& text)
{
    out.StartElement(u"HintText");
    out.EndStart();
    out.StartElement(u"HintTextFormat");
    out.EndStart();
    out.WriteMarkup(*PrintCharFormatXml(format));
    out.CloseElement();
    out.TextElement(u"Text", text);
    out.CloseElement();
}

void printStaticTextPart(CXmlStreamWriter& out, CStaticTextBlock* block)
{
    const ILayout* page = block->GetLayout();
    CFormatedText* text = block->GetFormatedText();
    PrintFormatedTextXml(out, text, page);
    out.TextElement(u"HorizontalAlignment", GetHorizontalAlignmentXmlName(block->GetHorizontalAlignment()));
    out.TextElement(u"VerticalAlignment", GetVerticalAlignmentXmlName(block->GetVerticalAlignment()));
    printBool(out, u"IsMultiline", block->IsMultiline());
    out.TextElement(u"TextOrientation", keptName<GetTextOrientationXmlName>(text->GetTextFormatValues().GetOrientation()));
    out.TextElement(u"TextValue", block->GetText());
}

void printCheckmarkPart(CXmlStreamWriter& out, CCheckmarkBlock* block, int resolution)
{
    out.StartElement(u"CheckBox");
    out.EndStart();
    printRect(out, block->GetBoxRect(), resolution);
    out.TextElement(u"Type", GetMarkShapeXmlName(block->GetMarkShape()));
    printColor(out, u"CheckBoxColor", block->GetBoxColor());
    out.CloseElement();
    printTextPart(out, u"Caption", block->GetCaptionRect(), block, block->GetLayout(), resolution);
    printHintText(out, block->GetHintFormat(), block->GetHintText());
}

void printEntryFieldPart(CXmlStreamWriter& out, CEntryFieldBaseBlock* block, int resolution)
{
    out.TextElement(u"MarkingType", GetMarkingTypeXmlName(block->GetMarkingType()));
    printColor(out, u"MarkingColor", block->GetMarkingColorInfo());
    out.TextElement(u"BlockOrientation", keptName<GetTextOrientationXmlName>(block->GetOrientation()));

    out.StartElement(u"FillData");
    if (auto* date = knownCast<CDateField>(block)) {
        out.Attribute(u"DataType", u"Date");
        out.EndStart();
        out.StartElement(u"DateData");
        out.EndStart();
        out.TextElement(u"DateFormat", GetDateOrderXmlName(date->GetDateOrder()));
        out.TextElement(u"DateYearSize", GetYearSizeXmlName(date->GetYearSize() != YS_TwoDigits));
        out.TextElement(u"DateSeparator", date->GetSeparator());
        printColor(out, u"DateSeparatorColor", date->GetSeparatorColorInfo());
        out.CloseElement();
        out.CloseElement();
    } else if (auto* decimal = knownCast<CDecimalEntryField>(block)) {
        out.Attribute(u"DataType", u"Number");
        out.EndStart();
        out.StartElement(u"NumberData");
        out.EndStart();
        out.TextElement(u"DecimalPlaces", decimal->GetDecimalPlaces());
        out.TextElement(u"DecimalSeparator", decimal->GetSeparator());
        printColor(out, u"DecimalSeparatorColor", decimal->GetSeparatorColorInfo());
        out.CloseElement();
        out.CloseElement();
    } else {
        out.Attribute(u"DataType", u"Text");
        out.EndEmpty();
    }

    printHintText(out, block->GetHintFormat(), block->GetHintText());

    out.StartElement(u"EntryRows");
    if (block->GetRowCount() == 0) {
        out.EndEmpty();
        return;
    }
    out.EndStart();
    KV::CArray<CRect> cells;
    for (int row = 0; row < block->GetRowCount(); ++row) {
        out.StartElement(u"EntryRow");
        out.EndStart();
        CRect outer;
        block->GetRowOuterRect(row, outer);
        printRect(out, outer, resolution);
        out.TextElement(u"CellsCount", block->GetRowCellCount(row));
        block->GetRowCellRects(cells, row);
        printRects(out, u"Cells", cells, resolution);
        out.CloseElement();
    }
    out.CloseElement();
}

void printPicturePart(CXmlStreamWriter& out, CPictureBlock* block, int resolution)
{
    out.StartElement(u"PictureItem");
    out.EndStart();
    CRect target;
    CRect source;
    block->CalcPictureRect(block->GetBoundingRect(), target, source);
    printRect(out, target, resolution);
    CUnicodeString file;
    int filePage = 0;
    block->GetPictureFile(file, filePage);
    out.TextElement(u"SourceFile", file);
    out.TextElement(u"FilePage", filePage);
    out.TextElement(u"Alignment", GetPictureAlignmentXmlName(block->GetAlignment()));
    out.TextElement(u"SizeMode", GetPictureSizeModeXmlName(block->GetSizeMode()));

    static const CXmlAttributeNames dataNames{u"Type", u"Size"};
    const CPictureSupport& support = block->GetPictureSupport();
    if (!support.IsLoaded() && !support.HasUndecodedData()) {
        out.StartElement(u"PictureData");
        out.Attributes(dataNames, {CXmlValue(), CXmlValue(u"0")});
        out.EndEmpty();
        out.CloseElement();
        return;
    }
    // The picture's bytes pass through a temporary file, which goes at once.
    const CUnicodeString saved = KV::TempFile::New(u"tmp", u"tmp");
    CScopeExit removeSaved([&] { KV::TempFile::Delete(saved); });
    SavePictureData(support, saved);
    const std::string bytes = readWholeFile(saved);
    const CUnicodeString type = GetImageFormatName(saved);
    out.StartElement(u"PictureData");
    out.Attributes(dataNames, {type, static_cast<long long>(bytes.size())});
    out.EndEmpty(hexText(bytes));
    out.CloseElement();
}

void printIdentifierPart(CXmlStreamWriter& out, CIdentifierBlock* block)
{
    out.TextElement(u"IdentifierType", GetIdentifierTypeXmlName(block->GetIdentifierType()));
    out.TextElement(u"ValueType", GetIdentifierValueXmlName(block->GetValueType()));
    // The digits the printed barcode carries, check digit included: the
    // data-capture system matches one against the other.
    out.TextElement(u"Value", block->GetFullCode());
    out.TextElement(u"BlockOrientation", GetIdentifierOrientationXmlName(block->GetOrientation()));
    // Written for text-only identifiers too: the reader needs the barcode type
    // to find the check digit in "Value".
    out.TextElement(u"BarcodeType", GetBarcodeTypeXmlName(block->GetBarcodeType()));
}

void printTablePart(CXmlStreamWriter& out, CTableBlock* block, int resolution)
{
    KV::CArray<CRect> rects;
    block->GetLineRects(rects);
    printRects(out, u"Rects", rects, resolution);
    printBool(out, u"HasTitle", block->HasTitle());
    const struct {
        int direction;
        const char16_t* name;
    } groups[] = {{SD_Vertical, u"VerticalSeparators"}, {SD_Horizontal, u"HorizontalSeparators"}};
    for (const auto& group : groups) {
        block->GetSeparatorLineRects(group.direction, rects);
        out.StartElement(group.name);
        out.EndStart();
        printRects(out, u"Rects", rects, resolution);
        out.CloseElement();
    }
    static const CXmlAttributeNames cellNames{u"Index", u"BlockId"};
    const CTable* table = block->GetTable();
    out.StartElement(u"Rows");
    if (table->GetRowCount() == 0) {
        out.EndEmpty();
        return;
    }
    out.EndStart();
    for (int r = 0; r < table->GetRowCount(); ++r) {
        const CTableRow* row = table->GetRow(r);
        out.StartElement(u"Row");
        out.Attribute(u"Index", r + 1);
        if (row->GetCellCount() == 0) {
            out.EndEmpty();
            continue;
        }
        out.EndStart();
        for (int c = 0; c < row->GetCellCount(); ++c) {
            out.StartElement(u"Cell");
            if (IBlock* held = row->GetCell(c)->GetBlock()) {
                out.Attributes(cellNames, {c + 1, held->GetIdText()});
            } else {
                out.Attribute(u"Index", c + 1);
            }
            out.EndEmpty();
        }
        out.CloseElement();
    }
    out.CloseElement();
}

void printGroupPart(CXmlStreamWriter& out, CGroupBlock* block, int resolution)
{
    KV::CArray<CRect> rects;
    block->GetLineRects(rects);
    printRects(out, u"Rects", rects, resolution);
    printTextPart(out, u"Caption", block->GetCaptionRect(), block, block->GetLayout(), resolution);
}

// What a block is able to say beyond its kind, found by casts once for each
// class of block: a form holds thousands of blocks of a few classes, and the
// casts cost more than printing the parts they find.
struct CBlockCapabilities {
    CBackground* background = nullptr;
    ILineFormatInfo* line = nullptr;
    IFrameCornerInfo* corner = nullptr;
    CFieldBaseBlock* field = nullptr;
};

// Where a part sits inside an object of one class, or nothing.
CBlockCapabilities capabilitiesOf(CShellBlock* block)
{
    // The four places found together for the class: one look-up a block.
    struct CKnown {
        const std::type_info* type;
        std::ptrdiff_t background;
        std::ptrdiff_t line;
        std::ptrdiff_t corner;
        std::ptrdiff_t field;
    };
    thread_local std::vector<CKnown> known;
    const std::type_info& type = typeid(*block);
    const CKnown* found = findKnownClass(known, type);
    if (found == nullptr) {
        known.push_back(CKnown{&type, offsetOf(block, knownCast<CBackground>(block)),
            offsetOf(block, knownCast<ILineFormatInfo>(block)), offsetOf(block, knownCast<IFrameCornerInfo>(block)),
            offsetOf(block, knownCast<CFieldBaseBlock>(block))});
        found = &known.back();
    }
    CBlockCapabilities parts;
    parts.background = partAt<CBackground>(block, found->background);
    parts.line = partAt<ILineFormatInfo>(block, found->line);
    parts.corner = partAt<IFrameCornerInfo>(block, found->corner);
    parts.field = partAt<CFieldBaseBlock>(block, found->field);
    return parts;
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

// No maximum (-1) is written "unbounded", as the data model's own schema text
// writes it: XML Schema reads a missing attribute as at most one, and every
// schema-aware reader would refuse a second row of an unbounded table.
CXmlValue occursValue(int maximum)
{
    return maximum == -1 ? CXmlValue(u"unbounded") : CXmlValue(maximum);
}

// The start of an "xsd:sequence" with its occurrences, opened for children
// or ended empty.
void printSequenceStart(CXmlStreamWriter& out, int minimum, int maximum, bool opened)
{
    static const CXmlAttributeNames names{u"minOccurs", u"maxOccurs"};
    out.StartElement(u"xsd:sequence");
    out.Attributes(names, {minimum, occursValue(maximum)});
    if (opened) {
        out.EndStart();
    } else {
        out.EndEmpty();
    }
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

    // The text goes to a file of its own beside the target, which replaces the
    // target only once complete, so a failed export leaves the old file whole;
    // it is written through the descriptor it was made with (KV::CReplacingFile).
    KV::CReplacingFile partial;
    partial.Create(targetFolder, CUnicodeString::FromQString(target.fileName()));

    CDocumentModel* model = form->GetDocumentModel();
    {
        KV::CFile& file = partial.File();
        CXmlStreamWriter out([&](const char* bytes, int count) { file.Write(bytes, count); });
        CUndoGroupGuard group(form->GetUndoStack());
        // The refreshed occurrences go whether the file is written or not: a
        // failure must not leave them in the model as an undoable change.
        CScopeExit rollback([&] { RollbackToUndoMark(group); });
        RefreshFieldOccurrences(model);
        WriteXvm(out, indicator);
        out.Finish();
    }
    // The description takes the mode of the file it replaces, or that of any
    // new file, and is on the disk before it takes the name.
    partial.Commit(path);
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
    // The picture files go whatever happens, on a failure too.
    CScopeExit removePictures([&] { DeleteTempFiles(); });
    {
        const int format = SelectXvmPictureFormat(form->GetPage(0));
        const CBorrowedBwSaveFormat borrowed(emfPictures ? XPF_Emf : format);
        WritePagePictures();
    }
    out.OpenElement(*BuildXvmRoot());
    WriteFormElementStart(out);
    WritePageElements(out, indicator);
    out.CloseElement();
    out.CloseElement();
}

void CXVMWriter::CreateTempFileNames()
{
    KV_ASSERT(pictureFiles.IsEmpty() && pictureFolder.IsEmpty());
    // Plain files in a folder of the export's own: a temporary file of the
    // shared folder is made so that it can never be seen half made, and
    // taking such a file away again cost the file system a hundred times
    // more (milliseconds a page on a busy disk).
    pictureFolder = KV::TempFile::NewDir(u"xvm");
    for (int i = 0; i < form->GetPageCount(); ++i) {
        pictureFiles.Add(KV::FileSystem::MergeName(pictureFolder, u"page" + KV::UnicodeStr(i + 1) + u".tmp"));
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
        // Beside the XML file, never in whatever the current folder is.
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

void CXVMWriter::WriteFormElementStart(CXmlStreamWriter& out)
{
    static const CXmlAttributeNames names{u"FormDefId", u"FileName"};
    // The base name only, and nothing for a form never saved: the user's full
    // path, or a temporary file's, must not go to the data-capture system.
    const CUnicodeString& path = form->GetPath();
    const bool saved = !path.IsEmpty() && !KV::TempFile::IsTempFile(path);
    const CUnicodeString fileName
        = saved ? CUnicodeString::FromQString(QFileInfo(path.ToQString()).fileName()) : CUnicodeString();
    out.StartElement(u"Form");
    out.Attributes(names, {form->GetFormIdWithCheckDigit(), fileName});
    out.EndStart();
    WriteSchemaElement(out, form->GetDocumentModel());
    out.WriteElement(*BuildRuleDefsElement());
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
        WritePageElement(out, form->GetPage(i), i, indicator != nullptr ? &progress : nullptr, share);
    }
}

// The schema is printed straight as well: a large form's model holds a field
// for every entry block, and its element tree cost as much as a tenth of the
// pages' printing.
void CXVMWriter::WriteSchemaElement(CXmlStreamWriter& out, CDocumentModel* model)
{
    KV_ASSERT(model != nullptr);
    // Element names are handed out per schema: the set empties when it is done.
    CScopeExit clearNames([&] { model->ClearXmlElementNames(); });
    out.StartElement(u"xsd:schema");
    out.Attribute(u"xmlns:xsd", XmlSchemaNamespace);
    out.EndStart();
    out.StartElement(u"xsd:element");
    out.Attribute(u"name", NameToXmlElementName(model->GetName()));
    out.EndStart();
    out.StartElement(u"xsd:complexType");
    out.EndStart();
    CDocModelNodes* children = model->GetChildren();
    printSequenceStart(out, 1, 1, children != nullptr && children->GetCount() > 0);
    if (children != nullptr && children->GetCount() > 0) {
        for (int i = 0; i < children->GetCount(); ++i) {
            WriteFieldSchemaElement(out, children->GetAt(i));
        }
        out.CloseElement();
    }
    out.CloseElement();
    out.CloseElement();
    out.CloseElement();
}

void CXVMWriter::WriteFieldSchemaElement(CXmlStreamWriter& out, CDocModelNode* node)
{
    auto* field = KV::CheckCast<CDocField>(node);
    // The names in the order the element tree set them: name, id, the
    // occurrences, type. An empty "id" would not be an XML name; a schema
    // loaded without ids leaves its nodes without UID.
    static const CXmlAttributeNames plainNames{u"name", u"minOccurs", u"maxOccurs"};
    static const CXmlAttributeNames idNames{u"name", u"id", u"minOccurs", u"maxOccurs"};
    static const CXmlAttributeNames typedNames{u"name", u"minOccurs", u"maxOccurs", u"type"};
    static const CXmlAttributeNames idTypedNames{u"name", u"id", u"minOccurs", u"maxOccurs", u"type"};
    const CUnicodeString name = field->GetXmlElementName();
    const CUnicodeString& uid = field->GetUID();
    const CXmlValue maximum = occursValue(field->GetMaxOccurs());
    const int type = field->GetType();
    const bool complex = type == DFT_Group || type == DFT_GroupAlias || type == DFT_Table;
    out.StartElement(u"xsd:element");
    if (!complex && field->GetRestrictionCount() == 0) {
        const CUnicodeString typeName = field->GetXsdTypeName();
        if (uid.IsEmpty()) {
            out.Attributes(typedNames, {name, field->GetMinOccurs(), maximum, typeName});
        } else {
            out.Attributes(idTypedNames, {name, uid, field->GetMinOccurs(), maximum, typeName});
        }
        out.EndEmpty();
        return;
    }
    if (uid.IsEmpty()) {
        out.Attributes(plainNames, {name, field->GetMinOccurs(), maximum});
    } else {
        out.Attributes(idNames, {name, uid, field->GetMinOccurs(), maximum});
    }
    out.EndStart();
    if (complex) {
        out.StartElement(u"xsd:complexType");
        CDocModelNodes* children = field->GetChildren();
        if (children == nullptr || children->GetCount() == 0) {
            out.EndEmpty();
            out.CloseElement();
            return;
        }
        out.EndStart();
        if (type == DFT_Table) {
            const auto* table = KV::CheckCast<CTableDocField>(field);
            printSequenceStart(out, table->GetMinRowsCount(), table->GetMaxRowsCount(), true);
        } else {
            printSequenceStart(out, 1, 1, true);
        }
        for (int i = 0; i < children->GetCount(); ++i) {
            WriteFieldSchemaElement(out, children->GetAt(i));
        }
        out.CloseElement();
        out.CloseElement();
        out.CloseElement();
        return;
    }
    out.StartElement(u"xsd:simpleType");
    out.EndStart();
    out.StartElement(u"xsd:restriction");
    out.Attribute(u"base", field->GetXsdTypeName());
    out.EndStart();
    for (int i = 0; i < field->GetRestrictionCount(); ++i) {
        const CFieldRestriction facet = field->GetRestriction(i);
        // Tag names are printed as they are, as the element tree prints them.
        const CUnicodeString facetName = facet.GetXsdFacetName();
        out.StartElement(facetName.Ptr());
        out.Attribute(u"value", facet.GetValue());
        out.EndEmpty();
    }
    out.CloseElement();
    out.CloseElement();
    out.CloseElement();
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

void CXVMWriter::WritePageElement(
    CXmlStreamWriter& out, CFormLayout* page, int index, CProgressIndicatorHolder* progress, int share)
{
    const int resolution = page->GetResolution();
    static const CXmlAttributeNames pageNames{u"PageDefId", u"Number", u"Name", u"MinOccurs", u"MaxOccurs"};
    out.StartElement(u"Page");
    out.Attributes(pageNames,
        {page->GetPageDefIdBarcodeText(), index + 1, page->GetName(), page->GetMinOccurs(), page->GetMaxOccurs()});
    out.EndStart();

    if (!page->GetPageDefId().IsEmpty()) {
        out.WriteElement(*WriteDateTimeXml(u"PublishTime", page->GetPublishTime()));
    }
    out.TextElement(u"PageColorType", GetPageColorTypeXmlName(page->GetColorSystemMode()));
    int paperId = 0;
    bool landscape = false;
    page->GetPaperSize(paperId, landscape);
    out.TextElement(u"PageSizeFormat", GetPaperSizeName(paperId));
    out.TextElement(u"PageOrientation", GetPageOrientationXmlName(landscape ? 1 : 0));
    out.TextElement(u"Resolution", resolution);
    out.StartElement(u"Size");
    out.EndStart();
    out.TextElement(u"Width", length(page->GetSize().cx, resolution));
    out.TextElement(u"Height", length(page->GetSize().cy, resolution));
    out.CloseElement();

    {
        const std::string picture =
            KV::IsBenchBreak(KV::EBenchBreak::NoXvmPagePictures) ? std::string() : readWholeFile(pictureFiles[index]);
        static const CXmlAttributeNames imageNames{u"ImageSize", u"ImageType"};
        out.StartElement(u"Image");
        out.Attributes(imageNames, {static_cast<long long>(picture.size()), emfPictures ? u"EMF" : u"TIFF"});
        out.EndEmpty(hexText(picture));
    }

    printColor(out, u"BackgroundColor", page->GetBackgroundColorInfo());
    printRectIn(out, u"Margins", page->GetMargins(), resolution);
    out.TextElement(u"FormBackgroundSize", GetBackgroundSizeXmlName(page->GetBackgroundInsideMargins() != 0));

    IBlocks* blocks = page->GetBlocks();
    const int count = blocks->GetCount();
    int begin = 0;
    int step = 0;
    if (progress != nullptr) {
        begin = index * share;
        progress->SetSubRange(begin, share);
        step = count > 0 ? share / count : 0;
    }
    out.StartElement(u"FormItems");
    out.Attribute(u"Count", count);
    bool opened = false;
    for (int j = 0; j < count; ++j) {
        if (progress != nullptr) {
            progress->SetPosition(begin + j * step);
        }
        CShellBlock* block = checkedCast<CShellBlock>(blocks->GetAt(j));
        if (block->GetBlockType() != BT_AlignRuler) {
            if (!opened) {
                out.EndStart();
                opened = true;
            }
            WriteFormItemElement(out, block, resolution);
        }
    }
    if (opened) {
        out.CloseElement();
    } else {
        out.EndEmpty();
    }

    out.StartElement(u"BlocksLinks");
    opened = false;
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
        if (!opened) {
            out.EndStart();
            opened = true;
        }
        out.StartElement(u"BlocksLink");
        out.EndStart();
        out.TextElement(u"FirstBlock", first->GetIdText());
        out.TextElement(u"SecondBlock", second->GetIdText());
        out.CloseElement();
    }
    if (opened) {
        out.CloseElement();
    } else {
        out.EndEmpty();
    }
    out.CloseElement();
}

std::unique_ptr<CXmlElement> CXVMWriter::BuildFormItemElement(CShellBlock* block, int resolution)
{
    // Printed at depth 0 and indented to the depth the stand-in prints at.
    CXmlStreamWriter out;
    WriteFormItemElement(out, block, resolution);
    auto markup = std::make_shared<const std::u16string>(out.GetText());
    return CXmlElement::NewPrinted([markup](std::u16string& text, int depth) {
        std::size_t start = 0;
        while (start < markup->size()) {
            std::size_t end = markup->find(u'\r', start);
            end = end == std::u16string::npos ? markup->size() : end + 1;
            text.append(static_cast<std::size_t>(depth), u'\t');
            text.append(*markup, start, end - start);
            start = end;
        }
    });
}

void CXVMWriter::WriteFormItemElement(CXmlStreamWriter& out, CShellBlock* block, int resolution)
{
    KV_ASSERT(block != nullptr && block->GetBlockType() != BT_AlignRuler);
    static const CXmlAttributeNames itemNames{u"Type", u"UID"};
    static const CXmlAttributeNames fieldItemNames{u"Type", u"UID", u"FieldUID"};
    out.StartElement(u"FormItem");
    const CUnicodeString& fieldUid = block->GetFieldUid();
    if (fieldUid.IsEmpty()) {
        out.Attributes(itemNames, {keptName<GetBlockTypeXmlName>(block->GetBlockType()), block->GetIdText()});
    } else {
        out.Attributes(fieldItemNames, {keptName<GetBlockTypeXmlName>(block->GetBlockType()), block->GetIdText(), fieldUid});
    }
    out.EndStart();

    CRegion region;
    block->GetRegion(region);
    out.StartElement(u"Region");
    out.EndStart();
    out.StartElement(u"OutRect");
    if (!region.IsEmpty()) {
        CRect bounds(region[0].left, region[0].top, region[0].right, region.Last().bottom);
        for (const CRect& rect : region) {
            bounds.left = std::min(bounds.left, rect.left);
            bounds.right = std::max(bounds.right, rect.right);
        }
        out.EndStart();
        printRect(out, bounds, resolution);
        out.CloseElement();
    } else {
        out.EndEmpty();
    }
    out.StartElement(u"Items");
    if (!region.IsEmpty()) {
        out.EndStart();
        for (const CRect& rect : region) {
            printRect(out, rect, resolution);
        }
        out.CloseElement();
    } else {
        out.EndEmpty();
    }
    out.CloseElement();
    printRect(out, block->GetBoundingRect(), resolution);

    // The optional parts, by capability.
    const CBlockCapabilities capabilities = capabilitiesOf(block);
    if (CBackground* background = capabilities.background) {
        out.StartElement(u"FormItemBackgroundColor");
        out.Attribute(u"IsSameAsFormBackground", boolText(background->IsSameAsFormBackground()));
        if (!background->IsSameAsFormBackground()) {
            printColorIn(out, background->GetColorInfo());
        } else {
            out.EndEmpty();
        }
    }
    if (ILineFormatInfo* line = capabilities.line) {
        out.StartElement(u"LineFormat");
        out.EndStart();
        out.TextElement(u"Width", lineWidth(line->GetLineWidth(), resolution));
        out.TextElement(u"Style", GetLineStyleXmlName(line->GetLineStyle()));
        printColor(out, u"LineColor", line->GetLineColor());
        out.CloseElement();
    }
    if (IFrameCornerInfo* corner = capabilities.corner) {
        out.StartElement(u"FrameCornerInfo");
        out.EndStart();
        out.TextElement(u"Radius", lineWidth(corner->GetCornerRadius(), resolution));
        out.TextElement(u"Style", GetCornerStyleXmlName(corner->GetCornerStyle()));
        out.CloseElement();
    }
    if (CFieldBaseBlock* field = capabilities.field) {
        out.StartElement(u"Rules");
        bool opened = false;
        const CRules* rules = field->GetRules();
        for (int i = 0; rules != nullptr && i < rules->GetCount(); ++i) {
            const IRuleDef* definition = rules->GetAt(i)->GetRuleDef();
            if (definition != nullptr) {
                if (!opened) {
                    out.EndStart();
                    opened = true;
                }
                out.StartElement(u"Rule");
                out.Attribute(u"RuleDefName", definition->GetName());
                out.EndEmpty();
            }
        }
        if (opened) {
            out.CloseElement();
        } else {
            out.EndEmpty();
        }
    }

    switch (block->GetBlockType()) {
    case BT_BlocksGroup:
    case BT_Separator:
        break;
    case BT_StaticText:
        printStaticTextPart(out, checkedCast<CStaticTextBlock>(block));
        break;
    case BT_Checkmark:
        printCheckmarkPart(out, checkedCast<CCheckmarkBlock>(block), resolution);
        break;
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField:
        printEntryFieldPart(out, checkedCast<CEntryFieldBaseBlock>(block), resolution);
        break;
    case BT_Anchor: {
        auto* anchor = checkedCast<CAnchorBlock>(block);
        out.TextElement(u"AnchorType", GetCornerKindXmlName(anchor->GetAnchorStyle()));
        out.TextElement(u"AnchorOrientation", GetCornerPositionXmlName(anchor->GetFixedCorner()));
        printRectIn(out, u"WhiteArea", anchor->GetBoundingRect(), resolution);
        printRect(out, anchor->GetBoundingRect(), resolution);
        break;
    }
    case BT_Barcode: {
        auto* barcode = checkedCast<CBarcodeBlock>(block);
        out.TextElement(u"BarcodeType", GetBarcodeTypeXmlName(barcode->GetBarcodeType()));
        out.TextElement(u"Value", barcode->GetValue());
        break;
    }
    case BT_Frame: {
        KV::CArray<CRect> rects;
        checkedCast<CFrameBlock>(block)->GetLineRects(rects);
        printRects(out, u"Rects", rects, resolution);
        break;
    }
    case BT_Picture:
        printPicturePart(out, checkedCast<CPictureBlock>(block), resolution);
        break;
    case BT_Identifier:
        printIdentifierPart(out, checkedCast<CIdentifierBlock>(block));
        break;
    case BT_Table:
        printTablePart(out, checkedCast<CTableBlock>(block), resolution);
        break;
    case BT_Group:
        printGroupPart(out, checkedCast<CGroupBlock>(block), resolution);
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    out.CloseElement();
}

void CXVMWriter::DeleteTempFiles()
{
    pictureFiles.DeleteAll();
    if (!pictureFolder.IsEmpty()) {
        KV::TempFile::DeleteDir(pictureFolder);
        pictureFolder = CUnicodeString();
    }
}

