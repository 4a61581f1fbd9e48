// The class and type panes of the checkmark-group wizard.
#include "Dialogs/Elements/CheckmarkGroupTypePanes.h"

#include "kv/Errors.h"

namespace {

// The first picture of each row is also the one OnClassSelected picks when the class is chosen, so
// reordering a row can change that default. Slots not written out are zero and end the row.
const CCheckmarkGroupClassEntry Classes[] = {
    {1, "MSG_VM_CHECKMARKGROUP_WIZARD_CLASS_MATRIX", {1, 2, 0}},
    {2, "MSG_VM_CHECKMARKGROUP_WIZARD_CLASS_TABLE", {3, 4, 6, 5, 7, 8, 10, 9}},
    {3, "MSG_VM_CHECKMARKGROUP_WIZARD_CLASS_LIST", {11, 12, 14, 13, 0}},
};

constexpr int Keep = -1;
// These four values index the side letters in CheckmarkGroupPictureName and the id tables in
// CheckmarkGroupPictureOf, so renumbering them means reordering those arrays as well.
constexpr int Left = 0;
constexpr int Right = 1;
constexpr int Top = 2;
constexpr int Bottom = 3;

// The ids recur as plain numbers in Classes and in CheckmarkGroupPictureOf, and the last three
// fields also make up the bitmap's resource name, so a row cannot be changed on its own. The
// bitmap of the first row sets the size all the others must have.
const CCheckmarkGroupPictureEntry Pictures[] = {
    {1, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_MATRIX_QL", CGC_Matrix, QP_QuestionsLeft, Keep},
    {2, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_MATRIX_QT", CGC_Matrix, QP_QuestionsTop, Keep},
    {3, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OR", CGC_Table, QP_QuestionsLeft, Right},
    {4, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OL", CGC_Table, QP_QuestionsLeft, Left},
    {5, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OT", CGC_Table, QP_QuestionsLeft, Top},
    {6, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OB", CGC_Table, QP_QuestionsLeft, Bottom},
    {7, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OR", CGC_Table, QP_QuestionsTop, Right},
    {8, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OL", CGC_Table, QP_QuestionsTop, Left},
    {9, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OT", CGC_Table, QP_QuestionsTop, Top},
    {10, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OB", CGC_Table, QP_QuestionsTop, Bottom},
    {11, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OR", CGC_List, Keep, Right},
    {12, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OL", CGC_List, Keep, Left},
    {13, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OT", CGC_List, Keep, Top},
    {14, "MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OB", CGC_List, Keep, Bottom},
};
// The same identifiers, written out so that the catalogue check finds them.
[[maybe_unused]] const KV::CMessage PaneMessages[] = {
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_CLASS_MATRIX"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_CLASS_TABLE"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_CLASS_LIST"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_MATRIX_QL"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_MATRIX_QT"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OR"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OL"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OT"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QL_OB"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OR"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OL"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OT"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_TABLE_QT_OB"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OR"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OL"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OT"),
    KV::CMessage("MSG_VM_CHECKMARKGROUP_WIZARD_TYPE_LIST_DC_OB"),
};

constexpr DWORD PaneStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
// Has to equal the length of the Pictures array in CCheckmarkGroupClassEntry.
constexpr int MaxPicturesPerClass = 8;

// Returns a reference into the static table, so there is no "not found" result: an unknown key
// ends in an internal error.
const CCheckmarkGroupClassEntry& classOfKey(int key)
{
    for (const CCheckmarkGroupClassEntry& entry : Classes) {
        if (entry.Key == key) {
            return entry;
        }
    }
    KV_INTERNAL_ERROR();
}

// The size of every picture: that of the first one.
SIZE pictureSize()
{
    // The bitmap is loaded just to be measured and is deleted again before the size is returned.
    HBITMAP first = WEX::LoadAlphaBitmap(CheckmarkGroupPictureName(Pictures[0]).Ptr());
    KV_ASSERT(first != nullptr);
    BITMAP info{};
    ::GetObjectW(first, sizeof(info), &info);
    ::DeleteObject(first);
    return SIZE{info.bmWidth, info.bmHeight};
}

} // namespace

// Picture 1 gives "IDB_CW_MATRIX_QL" and picture 11 gives "IDB_CW_LIST_DC_OR".
KV::CUnicodeString CheckmarkGroupPictureName(const CCheckmarkGroupPictureEntry& entry)
{
    // The name says what the entry says: the kind, the questions' side (Q)
    // and the answers' side (O), each side by its initial.
    static const char16_t* const kinds[] = {u"IDB_CW_MATRIX", u"IDB_CW_TABLE", u"IDB_CW_LIST_DC"};
    static const char16_t sides[] = {u'L', u'R', u'T', u'B'};
    // The class indexes the array of kinds, whose order must therefore follow the CGC_ values.
    KV_ASSERT(entry.GroupClass >= CGC_Matrix && entry.GroupClass <= CGC_List);
    KV::CUnicodeString name(kinds[entry.GroupClass]);
    if (entry.GroupClass != CGC_List) {
        const char16_t questions[] = {u'_', u'Q', entry.QuestionsPos == QP_QuestionsLeft ? u'L' : u'T', 0};
        name += questions;
    }
    // Matrix rows hold Keep (-1) as their answers' side, which would index before the start of the
    // letters, so they get no such part.
    if (entry.GroupClass != CGC_Matrix) {
        KV_ASSERT(entry.AnswersOrientation >= 0 && entry.AnswersOrientation <= 3);
        const char16_t answers[] = {u'_', u'O', sides[entry.AnswersOrientation], 0};
        name += answers;
    }
    return name;
}

const CCheckmarkGroupClassEntry* GetCheckmarkGroupClasses(int& count)
{
    count = static_cast<int>(std::size(Classes));
    return Classes;
}

// An unknown id is left to the caller: showTitle shows an empty title for it, while fill and
// ApplyToDescription assert.
const CCheckmarkGroupPictureEntry* FindCheckmarkGroupPicture(int id)
{
    for (const CCheckmarkGroupPictureEntry& entry : Pictures) {
        if (entry.Id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// The reverse of ApplyToDescription: it turns the class, the questions' position and the answers'
// side back into a picture id.
int CheckmarkGroupPictureOf(const CCheckmarkGroupDescription& description)
{
    const int side = description.AnswersOrientation;
    // The side indexes the arrays below for tables and lists. A matrix does not use it, so any
    // value is accepted there.
    KV_ASSERT((side >= Left && side <= Bottom) || description.GroupClass == CGC_Matrix);
    switch (description.GroupClass) {
    case CGC_Matrix:
        if (description.QuestionsPos == QP_QuestionsLeft) {
            return 1;
        }
        KV_ASSERT(description.QuestionsPos == QP_QuestionsTop);
        return 2;
    case CGC_Table: {
        // Both arrays run in the order left, right, top, bottom. Questions on top with answers at
        // the bottom (3) give picture 10, whose row in Pictures holds the same values.
        static const int top[] = {8, 7, 9, 10};
        static const int left[] = {4, 3, 5, 6};
        if (description.QuestionsPos == QP_QuestionsTop) {
            return top[side];
        }
        KV_ASSERT(description.QuestionsPos == QP_QuestionsLeft);
        return left[side];
    }
    case CGC_List: {
        static const int list[] = {12, 11, 13, 14};
        return list[side];
    }
    default:
        KV_INTERNAL_ERROR();
    }
}

// ----- The class pane -------------------------------------------------------------------------

bool CCheckmarkGroupTypeClassPane::Create(HWND page, const RECT& rect)
{
    // Made in its place at once: a pane made 1 × 1 and moved afterwards would
    // leave the scroll bar of its first layout behind.
    if (!CBaseControlsPane::Create(page, 0, PaneStyle, rect)) {
        return false;
    }
    for (const CCheckmarkGroupClassEntry& entry : Classes) {
        // The key becomes the control id, which is what OnClassSelected looks up and
        // SelectFromDescription passes to SelectById.
        AddControl(new CTextButtonControl(this, entry.Key, KV::MessageText(entry.NameMessage)));
    }
    return true;
}

void CCheckmarkGroupTypeClassPane::EraseBackground(HDC dc, const KV::CRect& area)
{
    const RECT rect = area;
    ::FillRect(dc, &rect, ::GetSysColorBrush(COLOR_WINDOW));
}

// ----- The type pane --------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CCheckmarkGroupTypePane, CIconsControlsPane)
    WEX::OnRegisteredMessage<&CCheckmarkGroupTypePane::OnClassSelected>(WM_ControlsPaneControlSelected),
WEX_END_MESSAGE_MAP()

CCheckmarkGroupTypePane::CCheckmarkGroupTypePane()
{
    // The image list gets its size here, before there is a window, and fill later reads it back to
    // check each bitmap against it.
    const SIZE size = pictureSize();
    const bool made = images.Create(size.cx, size.cy, ILC_COLOR32, 0, 1);
    KV_ASSERT(made);
}

// Leaving this to the base class would be too late, because the member image list is destroyed
// before the base destructors run.
CCheckmarkGroupTypePane::~CCheckmarkGroupTypePane()
{
    // The icon buttons draw from the list: the window goes first.
    DestroyWindow();
}

bool CCheckmarkGroupTypePane::Create(HWND page, const RECT& rect, CCheckmarkGroupTypeClassPane* classes,
    WEX::CStatic* titleStatic)
{
    if (!CBaseControlsPane::Create(page, 0, PaneStyle, rect)) {
        return false;
    }
    fill();
    classPane = classes;
    title = titleStatic;
    // This needs the pane's own window, so it comes after the creation. From then on a choice in
    // the class pane arrives in OnClassSelected.
    if (classPane != nullptr) {
        classPane->SetNotificationWindow(GetSafeHwnd());
    }
    return true;
}

void CCheckmarkGroupTypePane::fill()
{
    // Index -1 removes all images, so the indices handed out below start from 0.
    ImageList_Remove(images, -1);
    const SIZE size = images.GetIconSize();
    for (const CCheckmarkGroupClassEntry& entry : Classes) {
        if (entry.Key == 0) {
            break;
        }
        auto* caption = new CCaptionTextControl(this);
        caption->SetText(KV::MessageText(entry.NameMessage));
        AddControl(caption);
        // The count is tested before the slot is read, since the table class fills all eight slots
        // and has no 0 to stop at.
        for (int i = 0; i < MaxPicturesPerClass && entry.Pictures[i] != 0; ++i) {
            const CCheckmarkGroupPictureEntry* picture = FindCheckmarkGroupPicture(entry.Pictures[i]);
            KV_ASSERT(picture != nullptr);
            HBITMAP bitmap = WEX::LoadAlphaBitmap(CheckmarkGroupPictureName(*picture).Ptr());
            KV_ASSERT(bitmap != nullptr);
            BITMAP info{};
            ::GetObjectW(bitmap, sizeof(info), &info);
            // An image list holds images of one size. The bitmap is deleted before the error is
            // raised, because the regular deletion below is then not reached.
            if (info.bmWidth != size.cx || info.bmHeight != size.cy) {
                ::DeleteObject(bitmap);
                KV_INTERNAL_ERROR();
            }
            const int index = images.AddAlpha(bitmap);
            ::DeleteObject(bitmap);
            // The button carries two numbers: the picture id identifies it for selection, the
            // index finds its image. They differ because images are numbered in display order:
            // picture 6 is the fifth one loaded and has index 4.
            auto* button = new CIconButtonControl(this, picture->Id);
            button->SetImage(&images, index);
            AddControl(button);
        }
    }
}

void CCheckmarkGroupTypePane::showTitle(int pictureId)
{
    if (title == nullptr) {
        return;
    }
    const CCheckmarkGroupPictureEntry* picture = FindCheckmarkGroupPicture(pictureId);
    title->SetWindowTextW(picture != nullptr ? KV::MessageText(picture->TitleMessage) : KV::CUnicodeString());
}

// A table with questions on the left and answers on top selects class key 2 and picture 5. The
// picture is selected after the class, because OnClassSelected moves the selection to a class's
// first picture and could otherwise replace the one wanted.
void CCheckmarkGroupTypePane::SelectFromDescription(const CCheckmarkGroupDescription& description)
{
    if (classPane != nullptr) {
        KV_ASSERT(description.GroupClass >= CGC_Matrix && description.GroupClass <= CGC_List);
        classPane->SelectById(description.GroupClass + 1);
    }
    const int picture = CheckmarkGroupPictureOf(description);
    showTitle(picture);
    SelectById(picture);
}

// Returns 0 when nothing is selected, which is no picture's id.
int CCheckmarkGroupTypePane::GetSelectedPicture() const
{
    return GetSelected() != nullptr ? GetSelected()->GetId() : 0;
}

// A picture must be selected: without one the id is 0, no row is found and the assertion fails.
void CCheckmarkGroupTypePane::ApplyToDescription(CCheckmarkGroupDescription& description) const
{
    const CCheckmarkGroupPictureEntry* picture = FindCheckmarkGroupPicture(GetSelectedPicture());
    KV_ASSERT(picture != nullptr);
    description.GroupClass = picture->GroupClass;
    // Fields marked Keep retain their earlier value. Picture 13 makes the group a list with
    // answers on top (2) but leaves the questions' position alone.
    if (picture->QuestionsPos != Keep) {
        description.QuestionsPos = picture->QuestionsPos;
    }
    if (picture->AnswersOrientation != Keep) {
        description.AnswersOrientation = picture->AnswersOrientation;
    }
}

LRESULT CCheckmarkGroupTypePane::OnClassSelected(WPARAM key, LPARAM)
{
    // Key 2, the table class, leads to picture 3. The title, the selection and the scroll position
    // then all follow that id.
    const int first = classOfKey(static_cast<int>(key)).Pictures[0];
    showTitle(first);
    SelectById(first);
    EnsureVisible(first);
    return 0;
}

void CCheckmarkGroupTypePane::EraseBackground(HDC dc, const KV::CRect& area)
{
    const RECT rect = area;
    HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
    ::FillRect(dc, &rect, white);
    ::DeleteObject(white);
}

void CCheckmarkGroupTypePane::scrollIntoView(const KV::CRect& rect)
{
    const POINT scroll = GetScrollOffset();
    // Shifting the client area by the scroll offset gives the visible part in the coordinates of
    // the controls' rectangles.
    KV::CRect view = ClientRect();
    view.OffsetRect(scroll.x, scroll.y);
    // With 100 to 300 in view, a rectangle from 280 to 340 scrolls by 40 and one from 60 to 80 by
    // -40. The top edge is tested last and wins, so a rectangle that sticks out at both ends is
    // aligned at its top.
    int dy = 0;
    if (rect.bottom > view.bottom) {
        dy = rect.bottom - view.bottom;
    }
    if (rect.top < view.top) {
        dy = rect.top - view.top;
    }
    if (dy != 0) {
        Scroll(0, dy, true);
    }
}

void CCheckmarkGroupTypePane::EnsureVisible(int id)
{
    int index = -1;
    for (int i = 0; i < GetControlCount() && index < 0; ++i) {
        // Captions are passed over even if their id matches, so the index found is that of a
        // picture button.
        if (GetControl(i)->GetId() == id && dynamic_cast<CCaptionTextControl*>(GetControl(i)) == nullptr) {
            index = i;
        }
    }
    // fill adds each caption just before its pictures, so the nearest caption going backwards is
    // that of the picture's class. For an unknown id the index is -1 and the loop does not run.
    for (int i = index - 1; i >= 0; --i) {
        if (auto* caption = dynamic_cast<CCaptionTextControl*>(GetControl(i))) {
            scrollIntoView(caption->GetRect());
            break;
        }
    }
    // The picture comes after the caption, so that it has the last word on the scroll position
    // when both do not fit.
    CIconsControlsPane::EnsureVisible(id);
}
