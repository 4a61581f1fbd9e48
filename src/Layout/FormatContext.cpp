// The formatting context of a selection: the record, its masks, and the
// gathering of blocks and presentations.
#include "Layout/FormatContext.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Background.h"
#include "Form/BlocksFamilies.h"
#include "Form/BlocksLinks.h"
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
#include "Layout/BoxPresentation.h"
#include "TextLayout/FormatedText.h"
#include "kv/Errors.h"

#include <algorithm>
#include <array>

namespace {

// The single-bit masks, built once before they are first needed.
const std::array<CFormatMask, 128>& bitMasks()
{
    // A function-local static is built on the first call and lives until the program ends, which
    // is why FormatBitMask can hand out references into it.
    static const std::array<CFormatMask, 128> masks = [] {
        std::array<CFormatMask, 128> built{};
        for (int bit = 0; bit < 128; ++bit) {
            built[bit].Include(bit);
        }
        return built;
    }();
    return masks;
}

// Compares the code units as numbers, without regard to language or locale, so "Z" comes before
// "a". The sorting and the merge in AddRuleNames must both use this one order.
bool lessByCodeUnits(const KV::CUnicodeString& a, const KV::CUnicodeString& b)
{
    return std::lexicographical_compare(a.Ptr(), a.Ptr() + a.Length(), b.Ptr(), b.Ptr() + b.Length());
}

void sortNames(KV::CArray<KV::CUnicodeString>& names)
{
    // AddRuleNames depends on this order: its merge pass would miss common names in an unsorted
    // list.
    std::sort(names.begin(), names.end(), lessByCodeUnits);
}

// The grey value, RGB value and allowed set of a colour in the page's mode.
struct CColorTriple {
    // Filled from the colour value's Dropout member, not computed from the RGB value.
    int gray;
    int rgb;
    std::uint32_t allowed;
};

// The allowed set depends on the colour mode of the block's page, so the same colour info can give
// different sets on different pages. Just the first word of the set is kept, which lets AddSet
// intersect two sets with one AND.
CColorTriple colorOf(const CColorInfo* info, const IBlock* block)
{
    KV_ASSERT(info != nullptr);
    const CColorValue value = info->GetColor();
    const TColorMode mode = block->GetLayout()->GetColorSystemMode();
    return CColorTriple{value.Dropout, static_cast<int>(value.Rgb),
        GetDropoutColorSet(info->GetAllowedSetIndex(mode)).GetWord(0)};
}

// Converts with the block's own page, so that lengths are compared in metric units and not in
// dots, whose size depends on the page.
int toMetric(const IBlock* block, int dots)
{
    return block->GetLayout()->DotsToMetric(dots);
}

} // namespace

// Valid bits are 0 to 127. The reference points into the static table, so a caller may keep it.
const CFormatMask& FormatBitMask(int bit)
{
    KV_ASSERT(bit >= 0 && bit < 128);
    return bitMasks()[bit];
}

// The bit is not simply 1 shifted by the kind: kind 0 gives 0x8, kind 3 gives 0x10 and kind 13
// gives 0x8000. Each kind has a single bit that no other kind uses, so the masks can be joined
// with OR in BlockKinds and tested one by one.
std::uint32_t GetBlockKindMask(int kind)
{
    static constexpr std::uint32_t masks[BlockTypeCount] = {0x8, 0x1, 0x2, 0x10, 0x4, 0x80, 0x20, 0x40, 0x100, 0x200,
        0x400, 0x800, 0x1000, 0x8000, 0x4000};
    // The kind is used as an index, so a value outside the table must stop here.
    KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
    return masks[kind];
}

// The record -------------------------------------------------------------------------

CFormatContext::CFormatContext(const CFormatContext& other)
    : KV::IObject(), CFormatValues(other), gathered(other.gathered)
{
}

