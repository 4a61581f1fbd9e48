// The view of the InfoPath template: view.xsl, its grids, its blocks' HTML and
// the pictures rendered beside it.
#include "Export/InfoPath/InfoPathView.h"
#include "Form/ShellLayout.h"
#include "Shared/EmbeddedFont.h"

#include "Export/InfoPath/InfoPathNamespaces.h"
#include "Export/InfoPath/TemplateFiles.h"
#include "Export/InfoPath/XmlFileWriter.h"
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "TextLayout/TextDrawer.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"
#include "win/GdiQt.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using KV::CUnicodeString;

// The style element's lines, in order.
const char16_t* const ViewStyleLines[] = {
    u"@media screen{ BODY{margin-left:21px;background-position:21px 0px;} }",
    u"BODY{color:windowtext;background-color:window;layout-grid:none;}",
    u".xdListItem {display:inline-block;width:100%;vertical-align:text-top;} ",
    u".xdListBox,.xdComboBox{margin:1px;}",
    u".xdInlinePicture{margin:1px; BEHAVIOR: url(#default#urn::xdPicture) }",
    u".xdLinkedPicture{margin:1px; BEHAVIOR: url(#default#urn::xdPicture) url(#default#urn::controls/Binder) }",
    u".xdSection{border:1pt solid #FFFFFF;margin:6px 0px 6px 0px;padding:1px 1px 1px 5px;}",
    u".xdRepeatingSection{border:1pt solid #FFFFFF;margin:6px 0px 6px 0px;padding:1px 1px 1px 5px;}",
    u".xdMultiSelectList{margin:1px;display:inline-block; border:1pt solid #dcdcdc; padding:1px 1px 1px 5px; text-indent:0; color:windowtext; background-color:window; overflow:auto; behavior: url(#default#DataBindingUI) url(#default#urn::controls/Binder) url(#default#MultiSelectHelper) url(#default#ScrollableRegion);}",
    u".xdMultiSelectListItem{display:block;white-space:nowrap}",
    u".xdMultiSelectFillIn{display:inline-block;white-space:nowrap;text-overflow:ellipsis;;padding:1px;margin:1px;border: 1pt solid #dcdcdc;overflow:hidden;text-align:left;}",
    u".xdBehavior_Formatting {BEHAVIOR: url(#default#urn::controls/Binder) url(#default#Formatting);}",
    u".xdBehavior_FormattingNoBUI{BEHAVIOR: url(#default#CalPopup) url(#default#urn::controls/Binder) url(#default#Formatting);} \t.xdExpressionBox{margin: 1px;padding:1px;word-wrap: break-word;text-overflow: ellipsis;overflow-x:hidden;}",
    u".xdBehavior_GhostedText,.xdBehavior_GhostedTextNoBUI{BEHAVIOR: url(#default#urn::controls/Binder) url(#default#TextField) url(#default#GhostedText);}",
    u".xdBehavior_GTFormatting{BEHAVIOR: url(#default#urn::controls/Binder) url(#default#Formatting) url(#default#GhostedText);}\t.xdBehavior_GTFormattingNoBUI{BEHAVIOR: url(#default#CalPopup) url(#default#urn::controls/Binder) url(#default#Formatting) url(#default#GhostedText);}",
    u".xdBehavior_Boolean{BEHAVIOR: url(#default#urn::controls/Binder) url(#default#BooleanHelper);}",
    u".xdBehavior_Select{BEHAVIOR: url(#default#urn::controls/Binder) url(#default#SelectHelper);}",
    u".xdBehavior_ComboBox{BEHAVIOR: url(#default#ComboBox)}",
    u".xdBehavior_ComboBoxTextField{BEHAVIOR: url(#default#ComboBoxTextField);}",
    u".xdRepeatingTable{BORDER-TOP-STYLE: none; BORDER-RIGHT-STYLE: none; BORDER-LEFT-STYLE: none; BORDER-BOTTOM-STYLE: none; BORDER-COLLAPSE: collapse; WORD-WRAP: break-word;}",
    u".xdScrollableRegion{BEHAVIOR: url(#default#ScrollableRegion);}",
    u".xdLayoutRegion{display:inline-block;}",
    u".xdMaster{BEHAVIOR: url(#default#MasterHelper);}",
    u".xdActiveX{margin:1px; BEHAVIOR: url(#default#ActiveX);}",
    u".xdFileAttachment{display:inline-block;margin:1px;BEHAVIOR:url(#default#urn::xdFileAttachment);}",
    u".xdPageBreak{display: none;}BODY{margin-right:21px;}",
    u".xdTextBoxRTL{display:inline-block;white-space:nowrap;text-overflow:ellipsis;;padding:1px;margin:1px;border: 1pt solid #dcdcdc;color:windowtext;background-color:window;overflow:hidden;text-align:right;word-wrap:normal;}",
    u".xdRichTextBoxRTL{display:inline-block;;padding:1px;margin:1px;border: 1pt solid #dcdcdc;color:windowtext;background-color:window;overflow-x:hidden;word-wrap:break-word;text-overflow:ellipsis;text-align:right;font-weight:normal;font-style:normal;text-decoration:none;vertical-align:baseline;}",
    u".xdDTTextRTL{height:100%;width:100%;margin-left:22px;overflow:hidden;padding:0px;white-space:nowrap;}",
    u".xdDTButtonRTL{margin-right:-21px;height:18px;width:20px;behavior: url(#default#DTPicker);}",
    u".xdMultiSelectFillinRTL{display:inline-block;white-space:nowrap;text-overflow:ellipsis;;padding:1px;margin:1px;border: 1pt solid #dcdcdc;overflow:hidden;text-align:right;}",
    u".xdTextBox{display:inline-block;white-space:nowrap;text-overflow:ellipsis;;padding:1px;margin:1px;border: 1pt solid #dcdcdc;color:windowtext;background-color:window;overflow:hidden;text-align:left;word-wrap:normal;}",
    u".xdRichTextBox{display:inline-block;;padding:1px;margin:1px;border: 1pt solid #dcdcdc;color:windowtext;background-color:window;overflow-x:hidden;word-wrap:break-word;text-overflow:ellipsis;text-align:left;font-weight:normal;font-style:normal;text-decoration:none;vertical-align:baseline;}",
    u".xdDTPicker{;display:inline;margin:1px;margin-bottom: 2px;border: 1pt solid #dcdcdc;color:windowtext;background-color:window;overflow:hidden;text-indent:0}",
    u".xdDTText{height:100%;width:100%;margin-right:22px;overflow:hidden;padding:0px;white-space:nowrap;}",
    u".xdDTButton{margin-left:-21px;height:18px;width:20px;behavior: url(#default#DTPicker);}",
    u".xdRepeatingTable TD {VERTICAL-ALIGN: top;}",
};

