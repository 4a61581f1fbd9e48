// Device contexts: creation over Qt's painters and devices, state, coordinates,
// clipping, and the drawing scope through which every primitive draws.
#include "GdiPrivate.h"
#include "GdiQt.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QScreen>

#include <cmath>
#include <unordered_set>

namespace {

// The set is allocated once and never freed, so contexts deleted during static destruction at
// program exit still find it intact.
std::unordered_set<HDC>& liveDCs()
{
    static auto* dcs = new std::unordered_set<HDC>();
    return *dcs;
}

// The context last found live: a paint asks for the same one tens of
// thousands of times, each a hash look-up. Forgotten when it is deleted.
HDC lastLiveDC = nullptr;

// Moves an object's selection count by delta: +1 when a context takes it up, -1 when it lets go. A
// handle that FindObject doesn't know is passed over, so a context can still be torn down when one
// of its objects is already gone.
void select(HGDIOBJ object, int delta)
{
    if (WinGdi::CObjectRecord* record = WinGdi::FindObject(object)) {
        record->selections += delta;
    }
}

// Falls back to 1920 by 1080 when there is no QGuiApplication or it has no primary screen, so
// callers get a non-empty size even in a run without a display.
QSize screenSize()
{
    if (qGuiApp != nullptr) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            return screen->geometry().size();
        }
    }
    return QSize(1920, 1080);
}

// A null result is an expected case: DeviceSize then reports 1 by 1, DeviceBitsPixel 32, and a
// drawing scope ends up without a painter.
WinGdi::CBitmapObject* selectedBitmap(const HDC__& dc)
{
    return WinGdi::ObjectAs<WinGdi::CBitmapObject>(dc.state.bitmap, OBJ_BITMAP);
}

// Selects the stock pen, brush and font and counts each selection, to be matched by the -1 calls
// in DeleteDC. Needs dc.memory set beforehand, since only memory contexts get the default bitmap.
void initState(HDC__& dc)
{
    dc.state.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc.state.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc.state.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    select(dc.state.pen, 1);
    select(dc.state.brush, 1);
    select(dc.state.font, 1);
    if (dc.memory) {
        dc.state.bitmap = WinGdi::DefaultBitmap();
        select(dc.state.bitmap, 1);
        // The bitmap points back to its context; SelectObject reads this link to refuse a bitmap
        // that is already selected elsewhere.
        static_cast<WinGdi::CBitmapObject*>(dc.state.bitmap)->selectedInto = &dc;
    }
}

// The clip region in force, or the whole surface when there is none.
QRegion currentClip(const HDC__& dc)
{
    return dc.state.hasClip ? dc.state.clip : QRegion(QRect(QPoint(0, 0), WinGdi::DeviceSize(dc)));
}

// Holds the one host through which window sizes are asked and overlay changes reported. It is null
// until SetWindowSurfaceHost is called, so each use tests it first.
WinQt::IWindowSurfaceHost*& surfaceHost()
{
    static WinQt::IWindowSurfaceHost* host = nullptr;
    return host;
}

} // namespace

