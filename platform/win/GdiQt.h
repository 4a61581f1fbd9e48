#pragma once
// Where the GDI subset meets Qt: device contexts over Qt's painters and paint
// devices, bitmaps to and from QImage, the resolution of memory device
// contexts, and the overlays that hold what is drawn on a window outside its
// paint handler.
//
// Drag feedback was drawn with XOR straight on a window. Here a device context
// of a window outside painting (GetDC, GetWindowDC) records every primitive into
// the window's overlay instead; the window layer replays the overlay at the end
// of each paint (PaintWindowOverlay). A primitive drawn with an inverting raster
// operation (R2_XORPEN, R2_NOT, R2_NOTXORPEN, DrawFocusRect, InvertRect, ...) is
// a toggle: drawing the same primitive again removes it from the overlay, so the
// usual "draw the old frame again to erase it, then draw the new one" works, and
// the feedback survives repaints in between. Any other primitive is shown by the
// next paint only.
#include "WinGdi.h"

#include <vector>

class QCursor;
class QImage;
class QPaintDevice;
class QPainter;
class QPoint;
class QRect;
class QSize;
class QString;

namespace WinQt {

// A device context drawing through a painter that someone else began (a paint
// handler, a print session). Device coordinates are the painter's coordinates
// at this call; the painter's clip stays in force under the context's own. The
// painter must outlive the context; DeleteDC leaves it as it was. The context
// of a window's paint (window) and of a printer (DT_RASPRINTER) take the
// painter for their own while they live: the owner draws with it again only
// after DeleteDC.
HDC CreateDCOverPainter(QPainter* painter, int dpiX, int dpiY, int technology = DT_RASDISPLAY, HWND window = nullptr);
// A device context with its own painter on a paint device (a QImage, a QPrinter,
// a QPicture recording); DeleteDC ends the painter.
HDC CreateDCOverDevice(QPaintDevice* device, int dpiX, int dpiY, int technology);
// A printer's context: the whole sheet and the corner of its printable part
// in device pixels, which PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX and
// PHYSICALOFFSETY report (HORZRES and VERTRES stay the device's size).
void SetDCPhysicalPage(HDC dc, const QSize& sheet, const QPoint& printableOffset);
// Sets the resolution a device context reports (LOGPIXELSX, LOGPIXELSY) and
// passes on to memory contexts made compatible with it.
void SetDCResolution(HDC dc, int dpiX, int dpiY);
// Whether drawing on the context gives the very pixels that drawing on a
// 32-bit memory bitmap holding a copy of them, then copying it back, would:
// a display context on an opaque 32-bit image (or such a memory bitmap,
// top-down) whose pixels its coordinates reach at whole-pixel offsets. A
// window is not such a surface: Qt may smooth text there for the screen's
// subpixels, which it never does on an image.
bool DrawsLikeMemoryBitmap(HDC dc);
// Whether the context draws on an image (a memory bitmap, or a painter's or
// its own on a QImage), which keeps only the pixels: an opaque fill wholly
// covered by a later opaque one leaves no trace there, as it would in a
// recording or on a printer's page.
bool DrawsOnImage(HDC dc);

// A rectangle in logical units and the colour a solid brush fills it with.
struct CColourFill {
    RECT rect;
    COLORREF colour;
};
// Fills the rectangles one after the other, as FillRect with a solid brush of
// each one's colour would. On a 32-bit image the pixels are written a band of
// rows at a time: many rectangles over a large area (the paper, then its
// grid) cost one pass over the image's memory instead of one each.
void FillRectsInOrder(HDC dc, const std::vector<CColourFill>& fills);
// The same among other drawing: where the rectangles are not written straight
// each goes exactly as FillRect sends it, joining the fills before it on a
// vector surface (FillRectsInOrder sends those first). A row of small cells
// costs one fill's set-up instead of one each.
void FillRectsAmongDrawing(HDC dc, const std::vector<CColourFill>& fills);
// Sets the pixels at the points (logical units) to the colour, as SetPixel
// for each would; on a raster surface as one drawing.
void SetPixels(HDC dc, const std::vector<POINT>& points, COLORREF colour);

// A copy of the bitmap's picture, top-down, in QImage::Format_RGB32 (the
// fourth byte of 32-bit bitmaps kept as alpha in Format_ARGB32 when keepAlpha).
QImage BitmapToImage(HBITMAP bitmap, bool keepAlpha = false);
// A new 32-bit bitmap of the picture: a screen-compatible one, or a top-down
// DIB section with the picture's premultiplied alpha.
HBITMAP ImageToBitmap(const QImage& image, bool dibSection);
// A copy of image index of the image list (premultiplied ARGB); a null image
// for no list or an index out of range.
QImage ImageListImage(HIMAGELIST list, int index);
// A picture of the resource module (":/bitmaps/<name>.png", a number written in
// decimal); a null image when there is none.
QImage LoadResourceImage(LPCWSTR name);
// A PNG file of the program's resources (or any PNG file) read by Qt's own PNG
// reader; a null image when it is missing or no PNG. Left to choose a reader,
// Qt first loads every image-format plug-in to ask each whether it reads the
// file, which no picture of the program's needs.
QImage ReadPngFile(const QString& path);

// The cursor as Qt shows it (a QGuiApplication must exist).
QCursor ToQCursor(HCURSOR cursor);

// What the device contexts ask of the window layer.
class IWindowSurfaceHost {
public:
    virtual ~IWindowSurfaceHost() = default;
    // The size of the window's client area in device pixels; false for a window
    // that does not exist.
    virtual bool GetClientSize(HWND window, SIZE& size) = 0;
    // The window's overlay changed within the area (client coordinates; an
    // empty area: anywhere): that area should paint again soon.
    virtual void OverlayChanged(HWND window, const QRect& area) = 0;
};
// Registered by the window layer at start-up (null to remove it).
void SetWindowSurfaceHost(IWindowSurfaceHost* host);
// Draws the window's overlay with the painter of its paint handler (client
// coordinates) and drops the primitives that were to be shown once.
void PaintWindowOverlay(HWND window, QPainter& painter);
bool HasWindowOverlay(HWND window);
// Forgets the overlay of a window (when it is destroyed).
void DiscardWindowOverlay(HWND window);

} // namespace WinQt