// The declarations of the stylesheet's line 5, one a line, in order.
struct CNamespaceDeclaration {
    // Both members point at string literals or at the InfoPathNs constants, which live as long as
    // the program, so the table owns nothing.
    const char16_t* prefix;
    const char16_t* name;
};
// These pairs are written through InfoPathNs::Declaration, which does not escape, so an entry must
// hold no quote, ampersand or angle bracket.
const CNamespaceDeclaration ViewExtensionNamespaces[] = {
    {u"xdExtension", InfoPathNs::XdExtension},
    {u"xdXDocument", InfoPathNs::XdXDocument},
    {u"xdSolution", InfoPathNs::XdSolution},
    {u"xdFormatting", InfoPathNs::XdFormatting},
    {u"xdImage", InfoPathNs::XdImage},
    {u"xdUtil", InfoPathNs::XdUtil},
    {u"xdMath", InfoPathNs::XdMath},
    {u"xdDate", InfoPathNs::XdDate},
    {u"sig", InfoPathNs::Sig},
    {u"xdSignatureProperties", InfoPathNs::XdSignatureProperties},
    {u"ipApp", InfoPathNs::IpApp},
    {u"xdEnvironment", InfoPathNs::XdEnvironment},
    {u"xdUser", InfoPathNs::XdUser},
};

// Used for an attribute whose value is computed: the value is escaped, the attribute name is
// written as it stands.
CUnicodeString quoted(const char16_t* attribute, const CUnicodeString& value)
{
    return CUnicodeString(attribute) + u"=\"" + XmlEscape(value) + u"\"";
}

// The font style of a format's name, style bits and size.
CUnicodeString fontStyle(const CUnicodeString& name, std::uint32_t bits, int size)
{
    // The face name is escaped here because the result goes straight into a style attribute;
    // callers must not escape it again. Weight, slant and decoration are written even when plain.
    // Bold Arial of size 10 gives "font-family:Arial; font-size:10pt; font-weight:bold;
    // font-style:normal; text-decoration:none;". There is no blank at the end, so whoever appends
    // a property adds one.
    return CUnicodeString(u"font-family:") + XmlEscape(name) + u"; font-size:" + KV::UnicodeStr(size)
        + u"pt; font-weight:" + ((bits & FS_Bold) != 0 ? u"bold" : u"normal") + u"; font-style:"
        + ((bits & FS_Italic) != 0 ? u"italic" : u"normal") + u"; text-decoration:"
        + ((bits & FS_Underline) != 0 ? u"underline" : u"none") + u";";
}

