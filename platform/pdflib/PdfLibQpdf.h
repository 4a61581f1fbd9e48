// The library over qpdf and lcms2 (PdfLib.h says what each operation does),
// inside the library's module; only the module's sources and the tests that
// derive from it to change what it is started with include this header.
#pragma once

#include "pdflib/PdfLib.h"

namespace PdfLib {

// Implements CPdfLibWrapper over qpdf and lcms2, so callers reach it through the base's virtual
// calls. Results come back mostly through reference parameters, while the int return carries the
// library's answer. Documents, pages, content, elements, fonts, profiles, transforms and streams
// all travel as THandle, so the compiler cannot catch one kind passed for another; Cos objects
// travel as CCosObj. A reader goes from Initialize to OpenDocument, AcquirePage and
// AcquirePageContent, then takes elements by index and gives back what it acquired. The state sits
// behind impl, with the fonts in an area of their own.
class CQpdfLibrary : public CPdfLibWrapper {
public:
    // Defined in a source file because a constructor that throws destroys the members already
    // built, and destroying impl needs the complete CImpl.
    CQpdfLibrary();
    // Must stay out of line: unique_ptr cannot delete the CImpl that is only declared here, so an
    // inline body would not compile.
    ~CQpdfLibrary() override;

    int Initialize(const char* const* resourceFolders, IMemoryCallback* memory) override;
    void Terminate() override;
    bool ShouldTerminate() override;
    const char* GetResourceFolder(int index) const override;
    int FixedToRatio(TFixed value, std::int64_t& numerator, std::int64_t& denominator) override;
    // The value itself is returned, so unlike FixedToRatio there is no answer code to tell of a
    // zero denominator.
    TFixed RatioToFixed(std::int64_t numerator, std::int64_t denominator) override;
    // A matrix with a zero determinant, such as one that scales x by 0, has no inverse, so the
    // answer has to be checked before inverse is used.
    int InvertMatrix(const CFixedMatrix& matrix, CFixedMatrix& inverse) override;
    int TransformRect(const CFixedRect& rect, const CFixedMatrix& matrix, CFixedRect& result) override;
    int OpenDocument(
        const char* path, IPasswordCallback* callback, const char* scratchName, THandle& document) override;
    int CloseDocument(THandle document) override;
    int GetCosDocument(THandle document, THandle& cosDocument) override;
    int GetPageCount(THandle document, int& count) override;
    int GetDocumentInfo(THandle document, const char* key, char* buffer, int& size) override;
    int TextStringToUnicode(const char* text, int length, char16_t* buffer, int& count) override;
    int AcquirePage(THandle document, int index, THandle& page) override;
    int ReleasePage(THandle page) override;
    int GetPageCosObject(THandle page, CCosObj& object) override;
    int GetPageBox1(THandle page, CFixedRect& box) override;
    int GetPageBox2(THandle page, CFixedRect& box) override;
    int GetPageBox3(THandle page, CFixedRect& box) override;
    int GetPageMatrix(THandle page, CFixedMatrix& matrix) override;
    // The picture code starts from this matrix's space: points, y downwards, the shown page's top
    // left corner at the origin. A page shown 612 by 792 points thus has its bottom right corner
    // at (612, 792).
    int GetPageMatrixAlt(THandle page, CFixedMatrix& matrix) override;
    int AcquirePageContent(THandle page, THandle& content) override;
    // Takes the page, not the content handle that AcquirePageContent gave; passing the content
    // compiles just as well.
    int ReleasePageContent(THandle page) override;
    int AcquireElement(THandle handle) override;
    int ReleaseElement(THandle handle) override;
    int GetElementType(THandle element, int& type) override;
    int GetElementBBox(THandle element, CFixedRect& box) override;
    int GetElementMatrix(THandle element, CFixedMatrix& matrix) override;
    int GetElementGraphicsState(THandle path, CGraphicsState& state) override;
    int GetContentElementCount(THandle content, int& count) override;
    int GetContentElement(THandle content, int index, THandle& element) override;
    int GetContentAttributes(THandle content, CContentAttributes& attributes) override;
    int GetPathPaintOp(THandle path, int& paintOp) override;
    int GetPathData(THandle path, std::int32_t* buffer, int& count) override;
    int GetImageAttributes(THandle image, CImageAttributes& attributes) override;
    int GetImageColorSpace(THandle image, THandle& colorSpace) override;
    int GetLinkedImage(THandle image, THandle& linked) override;
    int IsImageCosObject(THandle image, bool& isObject) override;
    int GetImageCosObject(THandle image, CCosObj& object) override;
    int GetFormCosObject(THandle form, CCosObj& object) override;
    // Content acquired from a form or a container has no release call of its own in this class,
    // unlike page content.
    int AcquireFormContent(THandle form, THandle& content) override;
    int GetPlaceTag(THandle place, const char*& tag) override;
    int GetPlaceDictionary(THandle place, CMarkedDictionary& dictionary) override;
    int GetContainerTag(THandle container, const char*& tag) override;
    int GetContainerDictionary(THandle container, CMarkedDictionary& dictionary) override;
    int AcquireContainerContent(THandle container, THandle& content) override;
    int GetContainerStructElement(THandle container, CCosObj owner, CCosObj& element) override;
    int GetColorSpaceFamily(THandle colorSpace, int& family) override;
    int GetColorSpaceComponentCount(THandle colorSpace, int& count) override;
    int GetColorSpaceCosObject(THandle colorSpace, CCosObj& object) override;
    // The return is the count itself and must not be compared with PDFLIB_OK like the other int
    // results.
    int GetHeldElementCount() const override;
    int OpenColorProfile(const void* data, int size, THandle& profile) override;
    int CreateCalGrayProfile(const CCalGrayRecord& record, THandle& profile) override;
    int CreateCalRgbProfile(const CCalRgbRecord& record, THandle& profile) override;
    int CreateLabProfile(const CLabRecord& record, THandle& profile) override;
    int CreateOutputProfile(THandle& profile) override;
    int GetProfileColorSpace(THandle profile, int& space) override;
    int CloseProfile(THandle profile) override;
    int CreateColorTransform(THandle source, THandle destination, THandle& transform) override;
    // Takes no profiles from the caller, unlike CreateColorTransform; its transform goes to the
    // same TransformColor and ReleaseColorTransform.
    int CreateDeviceCmykTransform(THandle& transform) override;
    // No length is passed, so the caller must supply as many bytes as the transform's source
    // colour and the mode call for.
    int TransformColor(THandle transform, const std::uint8_t* bytes, int mode, std::int32_t& color) override;
    int ReleaseColorTransform(THandle transform) override;
    int GetDocumentNameTree(THandle document, const char* treeName, CNameTree& tree) override;
    int GetDocumentId(THandle document, int element, char* buffer, int& size) override;
    // The first picture loads the poppler module, so this can fail with PDFLIB_CANNOT_INIT in a
    // library that otherwise works.
    int RenderPage(THandle page, const CRenderParams& params, std::uint8_t* buffer, int& size) override;
    int GetNameTreeOfDict(CCosObj dictionary, CNameTree& tree) override;
    // Keys are PDF strings and may contain zero bytes, hence the length. A missing key is told by
    // found, apart from the answer, so check both before using object.
    int LookupNameTree(CNameTree tree, const char* key, int keyLength, CCosObj& object, bool& found) override;
    int GetStructRootKidCount(CCosObj root, int& count) override;
    int GetStructRootKid(CCosObj root, int index, CCosObj& kid) override;
    int GetStructParentElement(CCosObj object, CCosObj& element) override;
    int GetStructElementKidCount(CCosObj element, int& count) override;
    // A kid in a PDF structure tree may be another element, marked content or an object reference;
    // read kind first, as it tells which of the other outputs apply.
    int GetStructElementKid(CCosObj element, int index, CCosObj& kid, CMarkedContentRecord& record,
        THandle& pageElement, int& kind) override;
    int GetStructElementDict(CCosObj element, CCosObj& dictionary) override;
    int GetCosDocumentRoot(THandle cosDocument, CCosObj& object) override;
    int GetCosDocumentInfo(THandle cosDocument, CCosObj& object) override;
    int GetCosObjectType(CCosObj object, int& type) override;
    // Only indirect objects have a number and a generation: the reference 12 0 R has number 12 and
    // generation 0. IsCosObjectIndirect tells the two sorts apart.
    int GetCosObjectNumber(CCosObj object, int& number) override;
    int GetCosObjectGeneration(CCosObj object, int& generation) override;
    int IsCosObjectIndirect(CCosObj object, bool& indirect) override;
    // Has to agree with CosObjectsEqual: equal objects need equal hashes, while equal hashes prove
    // nothing, since 32 bits can collide.
    int HashCosObject(CCosObj object, std::uint32_t& hash) override;
    int CosObjectsEqual(CCosObj a, CCosObj b, bool& equal) override;
    int EnumerateDictionary(CCosObj dictionary, TEnumDictCallback callback, void* record) override;
    int GetBoolValue(CCosObj object, bool& value) override;
    int GetIntValue(CCosObj object, int& value) override;
    int GetFixedValue(CCosObj object, TFixed& value) override;
    // Concerns only how the string was written: (AB) and <4142> hold the same two bytes.
    int IsHexString(CCosObj object, bool& hex) override;
    // Use length and not a terminator, since PDF strings may contain zero bytes.
    int GetStringBytes(CCosObj object, const char*& bytes, int& length) override;
    int GetNameText(CCosObj object, const char*& text) override;
    int GetDictValue(CCosObj object, const char* key, CCosObj& value) override;
    int GetArrayCount(CCosObj object, int& count) override;
    int GetArrayItem(CCosObj object, int index, CCosObj& item) override;
    int GetStreamDict(CCosObj object, CCosObj& dictionary) override;
    int GetStreamLength(CCosObj object, int& length) override;
    int OpenCosStream(CCosObj object, int mode, THandle& stream) override;
    int CloseStream(THandle stream) override;
    // Only the first read bytes of the buffer are valid, which may be fewer than count.
    int ReadStream(THandle stream, char* buffer, int count, int& read) override;
    int GetFontFromCosObject(CCosObj dictionary, THandle& font) override;
    int GetFontCosObject(THandle font, CCosObj& dictionary) override;
    int GetFontType(THandle font, const char*& type) override;
    int IsFontMultiByte(THandle font, bool& multiByte) override;
    int IsFontEmbedded(THandle font, bool& embedded) override;
    int GetFontAttributes(THandle font, CFontAttributes& attributes) override;
    // length counts bytes, not glyphs: three two-byte codes make a length of 6.
    int TranslateGlyphIdsToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer,
        int& size) override;
    int TranslateCodesToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer,
        int& size) override;
    int GetTextRunCount(THandle text, int& count) override;
    int GetTextRunBBox(THandle text, int selector, int index, CFixedRect& box) override;
    int GetTextRunMatrix(THandle text, int selector, int index, CFixedMatrix& matrix) override;
    int GetTextRunFont(THandle text, int run, THandle& font) override;
    int GetTextRunTextState(THandle text, int run, CTextState& state) override;
    int GetTextRunGraphicsState(THandle text, int run, CGraphicsState& state) override;
    // With GetTextRunCharCount this gives a run's range: first 5 and count 3 cover characters 5, 6
    // and 7. The calls that take charIndex name no run, so they count through the whole text
    // element.
    int GetTextRunFirstChar(THandle text, int run, int& first) override;
    int GetTextRunCharCount(THandle text, int run, int& count) override;
    int GetTextRunText(THandle text, int charIndex, std::uint8_t* buffer, int& size) override;
    int HasSpaceBefore(THandle text, int charIndex, bool& space) override;
    // has keeps an empty actual text, which is a valid replacement, apart from none at all.
    int GetActualText(THandle text, int charIndex, std::uint8_t* buffer, int& size, bool& has) override;
    int GetPageTextCount(THandle page, int& count) override;
    int GetPageText(THandle page, int index, THandle& text) override;
    int GetGlyphWidth(THandle font, const std::uint8_t* code, int length, std::int32_t& width) override;

    class CImpl;
    class CFontArea;

private:
    friend class CTextBuilder;
    // Gives a reference, so callers need not deal with the fonts pointer, which starts null.
    CFontArea& Fonts();
    bool IsFontHandle(THandle handle) const;
    // Forgets the fonts of a document (0: of every document).
    void DropFonts(std::uint32_t document);

    std::unique_ptr<CImpl> impl;
    // A raw pointer, so unlike impl it frees nothing when the library object is destroyed.
    CFontArea* fonts = nullptr;
};

} // namespace PdfLib
