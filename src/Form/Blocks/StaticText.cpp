// The static text part of a block.
#include "Form/Blocks/StaticText.h"

#include "Form/Block.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"

#include <cstdint>
#include <utility>

using KV::CArchive;
using KV::CPtr;
using KV::CUnicodeString;

namespace {

constexpr int StaticTextVersion = 4;
// The fewest bytes a stored paragraph (its format and character count) and a
// stored character (its format and code) take in a version 4 archive, for the
// count checks before reading.
constexpr int MinStoredParagraphBytes = 10;
constexpr int MinStoredCharBytes = 28;

// One paragraph of a version 4 archive: its format, then its characters, each
// a format (taking the colour, when one is given) and a code.
CPtr<CFormatedParagraph> readStoredParagraph(CArchive& archive, const CColorValue* color)
{
    CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph);
    paragraph->GetParagraphFormat()->Serialize(archive);
    const int count = archive.ReadCount(MinStoredCharBytes);
    CPlainChars chars;
    chars.Reserve(count);
    // Neighbours with equal formats share one.
    CPtr<CCharFormatInfoImpl> previous;
    for (int i = 0; i < count; ++i) {
        CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
        format->Serialize(archive);
        if (color != nullptr) {
            format->GetColor()->SetColorValue(*color);
        }
        if (previous == nullptr || !previous->HasSameValues(*format)) {
            previous = format;
        }
        std::uint16_t code = 0;
        archive >> code;
        chars.Add(code, previous.Ptr());
    }
    paragraph->SetPlainChars(std::move(chars));
    return paragraph;
}

// The default character format of new texts on a page: its font and colour
// system, the rest as a new format's. The texts of one page share one object
// (a text that changes its own gets a copy); the last one made is kept for
// the next text, never destroyed with the program.
CCharFormatInfoImpl* sharedPageCharFormat(const CShellLayout& page, CColorSystem* system)
{
    static auto* const last = new CPtr<CCharFormatInfoImpl>;
    CCharFormatInfoImpl* format = last->Ptr();
    if (format == nullptr || format->GetColor()->GetColorSystem() != system ||
        format->GetFontSize() != page.GetDefaultFontSize() || format->GetFontName() != page.GetDefaultFontName()) {
        CPtr<CCharFormatInfoImpl> made(new CCharFormatInfoImpl);
        made->SetFontName(page.GetDefaultFontName());
        made->SetFontSize(page.GetDefaultFontSize());
        made->GetColor()->AttachColorSystem(system);
        made->MarkShared();
        *last = std::move(made);
    }
    return last->Ptr();
}

// What a static text's block format is read into (CStaticText::Serialize).
struct CStaticTextLoadFormat {
    CPtr<CFormatInfoImpl> format{new CFormatInfoImpl};
};

} // namespace

CStaticText::CStaticText(ILayout* layout) : text(new CFormatedText)
{
    KV_ASSERT(layout != nullptr);
    const CShellLayout* page = CheckShellLayout(layout);
    // The new text is empty and nobody listens to it or to its default format
    // yet: it takes the page's font and colour system without telling anybody
    // (SetCharFormat would build a copy to hand to paragraphs it has none of).
    text->TakeSharedCharFormat(sharedPageCharFormat(*page, layout->GetColorSystem()));
    text->Advise(this, 0);
    text->SetColorSystem(layout->GetColorSystem(), true);
}

CStaticText::~CStaticText()
{
    text->Unadvise(this);
    text.Release();
}

void CStaticText::closeUndoStep() const
{
    KV_ASSERT(text != nullptr);
    CUndoGroupGuard group(text->GetUndoStack());
}

template <class TSet>
void CStaticText::setEveryCharacter(TSet set)
{
    closeUndoStep();
    // One undo step for the whole text, rather than one per character when no
    // command has opened a group around the change.
    CUndoGroupGuard group(text->GetUndoStack());
    // Copies: a listener may change the text while it hears a character.
    const CFormatedParagraphs paragraphs(text->GetParagraphs());
    CFormatedChars chars;
    for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        chars.InsertAt(chars.Size(), paragraph->GetChars());
    }
    ChangeCharFormats(chars, [&](CCharFormatInfoImpl& format) { set(&format); });
}

void CStaticText::SetFontName(const CUnicodeString& name)
{
    setEveryCharacter([&](CCharFormatInfoImpl* format) { format->SetFontName(name); });
}

void CStaticText::SetFontSize(int size)
{
    KV_ASSERT(IsValidFontSize(size));
    setEveryCharacter([&](CCharFormatInfoImpl* format) { format->SetFontSize(size); });
}

template <class TGet>
const CCharFormatInfoImpl* CStaticText::commonFormat(TGet get) const
{
    const CCharFormatInfoImpl* first = nullptr;
    bool common = true;
    for (const CPtr<CFormatedParagraph>& paragraph : text->GetParagraphs()) {
        paragraph->VisitCharRuns([&](const char16_t*, int, const CCharFormatInfoImpl* format) {
            if (first == nullptr) {
                first = format;
            } else if (!(get(format) == get(first))) {
                common = false;
            }
        });
        if (!common) {
            return nullptr;
        }
    }
    return first;
}

// A mend: the font setters change the characters only, so the stored value
// would keep answering the font from before the change.
const CUnicodeString& CStaticText::GetFontName() const
{
    const CCharFormatInfoImpl* common =
        commonFormat([](const CCharFormatInfoImpl* format) -> const CUnicodeString& { return format->GetFontName(); });
    return common != nullptr ? common->GetFontName() : CFormatInfoImpl::GetFontName();
}

