// The formatting context written back into blocks: every changed attribute
// through the block's own undoable setter, in a fixed order.
#include "Layout/FormatContext.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Background.h"
#include "Form/BlocksFamilies.h"
#include "Form/FieldBlock.h"
#include "Form/FormatInfo.h"
#include "Form/GreyScalePalette.h"
#include "Form/RuleList.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/LineInfoImpl.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/TableBlock.h"
#include "FormFile/FormFile.h"
#include "Rules/RuleDef.h"
#include "TextLayout/FormatedText.h"
#include "kv/Errors.h"

#include <algorithm>

namespace {

// Raised by the applier's name binding when the form's data model has no field of the requested
// name; the name goes along as the error's argument.
const KV::CError ErrNoFieldWithName("ERR_FORMAT_NO_FIELD_WITH_NAME");

// Converts a context length to the block's own layout units. The checkmark, cell spacing and
// anchor lengths pass through here; line width, corner radius and paragraph indents go to their
// setters unconverted.
int toDots(const IBlock* block, int metric)
{
    return block->GetLayout()->MetricToDots(metric);
}

// Orders by raw code unit, so case counts, no locale is involved and a prefix comes before the
// longer name: "Rule10" sorts before "Rule2" because '1' is less than '2'. Sorting and searching
// must share this order.
bool byCodeUnits(const KV::CUnicodeString& a, const KV::CUnicodeString& b)
{
    return std::lexicographical_compare(a.Ptr(), a.Ptr() + a.Length(), b.Ptr(), b.Ptr() + b.Length());
}

// A binary search, so the array must already be sorted with byCodeUnits; an unsorted one can miss
// names that are there. An empty array holds nothing.
bool holds(const KV::CArray<KV::CUnicodeString>& sorted, const KV::CUnicodeString& name)
{
    return std::binary_search(sorted.begin(), sorted.end(), name, byCodeUnits);
}

// Every orientation other than left-to-right counts as not horizontal, so a change between two of
// those others does not exchange a block's sides.
bool isHorizontal(int orientation)
{
    return orientation == TO_LeftToRight;
}

} // namespace

// Each apply operation calls this before its own first setter, so a changed bit without a common
// value stops it before that value is written. An empty set passes. FB_RulesChanged has no
// exemption: although it has no member, the caller must have it in UniformMask too.
void CFormatContext::checkChanged(const CFormatMask& changed) const
{
    for (int bit = changed.FindFirst(); bit >= 0; bit = changed.FindNext(bit)) {
        KV_ASSERT(UniformMask.Has(bit));
    }
}

// Looks at the changed set alone; uniformity is not tested again, so checkChanged must have run on
// the same set beforehand.
bool CFormatContext::changes(const CFormatMask& changed, int bit) const
{
    return changed.Has(bit);
}

// Takes the whole changed set and picks out the paragraph and character bits, ignoring the rest,
// so a caller can pass the set it uses for the block. Paragraph attributes are set once on the
// paragraph's format, character attributes through the shared formats of its characters.
void CFormatContext::ApplyFormatToParagraph(const CFormatMask& changed, CFormatedParagraph* paragraph)
{
    KV_ASSERT(paragraph != nullptr);
    checkChanged(changed);
    IParagraphFormatInfo* format = paragraph->GetParagraphFormat();
    if (changes(changed, FB_Alignment)) {
        format->SetAlignment(Alignment);
    }
    if (changes(changed, FB_LeftIndentation)) {
        format->SetLeftIndentation(LeftIndentation);
    }
    if (changes(changed, FB_RightIndentation)) {
        format->SetRightIndentation(RightIndentation);
    }
    if (changes(changed, FB_BeforeSpacing)) {
        format->SetBeforeSpacing(BeforeSpacing);
    }
    if (changes(changed, FB_AfterSpacing)) {
        format->SetAfterSpacing(AfterSpacing);
    }
    if (changes(changed, FB_LineSpacing)) {
        format->SetLineSpacing(LineSpacing);
    }
    // Characters share their formats: the change makes one changed format for
    // every character that held one.
    ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& changedFormat) {
        ICharFormatInfo* charFormat = &changedFormat;
        if (changes(changed, FB_FontName)) {
            charFormat->SetFontName(FontName);
        }
        if (changes(changed, FB_FontSize)) {
            charFormat->SetFontSize(FontSize);
        }
        if (changes(changed, FB_Bold)) {
            charFormat->SetBold(Bold);
        }
        if (changes(changed, FB_Italic)) {
            charFormat->SetItalic(Italic);
        }
        if (changes(changed, FB_Underline)) {
            charFormat->SetUnderline(Underline);
        }
        if (changes(changed, FB_StrikeOut)) {
            charFormat->SetStrikeOut(StrikeOut);
        }
        if (changes(changed, FB_Scale)) {
            charFormat->SetScale(Scale);
        }
        if (changes(changed, FB_Spacing)) {
            charFormat->SetSpacing(Spacing);
        }
        if (changes(changed, FB_Raising)) {
            charFormat->SetRaising(Raising);
        }
        // Grey and RGB have separate bits and are written separately: when the grey value is
        // common but the RGB values differ, the grey changes and each format keeps its own RGB.
        if (changes(changed, FB_TextGray)) {
            charFormat->GetColor()->SetDropoutColor(TextGray);
        }
        if (changes(changed, FB_TextRgb)) {
            charFormat->GetColor()->SetRgbColor(static_cast<COLORREF>(TextRgb));
        }
    });
}

