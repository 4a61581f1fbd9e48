/*
 * Holds a block's selected flag and tells listeners when SetSelected really changes it.
 */
#include "Form/BlockActivity.h"

#include "kv/Archive.h"

#include <cstdint>

void CShellBlockActivityState::SetSelected(bool selected)
{
    if (selected == isSelected) {
        return;
    }
    // Stored before the calls, so a listener reading IsSelected sees the new value, and one
    // setting that value again returns early.
    isSelected = selected;
    listeners.ForEach([](IBlockActivityNotifications* listener) { listener->OnSelectionChanged(); });
}

void CShellBlockActivityState::AddListener(IBlockActivityNotifications* listener)
{
    KV_ASSERT(listener != nullptr);
    // A second entry would be told twice of one change.
    if (!listeners.Contains(listener)) {
        listeners.Add(listener, 0);
    }
}

void CShellBlockActivityState::RemoveListener(IBlockActivityNotifications* listener)
{
    listeners.Remove(listener);
}

void CShellBlockActivityState::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(isSelected ? 1 : 0);
    } else {
        std::int32_t stored = 0;
        archive >> stored;
        // Assigned directly, since SetSelected would call listeners in mid-load.
        isSelected = stored != 0;
    }
}
