#pragma once
// A popup frame: a small top-level window that runs its own modal loop and
// goes away as soon as the user turns elsewhere (a press outside it, or the
// window losing activation). The popup list is such a frame holding a flat
// list of texts from which the user picks one with the mouse or the keyboard;
// the chosen entry's value is the result of the loop, -1 when none was chosen.
//
// The window is a Qt popup: Qt closes it on a press outside and passes that
// press on to the window under the pointer (unless the frame was made with
// "no re-post"); the frame then ends its loop with GetResult(). Losing
// activation posts the registered message
// "WM_ORVANE_QUORIX8_POPUP_FRAME_DEACTIVATE" to the frame, which ends the loop
// the same way.
//
// Coordinates are screen pixels.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "win/WinTypes.h"

#include <memory>

class QEventLoop;
class QWidget;
class QTreeWidget;

// One entry of a popup list.
class CPopupListItem {
public:
    // Value -1, no text, image -1.
    CPopupListItem() = default;
    // Image 0.
    CPopupListItem(int entryValue, const KV::CUnicodeString& entryText)
        : value(entryValue), text(entryText), image(0)
    {
    }
    int value = -1;
    KV::CUnicodeString text;
    int image = -1;
};

// The registered message a popup frame posts to itself when it loses
// activation.
UINT GetPopupFrameDeactivateMessage();

class CPopupFrame {
public:
    // noRepost: a press outside that closes the popup is not passed on;
    // filterMoves: mouse moves over other windows are swallowed while it is
    // open.
    CPopupFrame(bool noRepost, bool filterMoves);
    virtual ~CPopupFrame();
    CPopupFrame(const CPopupFrame&) = delete;
    CPopupFrame& operator=(const CPopupFrame&) = delete;

    // Shows the window and runs its loop until EndPopup; answers EndPopup's
    // result and destroys the window when it is still there.
    int RunModal();
    // Ends the loop with the result and hides the window.
    void EndPopup(int result);
    // What the frame answers when it is closed from outside: -1.
    virtual int GetResult() const { return -1; }

    // The window (null before it is made or after RunModal).
    QWidget* GetWindow() const { return window; }
    // Whether the loop runs and nothing ended it yet.
    bool IsRunning() const { return running && !ended; }
    // Moves and sizes the window (screen pixels).
    void MoveWindow(const KV::CRect& rect);
    KV::CRect GetWindowRect() const;

protected:
    // Makes the popup window over the parent window's widget (null: none) at
    // the rectangle.
    void createWindow(HWND parent, const KV::CRect& rect);
    // Posts the registered deactivate message to the frame.
    void postDeactivate();
    // The registered deactivate message arrived.
    void onDeactivateMessage();

private:
    class CFilter;
    friend class CFilter;

    bool noRepost;
    bool filterMoves;
    QWidget* window = nullptr;
    std::unique_ptr<CFilter> filter;
    QEventLoop* activeLoop = nullptr;
    bool running = false;
    bool ended = false;
    int loopResult = -1;
};

class CPopupList : public CPopupFrame {
public:
    // Behaviour flags.
    enum TFlags {
        PLF_SelectOnMove = 0x02,
        PLF_ChooseOnRelease = 0x08,
        PLF_ChooseOnDoubleClick = 0x10,
        PLF_DropShadow = 0x40,
    };

    CPopupList();
    ~CPopupList() override;

    // Sets the result to -1, copies the entries, makes the window at the
    // rectangle with the list filling it, fills the list (the entry whose
    // value is the result selected and bold) and shrinks the window to the
    // entries. The caller may move the window, then calls RunModal.
    void Show(const KV::CArray<CPopupListItem>& entries, HWND parent, const KV::CRect& rect);
    int GetResult() const override { return result; }

    int GetFlags() const { return flags; }
    void SetFlags(int value) { flags = value; }
    QTreeWidget* GetList() const { return list; }
    // The entry selected in the list, -1 for none.
    int GetSelectedIndex() const;

private:
    class CListFilter;
    friend class CListFilter;

    void fill();
    void fit();
    // The index of the entry under a point of the list's viewport, -1 for none.
    int entryAt(int x, int y) const;
    void selectEntry(int index);
    void choose(int index);

    int flags = PLF_SelectOnMove | PLF_ChooseOnRelease | PLF_DropShadow;
    QTreeWidget* list = nullptr;
    std::unique_ptr<CListFilter> listFilter;
    KV::CArray<CPopupListItem> items;
    int result = -1;
};

// Runs a popup list for a caller that only wants the choice: the block
// creation's choice of a field. The default shows a CPopupList; tests
// register their own.
class IPopupListRunner {
public:
    virtual ~IPopupListRunner() = default;
    // The value of the chosen entry, -1 for none.
    virtual int RunPopupList(const KV::CArray<CPopupListItem>& entries, HWND parent, const KV::CRect& rect) = 0;
};
// The runner in use (null: the default); the caller keeps it alive.
void RegisterPopupListRunner(IPopupListRunner* runner);
int RunPopupList(const KV::CArray<CPopupListItem>& entries, HWND parent, const KV::CRect& rect);