// One run of a laid-out text: its style and its text.
struct CTextRun {
    // Already escaped by fontStyle. It also serves as the key when runs are merged: equal strings
    // mean the same font, size, attributes and colour.
    CUnicodeString style;
    // The raw text; it is escaped only when the span is written.
    CUnicodeString text;
    // Needed only to decide whether the next piece touches this run; it grows sideways with each
    // piece merged in and is not written to the view.
    KV::CRect rect;
    bool rightToLeft = false;
};

// Where a size (w, h) lands in a rectangle by a picture alignment.
QRect placeByAlignment(int alignment, int w, int h, const QRect& in)
{
    // The far edges are left + width and top + height, because QRect::right() and bottom() give
    // the last pixel inside, one less than the edge needed here.
    const int l = in.left();
    const int t = in.top();
    const int r = in.left() + in.width();
    const int b = in.top() + in.height();
    switch (alignment) {
    case PIA_TopLeft: return QRect(l, t, w, h);
    case PIA_TopRight: return QRect(r - w, t, w, h);
    // The size may be larger than the rectangle; the offset is then negative and the result
    // reaches past both sides. With w = 100 in a width of 40 the left edge lies at l - 30.
    case PIA_Center: return QRect(l + (r - l - w) / 2, t + (b - t - h) / 2, w, h);
    case PIA_BottomLeft: return QRect(l, b - h, w, h);
    case PIA_BottomRight: return QRect(r - w, b - h, w, h);
    default: KV_INTERNAL_ERROR();
    }
}

QColor qColorOf(COLORREF color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// The rectangle comes from CBaseBlock, not from the IBlock the callers hold, so a block of another
// class stops at the assertion instead of being written with a wrong size.
KV::CRect boundsOf(IBlock* block)
{
    auto* base = dynamic_cast<CBaseBlock*>(block);
    KV_ASSERT(base != nullptr);
    return base->GetBoundingRect();
}

// Whether the block stands in its page's grid: blocks of the page itself and
// the members of blocks groups, at any depth (a list-type checkmark group is
// such a group of captions and check boxes). The blocks in a table's cells
// go into the table's own grid instead.
bool standsInPageGrid(IBlock* block)
{
    // The walk begins at the parent, so the block's own type does not matter: a table standing
    // directly on the page qualifies. A single ancestor that is not a blocks group is enough to
    // reject, so a group inside a table cell does not bring its members back into the page grid.
    for (IBlock* parent = block->GetParentBlock(); parent != nullptr; parent = parent->GetParentBlock()) {
        if (parent->GetBlockType() != BT_BlocksGroup) {
            return false;
        }
    }
    // Also reached at once by a block without a parent.
    return true;
}

} // namespace

