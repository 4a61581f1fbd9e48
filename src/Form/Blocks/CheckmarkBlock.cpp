// The checkmark block: attributes, undo, caption and field name, archive. Its
// geometry is in CheckmarkLayout.cpp.
#include "Form/Blocks/CheckmarkBlock.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Form/Blocks/FieldRename.h"
#include "Form/Layout.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

#include <algorithm>
#include <cstdint>

using KV::CArchive;
using KV::CPtr;
using KV::CSize;
using KV::CUnicodeString;

namespace {

const KV::CError ErrCheckmarkBadShape("ERR_VM_CHECKMARK_BAD_SHAPE");

} // namespace

namespace {

constexpr int CheckmarkVersion = 5;
// The second version number of the older archives.
constexpr int MaxSecondVersion = 5;
// The version of the nested box colour of the older archives.
constexpr int MaxNestedColorVersion = 1;

// Defaults, in hundredths of a millimetre.
constexpr int DefaultLineWidth = 42;
constexpr int DefaultBoxSide = 400;
constexpr int MinDefaultGap = 200;
constexpr int MaxDefaultGap = 700;

// The hint's face. A font name, not a text for the user; one string for
// every checkmark made.
const CUnicodeString& checkmarkHintFace()
{
    static const CUnicodeString name(u"Arial");
    return name;
}

std::int32_t readInt32(CArchive& archive)
{
    std::int32_t value = 0;
    archive >> value;
    return value;
}

} // namespace

CCheckmarkBlock::CCheckmarkBlock(ILayout* layout)
    : CFieldBaseBlock(layout, BT_Checkmark),
      CStaticText(layout),
      CBackground(layout, CK_Background),
      boxColor(new CDesignColorInfo),
      hintFormat(new CCharFormatInfoImpl),
      ruleField(new CRuleField(this))
{
    lineWidth = layout->MetricToDots(DefaultLineWidth);
    const int side = layout->MetricToDots(DefaultBoxSide);
    boxSize = CSize(side, side);
    const int minGap = layout->MetricToDots(MinDefaultGap);
    const int maxGap = layout->MetricToDots(MaxDefaultGap);
    KV_ASSERT(minGap <= maxGap);
    gap = std::clamp(side * 2 / 3, minGap, maxGap);
    // Set before the colour system is attached, so that no undo event is made.
    boxColor->SetColorValue(CColorValue(DC_Black, 0));
    boxColor->AttachColorSystem(layout->GetColorSystem());
    boxColor->Advise(static_cast<IColorInfoNotification*>(this), 0);
    hintFormat->SetFontName(checkmarkHintFace());
    hintFormat->GetColor()->AttachColorSystem(layout->GetColorSystem());
    hintFormat->Advise(this, 0);
}

CCheckmarkBlock::~CCheckmarkBlock()
{
    hintFormat->Unadvise(this);
    hintFormat->GetColor()->AttachColorSystem(nullptr);
    boxColor->Unadvise(static_cast<IColorInfoNotification*>(this));
    boxColor->AttachColorSystem(nullptr);
}

void CCheckmarkBlock::SetUndoStack(IUndoStack* stack)
{
    CFieldBaseBlock::SetUndoStack(stack);
    CStaticText::SetUndoStack(stack);
}

// Attributes ---------------------------------------------------------------------

void CCheckmarkBlock::recordAttributes()
{
    IUndoStack* stack = GetUndoStack();
    CUndoGroupGuard group(stack);
    if (stack != nullptr) {
        CPtr<IUndoEvent> event(new CCheckmarkAttributesChangeUndoEvent(this));
        stack->AddEvent(event.Ptr());
    }
}

template <class TValue>
void CCheckmarkBlock::changeAttribute(TValue& field, const TValue& value)
{
    if (field == value) {
        return;
    }
    NotifyBeforeChange();
    recordAttributes();
    field = value;
    NotifyAfterChange();
}

void CCheckmarkBlock::SetMarkShape(int shape)
{
    // A shape with no drawing is refused: stored, it fails every repaint.
    if (shape < CMS_Square || shape > CMS_Underscore) {
        KV::GenerateCheck(ErrCheckmarkBadShape);
    }
    changeAttribute(markShape, shape);
}

