#pragma once
// Image lists: rows of equal-sized images with transparency, drawn on device
// contexts.
#include "WinGdi.h"

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLORDDB = 0x00FE;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);
// The bitmap is cut into images of the list's width from the left; columns
// that do not fill a whole image are left out. Returns the index of the first
// image added, -1 on failure. The bitmaps stay the caller's.
// With a mask (a list with ILC_MASK), the mask's white pixels are transparent.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Pixels of the mask colour are transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
// The bitmap's own alpha (a 32-bit bitmap, premultiplied) gives the transparency.
int ImageList_AddAlpha(HIMAGELIST list, HBITMAP image);
BOOL ImageList_Remove(HIMAGELIST list, int index);
// Draws image index with its transparency at (x, y).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