namespace WinGdi {

// Turns a handle into a context by looking it up among the live ones, without dereferencing it, so
// a deleted or foreign handle yields null instead of a read of freed memory. The last hit is kept
// to skip the hash look-up; this holds only because DeleteDC clears lastLiveDC together with the
// set entry.
HDC__* DCOf(HDC dc)
{
    if (dc == nullptr) {
        return nullptr;
    }
    if (dc == lastLiveDC) {
        return dc;
    }
    if (liveDCs().count(dc) == 0) {
        return nullptr;
    }
    lastLiveDC = dc;
    return dc;
}

// Allocates and registers a context; DeleteDC is its counterpart. The caller fills in painter,
// window, sizes and resolution afterwards.
HDC NewDC(TTarget target)
{
    auto* dc = new HDC__();
    dc->target = target;
    // Must come before initState, which picks the default bitmap by this flag.
    dc->memory = target == TTarget::Bitmap;
    liveDCs().insert(dc);
    initState(*dc);
    return dc;
}

// Logical to device coordinates by translation alone, with no scaling. With window origin 100 and
// viewport origin 10, logical x 130 becomes 130 - 100 + 10 = 40. DPtoLP is the inverse and has to
// change along with it.
QPoint ToDevice(const HDC__& dc, int x, int y)
{
    return QPoint(x - dc.state.windowOrg.x + dc.state.viewportOrg.x, y - dc.state.windowOrg.y + dc.state.viewportOrg.y);
}

QPointF ToDeviceF(const HDC__& dc, double x, double y)
{
    return QPointF(x - dc.state.windowOrg.x + dc.state.viewportOrg.x, y - dc.state.windowOrg.y + dc.state.viewportOrg.y);
}

// The size comes from whatever the context draws on: the selected bitmap, the screen, the window's
// client area, or the size stored at creation. It also stands in for the clip region when none is
// set, so it affects the results of the clipping functions.
QSize DeviceSize(const HDC__& dc)
{
    switch (dc.target) {
    case TTarget::Bitmap: {
        const CBitmapObject* b = selectedBitmap(dc);
        return b == nullptr ? QSize(1, 1) : QSize(b->width, b->height);
    }
    case TTarget::None:
        return screenSize();
    case TTarget::Overlay: {
        SIZE size{0, 0};
        // Asked anew each time because the window may have been resized since GetDC; the size
        // stored then serves only when the host can't answer.
        if (GetWindowClientSize(dc.window, size)) {
            return QSize(size.cx, size.cy);
        }
        return dc.deviceSize;
    }
    default:
        return dc.deviceSize;
    }
}

int DeviceBitsPixel(const HDC__& dc)
{
    const CBitmapObject* b = dc.target == TTarget::Bitmap ? selectedBitmap(dc) : nullptr;
    return b == nullptr ? 32 : b->bitsPixel;
}

// Returns false both when no host is set and when the host doesn't know the window; GetDC turns
// either into an invalid handle error.
bool GetWindowClientSize(HWND window, SIZE& size)
{
    return surfaceHost() != nullptr && surfaceHost()->GetClientSize(window, size);
}

void NotifyOverlayChanged(HWND window, const QRect& area)
{
    if (surfaceHost() != nullptr) {
        surfaceHost()->OverlayChanged(window, area);
    }
}

// ----- Drawing scope ----------------------------------------------------------------

CDrawScope::CDrawScope(HDC__& dc, bool inverting, bool batching) : dc(dc), inverting(inverting)
{
    // A scope that doesn't batch draws straight away, so primitives still waiting must go out
    // first or they would land on top of this later drawing.
    if (!batching) {
        FlushVectorBatch();
    }
    switch (dc.target) {
    case TTarget::None:
        return;
    case TTarget::Bitmap: {
        CBitmapObject* b = selectedBitmap(dc);
        QImage* image = b == nullptr ? nullptr : b->BeginPaint();
        // Leaves without creating a painter; the destructor tests picturePainter and then skips
        // EndPaint, so BeginPaint and EndPaint stay paired.
        if (image == nullptr) {
            return;
        }
        picturePainter = std::make_unique<QPainter>(image);
        painter = picturePainter.get();
        // The flip maps y to height - y: in a bitmap 100 rows high, the top row, spanning y 0 to
        // 1, lands on 99 to 100, the last row in memory.
        if (b->bottomUp && b->DirectFormat() != QImage::Format_Invalid) {
            // The rows of a bottom-up section lie upside down in memory.
            painter->setTransform(QTransform(1, 0, 0, -1, 0, b->height));
        }
        break;
    }
    case TTarget::Painter:
    case TTarget::Device:
        painter = dc.painter;
        // A context that keeps its painter saves the painter's state once, at its first drawing,
        // and DeleteDC restores it. Later scopes then only correct what has changed, instead of a
        // save and restore around every primitive.
        if (dc.keepsPainter) {
            if (!dc.painterSaved) {
                painter->save();
                dc.painterSaved = true;
                painter->setTransform(dc.baseTransform);
                // The owner's clip is read after the base transform is set, because QPainter gives
                // clipRegion in its current logical coordinates. That puts it in the same device
                // coordinates as the context's own clip, so the two can be intersected below.
                dc.ownerClipped = painter->hasClipping();
                dc.ownerClip = dc.ownerClipped ? painter->clipRegion() : QRegion();
                // The record of the applied clip starts as the owner's, since that is what the
                // painter holds now. A first drawing without a clip of its own then has nothing to
                // set.
                dc.clipApplied = dc.ownerClipped;
                dc.appliedClip = dc.ownerClip;
            } else if (painter->transform() != dc.baseTransform) {
                // Waiting primitives were collected under the transform now in force, so they go
                // out before it is replaced.
                FlushVectorBatch();
                painter->setTransform(dc.baseTransform);
            }
            break;
        }
        // Without keepsPainter the owner may use the painter between two drawings, so each scope
        // saves the state here and the destructor restores it.
        painter->save();
        saved = true;
        painter->setTransform(dc.baseTransform);
        break;
    case TTarget::Overlay:
    case TTarget::Metafile:
        // These targets have no surface to paint on directly. The drawing is recorded into a
        // picture, which the destructor hands to the overlay or the metafile.
        picture = std::make_unique<QPicture>();
        picturePainter = std::make_unique<QPainter>(picture.get());
        painter = picturePainter.get();
        break;
    }
    // Only what differs is set: a PDF page says the brush again after each
    // change of the opacity, even to the value it had.
    if (painter->renderHints() & (QPainter::Antialiasing | QPainter::SmoothPixmapTransform)) {
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform, false);
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (painter->opacity() != 1.0) {
        painter->setOpacity(1.0);
    }
    // The pen is left as the last drawing set it: every drawing that strokes
    // sets its own, and setting one anew for each drawing cost a printed
    // page the pen's whole state again before each line and glyph run.
    if (dc.keepsPainter && (dc.target == TTarget::Painter || dc.target == TTarget::Device)) {
        // The clip the painter should have: the context's within the owner's.
        const bool clipped = dc.state.hasClip || dc.ownerClipped;
        QRegion wanted;
        if (dc.state.hasClip) {
            wanted = dc.ownerClipped ? dc.ownerClip.intersected(dc.state.clip) : dc.state.clip;
        } else {
            wanted = dc.ownerClip;
        }
        // The clip is set again only when it differs from the one last applied, or when
        // clipTouched says that record can't be relied on. The regions are compared only when a
        // clip is wanted, as an unclipped painter has none to match.
        if (dc.clipTouched || clipped != dc.clipApplied || (clipped && wanted != dc.appliedClip)) {
            // What waits in the batch was drawn under the old clip and must be written before the
            // new one takes effect.
            FlushVectorBatch();
            if (clipped) {
                painter->setClipRegion(wanted, Qt::ReplaceClip);
            } else {
                painter->setClipping(false);
            }
            dc.clipApplied = clipped;
            dc.appliedClip = wanted;
            dc.clipTouched = false;
        }
        // Comes after the transform and clip are settled, so the batch opens on the state its
        // primitives need.
        if (batching && IsVectorSurface(*painter)) {
            OpenVectorBatch(*painter);
        }
        return;
    }
    // After a save the painter may still carry its owner's clip, which must go on limiting the
    // drawing, hence the intersection. A painter made for this scope has no clip yet, so it can
    // simply be set.
    if (dc.state.hasClip) {
        painter->setClipRegion(dc.state.clip, saved ? Qt::IntersectClip : Qt::ReplaceClip);
    }
}

// Finishes according to the target: ends the bitmap's painting, restores a borrowed painter, or
// delivers the recorded picture. A context with keepsPainter has saved unset, so its painter stays
// as it is for the next scope.
CDrawScope::~CDrawScope()
{
    CloseVectorBatch();
    switch (dc.target) {
    case TTarget::None:
        break;
    case TTarget::Bitmap:
        if (picturePainter) {
            // The painter has to end before EndPaint, as it still holds the image that BeginPaint
            // gave out.
            picturePainter->end();
            picturePainter.reset();
            if (CBitmapObject* b = selectedBitmap(dc)) {
                b->EndPaint();
            }
        }
        break;
    case TTarget::Painter:
    case TTarget::Device:
        if (saved) {
            painter->restore();
        }
        break;
    case TTarget::Overlay:
        // Ending the painter completes the recording; the picture may be passed on only after
        // that.
        picturePainter->end();
        picturePainter.reset();
        // An overlay's device pixels are its window's client pixels.
        AddOverlayItem(dc.window, std::move(picture), inverting, touchesSaid ? touched : QRect());
        break;
    case TTarget::Metafile:
        picturePainter->end();
        picturePainter.reset();
        RecordMetafilePicture(dc, *picture);
        break;
    }
}

// Collects the device area a drawing covers, as the bounding rectangle of all areas reported.
// Empty areas are skipped, so a scope that reports nothing else passes an empty QRect to the
// overlay. A 10 by 10 area at 0,0 joined with one at 50,0 gives 60 by 10.
void CDrawScope::Touches(const QRect& deviceArea)
{
    if (deviceArea.isEmpty()) {
        return;
    }
    touched = touchesSaid ? touched.united(deviceArea) : deviceArea;
    touchesSaid = true;
}

// Maps a raster operation to the QPainter mode with the same bit logic, pen as source and surface
// as destination. The position of NOT matters: R2_MASKNOTPEN inverts the pen, R2_MASKPENNOT the
// destination. R2_BLACK and R2_WHITE use plain Source and depend on Rop2Colour to replace the
// colour.
QPainter::CompositionMode Rop2Mode(int rop2)
{
    switch (rop2) {
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_NOP:
        return QPainter::CompositionMode_Destination;
    default: // R2_COPYPEN, R2_BLACK, R2_WHITE
        return QPainter::CompositionMode_Source;
    }
}

// Picks the modes that undo themselves when the same drawing is repeated: with XOR, d ^ s ^ s is d
// again. The scope's inverting flag travels with the picture to AddOverlayItem.
bool IsInvertingRop2(int rop2)
{
    return rop2 == R2_NOT || rop2 == R2_XORPEN || rop2 == R2_NOTXORPEN;
}

// Companion of Rop2Mode: black and white ignore the pen, so the colour itself is exchanged while
// the mode stays Source.
COLORREF Rop2Colour(int rop2, COLORREF colour)
{
    if (rop2 == R2_BLACK) {
        return RGB(0, 0, 0);
    }
    if (rop2 == R2_WHITE) {
        return RGB(255, 255, 255);
    }
    return colour;
}

// Copies a device rectangle into an image of its own. This works for bitmap contexts and for
// painters whose engine paints on a QImage; a printer, a picture or a context without a painter
// gives false and leaves result untouched.
bool ReadDevicePixels(HDC__& dc, const QRect& rect, QImage& result)
{
    if (dc.target == TTarget::Bitmap) {
        const CBitmapObject* b = selectedBitmap(dc);
        if (b == nullptr) {
            return false;
        }
        result = b->ToImage().copy(rect);
        return true;
    }
    if (dc.painter == nullptr || dc.painter->paintEngine() == nullptr) {
        return false;
    }
    QPaintDevice* device = dc.painter->paintEngine()->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return false;
    }
    const auto* image = static_cast<const QImage*>(device);
    // Device coordinates to the image's pixels: our base, then the painter's
    // own way from its coordinates to the device.
    const QTransform toDevice = dc.painter->worldTransform().inverted() * dc.painter->deviceTransform();
    const QTransform map = dc.baseTransform * toDevice;
    // A rotated or sheared rectangle has no upright source rectangle in the image, so only
    // translation and scaling are accepted.
    if (map.type() > QTransform::TxScale) {
        return false;
    }
    // Under a map that scales by 2, a 5 by 5 rectangle at 10,10 reads the 10 by 10 pixels at
    // 20,20, and these are scaled back to 5 by 5 below. Fractional edges are widened to whole
    // pixels.
    const QRect source = map.mapRect(QRectF(rect)).toAlignedRect();
    QImage part = image->copy(source).convertToFormat(QImage::Format_RGB32);
    if (part.size() != rect.size()) {
        part = part.scaled(rect.size());
    }
    // The copy inherits the source image's pixel ratio; the result is counted in device units, so
    // the ratio goes back to 1.
    part.setDevicePixelRatio(1.0);
    result = part;
    return true;
}

} // namespace WinGdi