namespace {

// The writing of one block, part by part.
class CApplier {
public:
    // Keeps references to the context and the changed set and a plain block pointer, so an applier
    // must not outlive the ApplyToBlock call that creates it. It relies on checkChanged having
    // passed there.
    CApplier(CFormatContext& context, IBlock* block, const CFormatMask& changed)
        : c(context), block(block), changed(changed)
    {
    }

    bool Has(int bit) const { return changed.Has(bit); }

    // The colours are written on their own bits whatever the same-as-form flag says, so a
    // background that follows the form still receives its own grey and RGB values.
    void Background(CBackground* background)
    {
        if (Has(FB_BackgroundSameAsForm)) {
            background->SetSameAsFormBackground(c.BackgroundSameAsForm);
        }
        if (Has(FB_BackgroundGray)) {
            background->GetColorInfo()->SetDropoutColor(c.BackgroundGray);
        }
        if (Has(FB_BackgroundRgb)) {
            background->GetColorInfo()->SetRgbColor(static_cast<COLORREF>(c.BackgroundRgb));
        }
    }

    void StaticText(CStaticText* text)
    {
        CFormatedText* formatted = text->GetFormatedText();
        ITextFormatInfo* textFormat = formatted->GetTextFormat();
        KV_ASSERT(textFormat != nullptr);
        if (Has(FB_IsMultiline)) {
            textFormat->SetMultiline(c.IsMultiline);
        }
        if (Has(FB_Orientation)) {
            // The old orientation has to be read before the new one is set, as the comparison
            // below decides whether the block's rectangle must turn with the text.
            const int old = textFormat->GetOrientation();
            textFormat->SetOrientation(c.Orientation);
            // Going from horizontal to any other orientation, or back, exchanges the block's width
            // and height. Setting the same orientation again, or going between two non-horizontal
            // ones, leaves the rectangle alone, so applying an unchanged value does not turn the
            // block each time.
            if (isHorizontal(old) != isHorizontal(c.Orientation)) {
                turnAboutTopLeft();
            }
        }
        if (Has(FB_VerticalAlignment)) {
            textFormat->SetVerticalAlignment(c.VerticalAlignment);
        }
        // The text block takes the face and size itself, and the paragraph loop below writes the
        // same two bits into the characters. Both read the same members, so block and characters
        // end up in agreement.
        if (Has(FB_FontName)) {
            text->SetFontName(c.FontName);
        }
        if (Has(FB_FontSize)) {
            text->SetFontSize(c.FontSize);
        }
        // The full set is passed on; its uniformity is checked again for each paragraph, which
        // passes because neither the set nor the mask changes in between.
        for (const KV::CPtr<CFormatedParagraph>& paragraph : formatted->GetParagraphs()) {
            c.ApplyFormatToParagraph(changed, paragraph.Ptr());
        }
    }

    void LineFormat(CLineFormatInfoImpl* line)
    {
        if (Has(FB_LineWidth)) {
            line->SetLineWidth(c.LineWidth);
        }
        if (Has(FB_LineStyle)) {
            line->SetLineStyle(c.LineStyle);
        }
        if (Has(FB_LineGray)) {
            line->GetLineColor()->SetDropoutColor(c.LineGray);
        }
        if (Has(FB_LineRgb)) {
            line->GetLineColor()->SetRgbColor(static_cast<COLORREF>(c.LineRgb));
        }
    }