CUnicodeString HtmlColorDigits(unsigned long color)
{
    // Six digits and the closing zero.
    char16_t digits[7];
    const char16_t* hex = u"0123456789ABCDEF";
    // A Windows colour value keeps red in the low byte, while HTML writes red first, so the bytes
    // are taken from the low end upwards. 0x00102030 gives 30, 20, 10 and so the text "302010".
    // Bits above the lowest 24 are masked away.
    const unsigned parts[3] = {static_cast<unsigned>(color & 0xFF), static_cast<unsigned>((color >> 8) & 0xFF),
        static_cast<unsigned>((color >> 16) & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        digits[2 * i] = hex[parts[i] >> 4];
        digits[2 * i + 1] = hex[parts[i] & 0xF];
    }
    digits[6] = 0;
    return CUnicodeString(digits);
}

// The writer and the picture list are held by reference and files by pointer, so all of them must
// outlive this object. The resolution is raised to at least 1 because Points divides by it.
CInfoPathViewWriter::CInfoPathViewWriter(CXmlFileWriter& writer, int resolution, CTemplateFiles* files,
    KV::CArray<CUnicodeString>& pictureFiles)
    : writer(writer), resolution(resolution < 1 ? 1 : resolution), files(files), pictureFiles(pictureFiles)
{
}

CUnicodeString CInfoPathViewWriter::Points(int dots) const
{
    // Turning the dots into a double first keeps the fraction and avoids an integer overflow in
    // the product: 150 dots at 300 per inch are 36 points, 1 dot is 0.24.
    return KV::UnicodeStr(static_cast<double>(dots) * 72.0 / resolution);
}

CUnicodeString CInfoPathViewWriter::sizeStyle(int width, int height) const
{
    // Ends in a semicolon without a blank; a caller that adds further properties puts the blank in
    // between.
    return CUnicodeString(u"width:") + Points(width) + u"pt; height:" + Points(height) + u"pt;";
}

// Calls itself for nested tables, so the depth of the recursion is the depth of nesting in the
// grid. Markup is written as the walk goes, which means that each start tag must be closed by its
// own ">" line before any content follows.
void CInfoPathViewWriter::WriteGrid(const Velmora::CHtmlTable& table, bool border)
{
    writer.WriteLine(u"<table cellSpacing=\"0\" cellPadding=\"0\" rules=\"all\" frame=\"box\"");
    writer.WriteLine(border ? u"border=\"1\"" : u"border=\"0\"");
    writer.WriteLine(u">");
    writer.WriteLine(u"<tbody>");
    for (const Velmora::CHtmlRow& row : table.GetRows()) {
        writer.WriteLine(u"<tr vAlign=\"top\">");
        for (const Velmora::CHtmlCell& cell : row.cells) {
            writer.WriteLine(u"<td vAlign=\"top\"");
            // The width and height attributes take the bare number of points, without the "pt"
            // that sizeStyle adds for CSS.
            writer.WriteLine(CUnicodeString(u"width=\"") + Points(cell.width) + u"\"");
            writer.WriteLine(CUnicodeString(u"height=\"") + Points(cell.height) + u"\"");
            // A span of 1 is what HTML assumes when the attribute is absent, so only larger spans
            // are written.
            if (cell.columnSpan > 1) {
                writer.WriteLine(CUnicodeString(u"colSpan=\"") + KV::UnicodeStr(cell.columnSpan) + u"\"");
            }
            if (cell.rowSpan > 1) {
                writer.WriteLine(CUnicodeString(u"rowSpan=\"") + KV::UnicodeStr(cell.rowSpan) + u"\"");
            }
            writer.WriteLine(u">");
            // The nested table is tested first because a cell may carry both a nested table and a
            // block, and WriteBlock refuses table blocks. Such a cell gets its inner grid with a
            // border; a nested table without a block gets none. A cell with neither stays an empty
            // td, which still holds its place in the row.
            if (cell.nestedTable != nullptr) {
                WriteGrid(*cell.nestedTable, cell.block != nullptr);
            } else if (cell.block != nullptr) {
                WriteBlock(cell.block);
            }
            writer.WriteLine(u"</td>");
        }
        writer.WriteLine(u"</tr>");
    }
    writer.WriteLine(u"</tbody>");
    writer.WriteLine(u"</table>");
}

void CInfoPathViewWriter::WriteBlock(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    const int kind = block->GetBlockType();
    // Checked before the switch, because the default branch would otherwise drop a table or an
    // unknown kind without notice.
    KV_ASSERT(kind >= 0 && kind < BlockTypeCount && kind != BT_Table);
    switch (kind) {
    case BT_StaticText: {
        auto* text = KV::CheckCast<CStaticTextBlock>(block);
        const KV::CRect r = boundsOf(block);
        // The div has the block's full size and no padding, so the text starts at the block's
        // corner.
        writer.WriteLine(CUnicodeString(u"<div style=\"padding-right:0pt; padding-left:0pt; padding-bottom:0pt; "
                                        u"padding-top:0pt; ")
            + sizeStyle(r.Width(), r.Height()) + u"\">");
        writeTextRuns(block->GetLayout(), text->GetFormatedText());
        writer.WriteLine(u"</div>");
        break;
    }
    case BT_Checkmark: writeCheckBox(block); break;
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField: writeTextBox(block); break;
    case BT_Separator: writeSeparator(block); break;
    case BT_Picture: writePicture(block); break;
    // Any other kind, a blocks group for example, writes nothing and leaves its cell empty; the
    // group's members have been placed in the grid as blocks of their own.
    default: break;
    }
}

// Lets the text drawer lay the text out, joins neighbouring pieces that look the same into runs,
// and writes one span per run. Used for static texts and for the captions of checkmarks.
void CInfoPathViewWriter::writeTextRuns(ILayout* page, CFormatedText* text)
{
    KV_ASSERT(page != nullptr && text != nullptr);
    // Unbounded, so that lines break only where paragraphs end. The bound
    // stays within an int once the drawer scales it to screen pixels (96 per
    // inch), also for pages of a lower resolution.
    const int pageResolution = std::max(1, page->GetResolution());
    // Worked out in long long, then capped. At 72 dots per inch the bound is 1073741823 x 72 / 96
    // = 805306367, which scales back to just under INT_MAX / 2 pixels. At 300 the product exceeds
    // INT_MAX, so INT_MAX itself is taken, and scaling by 96 / 300 only makes it smaller.
    const int bound = static_cast<int>(
        std::min<long long>(INT_MAX, static_cast<long long>(INT_MAX / 2) * pageResolution / 96));
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(pageResolution, text));
    drawer->SetRegion(RegionFromRect(KV::CRect(0, 0, bound, bound)));
    KV::CArray<CTextPiece> pieces;
    drawer->GetClusterRects(pieces, false);
    // A run: touching pieces of one row with one format and direction.
    KV::CArray<CTextRun> runs;
    // Pieces are handled in the order the drawer returns them, and each is compared with the last
    // run only, so pieces that match but are separated by another one stay in separate spans.
    for (const CTextPiece& piece : pieces) {
        CTextRun run;
        const CCharFormatInfoImpl* format = piece.Format.Ptr();
        KV_ASSERT(format != nullptr);
        // The size is multiplied by 0.8 and rounded to a whole number of points, halves away from
        // zero: 10 becomes 8, 12 becomes 9.6 and then 10.
        const long size = std::lround(format->GetFontSize() * 0.8);
        run.style = fontStyle(FaceToDraw(format->GetFontName()), format->GetAttributes(), static_cast<int>(size)) + u" color:#"
            + HtmlColorDigits(format->GetColor()->GetPrintColor());
        run.text = piece.Text;
        run.rect = piece.Rect;
        run.rightToLeft = piece.RightToLeft;
        if (!runs.IsEmpty()) {
            CTextRun& last = runs.Last();
            // In right-to-left text the next piece lies to the left of the run. With a run from
            // 100 to 140, a left-to-right piece must start at 140, a right-to-left piece must end
            // at 100.
            const bool touching = run.rightToLeft ? run.rect.right == last.rect.left : run.rect.left == last.rect.right;
            // The equal bottom edge keeps pieces of different rows apart even when their sides
            // happen to meet.
            if (touching && last.rightToLeft == run.rightToLeft && last.rect.bottom == run.rect.bottom
                && last.style == run.style) {
                // The text is appended in piece order in both directions; only the edge that moves
                // differs, the left one for right-to-left runs. That edge must be updated, or the
                // piece after this one would not be seen as touching.
                last.text += run.text;
                if (run.rightToLeft) {
                    last.rect.left = run.rect.left;
                } else {
                    last.rect.right = run.rect.right;
                }
                continue;
            }
        }
        runs.Add(run);
    }
    for (const CTextRun& run : runs) {
        // The style goes out as it is, because fontStyle has escaped the face name and the rest of
        // it is plain; the text is escaped on the next line.
        writer.WriteLine(CUnicodeString(u"<span style=\"") + run.style + u"\">");
        writer.WriteLine(XmlEscape(run.text));
        writer.WriteLine(u"</span>");
    }
}

