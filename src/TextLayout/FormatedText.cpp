// The formatted text model and its snapshot undo events.
//
// Loading reads into fresh objects and takes their content over only when the
// whole archive was read, so damage leaves the object as it was.
#include "TextLayout/FormatedText.h"

#include "Form/GreyScalePalette.h"
#include "Shared/UndoStack/UndoStack.h"

#include "kv/Errors.h"
#include "kv/File.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using KV::CArchive;
using KV::CPtr;
using KV::CUnicodeString;

namespace {

constexpr int ModelVersion = 0;
// The fewest bytes one stored character and one stored paragraph take (the
// oldest format versions), for the count checks before reading.
constexpr int MinCharArchiveBytes = 32;
constexpr int MinParagraphArchiveBytes = 14;

// Reads with read and keeps in bytes what it took from the archive, when the
// bytes were all in the archive's buffer at once (no refill between); else
// bytes ends empty. A format read again from the same bytes is then known by
// comparing them (CArchive::ReadIfEqual).
template <class TRead>
void readKeepingBytes(CArchive& archive, std::string& bytes, TRead&& read)
{
    int before = 0;
    const unsigned char* start = archive.Ahead(before);
    read();
    int after = 0;
    const unsigned char* end = archive.Ahead(after);
    if (after <= before && end == start + (before - after)) {
        bytes.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(before - after));
    } else {
        bytes.clear();
    }
}

// The start an undo event of the text is given for a change of its formats
// only.
constexpr int FormatsOnly = -1;

constexpr char16_t CharNul = 0x0000;
constexpr char16_t CharTab = 0x0009;
constexpr char16_t CharLineFeed = 0x000A;
constexpr char16_t CharReturn = 0x000D;
constexpr char16_t CharSpace = 0x0020;
constexpr char16_t CharLineSeparator = 0x2028;

// Makes the format's values those of the source. A format of this model
// takes the values directly (a copy through a memory archive cost more than
// reading the character from the file); any other implementation of the
// interface goes through the archive.
template <class TFormat, class TImpl>
void copyFormat(const TFormat& source, TImpl& destination)
{
    if (const auto* own = dynamic_cast<const TImpl*>(&source)) {
        destination.CopyValuesFrom(*own);
    } else {
        KV::CopyObject<TFormat>(source, destination);
    }
}

void attachCharColor(CCharFormatInfoImpl* format, CColorSystem* system)
{
    format->GetColor()->AttachColorSystem(system);
}

// The undo-stack rule for one child of a parent whose stack is parentStack:
// a child without a stack takes the parent's; none on the parent takes the
// child's away; a child with a stack of its own keeps it.
void handDownUndoStack(IUndoStack* parentStack, IUndoable* child)
{
    if (parentStack == nullptr) {
        if (child->GetUndoStack() != nullptr) {
            child->SetUndoStack(nullptr);
        }
    } else if (child->GetUndoStack() == nullptr) {
        child->SetUndoStack(parentStack);
    }
}

// Stops the parent listening to count children from start and removes them.
template <class TChild, class TListener>
void removeChildren(KV::CArray<CPtr<TChild>>& children, TListener* parent, int start, int count)
{
    KV_ASSERT(start >= 0 && count >= 0 && start <= children.Size() - count);
    for (int i = start; i < start + count; ++i) {
        children[i]->Unadvise(parent);
    }
    children.DeleteAt(start, count);
}

} // namespace

// ---------------------------------------------------------------------------
// Shared formats

CCharFormatInfoImpl* CCharFormatMap::Find(const CCharFormatInfoImpl* original) const
{
    if (original == lastOriginal) {
        return lastReplacement;
    }
    const auto found = entries.find(original);
    return found == entries.end() ? nullptr : found->second.replacement.Ptr();
}

CCharFormatInfoImpl* CCharFormatMap::Add(const CCharFormatInfoImpl* original, CPtr<CCharFormatInfoImpl> replacement)
{
    KV_ASSERT(original != nullptr && replacement != nullptr);
    CEntry& entry = entries[original];
    entry.original = const_cast<CCharFormatInfoImpl*>(original);
    entry.replacement = std::move(replacement);
    lastOriginal = original;
    lastReplacement = entry.replacement.Ptr();
    return lastReplacement;
}

namespace {

// The format of new characters: one object for the whole program, attached
// to no colour system (a paragraph with a system gives its characters a copy
// attached to it). Never destroyed, so that no character outlives it.
CCharFormatInfoImpl* defaultCharFormat()
{
    static CCharFormatInfoImpl* const format = [] {
        auto* made = new CCharFormatInfoImpl;
        made->AddRef();
        made->MarkShared();
        return made;
    }();
    return format;
}

// The whole-text format of a text that has none of its own: the values of a
// new one, never changed and never destroyed.
CTextFormatInfoImpl* defaultTextFormat()
{
    static CTextFormatInfoImpl* const format = [] {
        auto* made = new CTextFormatInfoImpl;
        made->AddRef();
        return made;
    }();
    return format;
}

// The paragraph format of a paragraph that has none of its own, as the
// whole-text one.
CParagraphFormatInfoImpl* defaultParagraphFormat()
{
    static CParagraphFormatInfoImpl* const format = [] {
        auto* made = new CParagraphFormatInfoImpl;
        made->AddRef();
        return made;
    }();
    return format;
}

bool haveSameValues(const CParagraphFormatInfoImpl& first, const CParagraphFormatInfoImpl& second)
{
    return first.GetAlignment() == second.GetAlignment() && first.GetLeftIndentation() == second.GetLeftIndentation() &&
        first.GetRightIndentation() == second.GetRightIndentation() &&
        first.GetBeforeSpacing() == second.GetBeforeSpacing() && first.GetAfterSpacing() == second.GetAfterSpacing() &&
        first.GetLineSpacing() == second.GetLineSpacing();
}

bool haveSameValues(const CTextFormatInfoImpl& first, const CTextFormatInfoImpl& second)
{
    return first.GetAttributes() == second.GetAttributes() && first.GetOrientation() == second.GetOrientation() &&
        first.GetVerticalAlignment() == second.GetVerticalAlignment() &&
        first.GetPalette(CM_BlackWhite) == second.GetPalette(CM_BlackWhite);
}

// The format to share for the values of any implementation: a shared format
// of this model as it is, otherwise a new one with its values and its
// colour's system.
CPtr<CCharFormatInfoImpl> sharedFormatOf(const ICharFormatInfo& format)
{
    const auto* own = dynamic_cast<const CCharFormatInfoImpl*>(&format);
    if (own != nullptr && own->IsShared()) {
        return CPtr<CCharFormatInfoImpl>(const_cast<CCharFormatInfoImpl*>(own));
    }
    CPtr<CCharFormatInfoImpl> made(new CCharFormatInfoImpl);
    copyFormat(format, *made);
    attachCharColor(made.Ptr(), format.GetColor()->GetColorSystem());
    made->MarkShared();
    return made;
}

} // namespace

// ---------------------------------------------------------------------------
// Plain characters

void CPlainChars::Add(const char16_t* units, int count, CCharFormatInfoImpl* format)
{
    KV_ASSERT(format != nullptr && count >= 0);
    if (count == 0) {
        return;
    }
    if (runs.IsEmpty() || runs.Last().format.Ptr() != format) {
        if (!format->IsShared()) {
            format->MarkShared();
        }
        runs.Add(CRun{Size(), CPtr<CCharFormatInfoImpl>(format)});
    }
    codes.append(units, static_cast<std::size_t>(count));
}

void CPlainChars::Clear()
{
    std::u16string().swap(codes);
    runs.RemoveAll();
}

void CPlainChars::Fit()
{
    runs.Fit();
}