    void Corner(IFrameCornerInfo* corner)
    {
        if (Has(FB_CornerStyle)) {
            corner->SetCornerStyle(static_cast<TCornerStyle>(c.CornerStyle));
        }
        if (Has(FB_CornerRadius)) {
            corner->SetCornerRadius(c.CornerRadius);
        }
    }

    void Field(CFieldBaseBlock* field)
    {
        // FieldFlag is the field's required state.
        if (Has(FB_FieldFlag)) {
            field->SetRequired(c.FieldFlag);
        }
        if (Has(FB_RulesChanged)) {
            Rules(field);
        }
    }

    // The field's rules go from the old list (the common rules when they are
    // uniform) to NewRules; rules in neither list stay.
    void Rules(CFieldBaseBlock* field)
    {
        // Example: with old names A and B, new names B and C, and a field carrying A, B and D, A
        // is deleted, B stays as it is in both lists, D stays as it is in neither, and C is
        // appended, leaving B, D, C.
        KV::CArray<KV::CUnicodeString> oldNames;
        // Without uniform common rules the old list stays empty, so the loop below deletes nothing
        // and every new name is added.
        if (c.UniformMask.Has(FB_CommonRules)) {
            oldNames = c.CommonRules;
        }
        KV::CArray<KV::CUnicodeString> newNames = c.NewRules;
        // Both lists must be sorted for the lookups in holds. As a result new rules are appended
        // in code-unit order, not in the order NewRules lists them.
        std::sort(oldNames.begin(), oldNames.end(), byCodeUnits);
        std::sort(newNames.begin(), newNames.end(), byCodeUnits);
        CRules* rules = field->GetRules();
        KV_ASSERT(rules != nullptr);
        // Runs from the end because a deletion shifts the rules behind it; going forward would
        // skip the rule that moves into the freed place.
        for (int i = rules->GetCount() - 1; i >= 0; --i) {
            const IRuleDef* definition = rules->GetAt(i)->GetRuleDef();
            // A rule without a definition has no name to compare and is kept.
            if (definition != nullptr && holds(oldNames, definition->GetName()) &&
                !holds(newNames, definition->GetName())) {
                rules->DeleteAt(i);
            }
        }
        CFormFile* form = field->GetFormFile();
        KV_ASSERT(form != nullptr);
        for (const KV::CUnicodeString& name : newNames) {
            // A name in both lists is taken to be on the field already, since the common rules are
            // those every gathered field carries; adding it again would duplicate the rule.
            if (holds(oldNames, name)) {
                continue;
            }
            // New rules are named by definitions of the field's own form, so a name in NewRules
            // that the form does not define is an internal error.
            IRuleDef* definition = FindRuleDefByName(form->GetRuleDefs(), name);
            KV_ASSERT(definition != nullptr);
            // Each field gets a rule created for it from the shared definition and its own rule
            // field; the rule goes to the end, leaving the order of the existing ones as it was.
            rules->InsertAt(rules->GetCount(), CreateRule(definition, field->GetRuleField()));
        }
    }

    // Shared by checkmarks and entry fields, whose hints use the same context members. It covers
    // the character format only; the hint text and HintFlag are written by the callers, as their
    // setters differ by kind.
    void HintFormat(ICharFormatInfo* format)
    {
        if (Has(FB_HintFontName)) {
            format->SetFontName(c.HintFontName);
        }
        if (Has(FB_HintFontSize)) {
            format->SetFontSize(c.HintFontSize);
        }
        if (Has(FB_HintBold)) {
            format->SetBold(c.HintBold);
        }
        if (Has(FB_HintItalic)) {
            format->SetItalic(c.HintItalic);
        }
        if (Has(FB_HintUnderline)) {
            format->SetUnderline(c.HintUnderline);
        }
        if (Has(FB_HintStrikeOut)) {
            format->SetStrikeOut(c.HintStrikeOut);
        }
        if (Has(FB_HintGray)) {
            format->GetColor()->SetDropoutColor(c.HintGray);
        }
        if (Has(FB_HintRgb)) {
            format->GetColor()->SetRgbColor(static_cast<COLORREF>(c.HintRgb));
        }
    }

