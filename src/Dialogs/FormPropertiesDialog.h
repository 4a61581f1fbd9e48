#pragma once
// The form properties dialog (template "IDD_VM_FORM_PROPERTIES"): whether
// the form is a draft or published, its identifier with check digit, when it
// was published, where it is stored, and the first page's author text, which
// may be edited while the form is a draft. Resizable; remembers its place as
// "FormPropertiesDialog".
//
// A changed author text is stored at OK as one undo step of the form, and the
// document counts as modified, so that closing asks to save it.
#include "Dialogs/KeepPositionDialog.h"
#include "kv/Time.h"

class CFormLayout;
class CVelmoraDoc;

class CFormPropertiesDialog : public CKeepPositionDialog {
public:
    static constexpr int IdIdentifier = 1140;
    static constexpr int IdState = 1141;
    static constexpr int IdPublished = 1142;
    static constexpr int IdAuthor = 1143;
    static constexpr int IdPath = 1144;

    // A null document, or one without a first page, is an internal error.
    CFormPropertiesDialog(HWND parent, CVelmoraDoc* document);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // Stores a changed author text as one undo step and marks the document modified.
    void OnOK() override;

    const KV::CUnicodeString& GetStateText() const { return stateText; }
    const KV::CUnicodeString& GetIdentifierText() const { return identifierText; }
    const KV::CUnicodeString& GetPublishedText() const { return publishedText; }
    const KV::CUnicodeString& GetPathText() const { return pathText; }

    // The publication time as the locale writes a date and a time ("%x %X").
    static KV::CUnicodeString FormatPublicationTime(const KV::CTime& time);

    WEX_DECLARE_MESSAGE_MAP()

private:
    CVelmoraDoc* document;
    CFormLayout* firstPage = nullptr;
    KV::CUnicodeString stateText;
    KV::CUnicodeString identifierText;
    KV::CUnicodeString publishedText;
    KV::CUnicodeString pathText;
    KV::CUnicodeString authorText;
    HWND parentWindow;
};

// Sets the page's author text as one undoable change of its form.
void SetPageAuthorWithUndo(CFormLayout& page, const KV::CUnicodeString& text);
