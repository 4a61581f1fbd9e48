// The factory of the property pages.
#include "Dialogs/Properties/PropertyPages.h"

#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Dialogs/Properties/GeneralPropertiesDialog.h"
#include "Dialogs/Properties/BlockPropertiesDialogs.h"
#include "Dialogs/Properties/FieldFormatPropertiesDialogs.h"
#include "Dialogs/Properties/FieldPropertiesDialogs.h"
#include "Dialogs/Properties/FramePropertiesDialogs.h"
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"

// The switch only chooses the page class and hands over its constructor arguments; the pane's
// window parameter is left unnamed because no page needs it here. The caller owns the returned
// page. A type without a case gives a null pointer, not an exception, so the result has to be
// tested before use.
std::unique_ptr<IPropertiesPage> CPropertyPagesFactory::CreatePropertiesPage(int type, ILayout* layout, bool readOnly,
    CPropertiesWindow&)
{
    switch (type) {
    case PT_General: return std::make_unique<CGeneralPropertiesDialog>(layout, readOnly);
    case PT_Format: return std::make_unique<CFormatPropertiesDialog>(readOnly);
    case PT_Alignment: return std::make_unique<CAlignmentPropertiesDialog>(readOnly);
    case PT_EntryField: return std::make_unique<CEntryFieldPropertiesDialog>(readOnly);
    case PT_AnchorStyle: return std::make_unique<CAnchorStylePropertiesDialog>(layout);
    case PT_Frame: return std::make_unique<CFramePropertiesDialog>(readOnly);
    case PT_Identifier: return std::make_unique<CIdentifierPropertiesDialog>(readOnly);
    case PT_Checkmark: return std::make_unique<CCheckmarkPropertiesDialog>(readOnly);
    case PT_Picture: return std::make_unique<CPicturePropertiesDialog>(readOnly);
    case PT_Background: {
        // The page shows the form page's own background through transparent blocks.
        CColorValue background;
        // Both a null layout and a layout without colour information leave background as its
        // default-constructed value, so the page is still made.
        if (const CColorInfo* info = layout != nullptr ? layout->GetBackgroundColorInfo() : nullptr) {
            background = info->GetColor();
        }
        // The page receives the colour as two plain numbers taken now, not the layout, so these
        // values do not follow a background that changes later.
        return std::make_unique<CBackgroundPropertiesDialog>(readOnly, static_cast<int>(background.Dropout),
            static_cast<int>(background.Rgb));
    }
    case PT_Hint: return std::make_unique<CHintPropertiesDialog>(readOnly);
    case PT_Numeric: return std::make_unique<CNumericPropertiesDialog>(readOnly);
    case PT_Date: return std::make_unique<CDatePropertiesDialog>(readOnly);
    case PT_Field: return std::make_unique<CFieldPropertiesDialog>(readOnly);
    case PT_Table: return std::make_unique<CTablePropertiesPropertiesDialog>(readOnly);
    case PT_Constraints: return std::make_unique<CConstraintsPropertiesDialog>(readOnly);
    default: return nullptr;
    }
}

void RegisterPropertyPages()
{
    // The registration passes a bare pointer, so the factory must outlive this call. Being a
    // function-local static, it is built on the first call and lives until the program ends; a
    // second call would register the same object again.
    static CPropertyPagesFactory factory;
    RegisterPropertiesPageFactory(&factory);
}