void CInfoPathViewWriter::writeTextBox(IBlock* block)
{
    auto* field = KV::CheckCast<CEntryFieldBaseBlock>(block);
    // One string serves the binding, the control id and the select below. The binding and the
    // select must name the same element, or the box would show one field and edit another.
    const CUnicodeString name = XmlEscape(ExportTools::MakeExportFieldName(block));
    const KV::CRect r = boundsOf(block);
    writer.WriteLine(u"<div>");
    // The style holds the size of the block and the field's own font; the single blank between
    // them separates the last size property from the first font property.
    writer.WriteLine(CUnicodeString(u"<span class=\"xdTextBox\" xd:xctname=\"PlainText\" xd:binding=\"my:") + name
        + u"\" xd:CtrlId=\"" + name + u"\" style=\"" + sizeStyle(r.Width(), r.Height()) + u" "
        + fontStyle(FaceToDraw(field->GetFontName()), field->GetAttributes(), field->GetFontSize()) + u"\">");
    // The path is relative to my:myFields, the node the stylesheet's template matches, so the
    // field is read as its direct child.
    writer.WriteLine(CUnicodeString(u"<xsl:value-of select=\"my:") + name + u"\">");
    writer.WriteLine(u"</xsl:value-of>");
    writer.WriteLine(u"</span>");
    writer.WriteLine(u"</div>");
}

