// The document objects: root, storages, catalog, page tree, pages, resources.
#include "PDFDocument.h"

#include "kv/Errors.h"

#include <string>

namespace {

// Counts the decimal digits of n by dividing by ten until one digit is left: 9 gives 1, 10 gives
// 2, 1234 gives 4. Zero still counts as one digit, because digits starts at 1.
int decimalDigits(int n)
{
    int digits = 1;
    for (; n >= 10; n /= 10) {
        ++digits;
    }
    return digits;
}

// The kind is tested first, so the key is asked of storages alone. The short-circuit matters to
// callers that walk mixed siblings, such as the root's children.
bool isStorage(const CPDFData* node, int key)
{
    return node->GetKind() == PNK_Storage && node->GetStorageKey() == key;
}

} // namespace

// ----- CPDFFileBegin ----------------------------------------------------------

CPDFFileBegin::CPDFFileBegin(KV::CArchive* archive, int minorVersion)
    : CPDFData(archive), minorVersion(minorVersion)
{
}

// Hands out numbers in two runs. The first goes from the page storage up to the hint table, the
// second covers the linearization dictionary, the children ahead of the page storage and the hint
// stream. Both runs share counter, so the second continues where the first ended. Write needs the
// results and must come later.
void CPDFFileBegin::Number(int& counter)
{
    CPDFData* firstStorage = GetFirstChild();
    while (firstStorage != nullptr && !isStorage(firstStorage, PSK_Pages)) {
        firstStorage = firstStorage->GetNextSibling();
    }
    // The page storage divides the two runs, so it has to exist even when the document has one
    // page and the storage is empty.
    KV_ASSERT(firstStorage != nullptr);
    // Stopping at the hint table keeps it and the linearization dictionary behind it out of this
    // run; both get their numbers below.
    for (CPDFData* child = firstStorage; child != nullptr && child->GetKind() != PNK_HintTable;
         child = child->GetNextSibling()) {
        child->Number(counter);
    }
    // Taken before the dictionary is numbered, so that the difference at the end counts the
    // dictionary and the hint stream too. If counter goes from 12 to 20, the first-page section
    // has 8 objects.
    const int remembered = counter;
    CPDFData* last = GetLastChild();
    KV_ASSERT(last != nullptr && last->GetKind() == PNK_LinearParams);
    last->Number(counter);
    // The first page before the fonts and form objects that stand ahead of it:
    // readers take the shared objects of the first page (the fonts every page
    // lists) to run on from the first page's objects without a gap, and warn of
    // a hint table that lists them otherwise.
    CPDFData* firstPage = nullptr;
    // The search ends at the page storage, because the pages inside it were numbered in the first
    // run.
    for (CPDFData* child = GetFirstChild(); child != firstStorage; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Page) {
            firstPage = child;
            break;
        }
    }
    // The first page is numbered as soon as the page tree has been, and is passed over when the
    // loop reaches its own place. Numbering it again there would give it a second number.
    for (CPDFData* child = GetFirstChild(); child != firstStorage; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Pages && firstPage != nullptr) {
            child->Number(counter);
            firstPage->Number(counter);
        } else if (child != firstPage) {
            child->Number(counter);
        }
    }
    // Catches a tree with a first page but no page tree: the loop above would then have skipped
    // the page and left it without a number.
    KV_ASSERT(firstPage == nullptr || firstPage->GetObjectNumber() != 0);
    CPDFData* hint = last->GetPrevSibling();
    KV_ASSERT(hint != nullptr && hint->GetKind() == PNK_HintTable);
    hint->Number(counter);
    firstPageObjectCount = counter - remembered;
}

// Writes the children in tree order, which differs from number order: the catalog comes early in
// the file although its number is higher than those of the later pages. Number must have run,
// since the reserved room depends on the object count and on the hint stream's number.
void CPDFFileBegin::Write(KV::CFile* source, int& offset)
{
    CPDFData* last = GetLastChild();
    KV_ASSERT(last != nullptr && last->GetKind() == PNK_LinearParams);
    CPDFData* hint = last->GetPrevSibling();
    KV_ASSERT(hint != nullptr && hint->GetKind() == PNK_HintTable);

    WriteText("%PDF-1.");
    WriteInt(minorVersion);
    // A comment of four bytes above 127 tells transfer programs the file is binary.
    WriteText("\r%\xE2\xE3\xCF\xD3\r\n");
    // Seven bytes of "%PDF-1.", one version digit, then 2 + 4 + 2 bytes make 16. A minor version
    // of two digits would break this.
    KV_ASSERT(writtenBytes == 16);
    startOffset = offset;
    offset += writtenBytes;

    // Room for the linearization dictionary and the first-page section, which
    // the writer fills at the end; it does not count in the root's bytes.
    const int room = 263 + 20 * firstPageObjectCount + 5 * decimalDigits(hint->GetObjectNumber()) - 16 + fileIdRoom;
    // For example, 12 first-page objects, a hint stream numbered 57 and no file ID give 263 + 240
    // + 10 - 16 = 497 blanks.
    const std::string blanks(static_cast<std::size_t>(room), ' ');
    // The blanks go straight to the archive, so offset has to be advanced by hand; without that,
    // the positions of all following objects would be short by room.
    archive->Write(blanks.data(), room);
    offset += room;

    // The hint stream is still written here. The loop stops before the linearization dictionary,
    // whose place is in the blanks above.
    for (CPDFData* child = GetFirstChild(); child != last; child = child->GetNextSibling()) {
        child->Write(source, offset);
    }
}

