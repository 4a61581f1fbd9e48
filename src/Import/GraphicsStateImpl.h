#pragma once
// The graphics state of a path or text run as the import keeps it: stroke and
// fill colours (each with its converted RGB value), line width, dash pattern
// and the library's two integer attributes (line cap, line join).
//
// "Import.PDEGraphicsState" is made through the object factory. Archive form
// (version 0): per colour (stroke, then fill) the component count and family
// (small values), four rationals and the colour (4 bytes); the line width
// (rational); the dash phase (rational), count (4 bytes) and all eleven
// values (rationals); the two attributes (small values).
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

namespace Import {

class CPDEGraphicsState : public IPDEGraphicsState {
public:
    CPDEColorValue GetStrokeColor() const override { return strokeColor; }
    void SetStrokeColor(const CPDEColorValue& color) override { strokeColor = color; }
    CPDEColorValue GetFillColor() const override { return fillColor; }
    void SetFillColor(const CPDEColorValue& color) override { fillColor = color; }
    KV::rational GetLineWidth() const override { return lineWidth; }
    void SetLineWidth(const KV::rational& width) override { lineWidth = width; }
    CPDEDash GetDash() const override { return dash; }
    void SetDash(const CPDEDash& value) override { dash = value; }
    int GetIntAttribute1() const override { return attribute1; }
    void SetIntAttribute1(int value) override { attribute1 = value; }
    int GetIntAttribute2() const override { return attribute2; }
    void SetIntAttribute2(int value) override { attribute2 = value; }

    // A stored dash count outside 0 to 11, or a family outside 0 to 11, is a
    // damaged archive (ERR_BAD_ARCHIVE).
    void Serialize(KV::CArchive& archive) override;

private:
    CPDEColorValue strokeColor;
    CPDEColorValue fillColor;
    KV::rational lineWidth;
    CPDEDash dash;
    int attribute1 = 0;
    int attribute2 = 0;
};

// Registers "Import.PDEGraphicsState" with the object factory (once).
void RegisterGraphicsStateClass();

// A new state from the library's record; the colours are converted here,
// once (an unconvertible colour keeps -1). At most 11 dash values are kept.
KV::CPtr<IPDEGraphicsState> GraphicsStateFromLibraryState(const CGraphicsState& record);

} // namespace Import