// ----- Creation ----------------------------------------------------------------------

HDC CreateCompatibleDC(HDC dc)
{
    HDC__* base = nullptr;
    if (dc != nullptr) {
        base = WinGdi::DCOf(dc);
        if (base == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    }
    HDC memory = WinGdi::NewDC(WinGdi::TTarget::Bitmap);
    if (base != nullptr) {
        memory->dpiX = base->dpiX;
        memory->dpiY = base->dpiY;
        // A memory context draws on pixels even when made from a metafile context. Taking over
        // DT_METAFILE would also make GetObjectType report it as OBJ_ENHMETADC.
        memory->technology = base->technology == DT_METAFILE ? DT_RASDISPLAY : base->technology;
    }
    return memory;
}

// Accepts only the driver name DISPLAY, in any case, and gives a context that has the screen's
// size but draws nothing. The other arguments are ignored.
HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*)
{
    if (driver == nullptr || QString::fromUtf16(driver).compare(QStringLiteral("DISPLAY"), Qt::CaseInsensitive) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return WinGdi::NewDC(WinGdi::TTarget::None);
}

// Undoes what creation and drawing set up: selection counts, the bitmap's back link, the painter's
// saved state and the live entry. A painter passed to CreateDCOverPainter must still exist at this
// point, since it is used here.
BOOL DeleteDC(HDC dc)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    select(d->state.pen, -1);
    select(d->state.brush, -1);
    select(d->state.font, -1);
    if (d->state.bitmap != nullptr) {
        select(d->state.bitmap, -1);
        if (auto* b = selectedBitmap(*d)) {
            b->selectedInto = nullptr;
        }
    }
    // What waits in the batch goes out before the painter's state is put
    // back. Another painter's batch waits on: a context made and deleted to
    // measure text between two drawings on a printer no longer parts them.
    if (d->painter != nullptr) {
        WinGdi::FlushVectorBatchOf(*d->painter);
    }
    // Matches the single save made by the first scope of a context that keeps its painter. It is
    // skipped if the owner has already ended the painter, whose state is then gone.
    if (d->painterSaved && d->painter != nullptr && d->painter->isActive()) {
        d->painter->restore();
    }
    if (d->ownedPainter) {
        // Ends the painting on the device, after the batch has gone out and the state has been
        // restored.
        d->ownedPainter->end();
    }
    liveDCs().erase(d);
    if (lastLiveDC == d) {
        lastLiveDC = nullptr;
    }
    delete d;
    return TRUE;
}

