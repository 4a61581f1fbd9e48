#pragma once
// A small drawing surface for tests: a white 32-bit top-down DIB section
// selected into a memory device context, read back pixel by pixel; and the
// logical font the text tests ask for.
#include "win/GdiQt.h"
#include "win/Windows.h"

#include <string>

class CGdiCanvas {
public:
    CGdiCanvas(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        Clear(RGB(255, 255, 255));
    }
    ~CGdiCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    CGdiCanvas(const CGdiCanvas&) = delete;
    CGdiCanvas& operator=(const CGdiCanvas&) = delete;

    void Clear(COLORREF colour)
    {
        for (int i = 0; i < width * height; ++i) {
            bits[i] = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        }
    }
    COLORREF At(int x, int y) const
    {
        const unsigned v = bits[y * width + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    bool IsInk(int x, int y) const { return (At(x, y) & 0xFFFFFF) != RGB(255, 255, 255); }
    // One row as '#' (not white) and '.' (white), columns [from, to).
    std::string Row(int y, int from = 0, int to = -1) const
    {
        std::string s;
        for (int x = from; x < (to < 0 ? width : to); ++x) {
            s += IsInk(x, y) ? '#' : '.';
        }
        return s;
    }
    std::string Column(int x, int from = 0, int to = -1) const
    {
        std::string s;
        for (int y = from; y < (to < 0 ? height : to); ++y) {
            s += IsInk(x, y) ? '#' : '.';
        }
        return s;
    }
    int InkCount() const
    {
        int n = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                n += IsInk(x, y) ? 1 : 0;
            }
        }
        return n;
    }

    const int width;
    const int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    unsigned* bits = nullptr;

private:
    HGDIOBJ old = nullptr;
};

// A logical font of a face at a height, default character set.
inline LOGFONTW logFont(const char16_t* face, int height, int weight = FW_NORMAL, bool italic = false)
{
    LOGFONTW log{};
    log.lfHeight = height;
    log.lfWeight = weight;
    log.lfItalic = italic ? 1 : 0;
    log.lfCharSet = DEFAULT_CHARSET;
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) {
        log.lfFaceName[i] = face[i];
    }
    return log;
}
