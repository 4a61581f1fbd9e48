#pragma once
// The about box (template "IDD_VM_ABOUT"): the program's title, version,
// legal line, registered user and company, over its parent; its button 1396
// starts the system-information tool. Its texts come from the application.
#include "wex/Dialog.h"

class CAboutDialog : public WEX::CDialog {
public:
    CAboutDialog();

    bool OnInitDialog() override;
    void OnSystemInfo();

    WEX_DECLARE_MESSAGE_MAP()
};
