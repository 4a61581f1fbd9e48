#pragma once
// A rebar: bands that hold toolbars, which the user may move and reorder,
// over a QMainWindow of its own whose toolbar area holds one QToolBar per
// band (a vertical rebar uses the left area). The band layout is saved and
// restored as text (QMainWindow::saveState, in base 64).
#include "Window.h"

#include <vector>

class QToolBar;

namespace WEX {

// Creation style of a rebar whose bands stand one below the other.
constexpr DWORD RBS_VERTICAL = 0x00000080;
// Band style: the band begins a new row.
constexpr UINT RBBS_BREAK = 0x00000001;

class CReBar : public CWindow {
public:
    ~CReBar() override;
    bool Create(HWND parent, DWORD style, UINT id = 0);
    // Adds a band holding the child window (a toolbar of this rebar); the
    // band's index.
    int AddToolbarBand(HWND child, UINT bandId, const KV::CUnicodeString& text = KV::CUnicodeString(),
        UINT bandStyle = 0);
    // Adds a band holding the child window in the row of the band of the id
    // besideBandId, just before it (at the end when there is no such band);
    // the band's index.
    int InsertToolbarBand(HWND child, UINT bandId, UINT besideBandId);
    int GetBandCount() const { return static_cast<int>(bands.size()); }
    // The band's index; -1 when there is none of the id.
    int IDToIndex(UINT bandId) const;
    void ShowBand(int index, bool show);
    bool IsBandVisible(int index) const;
    void DeleteBand(int index);
    // The band's bar; null for an index out of range.
    QToolBar* GetBandBar(int index) const;
    KV::CUnicodeString SaveLayout() const;
    // False (and nothing changed) when the text is no layout of this rebar.
    bool RestoreLayout(const KV::CUnicodeString& text);
    // The window (the rebar or one of its children) at a point of the screen.
    bool ContainsScreenPoint(POINT point) const;

private:
    struct CBand {
        UINT id;
        QToolBar* bar;
        bool shown;
    };
    QToolBar* makeBandBar(HWND child, UINT bandId, const KV::CUnicodeString& text);
    std::vector<CBand> bands;
    bool vertical = false;
};

} // namespace WEX
