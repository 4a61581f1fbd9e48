// The helpers of the dialogs tests.
#include "DialogsTestTools.h"

namespace dialogstest {

std::vector<std::string> Rows(HWND dialog, int listId)
{
    HWND list = GetDlgItem(dialog, listId);
    std::vector<std::string> rows;
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char16_t buffer[512] = {};
        LVITEMW item{};
        item.pszText = buffer;
        item.cchTextMax = 512;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        rows.push_back(KV::CUnicodeString(buffer).ToUtf8());
    }
    return rows;
}

void SelectRow(HWND dialog, int listId, int row)
{
    LVITEMW item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(GetDlgItem(dialog, listId), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void OnNextModal(std::function<void(HWND dialog)> action)
{
    ::OnNextModal([action](QWidget* modal) { action(WinQt::WindowOf(modal)); });
}

} // namespace dialogstest
