// System colours and cursors.
#include "GdiPrivate.h"
#include "GdiQt.h"
#include "WinQtWindows.h"

#include <QCursor>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include <map>
#include <unordered_set>

namespace {

// Valid colour indexes run from 0 to 30. GetSysColor checks this range before classicColour reads
// its table, whose size comes from the same constant.
constexpr int SysColourCount = 31;

// Colours set through SetSysColors. GetSysColor looks here first, so an entry hides the palette
// and the table for its index.
std::map<int, COLORREF>& overrides()
{
    static std::map<int, COLORREF> colours;
    return colours;
}

// Alpha is dropped and red lands in the lowest byte: QColor(0, 120, 215) becomes 0x00D77800.
COLORREF fromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// The colours of the desktop's palette where they have a counterpart.
bool paletteColour(int index, COLORREF& colour)
{
    // Without an application object there is no palette to ask; false sends GetSysColor on to the
    // fixed table.
    if (qGuiApp == nullptr) {
        return false;
    }
    // Read afresh on each call, so a changed desktop palette shows at the next query without any
    // cache to clear.
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case COLOR_WINDOW:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Base));
        return true;
    case COLOR_WINDOWTEXT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Text));
        return true;
    case COLOR_BTNFACE:
    case COLOR_MENU:
    case COLOR_MENUBAR:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Button));
        return true;
    case COLOR_BTNTEXT:
    case COLOR_MENUTEXT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::ButtonText));
        return true;
    case COLOR_BTNSHADOW:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Dark));
        return true;
    case COLOR_BTNHIGHLIGHT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Light));
        return true;
    case COLOR_3DDKSHADOW:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Shadow));
        return true;
    case COLOR_3DLIGHT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Midlight));
        return true;
    case COLOR_HIGHLIGHT:
    case COLOR_MENUHILIGHT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Highlight));
        return true;
    case COLOR_HIGHLIGHTTEXT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::HighlightedText));
        return true;
    case COLOR_GRAYTEXT:
        // The one entry taken from the Disabled group; the others use Active.
        colour = fromQColor(palette.color(QPalette::Disabled, QPalette::Text));
        return true;
    case COLOR_INFOBK:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::ToolTipBase));
        return true;
    case COLOR_INFOTEXT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::ToolTipText));
        return true;
    case COLOR_HOTLIGHT:
        colour = fromQColor(palette.color(QPalette::Active, QPalette::Link));
        return true;
    // Indexes without a counterpart, such as COLOR_SCROLLBAR, leave the output untouched and fall
    // back to classicColour.
    default:
        return false;
    }
}

// The position in the table is the COLOR_ index, so entries must keep their order: index 13,
// COLOR_HIGHLIGHT, gives RGB(0, 120, 215). There is no range check here; the caller must have made
// it.
COLORREF classicColour(int index)
{
    static const COLORREF colours[SysColourCount] = {
        RGB(200, 200, 200), RGB(0, 0, 0), RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
        RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0),
        RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215), RGB(255, 255, 255),
        RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0), RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0), RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 102, 204), RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
        RGB(240, 240, 240)};
    return colours[index];
}

// Cursors: a picture with its hot spot, or one of Qt's shapes.
struct CCursorObject {
    QImage image;
    POINT hotSpot{0, 0};
    // Qt::ArrowCursor is 0, so -1 marks a cursor that uses the image instead.
    int shape = -1;
    // Set for the standard cursors, whose handles standardCursor keeps in its cache; DestroyCursor
    // must not free them.
    bool shared = false;
};

std::unordered_set<HCURSOR>& liveCursors()
{
    // Allocated once and never deleted, so cursors can still be looked up or destroyed while other
    // static objects are torn down at exit.
    static auto* cursors = new std::unordered_set<HCURSOR>();
    return *cursors;
}

// A handle is the object's address in disguise. Looking it up in the live set first means that a
// null, foreign or already destroyed handle gives null instead of being dereferenced.
CCursorObject* cursorOf(HCURSOR cursor)
{
    return cursor != nullptr && liveCursors().count(cursor) != 0 ? reinterpret_cast<CCursorObject*>(cursor) : nullptr;
}