// ----- CPDFDataStorage --------------------------------------------------------

CPDFDataStorage::CPDFDataStorage(KV::CArchive* archive, int key) : CPDFData(archive), key(key) {}

void CPDFDataStorage::Number(int& counter)
{
    // A storage has no object in the file, so its own number stays 0 while it passes counter on to
    // its children.
    KV_ASSERT(objectNumber == 0);
    // The fonts that the form's appearances draw with as well are the
    // document's objects, not the first page's: they take their numbers after
    // the others, so that the first page's fonts run on from its own objects
    // without a gap, as readers of the hint tables walk them.
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        // Two passes with opposite tests give each child exactly one number. Children A, B and C
        // with B at document level are numbered A, C, B.
        if (!child->IsDocumentLevel()) {
            child->Number(counter);
        }
    }
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->IsDocumentLevel()) {
            child->Number(counter);
        }
    }
}

void CPDFDataStorage::Write(KV::CFile* source, int& offset)
{
    WriteChildren(source, offset);
}

// ----- CPDFCatalog ------------------------------------------------------------

void CPDFCatalog::Number(int& counter)
{
    // The catalog numbers just itself, so a child placed under it would never get a number.
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

// Finds the page tree and the form among its siblings, which is why its parent must be the root.
// The references are object numbers, so the whole tree has to be numbered before this runs.
void CPDFCatalog::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren());
    CPDFData* root = GetParent();
    KV_ASSERT(root != nullptr && root->GetKind() == PNK_FileBegin);
    BeginObject();
    WriteText("<<\r");
    WriteType();
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Pages) {
            WriteText("/Pages ");
            WriteReference(child->GetObjectNumber());
            WriteByte('\r');
        } else if (child->GetKind() == PNK_IntForm) {
            WriteText("/AcroForm ");
            WriteReference(child->GetObjectNumber());
            WriteByte('\r');
        }
    }
    if (metadata != nullptr) {
        WriteText("/Metadata ");
        WriteReference(metadata->GetObjectNumber());
        WriteByte('\r');
    }
    // /OutputIntents takes an array even for a single intent, hence the brackets.
    if (outputIntent != nullptr) {
        WriteText("/OutputIntents [ ");
        WriteReference(outputIntent->GetObjectNumber());
        WriteText("]\r");
    }
    WriteText(">>\r");
    EndObject(offset);
}

// ----- CPDFPages --------------------------------------------------------------

void CPDFPages::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

// Writes a flat page tree: the first page is a child of the root, the others sit in the page
// storage, and both go into one /Kids array. Their order in the tree is the order in which readers
// show the pages.
void CPDFPages::Write(KV::CFile*, int& offset)
{
    KV_ASSERT(!HasChildren());
    CPDFData* root = GetParent();
    KV_ASSERT(root != nullptr && root->GetKind() == PNK_FileBegin);
    BeginObject();
    WriteText("<<\r");
    WriteType();
    WriteText("/Kids [");
    int count = 0;
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Page) {
            WriteByte(' ');
            WriteReference(child->GetObjectNumber());
            ++count;
        } else if (isStorage(child, PSK_Pages)) {
            for (CPDFData* page = child->GetFirstChild(); page != nullptr; page = page->GetNextSibling()) {
                KV_ASSERT(page->GetKind() == PNK_Page);
                WriteByte(' ');
                WriteReference(page->GetObjectNumber());
                ++count;
            }
        }
    }
    WriteText("] \r");
    // With no intermediate nodes, the number of kids is also the number of pages that /Count asks
    // for.
    WriteIntEntry("Count", count);
    WriteText(">>\r");
    EndObject(offset);
}

// ----- CPDFPage ---------------------------------------------------------------

CPDFPage::CPDFPage(KV::CArchive* archive, int pageIndex) : CPDFData(archive), pageIndex(pageIndex) {}

void CPDFPage::SetMediaBox(int left, int bottom, int right, int top)
{
    mediaBox[0] = left;
    mediaBox[1] = bottom;
    mediaBox[2] = right;
    mediaBox[3] = top;
}

// Numbers the page, then its children in order, then the images below the resources. A page with
// contents, resources and two images gives the images the last two numbers.
void CPDFPage::Number(int& counter)
{
    TakeNumber(counter);
    CPDFData* resources = nullptr;
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        switch (child->GetKind()) {
        case PNK_Contents:
        case PNK_Annots:
        case PNK_Storage:
            child->Number(counter);
            break;
        case PNK_Resources:
            child->Number(counter);
            resources = child;
            break;
        case PNK_Image:
            break;
        default:
            KV_INTERNAL_ERROR();
        }
    }
    // The images hang below the resources, so a page needs a resources child even when it has no
    // images.
    KV_ASSERT(resources != nullptr);
    for (CPDFData* image = resources->GetFirstChild(); image != nullptr; image = image->GetNextSibling()) {
        image->Number(counter);
    }
}