// A null window means the screen. For a window, the host must know its client size; the context
// then records each drawing as an overlay item instead of painting on the window. Each call
// creates a new context, to be given back with ReleaseDC or DeleteDC.
HDC GetDC(HWND window)
{
    if (window == nullptr) {
        return WinGdi::NewDC(WinGdi::TTarget::None);
    }
    SIZE size{0, 0};
    if (!WinGdi::GetWindowClientSize(window, size)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HDC dc = WinGdi::NewDC(WinGdi::TTarget::Overlay);
    dc->window = window;
    dc->deviceSize = QSize(size.cx, size.cy);
    return dc;
}

HDC GetWindowDC(HWND window)
{
    return GetDC(window);
}

// Contexts aren't pooled: releasing deletes, so the handle and all state set on it are gone
// afterwards.
int ReleaseDC(HWND, HDC dc)
{
    return DeleteDC(dc);
}

namespace WinQt {

// Builds a context on a painter that stays the caller's; it must be active now and outlive the
// context. The painter's present transform becomes the base, so device 0,0 falls on the painter's
// current origin.
HDC CreateDCOverPainter(QPainter* painter, int dpiX, int dpiY, int technology, HWND window)
{
    if (painter == nullptr || !painter->isActive()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = WinGdi::NewDC(WinGdi::TTarget::Painter);
    dc->painter = painter;
    dc->baseTransform = painter->transform();
    dc->deviceSize = QSize(painter->device()->width(), painter->device()->height());
    dc->dpiX = dpiX;
    dc->dpiY = dpiY;
    dc->technology = technology;
    dc->window = window;
    // A window's paint and a printed page draw on the painter only through
    // this context.
    dc->keepsPainter = window != nullptr || technology == DT_RASPRINTER;
    return dc;
}

// Unlike CreateDCOverPainter, this context owns its painter, which DeleteDC ends. The device
// itself is borrowed and must live until then.
HDC CreateDCOverDevice(QPaintDevice* device, int dpiX, int dpiY, int technology)
{
    if (device == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto painter = std::make_unique<QPainter>();
    // The painter is started before the context exists, so a device that can't be painted leaves
    // no context to clean up.
    if (!painter->begin(device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = WinGdi::NewDC(WinGdi::TTarget::Device);
    dc->keepsPainter = true;
    // The plain pointer is taken before the move, which leaves the local unique_ptr empty.
    dc->painter = painter.get();
    dc->ownedPainter = std::move(painter);
    dc->deviceSize = QSize(device->width(), device->height());
    dc->dpiX = dpiX;
    dc->dpiY = dpiY;
    dc->technology = technology;
    return dc;
}

// Stores the whole sheet and where its printable part begins, for GetDeviceCaps. As long as the
// sheet is empty, PHYSICALWIDTH and PHYSICALHEIGHT answer with the drawable size.
void SetDCPhysicalPage(HDC dc, const QSize& sheet, const QPoint& printableOffset)
{
    if (HDC__* d = WinGdi::DCOf(dc)) {
        d->physicalSize = sheet;
        d->physicalOffset = printableOffset;
    }
}

// True only when the surface is a top-down RGB32 image reached pixel for pixel, so a drawing gives
// the same pixels there as in a 32-bit memory bitmap. The checks exclude other formats, scaling,
// and shifts by part of a pixel.
bool DrawsLikeMemoryBitmap(HDC dc)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || d->technology != DT_RASDISPLAY) {
        return false;
    }
    switch (d->target) {
    case WinGdi::TTarget::Bitmap: {
        // Bottom-up rows are painted through a flip, which turns text into
        // outlines; a DIB section may keep alpha in its fourth byte, which a
        // copy back sets for every pixel of the copy.
        const WinGdi::CBitmapObject* b = selectedBitmap(*d);
        return b != nullptr && !b->bottomUp && !b->dibSection && b->DirectFormat() == QImage::Format_RGB32;
    }
    case WinGdi::TTarget::Painter:
    case WinGdi::TTarget::Device: {
        QPainter* painter = d->painter;
        if (painter == nullptr || !painter->isActive() || painter->paintEngine() == nullptr) {
            return false;
        }
        QPaintDevice* device = painter->paintEngine()->paintDevice();
        if (device == nullptr || device->devType() != QInternal::Image ||
            static_cast<const QImage*>(device)->format() != QImage::Format_RGB32) {
            return false;
        }
        const QTransform map = d->baseTransform * painter->worldTransform().inverted() * painter->deviceTransform();
        // Only a shift by whole pixels passes: an offset of 3.0 does, 3.5 doesn't, since it would
        // spread edges and glyphs differently.
        return map.type() <= QTransform::TxTranslate && map.dx() == std::floor(map.dx()) &&
            map.dy() == std::floor(map.dy());
    }
    default:
        return false;
    }
}

// A weaker test than DrawsLikeMemoryBitmap: pixel format, scaling and row order don't matter, only
// that the target is a bitmap or a QImage.
bool DrawsOnImage(HDC dc)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return false;
    }
    switch (d->target) {
    case WinGdi::TTarget::Bitmap:
        return selectedBitmap(*d) != nullptr;
    case WinGdi::TTarget::Painter:
    case WinGdi::TTarget::Device: {
        const QPainter* painter = d->painter;
        if (painter == nullptr || !painter->isActive() || painter->paintEngine() == nullptr) {
            return false;
        }
        const QPaintDevice* device = painter->paintEngine()->paintDevice();
        return device != nullptr && device->devType() == QInternal::Image;
    }
    default:
        return false;
    }
}

void SetDCResolution(HDC dc, int dpiX, int dpiY)
{
    if (HDC__* d = WinGdi::DCOf(dc)) {
        d->dpiX = dpiX;
        d->dpiY = dpiY;
    }
}

// The host isn't owned, so it must be replaced or set to null before it is destroyed. With null,
// GetDC fails for windows and overlay changes are no longer reported.
void SetWindowSurfaceHost(IWindowSurfaceHost* host)
{
    surfaceHost() = host;
}

} // namespace WinQt

// ----- State ------------------------------------------------------------------------

int SaveDC(HDC dc)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return 0;
    }
    d->saved.push_back(d->state);
    return static_cast<int>(d->saved.size());
}

