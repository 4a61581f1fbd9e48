// The distribution wizard's checks and the response buttons dialog (DistributionWizard.h).
#include "Dialogs/DistributionWizard.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "net/Upload.h"
#include "wex/Window.h"

#include <QDir>
#include <QFileInfo>

#include <climits>

namespace {

const KV::CMessage MsgPositionTop("MSG_VM_BUTTONS_POSITION_TOP");
const KV::CMessage MsgPositionBottom("MSG_VM_BUTTONS_POSITION_BOTTOM");
const KV::CMessage MsgPositionTopAndBottom("MSG_VM_BUTTONS_POSITION_TOP_AND_BOTTOM");
const KV::CMessage MsgEmailButtonTextEmpty("MSG_VM_FORM_SUBMIT_BY_EMAIL_BUTTON_TEXT_IS_EMPTY");
const KV::CMessage MsgEmailInvalid("MSG_VM_FORM_SUBMIT_EMAIL_IS_INVALID");
const KV::CMessage MsgHttpButtonTextEmpty("MSG_VM_FORM_SUBMIT_BY_HTTP_BUTTON_TEXT_IS_EMPTY");
const KV::CMessage MsgUrlEmpty("MSG_VM_FORM_SUBMIT_URL_IS_EMPTY");
const KV::CMessage MsgClearButtonTextEmpty("MSG_VM_FORM_CLEAR_BUTTON_TEXT_IS_EMPTY");

bool isChecked(HWND dialog, int id)
{
    return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

KV::CUnicodeString typed(HWND dialog, int id)
{
    return WEX::WindowText(::GetDlgItem(dialog, id));
}

// Fails the exchange on the control with the message (and its parameter).
[[noreturn]] void refuse(WEX::CDataExchange& exchange, int id, const KV::CMessage& message,
    const KV::CUnicodeString& parameter = KV::CUnicodeString())
{
    exchange.PrepareCtrl(id);
    WEX::MessageBox(KV::SubstParam(message.UnicodeStr(), parameter), MB_OK | MB_ICONWARNING);
    exchange.Fail();
}

} // namespace

bool SplitUrlPath(const KV::CUnicodeString& url, KV::CUnicodeString& base, KV::CUnicodeString& name)
{
    base.Empty();
    name.Empty();
    // Cut by libcurl's parts, path and query apart, so that JoinUrlPath
    // gives back the target libcurl reads in the address: a "/" in the query
    // ("http://server/forms?x/form.pdf") is no folder, and the base keeps
    // the query. The base must be an upload address libcurl reads (its
    // scheme one of http, https, ftp and ftps, with a host), so that the
    // refusal comes here and not after the export.
    std::string folder;
    std::string segment;
    if (!Net::SplitLastPathSegment(url.ToUtf8(), folder, segment)) {
        return false;
    }
    base = KV::CUnicodeString::FromUtf8(folder);
    // The name is shown escaped (JoinUrlPath) and kept plain: "my%20form.pdf"
    // stands for "my form.pdf", which the upload escapes again.
    name = KV::CUnicodeString::FromUtf8(Net::UnescapePathSegment(segment));
    return true;
}

bool IsValidEmailAddress(const KV::CUnicodeString& address)
{
    const int at = address.Find(u'@');
    if (at <= 0 || at == address.Length() - 1) {
        return false;
    }
    if (address.Find(u'@', at + 1) >= 0) {
        return false;
    }
    const int dot = address.Find(u'.', at + 1);
    return dot > at + 1 && dot != address.Length() - 1;
}

bool IsValidLocalPath(const KV::CUnicodeString& path)
{
    const QString text = path.ToQString();
    if (text.isEmpty() || text.contains(QChar(u'\0')) || !QDir::isAbsolutePath(text) || text.endsWith(u'/')) {
        return false;
    }
    // The nearest folder that exists must take new files.
    QString folder = QFileInfo(text).absolutePath();
    while (!QFileInfo(folder).exists()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) {
            return false;
        }
        folder = parent;
    }
    const QFileInfo existing(folder);
    return existing.isDir() && existing.isWritable();
}

