// Bitmaps: device-dependent bitmaps and DIB sections over one pixel store, the
// transfers between them and device-independent bits, and their pictures as
// QImage.
#include "GdiPrivate.h"
#include "GdiQt.h"

#include <QFile>
#include <QImageReader>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// The masks of a 16-bit (5-5-5) and a 32-bit bitmap without bit fields.
constexpr DWORD Masks555[3] = {0x7C00, 0x03E0, 0x001F};
// A 16-bit bitmap counts as 5-6-5 only when its masks say so; without masks SetMasks takes 5-5-5.
constexpr DWORD Masks565[3] = {0xF800, 0x07E0, 0x001F};
// Red sits in bits 16 to 23, so the bytes in memory run blue, green, red, as in a QRgb on a
// little-endian machine.
constexpr DWORD Masks888[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};

// Counts the zero bits below the lowest set bit: 0x07E0 gives 5. An empty mask gives 0; the test
// for zero is what ends the loop then.
int maskShift(DWORD mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Counts the unbroken run of ones from the lowest set bit: 0x07E0 shifts down to 0x3F and gives 6.
// An empty mask gives 0, which expandChannel and Encode turn into a channel value of 0.
int maskBits(DWORD mask)
{
    mask >>= maskShift(mask);
    int bits = 0;
    while ((mask & 1) != 0) {
        mask >>= 1;
        ++bits;
    }
    return bits;
}

// A channel of maskBits bits widened to 8 bits by repeating its high bits.
int expandChannel(DWORD value, int bits)
{
    if (bits <= 0) {
        return 0;
    }
    // A channel wider than 8 bits loses its low bits: the 10-bit value 0x3FF becomes 0xFF.
    if (bits >= 8) {
        return static_cast<int>(value >> (bits - 8)) & 0xFF;
    }
    // Repeating the bits lets a full channel reach 255: the 5-bit value 0x1F starts as 0xF8, and
    // 0xF8 >> 5 fills in the low 7. A plain shift would stop at 248. Channels under 4 bits need
    // several rounds.
    int result = static_cast<int>(value) << (8 - bits);
    for (int have = bits; have < 8; have += bits) {
        result |= result >> bits;
    }
    return result & 0xFF;
}

// The pixel layout of a DIB: depth, masks and colour table.
struct CDibFormat {
    // Must be set before SetMasks is called, which chooses its default masks by depth.
    int bitsPixel = 32;
    DWORD masks[3] = {0, 0, 0};
    // Each mask's shift and width, worked out once rather than per pixel.
    int shifts[3] = {0, 0, 0};
    int widths[3] = {0, 0, 0};
    // Borrowed from the bitmap's colours or from the caller's BITMAPINFO: the format must not
    // outlive either, and the table must not be moved or changed while the format is in use.
    const RGBQUAD* table = nullptr;
    int tableSize = 0;
    // Answers of NearestIndex by colour, kept because the search runs through the whole table.
    // They hold only for the present table; mutable, since looking up a colour leaves the format
    // itself as it was.
    mutable std::unordered_map<QRgb, int> nearest;

    // Null or all-zero masks mean the default layout of the depth. Depths other than 16 get the
    // 8-8-8 masks as well; Encode and Decode use masks only for 16 and 32 bits.
    void SetMasks(const DWORD* given)
    {
        const DWORD* m = given;
        if (m == nullptr || (m[0] | m[1] | m[2]) == 0) {
            m = bitsPixel == 16 ? Masks555 : Masks888;
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = m[i];
            shifts[i] = maskShift(m[i]);
            widths[i] = maskBits(m[i]);
        }
    }

    // 32-bit pixels of the plain 8-8-8 layout (blue, green, red, fourth byte).
    bool IsPlain32() const
    {
        return bitsPixel == 32 && masks[0] == Masks888[0] && masks[1] == Masks888[1] && masks[2] == Masks888[2];
    }

    // The pixel's bits as stored, not yet a colour. Below 8 bits the leftmost pixel has the
    // highest bits: at 1 bit, x = 10 is byte 1 shifted right by 5; at 4 bits, x = 3 is the low
    // half of byte 1. Larger pixels have their low byte first. x is not checked against the width.
    unsigned Raw(const unsigned char* row, int x) const
    {
        switch (bitsPixel) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0x0F;
        case 8:
            return row[x];
        case 16:
            return static_cast<unsigned>(row[2 * x]) | (static_cast<unsigned>(row[2 * x + 1]) << 8);
        case 24:
            return static_cast<unsigned>(row[3 * x]) | (static_cast<unsigned>(row[3 * x + 1]) << 8) |
                   (static_cast<unsigned>(row[3 * x + 2]) << 16);
        default:
            return static_cast<unsigned>(row[4 * x]) | (static_cast<unsigned>(row[4 * x + 1]) << 8) |
                   (static_cast<unsigned>(row[4 * x + 2]) << 16) | (static_cast<unsigned>(row[4 * x + 3]) << 24);
        }
    }

    // The counterpart of Raw. At 1 and 4 bits it changes the pixel's own bits only, so that the
    // neighbours sharing the byte survive.
    void SetRaw(unsigned char* row, int x, unsigned v) const
    {
        switch (bitsPixel) {
        case 1: {
            const unsigned char bit = static_cast<unsigned char>(0x80 >> (x & 7));
            row[x >> 3] = static_cast<unsigned char>((v & 1) != 0 ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
            break;
        }
        case 4:
            if ((x & 1) != 0) {
                row[x >> 1] = static_cast<unsigned char>((row[x >> 1] & 0xF0) | (v & 0x0F));
            } else {
                row[x >> 1] = static_cast<unsigned char>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
            }
            break;
        case 8:
            row[x] = static_cast<unsigned char>(v);
            break;
        case 16:
            row[2 * x] = static_cast<unsigned char>(v);
            row[2 * x + 1] = static_cast<unsigned char>(v >> 8);
            break;
        case 24:
            row[3 * x] = static_cast<unsigned char>(v);
            row[3 * x + 1] = static_cast<unsigned char>(v >> 8);
            row[3 * x + 2] = static_cast<unsigned char>(v >> 16);
            break;
        default:
            // On a little-endian machine this is the byte order Raw reads; memcpy asks no
            // alignment of the row.
            std::memcpy(row + 4 * x, &v, 4);
            break;
        }
    }

    // The 32-bit colour of a pixel value (alpha from the fourth byte of 32-bit pixels).
    QRgb Decode(unsigned v) const
    {
        if (bitsPixel <= 8) {
            // A table may be shorter than the depth allows: with 10 entries in an 8-bit bitmap,
            // value 12 reads as black. The test also keeps an empty table from being read.
            if (static_cast<int>(v) >= tableSize) {
                return qRgb(0, 0, 0);
            }
            const RGBQUAD& q = table[v];
            return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        if (bitsPixel == 24) {
            return qRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
        // Each channel is cut out, moved down to bit 0 and widened: 0xF800 in 5-6-5 gives red 31,
        // which becomes 255, with green and blue 0.
        const int r = expandChannel((v & masks[0]) >> shifts[0], widths[0]);
        const int g = expandChannel((v & masks[1]) >> shifts[1], widths[1]);
        const int b = expandChannel((v & masks[2]) >> shifts[2], widths[2]);
        return qRgba(r, g, b, bitsPixel == 32 ? static_cast<int>(v >> 24) : 255);
    }

    // The entry with the smallest sum of squared channel differences; alpha plays no part. With
    // black and white entries, grey 100 is 30000 from black and 72075 from white, so black wins.
    // Of equally near entries the first is taken, and an empty table gives 0.
    int NearestIndex(QRgb c) const
    {
        auto found = nearest.find(c);
        if (found != nearest.end()) {
            return found->second;
        }
        int best = 0;
        // Negative until the first entry has been measured, so that entry is always accepted.
        long long bestDistance = -1;
        for (int i = 0; i < tableSize; ++i) {
            const long long dr = table[i].rgbRed - qRed(c);
            const long long dg = table[i].rgbGreen - qGreen(c);
            const long long db = table[i].rgbBlue - qBlue(c);
            const long long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        nearest.emplace(c, best);
        return best;
    }

    // The way back from Decode, with loss where the layout is coarser: indexed depths take the
    // nearest entry, narrow channels drop their low bits.
    unsigned Encode(QRgb c) const
    {
        if (bitsPixel <= 8) {
            return static_cast<unsigned>(NearestIndex(c));
        }
        if (bitsPixel == 24) {
            return static_cast<unsigned>(qBlue(c)) | (static_cast<unsigned>(qGreen(c)) << 8) |
                   (static_cast<unsigned>(qRed(c)) << 16);
        }
        // Fits an 8-bit value to the channel's width: 200 becomes 25 in 5 bits, and 800 in 10
        // bits. A channel of width 0 shifts everything out and stays 0.
        auto channel = [this](int value, int i) {
            const int bits = widths[i];
            const unsigned v = bits >= 8 ? static_cast<unsigned>(value) << (bits - 8) : static_cast<unsigned>(value) >> (8 - bits);
            return (v << shifts[i]) & masks[i];
        };
        unsigned v = channel(qRed(c), 0) | channel(qGreen(c), 1) | channel(qBlue(c), 2);
        if (bitsPixel == 32) {
            v |= static_cast<unsigned>(qAlpha(c)) << 24;
        }
        return v;
    }
};

// One line of width pixels from one layout into another: 8-8-8 pixels of 32
// and 24 bits move byte by byte (what the per-pixel road gives them too: the
// fourth byte is the alpha, 255 for 24-bit pixels); others go pixel by pixel.
void convertLine(const CDibFormat& source, const unsigned char* in, const CDibFormat& target, unsigned char* out,
    int width)
{
    if (source.IsPlain32() && target.bitsPixel == 24) {
        for (int x = 0; x < width; ++x) {
            out[3 * x] = in[4 * x];
            out[3 * x + 1] = in[4 * x + 1];
            out[3 * x + 2] = in[4 * x + 2];
        }
        return;
    }
    if (source.bitsPixel == 24 && target.IsPlain32()) {
        for (int x = 0; x < width; ++x) {
            out[4 * x] = in[3 * x];
            out[4 * x + 1] = in[3 * x + 1];
            out[4 * x + 2] = in[3 * x + 2];
            out[4 * x + 3] = 0xFF;
        }
        return;
    }
    // For an indexed target the nearest entries found are remembered in target, so callers pass
    // the same format object for every line of a transfer.
    for (int x = 0; x < width; ++x) {
        target.SetRaw(out, x, target.Encode(source.Decode(source.Raw(in, x))));
    }
}

// The result points into the bitmap's colour table and so is for use only while the bitmap lives
// and its colours stay unchanged.
CDibFormat formatOf(const WinGdi::CBitmapObject& b)
{
    CDibFormat f;
    f.bitsPixel = b.bitsPixel;
    f.SetMasks(b.masks);
    f.table = b.colours.data();
    f.tableSize = static_cast<int>(b.colours.size());
    return f;
}

std::vector<RGBQUAD> greyTable(int bitsPixel)
{
    // Synthesised tables run from black to white.
    const int n = 1 << bitsPixel;
    std::vector<RGBQUAD> table(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Spreads the steps evenly and ends exactly at 255: for 4 bits the step is 17, so entry 5
        // is 85; for 1 bit the entries are 0 and 255.
        const BYTE g = static_cast<BYTE>(i * 255 / (n - 1));
        table[static_cast<std::size_t>(i)] = RGBQUAD{g, g, g, 0};
    }
    return table;
}

// The depths that Raw and SetRaw tell apart. Any other would fall into their 32-bit case and reach
// past the line, so it has to be refused before a format is built.
bool validDepth(int bitsPixel)
{
    return bitsPixel == 1 || bitsPixel == 4 || bitsPixel == 8 || bitsPixel == 16 || bitsPixel == 24 || bitsPixel == 32;
}

WinGdi::CBitmapObject* bitmapOf(HBITMAP bitmap)
{
    return WinGdi::ObjectAs<WinGdi::CBitmapObject>(bitmap, OBJ_BITMAP);
}

// The colour table or masks that follow a header in a BITMAPINFO.
const unsigned char* afterHeader(const BITMAPINFO* info)
{
    // Goes by the header's own biSize, since the longer header versions push the colour table
    // further back.
    return reinterpret_cast<const unsigned char*>(info) + info->bmiHeader.biSize;
}

// How many colours the caller's table holds. A biClrUsed of 0, or one not below the depth's full
// count, means a full table: at 4 bits, 10 gives 10, while 0 and 300 both give 16. Above 8 bits
// there is none.
int tableEntries(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount > 8) {
        return 0;
    }
    const int full = 1 << h.biBitCount;
    return h.biClrUsed != 0 && static_cast<int>(h.biClrUsed) < full ? static_cast<int>(h.biClrUsed) : full;
}

} // namespace

namespace WinGdi {

CBitmapObject::~CBitmapObject()
{
    // The view is a QImage laid over bits without owning them, so it goes before the memory does.
    // The memory came from calloc in NewBitmap, hence free.
    view.reset();
    std::free(bits);
}

// The QImage format that can describe the stored pixels without conversion. Format_Invalid, which
// indexed depths and unusual masks get, makes BeginPaint work on a converted copy.
QImage::Format CBitmapObject::DirectFormat() const
{
    CDibFormat f;
    f.bitsPixel = bitsPixel;
    f.SetMasks(masks);
    switch (bitsPixel) {
    case 32:
        return f.masks[0] == Masks888[0] && f.masks[1] == Masks888[1] && f.masks[2] == Masks888[2] ? QImage::Format_RGB32
                                                                                                     : QImage::Format_Invalid;
    case 24:
        return QImage::Format_BGR888;
    case 16:
        if (f.masks[0] == Masks555[0] && f.masks[1] == Masks555[1] && f.masks[2] == Masks555[2]) {
            return QImage::Format_RGB555;
        }
        if (f.masks[0] == Masks565[0] && f.masks[1] == Masks565[1] && f.masks[2] == Masks565[2]) {
            return QImage::Format_RGB16;
        }
        return QImage::Format_Invalid;
    default:
        return QImage::Format_Invalid;
    }
}

// The position must lie inside the bitmap; it is not checked here. Each call builds a format anew,
// so whole pictures are better read with ToImage.
COLORREF CBitmapObject::PixelColour(int x, int y) const
{
    const CDibFormat f = formatOf(*this);
    return FromQRgb(f.Decode(f.Raw(Row(y), x)));
}

QImage CBitmapObject::ToImage(bool keepAlpha) const
{
    // Only 32-bit pixels carry an alpha. It is taken to be premultiplied already, the form in
    // which ImageToBitmap stores it in a DIB section.
    const bool alpha = keepAlpha && bitsPixel == 32;
    QImage image(width, height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const CDibFormat f = formatOf(*this);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = Row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bitsPixel == 32 && f.masks[0] == Masks888[0]) {
            std::memcpy(out, row, static_cast<std::size_t>(width) * 4);
            if (!alpha) {
                for (int x = 0; x < width; ++x) {
                    // Without keepAlpha the fourth byte has no meaning and may well be 0, whereas
                    // QImage's RGB32 format expects 0xFF there.
                    out[x] |= 0xFF000000u;
                }
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            out[x] = f.Decode(f.Raw(row, x)) | 0xFF000000u;
        }
    }
    return image;
}

// Copies the part both pictures share, from the top left; pixels of the bitmap beyond the image
// keep their value.
void CBitmapObject::FromImage(const QImage& source)
{
    // Both accepted formats hold QRgb values without premultiplication, so their lines can be read
    // directly. A premultiplied image is converted back here.
    const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const CDibFormat f = formatOf(*this);
    const int w = std::min(width, image.width());
    const int h = std::min(height, image.height());
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* row = Row(y);
        if (f.IsPlain32()) {
            // An 8-8-8 pixel with its alpha is the QRgb value itself.
            std::memcpy(row, in, static_cast<std::size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            f.SetRaw(row, x, f.Encode(in[x]));
        }
    }
}

// For bitmaps with a colour table. Without one there is nothing to search and the answer is 0.
int CBitmapObject::NearestIndex(COLORREF colour) const
{
    const CDibFormat f = formatOf(*this);
    return f.NearestIndex(qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
}

// The colour that would be read back after storing this one: in a 5-5-5 bitmap red 200 is stored
// as 25 and returns as 206.
COLORREF CBitmapObject::NearestColour(COLORREF colour) const
{
    const CDibFormat f = formatOf(*this);
    const QRgb c = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return FromQRgb(f.Decode(f.Encode(c)));
}

// Gives an image to draw on, which stays the bitmap's property. Each call needs its EndPaint
// before the next one: where a converted copy is used, drawing reaches the bitmap only there, and
// another BeginPaint would replace the copy.
QImage* CBitmapObject::BeginPaint()
{
    const QImage::Format format = DirectFormat();
    if (format != QImage::Format_Invalid) {
        // The view can be kept from one painting to the next because the pixel memory stays in
        // place for the bitmap's lifetime; drawing on it changes the pixels at once.
        if (!view) {
            view = std::make_unique<QImage>(bits, width, height, stride, format);
        }
        return view.get();
    }
    work = ToImage();
    return &work;
}

// Has work to do only for a converted copy. Writing back goes through Encode, so the drawn colours
// end up as table entries or within the bitmap's masks.
void CBitmapObject::EndPaint()
{
    if (DirectFormat() == QImage::Format_Invalid && !work.isNull()) {
        FromImage(work);
        // An empty copy marks the painting as finished; a further EndPaint then writes nothing.
        work = QImage();
    }
}

// The common maker of bitmaps: checks size and depth, allocates the pixels and registers the
// object. Colour table, masks and DIB header are left to the caller, who must fill in the table of
// an indexed bitmap before its colours mean anything.
CBitmapObject* NewBitmap(int width, int height, int bitsPixel, bool dibSection, bool bottomUp)
{
    if (width <= 0 || height <= 0 || !validDepth(bitsPixel)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const long long stride = CBitmapObject::StrideOf(width, bitsPixel);
    const long long bytes = stride * height;
    // Counted in 64 bits and held to what an int can express, because later code multiplies stride
    // by height as int. A 32-bit bitmap of 40000 by 40000 would need 6.4 billion bytes and is
    // refused.
    if (bytes > 0x7FFFFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Zeroed, so a new bitmap starts with every pixel value at 0; the destructor releases it with
    // free.
    void* memory = std::calloc(static_cast<std::size_t>(bytes), 1);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* b = new CBitmapObject();
    b->dibSection = dibSection;
    b->width = width;
    b->height = height;
    b->bitsPixel = bitsPixel;
    b->bottomUp = bottomUp;
    b->stride = static_cast<int>(stride);
    b->bits = static_cast<unsigned char*>(memory);
    RegisterObject(b, OBJ_BITMAP);
    return b;
}

// One shared 1 by 1 monochrome bitmap, made on first use and marked as stock. Requests for a
// bitmap of zero width or height receive it too, so such callers do not get an object of their
// own.
HBITMAP DefaultBitmap()
{
    static HBITMAP stock = [] {
        auto* b = NewBitmap(1, 1, 1, false, false);
        b->colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        // The leftmost pixel is the top bit of its byte, so this selects entry 1 of the table.
        b->bits[0] = 0x80; // white
        FindObject(b)->stock = true;
        return static_cast<HBITMAP>(b);
    }();
    return stock;
}

} // namespace WinGdi

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPixel, const void* bits)
{
    // Tested before the other arguments: a zero size gives the default bitmap even with planes or
    // a depth that would be refused below.
    if (width == 0 || height == 0) {
        return WinGdi::DefaultBitmap();
    }
    if (planes != 1 || (bitsPixel != 1 && bitsPixel != 32) || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WinGdi::CBitmapObject* b = WinGdi::NewBitmap(width, height, static_cast<int>(bitsPixel), false, false);
    if (b == nullptr) {
        return nullptr;
    }
    if (bitsPixel == 1) {
        // A 0 bit is black and a 1 bit white.
        b->colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    }
    if (bits != nullptr) {
        // The caller's lines are padded to 16 bits.
        const int source = ((width * static_cast<int>(bitsPixel) + 15) / 16) * 2;
        // At 1 bit, 10 pixels take (10 + 15) / 16 * 2 = 2 bytes of the caller's data, 20 pixels
        // take 4. The stored line can be of another length, so the shorter one decides; bytes not
        // reached stay 0.
        for (int y = 0; y < height; ++y) {
            std::memcpy(b->Row(y), static_cast<const unsigned char*>(bits) + static_cast<std::ptrdiff_t>(y) * source,
                static_cast<std::size_t>(std::min(source, b->stride)));
        }
    }
    return b;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (width == 0 || height == 0) {
        return WinGdi::DefaultBitmap();
    }
    // Only a memory DC of 1-bit depth leads to a monochrome bitmap; every other DC gives 32 bits,
    // whatever its own depth.
    const bool mono = d->memory && WinGdi::DeviceBitsPixel(*d) == 1;
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset)
{
    // Cleared before any check, so that the caller finds null after a failure.
    if (bits != nullptr) {
        *bits = nullptr;
    }
    // Sections over a file mapping and palette indices as colours are not supported and are
    // refused.
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr || offset != 0 ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int depth = h.biBitCount;
    const bool bitFields = h.biCompression == BI_BITFIELDS && (depth == 16 || depth == 32);
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 || !validDepth(depth) ||
        (h.biCompression != BI_RGB && !bitFields)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The sign of the height gives the order of lines only: positive is bottom-up, negative
    // top-down.
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    WinGdi::CBitmapObject* b = WinGdi::NewBitmap(h.biWidth, height, depth, true, h.biHeight > 0);
    if (b == nullptr) {
        return nullptr;
    }
    b->header = h;
    // Worked out anew, since callers may leave the field 0 for uncompressed bitmaps.
    b->header.biSizeImage = static_cast<DWORD>(b->stride) * static_cast<DWORD>(height);
    if (depth <= 8) {
        const int n = tableEntries(h);
        const auto* table = reinterpret_cast<const RGBQUAD*>(afterHeader(info));
        // Copied, so the caller's BITMAPINFO may go away afterwards. Pixel values beyond a short
        // table decode as black.
        b->colours.assign(table, table + n);
    }
    if (bitFields) {
        // The masks stand right after the first 40 bytes, in the short header
        // and in the longer ones alike.
        std::memcpy(b->masks, reinterpret_cast<const unsigned char*>(info) + sizeof(BITMAPINFOHEADER), sizeof(b->masks));
    }
    // The caller gets the pixel memory itself, not a copy: it belongs to the bitmap and is valid
    // until the bitmap is destroyed.
    if (bits != nullptr) {
        *bits = b->bits;
    }
    return b;
}

namespace {

// Fills the colour table (or masks) of a BITMAPINFO for a transfer and returns
// the format of the DIB it describes.
void describeFormat(const BITMAPINFO* info, CDibFormat& f)
{
    const BITMAPINFOHEADER& h = info->bmiHeader;
    f.bitsPixel = h.biBitCount;
    if (h.biCompression == BI_BITFIELDS) {
        // Masks that are all zero still end as the depth's defaults, through SetMasks.
        f.SetMasks(reinterpret_cast<const DWORD*>(reinterpret_cast<const unsigned char*>(info) + sizeof(BITMAPINFOHEADER)));
    } else {
        f.SetMasks(nullptr);
    }
    if (h.biBitCount <= 8) {
        // Not copied: info must stay in place as long as f is used.
        f.table = reinterpret_cast<const RGBQUAD*>(afterHeader(info));
        f.tableSize = tableEntries(h);
    }
}

} // namespace

// Works in three ways: a biBitCount of 0 asks for a description of the bitmap, null bits for the
// completed header and colour table with the number of lines, and anything else copies the lines
// as well. Returns 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
    WinGdi::CBitmapObject* b = bitmapOf(bitmap);
    if (b == nullptr || info == nullptr || usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) {
        // Describe the bitmap only.
        h.biWidth = b->width;
        // A positive height, so the description is of a bottom-up DIB.
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(b->bitsPixel);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(b->stride * b->height);
        return b->height;
    }
    const int depth = h.biBitCount;
    // The width must match, as nothing is scaled. Of the height only the sign and the image size
    // derived from it are used.
    if (!validDepth(depth) || h.biWidth != b->width || h.biHeight == 0 ||
        (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (depth == 16 || depth == 32)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int stride = WinGdi::CBitmapObject::StrideOf(b->width, depth);
    const bool bottomUp = h.biHeight > 0;
    h.biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(bottomUp ? h.biHeight : -h.biHeight);
    h.biPlanes = 1;

    // The colour table: the bitmap's own for the same depth, else synthesised.
    const bool sameIndexed = depth <= 8 && b->bitsPixel == depth && !b->colours.empty();
    if (depth <= 8) {
        std::vector<RGBQUAD> table = sameIndexed ? b->colours : greyTable(depth);
        // Always a full table, because biClrUsed is set to 0 below: the caller needs room for 256
        // entries, 1024 bytes, behind an 8-bit header. Missing entries are black.
        table.resize(static_cast<std::size_t>(1) << depth, RGBQUAD{0, 0, 0, 0});
        std::memcpy(reinterpret_cast<unsigned char*>(info) + h.biSize, table.data(), table.size() * sizeof(RGBQUAD));
        h.biClrUsed = 0;
    } else if (h.biCompression == BI_BITFIELDS) {
        auto* masks = reinterpret_cast<DWORD*>(reinterpret_cast<unsigned char*>(info) + sizeof(BITMAPINFOHEADER));
        const DWORD* defaults = depth == 16 ? Masks555 : Masks888;
        // Masks the caller filled in are the layout asked for; empty ones are replaced by the
        // defaults, so the caller can see which layout the pixels have.
        if ((masks[0] | masks[1] | masks[2]) == 0) {
            std::memcpy(masks, defaults, 3 * sizeof(DWORD));
        }
    }
    if (static_cast<int>(start) >= b->height) {
        return 0;
    }
    // Cut to the lines that exist: from a height of 100, start 90 and 20 lines give 10.
    const int count = std::min<long long>(lines, b->height - static_cast<long long>(start));
    if (bits == nullptr) {
        return count;
    }
    CDibFormat target;
    // Comes after the table and masks were written into info, since the target format reads them
    // from there.
    describeFormat(info, target);
    const CDibFormat source = formatOf(*b);
    // Lines can be copied whole when a pixel value means the same on both sides: the same depth,
    // with the bitmap's own table handed out or with equal masks.
    const bool raw = depth == b->bitsPixel &&
                     (sameIndexed || (depth > 8 && std::memcmp(target.masks, source.masks, sizeof(target.masks)) == 0));
    // The first line asked for lands at the start of bits, whatever start is. With a height of 100
    // and start 10, a bottom-up DIB begins with row 89 from the top, a top-down one with row 10.
    for (int k = 0; k < count; ++k) {
        // Lines are counted from the bottom for a bottom-up DIB, from the top otherwise.
        const int topRow = bottomUp ? b->height - 1 - (static_cast<int>(start) + k) : static_cast<int>(start) + k;
        auto* out = static_cast<unsigned char*>(bits) + static_cast<std::ptrdiff_t>(k) * stride;
        const unsigned char* in = b->Row(topRow);
        if (raw) {
            std::memcpy(out, in, static_cast<std::size_t>(stride));
            continue;
        }
        // Conversion writes the pixels only; clearing first gives the padding at the line's end a
        // fixed value.
        std::memset(out, 0, static_cast<std::size_t>(stride));
        convertLine(source, in, target, out, b->width);
    }
    return count;
}

// The reverse of GetDIBits: bits holds the lines from start onwards, beginning with line start
// itself. The bitmap keeps its own colour table and masks, and incoming pixels are converted to
// them. Returns the number of lines stored, 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    WinGdi::CBitmapObject* b = bitmapOf(bitmap);
    if (b == nullptr || info == nullptr || bits == nullptr || usage != DIB_RGB_COLORS ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int depth = h.biBitCount;
    if (!validDepth(depth) || h.biWidth != b->width || h.biHeight == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int stride = WinGdi::CBitmapObject::StrideOf(b->width, depth);
    const bool bottomUp = h.biHeight > 0;
    if (static_cast<int>(start) >= b->height) {
        return 0;
    }
    const int count = std::min<long long>(lines, b->height - static_cast<long long>(start));
    CDibFormat source;
    describeFormat(info, source);
    const CDibFormat target = formatOf(*b);
    // Indexed pixels are never copied whole: the caller's table may order its colours differently
    // from the bitmap's, so each index goes through its colour to the nearest entry.
    const bool raw = depth == b->bitsPixel && depth > 8 && std::memcmp(target.masks, source.masks, sizeof(target.masks)) == 0;
    for (int k = 0; k < count; ++k) {
        const int topRow = bottomUp ? b->height - 1 - (static_cast<int>(start) + k) : static_cast<int>(start) + k;
        const auto* in = static_cast<const unsigned char*>(bits) + static_cast<std::ptrdiff_t>(k) * stride;
        unsigned char* out = b->Row(topRow);
        if (raw) {
            std::memcpy(out, in, static_cast<std::size_t>(stride));
            continue;
        }
        convertLine(source, in, target, out, b->width);
    }
    return count;
}

namespace WinQt {

// The image has pixels of its own and stays valid after the bitmap is gone. A handle that is no
// bitmap gives a null image.
QImage BitmapToImage(HBITMAP bitmap, bool keepAlpha)
{
    WinGdi::CBitmapObject* b = bitmapOf(bitmap);
    return b == nullptr ? QImage() : b->ToImage(keepAlpha);
}

// Makes a 32-bit bitmap with its top line first. A DIB section keeps the image's transparency as
// premultiplied alpha; a plain bitmap drops it.
HBITMAP ImageToBitmap(const QImage& image, bool dibSection)
{
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WinGdi::CBitmapObject* b = WinGdi::NewBitmap(image.width(), image.height(), 32, dibSection, false);
    if (b == nullptr) {
        return nullptr;
    }
    if (dibSection) {
        b->header.biSize = sizeof(BITMAPINFOHEADER);
        b->header.biWidth = image.width();
        // Negative for top-down, in agreement with the bottomUp argument of false above.
        b->header.biHeight = -image.height();
        b->header.biPlanes = 1;
        b->header.biBitCount = 32;
        b->header.biCompression = BI_RGB;
        b->header.biSizeImage = static_cast<DWORD>(b->stride * image.height());
        const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(b->Row(y), premultiplied.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
        }
    } else {
        b->FromImage(image.convertToFormat(QImage::Format_RGB32));
    }
    return b;
}

QImage LoadResourceImage(LPCWSTR name)
{
    if (name == nullptr) {
        return QImage();
    }
    // A numeric resource is a small number carried in the pointer itself and must not be read as
    // text: id 128 leads to ":/bitmaps/128.png".
    const QString key = IS_INTRESOURCE(name) ? QString::number(reinterpret_cast<ULONG_PTR>(name))
                                             : QString::fromUtf16(name);
    const QString path = QStringLiteral(":/bitmaps/%1.png").arg(key);
    if (!QFile::exists(path)) {
        return QImage();
    }
    return ReadPngFile(path);
}

QImage ReadPngFile(const QString& path)
{
    QImageReader reader(path, "png");
    // Keeps the reader to the PNG format it was given instead of guessing from the content; a file
    // it cannot read as PNG gives a null image.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace WinQt

HBITMAP LoadBitmapW(HINSTANCE, LPCWSTR name)
{
    const QImage image = WinQt::LoadResourceImage(name);
    if (image.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // A two-colour picture stays a 1-bit bitmap. Going through RGB32 and the nearest entry sets
    // each pixel by its colour, so the order of the PNG's own two colours does not matter.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) {
        WinGdi::CBitmapObject* b = WinGdi::NewBitmap(image.width(), image.height(), 1, false, false);
        if (b == nullptr) {
            return nullptr;
        }
        b->colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        b->FromImage(image.convertToFormat(QImage::Format_RGB32));
        return b;
    }
    // Converted to RGB32 first, so the bitmap carries no transparency from the PNG.
    return WinQt::ImageToBitmap(image.convertToFormat(QImage::Format_RGB32), false);
}