void CCheckmarkBlock::SetBoxPosition(int position)
{
    changeAttribute(boxPosition, position);
}

void CCheckmarkBlock::SetLineWidth(int width)
{
    changeAttribute(lineWidth, width);
}

void CCheckmarkBlock::SetBoxSize(int width, int height)
{
    changeAttribute(boxSize, CSize(width, height));
}

void CCheckmarkBlock::SetGap(int value)
{
    changeAttribute(gap, value);
}

// A mend: the checked state is in no snapshot, so recording one would only
// leave an undo step that changes nothing.
void CCheckmarkBlock::SetChecked(bool value)
{
    if (checked == value) {
        return;
    }
    NotifyBeforeChange();
    checked = value;
    NotifyAfterChange();
}

void CCheckmarkBlock::SetCaption(const CUnicodeString& caption)
{
    CUndoGroupGuard group(GetUndoStack());
    NotifyBeforeChange();
    recordAttributes();
    SetText(caption);
    NotifyAfterChange();
}

// A mend: the box colour is compared and kept in snapshots as stored, not as
// the colour mode shows it. A grey the mode does not allow shows as black, so
// comparing the shown value would record a change that changes nothing, and
// undo could never bring black back over such a grey.
void CCheckmarkBlock::SetBoxColor(TDropoutColor dropout)
{
    CColorValue value = boxColor->GetStoredValue();
    value.Dropout = dropout;
    changeBoxColor(value);
}

void CCheckmarkBlock::SetBoxColorKind(COLORREF rgb)
{
    CColorValue value = boxColor->GetStoredValue();
    value.Rgb = rgb;
    changeBoxColor(value);
}

void CCheckmarkBlock::changeBoxColor(const CColorValue& value)
{
    if (boxColor->GetStoredValue() == value) {
        return;
    }
    NotifyBeforeChange();
    {
        // The colour records its own event too: one undo step with the snapshot.
        CUndoGroupGuard group(GetUndoStack());
        recordAttributes();
        boxColor->SetColorValue(value);
    }
    NotifyAfterChange();
}

void CCheckmarkBlock::SetHintText(const CUnicodeString& text, bool record)
{
    if (hintText == text) {
        return;
    }
    NotifyBeforeChange();
    if (record) {
        recordAttributes();
    }
    hintText = text;
    NotifyAfterChange();
}

void CCheckmarkBlock::SetFitHintFont(bool fit)
{
    if (fitHintFont == fit) {
        return;
    }
    NotifyBeforeChange();
    CUndoGroupGuard group(GetUndoStack());
    recordAttributes();
    fitHintFont = fit;
    FitHintFont();
    NotifyAfterChange();
}

// The hint format records nothing; the block hears its change and tells it.
void CCheckmarkBlock::setHintFontSize(int size)
{
    if (hintFormat->GetFontSize() != size) {
        hintFormat->SetFontSize(size);
    }
}

// Colours ------------------------------------------------------------------------

void CCheckmarkBlock::OnColorInfoChanging(CColorInfo* info)
{
    KV_ASSERT(info != nullptr);
    if (info == boxColor.Ptr()) {
        NotifyBeforeChange();
    } else {
        CBackground::OnColorInfoChanging(info);
    }
}

void CCheckmarkBlock::OnColorInfoChanged(CColorInfo* info)
{
    KV_ASSERT(info != nullptr);
    if (info == boxColor.Ptr()) {
        NotifyAfterChange();
    } else {
        CBackground::OnColorInfoChanged(info);
    }
}

// Family, caption and field --------------------------------------------------------

void CCheckmarkBlock::CopyAttributesFrom(IBlock* family)
{
    if (family == nullptr) {
        return;
    }
    const auto* source = KV::CheckCast<CCheckmarkBlock>(family);
    CopyTextPartFrom(source);
    CBackground::CopyFrom(source);
    SetMarkShape(source->markShape);
    SetBoxPosition(source->boxPosition);
    // The caption part was copied whole just now: setting its plain text again
    // would only drop the character formats it took.
    if (GetCaption() != source->GetCaption()) {
        SetCaption(source->GetCaption());
    }
    SetLineWidth(source->lineWidth);
    SetBoxSize(source->boxSize.cx, source->boxSize.cy);
    SetGap(source->gap);
    boxColor->SetColorValue(source->boxColor->GetStoredValue());
}

