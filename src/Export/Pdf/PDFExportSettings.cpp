// The PDF export settings record, the writer's switches and the callback of
// an export command.
#include "PDFExportSettings.h"

#include "Shared/ProgressIndicator.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

namespace {

// Section names of the stored settings: the user's export settings are kept apart from the
// writer's switches, which are split between the last two sections.
constexpr const char16_t* KeyPdfExport = u"PdfExport";
constexpr const char16_t* KeyExport = u"Export";
constexpr const char16_t* KeyDebugOptions = u"Export\\DebugOptions";

// Each table pairs the number held in the settings field with its name and ends with a null name.
// New entries must go before that terminator.
const KV::CEnumItem ExportModeNames[] = {{0, u"Image"}, {1, u"Text"}, {0, nullptr}};
const KV::CEnumItem ColorTypeNames[] = {{0, u"BlackWhite"}, {1, u"Gray"}, {2, u"Color"}, {0, nullptr}};
const KV::CEnumItem FontModeNames[] = {{0, u"UseStandardFonts"}, {1, u"UseFontsFromIText"}, {0, nullptr}};
const KV::CEnumItem FontEmbeddingModeNames[] = {
    {0, u"DontEmbed"}, {1, u"EmbedSubset"}, {2, u"EmbedFull"}, {0, nullptr}};

// One setting per field, in field order.
struct CPdfExportSetups {
    // The last argument is the default, given as a number of the table: 1 is Text here, 2 is Color
    // for colorType and 1 is EmbedSubset for fontEmbeddingMode.
    KV::CCacheSetupEnum exportMode{KeyPdfExport, u"exportMode", ExportModeNames, 1};
    KV::CCacheSetup<int> quality{KeyPdfExport, u"quality", 50};
    KV::CCacheSetup<int> pictureResolution{KeyPdfExport, u"pictureResolution", 96};
    KV::CCacheSetup<bool> isWriteThumbnails{KeyPdfExport, u"isWriteThumbnails", true};
    KV::CCacheSetupEnum colorType{KeyPdfExport, u"colorType", ColorTypeNames, 2};
    KV::CCacheSetupEnum fontMode{KeyPdfExport, u"fontMode", FontModeNames, 1};
    KV::CCacheSetupEnum fontEmbeddingMode{KeyPdfExport, u"fontEmbeddingMode", FontEmbeddingModeNames, 1};
    KV::CCacheSetup<bool> isPdfa{KeyPdfExport, u"isPdfa", false};
    KV::CCacheSetup<bool> isTagged{KeyPdfExport, u"isTagged", false};
};

// WarnOnce picks four of these by kind; the message about stood-in faces is shown by
// WarnFacesStoodIn, because it takes the face names as an argument.
const KV::CMessage MsgStandardFonts("MSG_VM_SOME_CARACTERS_WERE_NOT_EXPORTED_WITH_STANDARD_FONTS");
const KV::CMessage MsgSystemFonts("MSG_VM_SOME_CARACTERS_WERE_NOT_EXPORTED_WITH_SYSTEM_FONTS");
const KV::CMessage MsgClearButtonsLeftOut("MSG_VM_PDFA_CLEAR_BUTTONS_LEFT_OUT");
const KV::CMessage MsgFacesStoodIn("MSG_VM_PDF_FACES_STOOD_IN");
const KV::CMessage MsgFacesNotEmbedded("MSG_VM_PDF_FACES_NOT_EMBEDDED");

} // namespace

// ----- CPdfExportSettings -------------------------------------------------------

CPdfExportSettings::CPdfExportSettings()
{
    // A new record holds the defaults, not the stored values; those arrive with Load.
    SetDefaults();
}

// Reads the defaults from the same declarations that Load and Save use, so a default is changed in
// one place. A new field has to be added to all three methods, or it would be left unset, not
// loaded or not saved.
void CPdfExportSettings::SetDefaults()
{
    const CPdfExportSetups setups;
    exportMode = setups.exportMode.GetDefault();
    quality = setups.quality.GetDefault();
    pictureResolution = setups.pictureResolution.GetDefault();
    isWriteThumbnails = setups.isWriteThumbnails.GetDefault();
    colorType = setups.colorType.GetDefault();
    fontMode = setups.fontMode.GetDefault();
    fontEmbeddingMode = setups.fontEmbeddingMode.GetDefault();
    isPdfa = setups.isPdfa.GetDefault();
    isTagged = setups.isTagged.GetDefault();
}