// Copies the values and the set of gathered blocks, and leaves the IObject part of this object as
// it is.
void CFormatContext::Assign(const CFormatContext& other)
{
    if (&other == this) {
        return;
    }
    static_cast<CFormatValues&>(*this) = other;
    // The set has to travel with the values, because GatherBlock asks it whether a block is
    // already listed.
    gathered = other.gathered;
}

void CFormatContext::Reset()
{
    // Assigning a freshly made record brings the values back to their defaults in one step,
    // without a list of members to maintain here.
    static_cast<CFormatValues&>(*this) = CFormatValues();
    // If old entries stayed, a block gathered again after the reset would be taken for a known one
    // and left out of Blocks.
    gathered.clear();
}

// Keeps the intersection of the sets seen so far. Uniform here means that something common is
// left, not that the sets were equal. With 7, then 6, then 8 the member becomes 7, 6 and 0, and at
// 0 the uniform bit goes off unless emptyIsUniform is set.
void CFormatContext::AddSet(int bit, std::uint32_t& member, std::uint32_t value, bool emptyIsUniform)
{
    if (!PresentMask.Has(bit)) {
        member = value;
        PresentMask.Include(bit);
        // This is the one place here that turns the uniform bit on. Once it is off, later sets no
        // longer change the member.
        UniformMask.Include(bit);
    } else if (UniformMask.Has(bit)) {
        member &= value;
    }
    // Also applies to the first set: a single block with an empty set is present but not uniform,
    // unless the caller accepts an empty one.
    if (member == 0 && !emptyIsUniform) {
        UniformMask.Exclude(bit);
    }
}

// Narrows CommonRules to the names that every field gathered so far has. The caller may pass the
// names in any order.
void CFormatContext::AddRuleNames(KV::CArray<KV::CUnicodeString> names)
{
    sortNames(names);
    // The first field supplies the whole list and later ones can only shorten it. The present bit
    // makes the difference, because an empty CommonRules may also be the result of earlier fields.
    if (!PresentMask.Has(FB_CommonRules)) {
        CommonRules = names;
        PresentMask.Include(FB_CommonRules);
        UniformMask.Include(FB_CommonRules);
    } else {
        // Both lists are sorted: one merge pass keeps the names in both.
        KV::CArray<KV::CUnicodeString> common;
        int i = 0;
        int j = 0;
        while (i < CommonRules.Size() && j < names.Size()) {
            // For A, C, D against B, C the pass skips A, skips B, keeps C and stops as the second
            // list is used up, which leaves just C. A name that occurs twice is kept twice only if
            // both lists repeat it.
            if (lessByCodeUnits(CommonRules[i], names[j])) {
                ++i;
            } else if (lessByCodeUnits(names[j], CommonRules[i])) {
                ++j;
            } else {
                common.Add(CommonRules[i]);
                ++i;
                ++j;
            }
        }
        // The result is built apart and stored only now, because the loop still reads CommonRules.
        CommonRules = common;
    }
    // Reached as well when the first field has no rules. The bit stays off from then on, since
    // merging with an empty list gives an empty list again.
    if (CommonRules.IsEmpty()) {
        UniformMask.Exclude(FB_CommonRules);
    }
}

// Gathering ---------------------------------------------------------------------------

namespace {

// Adds the attributes of one block to the context. GatherBlock makes one for each call and picks
// the methods that suit the block. The gatherer owns neither the context nor the block, so both
// must outlive it. In each call the bit and the member must belong to the same attribute, since
// the masks are what describes the member's state.
class CGatherer {
public:
    CGatherer(CFormatContext& context, IBlock* block) : c(context), block(block) {}