int CStaticText::GetFontSize() const
{
    const CCharFormatInfoImpl* common =
        commonFormat([](const CCharFormatInfoImpl* format) { return format->GetFontSize(); });
    return common != nullptr ? common->GetFontSize() : CFormatInfoImpl::GetFontSize();
}

void CStaticText::CopyTextPartFrom(const CStaticText* other)
{
    if (other == nullptr) {
        return;
    }
    KV_ASSERT(text != nullptr && other->text != nullptr);
    CopyFrom(other);
    CPtr<CCharFormatInfoImpl> ownDefault(new CCharFormatInfoImpl);
    ownDefault->CopyValuesFrom(text->GetCharFormatValues());
    text->CopyContentFrom(*other->text);
    if (!ownDefault->HasSameValues(text->GetCharFormatValues())) {
        text->GetCharFormat()->CopyValuesFrom(*ownDefault);
    }
}

void CStaticText::SetText(const CUnicodeString& plainText)
{
    KV_ASSERT(text != nullptr);
    closeUndoStep();
    beforeChange();
    text->SetText(plainText);
    afterChange();
}

CUnicodeString CStaticText::GetText() const
{
    KV_ASSERT(text != nullptr);
    return text->GetText();
}

void CStaticText::SetUndoStack(IUndoStack* stack)
{
    text->SetUndoStack(stack);
}

IUndoStack* CStaticText::GetUndoStack() const
{
    return text->GetUndoStack();
}

void CStaticText::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.SerializeVersion(StaticTextVersion);
        CFormatInfoImpl::Serialize(archive);
        text->Serialize(archive);
        return;
    }
    if (archive.SerializeVersion(StaticTextVersion) < StaticTextVersion) {
        return;
    }
    // The format is taken only once the text was read too. It is read into
    // one object for all the texts of the archive: its archive holds every
    // value.
    CFormatInfoImpl& loaded = *archive.Kept<CStaticTextLoadFormat>().format;
    loaded.Serialize(archive);
    text->Serialize(archive);
    assignStoredValues(loaded);
}

CColorValue CStaticText::readLegacyFormatColor(CArchive& archive)
{
    CPtr<CCharFormatInfoImpl> legacyFormat(new CCharFormatInfoImpl);
    legacyFormat->GetColor()->AttachColorSystem(text->GetColorSystem());
    ReadLegacyTextFormat(this, nullptr, nullptr, legacyFormat.Ptr(), archive);
    return legacyFormat->GetColor()->GetStoredValue();
}

CStaticText::CLegacyFormats CStaticText::readLegacyFormats(CArchive& archive)
{
    CLegacyFormats formats{CPtr<CTextFormatInfoImpl>(new CTextFormatInfoImpl),
        CPtr<CParagraphFormatInfoImpl>(new CParagraphFormatInfoImpl), CPtr<CCharFormatInfoImpl>(new CCharFormatInfoImpl)};
    formats.charFormat->GetColor()->AttachColorSystem(text->GetColorSystem());
    ReadLegacyTextFormat(this, formats.textFormat.Ptr(), formats.paragraphFormat.Ptr(), formats.charFormat.Ptr(), archive);
    return formats;
}

void CStaticText::setLegacyText(const CLegacyFormats& formats, const CUnicodeString& plainText)
{
    CPtr<CFormatedText> loaded(new CFormatedText);
    loaded->CopyContentFrom(*text);
    loaded->SetTextFormat(formats.textFormat.Ptr());
    loaded->SetCharFormat(formats.charFormat.Ptr());
    loaded->SetText(plainText);
    loaded->SetParagraphFormat(formats.paragraphFormat.Ptr());
    text->CopyContentFrom(*loaded);
}

void CStaticText::loadVersion4Text(CArchive& archive, int secondVersion, const CColorValue* color)
{
    CColorSystem* colors = text->GetColorSystem();
    CPtr<CFormatedText> loaded(new CFormatedText);
    loaded->CopyContentFrom(*text);
    CPtr<CTextFormatInfoImpl> textFormat(new CTextFormatInfoImpl);
    textFormat->Serialize(archive);
    loaded->SetTextFormat(textFormat.Ptr());
    if (secondVersion >= 2) {
        CPtr<CCharFormatInfoImpl> charFormat(new CCharFormatInfoImpl);
        charFormat->Serialize(archive);
        if (color != nullptr) {
            charFormat->GetColor()->SetColorValue(*color);
        }
        charFormat->GetColor()->AttachColorSystem(colors);
        loaded->SetCharFormat(charFormat.Ptr());
    }
    const int count = archive.ReadCount(MinStoredParagraphBytes);
    CFormatedParagraphs paragraphs;
    paragraphs.SetBufferSize(count);
    for (int i = 0; i < count; ++i) {
        paragraphs.Add(readStoredParagraph(archive, color));
    }
    loaded->DeleteParagraphs(0, loaded->GetParagraphs().Size());
    loaded->AppendParagraphs(paragraphs);
    text->CopyContentFrom(*loaded);
}

CBaseBlock* CStaticText::textBlock()
{
    return dynamic_cast<CBaseBlock*>(this);
}

void CStaticText::beforeChange()
{
    closeUndoStep();
    CBaseBlock* block = textBlock();
    KV_ASSERT(block != nullptr);
    block->NotifyBeforeChange();
}

void CStaticText::afterChange()
{
    closeUndoStep();
    CBaseBlock* block = textBlock();
    KV_ASSERT(block != nullptr);
    block->NotifyAfterChange();
}
