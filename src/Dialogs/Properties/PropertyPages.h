#pragma once
// The property pages the properties pane shows, made through one factory of
// this library (RegisterPropertyPages installs it at start-up). The factory
// makes a page of every one of the sixteen types.
#include "Frame/PropertiesWindow.h"

class CPropertyPagesFactory : public IPropertiesPageFactory {
public:
    std::unique_ptr<IPropertiesPage> CreatePropertiesPage(int type, ILayout* layout, bool readOnly,
        CPropertiesWindow& window) override;
};

// Registers the pages' factory with the properties pane.
void RegisterPropertyPages();