void CCheckmarkBlock::OnFieldChanged(CDocModelNode* field)
{
    KV_ASSERT(field != nullptr && field->GetUID() == GetFieldUid());
    if (IsRenamingField()) {
        return;
    }
    const CUnicodeString name = field->GetName();
    if (field->GetPropagateName() && GetCaption() != name) {
        SetCaption(name);
        RelayoutBlockPresentation(this);
    }
}

void CCheckmarkBlock::RenameFieldFromCaption(bool nameFlag)
{
    RenameBoundFieldFromText(this, GetCaption(), nameFlag);
}

// Archive --------------------------------------------------------------------------

namespace {

// The layout values as an archive holds them.
struct CStoredLayout {
    int markShape = CMS_Square;
    int boxPosition = CBP_Left;
    int lineWidth = 0;
    CSize boxSize;
    int gap = 0;

    void ReadShapeAndPosition(CArchive& archive)
    {
        markShape = archive.ReadSmallValue();
        boxPosition = archive.ReadSmallValue();
    }
    void ReadSizes(CArchive& archive)
    {
        lineWidth = readInt32(archive);
        boxSize.cx = readInt32(archive);
        boxSize.cy = readInt32(archive);
        gap = readInt32(archive);
    }
    // What the layout cannot take is damage of the file.
    void Check(const CArchive& archive) const
    {
        if (markShape < CMS_Square || markShape > CMS_Underscore || boxPosition < CBP_Left || boxPosition > CBP_Bottom ||
            boxSize.cx <= 0 || boxSize.cy <= 0) {
            archive.ThrowBadArchive();
        }
    }
};

} // namespace

// Stored versions (the block's own first; versions 0 to 4 then hold a second
// version number, 0 to 5):
//   5     field block part, caption part, background, shape, position, line
//         width, box size, gap, box colour, hint text, hint format, fit flag
//   4     a value nothing uses, block part, older text format, background,
//         whole-text format, from second version 2 the default character
//         format, the paragraphs, shape, position, sizes, the nested box colour
//   0..3  block part, older text format, shape, position, the caption as one
//         string, sizes, from 2 the background and the nested box colour
// The older versions keep the hint defaults.
void CCheckmarkBlock::Serialize(CArchive& archive)
{
    const int version = archive.SerializeVersion(CheckmarkVersion);
    if (archive.IsStoring()) {
        CFieldBaseBlock::Serialize(archive);
        CStaticText::Serialize(archive);
        CBackground::Serialize(archive);
        archive.WriteSmallValue(markShape);
        archive.WriteSmallValue(boxPosition);
        archive << static_cast<std::int32_t>(lineWidth) << static_cast<std::int32_t>(boxSize.cx)
                << static_cast<std::int32_t>(boxSize.cy) << static_cast<std::int32_t>(gap);
        boxColor->Serialize(archive);
        archive.WriteUnicodeString(hintText);
        hintFormat->Serialize(archive);
        CBackground::SerializeBoolAsInt(archive, fitHintFont);
        return;
    }
    if (version == CheckmarkVersion) {
        loadCurrent(archive);
        return;
    }
    const int secondVersion = archive.SerializeVersion(MaxSecondVersion);
    if (version == 4) {
        loadVersion4(archive, secondVersion);
    } else {
        loadVersion3OrOlder(archive, version);
    }
}

void CCheckmarkBlock::loadCurrent(CArchive& archive)
{
    CFieldBaseBlock::Serialize(archive);
    CStaticText::Serialize(archive);
    CBackground::Serialize(archive);
    readLayoutValues(archive);
    boxColor->Serialize(archive);
    CUnicodeString text = archive.ReadUnicodeString();
    hintFormat->Serialize(archive);
    bool fit = false;
    CBackground::SerializeBoolAsInt(archive, fit);
    hintText = text;
    fitHintFont = fit;
}

