#pragma once
// The keyboard move benchmark's scene: a main frame over a new form whose
// first page holds selected static texts, moved one grid step with an arrow
// key as the keyboard sends it, or through the form model in one undo group.
// CheckKeyMove and CheckModelMove say whether a step really moves the blocks;
// the benchmark runs them before it times anything (and a test holds them to
// finding a step that moves nothing).
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "ProgramBenchSetting.h"
#include "Shared/UndoStack/UndoStack.h"
#include "win/Windows.h"

#include <QApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace BenchSupport {

// A main frame over a new form whose first page holds count static texts,
// all of them selected. The grid step is the shell settings' (load the
// program's first: LoadProgramSettings); snapping to the grid is off, so that
// a step moves every block by the step exactly.
struct CMoveScene {
    explicit CMoveScene(int count)
    {
        GetShellSettings()->Grid.HasGrid = false;
        OpenNewFormInFrame(document, frame, true);
        CFormLayout* page = Page();
        IBlocks* blocks = page->GetBlocks();
        while (blocks->GetCount() > 0) {
            blocks->DeleteAt(blocks->GetCount() - 1);
        }
        // Small texts in rows over the page, away from its edges so that a
        // step either way keeps every block where it is asked to go.
        const KV::CSize size = page->GetSize();
        const int columns = 50;
        const int width = (size.cx - 400) / columns;
        const int rows = (count + columns - 1) / columns;
        const int height = std::max(4, (size.cy - 400) / std::max(rows, 1));
        for (int i = 0; i < count; ++i) {
            const KV::CPoint at(200 + width * (i % columns), 200 + height * (i / columns));
            const KV::CSize blockSize(width * 3 / 4, std::max(2, height * 3 / 4));
            KV::CPtr<IBlock> block = page->CreateBlockAt(BT_StaticText, &at, &blockSize);
            block->SetRegionRect(KV::CRect(at, blockSize));
            this->blocks.push_back(block.Ptr());
        }
        document->ResetUndo();
        View()->OnCmdMsg(ID_EDIT_SELECT_ALL_COMMAND, WEX::CN_COMMAND, nullptr, nullptr);
        QApplication::processEvents();
        View()->SetFocus();
    }
    ~CMoveScene()
    {
        document->CloseForm();
        frame.reset();
        document.reset();
    }
    CMoveScene(const CMoveScene&) = delete;
    CMoveScene& operator=(const CMoveScene&) = delete;

    CVelmoraView* View() const { return frame->GetView(); }
    CFormLayout* Page() const { return document->GetForm().GetPage(document->GetCurrentPageIndex()); }
    int Selected() const { return View()->GetSelectedCount(); }

    // One press and release of the arrow key, then the paint it asked for.
    // VELMORA_BENCH_BREAK=key sends no key, =half moves half the blocks in
    // the model: bench/check-breaks watches the checks fail on both.
    void PressArrow(bool right)
    {
        if (qgetenv("VELMORA_BENCH_BREAK") == "key") {
            return;
        }
        const HWND window = View()->GetSafeHwnd();
        const WPARAM key = right ? VK_RIGHT : VK_LEFT;
        ::SendMessageW(window, WM_KEYDOWN, key, 1);
        ::SendMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001U));
        ::UpdateWindow(window);
    }
    // The same step for every block through the model, in one undo group,
    // then the paint.
    void MoveInModel(int dx)
    {
        {
            CUndoGroupGuard group(document->GetForm().GetUndoStack());
            const bool half = qgetenv("VELMORA_BENCH_BREAK") == "half";
            for (std::size_t i = 0; i < (half ? blocks.size() / 2 : blocks.size()); ++i) {
                IBlock* block = blocks[i];
                KV::CRect rect = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
                rect.OffsetRect(dx, 0);
                block->SetRegionRect(rect);
            }
        }
        ::UpdateWindow(View()->GetSafeHwnd());
    }
    // The step the arrow key takes: one grid width, in the page's dots.
    int Step() const
    {
        int width = GetShellSettings()->Grid.GridWidth;
        View()->MetricToLayoutValue(width);
        return width;
    }
    void ForgetUndo() { document->ResetUndo(); }

    // Empty when one press of the right arrow key moves every block right by
    // the step and leaves the form modified, and the left arrow key moves
    // them back; else what went wrong. The undo stack is emptied after.
    std::string CheckKeyMove()
    {
        return checkMove([this](bool right) { PressArrow(right); });
    }
    // The same for the model's step.
    std::string CheckModelMove()
    {
        const int step = Step();
        return checkMove([this, step](bool right) { MoveInModel(right ? step : -step); });
    }

    static constexpr UINT ID_EDIT_SELECT_ALL_COMMAND = 57642;
    std::unique_ptr<CVelmoraDoc> document;
    std::unique_ptr<CMainFrame> frame;
    std::vector<IBlock*> blocks;

private:
    std::vector<int> lefts() const
    {
        std::vector<int> edges;
        edges.reserve(blocks.size());
        for (IBlock* block : blocks) {
            edges.push_back(KV::CheckCast<CShellBlock>(block)->GetBoundingRect().left);
        }
        return edges;
    }
    // Whether every block stands offset from where it stood (a block that
    // did not move fails, whatever the step).
    std::string movedBy(const std::vector<int>& from, int offset) const
    {
        const std::vector<int> now = lefts();
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == from[i]) {
                return "block " + std::to_string(i) + " did not move (the step is " + std::to_string(Step()) +
                    " dots)";
            }
            if (now[i] != from[i] + offset) {
                return "block " + std::to_string(i) + " moved by " + std::to_string(now[i] - from[i]) +
                    " dots, not by the step of " + std::to_string(offset);
            }
        }
        return std::string();
    }
    std::string checkMove(const std::function<void(bool)>& move)
    {
        if (blocks.empty()) {
            return "the page has no blocks";
        }
        ForgetUndo();
        const std::vector<int> start = lefts();
        const int step = Step();
        move(true);
        std::string wrong = movedBy(start, step);
        if (wrong.empty() && !document->IsModified()) {
            wrong = "the move left the form unmodified";
        }
        if (wrong.empty()) {
            move(false);
            if (lefts() != start) {
                wrong = "the step back did not bring the blocks back";
            }
        }
        ForgetUndo();
        return wrong;
    }
};

} // namespace BenchSupport
