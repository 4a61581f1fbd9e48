#pragma once
// The dialogs of the editing view's page commands: the page properties sheet
// and the filling-template choice. The dialogs library registers them at
// start-up; until it does, the commands that need them do nothing (tests
// register doubles).
#include "kv/Array.h"
#include "kv/String.h"
#include "win/Windows.h"

class CFormLayout;
class CVelmoraDoc;

class IPageDialogs {
public:
    virtual ~IPageDialogs() = default;
    // The page properties sheet for the page, modal over the parent window
    // (it opens on the page it was last closed on); true when it ended with OK.
    virtual bool RunPagePropertiesDialog(HWND parent, CFormLayout* page, CVelmoraDoc& document) = 0;
    // The filling-template choice among the names, with selected chosen first;
    // true with the chosen index on OK.
    virtual bool RunFillingTemplateDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& names, int& selected) = 0;
};
// Registers the dialogs (not owned; null withdraws them).
void RegisterPageDialogs(IPageDialogs* dialogs);
IPageDialogs* GetPageDialogs();
