#pragma once
// The format page (static texts, checkmarks and groups: the text, whether it
// may have several lines, the font and the text colour), the alignment page
// (static texts and entry fields: horizontal and vertical alignment and
// orientation) and the entry field page (how the letters of entry fields are
// marked on paper: marking type, cell size, colour, the free-size switch and
// bold marking).
//
// The format page only shows the font and the colour; its font button runs
// the character format sheet on a copy of the context, through the runner
// the format sheets register (RegisterCharacterFormatSheet). Without one the
// button stays disabled.
#include "Dialogs/Elements/ColorControls.h"
#include "Dialogs/Properties/PropertiesDialog.h"

#include <functional>

// Runs the character format sheet modally over parent on a copy of the
// selection's context; true when the user confirmed it (the copy then holds
// the new values).
using TCharacterFormatSheetRunner = std::function<bool(HWND parent, CFormatContext& copy)>;
// Registers the runner (an empty one: none).
void RegisterCharacterFormatSheet(TCharacterFormatSheetRunner runner);
// The registered runner (empty while none is); the hint font buttons use it too.
const TCharacterFormatSheetRunner& GetCharacterFormatSheet();

class CFormatPropertiesDialog : public CPropertiesDialog {
public:
    explicit CFormatPropertiesDialog(bool readOnly);
    ~CFormatPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;
    // The base's apply, then a text of several lines ticks the multi-line box.
    void Apply() override;

    CColorEdit& GetTextColorEdit() { return TextColorEdit; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    void UpdateMultiLineCheck();
    void OnMultiLineClicked();
    void OnFont();
    void EnableFontButton();

    CColorEdit TextColorEdit;
};

class CAlignmentPropertiesDialog : public CPropertiesDialog {
public:
    explicit CAlignmentPropertiesDialog(bool readOnly);
    ~CAlignmentPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()
};

class CEntryFieldPropertiesDialog : public CPropertiesDialog {
public:
    explicit CEntryFieldPropertiesDialog(bool readOnly);
    ~CEntryFieldPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    CColorChoice& GetMarkingColorChoice() { return MarkingColorChoice; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    // Bold marking (1090) is enabled only for a chosen marking type other
    // than separate dotted frames (4).
    void UpdateBoldMarking();
    void FillMarkingTypes();
    void OnMarkingTypeChanged();

    CColorChoice MarkingColorChoice;
};

// The message identifier of a marking type's name (0..4); a type outside them
// is an internal error.
const char* MarkingTypeNameIdentifier(int type);
