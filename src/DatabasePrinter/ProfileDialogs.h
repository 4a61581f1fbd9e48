#pragma once
// The fill-profile dialogs of database printing.
//
// CSelectDataConnectionStringDialog ("IDD_VM_DATABASE_PRINT_SELECT_DATA_CONNECTION_STRING")
// lists the program's fill profiles: Add (a new profile through the create
// dialog), Remove, Up and Down act on a copy of the list at once, and both OK
// and Cancel write the copy back and save it; only OK chooses a profile for a
// run. CCreateDataConnectionStringDialog
// ("IDD_VM_DATABASE_PRINT_CREATE_DATA_CONNECTION_STRING") makes one profile: a
// text file or a database source, each chosen through its record source's
// ChooseSource or typed.
//
// Lines show a profile's text form with any password masked.
#include "DatabasePrinter/FillDataProfiles.h"
#include "wex/Dialog.h"

class CSelectDataConnectionStringDialog : public WEX::CDialog {
public:
    static constexpr int IdProfiles = 1382;
    static constexpr int IdAdd = 1378;
    static constexpr int IdRemove = 1383;
    static constexpr int IdUp = 1390;
    static constexpr int IdDown = 1391;

    explicit CSelectDataConnectionStringDialog(HWND parent);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    // The profile chosen with OK; false after Cancel or with nothing selected.
    bool GetSelectedProfile(CFillDataProfile& profile) const;
    // The working copy of the list.
    const CFillDataProfileList& GetWorkingList() const { return working; }

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DoUpdateUI() override;

    void OnAdd();
    void OnRemove();
    void OnUp();
    void OnDown();

    WEX_DECLARE_MESSAGE_MAP()

private:
    HWND list() const;
    int listSelection() const;
    void fillList(int select);
    void updateExtent();
    void move(int by);
    void writeBack();

    HWND parentWindow;
    CFillDataProfileList working;
    int selection = -1;
};

class CCreateDataConnectionStringDialog : public WEX::CDialog {
public:
    static constexpr int IdDatabaseRadio = 1388;
    static constexpr int IdFileRadio = 1389;
    static constexpr int IdFileEdit = 1374;
    static constexpr int IdBrowse = 1378;
    static constexpr int IdDatabaseEdit = 1373;
    static constexpr int IdBuild = 1379;

    // profiles: the list a new profile must not repeat.
    CCreateDataConnectionStringDialog(HWND parent, const CFillDataProfileList& profiles);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    // The profile made with OK.
    bool GetResult(CFillDataProfile& profile) const;

    bool OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;

    void OnBrowse();
    void OnBuild();

    WEX_DECLARE_MESSAGE_MAP()

private:
    int checkedKind() const;
    void chooseSource(int kind);
    CFillDataProfile makeProfile() const;

    HWND parentWindow;
    const CFillDataProfileList& profiles;
    int kind = 1;
    KV::CUnicodeString fileText;
    KV::CUnicodeString databaseText;
    bool accepted = false;
};
