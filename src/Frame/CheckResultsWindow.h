#pragma once
// The window of the form check's findings that the main frame docks in its
// results pane. The dialogs library makes it (a registration at start-up, as
// for the property pages); without one the pane keeps a plain list of the
// findings' lines. The frame owns the one window for the life of the process:
// closing the pane only hides it.
#include "kv/Array.h"

#include "win/Windows.h"

#include <memory>

class CFormCheckResult;
class CVelmoraDoc;

class ICheckResultsWindow {
public:
    virtual ~ICheckResultsWindow() = default;
    virtual HWND GetWindowHandle() const = 0;
    // A copy of the findings, listed in their order.
    virtual void SetResults(const KV::CArray<CFormCheckResult>& results) = 0;
    virtual void ClearResults() = 0;
    // The page at the index was deleted: its findings go, those of later
    // pages move up by one (the lines show the remaining pages' names).
    virtual void OnPageRemoved(int pageIndex) = 0;
};

// Makes the window as a child of parent for the document (never null).
using TCheckResultsWindowFactory = std::unique_ptr<ICheckResultsWindow> (*)(HWND parent, CVelmoraDoc* document);
// Registers the factory (null withdraws it); frames made afterwards use it.
void RegisterCheckResultsWindowFactory(TCheckResultsWindowFactory factory);
TCheckResultsWindowFactory GetCheckResultsWindowFactory();
