// The picture open dialog and the page image export's save dialog
// (ImageFileDialogs.h).
#include "Dialogs/FileDialogs/ImageFileDialogs.h"

#include "Dialogs/FileDialogs/FileDialogs.h"
#include "Frame/SettingsShell.h"
#include "Shared/UnSup/Image9SupportImpl.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Object.h"

#include <memory>

namespace {

// Runs the picture open dialog and the page image save dialog over type lists that are built on
// first use and kept until ResetImageDialogLists drops them. The open list is seeded from the
// settings once and then carries its own state, while the save dialog sets the type, folder and
// name in its constructor on every run. Pressing OK leads to OnFileNameOK, which completes typed
// names when opening and asks about existing files when saving. DoModal writes the choice to the
// settings only after that check has let the dialog end with OK.
const KV::CMessage MsgCommonImageFilesFilter("MSG_SH_COMMON_IMAGE_FILES_FILTER");
// The same message as the all-files entry of the form dialogs; its entry takes "*.*" and not just
// pictures.
const KV::CMessage MsgAllImageFilesFilter("MSG_SH_ALL_FILES_FILTER");
const KV::CMessage MsgEmfFormat("MSG_VM_EMF_FORMAT");
const KV::CMessage MsgColorSeparationFormat("VM_MSG_COLOR_SEPARATION_FORMAT");
const KV::CMessage MsgImageFileNotFound("MSG_SH_IMAGE_FILE_NOT_FOUND");
const KV::CMessage MsgImageFilesAlreadyExist("VM_MSG_IMAGE_FILES_ALREADY_EXIST");
const KV::CMessage MsgSaveImageCaption("MSG_SH_SAVE_IMAGE_CAPTION");

constexpr DWORD ImageOpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
// The dialog asks about existing files itself, all of them at once.
constexpr DWORD ImageSaveFlags =
    OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN | OFN_EXPLORER | OFN_ENABLESIZING;

// "*.a; *.b" of the extensions (without dots).
KV::CUnicodeString masksOf(const KV::CArray<KV::CUnicodeString>& extensions)
{
    KV::CUnicodeString masks;
    for (int i = 0; i < extensions.Size(); ++i) {
        // The separator goes between masks only: "tif" and "tiff" give "*.tif; *.tiff". An empty
        // array gives an empty text.
        if (i > 0) {
            masks += u"; ";
        }
        masks += MakeExtensionWildcard(extensions[i]);
    }
    return masks;
}

// The masks appear in the description as well, so a name "TIFF" with the mask "*.tif" reads "TIFF
// (*.tif)". Unlike fileFormat, this stores the default extension exactly as given.
WEX::CFileDialogFormat imageFormat(int id, const KV::CUnicodeString& name, const KV::CUnicodeString& masks,
    const KV::CUnicodeString& extension)
{
    WEX::CFileDialogFormat format;
    format.Id = id;
    format.Description = name;
    format.Description += u" (";
    format.Description += masks;
    format.Description += u")";
    format.Masks = masks;
    format.DefaultExtension = extension;
    return format;
}

// Hands out the owning pointer itself, so that the builder can fill it and the reset can clear it.
// Null means the list has to be built at its next use.
std::unique_ptr<WEX::CFileDialogContext>& openImageList()
{
    static std::unique_ptr<WEX::CFileDialogContext> list;
    return list;
}

std::unique_ptr<WEX::CFileDialogContext>& saveImageList()
{
    static std::unique_ptr<WEX::CFileDialogContext> list;
    return list;
}

std::unique_ptr<WEX::CFileDialogContext>& colorSeparationList()
{
    static std::unique_ptr<WEX::CFileDialogContext> list;
    return list;
}

// The readable formats of the image library, then all picture files first and
// all files last; seeded from the settings once.
WEX::CFileDialogContext& openImageContext()
{
    std::unique_ptr<WEX::CFileDialogContext>& list = openImageList();
    if (list) {
        return *list;
    }
    // Built aside and moved into the holder at the end, so an exception on the way leaves the
    // holder empty and the next call starts over.
    auto made = std::make_unique<WEX::CFileDialogContext>();
    KV::CPtr<Image::IImageServices> services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV_ASSERT(services);
    KV::CPtr<Image::IImageFileFormats> formats = services->GetFileFormats();
    KV::CArray<KV::CUnicodeString> allExtensions;
    for (int i = 0; i < formats->GetCount(); ++i) {
        KV::CPtr<Image::IImageFileFormat> format = formats->GetAt(i);
        // Formats the library cannot read are left out of the list, and their extensions out of
        // the common mask.
        if (!format || !format->CanOpen(0)) {
            continue;
        }
        KV::CArray<KV::CUnicodeString> extensions;
        format->GetExtensions(extensions);
        KV_ASSERT(!extensions.IsEmpty());
        for (int e = 0; e < extensions.Size(); ++e) {
            allExtensions.Add(extensions[e]);
        }
        // The id is the format's position in the library plus one, which keeps 0 free for the
        // common entry. The first extension of a format serves as its default.
        made->Entries.Add(imageFormat(i + 1, format->GetText(), masksOf(extensions), extensions[0]));
    }
    WEX::CFileDialogFormat common;
    common.Id = 0;
    common.Description = MsgCommonImageFilesFilter.UnicodeStr();
    common.Masks = masksOf(allExtensions);
    // Added after the loop because its mask needs the extensions of all formats, yet placed first.
    // It has no default extension, which matters when OnFileNameOK completes names.
    made->Entries.InsertAt(0, common);
    WEX::CFileDialogFormat all;
    all.Id = made->Entries.Size();
    all.Description = MsgAllImageFilesFilter.UnicodeStr();
    all.Masks = u"*.*";
    made->Entries.Add(all);
    const CImageFileSettings& settings = GetShellSettings()->ImageFiles;
    // The stored value is a position in this list, not a format id, so changing the order of the
    // entries changes what a saved setting selects.
    made->SelectedIndex = settings.LoadImageFormat;
    made->Folder = settings.LoadImagePath;
    list = std::move(made);
    return *list;
}

// The savable formats of the image support, then the enhanced metafile.
WEX::CFileDialogContext& saveImageContext()
{
    // Only the entries are made here. The selected type depends on the colour type of the picture,
    // so the constructor of CSaveImageDialog sets it on each run.
    std::unique_ptr<WEX::CFileDialogContext>& list = saveImageList();
    if (list) {
        return *list;
    }
    auto made = std::make_unique<WEX::CFileDialogContext>();
    const CImageSupport& support = GetImageSupport();
    for (int i = 0; i < support.GetFormatCount(); ++i) {
        int id = 0;
        KV::CUnicodeString description;
        KV::CUnicodeString libraryText;
        KV::CArray<KV::CUnicodeString> extensions;
        support.GetSaveFormatInfo(i, id, description, libraryText, extensions);
        KV_ASSERT(!extensions.IsEmpty());
        made->Entries.Add(imageFormat(id, description, masksOf(extensions), extensions[0]));
    }
    made->Entries.Add(imageFormat(CSaveImageDialog::EmfFormatId, MsgEmfFormat.UnicodeStr(), MakeExtensionWildcard(u"emf"),
        u"emf"));
    list = std::move(made);
    return *list;
}

WEX::CFileDialogContext& colorSeparationContext()
{
    std::unique_ptr<WEX::CFileDialogContext>& list = colorSeparationList();
    // Colour separation offers a single entry, so the constructor can select position 0 without a
    // search.
    if (!list) {
        list = std::make_unique<WEX::CFileDialogContext>();
        list->Entries.Add(imageFormat(CSaveImageDialog::ColorSeparationFormatId, MsgColorSeparationFormat.UnicodeStr(),
            MakeExtensionWildcard(u"tif"), u"tif"));
    }
    return *list;
}

// The name followed by the extension (a dot put in front when it lacks one;
// an empty extension gives the bare name).
KV::CUnicodeString withExtension(const KV::CUnicodeString& name, const KV::CUnicodeString& extension)
{
    KV::CUnicodeString candidate = name;
    // Accepts both forms: "scan" with "tif" or with ".tif" gives "scan.tif". The emptiness test
    // guards the look at the first character.
    if (!extension.IsEmpty()) {
        if (extension[0] != u'.') {
            candidate += u".";
        }
        candidate += extension;
    }
    return candidate;
}

} // namespace