char16_t CPlainChars::GetCodeAt(int index) const
{
    KV_ASSERT(index >= 0 && index < Size());
    return codes[static_cast<std::size_t>(index)];
}

CCharFormatInfoImpl* CPlainChars::GetFormatAt(int index) const
{
    KV_ASSERT(index >= 0 && index < Size());
    const auto after = std::upper_bound(
        runs.begin(), runs.end(), index, [](int wanted, const CRun& run) { return wanted < run.start; });
    return std::prev(after)->format.Ptr();
}

// ---------------------------------------------------------------------------
// Character

namespace {

std::atomic<long> liveChars{0};

} // namespace

long CFormatedChar::GetLiveCount()
{
    return liveChars.load(std::memory_order_relaxed);
}

CFormatedChar::CFormatedChar() : CFormatedChar(0) {}

CFormatedChar::CFormatedChar(char16_t code) : CFormatedChar(code, defaultCharFormat()) {}

CFormatedChar::CFormatedChar(char16_t code, CCharFormatInfoImpl* sharedFormat) : code(code), charFormat(sharedFormat)
{
    KV_ASSERT(sharedFormat != nullptr && sharedFormat->IsShared());
    liveChars.fetch_add(1, std::memory_order_relaxed);
}

CFormatedChar::~CFormatedChar()
{
    liveChars.fetch_sub(1, std::memory_order_relaxed);
}

void CFormatedChar::record()
{
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(new CFormatedCharUndoEvent(this));
    }
}

template <class TOperation>
void CFormatedChar::notify(TOperation operation)
{
    listeners.ForEach([&](IFormatedCharNotification* listener) { (listener->*operation)(this); });
}

void CFormatedChar::SetCode(char16_t newCode)
{
    if (newCode == code) {
        return;
    }
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedCharNotification::OnFormatedCharChanging);
    code = newCode;
    notify(&IFormatedCharNotification::OnFormatedCharChanged);
}

void CFormatedChar::SetCharFormat(const ICharFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    CPtr<CCharFormatInfoImpl> shared = sharedFormatOf(*format);
    record();
    notify(&IFormatedCharNotification::OnFormatedCharChanging);
    const CColorSystem* system = format->GetColor()->GetColorSystem();
    // The present object stays when it holds the values already, so that the
    // characters keep sharing it.
    if (!(charFormat->HasSameValues(*shared) && charFormat->GetColor()->GetColorSystem() == system)) {
        charFormat = std::move(shared);
    }
    notify(&IFormatedCharNotification::OnFormatedCharChanged);
}

void CFormatedChar::TakeCharFormat(CCharFormatInfoImpl* format)
{
    KV_ASSERT(format != nullptr);
    if (format == charFormat.Ptr() || format->HasSameValues(*charFormat)) {
        return;
    }
    CPtr<CCharFormatInfoImpl> taken(format);
    if (!format->IsShared()) {
        format->MarkShared();
    }
    attachCharColor(format, charFormat->GetColor()->GetColorSystem());
    record();
    notify(&IFormatedCharNotification::OnFormatedCharFormatChanging);
    charFormat = std::move(taken);
    notify(&IFormatedCharNotification::OnFormatedCharFormatChanged);
}

void CFormatedChar::read(CArchive& archive, CCharFormatInfoImpl& scratch, CPtr<CCharFormatInfoImpl>& previous,
    CColorSystem* system, char16_t& loadedCode)
{
    archive.SerializeVersion(ModelVersion);
    scratch.Serialize(archive);
    if (previous == nullptr || !previous->HasSameValues(scratch)) {
        CPtr<CCharFormatInfoImpl> made(new CCharFormatInfoImpl);
        made->CopyValuesFrom(scratch);
        attachCharColor(made.Ptr(), system);
        made->MarkShared();
        previous = std::move(made);
    }
    std::uint16_t unit = 0;
    archive >> unit;
    loadedCode = unit;
}

void CFormatedChar::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.SerializeVersion(ModelVersion);
        charFormat->Serialize(archive);
        archive << static_cast<std::uint16_t>(code);
        return;
    }
    CPtr<CCharFormatInfoImpl> scratch(new CCharFormatInfoImpl);
    CPtr<CCharFormatInfoImpl> loaded;
    char16_t loadedCode = 0;
    // Loading keeps the colour system the character's colour had.
    read(archive, *scratch, loaded, charFormat->GetColor()->GetColorSystem(), loadedCode);
    charFormat = loaded;
    code = loadedCode;
}

void CFormatedChar::copyContentFrom(const CFormatedChar& source)
{
    charFormat = source.charFormat;
    code = source.code;
}

void CopyFormatedChar(const CFormatedChar* source, CFormatedChar* destination)
{
    KV_ASSERT(source != nullptr && destination != nullptr);
    CUndoGroupGuard group(destination->GetUndoStack());
    destination->record();
    destination->notify(&IFormatedCharNotification::OnFormatedCharChanging);
    destination->notify(&IFormatedCharNotification::OnFormatedCharFormatChanging);
    // The destination shares the source's format, colour system included.
    destination->copyContentFrom(*source);
    destination->notify(&IFormatedCharNotification::OnFormatedCharFormatChanged);
    destination->notify(&IFormatedCharNotification::OnFormatedCharChanged);
}

// ---------------------------------------------------------------------------
// Paragraph

CFormatedParagraph::CFormatedParagraph() = default;

CFormatedParagraph::CFormatedParagraph(const CUnicodeString& text) : CFormatedParagraph()
{
    SetText(text);
}

CFormatedParagraph::~CFormatedParagraph()
{
    for (const CPtr<CFormatedChar>& character : chars) {
        character->Unadvise(this);
    }
    if (paragraphFormat) {
        paragraphFormat->Unadvise(this);
    }
}

CParagraphFormatInfoImpl* CFormatedParagraph::GetParagraphFormat() const
{
    if (!paragraphFormat) {
        paragraphFormat = new CParagraphFormatInfoImpl;
        paragraphFormat->Advise(const_cast<CFormatedParagraph*>(this), 0);
    }
    return paragraphFormat.Ptr();
}

const CParagraphFormatInfoImpl& CFormatedParagraph::GetParagraphFormatValues() const
{
    return paragraphFormat ? *paragraphFormat : *defaultParagraphFormat();
}

void CFormatedParagraph::takeParagraphFormatValues(const CParagraphFormatInfoImpl& format)
{
    if (!haveSameValues(format, GetParagraphFormatValues())) {
        GetParagraphFormat()->CopyValuesFrom(format);
    }
}

void CFormatedParagraph::record()
{
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(new CFormatedParagraphUndoEvent(this));
    }
}

template <class TOperation>
void CFormatedParagraph::notify(TOperation operation)
{
    Notify([&](IFormatedParagraphNotification* listener) { (listener->*operation)(this); });
}

void CFormatedParagraph::applyUndoStackRule(CFormatedChar* character)
{
    handDownUndoStack(GetUndoStack(), character);
}

void CFormatedParagraph::attachColor(CPtr<CCharFormatInfoImpl>& held, CCharFormatMap& moved) const
{
    CCharFormatInfoImpl* format = held.Ptr();
    if (format->GetColor()->GetColorSystem() == colorSystem.Ptr()) {
        return;
    }
    if (format->RefCount() == 1) {
        // Nobody else holds it.
        attachCharColor(format, colorSystem.Ptr());
        return;
    }
    CCharFormatInfoImpl* replacement = moved.Find(format);
    if (replacement == nullptr) {
        CPtr<CCharFormatInfoImpl> copy(new CCharFormatInfoImpl);
        copy->CopyValuesFrom(*format);
        attachCharColor(copy.Ptr(), colorSystem.Ptr());
        copy->MarkShared();
        replacement = moved.Add(format, copy);
    }
    held = replacement;
}

