// The format sheets' registration.
#include "Dialogs/FormatSheets/FormatSheets.h"

#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"
#include "Dialogs/FormatSheets/ParagraphFormatInfoDialog.h"
#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Layout/TextFieldEdit.h"
#include "Shared/UndoStack/UndoStack.h"

namespace {

// The in-place editor keeps undo steps of its own while it is open: what a
// sheet wrote is one step there, taken back to the text as it was before.
class CEditorUndoStep {
public:
    explicit CEditorUndoStep(HWND parent) : editor(dynamic_cast<CTextFieldEdit*>(WEX::CWindow::FromHandle(parent)))
    {
        if (editor != nullptr && editor->GetUndoStack() != nullptr) {
            before = new CEditFormatedTextUndoEvent(editor);
        }
    }
    void Record()
    {
        if (before != nullptr && editor->GetUndoStack() != nullptr) {
            CUndoGroupGuard group(editor->GetUndoStack());
            RecordUndoEvent(editor->GetUndoStack(), before.Ptr());
        }
    }

private:
    CTextFieldEdit* editor;
    KV::CPtr<CEditFormatedTextUndoEvent> before;
};

// The editor ends its edit when it loses the focus; the sheet takes the
// focus while it runs, and the edit must survive it.
class CKeepEditing {
public:
    explicit CKeepEditing(HWND parent) : window(parent), editor(dynamic_cast<CFormatedTextEditWindow*>(WEX::CWindow::FromHandle(parent)))
    {
        if (editor != nullptr) {
            kept = editor->IsKeepAlive();
            editor->SetKeepAlive(true);
        }
    }
    ~CKeepEditing()
    {
        if (editor != nullptr && ::IsWindow(window) != FALSE) {
            editor->SetKeepAlive(kept);
        }
    }
    CKeepEditing(const CKeepEditing&) = delete;
    CKeepEditing& operator=(const CKeepEditing&) = delete;

private:
    HWND window;
    CFormatedTextEditWindow* editor;
    bool kept = false;
};

} // namespace

void CTextFormatSheets::ShowCharFormatSheet(CFormatContext* context, const CFormatedChars& characters, HWND parent)
{
    CEditorUndoStep step(parent);
    CTextCharFormatInfoDialog sheet(context, characters);
    CKeepEditing keep(parent);
    sheet.DoModal(parent);
    if (sheet.HasWritten()) {
        step.Record();
    }
}

void CTextFormatSheets::ShowParagraphFormatSheet(CFormatContext* context, const CFormatedParagraphs& paragraphs,
    HWND parent)
{
    if (paragraphs.IsEmpty()) {
        return;
    }
    CEditorUndoStep step(parent);
    CParagraphFormatInfoDialog sheet(context, paragraphs);
    CKeepEditing keep(parent);
    sheet.DoModal(parent);
    if (sheet.HasWritten()) {
        step.Record();
    }
}

bool RunTextCharFormatSheet(HWND parent, CFormatContext& context)
{
    CTextCharFormatInfoDialog sheet(&context);
    return sheet.DoModal(parent) == IDOK;
}

bool RunHintCharFormatSheet(HWND parent, CFormatContext& context)
{
    CHintCharFormatInfoDialog sheet(&context);
    return sheet.DoModal(parent) == IDOK;
}

void RegisterFormatSheets()
{
    static CTextFormatSheets sheets;
    RegisterTextFormatSheets(&sheets);
    RegisterCharacterFormatSheet(RunTextCharFormatSheet);
    RegisterHintFormatSheet(RunHintCharFormatSheet);
}
