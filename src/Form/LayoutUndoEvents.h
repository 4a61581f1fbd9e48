#pragma once
// The undo events of a page's own setters: five events that keep the old value
// of one page property (or two), and the snapshot event, which keeps a whole page as
// archive bytes and restores it by reading them back. Applying an event calls
// the page's ordinary setter, which records the inverse event.
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <string>

class CShellLayout;

class CLayoutResizeUndoEvent : public IUndoEvent {
public:
    CLayoutResizeUndoEvent(CShellLayout* layout, const KV::CSize& oldSize);
    void Apply() override;
    // Resizes of one page merge, inside a group or not: one undo returns to the
    // size before the first.
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CShellLayout* GetLayout() const { return layout.Ptr(); }

private:
    KV::CPtr<CShellLayout> layout;
    KV::CSize size;
};

class CLayoutMarginsChangeUndoEvent : public IUndoEvent {
public:
    explicit CLayoutMarginsChangeUndoEvent(CShellLayout* layout);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CShellLayout* GetLayout() const { return layout.Ptr(); }

private:
    KV::CPtr<CShellLayout> layout;
    KV::CRect margins;
};

class CLayoutNameChangeUndoEvent : public IUndoEvent {
public:
    explicit CLayoutNameChangeUndoEvent(CShellLayout* layout);
    void Apply() override;
    // Renames never merge.
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CShellLayout* GetLayout() const { return layout.Ptr(); }

private:
    KV::CPtr<CShellLayout> layout;
    KV::CUnicodeString name;
};

class CLayoutColorSettingsChangeUndoEvent : public IUndoEvent {
public:
    explicit CLayoutColorSettingsChangeUndoEvent(CShellLayout* layout);
    void Apply() override;
    // Merges only inside a group.
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CShellLayout* GetLayout() const { return layout.Ptr(); }

private:
    KV::CPtr<CShellLayout> layout;
    int insideMargins;
};

// The occurrences and the default font of a page, as the page properties
// change them (their plain setters record nothing: reading and making pages
// use them). Applying it records the opposite event and sets both back.
class CLayoutPageDefaultsUndoEvent : public IUndoEvent {
public:
    explicit CLayoutPageDefaultsUndoEvent(CShellLayout* layout);
    void Apply() override;
    // Merges only inside a group: the older event holds the values from before both changes.
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CShellLayout* GetLayout() const { return layout.Ptr(); }

private:
    KV::CPtr<CShellLayout> layout;
    int minOccurs;
    int maxOccurs;
    KV::CUnicodeString fontName;
    int fontSize;
};

// A snapshot of a whole page as its archive bytes, taken before a change that
// the page's own events do not cover (the resolution). Applying it first
// records a snapshot of the present state, so the change can be redone, and
// then restores the page's resolution, size and margins from the bytes, in
// place, whatever undo stack and listeners the page has: the blocks are not
// part of what such a change touches, and later block changes are undone by
// their own events before this one.
template <class T>
class CSerializationUndoEvent : public IUndoEvent {
public:
    explicit CSerializationUndoEvent(T* object);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    T* GetObject() const { return object.Ptr(); }
    T* GetLayout() const { return object.Ptr(); }
    const std::string& GetBytes() const { return bytes; }

private:
    KV::CPtr<T> object;
    std::string bytes;
};

// Records a snapshot of the page before a change, unless the newest event of
// the page's stack is already a snapshot of this page. Nothing without a stack.
void PushLayoutSnapshot(CShellLayout* layout);