BOOL RestoreDC(HDC dc, int savedState)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    const int count = static_cast<int>(d->saved.size());
    // Positive values are depths as SaveDC returned them, negative ones count back from the
    // latest. With three saved states, -1 gives 3 and -3 gives 1; 0 and -4 fall outside the range
    // and fail.
    const int index = savedState < 0 ? count + savedState + 1 : savedState;
    if (index < 1 || index > count) {
        return FALSE;
    }
    // Copied before the resize, which drops this state and every one saved after it.
    WinGdi::CDCState state = d->saved[static_cast<std::size_t>(index - 1)];
    d->saved.resize(static_cast<std::size_t>(index - 1));
    // Objects deleted since the state was saved cannot come back.
    auto restore = [&](HGDIOBJ now, HGDIOBJ then) {
        if (now != then && WinGdi::FindObject(then) != nullptr) {
            // Goes through SelectObject so that selection counts and the bitmap's back link follow
            // the change.
            SelectObject(d, then);
        }
    };
    restore(d->state.pen, state.pen);
    restore(d->state.brush, state.brush);
    restore(d->state.font, state.font);
    if (d->memory) {
        restore(d->state.bitmap, state.bitmap);
    }
    // A reselection may have been skipped or refused, so the handles really selected are put into
    // the state before it is taken over whole. Otherwise the context could name an object it
    // doesn't hold.
    state.pen = d->state.pen;
    state.brush = d->state.brush;
    state.font = d->state.font;
    state.bitmap = d->state.bitmap;
    d->state = state;
    return TRUE;
}