    void Background(CBackground* background)
    {
        // GatherBlock passes the result of a dynamic cast, which is null for a block that has no
        // background, and such a block adds nothing.
        if (background == nullptr) {
            return;
        }
        const CColorTriple color = colorOf(background->GetColorInfo(), block);
        c.AddValue(FB_BackgroundGray, c.BackgroundGray, color.gray, 0);
        c.AddValue(FB_BackgroundRgb, c.BackgroundRgb, color.rgb, 0xFFFFFF);
        // The block's own colour has been added above even when it follows the form's background,
        // so this flag is needed to tell the two cases apart.
        c.AddValue(FB_BackgroundSameAsForm, c.BackgroundSameAsForm, background->IsSameAsFormBackground(), false);
        c.AddSet(FB_BackgroundAllowed, c.BackgroundAllowed, color.allowed);
    }

    // Hints have their own bits, apart from those in Character, so a selection with both static
    // text and entry fields does not mix the hint font with the text font.
    void HintFormat(const ICharFormatInfo* format)
    {
        c.AddValue(FB_HintFontName, c.HintFontName, format->GetFontName(), KV::CUnicodeString());
        c.AddValue(FB_HintFontSize, c.HintFontSize, format->GetFontSize(), 0);
        c.AddValue(FB_HintBold, c.HintBold, IsFontBold(format), false);
        c.AddValue(FB_HintItalic, c.HintItalic, IsFontItalic(format), false);
        c.AddValue(FB_HintUnderline, c.HintUnderline, IsFontUnderline(format), false);
        c.AddValue(FB_HintStrikeOut, c.HintStrikeOut, IsFontStrikeOut(format), false);
        const CColorTriple color = colorOf(format->GetColor(), block);
        c.AddValue(FB_HintGray, c.HintGray, color.gray, 0);
        c.AddValue(FB_HintRgb, c.HintRgb, color.rgb, 0xFFFFFF);
        // The allowed colours of hints are intersected, unlike those of text in Character, so a
        // choice offered from the result suits every hint gathered.
        c.AddSet(FB_HintAllowed, c.HintAllowed, color.allowed);
    }

    void Checkmark(CCheckmarkBlock* checkmark)
    {
        c.AddValue(FB_CheckmarkType, c.CheckmarkType, checkmark->GetMarkShape(), 0);
        c.AddValue(FB_CheckmarkValue2, c.CheckmarkValue2, checkmark->GetBoxPosition(), 0);
        const KV::CSize box = checkmark->GetBoxSize();
        // One number stands for the box, its shorter side: a box of 40 by 30 dots is recorded as
        // 30 dots, converted to metric.
        c.AddValue(FB_CheckmarkSize, c.CheckmarkSize, toMetric(block, std::min(box.cx, box.cy)), 0);
        c.AddValue(FB_CheckmarkLineWidth, c.CheckmarkLineWidth, toMetric(block, checkmark->GetLineWidth()), 0);
        c.AddValue(FB_CheckmarkLength2, c.CheckmarkLength2, toMetric(block, checkmark->GetGap()), 0);
        const CColorTriple color = colorOf(checkmark->GetBoxColor(), block);
        c.AddValue(FB_CheckmarkGray, c.CheckmarkGray, color.gray, 0);
        c.AddValue(FB_CheckmarkRgb, c.CheckmarkRgb, color.rgb, -1);
        c.AddSet(FB_CheckmarkAllowed, c.CheckmarkAllowed, color.allowed);
        Background(checkmark);
        // Entry fields and static texts use this same orientation bit, so a mixed selection is
        // compared across the kinds.
        c.AddValue(FB_Orientation, c.Orientation, checkmark->GetFormatedText()->GetTextFormatValues().GetOrientation(), 0);
        c.AddValue(FB_HintText, c.HintText, KV::CUnicodeString(checkmark->GetHintText()), KV::CUnicodeString());
        c.AddValue(FB_HintFlag, c.HintFlag, checkmark->GetFitHintFont(), false);
        HintFormat(checkmark->GetHintFormat());
    }

