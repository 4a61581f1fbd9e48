// The undo events of the page's setters and the snapshot of a page's head.
#include "Form/LayoutUndoEvents.h"

#include "Form/ShellLayout.h"

#include "Form/Block.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

// Resize ---------------------------------------------------------------------------

CLayoutResizeUndoEvent::CLayoutResizeUndoEvent(CShellLayout* layout, const KV::CSize& oldSize)
    : layout(layout), size(oldSize)
{
    // The old size is handed in, not read from the page, so this event may be built after the page
    // has already taken its new size. The other events here read the page themselves.
    KV_ASSERT(layout != nullptr);
}

void CLayoutResizeUndoEvent::Apply()
{
    layout->SetSize(size);
}

// Inside a group or not (see the header).
bool CLayoutResizeUndoEvent::TryMerge(IUndoEvent* newer, bool, KV::CPtr<IUndoEvent>& result)
{
    // The literal true goes where the background and page defaults events pass on their
    // insideGroup, so being outside a group does not stop a merge.
    return MergeIntoOlderSnapshot(this, newer, true, result, &CLayoutResizeUndoEvent::layout);
}

// Margins --------------------------------------------------------------------------

CLayoutMarginsChangeUndoEvent::CLayoutMarginsChangeUndoEvent(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
    // The margins are read from the page as it is now, so the event must be built before the
    // setter changes them. Built afterwards, it would hold the new margins and undo would do
    // nothing.
    margins = layout->GetMargins();
}

void CLayoutMarginsChangeUndoEvent::Apply()
{
    layout->SetMargins(margins);
}

bool CLayoutMarginsChangeUndoEvent::TryMerge(IUndoEvent* newer, bool, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, true, result, &CLayoutMarginsChangeUndoEvent::layout);
}

// Name -----------------------------------------------------------------------------

CLayoutNameChangeUndoEvent::CLayoutNameChangeUndoEvent(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
    // As with the margins, the event has to exist before the rename, or it would keep the new
    // name.
    name = layout->GetName();
}

void CLayoutNameChangeUndoEvent::Apply()
{
    layout->SetName(name);
}

bool CLayoutNameChangeUndoEvent::TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&)
{
    // The result is left untouched, so the caller must not read it after a false return.
    return false;
}

// Background extent ------------------------------------------------------------------

CLayoutColorSettingsChangeUndoEvent::CLayoutColorSettingsChangeUndoEvent(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
    insideMargins = layout->GetBackgroundInsideMargins();
}

void CLayoutColorSettingsChangeUndoEvent::Apply()
{
    layout->SetBackgroundInsideMargins(insideMargins);
}

bool CLayoutColorSettingsChangeUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CLayoutColorSettingsChangeUndoEvent::layout);
}

// Occurrences and default font ------------------------------------------------------

CLayoutPageDefaultsUndoEvent::CLayoutPageDefaultsUndoEvent(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
    // Both pairs are kept even if only one of them is about to change, so undo puts back all four
    // values together.
    minOccurs = layout->GetMinOccurs();
    maxOccurs = layout->GetMaxOccurs();
    fontName = layout->GetDefaultFontName();
    fontSize = layout->GetDefaultFontSize();
}

void CLayoutPageDefaultsUndoEvent::Apply()
{
    // One opposite event for both: recorded here, before the setters, which
    // would otherwise record one each.
    if (minOccurs == layout->GetMinOccurs() && maxOccurs == layout->GetMaxOccurs()
        && fontName == layout->GetDefaultFontName() && fontSize == layout->GetDefaultFontSize()) {
        // Nothing differs, so no event is recorded and the stack gains no step without effect.
        return;
    }
    if (IUndoStack* stack = layout->GetUndoStack()) {
        // The constructor reads the page's current values. If this event holds occurrences 1 to 1
        // and the page has 0 to 5, the new event keeps 0 to 5 and the page then goes back to 1 to
        // 1. Without a stack the values are still restored, but nothing is recorded.
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CLayoutPageDefaultsUndoEvent(layout.Ptr())).Ptr());
    }
    layout->SetOccurs(minOccurs, maxOccurs);
    layout->SetDefaultFont(fontName, fontSize);
}

bool CLayoutPageDefaultsUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CLayoutPageDefaultsUndoEvent::layout);
}

// Snapshot ---------------------------------------------------------------------------

template <>
CSerializationUndoEvent<CShellLayout>::CSerializationUndoEvent(CShellLayout* layout) : object(layout)
{
    KV_ASSERT(layout != nullptr);
    KV::CMemoryFile file(1024);
    {
        // The inner scope destroys the archive before the file's data is taken, so whatever the
        // archive still writes at its end is included in the bytes.
        KV::CArchive archive(file, KV::CArchive::D_Store);
        layout->Serialize(archive);
    }
    bytes = file.Data();
}

template <>
void CSerializationUndoEvent<CShellLayout>::Apply()
{
    KV_ASSERT(object);
    // The present state first, so that redo can return to it.
    if (IUndoStack* stack = object->GetUndoStack()) {
        stack->AddEvent(KV::CPtr<IUndoEvent>(new CSerializationUndoEvent<CShellLayout>(object.Ptr())).Ptr());
    }
    KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    KV::CArchive archive(file, KV::CArchive::D_Load);
    // The bytes come from the page's full Serialize, but only the head is read back.
    // RestorePageHead must therefore follow the order in which Serialize writes, and a change to
    // one needs the same change in the other.
    object->RestorePageHead(archive);
}

template <>
bool CSerializationUndoEvent<CShellLayout>::TryMerge(IUndoEvent* newer, bool, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, true, result, &CSerializationUndoEvent<CShellLayout>::object);
}

// Call this before the change, since the snapshot is taken at once. A repeated call with no other
// event in between adds nothing, because the first snapshot already holds the state from before
// both changes.
void PushLayoutSnapshot(CShellLayout* layout)
{
    KV_ASSERT(layout != nullptr);
    IUndoStack* stack = layout->GetUndoStack();
    if (stack == nullptr) {
        return;
    }
    KV::CPtr<IUndoEvent> last;
    bool insideGroup = false;
    if (stack->GetLastEvent(last, insideGroup)) {
        // The cast gives null for other kinds of event, so a resize recorded since the last
        // snapshot leads to a new one. A snapshot of another page does not count either.
        auto* snapshot = dynamic_cast<CSerializationUndoEvent<CShellLayout>*>(last.Ptr());
        if (snapshot != nullptr && snapshot->GetObject() == layout) {
            return;
        }
    }
    // The temporary pointer holds the new event until AddEvent has returned.
    stack->AddEvent(KV::CPtr<IUndoEvent>(new CSerializationUndoEvent<CShellLayout>(layout)).Ptr());
}