void CCheckmarkBlock::readLayoutValues(CArchive& archive)
{
    CStoredLayout stored;
    stored.ReadShapeAndPosition(archive);
    stored.ReadSizes(archive);
    stored.Check(archive);
    markShape = stored.markShape;
    boxPosition = stored.boxPosition;
    lineWidth = stored.lineWidth;
    boxSize = stored.boxSize;
    gap = stored.gap;
}

// The box colour of the older archives: a version (at most 1), the grey level
// as a small value and, from version 1, a value nothing uses.
void CCheckmarkBlock::readNestedBoxColor(CArchive& archive)
{
    const int nestedVersion = archive.SerializeVersion(MaxNestedColorVersion);
    const int dropout = archive.ReadSmallValue();
    if (nestedVersion >= 1) {
        archive.ReadSmallValue();
    }
    if (dropout < DC_White || dropout > DC_Black) {
        archive.ThrowBadArchive();
    }
    // Loading records nothing: the colour is changed while it is attached to
    // no colour system, through which it would reach the page's undo stack.
    CColorSystem* colors = boxColor->GetColorSystem();
    boxColor->AttachColorSystem(nullptr);
    boxColor->SetDropoutColor(dropout);
    boxColor->AttachColorSystem(colors);
}

void CCheckmarkBlock::loadVersion4(CArchive& archive, int secondVersion)
{
    archive.ReadSmallValue(); // no longer used
    CBaseBlock::Serialize(archive);
    const CColorValue color = readLegacyFormatColor(archive);
    CBackground::Serialize(archive);
    loadVersion4Text(archive, secondVersion, &color);
    readLayoutValues(archive);
    readNestedBoxColor(archive);
}

void CCheckmarkBlock::loadVersion3OrOlder(CArchive& archive, int version)
{
    CBaseBlock::Serialize(archive);
    const CLegacyFormats formats = readLegacyFormats(archive);
    CStoredLayout stored;
    stored.ReadShapeAndPosition(archive);
    const CUnicodeString caption = archive.ReadUnicodeString();
    stored.ReadSizes(archive);
    stored.Check(archive);
    if (version >= 2) {
        CBackground::Serialize(archive);
        readNestedBoxColor(archive);
    }
    markShape = stored.markShape;
    boxPosition = stored.boxPosition;
    lineWidth = stored.lineWidth;
    boxSize = stored.boxSize;
    gap = stored.gap;
    setLegacyText(formats, caption);
}

// Undo --------------------------------------------------------------------------------

CCheckmarkAttributesChangeUndoEvent::CCheckmarkAttributesChangeUndoEvent(CCheckmarkBlock* target) : block(target)
{
    KV_ASSERT(target != nullptr);
    markShape = target->markShape;
    boxPosition = target->boxPosition;
    caption = target->GetCaption();
    lineWidth = target->lineWidth;
    boxSize = target->boxSize;
    gap = target->gap;
    boxColor = target->boxColor->GetStoredValue();
    hintText = target->hintText;
    fitHintFont = target->fitHintFont;
    hintFontSize = target->hintFormat->GetFontSize();
}

void CCheckmarkAttributesChangeUndoEvent::Apply()
{
    CCheckmarkBlock* target = block.Ptr();
    target->SetMarkShape(markShape);
    target->SetBoxPosition(boxPosition);
    // The caption's own text events restore its formatted text; setting an
    // equal plain text again would drop its character formats.
    if (target->GetCaption() != caption) {
        target->SetCaption(caption);
    }
    target->SetLineWidth(lineWidth);
    target->SetBoxSize(boxSize.cx, boxSize.cy);
    target->SetGap(gap);
    target->SetBoxColor(boxColor.Dropout);
    target->SetBoxColorKind(boxColor.Rgb);
    target->SetHintText(hintText, true);
    target->SetFitHintFont(fitHintFont);
    if (target->hintFormat->GetFontSize() != hintFontSize) {
        target->recordAttributes();
        target->setHintFontSize(hintFontSize);
    }
}

bool CCheckmarkAttributesChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CCheckmarkAttributesChangeUndoEvent::block);
}