    // Adds first what all entry fields have, then the extra parts according to the block's class.
    // The three casts are independent tests, so a field that belongs to several of these classes
    // adds the parts of each.
    void EntryField(CEntryFieldBaseBlock* field)
    {
        c.AddValue(FB_EntryFlag1, c.EntryFlag1, field->IsCellCountByWidth(), false);
        c.AddValue(FB_MultiRow, c.MultiRow, field->IsMultiRow(), false);
        c.AddValue(FB_EntryValue1, c.EntryValue1, field->GetCellCount(), -1);
        c.AddValue(FB_MarkingType, c.MarkingType, field->GetMarkingType(), 4);
        // An empty intersection is accepted here: sets 3 and 4 have nothing in common, yet the
        // result 0 stays uniform and simply says that no marking type suits all the fields.
        c.AddSet(FB_AllowedMarkingTypes, c.AllowedMarkingTypes, field->GetAllowedMarkingTypes().GetWord(0), true);
        c.AddValue(FB_EntryValue2, c.EntryValue2, field->GetCellSizeType(), 0);
        c.AddValue(FB_BoldMarking, c.BoldMarking, field->GetBoldLines(), false);
        const CColorTriple marking = colorOf(field->GetMarkingColorInfo(), block);
        c.AddValue(FB_MarkingGray, c.MarkingGray, marking.gray, 0);
        c.AddValue(FB_MarkingRgb, c.MarkingRgb, marking.rgb, -1);
        c.AddSet(FB_MarkingAllowed, c.MarkingAllowed, marking.allowed);
        Background(field);
        c.AddValue(FB_Orientation, c.Orientation, field->GetOrientation(), 0);
        c.AddValue(FB_HintText, c.HintText, field->GetHintText(), KV::CUnicodeString());
        c.AddValue(FB_HintFlag, c.HintFlag, field->IsAutoFontSize(), false);
        HintFormat(field->GetHintFormat());
        // Fields without a separator add nothing for these bits, so they do not disturb the value
        // shared by the fields that have one.
        if (auto* formatted = dynamic_cast<CFormatedEntryFieldBlock*>(field)) {
            c.AddValue(FB_Separator, c.Separator, formatted->GetSeparator(), KV::CUnicodeString());
            const CColorTriple separator = colorOf(formatted->GetSeparatorColorInfo(), block);
            c.AddValue(FB_SeparatorGray, c.SeparatorGray, separator.gray, 0);
            c.AddValue(FB_SeparatorRgb, c.SeparatorRgb, separator.rgb, -1);
            c.AddSet(FB_SeparatorAllowed, c.SeparatorAllowed, separator.allowed);
        }
        if (auto* date = dynamic_cast<CDateField*>(field)) {
            c.AddValue(FB_DateOrder, c.DateOrder, date->GetDateOrder(), 0);
            c.AddValue(FB_YearSize, c.YearSize, date->GetYearSize(), 0);
            c.AddValue(FB_DayText, c.DayText, date->GetDayText(), KV::CUnicodeString());
            c.AddValue(FB_MonthText, c.MonthText, date->GetMonthText(), KV::CUnicodeString());
            c.AddValue(FB_YearText, c.YearText, date->GetYearText(), KV::CUnicodeString());
        }
        if (auto* decimal = dynamic_cast<CDecimalEntryField*>(field)) {
            c.AddValue(FB_DecimalPlaces, c.DecimalPlaces, decimal->GetDecimalPlaces(), 0);
            c.AddValue(FB_DecimalFirstText, c.DecimalFirstText, decimal->GetFirstText(), KV::CUnicodeString());
            c.AddValue(FB_DecimalSecondText, c.DecimalSecondText, decimal->GetSecondText(), KV::CUnicodeString());
        }
    }

