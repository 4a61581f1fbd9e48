#pragma once
// The program-wide store of the cursors, pens, brushes and image lists that many
// windows draw with. Every member starts empty and is made on its first
// request, once: a member that could not be made stays empty and is tried again
// at the next request. Callers draw with the handles and never destroy them.
//
// The store is built by static initialisation before main and destroyed after
// it; all on the user-interface thread.
#include "wex/Gdi.h"

class GdiObjectsStorage {
public:
    // Cursors of the resource module, by their resource numbers.
    const WEX::CCursor& GetCursor1619(); // creating an anchor
    const WEX::CCursor& GetCursor1620(); // creating an identifier
    const WEX::CCursor& GetCursor1621(); // creating a checkmark
    const WEX::CCursor& GetCursor1622(); // creating a checkmark group
    const WEX::CCursor& GetCursor1618(); // creating an entry, date or decimal field
    const WEX::CCursor& GetCursor1623(); // creating a group
    const WEX::CCursor& GetCursor1624(); // creating a picture
    const WEX::CCursor& GetCursor1625(); // creating a separator; separator operations
    const WEX::CCursor& GetCursor1626(); // creating a table
    const WEX::CCursor& GetCursor1627(); // creating a static text
    const WEX::CCursor& GetCursor109();  // creating any other block; align rulers
    const WEX::CCursor& GetCursor1523(); // a separator operation
    const WEX::CCursor& GetCursor111();  // resizing across
    const WEX::CCursor& GetCursor110();  // resizing up and down
    const WEX::CCursor& GetCursor113();  // resizing diagonally
    const WEX::CCursor& GetCursor112();  // resizing along the other diagonal
    const WEX::CCursor& GetCursor1180(); // deleting a separator
    const WEX::CCursor& GetCursor1486(); // in-place text editing
    const WEX::CCursor& GetCursor108();  // the editing tools' default cursor
    const WEX::CCursor& GetCursor1628(); // static text controls of dialogs
    const WEX::CCursor& GetCursor114();  // moving
    const WEX::CCursor& GetCursor1529();
    const WEX::CCursor& GetCursor1599();
    const WEX::CCursor& GetCursor1600();
    const WEX::CCursor& GetCursor1586();

    // Dotted one-pixel pens, black and dark red.
    const WEX::CPen& GetDotPen();
    const WEX::CPen& GetDarkRedDotPen();

    // Solid brushes; the system colours are read when the brush is first made.
    const WEX::CBrush& GetWhiteBrush();
    const WEX::CBrush& GetBlackBrush();
    const WEX::CBrush& GetButtonShadowBrush();
    const WEX::CBrush& GetButtonFaceBrush();

    // Image lists of the resource module's picture strips (0xC0C0C0 or a mask
    // transparent), and the colour styles of new forms: swatches of the orange,
    // red, green and grey palettes, white, and a custom-colours picture.
    const WEX::CImageList& GetNavigationBarImages();
    const WEX::CImageList& GetNavigationBar16ColorImages();
    const WEX::CImageList& GetNavigationBarDisabledImages();
    const WEX::CImageList& GetBarcodeTypeImages();
    const WEX::CImageList& GetAnchorTypeImages();
    const WEX::CImageList& GetColorStyleImages();
    const WEX::CImageList& GetIdPositionImages();
    const WEX::CImageList& GetRuleTypeImages();

private:
    static constexpr int CursorCount = 25;
    const WEX::CCursor& cursor(int position, int id);
    void loadStrip(WEX::CImageList& list, const char16_t* picture, int images, UINT flags, const char16_t* mask);
    void addSwatch(WEX::CImageList& list, COLORREF colour);
    bool drawColorStyles(WEX::CImageList& list);

    WEX::CCursor cursors[CursorCount];
    WEX::CPen dotPen;
    WEX::CPen darkRedDotPen;
    WEX::CBrush whiteBrush;
    WEX::CBrush blackBrush;
    WEX::CBrush buttonShadowBrush;
    WEX::CBrush buttonFaceBrush;
    WEX::CImageList navigationBarImages;
    WEX::CImageList navigationBar16ColorImages;
    WEX::CImageList navigationBarDisabledImages;
    WEX::CImageList barcodeTypeImages;
    WEX::CImageList anchorTypeImages;
    WEX::CImageList colorStyleImages;
    WEX::CImageList idPositionImages;
    WEX::CImageList ruleTypeImages;
};

// The one store of the process.
GdiObjectsStorage& GetGdiObjectsStorage();