// Replaces all nine fields, so changes that were not saved before are lost.
void CPdfExportSettings::Load()
{
    const CPdfExportSetups setups;
    exportMode = setups.exportMode.Get();
    quality = setups.quality.Get();
    pictureResolution = setups.pictureResolution.Get();
    isWriteThumbnails = setups.isWriteThumbnails.Get();
    colorType = setups.colorType.Get();
    fontMode = setups.fontMode.Get();
    fontEmbeddingMode = setups.fontEmbeddingMode.Get();
    isPdfa = setups.isPdfa.Get();
    isTagged = setups.isTagged.Get();
}

void CPdfExportSettings::Save() const
{
    // Not const, unlike in the other two methods, since Set is called on its members. The values
    // are passed on without a range check here.
    CPdfExportSetups setups;
    setups.exportMode.Set(exportMode);
    setups.quality.Set(quality);
    setups.pictureResolution.Set(pictureResolution);
    setups.isWriteThumbnails.Set(isWriteThumbnails);
    setups.colorType.Set(colorType);
    setups.fontMode.Set(fontMode);
    setups.fontEmbeddingMode.Set(fontEmbeddingMode);
    setups.isPdfa.Set(isPdfa);
    setups.isTagged.Set(isTagged);
}

// ----- Switches -------------------------------------------------------------------

namespace PdfExportSwitches {

bool IsDontCompressTextStream()
{
    // The setting object is built on the first call and kept, while Get is called anew each time.
    // The other switches work the same way.
    static const KV::CCacheSetup<bool> setting(KeyExport, u"PDFDontCompressTextStream", false);
    return setting.Get();
}

bool IsDontWriteCreationTime()
{
    static const KV::CCacheSetup<bool> setting(KeyExport, u"PDFDontWriteCreationTime", false);
    return setting.Get();
}

bool IsWriteSubsettedFonts()
{
    static const KV::CCacheSetup<bool> setting(KeyDebugOptions, u"Final_PDFWriteSubsettedFonts", false);
    return setting.Get();
}

KV::CUnicodeString GetSubsettedFontsFolder()
{
    // The default folder is worked out once, on the first call; a temporary path that changes
    // later does not alter it.
    static const KV::CCacheSetup<KV::CUnicodeString> setting(
        KeyDebugOptions, u"Final_PDFSubsettedFontsFolder", KV::FileSystem::GetTempPath());
    return setting.Get();
}

} // namespace PdfExportSwitches

// ----- CPDFExporterCallback -------------------------------------------------------

CPDFExporterCallback::CPDFExporterCallback(IProgressIndicator* indicator) : indicator(indicator) {}

void CPDFExporterCallback::SetProgress(int position)
{
    // Exports may run without an indicator; positions are then dropped.
    if (indicator != nullptr) {
        indicator->SetPosition(position);
    }
}

int CPDFExporterCallback::GetProgressRange()
{
    // Without an indicator the caller still gets a range, 100, to scale its positions by.
    return indicator != nullptr ? indicator->GetRange() : 100;
}

// Shows the message of a kind at its first call and returns silently afterwards. The flags are
// separate, so one kind does not silence another.
void CPDFExporterCallback::WarnOnce(int kind)
{
    KV_ASSERT(kind == WK_CharsNotExportedWithStandardFonts || kind == WK_CharsNotExportedWithSystemFonts
        || kind == WK_ClearButtonsLeftOutOfPdfa || kind == WK_FacesNotEmbedded);
    if (shown[kind]) {
        return;
    }
    // kind is the index here and into shown, so the order of the messages must follow the values
    // of the WK_ constants. A new kind needs an entry here and in the assertion above.
    const KV::CMessage* messages[] = {&MsgStandardFonts, &MsgSystemFonts, &MsgClearButtonsLeftOut, &MsgFacesNotEmbedded};
    ShowMessageBox(*messages[kind], 0);
    // Set after the box has been shown, so a kind whose message failed with an exception is not
    // marked as shown.
    shown[kind] = true;
}

// Keeps no flag: each call shows a box, and a caller that wants a single message must gather the
// faces first.
void CPDFExporterCallback::WarnFacesStoodIn(const KV::CUnicodeString& faces)
{
    ShowMessageBox(MsgFacesStoodIn, 0, faces);
}
