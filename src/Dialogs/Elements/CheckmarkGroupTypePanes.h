#pragma once
// The two panes of the checkmark-group wizard's type page: the class pane (a
// text button per kind of group: matrix, table, list) and the type pane (per
// class a caption and one picture per layout of that class). A class chosen
// in the class pane selects its first picture in the type pane; the picture
// selected in the type pane fixes the class, the questions' position and the
// side of the answer texts of a description.
//
// Unknown classes, picture ids or keys and pictures of the wrong size are
// internal errors: none can come from the user.
#include "Dialogs/Elements/ControlsPane.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "wex/Controls.h"
#include "wex/Gdi.h"

// The kinds of group, in the order the class pane shows them.
struct CCheckmarkGroupClassEntry {
    int Key; // GroupClass + 1
    const char* NameMessage;
    int Pictures[8]; // picture ids in display order, 0 ends
};
const CCheckmarkGroupClassEntry* GetCheckmarkGroupClasses(int& count);

// One picture of the type pane and the description values it stands for
// (-1: the field stays as it was).
struct CCheckmarkGroupPictureEntry {
    int Id;
    const char* TitleMessage;
    int GroupClass;
    int QuestionsPos;
    int AnswersOrientation;
};
// The picture's resource name, e.g. "IDB_CW_TABLE_QT_OB".
KV::CUnicodeString CheckmarkGroupPictureName(const CCheckmarkGroupPictureEntry& entry);
// The row of the picture id; null for an unknown id.
const CCheckmarkGroupPictureEntry* FindCheckmarkGroupPicture(int id);
// The picture a description stands for.
int CheckmarkGroupPictureOf(const CCheckmarkGroupDescription& description);

class CCheckmarkGroupTypeClassPane : public CListControlsPane {
public:
    // The pane as a child of the page in the rectangle, with a text button per
    // class, its key as the control id.
    bool Create(HWND page, const RECT& rect);

protected:
    // The window colour.
    void EraseBackground(HDC dc, const KV::CRect& area) override;
};

class CCheckmarkGroupTypePane : public CIconsControlsPane {
public:
    CCheckmarkGroupTypePane();
    ~CCheckmarkGroupTypePane() override;

    // The pane as a child of the page with the pictures, linked to the class
    // pane (whose choices it then hears) and to the title static; both may be
    // null and are not owned.
    bool Create(HWND page, const RECT& rect, CCheckmarkGroupTypeClassPane* classPane, WEX::CStatic* title);

    // Selects the description's class and picture and shows its title.
    void SelectFromDescription(const CCheckmarkGroupDescription& description);
    // The selected picture's values into the description.
    void ApplyToDescription(CCheckmarkGroupDescription& description) const;
    int GetSelectedPicture() const;

    // The nearest caption above the picture comes into view with it.
    void EnsureVisible(int id) override;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // White.
    void EraseBackground(HDC dc, const KV::CRect& area) override;

private:
    void fill();
    void showTitle(int pictureId);
    void scrollIntoView(const KV::CRect& rect);
    LRESULT OnClassSelected(WPARAM key, LPARAM);

    CCheckmarkGroupTypeClassPane* classPane = nullptr;
    WEX::CStatic* title = nullptr;
    WEX::CImageList images;
};