void CInfoPathViewWriter::writeCheckBox(IBlock* block)
{
    auto* checkmark = KV::CheckCast<CCheckmarkBlock>(block);
    const CUnicodeString name = XmlEscape(ExportTools::MakeExportFieldName(block));
    const int position = checkmark->GetBoxPosition();
    writer.WriteLine(u"<div>");
    // The caption is written before the box when the box stands to the right or below, and after
    // it when the box stands to the left or above. The two tests exclude each other, so a caption
    // is not written twice.
    if (position == CBP_Right || position == CBP_Bottom) {
        writeTextRuns(block->GetLayout(), checkmark->GetFormatedText());
    }
    writer.WriteLine(u"<input class=\"xdBehavior_Boolean\" type=\"checkbox\"");
    // The on and off values are the texts a checkmark's element holds, so they have to stay in
    // step with its xsd:boolean type and with the "false" of the instances.
    writer.WriteLine(u"xd:xctname=\"CheckBox\" xd:boundProp=\"xd:value\" xd:offValue=\"false\" xd:onValue=\"true\"");
    writer.WriteLine(CUnicodeString(u"xd:binding=\"my:") + name + u"\"");
    // The control id: "CTR" and "\u004C", then the field's name.
    writer.WriteLine(CUnicodeString(u"xd:CtrlId=\"CTR\u004C") + name + u"\"");
    // The input takes the size of the box alone, not of the whole block, since the caption is
    // written outside it.
    const KV::CSize box = checkmark->GetBoxSize();
    writer.WriteLine(CUnicodeString(u"style=\"") + sizeStyle(box.cx, box.cy) + u"\"");
    writer.WriteLine(u">");
    // Copies the field's current value into xd:value, the property that xd:boundProp names above.
    // XSLT 1.0 allows an attribute to be added only before the element has any children, so this
    // must stay the first thing inside the input.
    writer.WriteLine(u"<xsl:attribute name=\"xd:value\">");
    writer.WriteLine(CUnicodeString(u"<xsl:value-of select=\"my:") + name + u"\">");
    writer.WriteLine(u"</xsl:value-of>");
    writer.WriteLine(u"</xsl:attribute>");
    writer.WriteLine(u"</input>");
    if (position == CBP_Left || position == CBP_Top) {
        writeTextRuns(block->GetLayout(), checkmark->GetFormatedText());
    }
    writer.WriteLine(u"</div>");
}

// The line is drawn as a table cell with a background colour and no content; the cell's size is
// the separator's bounding rectangle.
void CInfoPathViewWriter::writeSeparator(IBlock* block)
{
    auto* separator = KV::CheckCast<CSeparatorBlock>(block);
    const KV::CRect r = boundsOf(block);
    writer.WriteLine(u"<table cellSpacing=\"0\" cellPadding=\"0\" rules=\"all\" frame=\"box\" border=\"0\">");
    writer.WriteLine(u"<tbody><tr><td vAlign=\"top\"");
    writer.WriteLine(CUnicodeString(u"width=\"") + Points(r.Width()) + u"\"");
    writer.WriteLine(CUnicodeString(u"height=\"") + Points(r.Height()) + u"\"");
    writer.WriteLine(CUnicodeString(u"bgcolor=\"#") + HtmlColorDigits(separator->GetLineColor()->GetPrintColor()) + u"\"");
    writer.WriteLine(u">");
    writer.WriteLine(u"</td></tr></tbody></table>");
}

void CInfoPathViewWriter::writePicture(IBlock* block)
{
    // A writer built without template files can still write the other kinds of blocks; only a
    // picture needs them.
    KV_ASSERT(files != nullptr);
    // The final name goes into the img tag and the picture list, while the pixels are written to
    // the temporary path. The link is therefore right only once the template files have been
    // renamed.
    const CUnicodeString name = block->GetIdText() + u".png";
    // The PNG writer opens files by name: it writes the temporary in place.
    RenderInfoPathPicture(block, files->Add(name).WritePath());
    const KV::CRect r = boundsOf(block);
    writer.WriteLine(CUnicodeString(u"<img src=\"") + XmlEscape(name) + u"\" width=\"" + Points(r.Width())
        + u"\" height=\"" + Points(r.Height()) + u"\"/>");
    // Added last and unescaped: if rendering throws, the list does not name a picture that was not
    // written, and whoever writes the name into XML has to escape it.
    pictureFiles.Add(name);
}

