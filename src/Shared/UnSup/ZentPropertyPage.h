#pragma once
// The base of the program's property pages: a read-only mode in which the
// controls can be looked at but not changed, and an optional exchange of the
// page's data each time it becomes active or is left. Help requests go to the
// frame's help.
#include "wex/PropertySheet.h"

class CZentPropertyPage : public WEX::CPropertyPage {
public:
    explicit CZentPropertyPage(const KV::CUnicodeString& templateName);
    ~CZentPropertyPage() override;

    // Set before the page is made, the page opens read-only; later it has no effect.
    bool ReadOnly = false;
    // Set, the page loads its data each time it becomes active and saves it each time it is left.
    bool ExchangeOnActivation = false;

    // Read-only first when asked, then the window library's initialisation.
    bool OnInitDialog() override;
    bool OnSetActive() override;
    // With exchange on activation: whether the page's data was saved.
    bool OnKillActive() override;
    // By the control's class: an edit becomes read-only and stays enabled, list
    // boxes and list views stay as they are, every other control is disabled.
    virtual void MakeControlReadOnly(int id);
    // Enables the control exactly when the other one is enabled.
    void EnableLike(int id, int otherId);

    WEX_DECLARE_MESSAGE_MAP()

private:
    // The controls' state as the update-UI rows give it, then each control
    // with an id made read-only, in z-order.
    void MakeReadOnly();
};
