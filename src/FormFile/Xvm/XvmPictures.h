#pragma once
// The page pictures of the XML form description (XVM): the source that draws
// and saves them, the export settings that choose their format, and the
// saving of one drawn page in a program image format.
//
// The page view draws pages and lives above the form document, so it
// registers its source at start-up (RegisterXvmPictureSource); the writer
// takes the registered one unless it is handed another (tests hand doubles).
//
// Formats are the program's image format identifiers: 21 grey TIFF with
// PackBits, 18 black-and-white TIFF with CCITT Group 4, 30 colour TIFF with
// Deflate, 50 EMF (the page's bitmap through the program's metafile context:
// header, one stretched device-independent bitmap of the page, end record).
#include "kv/Array.h"
#include "kv/String.h"

class CFormFile;
class QImage;

enum TXvmPictureFormat {
    XPF_TiffGray = 21,
    XPF_TiffBlackWhite = 18,
    XPF_TiffColor = 30,
    XPF_Emf = 50,
};

class IXvmPictureSource {
public:
    virtual ~IXvmPictureSource() = default;
    // Redrawing of the view stops while the pictures are made (counted).
    virtual void BeginNoRedraw() {}
    virtual void EndNoRedraw() {}
    // Saves the picture of every page of the form, in page order, into the
    // named files (one per page), in the save format of the colour type
    // (GetBwSaveImageFormat for 0, the only type the writer asks for).
    virtual void SavePagePictures(
        CFormFile* form, const KV::CArray<KV::CUnicodeString>& files, int colorType) = 0;
};

// Not owned; null takes the registration back.
void RegisterXvmPictureSource(IXvmPictureSource* source);
IXvmPictureSource* GetXvmPictureSource();

// Settings under "Shell\Options\Export".
// "XVMImageFormat": 0 TIFF, 1 EMF.
int GetXvmImageFormat();
// "CreateEMFFileAlongWithXVMFile": EMF pictures also get side copies.
bool GetCreateEmfFileAlongWithXvmFile();
// The black-and-white save format of the shell's image-file settings
// ("BwSaveImageFormat"), which the page pictures are saved in; while a
// CBorrowedBwSaveFormat lives, GetBwSaveImageFormat answers its format
// instead. The text is the stored one, whatever is lent.
int GetBwSaveImageFormat();
KV::CUnicodeString GetBwSaveImageFormatText();

// The save format lent to the page pictures of one export, in this process
// alone: the stored setting is neither written nor given back. (Writing it
// rewrote and synced the whole settings file twice an export, and a crash
// in between left the user's choice changed.) Nested loans are an internal
// error.
class CBorrowedBwSaveFormat {
public:
    explicit CBorrowedBwSaveFormat(int format);
    ~CBorrowedBwSaveFormat();
    CBorrowedBwSaveFormat(const CBorrowedBwSaveFormat&) = delete;
    CBorrowedBwSaveFormat& operator=(const CBorrowedBwSaveFormat&) = delete;
};

// Saves a drawn page (dots of the page at its resolution) in one of the four
// formats into the file. Another format is an internal error; file errors are
// the image library's.
void SaveXvmPagePicture(const QImage& image, int resolution, int format, const KV::CUnicodeString& path);