// Makes the character objects of the plain characters; the formats are
// attached to the paragraph's colour system already.
void CFormatedParagraph::makeObjects() const
{
    auto* self = const_cast<CFormatedParagraph*>(this);
    CFormatedChars made;
    made.SetBufferSize(plain.Size());
    plain.VisitRuns([&](const char16_t* codes, int count, CCharFormatInfoImpl* format) {
        for (int i = 0; i < count; ++i) {
            made.Add(CPtr<CFormatedChar>(new CFormatedChar(codes[i], format)));
        }
    });
    for (const CPtr<CFormatedChar>& character : made) {
        character->Advise(self, 0);
        self->applyUndoStackRule(character.Ptr());
    }
    chars = std::move(made);
    plain.Clear();
    hasObjects = true;
}

void CFormatedParagraph::adoptPlain(CPlainChars newChars, CCharFormatMap& moved)
{
    removeChars(0, chars.Size());
    for (CPlainChars::CRun& run : newChars.runs) {
        attachColor(run.format, moved);
    }
    plain = std::move(newChars);
    hasObjects = false;
}

CPlainChars CFormatedParagraph::CopyPlainChars() const
{
    if (!hasObjects) {
        return plain;
    }
    // Undo snapshots copy a paragraph per keystroke: the codes are written in
    // place, and a run begins where the format object changes.
    CPlainChars copy;
    copy.codes.resize(static_cast<std::size_t>(chars.Size()));
    for (int i = 0; i < chars.Size(); ++i) {
        const CFormatedChar& character = *chars[i];
        copy.codes[static_cast<std::size_t>(i)] = character.code;
        if (copy.runs.IsEmpty() || copy.runs.Last().format != character.charFormat) {
            if (!character.charFormat->IsShared()) {
                character.charFormat->MarkShared();
            }
            copy.runs.Add(CPlainChars::CRun{i, character.charFormat});
        }
    }
    return copy;
}

char16_t CFormatedParagraph::GetCodeAt(int index) const
{
    if (!hasObjects) {
        return plain.GetCodeAt(index);
    }
    KV_ASSERT(index >= 0 && index < chars.Size());
    return chars[index]->GetCode();
}

const CCharFormatInfoImpl* CFormatedParagraph::GetCharFormatAt(int index) const
{
    if (!hasObjects) {
        return plain.GetFormatAt(index);
    }
    KV_ASSERT(index >= 0 && index < chars.Size());
    return chars[index]->GetCharFormat();
}

// Listens to the new characters, hands them the undo stack and colour system,
// and stores them at the index in their order.
void CFormatedParagraph::insertChars(int index, const CFormatedChars& newChars)
{
    KV_ASSERT(index >= 0 && index <= chars.Size());
    CCharFormatMap moved;
    for (int i = newChars.Size() - 1; i >= 0; --i) {
        CFormatedChar* character = newChars[i].Ptr();
        KV_ASSERT(character != nullptr);
        character->Advise(this, 0);
        applyUndoStackRule(character);
        if (colorSystem) {
            attachColor(character->charFormat, moved);
        }
    }
    chars.InsertAt(index, newChars);
}

void CFormatedParagraph::removeChars(int start, int count)
{
    removeChildren(chars, static_cast<IFormatedCharNotification*>(this), start, count);
}

// Takes loaded characters over in place of the present ones: listens to them,
// gives them the undo stack and the colour system (or none).
void CFormatedParagraph::adoptChars(const CFormatedChars& newChars)
{
    CCharFormatMap moved;
    adoptChars(newChars, moved);
}

void CFormatedParagraph::adoptChars(const CFormatedChars& newChars, CCharFormatMap& moved)
{
    removeChars(0, chars.Size());
    plain.Clear();
    hasObjects = true;
    for (const CPtr<CFormatedChar>& character : newChars) {
        character->Advise(this, 0);
        applyUndoStackRule(character.Ptr());
        attachColor(character->charFormat, moved);
    }
    chars = newChars;
}