void CPDFPage::Write(KV::CFile* source, int& offset)
{
    CPDFData* root = GetRoot();
    BeginObject();
    WriteText("<<\r");
    WriteType();
    WriteText("/Parent ");
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Pages) {
            WriteReference(child->GetObjectNumber());
        }
    }
    WriteByte('\r');
    // Points with their fraction: dropping the remainder of value / 1000 cut up
    // to a point off the page.
    WriteText("/MediaBox ");
    // Dividing by 1000.0 keeps the fraction: 595276 becomes 595.276 points.
    WriteRealArray4({mediaBox[0] / 1000.0, mediaBox[1] / 1000.0, mediaBox[2] / 1000.0, mediaBox[3] / 1000.0});
    CPDFData* contents = nullptr;
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        switch (child->GetKind()) {
        case PNK_Resources:
            WriteText("/Resources ");
            WriteReference(child->GetObjectNumber());
            WriteByte('\r');
            break;
        case PNK_Annots:
            WriteText("/Annots ");
            WriteReference(child->GetObjectNumber());
            WriteByte('\r');
            break;
        case PNK_Contents:
            // Remembered so that /Contents follows the loop; a page without a content stream
            // simply has no such entry.
            contents = child;
            break;
        case PNK_Storage:
            break;
        default:
            KV_INTERNAL_ERROR();
        }
    }
    if (contents != nullptr) {
        WriteText("/Contents ");
        WriteReference(contents->GetObjectNumber());
        WriteText(" \r");
    }
    // The page's own thumbnail: counting thumbnails by page index pointed at
    // another page's image as soon as one page had none.
    if (thumbnail != nullptr) {
        // A number of 0 would mean that the thumbnail is not in the numbered tree, and the
        // reference would lead nowhere.
        KV_ASSERT(thumbnail->GetKind() == PNK_Image && thumbnail->GetObjectNumber() != 0);
        WriteText("/Thumb ");
        WriteReference(thumbnail->GetObjectNumber());
        WriteByte('\r');
    }
    WriteText(">>\r");
    EndObject(offset);

    // The children follow after EndObject because indirect objects cannot be nested in one
    // another. Resources do not write their images, so the page does it right behind them.
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Write(source, offset);
        if (child->GetKind() == PNK_Resources) {
            for (CPDFData* image = child->GetFirstChild(); image != nullptr; image = image->GetNextSibling()) {
                image->Write(source, offset);
            }
        }
    }
}

// ----- CPDFResources ----------------------------------------------------------

void CPDFResources::Number(int& counter)
{
    // Takes a number for itself alone; the images get theirs from CPDFPage::Number.
    TakeNumber(counter);
}

void CPDFResources::Write(KV::CFile*, int& offset)
{
    BeginObject();
    WriteText("<<\r");
    bool colour = false;
    bool other = false;
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        auto* image = dynamic_cast<IPDFImageObject*>(child);
        // The /XObject loop below uses the same cast without a check and relies on this one.
        KV_ASSERT(image != nullptr);
        (image->IsColorImage() ? colour : other) = true;
    }
    // A page with one colour and one grey image lists both /ImageC and /ImageB; without images
    // neither is written.
    WriteText("/ProcSet [ /PDF /Text");
    if (colour) {
        WriteText(" /ImageC");
    }
    if (other) {
        WriteText(" /ImageB");
    }
    WriteText(" ] \r");
    // Lists all fonts of the storage, whether the page uses them or not. Without a font storage
    // the /Font entry is left out.
    if (CPDFData* fonts = FindStorage(this, PSK_Fonts)) {
        WriteText("/Font <<");
        for (CPDFData* font = fonts->GetFirstChild(); font != nullptr; font = font->GetNextSibling()) {
            auto* fontObject = dynamic_cast<IPDFFontObject*>(font);
            KV_ASSERT(font->GetKind() == PNK_Font && fontObject != nullptr);
            // No separator is needed between entries, since the slash of the next name ends the
            // reference before it.
            WriteText("/F");
            WriteInt(fontObject->GetResourceNumber());
            WriteByte(' ');
            WriteReference(font->GetObjectNumber());
        }
        WriteText(">>\r");
    }
    if (HasChildren()) {
        WriteText("/XObject <<\r");
        for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            // The name must be the one the content stream draws with its Do operator, or the
            // picture cannot be found.
            const KV::CString name = dynamic_cast<IPDFImageObject*>(child)->GetResourceName();
            WriteByte('/');
            WriteBytes(name.Ptr(), name.Length());
            WriteByte(' ');
            WriteReference(child->GetObjectNumber());
        }
        WriteText(">>\r");
    }
    WriteText(">>\r");
    EndObject(offset);
}
