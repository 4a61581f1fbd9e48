// The factory of the property pages.
#include "Dialogs/Properties/PropertyPages.h"

#include "Dialogs/Properties/FormatPropertiesDialogs.h"
#include "Dialogs/Properties/GeneralPropertiesDialog.h"

std::unique_ptr<IPropertiesPage> CPropertyPagesFactory::CreatePropertiesPage(int type, ILayout* layout, bool readOnly,
    CPropertiesWindow&)
{
    switch (type) {
    case PT_General: return std::make_unique<CGeneralPropertiesDialog>(layout, readOnly);
    case PT_Format: return std::make_unique<CFormatPropertiesDialog>(readOnly);
    case PT_Alignment: return std::make_unique<CAlignmentPropertiesDialog>(readOnly);
    case PT_EntryField: return std::make_unique<CEntryFieldPropertiesDialog>(readOnly);
    case PT_AnchorStyle: return std::make_unique<CAnchorStylePropertiesDialog>(layout);
    default: return nullptr;
    }
}

void RegisterPropertyPages()
{
    static CPropertyPagesFactory factory;
    RegisterPropertiesPageFactory(&factory);
}
