#pragma once
// The label editor of the checkmark-group wizard: an ordered list of labels
// that the user types one by one (at most 100 characters each; a label that
// differs from one in the list only in letter case is refused), moves up and
// down, removes, clears, or loads from a label file. OK needs at least one
// label; the caller reads GetLabels after RunModal answered IDOK.
//
// Label files are UTF-16 text files with a byte-order mark; each line is split
// at TAB, ";" and CR outside double quotes, each piece trimmed and stripped of
// enclosing quotes, empty pieces dropped. A file that cannot be read whole is
// refused with its error and changes nothing.
#include "kv/Array.h"
#include "kv/String.h"
#include "wex/Controls.h"
#include "wex/Dialog.h"

#include <QHash> // std::hash<QString>
#include <QString>

#include <unordered_set>

// The labels of the file, in order (all or nothing: a damaged file raises its
// error and leaves labels as it was).
void ReadLabelFile(const KV::CUnicodeString& path, KV::CArray<KV::CUnicodeString>& labels);
// The labels joined into a label list: the non-empty ones with ";" between.
KV::CUnicodeString JoinLabelList(const KV::CArray<KV::CUnicodeString>& labels);

// The folder of the last label file loaded ("CheckmarkGroupWizard", "textFilePathSetup").
KV::CUnicodeString GetLabelFileFolder();

class CStringsListEditDialog : public WEX::CDialog {
public:
    CStringsListEditDialog(HWND parent, const KV::CArray<KV::CUnicodeString>& labels);
    ~CStringsListEditDialog() override;

    const KV::CArray<KV::CUnicodeString>& GetLabels() const { return labels; }
    // Runs modally over the parent: IDOK when the user accepted the list.
    INT_PTR RunModal();

    // The actions of the buttons (errors are checked errors).
    void AddTyped();
    void RemoveSelected();
    void MoveUp();
    void MoveDown();
    void Clear();
    // Replaces the labels with those of the file when it has any; a file
    // without labels or that cannot be read changes nothing (the error is
    // shown as a warning), nor does it move the remembered folder.
    void LoadFromFile(const KV::CUnicodeString& path);
    int GetSelected() const;
    void Select(int row);

    bool PreTranslateMessage(MSG* message) override;
    void OnOK() override;
    bool OnInitDialog() override;
    void DoUpdateUI() override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void setUpList();
    void resizeColumn();
    void OnLoad();
    static QString key(const KV::CUnicodeString& label);

    HWND parent;
    KV::CArray<KV::CUnicodeString> labels;
    // The labels case-folded: the duplicate test stays flat per label.
    std::unordered_multiset<QString> keys;
    WEX::CListCtrl list;
    bool columnMade = false;
};