// From here on the object belongs to its handle: DestroyCursor deletes it unless it is shared.
HCURSOR registerCursor(CCursorObject* object)
{
    auto handle = reinterpret_cast<HCURSOR>(object);
    liveCursors().insert(handle);
    return handle;
}

// Each known id gets one object on first use, and later calls return the same handle. An unlisted
// id gives null and is not cached, which lets LoadCursorW try the resources instead.
HCURSOR standardCursor(ULONG_PTR id)
{
    static std::map<ULONG_PTR, HCURSOR> cursors;
    auto found = cursors.find(id);
    if (found != cursors.end()) {
        return found->second;
    }
    int shape = -1;
    switch (id) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32516: shape = Qt::UpArrowCursor; break;
    case 32642: shape = Qt::SizeFDiagCursor; break;
    case 32643: shape = Qt::SizeBDiagCursor; break;
    case 32644: shape = Qt::SizeHorCursor; break;
    case 32645: shape = Qt::SizeVerCursor; break;
    case 32646: shape = Qt::SizeAllCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    case 32650: shape = Qt::BusyCursor; break;
    case 32651: shape = Qt::WhatsThisCursor; break;
    default: return nullptr;
    }
    auto* object = new CCursorObject();
    object->shape = shape;
    object->shared = true;
    HCURSOR handle = registerCursor(object);
    cursors.emplace(id, handle);
    return handle;
}

} // namespace

HINSTANCE GetResourceInstance()
{
    // Only the address matters: it is a non-null value unique in the process, with no module data
    // behind it.
    static char module = 0;
    return reinterpret_cast<HINSTANCE>(&module);
}

// An override wins over the palette, and the palette over the fixed table. An index out of range
// gives 0, which a caller cannot tell from black.
DWORD GetSysColor(int index)
{
    if (index < 0 || index >= SysColourCount) {
        return 0;
    }
    auto found = overrides().find(index);
    if (found != overrides().end()) {
        return found->second;
    }
    COLORREF colour = 0;
    return paletteColour(index, colour) ? colour : classicColour(index);
}

BOOL SetSysColors(int count, const INT* indexes, const COLORREF* colours)
{
    // A count of zero is accepted even with null arrays.
    if (count < 0 || (count > 0 && (indexes == nullptr || colours == nullptr))) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        if (indexes[i] >= 0 && indexes[i] < SysColourCount) {
            // Clearing the top byte keeps stored values in the form fromQColor produces, so equal
            // colours share one brush in GetSysColorBrush. Indexes out of range are skipped
            // without failing the call, and the last of several equal indexes wins.
            overrides()[indexes[i]] = colours[i] & 0x00FFFFFF;
        }
    }
    return TRUE;
}

HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= SysColourCount) {
        return nullptr;
    }
    // One stock brush per colour value, so that a brush once handed out keeps its colour.
    static std::map<COLORREF, HBRUSH> brushes;
    // The cache key is the colour, not the index. After an index changes from red to blue, the
    // next call returns the blue brush while the handle given out earlier stays red.
    const COLORREF colour = GetSysColor(index);
    auto found = brushes.find(colour);
    if (found != brushes.end()) {
        return found->second;
    }
    HBRUSH brush = CreateSolidBrush(colour);
    WinGdi::FindObject(brush)->stock = true;
    brushes.emplace(colour, brush);
    return brush;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Null has to be refused first, since IS_INTRESOURCE would accept it as the id 0.
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only a null instance asks for the standard cursors. Any other instance, or an id
    // standardCursor does not list, goes on to the pictures in the Qt resources.
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        if (HCURSOR cursor = standardCursor(reinterpret_cast<ULONG_PTR>(name))) {
            return cursor;
        }
    }
    // A numeric id becomes its decimal text, so 101 looks for ":/cursors/101.png".
    const QString key = IS_INTRESOURCE(name) ? QString::number(reinterpret_cast<ULONG_PTR>(name)) : QString::fromUtf16(name);
    const QString path = QStringLiteral(":/cursors/%1.png").arg(key);
    const QImage image = QFile::exists(path) ? WinQt::ReadPngFile(path) : QImage();
    if (image.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto* object = new CCursorObject();
    object->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The hot spot travels in the picture's "HotSpot" text: "x,y".
    const QStringList hot = image.text(QStringLiteral("HotSpot")).split(QLatin1Char(','));
    // "4,7" gives the point (4, 7). Without the text the split yields a single part and the hot
    // spot stays at (0, 0); a part that is no number counts as 0.
    if (hot.size() == 2) {
        object->hotSpot = POINT{hot[0].trimmed().toInt(), hot[1].trimmed().toInt()};
    }
    // Unlike the standard cursors, each load makes a new object, which the caller releases with
    // DestroyCursor.
    return registerCursor(object);
}