    void Anchor(IAnchorBlock* anchor)
    {
        // Every anchor of the form shares the family's attributes: the first
        // one gathered tells them.
        if (c.AnchorFamily != nullptr) {
            return;
        }
        c.AddValue(FB_AnchorType, c.AnchorType, anchor->GetAnchorStyle(), 0);
        c.AddValue(FB_AnchorSize, c.AnchorSize, toMetric(block, anchor->GetMarkSize()), 500);
        c.AddValue(FB_AnchorLineWidth, c.AnchorLineWidth, toMetric(block, anchor->GetThickness()), 50);
        CShellLayout* page = KV::CheckCast<CShellBlock>(block)->GetShellLayout();
        // Setting the family is what makes the next anchors return early. Until then the
        // attributes above come from this first anchor itself.
        c.AnchorFamily = page->GetFamilies()->GetFamilyBlock(BT_Anchor);
        // Null means that no anchor has been gathered, so a missing family must not pass
        // unnoticed: the next anchor would be gathered as if it were the first.
        KV_ASSERT(c.AnchorFamily != nullptr);
    }

    // Not tied to a kind: GatherBlock calls it for any block that offers ILineFormatInfo, so lines
    // of different kinds of block share these bits.
    void LineFormat(const ILineFormatInfo* line)
    {
        c.AddValue(FB_LineWidth, c.LineWidth, line->GetLineWidth(), 0);
        c.AddValue(FB_LineStyle, c.LineStyle, line->GetLineStyle(), 0);
        const CColorTriple color = colorOf(line->GetLineColor(), block);
        c.AddValue(FB_LineRgb, c.LineRgb, color.rgb, -1);
        c.AddValue(FB_LineGray, c.LineGray, color.gray, 0);
        c.AddSet(FB_LineAllowed, c.LineAllowed, color.allowed);
    }

    void StaticText(CStaticText* text)
    {
        CFormatedText* formatted = text->GetFormatedText();
        const ITextFormatInfo* textFormat = &formatted->GetTextFormatValues();
        KV_ASSERT(textFormat != nullptr);
        // Multi-line is the lowest bit of the attributes. The other bits are masked off so that
        // they cannot make two texts look different.
        c.AddValue(FB_IsMultiline, c.IsMultiline, (textFormat->GetAttributes() & 1U) != 0, false);
        c.AddValue(FB_Orientation, c.Orientation, textFormat->GetOrientation(), 0);
        c.AddValue(FB_VerticalAlignment, c.VerticalAlignment, textFormat->GetVerticalAlignment(), 0);
        c.AddValue(FB_Text, c.Text, text->GetText(), KV::CUnicodeString());
        // Each paragraph is added separately, so paragraphs with different formats inside one text
        // count as much as those in different blocks.
        for (const KV::CPtr<CFormatedParagraph>& paragraph : formatted->GetParagraphs()) {
            c.AddParagraphFormat(&paragraph->GetParagraphFormatValues());
        }
        // A run of one format object adds what each of its characters would.
        for (const KV::CPtr<CFormatedParagraph>& paragraph : formatted->GetParagraphs()) {
            paragraph->VisitCharRuns(
                [&](const char16_t*, int, const CCharFormatInfoImpl* format) { Character(format); });
        }
    }

