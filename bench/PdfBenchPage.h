#pragma once
// The page both PDF export benchmarks write: 40 frames in a grid over the
// upper half, tables and entry fields of every marking below, one picture
// block and one static text beside it (its "Static text", which the checks
// read back from each page).
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/ShellLayout.h"

namespace PdfBenchPage {

// Where the page's picture block stands, in the page's dots.
inline KV::CRect PictureRect()
{
    return KV::CRect(1500, 3100, 2300, 3400);
}

// Fills the page and gives back its picture block.
inline KV::CPtr<IBlock> Fill(CFormLayout& page)
{
    for (int i = 0; i < 40; ++i) {
        const int x = 100 + (i % 8) * 280;
        const int y = 100 + (i / 8) * 260;
        page.CreateBlockInRect(BT_Frame, KV::CRect(x, y, x + 240, y + 220));
    }
    for (int i = 0; i < 4; ++i) {
        page.CreateBlockInRect(BT_Table, KV::CRect(100 + 560 * i, 1500, 600 + 560 * i, 1900));
    }
    for (int i = 0; i < 10; ++i) {
        KV::CPtr<IBlock> field = page.CreateBlockInRect(BT_EntryField, KV::CRect(100, 2000 + 110 * i, 2300, 2100 + 110 * i));
        KV::CheckCast<CEntryFieldBaseBlock>(field.Ptr())->SetMarkingType(i % MT_Count);
    }
    page.CreateBlockInRect(BT_StaticText, KV::CRect(100, 3150, 1400, 3350));
    return page.CreateBlockInRect(BT_Picture, PictureRect());
}

} // namespace PdfBenchPage