void FillButtonsPositions(HWND list)
{
    const KV::CMessage* texts[] = {&MsgPositionTop, &MsgPositionBottom, &MsgPositionTopAndBottom};
    ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (int position = 0; position < 3; ++position) {
        const KV::CUnicodeString text = texts[position]->UnicodeStr();
        const auto index = ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.Ptr()));
        ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), position);
    }
}

void ExchangeResponseTypes(WEX::CDataExchange& exchange, CPdfFormButtonSettings& settings)
{
    using Ids = CResponseTypeIds;
    exchange.Check(Ids::HasEmailButton, settings.HasSubmitByEmailButton);
    exchange.Text(Ids::EmailButtonText, settings.SubmitByEmailButtonText, 0, INT_MAX, WEX::TM_Both);
    exchange.Check(Ids::HasHttpButton, settings.HasSubmitByHttpButton);
    exchange.Text(Ids::HttpButtonText, settings.SubmitByHttpButtonText, 0, INT_MAX, WEX::TM_Both);
    exchange.Check(Ids::HasClearButton, settings.HasClearButton);
    exchange.Text(Ids::ClearButtonText, settings.ClearButtonText, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(Ids::EmailAddress, settings.EmailAddress, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(Ids::SubmitUrl, settings.Url, 0, INT_MAX, WEX::TM_Both);
    exchange.ListData(Ids::ButtonsPosition, settings.ButtonsPosition);
    if (!exchange.IsValidating()) {
        return;
    }
    HWND dialog = exchange.GetDialog().GetSafeHwnd();
    if (isChecked(dialog, Ids::HasEmailButton)) {
        if (typed(dialog, Ids::EmailButtonText).IsEmpty()) {
            refuse(exchange, Ids::EmailButtonText, MsgEmailButtonTextEmpty);
        }
        // An empty address is accepted: the button then opens the mail
        // program with no recipient ("mailto:"), so that the defaults (the
        // e-mail button on, no address) can be confirmed as they come.
        const KV::CUnicodeString address = typed(dialog, Ids::EmailAddress);
        if (!address.IsEmpty() && !IsValidEmailAddress(address)) {
            refuse(exchange, Ids::EmailAddress, MsgEmailInvalid, address);
        }
    }
    if (isChecked(dialog, Ids::HasHttpButton)) {
        if (typed(dialog, Ids::HttpButtonText).IsEmpty()) {
            refuse(exchange, Ids::HttpButtonText, MsgHttpButtonTextEmpty);
        }
        if (typed(dialog, Ids::SubmitUrl).IsEmpty()) {
            refuse(exchange, Ids::SubmitUrl, MsgUrlEmpty);
        }
    }
    if (isChecked(dialog, Ids::HasClearButton) && typed(dialog, Ids::ClearButtonText).IsEmpty()) {
        refuse(exchange, Ids::ClearButtonText, MsgClearButtonTextEmpty);
    }
}

CFormDistributionResponseDialog::CFormDistributionResponseDialog(HWND parent, CPdfFormButtonSettings* settings)
    : WEX::CDialog(u"IDD_VM_DISTRIBUTION_RESPONSE_TYPES"), settings(settings), parent(parent)
{
    KV_ASSERT(settings != nullptr);
}

bool CFormDistributionResponseDialog::OnInitDialog()
{
    FillButtonsPositions(GetDlgItem(CResponseTypeIds::ButtonsPosition));
    const bool result = WEX::CDialog::OnInitDialog();
    // Centred over its parent.
    if (HWND owner = parent != nullptr ? parent : WEX::GetMainWindow()) {
        RECT outer{};
        ::GetWindowRect(owner, &outer);
        const RECT own = GetWindowRect();
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        SetWindowPos(nullptr, outer.left + (outer.right - outer.left - width) / 2,
            outer.top + (outer.bottom - outer.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return result;
}

void CFormDistributionResponseDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    ExchangeResponseTypes(exchange, *settings);
}
