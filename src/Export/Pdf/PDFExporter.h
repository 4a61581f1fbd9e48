#pragma once
// The driver of the PDF writer: handed the pages of a form one at a time, each
// with its layout and its pictures (a rendered page image, or a source that
// draws each picture at its own size, PDFPagePictures.h), it writes one
// linearized PDF file.
//
// For each page the page adjuster turns the blocks into primitives and takes
// the pictures (thumbnail, picture blocks, the page in image mode) in the
// export's colour type, and the page's objects join the tree: the page, its
// resources with its images, its content stream; thumbnails go to their own
// storage. Stream bodies go to the writer's body file as soon as their page is
// added; Close numbers and writes the tree, then renames the finished output
// over the target. Until then the target is untouched, and the exporter's
// files (the output beside the target, the bodies in the temporary folder)
// are closed and deleted when the exporter goes, whatever happened.
//
// Callers: construct (target, page count, form description or null, settings
// that outlive the exporter, callback or null); AddPage once per page in page
// order; Close; destroy.
#include "Export/Pdf/PDFAdjuster.h"
#include "Export/Pdf/PDFExportSettings.h"
#include "image/ImageInterfaces.h"
#include "kv/Array.h"
#include "kv/Map.h"
#include "kv/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace KV {
class CReplacingFile;
}

class ILayout;
class CDocumentModel;
class CPDFFileWriter;
class CPDFFileBegin;
class CPDFPage;
class CStdFontsArchive;
class CPDFFontRender;
class CFontRender;
class CPDFFont;
class CPdfField;
class CPdfIntForm;
class CXfaField;
class CPDFGlyphFont;
class CPDFNamedTypingFont;
class CPdfPagesFields;
class CXfaRoot;

// The response buttons of an interactive form, copied from the shell's button
// settings when the export starts.
struct CPdfResponseTypes {
    bool hasSubmitByEmailButton = false;
    bool hasSubmitByHttpButton = false;
    bool hasClearButton = false;
    KV::CUnicodeString submitByEmailButtonText;
    KV::CUnicodeString submitByHttpButtonText;
    KV::CUnicodeString clearButtonText;
    KV::CUnicodeString emailAddress;
    KV::CUnicodeString url;
    // 0 top, 1 bottom, 2 top and bottom.
    int buttonsPosition = 0;
};

// What an export with an interactive form carries besides the pages.
struct CPdfFormDescription {
    // The published form's identifier with its check digit, the text of
    // "Not published", or empty.
    KV::CUnicodeString formIdentifier;
    CPdfResponseTypes responseTypes;
    // The form's data model (not owned), which gives fields their data paths.
    CDocumentModel* dataModel = nullptr;
};

class CPDFExporter {
public:
    // Opens the standard fonts archive beside the program (its errors pass),
    // creates the output beside the target and the body file, and builds the
    // document's skeleton. settings and callback are not owned.
    CPDFExporter(const KV::CUnicodeString& outputFileName, int pageTotal, const CPdfFormDescription* formDescription,
        const CPdfExportSettings* settings, IPDFExporterCallback* callback);
    // The same, writing into output (not owned), which its maker commits
    // after Close or discards.
    CPDFExporter(KV::CReplacingFile& output, int pageTotal, const CPdfFormDescription* formDescription,
        const CPdfExportSettings* settings, IPDFExporterCallback* callback);
    virtual ~CPDFExporter();
    CPDFExporter(const CPDFExporter&) = delete;
    CPDFExporter& operator=(const CPDFExporter&) = delete;

    // Adds the next page: image (not null) at its resolution, the same both
    // ways; layout may be null for a page of the image alone.
    void AddPage(Image::IImage* pageImage, ILayout* layout);
    // The same with the page's pictures made at the sizes the page needs
    // them (used during the call only).
    void AddPage(IPDFPagePictures& pictures, ILayout* layout);
    // Writes the whole file and puts it in the target's place. Once, after at
    // least one page.
    void Close();
    // The document information's title and creator (empty by default); set
    // before Close.
    void SetDocumentInfo(const KV::CUnicodeString& title, const KV::CUnicodeString& creator);

    IPDFExporterCallback* GetCallback() const { return callback; }
    int GetPagesAdded() const { return pagesAdded; }
    bool IsCompressText() const { return compressText; }

    // The XFA form model of an export with a form description: the pages
    // that have fields, in page order. Null without a form description.
    CXfaRoot* GetXfaRoot() const;

    // Page size in thousandths of a point: round(pixels × 72000 / resolution),
    // halves away from zero.
    static int PixelsToMilliPoints(int pixels, int resolution);