// Paints the background on a canvas of the block's size, draws the picture over it if one is
// loaded, then passes the canvas through the image services to the PNG writer. A block without a
// loaded picture still yields a file, filled with its background, so the img tag has something to
// show.
void RenderInfoPathPicture(IBlock* block, const CUnicodeString& path)
{
    auto* picture = KV::CheckCast<CPictureBlock>(block);
    const KV::CRect r = boundsOf(block);
    // A block of zero width or height still gets one pixel, because a QImage without an extent is
    // null and cannot be painted.
    const int width = std::max(1, r.Width());
    const int height = std::max(1, r.Height());
    const int mode = picture->GetSizeMode();
    const int alignment = picture->GetAlignment();
    KV_ASSERT(mode >= PSM_Clip && mode <= PSM_Zoom);
    KV_ASSERT(alignment >= PIA_TopLeft && alignment <= PIA_BottomRight);

    QImage canvas(width, height, QImage::Format_RGB32);
    // Filled before drawing, since a clipped or zoomed picture need not cover the whole canvas.
    canvas.fill(qColorOf(CBackground::GetEffectiveColorInfo(block)->GetPrintColor()));
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV_ASSERT(services != nullptr);
    const CPictureSupport& support = picture->GetPictureSupport();
    if (support.IsLoaded()) {
        KV::CPtr<Image::IImage> image = support.GetImage();
        HBITMAP bitmap = services->CreateBitmapFromImage(image.Ptr());
        const QImage source = WinQt::BitmapToImage(bitmap);
        ::DeleteObject(bitmap);
        const int iw = source.width();
        const int ih = source.height();
        const QRect whole(0, 0, width, height);
        QRect from(0, 0, iw, ih);
        // With neither clip nor zoom these defaults stand: the whole picture is stretched over the
        // whole canvas, whatever its proportions.
        QRect to = whole;
        if (mode == PSM_Clip) {
            // A window of the canvas size is placed over the picture, so pixels are copied one to
            // one. A 100 x 100 canvas centred on a 300 x 200 picture takes the window at (100,
            // 50). For a picture 40 wide the window starts at -30, and the picture covers 30 to 70
            // of the canvas with background on both sides.
            from = placeByAlignment(alignment, width, height, QRect(0, 0, iw, ih));
        } else if (mode == PSM_Zoom) {
            // The smaller of the two scales, each side truncated: exact in integers.
            int w = width;
            int h = height;
            // Compares width / iw with height / ih by cross-multiplying, in long long so that
            // large sizes do not overflow. Canvas 200 x 100 and picture 400 x 100: 20000 <= 40000,
            // so the width limits and h = 100 x 200 / 400 = 50. With a 100 x 400 picture the
            // height limits and w = 100 x 100 / 400 = 25.
            if (static_cast<long long>(width) * ih <= static_cast<long long>(height) * iw) {
                h = static_cast<int>(static_cast<long long>(ih) * width / iw);
            } else {
                w = static_cast<int>(static_cast<long long>(iw) * height / ih);
            }
            KV_ASSERT(w <= width && h <= height);
            // Only the target shrinks; the source stays the whole picture. The 200 x 50 result
            // above, centred, lands at (0, 25).
            to = placeByAlignment(alignment, w, h, whole);
        }
        // Nearest pixels, as the stretching of the printed form does.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(to, source, from);
    }
    // The resolution of the block's own page, which may differ from the first page's resolution
    // that the view's lengths use.
    const int resolution = std::max(1, block->GetLayout()->GetResolution());
    HBITMAP rendered = WinQt::ImageToBitmap(canvas, true);
    KV::CPtr<Image::IImage> image;
    // The bitmap is a GDI handle that nothing frees by itself, so it is deleted on both ways out:
    // here before the exception passes on, and below after success.
    try {
        image = services->CreateImageFromBitmap(rendered, resolution, resolution);
    } catch (...) {
        ::DeleteObject(rendered);
        throw;
    }
    ::DeleteObject(rendered);

    KV::CPtr<Image::IImageFileFormats> formats = services->GetFileFormats();
    KV::CPtr<Image::IImageFileFormat> format = formats->GetFormat(Image::FF_Png);
    KV_ASSERT(format != nullptr && format->GetType() == Image::FF_Png);
    // Save modes are reached through this separate interface, so the format object has to offer it
    // as well.
    auto* modal = dynamic_cast<Image::IModalImageFileFormat*>(format.Ptr());
    KV_ASSERT(modal != nullptr);
    // The library's PNG modes by the rendered image's colour kind.
    int saveMode = 0;
    // The mode follows the image the services made from the canvas, not the picture stored in the
    // block. A new colour kind needs a case here, or it ends as an internal error.
    switch (image->GetColorType()) {
    case Image::CT_BlackWhite: saveMode = 5; break;
    case Image::CT_Gray: saveMode = 8; break;
    case Image::CT_Color: saveMode = 12; break;
    default: KV_INTERNAL_ERROR();
    }
    // The mode must be set before WritePage, which receives these options.
    KV::CPtr<Image::ISaveOptions> options = modal->GetSaveOptions();
    options->SetSaveMode(saveMode);
    KV::CPtr<Image::IImageWriter> pngWriter = format->CreateWriter(path);
    pngWriter->WritePage(image.Ptr(), options.Ptr());
    pngWriter->Close();
}