// Message texts, formats and the starting folder of the open list are read only while a list is
// built, so changes to them show after this call. Don't call it while one of these dialogs is
// alive: the dialog works on the list it was given by reference.
void ResetImageDialogLists()
{
    openImageList().reset();
    saveImageList().reset();
    colorSeparationList().reset();
}

// ----- Opening pictures ----------------------------------------------------------------------

COpenImageDialog::COpenImageDialog(HWND parent, const KV::CUnicodeString& caption)
    : CFileDialog(openImageContext(), ImageOpenFlags, caption, KV::CUnicodeString(), parent)
{
}

INT_PTR COpenImageDialog::DoModal()
{
    // Names resolved in an earlier run must not show through GetFileName or GetSelectedFiles after
    // a cancelled one.
    resolved.DeleteAll();
    const INT_PTR result = CFileDialog::DoModal();
    if (result == IDOK) {
        CImageFileSettings& settings = GetShellSettings()->ImageFiles;
        // Stores the position in the list, the same form in which openImageContext reads it back.
        settings.LoadImageFormat = GetContext().SelectedIndex;
        settings.LoadImagePath = GetContext().Folder;
        settings.Save();
    }
    return result;
}

// With exactly one resolved file the completed name is returned, extension included; otherwise the
// base class answers.
KV::CUnicodeString COpenImageDialog::GetFileName() const
{
    return resolved.Size() == 1 ? resolved[0] : CFileDialog::GetFileName();
}