    // Called for every run of a static text. A text that is partly bold is therefore treated like
    // a selection of a bold and a plain text.
    void Character(const ICharFormatInfo* format)
    {
        c.AddValue(FB_FontName, c.FontName, format->GetFontName(), KV::CUnicodeString());
        c.AddValue(FB_FontSize, c.FontSize, format->GetFontSize(), 0);
        c.AddValue(FB_Bold, c.Bold, IsFontBold(format), false);
        c.AddValue(FB_Italic, c.Italic, IsFontItalic(format), false);
        c.AddValue(FB_Underline, c.Underline, IsFontUnderline(format), false);
        c.AddValue(FB_StrikeOut, c.StrikeOut, IsFontStrikeOut(format), false);
        c.AddValue(FB_Scale, c.Scale, format->GetScale(), 0);
        c.AddValue(FB_Spacing, c.Spacing, format->GetSpacing(), 0);
        c.AddValue(FB_Raising, c.Raising, format->GetRaising(), 0);
        const CColorTriple color = colorOf(format->GetColor(), block);
        c.AddValue(FB_TextGray, c.TextGray, color.gray, 0);
        c.AddValue(FB_TextRgb, c.TextRgb, color.rgb, 0xFFFFFF);
        // The text's allowed set is not intersected: a character with another
        // set only makes it not uniform.
        if (!c.PresentMask.Has(FB_TextAllowed)) {
            // The first set stays in the member: after 3 and then 1 it is still 3, and only the
            // uniform bit goes off. AddSet would have changed it to 1.
            c.TextAllowed = color.allowed;
            c.PresentMask.Include(FB_TextAllowed);
            c.UniformMask.Include(FB_TextAllowed);
        } else if (c.TextAllowed != color.allowed) {
            c.UniformMask.Exclude(FB_TextAllowed);
        }
    }

    // Adds what belongs to data fields of whatever kind: whether a value is required and the names
    // of the rules.
    void Field(CFieldBaseBlock* field)
    {
        c.AddValue(FB_FieldFlag, c.FieldFlag, field->IsRequired(), false);
        KV::CArray<KV::CUnicodeString> names;
        const CRules* rules = field->GetRules();
        // The null test comes before GetCount in the condition, so a field without a rule list
        // just skips the loop.
        for (int i = 0; rules != nullptr && i < rules->GetCount(); ++i) {
            const IRuleDef* definition = rules->GetAt(i)->GetRuleDef();
            // A rule that has no definition has no name to compare and is passed over.
            if (definition != nullptr) {
                names.Add(definition->GetName());
            }
        }
        // Called even with no names, since a field without rules means that the selection has no
        // common rule.
        c.AddRuleNames(names);
        // This bit is taken out of both masks by each field, even if it was set before the
        // gathering.
        c.PresentMask.Exclude(FB_RulesChanged);
        c.UniformMask.Exclude(FB_RulesChanged);
    }

private:
    CFormatContext& c;
    IBlock* block;
};

// The name of the block's data-model field; empty when it is bound to none.
KV::CUnicodeString blockName(IBlock* block)
{
    auto* shell = KV::CheckCast<CShellBlock>(block);
    CFormFile* form = shell->GetFormFile();
    // The model can be searched only when there is a form, the block holds a field identifier and
    // the form has a model. The form is tested first because the last test reads through it.
    if (form == nullptr || shell->GetFieldUid().IsEmpty() || form->GetDocumentModel() == nullptr) {
        return KV::CUnicodeString();
    }
    CDocModelNode* node = form->GetDocumentModel()->FindById(shell->GetFieldUid());
    // An identifier that the model does not know gives the same empty name as an unbound block.
    return node != nullptr ? node->GetName() : KV::CUnicodeString();
}

// The group box linked to the block, else its parent block.
IBlock* groupOf(IBlock* block)
{
    CShellLayout* page = KV::CheckCast<CShellBlock>(block)->GetShellLayout();
    KV::CArray<IBlock*> groups;
    KV::CArray<IBlock*> found;
    // A link has a first and a second end, and the block may stand at either, so both directions
    // are asked.
    for (bool asFirst : {false, true}) {
        page->GetLinks().GetLinkedBlocks(block, asFirst, false, BT_Group, found);
        for (IBlock* group : found) {
            // A group reported more than once is kept once, otherwise the count below would take
            // it for two groups.
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
                groups.Add(group);
            }
        }
    }
    // A block may be linked to one group box at most, because the context has room for a single
    // group per block.
    KV_ASSERT(groups.Size() <= 1);
    // The group box takes precedence: the parent is used only when no link to a group exists.
    return groups.IsEmpty() ? block->GetParentBlock() : groups[0];
}

} // namespace

