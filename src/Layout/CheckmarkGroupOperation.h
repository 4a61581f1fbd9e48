#pragma once
// Creating checkmark groups: the checkmark-group tool's click and drag
// operations, the creator that turns a group description into blocks, and
// the creator of the table that holds a matrix or table group.
//
// A group comes in one of three classes: a matrix (one table block of empty
// checkmarks with question and answer labels as header cells), a table (one
// table block of checkmarks carrying the answer labels, bold question
// labels) or a list (one blocks group of free blocks: per question a bold
// caption and its answer checkmarks in columns). Positions and sizes are in
// layout dots of the view's page. Every change of one creation lies in one
// undo group of the page, so one undo removes the group with its data-model
// fields; a foundation-library error during an interactive creation is shown
// and the page rolled back to where it was.
//
// The wizard in which the user describes the group belongs to the dialog
// library, which registers it (RegisterCheckmarkGroupWizard); without one an
// interactive creation counts as cancelled.
#include "Form/Blocks/CellsDescription.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "Layout/Operations.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <vector>

class CBoxPageView;
class CFormFile;
class IBlock;
class CTableBlock;

// How many of a matrix or table group's questions and answers the room where
// it is to go holds, of how many were asked for. A list group reports what it
// leaves out itself: its counts are 0.
struct CCheckmarkGroupFit {
    int Questions = 0;
    int FittedQuestions = 0;
    int Answers = 0;
    int FittedAnswers = 0;
    bool IsWhole() const { return FittedQuestions >= Questions && FittedAnswers >= Answers; }
};

// Tells the wizard, before it finishes, what of the group it describes fits
// where the group is to go.
class ICheckmarkGroupFitCheck {
public:
    virtual ~ICheckmarkGroupFitCheck() = default;
    virtual CCheckmarkGroupFit Check(const CCheckmarkGroupDescription& description) = 0;
};

// The checkmark-group wizard as the creator runs it.
class ICheckmarkGroupWizard {
public:
    virtual ~ICheckmarkGroupWizard() = default;
    // Runs modally over the view's window with the description (the wizard
    // works on a copy and copies it back only on Finish) and the dragged size
    // (null after a click). The fit check (null: none) tells the wizard what
    // of the group would be left out, so it can say so before Finish. True
    // when it ended with Finish.
    virtual bool Run(HWND parent, CCheckmarkGroupDescription& description, const KV::CSize* size,
        ICheckmarkGroupFitCheck* fitCheck) = 0;
};
// The wizard in use (null: none); the caller keeps it alive.
void RegisterCheckmarkGroupWizard(ICheckmarkGroupWizard* wizard);

class CCheckmarkTableCreator : public KV::IObject {
public:
    // Neither view nor document is owned; the description has its defaults.
    CCheckmarkTableCreator(CBoxPageView* view, CFormFile* document);

    // Copies the description and prepares its template pieces and labels.
    void SetDescription(const CCheckmarkGroupDescription& description);
    const CCheckmarkGroupDescription& GetDescription() const { return description; }

    // Runs the wizard, then creates the blocks inside one undo group. A
    // cancelled wizard creates nothing and, unless Ctrl is held, brings the
    // view back to its default tool when the current tool asks for that. A
    // foundation-library error is shown and the page rolled back; the blocks
    // array is then empty.
    void CreateInteractively(const KV::CPoint& position, const KV::CSize* size, KV::CArray<IBlock*>& blocks);
    // Creates the blocks of the description at the position (the dragged size,
    // or null): the blocks array is emptied and receives the table block
    // (matrix, table) or the blocks group (list; null when nothing fitted).
    // An unknown class, questions position or label source is an internal
    // error.
    void CreateBlocks(KV::CArray<IBlock*>& blocks, const KV::CPoint& position, const KV::CSize* size);
    // What of the description's matrix or table group fits at the position
    // (with the dragged size, or null), placed by a click or not, as
    // CreateBlocks would cut it; nothing on the page changes.
    CCheckmarkGroupFit MeasureFit(const KV::CPoint& position, const KV::CSize* size, bool byClick) const;

    // The grid of cells of a matrix (class 0) or a table (class 1).
    void BuildMatrixGrid(CCellsDescription& grid) const;
    void BuildTableGrid(CCellsDescription& grid) const;
    // The question and answer labels: the list's labels, or the template
    // numbered from 1 to the count.
    void GetQuestionLabels(KV::CArray<KV::CUnicodeString>& labels) const;
    void GetAnswerLabels(KV::CArray<KV::CUnicodeString>& labels) const;

private:
    void prepareLabelLists();
    // The list class: the blocks group, or null.
    IBlock* createList(const KV::CPoint& position, const KV::CSize* size);
    // A bold multiline caption of the text, fitted to it.
    IBlock* createCaption(const KV::CUnicodeString& text);
    // A checkmark of the description's shape and box position with the
    // caption, fitted to it.
    IBlock* createAnswerCheckmark(const KV::CUnicodeString& caption);
    // Gives the checkmark the width and fits it again, top-left kept.
    void resizeCheckmark(IBlock* checkmark, int width);