KV::CArray<KV::CUnicodeString> COpenImageDialog::GetSelectedFiles() const
{
    // Before a successful check nothing is resolved, and the names are those the base dialog
    // holds.
    return resolved.IsEmpty() ? CFileDialog::GetSelectedFiles() : resolved;
}

// Turns what the user typed into existing files, collected in the resolved list. A name that
// exists is taken as it is; otherwise the default extensions of the list are tried on it.
// Returning false keeps the dialog open.
bool COpenImageDialog::OnFileNameOK()
{
    // The check runs again at each attempt, so results of a refused one are dropped first.
    resolved.DeleteAll();
    const KV::CArray<KV::CUnicodeString> names = CFileDialog::GetSelectedFiles();
    const WEX::CFileDialogContext& context = GetContext();
    for (int i = 0; i < names.Size(); ++i) {
        const KV::CUnicodeString& name = names[i];
        // Empty names and folders are passed over without a message. If there is nothing else, the
        // list stays empty and the final return refuses.
        if (name.IsEmpty() || KV::FileSystem::DirExists(name)) {
            continue;
        }
        if (KV::FileSystem::FileExists(name)) {
            resolved.Add(name);
            continue;
        }
        bool found = false;
        // The entries are tried in list order and the first hit wins: if "scan.png" and "scan.tif"
        // both exist, "scan" becomes the one whose entry stands earlier, whatever type is
        // selected. The common entry adds no extension and so repeats the bare name that has just
        // failed.
        for (int e = 0; e < context.Entries.Size() && !found; ++e) {
            const KV::CUnicodeString candidate = withExtension(name, context.Entries[e].DefaultExtension);
            if (KV::FileSystem::FileExists(candidate) && !KV::FileSystem::DirExists(candidate)) {
                resolved.Add(candidate);
                found = true;
            }
        }
        if (!found) {
            // One missing file refuses the whole selection, so the files already found are dropped
            // as well and no partial list remains.
            resolved.DeleteAll();
            ::MessageBoxW(GetSafeHwnd(), KV::SubstParam(MsgImageFileNotFound.UnicodeStr(), name).Ptr(),
                WEX::WexGetAppTitle().Ptr(), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    // Every name names an existing file now: the library's own check, which
    // knows only the typed names, has nothing left to add.
    return !resolved.IsEmpty();
}

// ----- Saving page images ----------------------------------------------------------------------

CSaveImageDialog::CSaveImageDialog(const KV::CUnicodeString& fileName, int colorType, bool colorSeparation,
    HWND owner, TExistingImageFiles existingFiles)
    : CFileDialog(colorSeparation ? colorSeparationContext() : saveImageContext(), ImageSaveFlags,
          MsgSaveImageCaption.UnicodeStr(), u"IDD_VM_SAVE_IMAGE_EXT", owner),
      colorType(colorType), colorSeparation(colorSeparation), existingFiles(std::move(existingFiles))
{
    KV_ASSERT(owner != nullptr);
    WEX::CFileDialogContext& context = GetContext();
    const CImageFileSettings& settings = GetShellSettings()->ImageFiles;
    context.FileName = KV::FileSystem::GetNameExt(fileName);
    context.Folder = settings.SaveImagePath;
    if (colorSeparation) {
        context.SelectedIndex = 0;
    } else {
        // The settings keep a format id for each colour type, and the loop turns it into a
        // position in the list. If no entry has that id, the index stays -1 and no type is
        // preselected.
        const int stored = settings.GetSaveFormat(colorType);
        context.SelectedIndex = -1;
        for (int i = 0; i < context.Entries.Size(); ++i) {
            if (context.Entries[i].Id == stored) {
                context.SelectedIndex = i;
                break;
            }
        }
    }
}

// Asks the dialog for the type selected now, not the context for the one it started with; -1
// stands for no valid selection.
int CSaveImageDialog::GetSelectedFormatId() const
{
    const int index = GetCurrentTypeIndex();
    return index >= 0 && index < GetContext().Entries.Size() ? GetContext().Entries[index].Id : -1;
}

// The index is passed in because the two callers take it from different places: the context at the
// start, the dialog's own selection after a type change.
void CSaveImageDialog::UpdateAllPagesBox(int index)
{
    HWND box = GetExtensionItem(IdAllPagesInOneFile);
    if (box == nullptr) {
        return;
    }
    // The box stays disabled without a valid type and for the metafile; any other format needs
    // IsImageFormatUsable to accept it.
    bool enable = false;
    if (index >= 0 && index < GetContext().Entries.Size()) {
        const int id = GetContext().Entries[index].Id;
        enable = id != EmfFormatId && IsImageFormatUsable(id);
    }
    ::EnableWindow(box, enable ? TRUE : FALSE);
}

void CSaveImageDialog::OnInitDone()
{
    UpdateAllPagesBox(GetContext().SelectedIndex);
}

bool CSaveImageDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The box follows the type at once, and the notification still goes on to the base class.
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->code == CDN_TYPECHANGE) {
        UpdateAllPagesBox(GetCurrentTypeIndex());
    }
    return CFileDialog::OnNotify(wParam, lParam, result);
}

bool CSaveImageDialog::OnFileNameOK()
{
    // Read before the search for existing files, because the callback takes the answer as an
    // argument.
    HWND box = GetExtensionItem(IdAllPagesInOneFile);
    // A disabled box never counts, whatever it shows.
    allPagesInOneFile = box != nullptr && ::IsWindowEnabled(box) != FALSE &&
        ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const KV::CArray<KV::CUnicodeString> files = CFileDialog::GetSelectedFiles();
    if (files.IsEmpty()) {
        return false;
    }
    KV::CArray<KV::CUnicodeString> existing;
    // The callback is optional. Without it there is no question about overwriting at all, since
    // ImageSaveFlags leaves out the system's own prompt.
    if (existingFiles) {
        existing = existingFiles(files[0], colorSeparation, allPagesInOneFile);
    }
    if (!existing.IsEmpty()) {
        KV::CUnicodeString names;
        for (int i = 0; i < existing.Size(); ++i) {
            names += existing[i];
            names += u"\n";
        }
        // All the files are listed in one question, a line each. Any answer but Yes returns to the
        // open dialog, so another name can be chosen.
        if (WEX::MessageBox(KV::SubstParam(MsgImageFilesAlreadyExist.UnicodeStr(), names), MB_YESNO) != IDYES) {
            return false;
        }
    }
    return CFileDialog::OnFileNameOK();
}

INT_PTR CSaveImageDialog::DoModal()
{
    const INT_PTR result = CFileDialog::DoModal();
    if (result == IDOK) {
        CShellSettings& shell = *GetShellSettings();
        // Two forms are stored: the position in the list here, and below the format id for this
        // colour type. The constructor reads only the id back, so the preselection does not depend
        // on the order of the entries.
        shell.ImageFiles.SaveImageFormat = GetContext().SelectedIndex;
        shell.ImageFiles.SaveImagePath = GetContext().Folder;
        const int id = GetSelectedFormatId();
        // Without a valid selection the format remembered for this colour type is kept.
        if (id >= 0) {
            shell.ImageFiles.SetSaveFormat(colorType, id);
        }
        shell.Save();
    }
    return result;
}