// Technology is tested before the memory flag, so a metafile context is recognised whatever it
// draws on.
DWORD GetObjectType(HDC dc)
{
    const HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return 0;
    }
    if (d->technology == DT_METAFILE) {
        return OBJ_ENHMETADC;
    }
    return d->memory ? OBJ_MEMDC : OBJ_DC;
}

int GetDeviceCaps(HDC dc, int index)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return 0;
    }
    const QSize size = WinGdi::DeviceSize(*d);
    const int bits = WinGdi::DeviceBitsPixel(*d);
    switch (index) {
    case LOGPIXELSX:
        return d->dpiX;
    case LOGPIXELSY:
        return d->dpiY;
    case BITSPIXEL:
        return bits;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // 1 << bits is the number of colours up to 8 bits, so 256 for 8; deeper surfaces report
        // -1.
        return bits <= 8 ? 1 << bits : -1;
    case SIZEPALETTE:
        return 0;
    case HORZRES:
        return size.width();
    case PHYSICALWIDTH:
        return d->physicalSize.isEmpty() ? size.width() : d->physicalSize.width();
    case VERTRES:
        return size.height();
    case PHYSICALHEIGHT:
        return d->physicalSize.isEmpty() ? size.height() : d->physicalSize.height();
    case PHYSICALOFFSETX:
        return d->physicalOffset.x();
    case PHYSICALOFFSETY:
        return d->physicalOffset.y();
    case HORZSIZE:
        // Pixels to millimetres at 25.4 mm per inch, written as 254 / 10 to stay in integers: 1920
        // pixels at 96 dpi give 487680 / 960 = 508. The long long constants keep the product from
        // overflowing, and dpiX must not be 0.
        return static_cast<int>(size.width() * 254LL / (10LL * d->dpiX));
    case VERTSIZE:
        return static_cast<int>(size.height() * 254LL / (10LL * d->dpiY));
    case TECHNOLOGY:
        return d->technology;
    case RASTERCAPS:
        return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT;
    default:
        return 0;
    }
}

// Puts the object in the slot for its type and returns the one it replaces, so callers can put
// that back later. Either handle being unknown sets an error; a bitmap that is refused returns
// null without one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    HDC__* d = WinGdi::DCOf(dc);
    WinGdi::CObjectRecord* record = WinGdi::FindObject(object);
    if (d == nullptr || record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto swap = [&](auto& slot) -> HGDIOBJ {
        HGDIOBJ old = slot;
        // Selecting the object already held leaves its count alone.
        if (old != object) {
            slot = static_cast<std::remove_reference_t<decltype(slot)>>(object);
            select(object, 1);
            select(old, -1);
        }
        return old;
    };
    switch (record->type) {
    case OBJ_PEN:
        return swap(d->state.pen);
    case OBJ_BRUSH:
        return swap(d->state.brush);
    case OBJ_FONT:
        return swap(d->state.font);
    case OBJ_BITMAP: {
        auto* b = static_cast<WinGdi::CBitmapObject*>(object);
        // Bitmaps go only into memory contexts, and into one at a time, except stock bitmaps,
        // which several contexts may hold.
        if (!d->memory || (b->selectedInto != nullptr && b->selectedInto != d && !record->stock)) {
            return nullptr;
        }
        if (auto* old = selectedBitmap(*d)) {
            // The old link is cleared before the new one is set: when the same bitmap is selected
            // again, the reverse order would leave it without its context.
            old->selectedInto = nullptr;
        }
        HGDIOBJ old = swap(d->state.bitmap);
        b->selectedInto = d;
        return old;
    }
    case OBJ_REGION:
        // A region is copied into the clip, not held, so no count changes and the caller may
        // delete it. The returned value is the region's complexity code, not a handle to select
        // again.
        return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(SelectClipRgn(dc, static_cast<HRGN>(object))));
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return nullptr;
    }
    switch (type) {
    case OBJ_PEN:
        return d->state.pen;
    case OBJ_BRUSH:
        return d->state.brush;
    case OBJ_FONT:
        return d->state.font;
    case OBJ_BITMAP:
        return d->memory ? d->state.bitmap : nullptr;
    default:
        return nullptr;
    }
}

// Accepts MM_TEXT alone, where one logical unit is one pixel; the coordinate code relies on this,
// as it only shifts and never scales. Any other mode returns 0.
int SetMapMode(HDC dc, int mode)
{
    HDC__* d = WinGdi::DCOf(dc);
    return d != nullptr && mode == MM_TEXT ? MM_TEXT : 0;
}

int GetMapMode(HDC dc)
{
    return WinGdi::DCOf(dc) != nullptr ? MM_TEXT : 0;
}

namespace {

// Shared by the set and offset calls of both origins; the member pointer chooses which. The old
// value is handed out before the change. From an origin of 10, an x of 5 gives 15 when relative
// and 5 when not.
BOOL setOrigin(HDC dc, POINT WinGdi::CDCState::*member, int x, int y, LPPOINT previous, bool relative)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return FALSE;
    }
    POINT& origin = d->state.*member;
    if (previous != nullptr) {
        *previous = origin;
    }
    origin = relative ? POINT{origin.x + x, origin.y + y} : POINT{x, y};
    return TRUE;
}

} // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return setOrigin(dc, &WinGdi::CDCState::viewportOrg, x, y, previous, false);
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || origin == nullptr) {
        return FALSE;
    }
    *origin = d->state.viewportOrg;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return setOrigin(dc, &WinGdi::CDCState::viewportOrg, dx, dy, previous, true);
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous)
{
    return setOrigin(dc, &WinGdi::CDCState::windowOrg, x, y, previous, false);
}