void CFormatedParagraph::AppendChars(const CFormatedChars& newChars)
{
    if (newChars.IsEmpty()) {
        return;
    }
    const CFormatedChars incoming(newChars);
    GetChars();
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    insertChars(chars.Size(), incoming);
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

void CFormatedParagraph::AppendChar(CFormatedChar* character)
{
    CFormatedChars one;
    one.Add(CPtr<CFormatedChar>(character));
    AppendChars(one);
}

void CFormatedParagraph::InsertChar(CFormatedChar* character, int index)
{
    KV_ASSERT(character != nullptr && index >= 0 && index <= GetCharCount());
    GetChars();
    CFormatedChars one;
    one.Add(CPtr<CFormatedChar>(character));
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    insertChars(index, one);
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

void CFormatedParagraph::DeleteChars(int start, int count)
{
    if (count == 0) {
        return;
    }
    KV_ASSERT(start >= 0 && count > 0 && start <= GetCharCount() - count);
    GetChars();
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    removeChars(start, count);
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

void CFormatedParagraph::SetChars(const CFormatedChars& newChars)
{
    const CFormatedChars incoming(newChars);
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    removeChars(0, chars.Size());
    plain.Clear();
    hasObjects = true;
    insertChars(0, incoming);
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

void CFormatedParagraph::SetPlainChars(CPlainChars newChars)
{
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    CCharFormatMap moved;
    adoptPlain(std::move(newChars), moved);
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

CUnicodeString CFormatedParagraph::GetText() const
{
    CUnicodeString text;
    if (!hasObjects) {
        if (!plain.IsEmpty()) {
            char16_t* units = text.GetBuffer(plain.Size());
            std::copy(plain.codes.begin(), plain.codes.end(), units);
            text.ReleaseBuffer(plain.Size());
        }
        return text;
    }
    if (chars.IsEmpty()) {
        return text;
    }
    char16_t* units = text.GetBuffer(chars.Size());
    for (int i = 0; i < chars.Size(); ++i) {
        units[i] = chars[i]->GetCode();
    }
    text.ReleaseBuffer(chars.Size());
    return text;
}

void CFormatedParagraph::SetText(const CUnicodeString& text)
{
    CPlainChars created;
    created.Reserve(text.Length());
    created.Add(text.Ptr(), text.Length(), defaultCharFormat());
    SetPlainChars(std::move(created));
}

void CFormatedParagraph::SetParagraphFormat(const IParagraphFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    CUndoGroupGuard group(GetUndoStack());
    record();
    notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanging);
    copyFormat(*format, *GetParagraphFormat());
    notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanged);
}

void CFormatedParagraph::SetCharFormat(const ICharFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    // One shared copy for every character.
    const CPtr<CCharFormatInfoImpl> shared = sharedFormatOf(*format);
    if (!hasObjects && GetUndoStack() == nullptr) {
        setPlainCharFormat(shared.Ptr(), format);
        return;
    }
    const CFormatedChars current(GetChars());
    for (const CPtr<CFormatedChar>& character : current) {
        character->SetCharFormat(shared.Ptr());
    }
}

// SetCharFormat of each character object as it would run, on plain characters:
// the paragraph's pair around each character's change, a character keeping its
// own format when it holds the values already. Only without an undo stack
// (each character would record an event of its object). When a listener makes
// the objects meanwhile, the remaining ones change as objects; when it
// replaces the characters, the new ones stay as they are.
void CFormatedParagraph::setPlainCharFormat(CCharFormatInfoImpl* shared, const ICharFormatInfo* format)
{
    const CColorSystem* system = format->GetColor()->GetColorSystem();
    const CPlainChars original = plain;
    const char16_t* const ownCodes = plain.codes.data();
    CPlainChars::CRuns changed;
    for (int i = 0; i < original.Size(); ++i) {
        if (hasObjects) {
            const CFormatedChars rest(chars);
            for (int j = i; j < rest.Size(); ++j) {
                rest[j]->SetCharFormat(shared);
            }
            return;
        }
        // Replaced: other codes, or another buffer (a short row is compared,
        // as it lives inside the row object).
        if (plain.codes.data() != ownCodes || plain.Size() != original.Size() ||
            (original.Size() <= 16 && plain.codes != original.codes)) {
            return;
        }
        notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
        CCharFormatInfoImpl* own = original.GetFormatAt(i);
        CCharFormatInfoImpl* taken =
            own->HasSameValues(*shared) && own->GetColor()->GetColorSystem() == system ? own : shared;
        if (changed.IsEmpty() || changed.Last().format.Ptr() != taken) {
            if (!taken->IsShared()) {
                taken->MarkShared();
            }
            changed.Add(CPlainChars::CRun{i, CPtr<CCharFormatInfoImpl>(taken)});
        }
        // The characters after this one as they were.
        CPlainChars::CRuns runs = changed;
        for (int r = 0; r < original.runs.Size(); ++r) {
            const int end = r + 1 < original.runs.Size() ? original.runs[r + 1].start : original.Size();
            if (end > i + 1 && runs.Last().format != original.runs[r].format) {
                runs.Add(CPlainChars::CRun{std::max(original.runs[r].start, i + 1), original.runs[r].format});
            }
        }
        plain.runs = std::move(runs);
        notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
    }
}

void CFormatedParagraph::SetColorSystem(CColorSystem* system, bool)
{
    CCharFormatMap moved;
    setColorSystem(system, moved);
}

void CFormatedParagraph::setColorSystem(CColorSystem* system, CCharFormatMap& moved)
{
    colorSystem = system;
    for (const CPtr<CFormatedChar>& character : chars) {
        attachColor(character->charFormat, moved);
    }
    for (CPlainChars::CRun& run : plain.runs) {
        attachColor(run.format, moved);
    }
}

void CFormatedParagraph::SetUndoStack(IUndoStack* stack)
{
    CUndoableImpl::SetUndoStack(stack);
    for (const CPtr<CFormatedChar>& character : chars) {
        applyUndoStackRule(character.Ptr());
    }
}

void CFormatedParagraph::OnFormatedCharFormatChanging(CFormatedChar*)
{
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
}

void CFormatedParagraph::OnFormatedCharFormatChanged(CFormatedChar*)
{
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

void CFormatedParagraph::OnFormatedCharChanging(CFormatedChar*)
{
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
}

void CFormatedParagraph::OnFormatedCharChanged(CFormatedChar*)
{
    notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

void CFormatedParagraph::OnParagraphFormatChanging(IParagraphFormatInfo*)
{
    {
        CUndoGroupGuard group(GetUndoStack());
        record();
    }
    notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanging);
}

void CFormatedParagraph::OnParagraphFormatChanged(IParagraphFormatInfo*)
{
    notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanged);
}

// Reads a paragraph's archive into a format and new characters; nothing else
// changes. A character stores its format's whole archive before its code, and the
// characters of a run store the same bytes: a character whose bytes are those
// of the one before takes its format by comparing them, and the format is
// decoded once per run.
namespace {

// Reads up to count character records whose format bytes are those of the
// previous format, from the bytes the archive holds read ahead, into loaded
// with that format; answers how many it read. It stops at the first other
// format and at a record not wholly read ahead, which the caller reads.
int readRepeatedFormatChars(CArchive& archive, const CLoadedCharFormat& previous, CPlainChars& loaded, int count)
{
    const char* const formatBytes = previous.bytes.data();
    const std::size_t formatSize = previous.bytes.size();
    const std::size_t recordSize = formatSize + sizeof(std::uint16_t);
    int available = 0;
    const unsigned char* ahead = archive.Ahead(available);
    // The codes go in a piece at a time, one append each.
    constexpr int Piece = 64;
    char16_t codes[Piece];
    int taken = 0;
    while (taken < count) {
        int inPiece = 0;
        while (inPiece < Piece && taken + inPiece < count && static_cast<std::size_t>(available) >= recordSize
            && std::memcmp(ahead, formatBytes, formatSize) == 0) {
            std::uint16_t code = 0;
            std::memcpy(&code, ahead + formatSize, sizeof code);
            codes[inPiece++] = static_cast<char16_t>(code);
            ahead += recordSize;
            available -= static_cast<int>(recordSize);
        }
        if (inPiece == 0) {
            break;
        }
        loaded.Add(codes, inPiece, previous.format.Ptr());
        taken += inPiece;
        if (inPiece < Piece) {
            break;
        }
    }
    archive.Took(taken * static_cast<int>(recordSize));
    return taken;
}

} // namespace

void CFormatedParagraph::read(CArchive& archive, CParagraphFormatInfoImpl& format, CPlainChars& loaded,
    CLoadedCharFormat& previous, CColorSystem* system)
{
    archive.SerializeVersion(ModelVersion);
    format.Serialize(archive);
    const int count = archive.ReadCount(MinCharArchiveBytes);
    loaded.Reserve(count);
    for (int i = 0; i < count; ++i) {
        // The characters that repeat the format before them, as far as their
        // records are read ahead: taken from the buffer at once, each the
        // format's bytes compared in place, then the code.
        if (previous.format != nullptr && !previous.bytes.empty()) {
            const int taken = readRepeatedFormatChars(archive, previous, loaded, count - i);
            i += taken;
            if (i == count) {
                break;
            }
        }
        std::uint16_t code = 0;
        if (previous.format == nullptr || previous.bytes.empty()
            || !archive.ReadIfEqual(previous.bytes.data(), static_cast<int>(previous.bytes.size()))) {
            // Other bytes mostly mean other values: the format is read into
            // the object the characters will share, dropped when the values
            // are those of the one before after all.
            CPtr<CCharFormatInfoImpl> made(new CCharFormatInfoImpl);
            readKeepingBytes(archive, previous.bytes, [&] {
                archive.SerializeVersion(ModelVersion);
                made->Serialize(archive);
            });
            if (previous.format == nullptr || !previous.format->HasSameValues(*made)) {
                attachCharColor(made.Ptr(), system);
                made->MarkShared();
                previous.format = std::move(made);
            }
        }
        archive >> code;
        loaded.Add(code, previous.format.Ptr());
    }
    loaded.Fit();
}

namespace {

// The archive bytes of the last few character formats stored on this thread
// (each with its character's version), by values: the texts of a form mostly
// hold one of a few formats and equal values store equal bytes, so a save
// makes the bytes of each format once rather than a memory archive per text.
// Plain values are kept, no format object, so that nothing of a form outlives
// it.
class CStoredCharFormatBytes {
public:
    CStoredCharFormatBytes() { kept.reserve(KeptCount); }

    const std::string& Of(const CCharFormatInfoImpl& format)
    {
        for (const CEntry& entry : kept) {
            if (entry.Holds(format)) {
                return entry.bytes;
            }
        }
        CEntry entry;
        entry.attributes = format.GetAttributes();
        const CUnicodeString& name = format.GetFontName();
        entry.name.assign(name.Ptr(), static_cast<std::size_t>(name.Length()));
        entry.size = format.GetFontSize();
        entry.scale = format.GetScale();
        entry.spacing = format.GetSpacing();
        entry.raising = format.GetRaising();
        entry.color = format.GetColor()->GetStoredValue();
        KV::CMemoryFile bytes(256);
        {
            CArchive formatArchive(bytes, CArchive::D_Store);
            formatArchive.SerializeVersion(ModelVersion);
            // Storing changes nothing.
            const_cast<CCharFormatInfoImpl&>(format).Serialize(formatArchive);
            formatArchive.Close();
        }
        entry.bytes = bytes.Data();
        if (kept.size() < KeptCount) {
            kept.push_back(std::move(entry));
            return kept.back().bytes;
        }
        const std::size_t used = next;
        kept[used] = std::move(entry);
        next = (next + 1) % KeptCount;
        return kept[used].bytes;
    }

private:
    // What a character format's archive holds.
    struct CEntry {
        std::uint32_t attributes = 0;
        std::u16string name;
        int size = 0;
        int scale = 0;
        int spacing = 0;
        int raising = 0;
        CColorValue color;
        std::string bytes;

        bool Holds(const CCharFormatInfoImpl& format) const
        {
            const CUnicodeString& formatName = format.GetFontName();
            return attributes == format.GetAttributes() && size == format.GetFontSize()
                && scale == format.GetScale() && spacing == format.GetSpacing() && raising == format.GetRaising()
                && color == format.GetColor()->GetStoredValue()
                && name.size() == static_cast<std::size_t>(formatName.Length())
                && std::equal(name.begin(), name.end(), formatName.Ptr());
        }
    };
    static constexpr std::size_t KeptCount = 8;

    std::vector<CEntry> kept;
    // The entry replaced next once all are taken.
    std::size_t next = 0;
};

// Makes the stored format's records at least count long (the bytes, then a
// code of 0, for each): the first is made from the bytes and then the records
// made so far are copied, doubling.
void makeCharRecords(CStoredCharFormat& stored, int count)
{
    const std::size_t recordSize = stored.bytes.size() + 2;
    const std::size_t wanted = static_cast<std::size_t>(count) * recordSize;
    if (stored.records.size() >= wanted) {
        return;
    }
    if (stored.records.empty()) {
        stored.records.reserve(wanted);
        stored.records.append(stored.bytes).append(2, '\0');
    }
    while (stored.records.size() < wanted) {
        stored.records.append(stored.records, 0, std::min(stored.records.size(), wanted - stored.records.size()));
    }
}

// The records of a run of characters sharing one format: the format's bytes,
// then the character's code, for each. The records that fit in the archive's
// buffer are copied there in one piece from the stored format's records, of
// a bounded number at a time, and the codes are put in after, instead of two
// writes a character.
void writeCharRecords(CArchive& archive, CStoredCharFormat& stored, const char16_t* codes, int count)
{
    // Runs of a form's texts are mostly words and lines; a longer run goes in
    // pieces of this many records.
    constexpr int KeptRecords = 64;
    const std::string& format = stored.bytes;
    const int formatSize = static_cast<int>(format.size());
    const int recordSize = formatSize + 2;
    while (count > 0) {
        int available = 0;
        unsigned char* place = archive.Behind(available);
        int fitting = std::min(count, KeptRecords);
        if (fitting * recordSize > available) {
            fitting = available / recordSize;
        }
        if (fitting == 0) {
            // Across the end of the buffer: the record goes as the archive
            // splits it.
            archive.Write(format.data(), formatSize);
            archive << static_cast<std::uint16_t>(*codes);
            ++codes;
            --count;
            continue;
        }
        makeCharRecords(stored, fitting);
        std::memcpy(place, stored.records.data(), static_cast<std::size_t>(fitting) * static_cast<std::size_t>(recordSize));
        for (int i = 0; i < fitting; ++i) {
            const auto code = static_cast<std::uint16_t>(codes[i]);
            std::memcpy(place + static_cast<std::ptrdiff_t>(i) * recordSize + formatSize, &code, 2);
        }
        archive.Wrote(fitting * recordSize);
        codes += fitting;
        count -= fitting;
    }
}

} // namespace

// Each character's archive as CFormatedChar::Serialize writes it; a run of
// characters sharing one format writes the format's bytes once and copies
// them for the others.
void CFormatedParagraph::write(CArchive& archive, CStoredCharFormat& stored) const
{
    archive.SerializeVersion(ModelVersion);
    // Storing changes nothing, not even the program's default format.
    const_cast<CParagraphFormatInfoImpl&>(GetParagraphFormatValues()).Serialize(archive);
    archive.WriteCount(GetCharCount());
    VisitCharRuns([&](const char16_t* codes, int count, const CCharFormatInfoImpl* format) {
        if (format != stored.format.Ptr()) {
            thread_local CStoredCharFormatBytes kept;
            stored.bytes.assign(kept.Of(*format));
            stored.records.clear();
            stored.format = format;
        }
        writeCharRecords(archive, stored, codes, count);
    });
}

void CFormatedParagraph::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        CStoredCharFormat stored;
        write(archive, stored);
        return;
    }
    CPtr<CParagraphFormatInfoImpl> loadedFormat(new CParagraphFormatInfoImpl);
    CPlainChars loaded;
    CLoadedCharFormat previous;
    read(archive, *loadedFormat, loaded, previous, colorSystem.Ptr());
    takeParagraphFormatValues(*loadedFormat);
    CCharFormatMap moved;
    adoptPlain(std::move(loaded), moved);
}

void CFormatedParagraph::copyContentFrom(const CFormatedParagraph& source)
{
    CPlainChars copies = source.CopyPlainChars();
    takeParagraphFormatValues(source.GetParagraphFormatValues());
    CCharFormatMap moved;
    adoptPlain(std::move(copies), moved);
}

void CopyFormatedParagraph(const CFormatedParagraph* source, CFormatedParagraph* destination)
{
    KV_ASSERT(source != nullptr && destination != nullptr);
    CUndoGroupGuard group(destination->GetUndoStack());
    destination->record();
    destination->notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    destination->notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanging);
    // The source's system first, so that the copies share the source's formats.
    destination->colorSystem = source->colorSystem;
    destination->copyContentFrom(*source);
    destination->SetColorSystem(source->colorSystem.Ptr(), false);
    destination->notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanged);
    destination->notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

