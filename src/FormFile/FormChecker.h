#pragma once
// The form checker: examines the pages of a form for what the data-capture
// system relies on when it reads filled-in forms back (anchors at the corners
// and away from the page edge, blocks inside the margins and not overlapping,
// a form identifier on every page, texts that fit their blocks, room around
// checkmark boxes and entry rows, marking colours that drop out). It reports
// findings and changes nothing.
//
// Units: block geometry is in dots of each page; distances and thresholds are
// hundredths of a millimetre, converted from dots by each page's own
// DotsToMetric (pages of one form may differ in resolution). Integer
// arithmetic; divisions truncate toward zero.
//
// Cost: the overlap and distance checks look blocks up through a grid of the
// page, so a page of thousands of blocks costs about the same per block as a
// page of ten.
#include "Form/Block.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

class CDocumentModel;
class CFormLayout;

// One finding.
class CFormCheckResult {
public:
    // The message text with its parameters filled in.
    KV::CUnicodeString Message;
    // The blocks concerned, in the check's order (possibly none). Counted:
    // a result outlives edits of the form, and a block deleted since must not
    // be mistaken for a new block made at its old address.
    KV::CArray<KV::CPtr<IBlock>> Blocks;
    // Always 0 from the checker.
    int Value = 0;
    // 0-based position of the page in the checker's pages.
    int PageIndex = 0;
};

class CFormChecker {
public:
    // Copies the array of pages (in page order); the pages are not owned and
    // must outlive the checker.
    explicit CFormChecker(const KV::CArray<CFormLayout*>& pages);

    // Appends the findings of every page, in page order, ten checks per page.
    // Always true.
    bool CheckForm(KV::CArray<CFormCheckResult>& results);
    // The page at the index; an index outside the pages is an internal error.
    CFormLayout* GetPage(int index) const;
    int GetPageCount() const { return pages.Size(); }

private:
    KV::CArray<CFormLayout*> pages;
};

// The distance between two rectangles (left, top, right, bottom): the larger
// of the vertical and the horizontal gap between them, 0 when they overlap or
// touch both ways. Each gap is |centre distance| less both half extents, each
// halving truncated, and at least 0.
int RectDistance(const KV::CRect& a, const KV::CRect& b);

// How a message names a block for the user: its kind, and the name of the
// field it is bound to; without a field, the start of its text (its first
// line, at most 30 characters) when it has one, else the kind alone.
KV::CUnicodeString GetElementName(IBlock* block, const KV::CUnicodeString& fieldName);
// The same, with the name of the model's field the block is bound to (none
// when the model is null or holds no such field).
KV::CUnicodeString GetElementName(IBlock* block, CDocumentModel* model);

// Whether anchor points (hundredths of a millimetre) lie at the corners of
// their bounding box: every point within 10 of one of the four extreme lines,
// and each corner taken by a point within 10 of it both ways. Fewer than four
// points is an internal error.
bool IsAnchorPlacementValid(const KV::CArray<KV::CPoint>& points);

// The room (in dots) the form check keeps around a checkmark, for the tools
// that lay checkmarks out: the larger of half its box width and 2.5 mm on its
// page. A null block, or one that is not a checkmark, is an internal error.
int GetCheckmarkCheckDistance(IBlock* checkmark);

// A length in hundredths of a millimetre as millimetres with two decimals:
// 250 gives "2.50", 5 gives "0.05".
KV::CUnicodeString FormatMetricMillimetres(int hundredths);
