#pragma once
// The right-hand column of the start window: a list of large pictures with
// captions of the forms the chosen navigation item offers (mode 1 the recent
// forms, 2 the two ready-made new forms, 3 the user's templates; 0 nothing).
// Each picture is a 150 × 150 miniature of the form's first page, made once
// per path and kept for the life of the frame.
//
// Pictures are made lazily: a reload lists the entries at once (with the
// pictures already made), and the missing pictures are rendered one at a time
// while the event loop is idle, the entries in view first. Of a recent list
// longer than a window can show, the first entries are tested and listed at
// once and the rest at idle time, in order, before any picture. A file that cannot
// be read as a form keeps its caption without a picture; reading never asks
// the user anything and never shows a message.
//
// Activating an entry (double-click or Enter) opens nothing here: the frame
// keeps a copy of the entry's path and posts "WM_OpenFileName" (wParam 0,
// lParam the mode) to the start window, which takes the copy with
// TakeActivatedPath. The copy stays valid whatever the list does in between
// (a resize reloads the list).
#include "kv/Array.h"
#include "Shared/UnSup/FileList.h"
#include "kv/String.h"
#include "wex/Bars.h"
#include "wex/Controls.h"
#include "wex/Frame.h"
#include "wex/Gdi.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <set>

class QLabel;

extern const UINT WM_OpenFileName;

// Whether the message is the key going down, not a repeat of a key held since
// it went down somewhere else. A Return or Escape pressed on a message box
// closes the box with its first press; held a moment longer, its repeats reach
// the window under the box, where they must not run an entry or close it.
inline bool IsFreshKeyDown(const MSG& message, WPARAM key)
{
    constexpr LPARAM WasDown = LPARAM{1} << 30;
    return message.message == WM_KEYDOWN && message.wParam == key && (message.lParam & WasDown) == 0;
}

// What the start window's lists read of the application.
class IStartWindowFiles {
public:
    virtual ~IStartWindowFiles() = default;
    // The recent-file list, most recent first (paths and special names).
    virtual void GetRecentFiles(KV::CArray<KV::CUnicodeString>& entries) const = 0;
    // The folder of the user's templates (it may not exist yet).
    virtual KV::CUnicodeString GetTemplatesFolder() const = 0;
};

// Makes the list picture of a path or special name into the empty bitmap;
// failures raise the foundation's exceptions.
using TPreviewRenderer = std::function<void(WEX::CBitmap& bitmap, const KV::CUnicodeString& pathOrName)>;

class CPreviewFrame : public WEX::CFrameWindow, public WEX::CDocking {
public:
    // The files interface must outlive the frame.
    explicit CPreviewFrame(const IStartWindowFiles& files);
    ~CPreviewFrame() override;

    // The frame as a child of the start window (which receives the posts).
    bool Create(HWND parent);
    // Reloads when the mode differs from the present one; 0 to 3, another
    // mode is an internal error. Listing failures of the templates folder are
    // passed on.
    void SetMode(int mode);
    int GetMode() const { return mode; }
    int GetEntryCount() const { return entries.Size(); }
    const KV::CUnicodeString& GetEntryPath(int index) const;
    // The entry's picture index in the image list, -1 while it has none.
    int GetEntryImage(int index) const;
    WEX::CListCtrl& GetList() { return list; }
    // The hint an empty template list shows in its place (where templates
    // come from and how to make one); empty while no hint shows.
    KV::CUnicodeString GetShownHint() const;
    WEX::CCaptionControl& GetCaption() { return caption; }

    // Keeps a copy of the entry's path and posts "WM_OpenFileName" to the
    // start window; an index out of range is an internal error.
    void Activate(int index);
    // The oldest activated path not yet taken; false when none waits.
    bool TakeActivatedPath(KV::CUnicodeString& path);
    // Activates the entry selected in the list; false when none is.
    bool ActivateSelected();

    // Renders up to count missing pictures, entries in view first; the number
    // still missing afterwards.
    int RenderPendingPictures(int count);
    int GetPendingCount() const { return static_cast<int>(pending.size()); }
    // Tests and lists up to count more entries of a long recent list (only
    // its first entries are listed at once); the number still to be tested.
    int ListPendingEntries(int count);
    int GetUnlistedCount() const { return unlisted.Size() - nextUnlisted; }
    // Replaces the picture renderer (the list picture of GeneratePreview.h by
    // default).
    void SetRenderer(TPreviewRenderer renderer) { render = std::move(renderer); }

    bool PreTranslateMessage(MSG* message) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    struct CEntry {
        KV::CUnicodeString path;
        int image = -1;
    };

    void OnDoubleClick(NMHDR* header, LRESULT* result);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    void Reload();
    void LoadEntries();
    void LoadRecentForms();
    void LoadTemplates();
    void AddPaths(const KV::CArray<KV::CUnicodeString>& paths);
    void AddRow(int index);
    void ListNextRecentForm();
    void RenderEntry(int index);
    bool IsEntryInView(int index) const;
    void ScheduleRendering();
    void UpdateEmptyHint();

    const IStartWindowFiles& files;
    WEX::CImageList images;
    // Picture index by normalised path; never emptied while the frame lives.
    std::map<QString, int> cache;
    KV::CArray<CEntry> entries;
    WEX::CListCtrl list;
    WEX::CCaptionControl caption;
    // Over the list's empty area; the list's widget owns it.
    QLabel* emptyHint = nullptr;
    int mode = 0;
    bool ready = false;
    // Entries (by index) whose picture is still to be made in this load.
    std::set<int> pending;
    // The recent list of this load, tested and listed up to nextUnlisted.
    KV::CArray<KV::CUnicodeString> unlisted;
    int nextUnlisted = 0;
    CRecentFileNamer namer;
    std::deque<KV::CUnicodeString> activated;
    TPreviewRenderer render;
    bool renderTimer = false;
    // The start window, which receives "WM_OpenFileName" (the splitter
    // stands between it and the frame).
    HWND startWindow = nullptr;
};