// ---------------------------------------------------------------------------
// Text

CUnicodeString NormalizePlainText(const CUnicodeString& text)
{
    // The NOT SIGN (U+00AC) stays: it is an ordinary character that users
    // type and paste, and dropping it would lose it from their text.
    CUnicodeString normalized;
    char16_t* units = normalized.GetBuffer(text.Length());
    int length = 0;
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t unit = text[i];
        if (unit == CharNul || unit == CharLineFeed) {
            continue;
        }
        units[length++] = unit == CharTab ? CharSpace : unit;
    }
    normalized.ReleaseBuffer(length);
    return normalized;
}

CFormatedText::CFormatedText() = default;

CFormatedText::CFormatedText(const CUnicodeString& text) : CFormatedText()
{
    SetText(text);
}

CFormatedText::~CFormatedText()
{
    for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        paragraph->Unadvise(this);
    }
    if (textFormat) {
        textFormat->Unadvise(this);
    }
}

CTextFormatInfoImpl* CFormatedText::GetTextFormat() const
{
    if (!textFormat) {
        textFormat = new CTextFormatInfoImpl;
        textFormat->Advise(const_cast<CFormatedText*>(this), 0);
    }
    return textFormat.Ptr();
}

const CTextFormatInfoImpl& CFormatedText::GetTextFormatValues() const
{
    return textFormat ? *textFormat : *defaultTextFormat();
}

CCharFormatInfoImpl* CFormatedText::GetCharFormat() const
{
    if (!charFormat || charFormat->IsShared()) {
        CPtr<CCharFormatInfoImpl> own(new CCharFormatInfoImpl);
        if (charFormat) {
            own->CopyValuesFrom(*charFormat);
            attachCharColor(own.Ptr(), charFormat->GetColor()->GetColorSystem());
        }
        charFormat = std::move(own);
    }
    return charFormat.Ptr();
}

