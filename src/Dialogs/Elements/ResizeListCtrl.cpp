// The proportional column widths of report lists.
#include "Dialogs/Elements/ResizeListCtrl.h"

#include "kv/Errors.h"

#include <cmath>

// Keeps the tracked columns of a report list as wide together as its client area. Size messages
// lead to FitToWidth, which compares the sum of the widths with the space and has RedistributeRun
// read, recompute and set them. ApplyDividerDrag settles a width requested for one column and lets
// the columns after it absorb the difference. The flag enabled gates the message handlers and is
// switched off while the class sets widths itself, and adjustCursor carries the place for odd
// pixels from one run to the next.
WEX_BEGIN_MESSAGE_MAP(CResizeListCtrl, WEX::CListCtrl)
    WEX::OnMessage<&CResizeListCtrl::OnWindowPosChanging>(WM_WINDOWPOSCHANGING),
    WEX::OnMessage<&CResizeListCtrl::OnWindowPosChanged>(WM_WINDOWPOSCHANGED),
    WEX::OnNotify<&CResizeListCtrl::OnHeaderNotify>(HDN_ITEMCHANGINGW, 0),
    WEX::OnNotify<&CResizeListCtrl::OnHeaderNotify>(HDN_ITEMCHANGEDW, 0),
WEX_END_MESSAGE_MAP()

int CResizeListCtrl::InsertColumn(int index, const LVCOLUMNW& column)
{
    const int inserted = WEX::CListCtrl::InsertColumn(index, column);
    KV_ASSERT(inserted >= 0);
    // The list's own column index is stored and not renumbered later, so columns have to be
    // inserted from left to right. A column inserted through the base class stays untracked.
    trackedColumns.Add(inserted);
    return inserted;
}

int CResizeListCtrl::InsertColumn(const KV::CUnicodeString& header, int index, int subItem)
{
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    // One pixel and not zero, because Redistribute scales the present widths. Three new columns of
    // 1 stretched to 300 get 100 each.
    column.cx = 1;
    // The structure wants a writable pointer, but inserting a column only reads the text.
    column.pszText = const_cast<LPWSTR>(header.Ptr());
    column.iSubItem = subItem;
    return InsertColumn(index, column);
}

int CResizeListCtrl::GetTrackedColumn(int position) const
{
    return position >= 0 && position < trackedColumns.Size() ? trackedColumns[position] : -1;
}

int CResizeListCtrl::FindTrackedPosition(int column) const
{
    for (int i = 0; i < trackedColumns.Size(); ++i) {
        if (trackedColumns[i] == column) {
            return i;
        }
    }
    return -1;
}

int CResizeListCtrl::GetTrackedWidth(int position) const
{
    KV_ASSERT(position >= 0 && position < trackedColumns.Size());
    return GetColumnWidth(trackedColumns[position]);
}

void CResizeListCtrl::SetTrackedWidth(int position, int width)
{
    KV_ASSERT(position >= 0 && position < trackedColumns.Size());
    SetColumnWidth(trackedColumns[position], width);
}

void CResizeListCtrl::SetResizeEnabled(bool on)
{
    // FitToWidth relies on this: whenever the flag is on there is at least one tracked column.
    KV_ASSERT(!on || trackedColumns.Size() > 0);
    enabled = on;
}

int CResizeListCtrl::GetListClientWidth() const
{
    return KV::CRect(GetClientRect()).Width();
}

void CResizeListCtrl::Redistribute(KV::CArray<int>& widths, int total, int& cursor)
{
    const int count = widths.Size();
    if (count == 0) {
        return;
    }
    long long sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += widths[i];
    }
    if (sum == total) {
        return;
    }
    // The sum is the divisor of the scale. Widths that are all zero hold no proportion to keep.
    KV_ASSERT(sum != 0);
    const double scale = static_cast<double>(total) / static_cast<double>(sum);
    int carry = 0;
    sum = 0;
    for (int i = 0; i < count; ++i) {
        // What a column gains by being raised to the minimum is taken from the next one. Widths
        // 30, 60 and 110 fitted to 100 scale to 15, 30 and 55; the first becomes 20 and carries
        // -5, so the result is 20, 25 and 55.
        int width = static_cast<int>(std::trunc(widths[i] * scale)) + carry;
        if (width < MinimumColumnWidth) {
            carry = width - MinimumColumnWidth;
            width = MinimumColumnWidth;
        } else {
            carry = 0;
        }
        widths[i] = width;
        sum += width;
    }
    if (sum != total) {
        // Truncation, or a carry left after the last column, makes the sum miss the total. The
        // even share leaves a difference smaller than the number of columns, so the loop below
        // ends within one round.
        const auto share = static_cast<int>((total - sum) / count);
        for (int i = 0; i < count; ++i) {
            widths[i] += share;
        }
        sum += static_cast<long long>(share) * count;
    }
    while (sum != total) {
        // The cursor may come from a run with more columns: left at 2 by a run of three, it starts
        // at 0 in a run of two.
        if (cursor < 0 || cursor >= count) {
            cursor = 0;
        }
        const int step = sum < total ? 1 : -1;
        // Three widths of 1 fitted to 100 become 33 each, and the missing pixel goes to the column
        // at the cursor. The cursor then moves on, so repeated resizing does not always favour the
        // same column.
        widths[cursor] += step;
        sum += step;
        ++cursor;
        if (cursor >= count) {
            cursor = 0;
        }
    }
}