BOOL GetWindowOrgEx(HDC dc, LPPOINT origin)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || origin == nullptr) {
        return FALSE;
    }
    *origin = d->state.windowOrg;
    return TRUE;
}

BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
    return setOrigin(dc, &WinGdi::CDCState::windowOrg, dx, dy, previous, true);
}

// Converts in place. A null array is accepted when count is 0 or less, as nothing is read then.
BOOL LPtoDP(HDC dc, LPPOINT points, int count)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || (points == nullptr && count > 0)) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        const QPoint p = WinGdi::ToDevice(*d, points[i].x, points[i].y);
        points[i] = POINT{p.x(), p.y()};
    }
    return TRUE;
}

// Reverses ToDevice: with window origin 100 and viewport origin 10, device x 40 becomes 40 + 100 -
// 10 = 130.
BOOL DPtoLP(HDC dc, LPPOINT points, int count)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || (points == nullptr && count > 0)) {
        return FALSE;
    }
    for (int i = 0; i < count; ++i) {
        points[i].x += d->state.windowOrg.x - d->state.viewportOrg.x;
        points[i].y += d->state.windowOrg.y - d->state.viewportOrg.y;
    }
    return TRUE;
}

namespace {

// Sets one state member and returns its old value, or failure for an unknown context. Callers
// check the value first, and choose a failure code that can't be mistaken for a stored value.
template <class T>
T exchange(HDC dc, T WinGdi::CDCState::*member, T value, T failure)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return failure;
    }
    T old = d->state.*member;
    d->state.*member = value;
    return old;
}

template <class T>
T read(HDC dc, T WinGdi::CDCState::*member, T failure)
{
    HDC__* d = WinGdi::DCOf(dc);
    return d == nullptr ? failure : d->state.*member;
}

} // namespace

int SetBkMode(HDC dc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE) {
        return 0;
    }
    return exchange(dc, &WinGdi::CDCState::bkMode, mode, 0);
}

int GetBkMode(HDC dc)
{
    return read(dc, &WinGdi::CDCState::bkMode, 0);
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    // Keeps the three colour bytes and drops the top one, so a stored colour can never equal
    // CLR_INVALID, the failure code.
    return exchange(dc, &WinGdi::CDCState::bkColour, colour & 0x00FFFFFF, CLR_INVALID);
}

COLORREF GetBkColor(HDC dc)
{
    return read(dc, &WinGdi::CDCState::bkColour, CLR_INVALID);
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    return exchange(dc, &WinGdi::CDCState::textColour, colour & 0x00FFFFFF, CLR_INVALID);
}

COLORREF GetTextColor(HDC dc)
{
    return read(dc, &WinGdi::CDCState::textColour, CLR_INVALID);
}

UINT SetTextAlign(HDC dc, UINT align)
{
    // Alignment flags are stored unchecked. Failure is GDI_ERROR rather than 0 because 0 is itself
    // an alignment, left and top.
    return exchange(dc, &WinGdi::CDCState::textAlign, align, GDI_ERROR);
}

UINT GetTextAlign(HDC dc)
{
    return read(dc, &WinGdi::CDCState::textAlign, GDI_ERROR);
}

int SetROP2(HDC dc, int mode)
{
    // The raster operations are numbered without gaps from R2_BLACK to R2_WHITE, so a range test
    // covers them all; 0 is free to mean failure.
    if (mode < R2_BLACK || mode > R2_WHITE) {
        return 0;
    }
    return exchange(dc, &WinGdi::CDCState::rop2, mode, 0);
}

int GetROP2(HDC dc)
{
    return read(dc, &WinGdi::CDCState::rop2, 0);
}

int SetStretchBltMode(HDC dc, int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        return 0;
    }
    return exchange(dc, &WinGdi::CDCState::stretchMode, mode, 0);
}

int GetStretchBltMode(HDC dc)
{
    return read(dc, &WinGdi::CDCState::stretchMode, 0);
}

int SetPolyFillMode(HDC dc, int mode)
{
    if (mode != ALTERNATE && mode != WINDING) {
        return 0;
    }
    return exchange(dc, &WinGdi::CDCState::polyFillMode, mode, 0);
}

int GetPolyFillMode(HDC dc)
{
    return read(dc, &WinGdi::CDCState::polyFillMode, 0);
}

// Only bitmaps of 16 bits or fewer round the colour; elsewhere it comes back unchanged apart from
// its cleared top byte.
COLORREF GetNearestColor(HDC dc, COLORREF colour)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return CLR_INVALID;
    }
    colour &= 0x00FFFFFF;
    if (d->target == WinGdi::TTarget::Bitmap) {
        if (const WinGdi::CBitmapObject* b = selectedBitmap(*d); b != nullptr && b->bitsPixel <= 16) {
            return b->NearestColour(colour);
        }
    }
    return colour;
}

BOOL GdiFlush()
{
    return TRUE;
}