// Writes the stylesheet from top to bottom in one pass: namespaces, the style element, then one
// grid per page. Pictures are rendered on the way, as their cells are reached, so pictureFiles is
// complete only after the return and the manifest's picture list must be written later.
void WriteInfoPathView(CXmlFileWriter& writer, const KV::CArray<ILayout*>& pages,
    const CUnicodeString& templateNamespace, CTemplateFiles* files, KV::CArray<CUnicodeString>& pictureFiles)
{
    writer.WriteLine(u"<xsl:stylesheet version=\"1.0\"");
    // The my prefix is bound to the template's own namespace; the match below and every binding
    // and select of the fields rely on it. This value is computed, so it goes through quoted and
    // is escaped, unlike the fixed names that follow.
    writer.WriteLine(quoted(u"xmlns:my", templateNamespace));
    writer.WriteLine(
        InfoPathNs::Declaration(u"xsl", InfoPathNs::Xsl) + u" " + InfoPathNs::Declaration(u"msxsl", InfoPathNs::Msxsl));
    writer.WriteLine(
        InfoPathNs::Declaration(u"xd", InfoPathNs::Xd) + u" " + InfoPathNs::Declaration(u"x", InfoPathNs::Excel));
    for (const CNamespaceDeclaration& ns : ViewExtensionNamespaces) {
        writer.WriteLine(InfoPathNs::Declaration(ns.prefix, ns.name));
    }
    writer.WriteLine(u">");
    writer.WriteLine(u"<xsl:output method=\"html\"/>");
    writer.WriteLine(u"<xsl:template match=\"my:myFields\">");
    writer.WriteLine(u"<html>");
    writer.WriteLine(u"<head>");
    writer.WriteLine(u"<style controlStyle=\"controlStyle\">");
    // Written without escaping, so a line added to the table must not contain "<" or "&".
    for (const char16_t* line : ViewStyleLines) {
        writer.WriteLine(line);
    }
    writer.WriteLine(u"</style>");
    writer.WriteLine(u"</head>");
    writer.WriteLine(u"<body>");
    // One resolution is used for all pages, so a later page of another resolution is still
    // converted with the first page's. Without pages the value 1 is only a filler, as no grid is
    // written.
    const int resolution = pages.IsEmpty() ? 1 : pages[0]->GetResolution();
    CInfoPathViewWriter view(writer, resolution, files, pictureFiles);
    for (ILayout* page : pages) {
        // A text stored in a face that no longer exists is exported in the
        // page's default font, as it is drawn.
        const auto* shell = dynamic_cast<const CShellLayout*>(page);
        // A named object on purpose: it has to live through WriteGrid below, where the faces are
        // looked up, and it ends with this page because the next page may have another default
        // font. A page that is not a CShellLayout gives an empty name.
        const CVanishedFaceStandIn standIn(shell != nullptr ? shell->GetDefaultFontName() : KV::CUnicodeString());
        KV::CArray<IBlock*> blocks;
        IBlocks* list = page->GetBlocks();
        blocks.SetBufferSize(list->GetCount());
        for (int i = 0; i < list->GetCount(); ++i) {
            IBlock* block = list->GetAt(i);
            // Every block that stands in the page grid is placed, members of
            // blocks groups too (the check boxes and captions of a list-type
            // checkmark group among them), so that each has its control in the
            // view.
            if (standsInPageGrid(block)) {
                blocks.Add(block);
            }
        }
        // The grid spans the whole page from its corner, in dots, so empty margins become cells
        // too and the blocks keep their distance from the page's edge.
        const KV::CSize size = page->GetSize();
        const Velmora::CHtmlTable grid(KV::CRect(0, 0, size.cx, size.cy), blocks);
        view.WriteGrid(grid, false);
    }
    writer.WriteLine(u"</body>");
    writer.WriteLine(u"</html>");
    writer.WriteLine(u"</xsl:template>");
    writer.WriteLine(u"</xsl:stylesheet>");
}