int CResizeListCtrl::SumTrackedWidths(int first, int count) const
{
    int sum = 0;
    for (int i = first; i < first + count; ++i) {
        sum += GetTrackedWidth(i);
    }
    return sum;
}

void CResizeListCtrl::RedistributeRun(int first, int count, int total)
{
    if (count <= 0) {
        return;
    }
    KV::CArray<int> widths;
    for (int i = first; i < first + count; ++i) {
        widths.Add(GetTrackedWidth(i));
    }
    // Kept for comparison, so that only columns whose width really changes are set.
    const KV::CArray<int> before = widths;
    Redistribute(widths, total, adjustCursor);
    // Our own width changes must not come back here.
    const bool was = enabled;
    enabled = false;
    try {
        for (int i = 0; i < count; ++i) {
            if (widths[i] != before[i]) {
                SetTrackedWidth(first + i, widths[i]);
            }
        }
    } catch (...) {
        // The flag is restored on an exception too, otherwise the list would stop resizing for
        // good.
        enabled = was;
        throw;
    }
    enabled = was;
}

void CResizeListCtrl::FitToWidth(int clientWidth, bool onlyWhenNarrower)
{
    KV_ASSERT(trackedColumns.Size() > 0);
    const int sum = SumTrackedWidths(0, trackedColumns.Size());
    // Before a size change only shrinking is done; afterwards any difference is corrected. Columns
    // of 300 together shrink at once for a width of 280, but for 320 they wait until the window
    // has grown.
    if (onlyWhenNarrower ? clientWidth < sum : clientWidth != sum) {
        // A window narrower than its frame leaves a negative client width, which is taken as 0.
        RedistributeRun(0, trackedColumns.Size(), std::max(clientWidth, 0));
    }
}

LRESULT CResizeListCtrl::OnWindowPosChanging(WPARAM, LPARAM lParam)
{
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (enabled && position != nullptr && (position->flags & SWP_NOSIZE) == 0) {
        // The client width the new window size leaves, the frame and bars unchanged.
        const int frame = KV::CRect(GetWindowRect()).Width() - GetListClientWidth();
        // Done before the window shrinks, so the columns do not stick out of the smaller client
        // area and bring up a horizontal scroll bar.
        FitToWidth(position->cx - frame, true);
    }
    return Default();
}

LRESULT CResizeListCtrl::OnWindowPosChanged(WPARAM, LPARAM lParam)
{
    // Default handling comes first, as it lets the list take its new size and settle its scroll
    // bars. Only then is the client width the one to fill.
    const LRESULT result = Default();
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (enabled && position != nullptr && (position->flags & SWP_NOSIZE) == 0) {
        FitToWidth(GetListClientWidth(), false);
    }
    return result;
}

bool CResizeListCtrl::IsHeaderWidthNotification(const NMHDR* notification, int& position) const
{
    const auto* header = reinterpret_cast<const NMHEADERW*>(notification);
    if (header == nullptr || (header->hdr.code != HDN_ITEMCHANGINGW && header->hdr.code != HDN_ITEMCHANGEDW)
        || header->hdr.hwndFrom != GetSafeHwnd() || header->pitem == nullptr || (header->pitem->mask & HDI_WIDTH) == 0) {
        return false;
    }
    position = FindTrackedPosition(header->iItem);
    return position >= 0;
}

int CResizeListCtrl::ApplyDividerDrag(int position, int requested, bool growingOnly)
{
    const int count = trackedColumns.Size();
    const int current = GetTrackedWidth(position);
    // No column follows the last one to absorb a change, so it keeps its width.
    if (position == count - 1) {
        return current;
    }
    // In the first of the two stages a narrower request passes unchanged. The columns after it are
    // widened in the second stage, once the width is in place.
    if (growingOnly && requested <= current) {
        return requested;
    }
    int wanted = std::max(requested, MinimumColumnWidth);
    const int after = count - position - 1;
    int room = GetListClientWidth() - SumTrackedWidths(0, position) - wanted;
    // The columns after this one keep at least the minimum each. With three columns of 100 in 300
    // pixels, a request of 280 for the first leaves 20 where 40 are needed, so it gets 260 and the
    // others 20 each.
    if (room < MinimumColumnWidth * after) {
        wanted -= MinimumColumnWidth * after - room;
        room = MinimumColumnWidth * after;
    }
    // Happens when the columns before take nearly all the space; nothing is moved then.
    if (wanted < MinimumColumnWidth) {
        return current;
    }
    RedistributeRun(position + 1, after, room);
    return wanted;
}

void CResizeListCtrl::OnHeaderNotify(NMHDR* notification, LRESULT* result)
{
    *result = 0;
    int position = -1;
    if (!enabled || !IsHeaderWidthNotification(notification, position)) {
        return;
    }
    auto* header = reinterpret_cast<NMHEADERW*>(notification);
    const bool changing = header->hdr.code == HDN_ITEMCHANGINGW;
    const int width = ApplyDividerDrag(position, header->pitem->cxy, changing);
    if (width != header->pitem->cxy) {
        header->pitem->cxy = width;
        // In the second stage the column already has the requested width, so a corrected one must
        // be set on it directly. The flag is off meanwhile so this does not start another round.
        if (!changing) {
            const bool was = enabled;
            enabled = false;
            SetTrackedWidth(position, width);
            enabled = was;
        }
    }
    if (!changing) {
        Invalidate(true);
    }
}