    // The field binding comes first here, whereas an entry field binds after its other attributes.
    void Checkmark(CCheckmarkBlock* checkmark)
    {
        Name();
        if (Has(FB_CheckmarkType)) {
            checkmark->SetMarkShape(c.CheckmarkType);
        }
        if (Has(FB_CheckmarkSize)) {
            // The box is square: one converted size serves as both width and height.
            const int size = toDots(block, c.CheckmarkSize);
            checkmark->SetBoxSize(size, size);
        }
        if (Has(FB_CheckmarkLineWidth)) {
            checkmark->SetLineWidth(toDots(block, c.CheckmarkLineWidth));
        }
        // CheckmarkLength2 is the gap, a length converted to dots like the size and the line
        // width.
        if (Has(FB_CheckmarkLength2)) {
            checkmark->SetGap(toDots(block, c.CheckmarkLength2));
        }
        if (Has(FB_CheckmarkGray)) {
            checkmark->SetBoxColor(c.CheckmarkGray);
        }
        if (Has(FB_CheckmarkRgb)) {
            checkmark->SetBoxColorKind(static_cast<COLORREF>(c.CheckmarkRgb));
        }
        // CheckmarkValue2 is the position of the box; it is written once the size, line width and
        // gap have their new values.
        if (Has(FB_CheckmarkValue2)) {
            checkmark->SetBoxPositionWithLayout(c.CheckmarkValue2);
        }
        HintFormat(checkmark->GetHintFormat());
        if (Has(FB_HintText)) {
            checkmark->SetHintText(c.HintText, true);
        }
        // HintFlag means fitting the hint's font here; for an entry field the same member sets the
        // automatic font size.
        if (Has(FB_HintFlag)) {
            checkmark->SetFitHintFont(c.HintFlag);
        }
    }

    // Serves plain, date and decimal entry fields: first what they share, then the parts that the
    // field's class supports, and the field binding last.
    void EntryField(CEntryFieldBaseBlock* field)
    {
        if (Has(FB_EntryFlag1)) {
            field->SetCellCountByWidth(c.EntryFlag1);
        }
        if (Has(FB_MultiRow)) {
            field->SetMultiRow(c.MultiRow);
        }
        // EntryValue1 is the cell count and EntryFlag1 above says whether the count follows from
        // the width; the flag is written before the count.
        if (Has(FB_EntryValue1)) {
            field->SetCellCount(c.EntryValue1);
        }
        if (Has(FB_MarkingType)) {
            field->SetMarkingType(c.MarkingType);
        }
        // EntryValue2 is the cell size type.
        if (Has(FB_EntryValue2)) {
            field->SetCellSizeType(c.EntryValue2);
        }
        if (Has(FB_BoldMarking)) {
            field->SetBoldLines(c.BoldMarking);
        }
        if (Has(FB_MarkingGray)) {
            field->GetMarkingColorInfo()->SetDropoutColor(c.MarkingGray);
        }
        if (Has(FB_MarkingRgb)) {
            field->GetMarkingColorInfo()->SetRgbColor(static_cast<COLORREF>(c.MarkingRgb));
        }
        // The field keeps its own copy of the hint's face and size.
        if (Has(FB_HintFontName)) {
            field->SetFontName(c.HintFontName);
        }
        if (Has(FB_HintFontSize)) {
            field->SetFontSize(c.HintFontSize);
        }
        HintFormat(field->GetHintFormat());
        if (Has(FB_HintFlag)) {
            field->SetAutoFontSize(c.HintFlag);
        }
        // The hint text goes to plain entry fields only. Date and decimal fields take the hint's
        // format above but keep their text, even when FB_HintText is in the changed set.
        const int kind = block->GetBlockType();
        if (kind == BT_EntryField && Has(FB_HintText)) {
            field->SetHintText(c.HintText, true);
        }
        // The three casts below are independent tests, not alternatives, so a field matching more
        // than one of these classes gets each matching part.
        if (auto* formatted = dynamic_cast<CFormatedEntryFieldBlock*>(field)) {
            if (Has(FB_Separator)) {
                formatted->SetSeparator(c.Separator);
            }
            if (Has(FB_SeparatorGray)) {
                formatted->GetSeparatorColorInfo()->SetDropoutColor(c.SeparatorGray);
            }
            if (Has(FB_SeparatorRgb)) {
                formatted->GetSeparatorColorInfo()->SetRgbColor(static_cast<COLORREF>(c.SeparatorRgb));
            }
        }
        if (auto* date = dynamic_cast<CDateField*>(field)) {
            if (Has(FB_DateOrder)) {
                date->SetDateOrder(c.DateOrder);
            }
            if (Has(FB_YearSize)) {
                date->SetYearSize(c.YearSize);
            }
            if (Has(FB_DayText)) {
                date->SetDayText(c.DayText);
            }
            if (Has(FB_MonthText)) {
                date->SetMonthText(c.MonthText);
            }
            if (Has(FB_YearText)) {
                date->SetYearText(c.YearText);
            }
        }
        if (auto* decimal = dynamic_cast<CDecimalEntryField*>(field)) {
            if (Has(FB_DecimalPlaces)) {
                decimal->SetDecimalPlaces(c.DecimalPlaces);
            }
            if (Has(FB_DecimalFirstText)) {
                decimal->SetFirstText(c.DecimalFirstText);
            }
            if (Has(FB_DecimalSecondText)) {
                decimal->SetSecondText(c.DecimalSecondText);
            }
        }
        Name();
    }