// ----- Clipping ---------------------------------------------------------------------

int SelectClipRgn(HDC dc, HRGN region)
{
    return ExtSelectClipRgn(dc, region, RGN_COPY);
}

// Combines a region with the clip and stores the result in device coordinates; the region isn't
// moved by the origins. With no clip set, the whole surface is the starting point: on a surface
// 100 wide, RGN_DIFF with the left 40 columns leaves 40 to 99.
int ExtSelectClipRgn(HDC dc, HRGN region, int mode)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return RGN_ERROR;
    }
    if (region == nullptr) {
        // A null region means no clip, which makes sense only for a copy; the other modes need
        // something to combine with.
        if (mode != RGN_COPY) {
            return RGN_ERROR;
        }
        d->state.hasClip = false;
        d->state.clip = QRegion();
        return SIMPLEREGION;
    }
    auto* r = WinGdi::ObjectAs<WinGdi::CRegionObject>(region, OBJ_REGION);
    if (r == nullptr) {
        return RGN_ERROR;
    }
    const QRegion current = currentClip(*d);
    QRegion result;
    switch (mode) {
    case RGN_COPY:
        result = r->region;
        break;
    case RGN_AND:
        result = current.intersected(r->region);
        break;
    case RGN_OR:
        result = current.united(r->region);
        break;
    case RGN_XOR:
        result = current.xored(r->region);
        break;
    case RGN_DIFF:
        result = current.subtracted(r->region);
        break;
    default:
        // Returns before the state is touched, so an unknown mode leaves the old clip in force.
        return RGN_ERROR;
    }
    // Set even for an empty result: an empty clip hides all drawing, whereas hasClip false lets
    // everything through.
    d->state.hasClip = true;
    d->state.clip = result;
    return WinGdi::RegionComplexity(result);
}

// Returns 1 and fills region when a clip is set, 0 when there is none, leaving region as it was,
// and -1 for a bad handle.
int GetClipRgn(HDC dc, HRGN region)
{
    HDC__* d = WinGdi::DCOf(dc);
    auto* r = WinGdi::ObjectAs<WinGdi::CRegionObject>(region, OBJ_REGION);
    if (d == nullptr || r == nullptr) {
        return -1;
    }
    if (!d->state.hasClip) {
        return 0;
    }
    r->region = d->state.clip;
    return 1;
}

// Gives the bounds of what can be drawn on, in logical coordinates: the clip within the surface,
// cut further by the system region if there is one. Returns the region's complexity.
int GetClipBox(HDC dc, LPRECT rect)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || rect == nullptr) {
        return RGN_ERROR;
    }
    const QRect device(QPoint(0, 0), WinGdi::DeviceSize(*d));
    QRect box;
    int complexity = NULLREGION;
    if (d->systemRegion.isEmpty() && (!d->state.hasClip || d->state.clip.rectCount() <= 1)) {
        // A clip of one rectangle (or none) within the device: its box
        // without regions made and intersected. A page's drawing asks for
        // it once for every block.
        box = (d->state.hasClip ? d->state.clip.boundingRect() : device) & device;
        complexity = box.isEmpty() ? NULLREGION : SIMPLEREGION;
    } else {
        QRegion visible = currentClip(*d).intersected(device);
        if (!d->systemRegion.isEmpty()) {
            visible &= d->systemRegion;
        }
        box = visible.boundingRect();
        complexity = WinGdi::RegionComplexity(visible);
    }
    // The right and bottom edges are exclusive, as in a RECT, while QRect::right() names the last
    // pixel inside. A box at 10 with width 20 gives 10 and 30.
    POINT corners[2] = {{box.left(), box.top()}, {box.left() + box.width(), box.top() + box.height()}};
    if (box.isEmpty()) {
        // An empty box collapses to device 0,0 before the conversion, so the origins still shift
        // it: with a window origin of 5 the result is 5, not 0.
        corners[0] = corners[1] = POINT{0, 0};
    }
    DPtoLP(dc, corners, 2);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return complexity;
}

namespace {

// Sorts the corners, so a rectangle given backwards works too, and leaves out the right and bottom
// edges: left 10 and right 20 cover pixels 10 to 19. Equal edges give an empty rectangle.
QRect deviceRect(const HDC__& d, int left, int top, int right, int bottom)
{
    const QPoint a = WinGdi::ToDevice(d, std::min(left, right), std::min(top, bottom));
    const QPoint b = WinGdi::ToDevice(d, std::max(left, right), std::max(top, bottom));
    return QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
}

} // namespace

// The rectangle is converted with the origins in force now, and the clip is kept in device
// coordinates, so moving an origin later doesn't move the clip. An empty rectangle leaves an empty
// clip, which hides everything.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return RGN_ERROR;
    }
    d->state.clip = currentClip(*d).intersected(deviceRect(*d, left, top, right, bottom));
    d->state.hasClip = true;
    return WinGdi::RegionComplexity(d->state.clip);
}

// With no clip set, the rectangle is cut out of the whole surface, and that remainder becomes an
// explicit clip. It is fixed to the surface's size at this moment and doesn't grow if the surface
// does.
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return RGN_ERROR;
    }
    d->state.clip = currentClip(*d).subtracted(deviceRect(*d, left, top, right, bottom));
    d->state.hasClip = true;
    return WinGdi::RegionComplexity(d->state.clip);
}
