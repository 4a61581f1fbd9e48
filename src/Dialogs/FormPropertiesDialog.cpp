// The form properties dialog.
#include "Dialogs/FormPropertiesDialog.h"

#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Frame/VelmoraDoc.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "kv/Errors.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <climits>

namespace {

const KV::CMessage MsgNoInfo("MSG_VM_NOINFO");
const KV::CMessage MsgUnknownDate("MSG_VM_UNKNOWN_DATE");
const KV::CMessage MsgStatePublished("MSG_VM_FORM_STATE_PUBLISHED");
const KV::CMessage MsgStateDraft("MSG_VM_FORM_STATE_DRAFT");

// Undoes a change of a page's author text: holds the text from before it.
class CPageAuthorUndoEvent : public IUndoEvent {
public:
    CPageAuthorUndoEvent(CFormLayout* page, const KV::CUnicodeString& text) : page(page), text(text) {}
    // Undoing goes through the same function as editing, which records the text it replaces, and
    // so yields the step back. After a change from "A" to "B" this event holds "A"; applying it
    // stores an event holding "B" and then sets "A".
    void Apply() override { SetPageAuthorWithUndo(*page, text); }
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    // A counted reference, so the page stays valid as long as the undo step exists.
    KV::CPtr<CFormLayout> page;
    KV::CUnicodeString text;
};

} // namespace

void SetPageAuthorWithUndo(CFormLayout& page, const KV::CUnicodeString& text)
{
    // An equal text returns early, so no undo step without effect is stored.
    if (page.GetAuthor() == text) {
        return;
    }
    // The event is built before SetAuthor because it reads the text about to be replaced. A page
    // without an undo stack is changed all the same, just without a step.
    if (IUndoStack* stack = page.GetUndoStack()) {
        stack->AddEvent(new CPageAuthorUndoEvent(&page, page.GetAuthor()));
    }
    page.SetAuthor(text);
}

WEX_BEGIN_MESSAGE_MAP(CFormPropertiesDialog, CKeepPositionDialog)
WEX_END_MESSAGE_MAP()

CFormPropertiesDialog::CFormPropertiesDialog(HWND parent, CVelmoraDoc* document)
    : CKeepPositionDialog(u"IDD_VM_FORM_PROPERTIES", u"FormPropertiesDialog"), document(document), parentWindow(parent)
{
    KV_ASSERT(document != nullptr);
    KV_ASSERT(document->GetForm().GetPageCount() > 0);
    firstPage = document->GetForm().GetPage(0);
    KV_ASSERT(firstPage != nullptr);
    authorText = firstPage->GetAuthor();
}

KV::CUnicodeString CFormPropertiesDialog::FormatPublicationTime(const KV::CTime& time)
{
    // Microseconds become milliseconds, 1500000 giving 1500, and the moment is read as UTC before
    // it is turned into local time.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(time.Microseconds() / 1000, QTimeZone::utc()).toLocalTime();
    const QLocale locale;
    // The long format carries the zone as "t". From "h:mm:ss AP t" the removal leaves a trailing
    // space, which trimmed() takes off below; a zone in the middle leaves a double space, which
    // becomes one.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // %X is the time without the zone.
    timeFormat.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    const QString text = locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(moment.time(), timeFormat.trimmed());
    return KV::CUnicodeString::FromQString(text);
}

bool CFormPropertiesDialog::OnInitDialog()
{
    KV_ASSERT((GetStyle() & WS_THICKFRAME) != 0);
    AddResizableControl(IdAuthor, true, true, false, true);
    AddResizableControl(IdPath, true, true, true, true);
    AddResizableControl(IDOK, false, false, true, true);
    AddResizableControl(IDCANCEL, false, false, true, true);
    const CFormFile& form = document->GetForm();
    pathText = document->GetPath().IsEmpty() || form.GetPath().IsEmpty() ? MsgNoInfo.UnicodeStr() : form.GetPath();
    // A form identifier is what tells a published form from a draft. The author field is disabled
    // for a published form, and OnOK takes that as the sign not to store anything.
    if (!form.GetFormId().IsEmpty()) {
        stateText = MsgStatePublished.UnicodeStr();
        identifierText = form.GetFormIdWithCheckDigit();
        publishedText = FormatPublicationTime(firstPage->GetPublishTime());
        ::EnableWindow(GetDlgItem(IdAuthor), FALSE);
    } else {
        stateText = MsgStateDraft.UnicodeStr();
        identifierText = MsgNoInfo.UnicodeStr();
        publishedText = MsgUnknownDate.UnicodeStr();
    }
    // Called last, so that the texts are ready for any data exchange the base class starts.
    return CKeepPositionDialog::OnInitDialog();
}

void CFormPropertiesDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    exchange.Text(IdAuthor, authorText, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdState, stateText);
    exchange.Text(IdPublished, publishedText);
    exchange.Text(IdIdentifier, identifierText);
    exchange.Text(IdPath, pathText);
}

void CFormPropertiesDialog::OnOK()
{
    // If the fields cannot be read the dialog stays open and the page is left untouched.
    if (!SaveData()) {
        return;
    }
    // Stored as an undo step that marks the form modified: an edit that
    // left no trace would be lost without a question when the form closes.
    if (::IsWindowEnabled(GetDlgItem(IdAuthor)) != FALSE && authorText != firstPage->GetAuthor()) {
        // The page may have no undo stack; the text is then set without a group, and the begin and
        // end calls stay paired either way.
        IUndoStack* stack = firstPage->GetUndoStack();
        if (stack != nullptr) {
            stack->BeginGroup();
        }
        SetPageAuthorWithUndo(*firstPage, authorText);
        if (stack != nullptr) {
            stack->EndGroup();
        }
        document->UpdateModified();
    }
    EndDialog(IDOK);
}
