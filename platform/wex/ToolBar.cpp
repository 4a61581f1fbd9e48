// Toolbars: the toolbar control's messages, and windows in place of buttons.
#include "ToolBar.h"

#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

namespace WEX {

// Wraps the toolbar control: the base class turns its calls into TB_ messages, and the derived
// class builds a toolbar from a text resource, gives it pictures and keeps its buttons up to date.
// Reading the resource fills imageCommands, where a command's position is also its image index.
// UpdateButtons later walks that same list, asks the command target about each command and writes
// back the states that differ. The window must exist before pictures, a notify target or controls
// are set, since those calls go to its handle.
bool CToolBarCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, u"ToolbarWindow32", u"", style, rect, parent, id);
}

bool CToolBarCtrl::AddButtons(int count, const TBBUTTON* buttons)
{
    return SendMessageW(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons)) != FALSE;
}

int CToolBarCtrl::GetButtonCount() const
{
    return static_cast<int>(SendMessageW(TB_BUTTONCOUNT));
}

int CToolBarCtrl::CommandToIndex(UINT command) const
{
    return static_cast<int>(SendMessageW(TB_COMMANDTOINDEX, command));
}

bool CToolBarCtrl::GetItemRect(int index, RECT* rect) const
{
    return SendMessageW(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)) != FALSE;
}