void CFormatedText::TakeSharedCharFormat(CCharFormatInfoImpl* shared)
{
    KV_ASSERT(shared != nullptr && shared->IsShared());
    charFormat = shared;
}

const CCharFormatInfoImpl& CFormatedText::GetCharFormatValues() const
{
    return charFormat ? *charFormat : *defaultCharFormat();
}

void CFormatedText::takeFormatValues(const CTextFormatInfoImpl& text, const CCharFormatInfoImpl& character)
{
    if (!haveSameValues(text, GetTextFormatValues())) {
        GetTextFormat()->CopyValuesFrom(text);
    }
    if (!character.HasSameValues(GetCharFormatValues())) {
        GetCharFormat()->CopyValuesFrom(character);
    }
}

void CFormatedText::record(int start, int removed)
{
    if (IUndoStack* stack = GetUndoStack()) {
        stack->AddEvent(new CFormatedTextUndoEvent(this, start, removed));
    }
}

template <class TOperation>
void CFormatedText::notify(TOperation operation)
{
    Notify([&](IFormatedTextNotification* listener) { (listener->*operation)(this); });
}

void CFormatedText::applyUndoStackRule(CFormatedParagraph* paragraph)
{
    handDownUndoStack(GetUndoStack(), paragraph);
}

void CFormatedText::insertParagraphs(int index, const CFormatedParagraphs& newParagraphs)
{
    KV_ASSERT(index >= 0 && index <= paragraphs.Size());
    for (int i = newParagraphs.Size() - 1; i >= 0; --i) {
        CFormatedParagraph* paragraph = newParagraphs[i].Ptr();
        KV_ASSERT(paragraph != nullptr);
        paragraph->Advise(this, 0);
        applyUndoStackRule(paragraph);
        paragraph->SetColorSystem(colorSystem.Ptr(), true);
    }
    paragraphs.InsertAt(index, newParagraphs);
}

void CFormatedText::removeParagraphs(int start, int count)
{
    removeChildren(paragraphs, static_cast<IFormatedParagraphNotification*>(this), start, count);
}

// Takes paragraphs over in place of the present ones: listens to them and
// gives them the undo stack (the caller sets the colour system).
void CFormatedText::adoptParagraphs(CFormatedParagraphs newParagraphs)
{
    removeParagraphs(0, paragraphs.Size());
    for (const CPtr<CFormatedParagraph>& paragraph : newParagraphs) {
        paragraph->Advise(this, 0);
        applyUndoStackRule(paragraph.Ptr());
    }
    paragraphs = std::move(newParagraphs);
}

