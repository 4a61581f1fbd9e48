#pragma once
// The base of the resizable dialogs: the window rectangle survives from one
// opening to the next in the settings ("Dialogs\<name>", value "rect"), the
// controls registered with AddResizableControl follow the dialog's edges as
// it is resized, and the window cannot be made smaller than its template.
//
// A derived dialog registers its controls in its own OnInitDialog before it
// calls this class's, so that the distances kept are the template's.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "wex/Dialog.h"

class CKeepPositionDialog : public WEX::CDialog {
public:
    // name: the dialog's settings name; an empty one is an internal error.
    CKeepPositionDialog(const KV::CUnicodeString& templateName, const KV::CUnicodeString& name);

    // Registers a control by the edges it keeps at their present distances
    // from the client area's edges (at least one; an edge whose distance is
    // -1 counts as not kept). A control registered twice is an internal error.
    void AddResizableControl(int id, bool keepTop, bool keepLeft, bool keepBottom, bool keepRight);

    // Sets the minimum size to the template's and moves the window to the
    // stored rectangle when that meets the primary screen's work area.
    bool OnInitDialog() override;

    const KV::CUnicodeString& GetSettingsName() const { return name; }
    int GetMinimumWidth() const { return minimumWidth; }
    int GetMinimumHeight() const { return minimumHeight; }

    // The section of a dialog's stored rectangle ("Dialogs\<name>").
    static KV::CUnicodeString GetSettingsSection(const KV::CUnicodeString& name);
    // The stored rectangle of a dialog when it meets the work area; false
    // when nothing usable is stored.
    static bool ReadStoredRect(const KV::CUnicodeString& name, KV::CRect& rect);

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // Moves the registered controls to the client area's present size.
    void RepositionControls();

private:
    struct CResizableControl {
        int id;
        int left;
        int top;
        int right;
        int bottom;
    };

    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetMinMaxInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);

    KV::CUnicodeString name;
    int minimumWidth = 0;
    int minimumHeight = 0;
    KV::CArray<CResizableControl> resizableControls;
};