bool CToolBarCtrl::SetButtonInfo(UINT command, const TBBUTTONINFOW& info)
{
    return SendMessageW(TB_SETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

int CToolBarCtrl::GetButtonInfo(UINT command, TBBUTTONINFOW& info) const
{
    return static_cast<int>(SendMessageW(TB_GETBUTTONINFOW, command, reinterpret_cast<LPARAM>(&info)));
}

// Both the button and the window are checked before anything changes, so a false result leaves the
// toolbar as it was.
bool CToolBar::SetControl(UINT command, HWND control, bool fit)
{
    const int index = CommandToIndex(command);
    if (index < 0 || !::IsWindow(control)) {
        return false;
    }
    RECT window{0, 0, 0, 0};
    ::GetWindowRect(control, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // The button turns into a separator whose width is that of the window, so the buttons after it
    // make room. Its command id stays, and the command still finds it.
    if (fit) {
        TBBUTTONINFOW info{};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_STYLE | TBIF_SIZE;
        info.fsStyle = TBSTYLE_SEP;
        info.cx = static_cast<WORD>(width);
        SetButtonInfo(command, info);
    }
    // Read after the resize above, so the window is placed by the present layout.
    RECT item{0, 0, 0, 0};
    GetItemRect(index, &item);
    // Half of the spare height goes above the window: an item from 2 to 32 and a window 20 high
    // give 2 + (30 - 20) / 2 = 7. A window higher than the item gets a negative share and starts
    // above it.
    const int top = item.top + ((item.bottom - item.top) - height) / 2;
    ::SetWindowPos(control, nullptr, item.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(control, SW_SHOWNA);
    return true;
}

// The whole text is parsed before the window is made, so a damaged line returns false without
// leaving a window behind.
bool CToolBar::CreateFromResource(HWND parent, int id, DWORD style)
{
    QFile file(QStringLiteral(":/toolbars/%1.toolbar").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    std::vector<TBBUTTON> buttons;
    imageCommands.clear();
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        TBBUTTON button{};
        if (line == QStringLiteral("SEPARATOR")) {
            button.iBitmap = -1;
            button.fsStyle = TBSTYLE_SEP;
        } else if (line.startsWith(QStringLiteral("BUTTON "))) {
            bool ok = false;
            const UINT command = line.mid(7).trimmed().toUInt(&ok);
            // Command 0 is refused along with text that is not a number.
            if (!ok || command == 0) {
                return false;
            }
            button.idCommand = static_cast<int>(command);
            // The image index counts buttons only: the lines BUTTON 10, SEPARATOR, BUTTON 11 give
            // the images 0 and 1.
            button.iBitmap = static_cast<int>(imageCommands.size());
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = TBSTYLE_BUTTON;
            imageCommands.push_back(command);
        } else {
            return false;
        }
        buttons.push_back(button);
    }
    if (!Create(style, RECT{0, 0, 1, 1}, parent, static_cast<UINT>(id))) {
        return false;
    }
    // A resource without buttons still counts as success, and no empty array is sent to the
    // control.
    return buttons.empty() || AddButtons(static_cast<int>(buttons.size()), buttons.data());
}

namespace {

// The images of a strip: squares side by side, light grey made transparent.
std::vector<QPixmap> toolBarStrip(int bitmap)
{
    std::vector<QPixmap> cut;
    QImage strip = WinQt::ReadPngFile(QStringLiteral(":/bitmaps/%1.png").arg(bitmap));
    if (strip.isNull() || strip.height() <= 0) {
        return cut;
    }
    // This format holds each pixel in 32 bits, which reading the scan lines as QRgb below depends
    // on.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(0xC0, 0xC0, 0xC0);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x) {
            // The comparison leaves out the alpha byte, so the grey is matched whatever its
            // opacity; the 0 written is fully transparent.
            if ((line[x] & 0x00FFFFFF) == (key & 0x00FFFFFF)) {
                line[x] = 0;
            }
        }
    }
    const int size = strip.height();
    // The height gives the side of a square. A strip 50 wide and 16 high yields pictures at 0, 16
    // and 32, and the last 2 columns are dropped.
    for (int x = 0; x + size <= strip.width(); x += size) {
        cut.push_back(QPixmap::fromImage(strip.copy(x, 0, size, size)));
    }
    return cut;
}

} // namespace

// The normal strip sets the number of icons. Where the hot or disabled strip is shorter or absent,
// the icon gets no picture of its own for that mode and QIcon derives one from the normal picture.
// When the normal strip fails, the earlier images stay.
bool CToolBar::LoadImages(int normalBitmap, int hotBitmap, int disabledBitmap)
{
    const std::vector<QPixmap> normal = toolBarStrip(normalBitmap);
    if (normal.empty()) {
        return false;
    }
    const std::vector<QPixmap> hot = hotBitmap == 0 ? std::vector<QPixmap>() : toolBarStrip(hotBitmap);
    const std::vector<QPixmap> disabled = disabledBitmap == 0 ? std::vector<QPixmap>() : toolBarStrip(disabledBitmap);
    images.clear();
    for (std::size_t i = 0; i < normal.size(); ++i) {
        QIcon icon(normal[i]);
        if (i < hot.size()) {
            icon.addPixmap(hot[i], QIcon::Active);
        }
        if (i < disabled.size()) {
            icon.addPixmap(disabled[i], QIcon::Disabled);
        }
        images.push_back(icon);
    }
    imageSize = normal.front().height();
    WinQt::SetToolBarImages(GetSafeHwnd(), images, imageSize, imageSize);
    return true;
}

// TB_SETPARENT changes only who is notified; the toolbar keeps its place in the window tree.
void CToolBar::SetNotifyTarget(HWND target)
{
    SendMessageW(TB_SETPARENT, reinterpret_cast<WPARAM>(target));
}

std::vector<UINT> CToolBar::GetButtonCommands() const
{
    return imageCommands;
}

namespace {

// The state an update-UI row gives one button.
class CToolBarCmdUI : public CCmdUI {
public:
    using CCmdUI::CCmdUI;
    void Enable(bool on) override { enabled = on; }
    void SetCheck(int check) override { checked = check != 0; }
    void SetRadio(bool on) override { checked = on; }
    // The starting values count when a row sets only one of the two: a row that just calls
    // SetCheck leaves the button enabled.
    bool enabled = true;
    bool checked = false;
};

} // namespace

void CToolBar::UpdateButtons(CCmdTarget& target, bool autoDisable)
{
    for (UINT command : imageCommands) {
        CToolBarCmdUI ui(command);
        if (!target.OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr)) {
            if (!autoDisable) {
                continue;
            }
            // Only a command without a command row is disabled (looked up, not run).
            const CMessageMapEntry* entry = nullptr;
            // With an entry pointer passed, the result tells whether a row for the command exists,
            // and that becomes the enabled state.
            ui.enabled = target.OnCmdMsg(command, CN_COMMAND, nullptr, &entry);
        }
        TBBUTTONINFOW info{};
        info.cbSize = sizeof info;
        info.dwMask = TBIF_STATE;
        const BYTE state = static_cast<BYTE>((ui.enabled ? TBSTATE_ENABLED : 0) | (ui.checked ? TBSTATE_CHECKED : 0));
        TBBUTTONINFOW current{};
        current.cbSize = sizeof current;
        current.dwMask = TBIF_STATE;
        // The state is written only when it differs, so repeated updates do not disturb an
        // unchanged button.
        if (GetButtonInfo(command, current) >= 0 && current.fsState != state) {
            info.fsState = state;
            SetButtonInfo(command, info);
        }
    }
}

} // namespace WEX
