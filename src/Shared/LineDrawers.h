#pragma once
// Line drawers: connected straight lines and circular arcs on one device
// context in one of the four line styles of a block (0 solid, 1 dash, 2 dot,
// 3 none), with one width and one colour. The dash and dot patterns run on
// without a break from one line into the next and around arcs, so that a block
// frame's corners show one bent dash rather than two short ones; MoveTo starts
// a new figure with a full dash or a dot.
//
// A drawer sets up its device context when it is made (the stock null brush and
// a solid pen of its width and colour selected, a transparent background) and
// restores it when it is destroyed: it must be destroyed before its device
// context. Proportions: a dash is 4 widths long with a gap of 1.5 widths (drawn
// 3 widths long, as the pen's round ends add half a width at each end); a dot
// is one width with a gap of 1.5 widths.
#include "Shared/GDITools.h"

#include "kv/Object.h"
#include "wex/Gdi.h"

#include <memory>

// The device context set up for drawing lines for a scope.
class CLineDrawerSetup {
public:
    CLineDrawerSetup(HDC dc, int width, COLORREF colour);
    ~CLineDrawerSetup();
    CLineDrawerSetup(const CLineDrawerSetup&) = delete;
    CLineDrawerSetup& operator=(const CLineDrawerSetup&) = delete;

private:
    HDC dc;
    WEX::CBrush brush;
    std::unique_ptr<WEX::CGdiObjectSwitcher> brushSwitcher;
    WEX::CPen pen;
    std::unique_ptr<WEX::CGdiObjectSwitcher> penSwitcher;
    int previousBkMode;
};

class CLineDrawer : public virtual KV::IObject {
public:
    CLineDrawer(HDC dc, int width, int lineStyle, COLORREF colour)
        : dc(dc), width(width), lineStyle(lineStyle), colour(colour)
    {
    }
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // The arc of the circle of centre (x, y) and radius r from startAngle
    // through sweepAngle degrees (counter-clockwise for a positive sweep).
    virtual void DrawArc(int x, int y, int r, double startAngle, double sweepAngle) = 0;

    HDC GetDC() const { return dc; }
    int GetWidth() const { return width; }
    int GetLineStyle() const { return lineStyle; }
    COLORREF GetColour() const { return colour; }

protected:
    HDC dc;
    int width;
    int lineStyle;
    COLORREF colour;
};

class CSolidLineDrawer : public CLineDrawer {
public:
    CSolidLineDrawer(HDC dc, int width, COLORREF colour);
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void DrawArc(int x, int y, int r, double startAngle, double sweepAngle) override;

private:
    CLineDrawerSetup setup;
};

class CDashLineDrawer : public CLineDrawer {
public:
    CDashLineDrawer(HDC dc, int width, COLORREF colour);
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void DrawArc(int x, int y, int r, double startAngle, double sweepAngle) override;

private:
    CLineDrawerSetup setup;
    KV::CPoint current;
    double phase = 0; // how far before the next dash starts; 0: none under way
    double period;
    double drawnDash;
};

class CDotLineDrawer : public CLineDrawer {
public:
    CDotLineDrawer(HDC dc, int width, COLORREF colour);
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void DrawArc(int x, int y, int r, double startAngle, double sweepAngle) override;

private:
    void dot(const KV::CPoint& p);

    CLineDrawerSetup setup;
    KV::CPoint current;
    int phase = 0; // whole units before the next dot; 0: none under way
    double step;
};

// Draws nothing and never touches its device context.
class CNoLineDrawer : public CLineDrawer {
public:
    CNoLineDrawer(HDC dc, int width, COLORREF colour) : CLineDrawer(dc, width, LS_None, colour) {}
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void DrawArc(int, int, int, double, double) override {}
};

// A new drawer of the line style (0 to 3; any other is a programming error).
KV::CPtr<CLineDrawer> CreateLineDrawer(int lineStyle, HDC dc, int width, COLORREF colour);

// A device context and the drawer a presentation keeps while it draws one element.
struct CLineDrawerHolder {
    CLineDrawerHolder(HDC dc, int lineStyle, int width, COLORREF colour)
        : Dc(dc), Drawer(CreateLineDrawer(lineStyle, dc, width, colour))
    {
    }
    HDC Dc;
    KV::CPtr<CLineDrawer> Drawer;
};

// One straight line at any angle in style 0, 1 or 2 (3 and others are a
// programming error), with steps rounded to whole units and no pattern carried
// from call to call. A width of 0 or equal end points draw nothing.
void DrawStyledLine(HDC dc, int x1, int y1, int x2, int y2, int lineStyle, int width, COLORREF colour);
// One arc in style 0 to 3 (3 draws nothing). A width or sweep of 0 draws
// nothing; dashed and dotted arcs with a negative sweep draw nothing either.
void DrawStyledArc(int lineStyle, HDC dc, int x, int y, int r, double startAngle, double sweepAngle, int width,
    COLORREF colour);
// A round dot of the current pen at the circle's point for the angle.
void DrawArcDot(HDC dc, int x, int y, int r, double angle);