    CBoxPageView* view;
    CFormFile* document;
    CCheckmarkGroupDescription description;
    // The group being made was placed with a click (CreateInteractively
    // without a size).
    bool placedByClick = false;
    KV::CArray<KV::CUnicodeString> questionPieces;
    KV::CArray<KV::CUnicodeString> answerPieces;
    KV::CArray<KV::CUnicodeString> questionsListLabels;
    KV::CArray<KV::CUnicodeString> answersListLabels;
};

// Creates the table block of a matrix or table group from a grid of cells.
class CTableGroupBlockCreator : public KV::IObject {
public:
    // Neither view nor document is owned.
    CTableGroupBlockCreator(CBoxPageView* view, CFormFile* document);
    // A group placed with a click, without a size: its room is the page's
    // area inside the margins, and whole it goes where it covers none of the
    // blocks there before it, nearest the click (below, then above, then at
    // the margins' sides). Where it finds no such place whole, it is made at
    // the click (below the block clicked on) with only the rows that the free
    // room below there holds, so that it covers nothing either.
    static constexpr int PlacedByClick = 1;
    // Makes the table at the position (at least the dragged size when one is
    // given), cut to the room there is (trailing columns first, then rows),
    // registers it as a new checkmark group and fills its cells with their
    // data-model fields. The flag: 0 or PlacedByClick. A second creation, a
    // missing view or columns of different lengths are internal errors.
    // Columns keep every word of their texts whole, and rows are as high as
    // their texts flowed over the columns' widths.
    virtual IBlock* Create(const KV::CPoint& position, const KV::CSize* size, int flag, const CCellsDescription& grid);
    // How many of the grid's columns and rows Create would keep at the
    // position; nothing on the page changes.
    void MeasureFit(const KV::CPoint& position, const KV::CSize* size, int flag, const CCellsDescription& grid,
        int& columns, int& rows) const;
    // A group box over the whole page with the caption text, bold or not.
    IBlock* CreateGroupBox(const KV::CUnicodeString& caption, bool bold);

private:
    // The table's size, cut and spans as Create makes them.
    struct CPlan {
        int columns = 0;
        int rows = 0;
        KV::CSize size;
        KV::CArray<int> widths;
        KV::CArray<int> heights;
        // Every row's height at the widths, the rows cut or not.
        KV::CArray<int> needs;
    };
    // A table made by a click on the page (in no parent block): its plan and
    // its top-left corner in the room, off the taken rectangles.
    struct CPlace {
        CPlan fitted;
        KV::CPoint corner;
    };
    // The room the table may take: its parent block's area, the margins for a
    // click, else the page.
    KV::CRect roomFor(IBlock* parent, bool byClick) const;
    // Measures the grid with the table block (which may stand outside the
    // page) and fits it to the room.
    static CPlan plan(const CTableBlock* measurer, const CCellsDescription& grid, const KV::CRect& room,
        const KV::CSize* size);
    static CPlace placeByClick(const CTableBlock* measurer, const CCellsDescription& grid, const KV::CRect& room,
        const KV::CPoint& position, const std::vector<KV::CRect>& taken);
    void fillCells(const CCellsDescription& grid);
    // Places the table's separators of the direction so that the spans (its
    // columns' widths or rows' heights, first to last) share the extent in
    // proportion.
    static void placeSeparators(CTableBlock* table, int direction, const KV::CArray<int>& spans, int extent);

    CBoxPageView* view;
    CFormFile* document;
    IBlock* table = nullptr;
};

// The checkmark-group tool's click: a group at the press point, without size.
class CCreateCheckmarkGroupClickOperation : public CClickOperation {
public:
    // The document is not owned.
    CCreateCheckmarkGroupClickOperation(CPageViewBase* view, const KV::CPoint& point, CFormFile* document);
    void Begin() override {}
    // Creates the group (clamped into the page); the result is the
    // presentations of the created blocks.
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    // The shared cursor 1622.
    HCURSOR GetCursor() const override;

private:
    CFormFile* document;
};

// The checkmark-group tool's drag: a group in the dragged rectangle, when it
// is more than 8 by 8 device pixels.
class CCreateCheckmarkGroupDragOperation : public CDragOperation {
public:
    // Start and current point are the point clamped into the page.
    CCreateCheckmarkGroupDragOperation(CPageViewBase* view, const KV::CPoint& point, int keyFlags,
        CFormFile* document);
    // The point clamped into the page first.
    void MoveTo(const KV::CPoint& point, int keyFlags) override;
    void Finish(KV::CArray<CBoxPresentation*>& selected) override;
    HCURSOR GetCursor() const override;

private:
    CFormFile* document;
};
