// The graphics state of paths and text runs: see GraphicsStateImpl.h.
#include "Import/GraphicsStateImpl.h"

#include "Import/ColorSpaceHelper.h"
#include "kv/Archive.h"

#include <algorithm>

namespace Import {

namespace {

// Builds graphics states from the library's records and moves them to and from archives. Storing
// and loading share one function per level, Serialize for the state and SerializeColor for each of
// its two colours, so the write and read branches must name the same fields in the same order.
// Loading fills local objects first and assigns them to the real ones last.
void SerializeColor(KV::CArchive& archive, CPDEColorValue& color)
{
    if (archive.IsStoring()) {
        archive.WriteSmallValue(color.ComponentCount);
        archive.WriteSmallValue(color.Family);
        for (const KV::rational& component : color.Components) {
            archive << component;
        }
        archive << color.Color;
        return;
    }
    CPDEColorValue loaded;
    loaded.ComponentCount = archive.ReadSmallValue();
    loaded.Family = archive.ReadSmallValue();
    // Zero components are accepted and four is the limit; both numbers are checked before the rest
    // of the colour is read.
    if (loaded.ComponentCount < 0 || loaded.ComponentCount > 4 || loaded.Family < 0
        || loaded.Family > ColorFamilyUnknown) {
        archive.ThrowBadArchive();
    }
    for (KV::rational& component : loaded.Components) {
        archive >> component;
    }
    archive >> loaded.Color;
    // Reached only when every read and check has passed, so the caller's colour is not left half
    // loaded.
    color = loaded;
}

} // namespace

void CPDEGraphicsState::Serialize(KV::CArchive& archive)
{
    // Runs before the branch, so the version precedes the first colour in both directions.
    archive.SerializeVersion(0);
    if (archive.IsStoring()) {
        SerializeColor(archive, strokeColor);
        SerializeColor(archive, fillColor);
        archive << lineWidth << dash.Phase;
        archive << static_cast<std::int32_t>(dash.Count);
        // The unused slots are written too: the loading loop runs over the whole array whatever
        // the count says, and skipping them here would shift the attributes that follow.
        for (const KV::rational& value : dash.Values) {
            archive << value;
        }
        archive.WriteSmallValue(attribute1);
        archive.WriteSmallValue(attribute2);
        return;
    }
    // Read whole before anything changes: a damaged archive leaves the state
    // as it was.
    CPDEGraphicsState loaded;
    SerializeColor(archive, loaded.strokeColor);
    SerializeColor(archive, loaded.fillColor);
    archive >> loaded.lineWidth >> loaded.dash.Phase;
    std::int32_t count = 0;
    archive >> count;
    if (count < 0 || count > CPDEDash::MaxValues) {
        archive.ThrowBadArchive();
    }
    loaded.dash.Count = count;
    for (KV::rational& value : loaded.dash.Values) {
        archive >> value;
    }
    loaded.attribute1 = archive.ReadSmallValue();
    loaded.attribute2 = archive.ReadSmallValue();
    strokeColor = loaded.strokeColor;
    fillColor = loaded.fillColor;
    lineWidth = loaded.lineWidth;
    dash = loaded.dash;
    attribute1 = loaded.attribute1;
    attribute2 = loaded.attribute2;
}

void RegisterGraphicsStateClass()
{
    // The local static registers on the first call, and later calls find it done. The name must
    // equal the one that GraphicsStateFromLibraryState passes to KV::CreateObject.
    static const KV::CObjectRegistration<CPDEGraphicsState> registration(u"Import.PDEGraphicsState");
}

KV::CPtr<IPDEGraphicsState> GraphicsStateFromLibraryState(const CGraphicsState& record)
{
    // An object of the name that is not a graphics state is an internal error.
    KV::CPtr<IPDEGraphicsState> state = KV::CreateObject<IPDEGraphicsState>(u"Import.PDEGraphicsState");
    state->SetStrokeColor(ColorValueFromColorSpec(record.Stroke));
    state->SetFillColor(ColorValueFromColorSpec(record.Fill));
    // The record holds 16.16 fixed values, hence the denominator: 98304 stands for 98304/65536, a
    // width of 1.5.
    state->SetLineWidth(KV::rational::make(record.LineWidth, 65536));
    CPDEDash dash;
    dash.Phase = KV::rational::make(record.DashPhase, 65536);
    // The library keeps at most 11; a larger count is cut there.
    dash.Count = std::clamp(record.DashCount, 0, CPDEDash::MaxValues);
    // With the count clamped, a record count of 14 copies 11 values and one of -1 copies none, so
    // the index stays inside dash.Values.
    for (int i = 0; i < dash.Count; ++i) {
        dash.Values[i] = KV::rational::make(record.Dash[i], 65536);
    }
    state->SetDash(dash);
    state->SetIntAttribute1(record.Attribute1);
    state->SetIntAttribute2(record.Attribute2);
    return state;
}

} // namespace Import
