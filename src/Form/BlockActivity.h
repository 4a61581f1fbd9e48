#pragma once
// The activity state of a block: whether it is selected in the page view, and
// the presentations that want to know when that changes.
//
// The selection lives in the model, not in the view, so that every view and a
// block's group logic see the same selection, and so that it travels with the
// block through its archive. Changing it is not undoable and is recorded
// nowhere.
#include "ModelTools/NotifySource.h"
#include "kv/Object.h"

// A listener of one block's selection; it knows which block it watches.
class IBlockActivityNotifications {
public:
    virtual ~IBlockActivityNotifications() = default;
    virtual void OnSelectionChanged() = 0;
};

class CShellBlockActivityState : public virtual KV::IObject {
public:
    CShellBlockActivityState() = default;
    CShellBlockActivityState(const CShellBlockActivityState&) = delete;
    CShellBlockActivityState& operator=(const CShellBlockActivityState&) = delete;

    bool IsSelected() const { return isSelected; }
    // Tells every listener, in list order, when the value changes. A listener
    // may add or remove listeners, itself included, while it is told; no other
    // listener is skipped or told twice for that.
    void SetSelected(bool selected);
    // Appends the listener unless it is already there.
    void AddListener(IBlockActivityNotifications* listener);
    // Removes the listener when it is there.
    void RemoveListener(IBlockActivityNotifications* listener);
    int GetListenerCount() const { return listeners.Count(); }

    // The selection flag as a 4-byte integer, 1 or 0, without a version of its
    // own; any non-zero value read selects. Reading tells nobody.
    void Serialize(KV::CArchive& archive) override;

private:
    bool isSelected = false;
    CListenerList<IBlockActivityNotifications> listeners;
};
