#pragma once
// The XML form description (XVM) writer: turns the open, published form into
// one XML document for the data-capture system - the pages with their
// pictures, every block with its geometry and properties, the data model as
// an embedded XML Schema and the rule definitions.
//
// WriteFile:
//   1. refuses an unpublished form (ERR_VM_CAN_NOT_EXPORT_UNPUBLISHED_FORM_TO_XVM);
//   2. brings every field's occurrence bounds up to date inside an undo group
//      (RefreshFieldOccurrences), so the schema says how often each field
//      occurs in a filled form;
//   3. has the picture source save every page's picture into a file of a
//      temporary folder
//      (TIFF in the format the first page's colour type chooses, or EMF), with
//      the shell's black-and-white save format lent in the process for the
//      time (the stored setting is not written);
//   4. prints the document as UTF-8 text into the file while it is made,
//      the pages and their blocks straight, without elements;
//   5. takes the refreshed occurrences back.
//
// The target is replaced only by a complete file: the text goes to a
// temporary file in the target's folder, which is then renamed over the
// target. Whatever fails, the model's occurrences, the undo stack and the
// borrowed save format are as they were, the old target is untouched and no
// temporary file remains. EMF side copies ("CreateEMFFileAlongWithXVMFile")
// go beside the target file.
//
// The writer keeps no state between calls; it runs on the user-interface
// thread.
#include "FormFile/Xvm/XvmPictures.h"
#include "Shared/ProgressIndicator.h"
#include "Shared/XmlElement.h"

#include "kv/Array.h"
#include "kv/String.h"

#include <memory>

class CDocModelNode;
class CDocumentModel;
class CFormFile;
class CFormLayout;
class CShellBlock;
class IRuleDef;

class CXVMWriter {
public:
    // Neither may be null (an internal error); the source draws the pages.
    CXVMWriter(CFormFile* form, IXvmPictureSource* pictureSource = GetXvmPictureSource());

    // Writes the whole file. Failures are exceptions of the foundation library.
    void WriteFile(const KV::CUnicodeString& path, IProgressIndicator* indicator);

    // The published check of the export command: the form has an identifier and
    // so has every page.
    static void CheckPublished(const CFormFile* form);

    // Sets the occurrence bounds of the node's children from the pages of their
    // blocks (recursively); a table whose columns all occur alike becomes a
    // repeated row of single columns. Each change records its undo event.
    void RefreshFieldOccurrences(CDocModelNode* node);

    // The builders and printers, one to one with the format. The schema is
    // printed straight into out.
    void WriteSchemaElement(CXmlStreamWriter& out, CDocumentModel* model);
    void WriteFieldSchemaElement(CXmlStreamWriter& out, CDocModelNode* node);
    std::unique_ptr<CXmlElement> BuildRuleDefsElement();
    // The FormItem element as a printed stand-in (CXmlElement::NewPrinted)
    // with the bytes that WriteFile writes for the block.
    std::unique_ptr<CXmlElement> BuildFormItemElement(CShellBlock* block, int resolution);

private:
    // Steps 3 to 5 of WriteFile: the pictures, then the document printed
    // into out while it is built, one page at a time.
    void WriteXvm(CXmlStreamWriter& out, IProgressIndicator* indicator);
    void CreateTempFileNames();
    // The save format of the page pictures, by the first page's colour type.
    int SelectXvmPictureFormat(const CFormLayout* firstPage) const;
    // In the black-and-white save format lent for the time.
    void WritePagePictures();
    // The root's start, and the Form's with the schema and the rule
    // definitions, left open for the pages.
    std::unique_ptr<CXmlElement> BuildXvmRoot();
    void WriteFormElementStart(CXmlStreamWriter& out);
    void WritePageElements(CXmlStreamWriter& out, IProgressIndicator* indicator);
    // A page and its blocks are printed straight into out, without elements.
    void WritePageElement(
        CXmlStreamWriter& out, CFormLayout* page, int index, CProgressIndicatorHolder* progress, int share);
    void WriteFormItemElement(CXmlStreamWriter& out, CShellBlock* block, int resolution);
    void DeleteTempFiles();

    CFormFile* form;
    IXvmPictureSource* pictureSource;
    // One picture file per page in a temporary folder, while WriteXvm runs.
    KV::CArray<KV::CUnicodeString> pictureFiles;
    KV::CUnicodeString pictureFolder;
    // The folder of the target, for the EMF side copies.
    KV::CUnicodeString targetFolder;
    // "XVMImageFormat" as this call read it.
    bool emfPictures = false;
};