    // Writes what is specific to the block type, after the parts ApplyToBlock chose by class. A
    // type without a case has nothing more to write. The checked casts rely on the type code and
    // the class of the block agreeing.
    void Kind()
    {
        switch (block->GetBlockType()) {
        case BT_Checkmark: Checkmark(KV::CheckCast<CCheckmarkBlock>(block)); break;
        case BT_EntryField:
        case BT_DateField:
        case BT_DecimalField: EntryField(KV::CheckCast<CEntryFieldBaseBlock>(block)); break;
        case BT_Barcode: {
            auto* barcode = KV::CheckCast<IBarcodeBlock>(block);
            if (Has(FB_BarcodeType)) {
                barcode->SetBarcodeType(c.BarcodeType);
            }
            if (Has(FB_BarcodeValue)) {
                barcode->SetValue(c.BarcodeValue);
            }
            break;
        }
        case BT_Picture: {
            auto* picture = KV::CheckCast<IPictureBlock>(block);
            // The changed bit alone is not enough: the property pages pass their whole
            // UniformMask, so a common file name counts as changed even when nobody touched it.
            // PictureFileChosen tells a real choice apart and keeps the picture from being set
            // from its file on each apply.
            if (Has(FB_PictureSourceFile) && c.PictureFileChosen != 0) {
                picture->SetPictureFile(c.PictureSourceFile, 0, true);
            }
            if (Has(FB_PictureSizeMode)) {
                picture->SetSizeMode(c.PictureSizeMode);
            }
            if (Has(FB_PictureAlignment)) {
                picture->SetAlignment(c.PictureAlignment);
            }
            break;
        }
        case BT_Identifier: {
            auto* identifier = KV::CheckCast<IIdentifierBlock>(block);
            // The source first: an identifier showing digits only refuses a
            // custom value, so a change to digits only from a custom value
            // must leave the custom value before the type changes.
            if (Has(FB_ValueType)) {
                identifier->SetValueType(c.ValueType);
            }
            if (Has(FB_IdentifierType)) {
                identifier->SetIdentifierType(c.IdentifierType);
            }
            // The custom text follows the source and the type, so both already have their new
            // values when it is set.
            if (Has(FB_IdentifierText)) {
                identifier->SetCustomValue(c.IdentifierText);
            }
            if (Has(FB_IdentifierOrientation)) {
                identifier->SetOrientation(c.IdentifierOrientation);
            }
            if (Has(FB_IdentifierBarcodeType)) {
                identifier->SetBarcodeType(c.IdentifierBarcodeType);
            }
            break;
        }
        case BT_Table: {
            Name();
            auto* table = KV::CheckCast<CTableBlock>(block);
            if (Has(FB_HasTitle)) {
                table->SetHasTitle(c.HasTitle, true);
            }
            if (Has(FB_CellSpacing)) {
                table->SetCellSpacing(toDots(block, c.CellSpacing));
            }
            break;
        }
        // A group has no attributes of its own here beyond the field it is bound to.
        case BT_Group: Name(); break;
        default: break;
        }
    }

private:
    // Binds the block to the data-model field of the name.
    void Name()
    {
        // Blocks bound to no field share the empty name: there is nothing to
        // bind them to (and such a block may not know its form yet).
        if (!Has(FB_Name) || c.Name.IsEmpty()) {
            return;
        }
        // From here on the block must be a shell block that knows its form, and the form must have
        // a data model; anything else is an internal error.
        auto* shell = KV::CheckCast<CShellBlock>(block);
        CFormFile* form = shell->GetFormFile();
        KV_ASSERT(form != nullptr && form->GetDocumentModel() != nullptr);
        CDocModelNode* node = form->GetDocumentModel()->FindByName(c.Name);
        // An unknown name is reported as an error carrying that name. The code below uses the node
        // without another test, so it relies on this call not returning.
        if (node == nullptr) {
            KV::GenerateCheck(ErrNoFieldWithName, c.Name);
        }
        // A common name is often applied unchanged, so a block already bound to the field is not
        // bound again.
        if (node->GetUID() != shell->GetFieldUid()) {
            shell->BindToModelField(form, node->GetUID());
        }
    }