    // ----- Fonts (PDFExporterFonts.cpp)
    // The PDF font object that "/F" and the index name: made on the first
    // request with its descriptor, program, CIDSet and ToUnicode CMap, and
    // kept in the font storage for every page. For a composite font it is
    // the Type0 font, on every call; its descendant is its first child.
    CPDFFont* GetFont(int fontIndex);
    // The glyph font of a face (its name, weight and style count), made on
    // the first request and kept in the font storage; null when the face
    // has none (PDFGlyphFonts.h), asked once per face.
    CPDFGlyphFont* GetGlyphFont(const LOGFONTW& face);
    // The typing font of a face where fonts are not embedded (PDFGlyphFonts.h),
    // null when the face cannot be read; asked once per face.
    CPDFNamedTypingFont* GetNamedTypingFont(const LOGFONTW& face);
    // Whether the TrueType parser reads the font, and whether its CFF
    // program is CID-keyed; asked once per index, then kept.
    bool IsFontReadable(int fontIndex);
    bool IsCidKeyedFont(int fontIndex);
    CPDFFontRender* GetFontRender() const { return fontRender.get(); }
    // The code pages and CJK collections characters may go to, and the
    // characters of each (the font choice adds to them).
    KV::CArray<std::uint32_t>& GetCodePages() { return codePages; }
    KV::CArray<KV::CUnicodeSet>& GetCodePageChars() { return codePageChars; }
    const CPdfExportSettings& GetSettings() const { return *settings; }
    // The face a text stored in the face is written in: the face the page
    // draws it in (FaceToDraw), and for a face that is not installed the face
    // fontconfig draws it in, which Close names to the callback once.
    KV::CUnicodeString FaceToExport(const KV::CUnicodeString& stored, bool bold, bool italic);
    // The family kind (0 serif, 1 sans serif, 2 fixed pitch) of a face, by
    // the system font it stands for; standard fonts are chosen by it.
    int GetStandardFamilyKind(const KV::CUnicodeString& faceName, bool bold, bool italic);
    // The identifiers' cell texts laid out so far, for the pages still to come.
    CPDFCellTextLayouts& GetCellTextLayouts() { return cellTextLayouts; }

protected:
    // The interactive fields of a page (form description present): its XFA
    // page with the response buttons on the first and the last page, one
    // widget per XFA field in a subform named after the page, and the page's
    // annotation array; a page without fields gets neither (PDFExporterFields.cpp).
    // The page's adjuster lays out the buttons' captions.
    virtual void AddPageFields(CPDFPage* page, ILayout* layout, CPDFAdjuster& adjuster);

private:
    // Both public constructors: into output when it is given, else into a
    // new file of that name.
    CPDFExporter(KV::CReplacingFile* output, const KV::CUnicodeString& outputFileName, int pageTotal,
        const CPdfFormDescription* formDescription, const CPdfExportSettings* settings, IPDFExporterCallback* callback);
    void setUp();
    // A new file identifier: 32 hexadecimal digits.
    static std::string newFileId();
    // The form dictionary and the top subform, after the fonts.
    void addFormObjects();
    // Names in the widget's default appearance a font of the default
    // resources that has every character its face has (a text or list
    // field's face) or that the button's caption needs, where such a font can
    // be embedded; a viewer draws what is typed, and a caption anew, with it.
    // Otherwise the widget keeps Helvetica, which has Latin letters only.
    void setTypingFont(CPdfField& widget, CXfaField* field);
    // The resource name ("F" and its number) of the face's typing font when
    // it has every character of the text; empty when it has not or the face
    // cannot be embedded so.
    std::string typingFont(const KV::CUnicodeString& face, const KV::CUnicodeString& text);
    CPDFPage* addPageObjects(CPDFAdjuster& adjuster, ILayout* layout);
    // Fills the code pages by the font mode (and reads the standard fonts'
    // metrics with standard fonts).
    void PrepareFonts();
    // The font object of a system font by the kind of its program.
    CPDFFont* CreateSystemFont(int fontIndex, int embeddingMode);
    // Gives a ToUnicode CMap to every simple font that was handed codes of
    // its own after it was made; before the tree is numbered.
    void completeUnicodeMaps();
    // Fonts of one face embedded whole refer to one program, the first's.
    void shareWholePrograms();
    struct CFontKind {
        bool readable = false;
        bool cidKeyed = false;
    };
    CFontKind GetFontKind(int fontIndex);

    KV::CUnicodeString outputFileName;
    KV::CReplacingFile* output = nullptr; // instead of outputFileName
    KV::CUnicodeString documentTitle;
    KV::CUnicodeString documentCreator;
    int pageTotal;
    const CPdfExportSettings* settings;
    const CPdfFormDescription* formDescription;
    IPDFExporterCallback* callback;
    int pagesAdded = 0;
    bool compressText;
    int nextImageNumber = 1;
    bool closed = false;
    std::unique_ptr<CStdFontsArchive> standardFonts;
    // The fonts of the export; the font objects of the tree refer to them,
    // so they go after the tree.
    std::unique_ptr<CPDFFontRender> fontRender;
    KV::CArray<std::uint32_t> codePages;
    KV::CArray<KV::CUnicodeSet> codePageChars;
    KV::CMap<int, CFontKind> fontKinds;
    KV::CMap<int, CPDFFont*> fontObjects; // font index to the node "/F" names
    // The faces' glyph fonts (the tree owns them), null for a face without one.
    std::map<std::tuple<std::u16string, LONG, bool>, CPDFGlyphFont*> glyphFonts;
    std::map<std::u16string, CPDFNamedTypingFont*> namedTypingFonts;
    std::unique_ptr<CFontRender> familyProbe; // system fonts asked for their family
    KV::CMap<KV::CUnicodeString, int> families;
    // The faces not installed that were written in their stand-ins, in the
    // order met, and each face's stand-in by weight and slant.
    std::vector<std::pair<KV::CUnicodeString, KV::CUnicodeString>> facesStoodIn;
    std::map<std::tuple<std::u16string, bool, bool>, KV::CUnicodeString> standIns;
    CPDFCellTextLayouts cellTextLayouts;
    // The files of the export; declared before the tree, whose nodes write
    // through the writer's archive, so that the tree goes first.
    std::unique_ptr<CPDFFileWriter> writer;
    std::unique_ptr<CPDFFileBegin> root;
    // The form objects of an interactive export (the tree owns the node).
    CPdfPagesFields* pagesFields = nullptr;
    CPdfIntForm* intForm = nullptr;
    KV::CPtr<CXfaRoot> xfaRoot;
};