void CFormatedText::AppendParagraphs(const CFormatedParagraphs& newParagraphs)
{
    if (newParagraphs.IsEmpty()) {
        return;
    }
    const CFormatedParagraphs incoming(newParagraphs);
    CUndoGroupGuard group(GetUndoStack());
    record(paragraphs.Size(), 0);
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
    insertParagraphs(paragraphs.Size(), incoming);
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::AppendParagraph(CFormatedParagraph* paragraph)
{
    KV_ASSERT(paragraph != nullptr);
    CFormatedParagraphs one;
    one.Add(CPtr<CFormatedParagraph>(paragraph));
    CUndoGroupGuard group(GetUndoStack());
    record(paragraphs.Size(), 0);
    AppendParagraphs(one);
}

void CFormatedText::InsertParagraph(CFormatedParagraph* paragraph, int index)
{
    KV_ASSERT(paragraph != nullptr && index >= 0 && index <= paragraphs.Size());
    CFormatedParagraphs one;
    one.Add(CPtr<CFormatedParagraph>(paragraph));
    CUndoGroupGuard group(GetUndoStack());
    record(index, 0);
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
    insertParagraphs(index, one);
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::DeleteParagraphs(int start, int count)
{
    if (count == 0) {
        return;
    }
    KV_ASSERT(start >= 0 && count > 0 && start <= paragraphs.Size() - count);
    CUndoGroupGuard group(GetUndoStack());
    record(start, count);
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
    removeParagraphs(start, count);
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::DeleteParagraph(CFormatedParagraph* paragraph)
{
    KV_ASSERT(paragraph != nullptr);
    const int index = paragraphs.Find(CPtr<CFormatedParagraph>(paragraph));
    KV_ASSERT(index >= 0);
    CUndoGroupGuard group(GetUndoStack());
    record(index, 1);
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
    removeParagraphs(index, 1);
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::SetParagraphs(const CFormatedParagraphs& newParagraphs)
{
    const CFormatedParagraphs incoming(newParagraphs);
    CUndoGroupGuard group(GetUndoStack());
    record(0, paragraphs.Size());
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
    removeParagraphs(0, paragraphs.Size());
    insertParagraphs(0, incoming);
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

CUnicodeString CFormatedText::GetText() const
{
    CUnicodeString text;
    for (int i = 0; i < paragraphs.Size(); ++i) {
        if (i > 0) {
            text += CharReturn;
        }
        text += paragraphs[i]->GetText();
    }
    return text;
}

// Appends one paragraph per run between breaks (CR, LINE SEPARATOR and the
// end), listening to each before filling it, so that the text's listeners hear
// the filling as nested pairs.
void CFormatedText::fillFromPlainText(const CUnicodeString& text)
{
    // Every new character shares one copy of the default format.
    const CPtr<CCharFormatInfoImpl> shared = sharedFormatOf(GetCharFormatValues());
    int runStart = 0;
    for (int position = 0; position <= text.Length(); ++position) {
        if (position < text.Length() && text[position] != CharReturn && text[position] != CharLineSeparator) {
            continue;
        }
        CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph);
        paragraphs.Add(paragraph);
        paragraph->Advise(this, 0);
        if (position > runStart) {
            paragraph->SetText(text.Mid(runStart, position - runStart));
            paragraph->SetCharFormat(shared.Ptr());
        }
        runStart = position + 1;
    }
}

void CFormatedText::SetText(const CUnicodeString& text)
{
    CUndoGroupGuard group(GetUndoStack());
    record(0, paragraphs.Size());
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
    removeParagraphs(0, paragraphs.Size());
    fillFromPlainText(NormalizePlainText(text));
    CCharFormatMap moved;
    for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        applyUndoStackRule(paragraph.Ptr());
        paragraph->setColorSystem(colorSystem.Ptr(), moved);
    }
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::SetTextFormat(const ITextFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    CUndoGroupGuard group(GetUndoStack());
    record(FormatsOnly, 0);
    notify(&IFormatedTextNotification::OnFormatedTextFormatChanging);
    copyFormat(*format, *GetTextFormat());
    notify(&IFormatedTextNotification::OnFormatedTextFormatChanged);
}

void CFormatedText::SetCharFormat(const ICharFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    copyFormat(*format, *GetCharFormat());
    attachCharColor(charFormat.Ptr(), format->GetColor()->GetColorSystem());
    // A shared format given is shared further (a typed character takes its
    // neighbour's).
    const CPtr<CCharFormatInfoImpl> shared = sharedFormatOf(*format);
    const CFormatedParagraphs current(paragraphs);
    for (const CPtr<CFormatedParagraph>& paragraph : current) {
        paragraph->SetCharFormat(shared.Ptr());
    }
}

void CFormatedText::SetParagraphFormat(const IParagraphFormatInfo* format)
{
    KV_ASSERT(format != nullptr);
    const CFormatedParagraphs current(paragraphs);
    for (const CPtr<CFormatedParagraph>& paragraph : current) {
        paragraph->SetParagraphFormat(format);
    }
}

void CFormatedText::SetColorSystem(CColorSystem* system, bool)
{
    colorSystem = system;
    CCharFormatMap moved;
    for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        paragraph->setColorSystem(system, moved);
    }
}

void CFormatedText::SetUndoStack(IUndoStack* stack)
{
    CUndoableImpl::SetUndoStack(stack);
    for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        applyUndoStackRule(paragraph.Ptr());
    }
}

void CFormatedText::OnFormatedParagraphFormatChanging(CFormatedParagraph*)
{
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
}

void CFormatedText::OnFormatedParagraphFormatChanged(CFormatedParagraph*)
{
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::OnFormatedParagraphChanging(CFormatedParagraph*)
{
    notify(&IFormatedTextNotification::OnFormatedTextChanging);
}

void CFormatedText::OnFormatedParagraphChanged(CFormatedParagraph*)
{
    notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

void CFormatedText::OnTextFormatChanging(ITextFormatInfo*)
{
    {
        CUndoGroupGuard group(GetUndoStack());
        record(FormatsOnly, 0);
    }
    notify(&IFormatedTextNotification::OnFormatedTextFormatChanging);
}

void CFormatedText::OnTextFormatChanged(ITextFormatInfo*)
{
    notify(&IFormatedTextNotification::OnFormatedTextFormatChanged);
}

namespace {

// The character format read last in an archive, for the texts read from it
// after: the texts of a form mostly hold one of a few formats, and a text
// whose characters store the bytes of that format shares it (the formats of
// characters are shared, a change makes a copy) instead of decoding it and
// making an object of its own. Only texts of the same colour system share:
// a format is attached to its text's system.
struct CLastLoadedCharFormat {
    CLoadedCharFormat loaded;
};

// The formats a text is read into before it takes their values, one set for
// all the texts of an archive instead of three new objects a text. Each is
// given a new format's values before it is read: an older archive holds a
// part of them.
class CTextLoadFormats {
public:
    CTextFormatInfoImpl& Text()
    {
        text->CopyValuesFrom(*defaultTextFormat());
        return *text;
    }
    // Reads the whole-text character format. The texts of an archive mostly
    // store one: the bytes of the last one read, when they come again, give
    // the values read then without decoding them again.
    const CCharFormatInfoImpl& ReadChar(CArchive& archive)
    {
        if (!charBytes.empty() && archive.ReadIfEqual(charBytes.data(), static_cast<int>(charBytes.size()))) {
            return *character;
        }
        // Forgotten first: a damaged archive leaves no bytes that the format
        // no longer holds.
        charBytes.clear();
        character->CopyValuesFrom(*defaultCharFormat());
        readKeepingBytes(archive, charBytes, [&] { character->Serialize(archive); });
        return *character;
    }
    // Given new values before each paragraph by the reader.
    CParagraphFormatInfoImpl& Paragraph() { return *paragraph; }

private:
    CPtr<CTextFormatInfoImpl> text{new CTextFormatInfoImpl};
    CPtr<CCharFormatInfoImpl> character{new CCharFormatInfoImpl};
    CPtr<CParagraphFormatInfoImpl> paragraph{new CParagraphFormatInfoImpl};
    // The archive bytes the character format holds the values of; empty
    // when they are not known.
    std::string charBytes;
};

CLoadedCharFormat& lastLoadedCharFormat(CArchive& archive, CColorSystem* system)
{
    CLoadedCharFormat& last = archive.Kept<CLastLoadedCharFormat>().loaded;
    if (last.format != nullptr && last.format->GetColor()->GetColorSystem() != system) {
        last.format.Release();
        last.bytes.clear();
    }
    return last;
}

} // namespace

void CFormatedText::Serialize(CArchive& archive)
{
    if (archive.IsStoring()) {
        archive.SerializeVersion(ModelVersion);
        // Storing changes nothing, not even the program's default formats.
        const_cast<CTextFormatInfoImpl&>(GetTextFormatValues()).Serialize(archive);
        const_cast<CCharFormatInfoImpl&>(GetCharFormatValues()).Serialize(archive);
        archive.WriteCount(paragraphs.Size());
        // The texts of a form mostly share one format (a read shares it):
        // the bytes of the last one stay for the next text of the archive.
        CStoredCharFormat& stored = archive.Kept<CStoredCharFormat>();
        for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
            paragraph->write(archive, stored);
        }
        return;
    }
    // Everything is read into other objects first.
    archive.SerializeVersion(ModelVersion);
    CTextLoadFormats& formats = archive.Kept<CTextLoadFormats>();
    CTextFormatInfoImpl& loadedTextFormat = formats.Text();
    loadedTextFormat.Serialize(archive);
    const CCharFormatInfoImpl& loadedCharFormat = formats.ReadChar(archive);
    const int count = archive.ReadCount(MinParagraphArchiveBytes);
    CFormatedParagraphs loaded;
    loaded.SetBufferSize(count);
    CParagraphFormatInfoImpl& loadedFormat = formats.Paragraph();
    CLoadedCharFormat& previous = lastLoadedCharFormat(archive, colorSystem.Ptr());
    for (int i = 0; i < count; ++i) {
        CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph);
        CPlainChars chars;
        // Older archives hold a part of the values: the rest are a new format's.
        loadedFormat.CopyValuesFrom(*defaultParagraphFormat());
        CFormatedParagraph::read(archive, loadedFormat, chars, previous, colorSystem.Ptr());
        paragraph->takeParagraphFormatValues(loadedFormat);
        // The text's system already, so that the characters keep the formats read.
        paragraph->colorSystem = colorSystem;
        CCharFormatMap moved;
        paragraph->adoptPlain(std::move(chars), moved);
        loaded.Add(paragraph);
    }

    takeFormatValues(loadedTextFormat, loadedCharFormat);
    adoptParagraphs(std::move(loaded));
    CCharFormatMap moved;
    for (const CPtr<CFormatedParagraph>& paragraph : paragraphs) {
        paragraph->setColorSystem(colorSystem.Ptr(), moved);
    }
}

void CFormatedText::CopyContentFrom(const CFormatedText& source)
{
    CFormatedParagraphs copies;
    copies.SetBufferSize(source.paragraphs.Size());
    // The copies share the source's formats; only formats of another colour
    // system are copied, once each.
    CCharFormatMap moved;
    for (const CPtr<CFormatedParagraph>& original : source.paragraphs) {
        CPtr<CFormatedParagraph> paragraph(new CFormatedParagraph);
        paragraph->takeParagraphFormatValues(original->GetParagraphFormatValues());
        paragraph->colorSystem = colorSystem;
        paragraph->adoptPlain(original->CopyPlainChars(), moved);
        copies.Add(paragraph);
    }
    takeFormatValues(source.GetTextFormatValues(), source.GetCharFormatValues());
    adoptParagraphs(std::move(copies));
}

void CopyFormatedText(const CFormatedText* source, CFormatedText* destination)
{
    KV_ASSERT(source != nullptr && destination != nullptr);
    CUndoGroupGuard group(destination->GetUndoStack());
    destination->record(0, destination->paragraphs.Size());
    destination->notify(&IFormatedTextNotification::OnFormatedTextChanging);
    destination->notify(&IFormatedTextNotification::OnFormatedTextFormatChanging);
    destination->colorSystem = source->colorSystem;
    destination->CopyContentFrom(*source);
    destination->SetColorSystem(source->colorSystem.Ptr(), false);
    destination->notify(&IFormatedTextNotification::OnFormatedTextFormatChanged);
    destination->notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

// ---------------------------------------------------------------------------
// Undo events
//
// Copying a snapshot back as CopyFormatedParagraph and CopyFormatedText do
// would load it into new child objects; the events recorded before for the
// old children (a font change of every character, then an edit of the text)
// would then change objects that are no longer in the text, and undoing them
// would do nothing. So paragraph and text events put back the child objects
// themselves.

template <class T>
CFormatedUndoEvent<T>::CFormatedUndoEvent(T* target) : target(target)
{
    KV_ASSERT(target != nullptr);
    // A fresh object has neither undo stack nor listeners: making the snapshot
    // records and tells nothing.
    snapshot = new T();
    CopyFormatedChar(target, snapshot.Ptr());
}

template <>
void CFormatedUndoEvent<CFormatedChar>::Apply()
{
    CopyFormatedChar(snapshot.Ptr(), target.Ptr());
}

template <class T>
bool CFormatedUndoEvent<T>::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CFormatedUndoEvent<T>::target);
}

template class CFormatedUndoEvent<CFormatedChar>;

// Paragraph

CFormatedUndoEvent<CFormatedParagraph>::CFormatedUndoEvent(CFormatedParagraph* target) : target(target)
{
    KV_ASSERT(target != nullptr);
    paragraphFormat = new CParagraphFormatInfoImpl;
    paragraphFormat->CopyValuesFrom(target->GetParagraphFormatValues());
    colorSystem = target->colorSystem;
    plain = target->CopyPlainChars();
    plainSnapshot = !target->hasObjects;
    if (!plainSnapshot) {
        chars = target->chars;
    }
}

void CFormatedParagraph::restoreChars(const CFormatedChars& ownChars, const CPlainChars& saved)
{
    KV_ASSERT(ownChars.Size() == saved.Size());
    int i = 0;
    saved.VisitRuns([&](const char16_t* codes, int count, CCharFormatInfoImpl* format) {
        for (int k = 0; k < count; ++k, ++i) {
            CFormatedChar* character = ownChars[i].Ptr();
            character->code = codes[k];
            character->charFormat = format;
        }
    });
    adoptChars(ownChars);
}

void CFormatedUndoEvent<CFormatedParagraph>::Apply()
{
    CFormatedParagraph* paragraph = target.Ptr();
    CUndoGroupGuard group(paragraph->GetUndoStack());
    paragraph->record();
    paragraph->notify(&IFormatedParagraphNotification::OnFormatedParagraphChanging);
    paragraph->notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanging);
    paragraph->takeParagraphFormatValues(*paragraphFormat);
    if (plainSnapshot) {
        CCharFormatMap moved;
        paragraph->adoptPlain(plain, moved);
    } else {
        paragraph->restoreChars(chars, plain);
    }
    // The characters' formats are those of the system the paragraph had.
    paragraph->SetColorSystem(colorSystem.Ptr(), false);
    paragraph->notify(&IFormatedParagraphNotification::OnFormatedParagraphFormatChanged);
    paragraph->notify(&IFormatedParagraphNotification::OnFormatedParagraphChanged);
}