    // The block's rectangle turned about its top-left corner (width and height
    // exchanged), kept inside the page.
    void turnAboutTopLeft()
    {
        // Example: a rectangle with left 100, top 50, right 400 and bottom 150 is 300 wide and 100
        // high; it becomes left 100, top 50, right 100 + 100 = 200 and bottom 50 + 300 = 350.
        auto* shell = KV::CheckCast<CShellBlock>(block);
        const KV::CRect bounds = shell->GetBoundingRect();
        KV::CRect turned(bounds.left, bounds.top, bounds.left + bounds.Height(), bounds.top + bounds.Width());
        // The turned rectangle can reach past the page where the old one did not, so it is
        // adjusted in place, given the block's minimum size, before it becomes the region.
        block->GetLayout()->ClampRect(&turned, block->GetMinSize());
        block->SetRegion(RegionFromRect(turned));
    }

    CFormatContext& c;
    IBlock* block;
    const CFormatMask& changed;
};

} // namespace

// The parts are chosen by what the block's class supports, and one block may take several. Bits
// for a part the block lacks are passed over without an error, so one changed set can be applied
// to each block of a mixed selection.
void CFormatContext::ApplyToBlock(IBlock* block, const CFormatMask& changed)
{
    KV_ASSERT(block != nullptr);
    checkChanged(changed);
    CApplier apply(*this, block, changed);
    if (auto* background = dynamic_cast<CBackground*>(block)) {
        apply.Background(background);
    }
    if (auto* text = dynamic_cast<CStaticText*>(block)) {
        apply.StaticText(text);
    }
    if (auto* line = dynamic_cast<CLineFormatInfoImpl*>(block)) {
        apply.LineFormat(line);
    }
    if (auto* corner = dynamic_cast<IFrameCornerInfo*>(block)) {
        apply.Corner(corner);
    }
    if (auto* field = dynamic_cast<CFieldBaseBlock*>(block)) {
        apply.Field(field);
    }
    // The type's own attributes come last, after the orientation may already have turned the
    // block.
    apply.Kind();
}

void CFormatContext::ApplyAnchorAttributes(const CFormatMask& changed)
{
    // Checked before the test for a family, so a changed bit that is not uniform is an error even
    // when there is nothing to write to.
    checkChanged(changed);
    if (AnchorFamily == nullptr) {
        return;
    }
    auto* family = KV::CheckCast<IAnchorBlock>(AnchorFamily);
    // A corner anchor's line must stay narrower than its mark at every step:
    // leaving the corner style comes first and taking it last, a narrower
    // line before a smaller mark and a wider one after a larger mark.
    const bool styleChanged = changed.Has(FB_AnchorType);
    // Any style other than the corner mark is set before the sizes, so the corner's limit on the
    // line no longer applies while they change.
    if (styleChanged && AnchorType != AS_CornerMark) {
        family->SetAnchorStyle(AnchorType);
    }
    const bool lineChanged = changed.Has(FB_AnchorLineWidth);
    // The zero is a placeholder; line is read only when lineChanged is true.
    const int line = lineChanged ? toDots(AnchorFamily, AnchorLineWidth) : 0;
    if (lineChanged && line < family->GetThickness()) {
        family->SetThickness(line);
    }
    if (changed.Has(FB_AnchorSize)) {
        family->SetMarkSize(toDots(AnchorFamily, AnchorSize));
    }
    // Needed for a wider line, which had to wait for the new mark size; after a narrower one it
    // sets the same value again.
    if (lineChanged) {
        family->SetThickness(line);
    }
    // The corner style is taken once the mark size and the line have their final values, so its
    // limit is met from the start.
    if (styleChanged && AnchorType == AS_CornerMark) {
        family->SetAnchorStyle(AnchorType);
    }
    // Runs whenever there is a family, even if none of the anchor bits was in the changed set.
    KV::CheckCast<CShellBlock>(AnchorFamily)->GetShellLayout()->ApplyAnchorFamily();
}
