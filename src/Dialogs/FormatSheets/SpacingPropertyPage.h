#pragma once
// The spacing page of the character format sheet for text: the horizontal
// scale of the characters, the spacing between them (normal, expanded or
// condensed by an amount) and their position (normal, raised or lowered by
// an amount). Amounts are 0 to 10 pt, kept in hundredths of a point; the
// stored value is positive for expanded or raised and negative for
// condensed or lowered.
#include "Dialogs/FormatSheets/CharFormatInfoDialog.h"

#include <memory>

class CMetricEdit;

// Direction codes (item data of the two direction lists).
constexpr int SpacingDirectionPositive = 0;
constexpr int SpacingDirectionNormal = 1;
constexpr int SpacingDirectionNegative = 2;

// A percentage as the format lists show it: the number followed by " %".
KV::CUnicodeString FormatPercentEntry(int percent);

class CSpacingPropertyPage : public CCharFormatPropertyPage {
public:
    explicit CSpacingPropertyPage(CFormatContext* context);
    ~CSpacingPropertyPage() override;

    bool OnInitDialog() override;
    void ExchangeWithContext(CFormatContext* context, WEX::CDataExchange& exchange) override;

    WEX_DECLARE_MESSAGE_MAP()

private:
    // An amount box is enabled while its direction is chosen and not Normal.
    void UpdateEnabling();
    void OnDirectionChanged();
    void OnChanged() { ControlChanged(); }
    void ExchangeSigned(WEX::CDataExchange& exchange, int directionId, int amountId, int& value, int& loaded,
        CFormatMask& defined, int bit);

    std::unique_ptr<CMetricEdit> spacingEdit;
    std::unique_ptr<CMetricEdit> raisingEdit;
    int loadedSpacing = 0;
    int loadedRaising = 0;
};