bool CFormatedUndoEvent<CFormatedParagraph>::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CFormatedUndoEvent<CFormatedParagraph>::target);
}

// Text

CFormatedUndoEvent<CFormatedText>::CFormatedUndoEvent(CFormatedText* target)
    : CFormatedUndoEvent(target, 0, target != nullptr ? target->GetParagraphs().Size() : 0)
{
}

CFormatedUndoEvent<CFormatedText>::CFormatedUndoEvent(CFormatedText* target, int start, int removed) : target(target)
{
    KV_ASSERT(target != nullptr);
    textFormat = new CTextFormatInfoImpl;
    textFormat->CopyValuesFrom(target->GetTextFormatValues());
    charFormat = new CCharFormatInfoImpl;
    charFormat->CopyValuesFrom(target->GetCharFormatValues());
    colorSystem = target->colorSystem;
    if (start == FormatsOnly) {
        return;
    }
    const CFormatedParagraphs& paragraphs = target->paragraphs;
    KV_ASSERT(start >= 0 && removed >= 0 && start <= paragraphs.Size() - removed);
    replacesParagraphs = true;
    keptBefore = start;
    keptAfter = paragraphs.Size() - start - removed;
    stretch.SetBufferSize(removed);
    for (int i = start; i < start + removed; ++i) {
        stretch.Add(paragraphs[i]);
    }
}

void CFormatedUndoEvent<CFormatedText>::Apply()
{
    CFormatedText* text = target.Ptr();
    const int start = replacesParagraphs ? keptBefore : FormatsOnly;
    const int removed = replacesParagraphs ? text->paragraphs.Size() - keptBefore - keptAfter : 0;
    KV_ASSERT(removed >= 0);
    CUndoGroupGuard group(text->GetUndoStack());
    text->record(start, removed);
    text->notify(&IFormatedTextNotification::OnFormatedTextChanging);
    text->notify(&IFormatedTextNotification::OnFormatedTextFormatChanging);
    text->takeFormatValues(*textFormat, *charFormat);
    if (replacesParagraphs) {
        text->removeParagraphs(start, removed);
        for (const CPtr<CFormatedParagraph>& paragraph : stretch) {
            paragraph->Advise(text, 0);
            text->applyUndoStackRule(paragraph.Ptr());
        }
        text->paragraphs.InsertAt(start, stretch);
    }
    // The colour system the text had: every paragraph's when it differs, the
    // put-back paragraphs' otherwise (the others hold it already).
    CCharFormatMap moved;
    if (text->colorSystem != colorSystem) {
        text->colorSystem = colorSystem;
        for (const CPtr<CFormatedParagraph>& paragraph : text->paragraphs) {
            paragraph->setColorSystem(colorSystem.Ptr(), moved);
        }
    } else {
        for (const CPtr<CFormatedParagraph>& paragraph : stretch) {
            paragraph->setColorSystem(colorSystem.Ptr(), moved);
        }
    }
    text->notify(&IFormatedTextNotification::OnFormatedTextFormatChanged);
    text->notify(&IFormatedTextNotification::OnFormatedTextChanged);
}

// The older event keeps its format values (the state before both changes)
// and takes a stretch that covers both: the text's list now is the one
// between the two changes, the newer event's list before its change.
bool CFormatedUndoEvent<CFormatedText>::TryMerge(IUndoEvent* newer, bool insideGroup, CPtr<IUndoEvent>& result)
{
    if (!insideGroup) {
        return false;
    }
    auto* other = dynamic_cast<CFormatedUndoEvent<CFormatedText>*>(newer);
    if (other == nullptr || other->target != target) {
        return false;
    }
    if (other->replacesParagraphs && !replacesParagraphs) {
        replacesParagraphs = true;
        keptBefore = other->keptBefore;
        keptAfter = other->keptAfter;
        stretch = other->stretch;
    } else if (other->replacesParagraphs) {
        // Between the changes: [0, keptBefore) our stretch's replacement
        // [size - keptAfter, size); before ours: the same ends around stretch.
        const CFormatedParagraphs& between = target->paragraphs;
        const int size = between.Size();
        KV_ASSERT(keptBefore <= size - keptAfter);
        const int before = std::min(keptBefore, other->keptBefore);
        const int after = std::min(keptAfter, other->keptAfter);
        CFormatedParagraphs merged;
        merged.SetBufferSize((keptBefore - before) + stretch.Size() + (keptAfter - after));
        for (int i = before; i < keptBefore; ++i) {
            merged.Add(between[i]);
        }
        merged.InsertAt(merged.Size(), stretch);
        for (int i = size - keptAfter; i < size - after; ++i) {
            merged.Add(between[i]);
        }
        keptBefore = before;
        keptAfter = after;
        stretch = std::move(merged);
    }
    result = this;
    return true;
}
