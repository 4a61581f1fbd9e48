#pragma once
// The blocks of a form page, as the form file walks them.
#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "kv/Object.h"

// The page's block list: a form page always holds a CShellBlocks.
inline CShellBlocks* PageBlockList(CFormLayout* page)
{
    return KV::CheckCast<CShellBlocks>(page->GetBlocks());
}

// The block at the index. A page's list holds shell blocks only, so the cast
// needs no run-time check; a checked cross-cast per block cost a tenth of
// opening a form, the form file walking every block three times on open.
inline CShellBlock* PageBlockAt(const CShellBlocks* list, int index)
{
    return static_cast<CShellBlock*>(list->GetAt(index));
}
