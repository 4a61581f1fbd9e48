#pragma once
// The property pages the properties pane shows, made through one factory of
// this library (RegisterPropertyPages installs it at start-up). The factory
// makes the general, format, alignment, entry field and anchor style pages
// and answers null for the other types, which the pane then shows as
// placeholders.
#include "Frame/PropertiesWindow.h"

class CPropertyPagesFactory : public IPropertiesPageFactory {
public:
    std::unique_ptr<IPropertiesPage> CreatePropertiesPage(int type, ILayout* layout, bool readOnly,
        CPropertiesWindow& window) override;
};

// Registers the pages' factory with the properties pane.
void RegisterPropertyPages();
