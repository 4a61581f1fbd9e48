#pragma once
// The picture file dialogs: COpenImageDialog chooses a picture to place (its
// types are the image library's readable formats), CSaveImageDialog chooses
// the file of a page image export, with a check box that puts all pages into
// one file. Their type lists are process-wide and built on first use, so a
// second run while the program runs starts where the first ended.
#include "wex/FileDialog.h"

#include <functional>

// The picture open dialog. "LoadImagePath" and "LoadImageFormat" seed its
// list once; after OK both are stored and the image file settings written.
class COpenImageDialog : public WEX::CFileDialog {
public:
    // caption: the dialog's title, empty for the file dialog's own.
    explicit COpenImageDialog(HWND parent, const KV::CUnicodeString& caption = KV::CUnicodeString());

    INT_PTR DoModal() override;
    // The resolved file when exactly one was resolved, else the library's.
    KV::CUnicodeString GetFileName() const;
    // The resolved files, or the library's selection without any.
    KV::CArray<KV::CUnicodeString> GetSelectedFiles() const;

protected:
    // Resolves each name: an existing file as it is, else the first existing
    // file of the name followed by an entry's default extension, in list
    // order. A name that matches no file is told (MSG_SH_IMAGE_FILE_NOT_FOUND)
    // and keeps the dialog open.
    bool OnFileNameOK() override;

private:
    KV::CArray<KV::CUnicodeString> resolved;
};

// The existing files an image export to a chosen name would overwrite (the
// page view answers; the dialog only asks).
using TExistingImageFiles = std::function<KV::CArray<KV::CUnicodeString>(
    const KV::CUnicodeString& chosen, bool colorSeparation, bool allPagesInOneFile)>;

// The save dialog of a page image export.
class CSaveImageDialog : public WEX::CFileDialog {
public:
    static constexpr int IdAllPagesInOneFile = 1232;
    static constexpr int EmfFormatId = 50;
    static constexpr int ColorSeparationFormatId = 18;

    // colorType: 0 black-and-white, 1 grey, 2 colour. The owner window must
    // not be null; existingFiles lists the files the export would overwrite.
    CSaveImageDialog(const KV::CUnicodeString& fileName, int colorType, bool colorSeparation, HWND owner,
        TExistingImageFiles existingFiles);

    INT_PTR DoModal() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // After OK: whether all pages go into one file.
    bool IsAllPagesInOneFile() const { return allPagesInOneFile; }
    // After OK: the id of the chosen entry (-1 when none).
    int GetSelectedFormatId() const;

protected:
    void OnInitDone() override;
    // Reads the check box, then asks before existing files are replaced
    // (VM_MSG_IMAGE_FILES_ALREADY_EXIST); No keeps the dialog open.
    bool OnFileNameOK() override;

private:
    // The check box follows the entry at the index.
    void UpdateAllPagesBox(int index);

    int colorType;
    bool colorSeparation;
    bool allPagesInOneFile = false;
    TExistingImageFiles existingFiles;
};

// Drops the built type lists (tests that register another image library).
void ResetImageDialogLists();