// Call it for each block of the selection, then FinishGathering once at the end. It lists the
// block, notes its kind, name and group, adds what belongs to the kind, and last the parts
// recognised by class.
void CFormatContext::GatherBlock(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    // The insertion reports whether the block is new, so a block gathered twice appears once in
    // Blocks. The rest of the method still runs for it.
    if (gathered.insert(block).second) {
        Blocks.Add(KV::CPtr<IBlock>(block));
    }
    const int kind = block->GetBlockType();
    BlockKinds |= GetBlockKindMask(kind);
    AddValue<IBlock*>(FB_SingleBlock, SingleBlock, block, nullptr);
    AddValue(FB_Name, Name, blockName(block), KV::CUnicodeString());

    IBlock* group = groupOf(block);
    // A flag tells whether a group was recorded, not a null test on CommonGroup, so that a null
    // group on the first block still counts as an answer to compare with.
    if (!CommonGroupSeen) {
        CommonGroup = group;
        CommonGroupSeen = true;
    } else if (group != CommonGroup) {
        // CommonGroup keeps the group of the first block. One differing block is enough, and
        // nothing in this method sets the flag back.
        CommonGroupUniform = false;
    }

    CGatherer gather(*this, block);
    switch (kind) {
    case BT_StaticText:
    case BT_Frame:
    case BT_Group:
    // CBackground is looked up by a run-time cast since the pointer is a plain IBlock. A null
    // result is accepted by Background.
    case BT_Table: gather.Background(dynamic_cast<CBackground*>(block)); break;
    case BT_Checkmark: gather.Checkmark(KV::CheckCast<CCheckmarkBlock>(block)); break;
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField: gather.EntryField(KV::CheckCast<CEntryFieldBaseBlock>(block)); break;
    case BT_Anchor: gather.Anchor(KV::CheckCast<IAnchorBlock>(block)); break;
    case BT_Barcode: {
        auto* barcode = KV::CheckCast<IBarcodeBlock>(block);
        AddValue(FB_BarcodeType, BarcodeType, barcode->GetBarcodeType(), 3);
        AddValue(FB_BarcodeValue, BarcodeValue, barcode->GetValue(), KV::CUnicodeString());
        break;
    }
    case BT_Picture: {
        auto* picture = KV::CheckCast<CPictureBlock>(block);
        KV::CUnicodeString file;
        int page = 0;
        picture->GetPictureFile(file, page);
        // Just the file is recorded, so two pictures that show different pages of one file agree
        // on this bit.
        AddValue(FB_PictureSourceFile, PictureSourceFile, file, KV::CUnicodeString());
        AddValue(FB_PictureSizeMode, PictureSizeMode, picture->GetSizeMode(), 2);
        AddValue(FB_PictureAlignment, PictureAlignment, picture->GetAlignment(), 0);
        gather.Background(picture);
        break;
    }
    case BT_Identifier: {
        auto* identifier = KV::CheckCast<IIdentifierBlock>(block);
        AddValue(FB_IdentifierType, IdentifierType, identifier->GetIdentifierType(), 0);
        // Identifiers have an orientation bit of their own and are not compared with the
        // orientation of texts and fields.
        AddValue(FB_IdentifierOrientation, IdentifierOrientation, identifier->GetOrientation(), 0);
        AddValue(FB_IdentifierText, IdentifierText, identifier->GetValue(), KV::CUnicodeString());
        AddValue(FB_ValueType, ValueType, identifier->GetValueType(), 0);
        AddValue(FB_IdentifierBarcodeType, IdentifierBarcodeType, identifier->GetBarcodeType(), 0);
        break;
    }
    // Other kinds, such as separators, have no part of their own here, but may still add shared
    // parts through the casts below.
    default: break;
    }
    // The table's background was added in the switch; these are the attributes that just a table
    // has.
    if (kind == BT_Table) {
        auto* table = KV::CheckCast<CTableBlock>(block);
        AddValue(FB_HasTitle, HasTitle, table->HasTitle(), false);
        AddValue(FB_CellSpacing, CellSpacing, toMetric(block, table->GetCellSpacing()), 0);
    }

    // The parts several kinds share, wherever the block has them.
    if (auto* line = dynamic_cast<ILineFormatInfo*>(block)) {
        gather.LineFormat(line);
    }
    if (auto* corner = dynamic_cast<IFrameCornerInfo*>(block)) {
        AddValue(FB_CornerStyle, CornerStyle, static_cast<int>(corner->GetCornerStyle()), 0);
        AddValue(FB_CornerRadius, CornerRadius, corner->GetCornerRadius(), 0);
    }
    if (auto* text = dynamic_cast<CStaticText*>(block)) {
        gather.StaticText(text);
    }
    if (auto* field = dynamic_cast<CFieldBaseBlock*>(block)) {
        gather.Field(field);
    }
}

