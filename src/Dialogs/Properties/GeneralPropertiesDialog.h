#pragma once
// The general page (every selection: the kind of the selection, the one
// selected block's identifier, position and size) and the anchor style page
// (anchors only: shape, size and line width of the form page's anchors).
//
// Lengths are 0.01 mm, shown with 1 decimal in millimetres. The general
// page's limits are the form page's size; a value a little over it that
// shows as the limit is taken, and an unchanged edit keeps the block's exact
// value (see ExchangeMaskedMeasurement). Position and size are disabled for
// blocks in a table; the size follows the blocks' resizability unless the
// entry field page's free-size switch (CShellSettings::EntrySizeFree) is on.
#include "Dialogs/Properties/PropertiesDialog.h"

#include <memory>

class CMetricEdit;

class CGeneralPropertiesDialog : public CPropertiesDialog {
public:
    // layout: the form page the pane was built for (null is an internal error).
    CGeneralPropertiesDialog(ILayout* layout, bool readOnly);
    ~CGeneralPropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    void UpdateEnabledStates();
    // The form page's size in 0.01 mm.
    int PageWidth() const;
    int PageHeight() const;

    KV::CPtr<ILayout> Layout;
    std::unique_ptr<CMetricEdit> TopEdit;
    std::unique_ptr<CMetricEdit> LeftEdit;
    std::unique_ptr<CMetricEdit> WidthEdit;
    std::unique_ptr<CMetricEdit> HeightEdit;
    int LoadedTop = 0;
    int LoadedLeft = 0;
    int LoadedHeight = 0;
    int LoadedWidth = 0;
};

class CAnchorStylePropertiesDialog : public CPropertiesDialog {
public:
    // Read-only when the layout is locked (null is an internal error).
    explicit CAnchorStylePropertiesDialog(ILayout* layout);
    ~CAnchorStylePropertiesDialog() override;

    bool OnInitDialog() override;
    void ReloadFromContext() override;
    void ExchangeWithContext(WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    // Corner anchors (item data 1) show the line width; black squares hide it.
    void UpdateLineWidthVisibility();
    void OnShapeChanged();

    std::unique_ptr<CMetricEdit> SizeEdit;
    std::unique_ptr<CMetricEdit> LineWidthEdit;
    int LoadedSize = 0;
    int LoadedLineWidth = 0;
};

// The message identifier of the block kind name for BlockKinds (one kind's
// bit); null for several kinds or none.
const char* BlockKindNameIdentifier(std::uint32_t kinds);