BOOL DestroyCursor(HCURSOR cursor)
{
    CCursorObject* object = cursorOf(cursor);
    if (object == nullptr) {
        return FALSE;
    }
    // A shared cursor reports success but stays alive, because its cached handle will be given out
    // again.
    if (!object->shared) {
        // The handle leaves the live set before the memory goes, so cursorOf no longer accepts it.
        liveCursors().erase(cursor);
        delete object;
    }
    return TRUE;
}

BOOL GetCursorHotSpot(HCURSOR cursor, LPPOINT hotSpot)
{
    const CCursorObject* object = cursorOf(cursor);
    if (object == nullptr || hotSpot == nullptr) {
        return FALSE;
    }
    *hotSpot = object->hotSpot;
    return TRUE;
}

namespace WinQt {

QCursor ToQCursor(HCURSOR cursor)
{
    const CCursorObject* object = cursorOf(cursor);
    // An unknown or destroyed handle still yields a visible cursor, the arrow.
    if (object == nullptr) {
        return QCursor(Qt::ArrowCursor);
    }
    if (object->shape >= 0) {
        return QCursor(static_cast<Qt::CursorShape>(object->shape));
    }
    return QCursor(QPixmap::fromImage(object->image), object->hotSpot.x, object->hotSpot.y);
}

} // namespace WinQt

// System metrics ------------------------------------------------------------------------


BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT)
{
    // The cast also gives null for a plain QCoreApplication, which has neither screens nor fonts
    // to ask about.
    if (data == nullptr || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return FALSE;
    }
    if (action == SPI_GETWORKAREA) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return FALSE;
        }
        // RECT's right and bottom lie just outside the area, while QRect::right() is the last
        // column inside. For a width of 1920 from 0 the result must be 1920, not 1919, hence the
        // sums.
        const QRect area = screen->availableGeometry();
        *static_cast<RECT*>(data) = RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
        return TRUE;
    }
    const LOGFONTW general = WinQt::LogFontOf(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
        // The caller must fill in cbSize beforehand; another size means another layout, so nothing
        // is written. On success only the fonts are set and the other members keep the caller's
        // values.
        if (metrics->cbSize != sizeof(NONCLIENTMETRICSW)) {
            return FALSE;
        }
        metrics->lfCaptionFont = WinQt::LogFontOf(QFontDatabase::systemFont(QFontDatabase::TitleFont));
        metrics->lfSmCaptionFont = metrics->lfCaptionFont;
        metrics->lfMenuFont = general;
        metrics->lfStatusFont = general;
        metrics->lfMessageFont = general;
        return TRUE;
    }
    if (action == SPI_GETICONMETRICS) {
        auto* metrics = static_cast<ICONMETRICSW*>(data);
        // The same size rule as for the non-client metrics, and here lfFont alone is written.
        if (metrics->cbSize != sizeof(ICONMETRICSW)) {
            return FALSE;
        }
        metrics->lfFont = general;
        return TRUE;
    }
    // Any other action is refused with the caller's data untouched.
    return FALSE;
}
