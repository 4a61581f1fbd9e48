#pragma once
// A report list whose tracked columns always share the list's client width
// in proportion: when the list is resized they are redistributed, and a
// dragged divider takes its room from the columns after it (never below 20
// pixels each; the last column's divider does not move). The owner sets the
// list enabled once its tracked columns exist.
#include "kv/Array.h"
#include "wex/Controls.h"

class CResizeListCtrl : public WEX::CListCtrl {
public:
    // The narrowest a tracked column becomes through resizing.
    static constexpr int MinimumColumnWidth = 20;

    // Inserts a column and tracks it; a failed insertion is an internal error.
    int InsertColumn(int index, const LVCOLUMNW& column);
    // A left-aligned column one pixel wide with the header text.
    int InsertColumn(const KV::CUnicodeString& header, int index, int subItem);

    int GetTrackedCount() const { return trackedColumns.Size(); }
    // The list column of a tracked position; -1 when the column is not tracked.
    int GetTrackedColumn(int position) const;
    int FindTrackedPosition(int column) const;
    // Width of the tracked column at the position (out of range: internal error).
    int GetTrackedWidth(int position) const;
    void SetTrackedWidth(int position, int width);

    // Proportional sizing on or off; on needs a tracked column.
    void SetResizeEnabled(bool on);
    bool IsResizeEnabled() const { return enabled; }

    // The width of the client area the columns share.
    int GetListClientWidth() const;

    // Redistributes the widths to the total in proportion: each is scaled and
    // truncated, none below the minimum (the excess carried to the next), the
    // rest spread evenly and then one pixel at a time from the cursor, which
    // wraps and is kept for the next call. A zero sum is an internal error.
    static void Redistribute(KV::CArray<int>& widths, int total, int& cursor);

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // Redistributes the tracked positions first..first+count-1 to the total.
    void RedistributeRun(int first, int count, int total);
    // The header's width request for a tracked position: the width to take.
    int ApplyDividerDrag(int position, int requested, bool growingOnly);
    // The header's width notifications (HDN_ITEMCHANGINGW, HDN_ITEMCHANGEDW).
    void OnHeaderNotify(NMHDR* header, LRESULT* result);
    bool IsHeaderWidthNotification(const NMHDR* header, int& position) const;

private:
    LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM lParam);
    LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam);
    // Redistributes all tracked columns to the client width when it differs.
    void FitToWidth(int clientWidth, bool onlyWhenNarrower);
    int SumTrackedWidths(int first, int count) const;

    bool enabled = false;
    KV::CArray<int> trackedColumns;
    int adjustCursor = 0;
};