// Adds the position, the size and the answers that the presentation gives, not the block.
// GatherBlock does not cover these, so a block without a presentation leaves their bits untouched.
void CFormatContext::GatherPresentation(CBoxPresentation* presentation)
{
    KV_ASSERT(presentation != nullptr);
    IBlock* block = presentation->GetBlock();
    const KV::CRect bounds = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
    AddValue(FB_Left, Left, toMetric(block, bounds.left), -1);
    AddValue(FB_Top, Top, toMetric(block, bounds.top), -1);
    // Both edges are converted before the subtraction, so top plus height always gives the
    // converted bottom. Suppose a dot were 0.4 units, rounded to nearest: edges 1 and 4 become 0
    // and 2, a height of 2, while converting the 3 dots directly would give 1.
    AddValue(FB_Height, Height, toMetric(block, bounds.bottom) - toMetric(block, bounds.top), -1);
    AddValue(FB_Width, Width, toMetric(block, bounds.right) - toMetric(block, bounds.left), -1);
    // The presentation decides this because the answer depends on more than the kind. An entry
    // field looks at its orientation and rows, and a date field refuses both directions.
    AddValue(FB_CanChangeWidth, CanChangeWidth, presentation->CanResizeHorizontally(), false);
    AddValue(FB_CanChangeHeight, CanChangeHeight, presentation->CanResizeVertically(), false);
    // Stored in the negative: true means that the block stands outside a table.
    AddValue(FB_NotInTable, NotInTable, !presentation->IsInTable(), false);
}

// Must run after the last block. A static text gathered later would bring the alignment bits back.
void CFormatContext::FinishGathering()
{
    // One checkmark in the selection is enough to withdraw both alignments, even when static texts
    // have supplied them.
    if ((BlockKinds & GetBlockKindMask(BT_Checkmark)) != 0) {
        for (int bit : {FB_VerticalAlignment, FB_Alignment}) {
            // Only the masks change. The members keep what was gathered, so readers have to
            // consult the masks first.
            PresentMask.Exclude(bit);
            UniformMask.Exclude(bit);
        }
    }
}

// Called once for each paragraph of a static text. The values go in as the format reports them,
// without conversion by the page.
void CFormatContext::AddParagraphFormat(const IParagraphFormatInfo* format)
{
    AddValue(FB_Alignment, Alignment, format->GetAlignment(), 0);
    AddValue(FB_LeftIndentation, LeftIndentation, format->GetLeftIndentation(), 0);
    AddValue(FB_RightIndentation, RightIndentation, format->GetRightIndentation(), 0);
    AddValue(FB_BeforeSpacing, BeforeSpacing, format->GetBeforeSpacing(), 0);
    AddValue(FB_AfterSpacing, AfterSpacing, format->GetAfterSpacing(), 0);
    // Line spacing is the one fractional value here, hence the 0.0 where the others pass 0.
    AddValue(FB_LineSpacing, LineSpacing, format->GetLineSpacing(), 0.0);
}
