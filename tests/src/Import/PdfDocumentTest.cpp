// The PDF model of the import: the reader's header test and open (temporary
// copies, passwords), the document holder, documents and pages, the object
// cache with the Cos object wrappers, streams, name trees and structure
// elements, and what remains when a document or the library goes first.
// Fixtures are made by the qpdf tool from hand-written sources.
#include "Import/CosObjects.h"
#include "Import/ObjectCache.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfReader.h"
#include "Import/PdfStreams.h"
#include "Import/PdfStructure.h"
#include "PdfTestFixtures.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;
using KV::CUnicodeString;

// The 5,000 bytes of the stream the tests decode (qpdf stores it compressed).
QByteArray BigStreamData()
{
    // Each round adds a nine-digit number and a space, ten bytes, so 500 rounds give exactly 5000.
    // For i = 1 the text is 000007919, for i = 13 it is 000002944 (102947 modulo 100003). The
    // values are the same on every run, and their leading zeros compress well, which the
    // stored-length check in the stream test relies on.
    QByteArray data;
    for (int i = 0; data.size() < 5000; ++i) {
        data += QByteArray::number(i * 7919 % 100003).rightJustified(9, '0') + ' ';
    }
    return data.left(5000);
}

// The text has no cross-reference table, so it becomes a regular file only after qpdf has rebuilt
// and rewritten it. The tests reach the objects through catalog keys, not through the numbers used
// here, because qpdf may number objects anew.
QByteArray DocumentSource()
{
    // The catalog doubles as a table of test values. Rect has its corners in swapped order, Short
    // lacks a fourth number, NotRect ends in a name, and NullParent has a StructParent key whose
    // value is null. A key added here changes the entry count that the Cos value test expects.
    QByteArray source = "%PDF-1.5\n"
                        "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests 10 0 R >> /StructTreeRoot 20 0 R"
                        " /Rect [10 20 0 5] /Short [1 2 3] /NotRect [1 2 3 /x] /Matrix [1 0 0 1 0.5 0.25]"
                        " /IntMatrix [1 2 3 4 5 6] /Big 9 0 R /Exact 11 0 R /Tagged 31 0 R /Untagged << /A 1 >>"
                        " /NullParent << /StructParent null >> >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [36 36 576 756] >>"
                        " endobj\n";
    // The Length entry must agree with the size of BigStreamData; change both together.
    source += "9 0 obj << /Length 5000 >> stream\n" + BigStreamData() + "\nendstream endobj\n";
    // 1024 bytes is the chunk size that the read-count check in the stream test depends on.
    source += "11 0 obj << /Length 1024 >> stream\n" + QByteArray(1024, 'x') + "\nendstream endobj\n";
    // The parent tree maps 0 to the Link element and 1 to the Document element. So the annotation
    // (StructParent 0) leads to Link, and the object behind Tagged (StructParent 1) leads to
    // Document. The P element holds two pieces of marked content in two spellings: the bare number
    // 0 and a dictionary with MCID 1. In Subject the octal escape 240 is the byte 0xA0.
    source += "10 0 obj << /Names [(intro) [3 0 R /Fit] (outro) [4 0 R /Fit]] >> endobj\n"
              "20 0 obj << /Type /StructTreeRoot /K 21 0 R /ParentTree 25 0 R >> endobj\n"
              "21 0 obj << /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R] >> endobj\n"
              "22 0 obj << /Type /StructElem /S /P /P 21 0 R /Pg 3 0 R /K [0 << /Type /MCR /Pg 3 0 R /MCID 1 >>] >>"
              " endobj\n"
              "23 0 obj << /Type /StructElem /S /Link /P 21 0 R /K << /Type /OBJR /Obj 30 0 R >> >> endobj\n"
              "25 0 obj << /Nums [0 23 0 R 1 21 0 R] >> endobj\n"
              "30 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 0 >> endobj\n"
              "31 0 obj << /StructParent 1 >> endobj\n"
              "40 0 obj << /Title <FEFF0046006F0072006D00E4> /Subject (Price \\240 5) >> endobj\n"
              "trailer << /Root 1 0 R /Info 40 0 R >>\n"
              "%%EOF\n";
    return source;
}

// The structure tree's element points back at its parent, the tree root.
const char CycleSource[] = "%PDF-1.5\n"
                           "1 0 obj << /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /Tagged 31 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                           "20 0 obj << /Type /StructTreeRoot /K 21 0 R /ParentTree 25 0 R >> endobj\n"
                           "21 0 obj << /Type /StructElem /S /Document /P 20 0 R /K 20 0 R >> endobj\n"
                           "25 0 obj << /Nums [0 21 0 R] >> endobj\n"
                           "31 0 obj << /StructParent 0 >> endobj\n"
                           "trailer << /Root 1 0 R >>\n"
                           "%%EOF\n";

// Makes the two PDF files on the first Get() and shares them among the tests. They lie in a
// temporary folder owned by the static object, so they stay until the program ends; tests must not
// change them.
class ModelFixtures {
public:
    static ModelFixtures& Get()
    {
        static ModelFixtures fixtures;
        return fixtures;
    }
    QString Document, Cycle;

private:
    ModelFixtures()
    {
        // The paths can be built here because dir, although declared last, is already constructed
        // when the constructor body starts.
        Document = dir.filePath(QStringLiteral("document.pdf"));
        Cycle = dir.filePath(QStringLiteral("cycle.pdf"));
        const QString source = dir.filePath(QStringLiteral("source.pdf"));
        WriteAll(source, DocumentSource());
        // With a static ID, qpdf writes the same file identifier on each run instead of one made
        // from the time and the file name.
        RunQpdf({QStringLiteral("--static-id"), source, Document});
        // The same source file is overwritten for the second document; what counts afterwards are
        // the two outputs.
        WriteAll(source, QByteArray(CycleSource));
        RunQpdf({QStringLiteral("--static-id"), source, Cycle});
    }
    QTemporaryDir dir;
};

// A page content as the page-content layer will make it: a holder of the
// content handle. It counts what it was given.
class CContentDouble : public IPDEContent, public CPDEObjectHolder {
public:
    // The context and handle go to the holder base; the owner is kept here so that a test can
    // compare it with the page's own Cos object.
    CContentDouble(IDocContext* context, THandle handle, CCosObj owner) : CPDEObjectHolder(context, handle), owner(owner)
    {
        ++made;
    }
    int GetCount() const override { return 0; }
    IPDEElement* GetAt(int) const override { return nullptr; }
    CPDEContentSummary GetSummary() override { return CPDEContentSummary{}; }
    CCosObj owner;
    // Counts constructions over the whole program run and is not set back between tests. A test
    // must note the value first and compare with that, not with an absolute number.
    static int made;
};
int CContentDouble::made = 0;

// The creator that SetUp gives to the object cache. The cache passes the owner first, the
// constructor takes it last.
CPtr<IPDEContent> MakeContentDouble(CCosObj owner, IDocContext* context, THandle content)
{
    return CPtr<IPDEContent>(new CContentDouble(context, content, owner));
}

// The object must be of type T: KV::CheckCast does the conversion, not an unchecked static_cast.
// The result refers to the same object as the argument.
template <class T>
CPtr<T> As(const CPtr<IPDFObject>& object)
{
    return CPtr<T>(KV::CheckCast<T>(object.Ptr()));
}

CPtr<IPDFDictObject> Dict(const CPtr<IPDFObject>& object)
{
    return As<IPDFDictObject>(object);
}

// The temporary folder of one test: private, checked empty at its end.
class CPrivateTempFolder {
public:
    CPrivateTempFolder()
    {
        const char* old = std::getenv("TMPDIR");
        // The old value is copied at once, because the pointer from getenv may become invalid when
        // setenv changes the variable below.
        saved = old != nullptr ? old : "";
        // Kept apart from the text, so that a TMPDIR that was set but empty can be told from one
        // that was not set.
        hadTmpDir = old != nullptr;
        // The outer temporary path must be read before TMPDIR is changed, since QDir::tempPath
        // looks at that variable. mkdtemp then replaces the six X characters inside the string
        // itself, which is why it gets the writable data().
        std::string pattern = QDir::tempPath().toStdString() + "/i62-XXXXXX";
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        ::setenv("TMPDIR", path.c_str(), 1);
    }
    ~CPrivateTempFolder()
    {
        // Restores the environment exactly: the old value if there was one, otherwise no variable
        // at all, so later tests see the usual temporary folder.
        if (hadTmpDir) {
            ::setenv("TMPDIR", saved.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        QDir(QString::fromStdString(path)).removeRecursively();
    }
    // Hidden files are included so that a leftover with a leading dot also shows. Subfolders are
    // not listed, which the named pipe check relies on.
    QStringList Files() const { return QDir(QString::fromStdString(path)).entryList(QDir::Files | QDir::Hidden); }
    std::string path;

private:
    std::string saved;
    bool hadTmpDir = false;
};

// Installed with SetPathRoundTrip, it says no to each path, so opening goes by way of a temporary
// copy even for a path with plain characters.
bool SurvivesNoRoundTrip(const CUnicodeString&)
{
    return false;
}

// Common frame of the tests that open documents. The creator and path hooks are static, so
// TearDown puts them back even after a failed ASSERT. It then demands empty caches, which works
// because the test body's local references are gone by that time; a reference kept in a static or
// global would make it fail.
class PdfDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fixtures::Get();
        // Making the files here, before the test body runs, keeps them out of the private folder
        // that some tests set as TMPDIR.
        ModelFixtures::Get();
        CObjectCache::SetContentCreator(&MakeContentDouble);
    }
    void TearDown() override
    {
        CPDFReaderImpl::SetPathRoundTrip(nullptr);
        CObjectCache::SetContentCreator(nullptr);
        CObjectCache& cache = CObjectCache::Get();
        // One sum is enough, since any count above zero spoils it. Page elements and text runs are
        // not in it; their own test checks those counts.
        EXPECT_EQ(cache.GetObjectCount() + cache.GetContentCount() + cache.GetStructElementCount()
                + cache.GetNameTreeCount(),
            0);
        // Read before Terminate, so that it shows whether the test's own objects gave back their
        // references to the library.
        EXPECT_EQ(CPdfLibClient::Get().GetRefCount(), 0);
        EXPECT_EQ(GetCurrentDocContext(), nullptr);
        CPdfLibClient::Get().Terminate();
    }
    // Opens with an empty password. The holder dies on return; the returned reference, made before
    // that, keeps the document open.
    static CPtr<IPDFDocument> OpenDocument(const QString& path)
    {
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(path), CUnicodeString()));
        return CPtr<IPDFDocument>(holder->GetDocument());
    }
};

// The table fixes these rules: the header may stand inside a line, as in xyz%PDF-1.4, but not
// behind a line that begins as a percent comment; the search goes on after the line end. A
// PostScript header counts only if a PDF- mark follows, and its version needs a digit before the
// point.
TEST(PdfReaderTest, HeaderTestFindsPdfHeadersInTheFirst1024Bytes)
{
    // The two padded cases mark the limit. With 1019 spaces the five characters %PDF- fill bytes
    // 1019 to 1023 and just fit into the first 1024; with 1020 spaces the hyphen falls on byte
    // 1024, outside. A bare %PDF without the hyphen is not enough.
    const struct {
        QByteArray bytes;
        bool isPdf;
    } cases[] = {
        {"%PDF-1.4\n1 0 obj", true},
        {"%!PS-Adobe-3.0\nPDF-1.3\n", true},
        {"%!PS-Adobe-3.0 PDF-1.3\n", true},
        {"%!PS-Adobe-3.0 EPSF-3.0\n%%Title: x\n", false},
        {"%!PS-Adobe-.0 PDF-1.3\n", false},
        {"xyz%PDF-1.4\n", true},
        {"some text\nmore text\n%PDF-1.7\n", true},
        {"% note %PDF-1.4\n", false},
        {"% note %PDF-1.4\r\n%PDF-1.4", true},
        {QByteArray(1020, ' ') + "%PDF-1.4", false},
        {QByteArray(1019, ' ') + "%PDF-1.4", true},
        {"", false},
        {"%PDF", false},
    };
    QTemporaryDir dir;
    // One reader serves all the cases, so an answer carried over from the file before would show
    // as a wrong result.
    CPDFReaderImpl reader;
    int index = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::number(index++));
        WriteAll(path, c.bytes);
        EXPECT_EQ(reader.IsPDFFile(Wide(path)), c.isPdf) << c.bytes.left(40).toStdString();
    }
    // A file that cannot be opened must raise an error; a plain false would look like a readable
    // file of another type.
    EXPECT_EQ(Outcome([&] { reader.IsPDFFile(Wide(dir.filePath(QStringLiteral("absent")))); }), "file exception 2");
    EXPECT_EQ(GetCurrentDocContext(), nullptr);
}

TEST_F(PdfDocumentTest, HolderOpensOnceWithItsPasswordAndFailsCleanly)
{
    Fixtures& f = Fixtures::Get();
    CPrivateTempFolder temp;
    // Not a PDF file: the library's error, and nothing left behind.
    EXPECT_EQ(Outcome([&] { CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(f.TextFile), u"")); }),
        "ERR_IMAGE_PDF_INVALID_PDF_FILE");
    // An empty user password opens with the importer's empty password.
    {
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(f.EncryptedEmpty), u""));
        IPDFDocument* document = holder->GetDocument();
        // The same pointer on the second call shows that the holder keeps one document and does
        // not open the file again.
        EXPECT_EQ(holder->GetDocument(), document);
        EXPECT_EQ(document->GetPageCount(), 2);
        EXPECT_EQ(document->GetFilePath(), Wide(f.EncryptedEmpty));
    }
    // A user password: the stored one opens it; with another the library's
    // retry is declined.
    {
        CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(f.EncryptedU), u"u"));
        EXPECT_EQ(holder->GetDocument()->GetPageCount(), 2);
        CUnicodeString answer;
        // The last argument decides: 0 gets the stored password, 1 gets a refusal. Without the
        // refusal the same password would simply be offered again after it had failed.
        EXPECT_TRUE(holder->GetPassword(answer, 0, 0));
        EXPECT_EQ(answer, CUnicodeString(u"u"));
        EXPECT_FALSE(holder->GetPassword(answer, 0, 1));
    }
    // A missing password must be told apart from a broken file, so the error differs from the one
    // for the text file above.
    EXPECT_EQ(Outcome([&] { CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(f.EncryptedU), u"")); }),
        "ERR_IMAGE_PDF_ENCRYPTED");
    // The reader sorts the errors into its four kinds.
    CPDFReaderImpl reader;
    // Written as try and catch because ErrorKind needs the exception object itself, which Outcome
    // turns into text.
    try {
        reader.Open(Wide(f.TextFile), nullptr);
        // Without this line the test would pass silently if the open succeeded.
        ADD_FAILURE() << "a text file opened";
    } catch (const KV::CCheckException& error) {
        EXPECT_EQ(reader.ErrorKind(error), 1);
    }
    // Each holder above was a temporary or ended with its block, so any file still here was left
    // behind by an open or a failed open.
    EXPECT_TRUE(temp.Files().isEmpty()) << temp.Files().join(u' ').toStdString();
}

TEST_F(PdfDocumentTest, CopiesAreCreatedPrivatelyAndDeletedWithTheirDocument)
{
    Fixtures& f = Fixtures::Get();
    CPrivateTempFolder temp;
    // A path that would not survive the trip to the library's narrow text.
    CPDFReaderImpl::SetPathRoundTrip(&SurvivesNoRoundTrip);
    CPDFReaderImpl reader;
    // The same file is opened twice at once, to show that each document gets a copy of its own and
    // that neither disturbs the other.
    CPtr<IPDFDocument> first = reader.Open(Wide(f.Plain), nullptr);
    CPtr<IPDFDocument> second = reader.Open(Wide(f.Plain), nullptr);
    const CUnicodeString copy1 = KV::CheckCast<CPDFDocumentImpl>(first.Ptr())->GetCopyPath();
    const CUnicodeString copy2 = KV::CheckCast<CPDFDocumentImpl>(second.Ptr())->GetCopyPath();
    // Stops the test here if no copy was made, since the file checks below all need the paths.
    ASSERT_FALSE(copy1.IsEmpty());
    EXPECT_NE(copy1, copy2);
    for (const CUnicodeString& copy : {copy1, copy2}) {
        const QFileInfo info(copy.ToQString());
        EXPECT_TRUE(info.exists());
        EXPECT_TRUE(info.fileName().startsWith(u"tmp") && info.fileName().endsWith(u".tmp"));
        struct stat status {};
        ASSERT_EQ(::stat(copy.ToUtf8().c_str(), &status), 0);
        // The mask removes the file type bits. 0600 means that only the owner can read and write
        // the copy, whatever the rights of the user's file are.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadAll(copy.ToQString()), ReadAll(f.Plain));
    }
    // The documents name the user's file, not the copy.
    EXPECT_EQ(first->GetFilePath(), Wide(f.Plain));
    // Reading still works although the reported path is not the file the library has open.
    EXPECT_EQ(first->GetPageCount(), 2);
    // Only the copies are left while the documents are open (the scratch
    // names are gone), and nothing after.
    EXPECT_EQ(temp.Files().size(), 2);
    // Only this document's copy may go; the second document still reads from its own.
    first = nullptr;
    EXPECT_FALSE(QFileInfo::exists(copy1.ToQString()));
    EXPECT_TRUE(QFileInfo::exists(copy2.ToQString()));
    second = nullptr;
    EXPECT_TRUE(temp.Files().isEmpty());
    // Through the holder: the copy lives as long as the last reference to the
    // document, whoever holds it.
    CPtr<CPDFDocumentHolder> holder(new CPDFDocumentHolder(Wide(f.Plain), u""));
    // The page is the only reference left after the holder goes. It keeps its document open and
    // with it the copy, which is why one file is still expected below.
    CPtr<IPDFPage> page = holder->GetDocument()->GetPage(0);
    holder = nullptr;
    EXPECT_EQ(temp.Files().size(), 1);
    page = nullptr;
    EXPECT_TRUE(temp.Files().isEmpty());
    // A copy the library refuses goes at once.
    EXPECT_EQ(Outcome([&] { reader.Open(Wide(f.TextFile), nullptr); }), "ERR_IMAGE_PDF_INVALID_PDF_FILE");
    EXPECT_TRUE(temp.Files().isEmpty());
    // A named pipe the library cannot read is not copied either (that would
    // wait for a writer): the file error, at once.
    CPDFReaderImpl::SetPathRoundTrip(nullptr);
    // This folder is itself made under the private TMPDIR. Files() lists no subfolders, so the
    // last check can still expect an empty list.
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(Outcome([&] { reader.Open(Wide(pipe), nullptr); }), "file exception 2");
    EXPECT_TRUE(temp.Files().isEmpty());
}

TEST_F(PdfDocumentTest, PagesAreCachedWhileTheirWrappersLive)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    auto* impl = KV::CheckCast<CPDFDocumentImpl>(document.Ptr());
    CPtr<IPDFPage> page = document->GetPage(0);
    CPtr<IPDFPage> again = document->GetPage(0);
    EXPECT_EQ(page.Ptr(), again.Ptr());
    // Two references, but one wrapper: the count is of wrappers, not of their users.
    EXPECT_EQ(impl->GetPageWrapperCount(), 1);
    // Only the number is kept, which does not hold the page, so it can be compared after the
    // wrapper is gone.
    const THandle handle = KV::CheckCast<CPDFPageImpl>(page.Ptr())->GetHandle();
    // One acquisition outstanding: once the wrapper goes, the library gives
    // the page a new handle.
    page = nullptr;
    // Both references must go, because either one alone would keep the wrapper and its handle.
    again = nullptr;
    EXPECT_EQ(impl->GetPageWrapperCount(), 0);
    CPtr<IPDFPage> renewed = document->GetPage(0);
    EXPECT_NE(KV::CheckCast<CPDFPageImpl>(renewed.Ptr())->GetHandle(), handle);
    EXPECT_EQ(renewed->GetDocument(), document.Ptr());
    // The content: cached while it lives, and the page's own hold on it is
    // given back each time.
    const int made = CContentDouble::made;
    // The first call makes the content, the second must find it in the cache; so the counter rises
    // by one, not by two.
    CPtr<IPDEContent> content = renewed->GetContent();
    EXPECT_EQ(renewed->GetContent().Ptr(), content.Ptr());
    EXPECT_EQ(CContentDouble::made, made + 1);
    auto* holder = KV::CheckCast<CContentDouble>(content.Ptr());
    const THandle contentHandle = holder->GetHandle();
    // The creator must be given the page's own Cos object as owner. The comparison is by index,
    // the identity of an object in the library.
    EXPECT_EQ(holder->owner.Index, GetCosObj(renewed->GetPageObject().Ptr()).Index);
    content = nullptr;
    // A new handle shows that dropping the content really released it in the library. Had a hold
    // remained, the old handle would have come back.
    EXPECT_NE(KV::CheckCast<CContentDouble>(renewed->GetContent().Ptr())->GetHandle(), contentHandle);
    EXPECT_EQ(renewed->GetObjNum(), renewed->GetPageObject()->GetObjNum());
    // The document has pages 0 and 1, so 2 is the first index out of range. It must be refused
    // with a checked error, not answered with a null page.
    EXPECT_EQ(Outcome([&] { document->GetPage(2); }), "internal");
}

TEST_F(PdfDocumentTest, PageBoxesAndConvertersMapToDots)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    CPtr<IPDFPage> letter = document->GetPage(0);
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas
    // into several macro arguments.
    EXPECT_EQ(letter->GetBox1(), (CRationalRect{0, 0, 612, 792}));
    CPtr<IPDFPage> cropped = document->GetPage(1);
    EXPECT_EQ(cropped->GetBox2(), (CRationalRect{36, 36, 576, 756}));
    // This page has a media box and a crop box and nothing more; the third box falls back to the
    // crop box, not to the larger media box.
    EXPECT_EQ(cropped->GetBox3(), (CRationalRect{36, 36, 576, 756}));
    // Letter at 300 dpi: the media box's corners become the page's corners in
    // dots, y downwards.
    CPtr<IPDFCoordsConverter> dots = letter->CreateCoordsConverter(true, CPDFPageImpl::ResolutionScale(300, 1));
    EXPECT_EQ(dots->TransformPoint(0, 792), KV::CPoint(0, 0));
    // The scale is 300 / 72, so 612 units become 2550 dots and 792 become 3300. With y turned
    // over, the bottom right corner of the page lands at the largest x and y.
    EXPECT_EQ(dots->TransformPoint(612, 0), KV::CPoint(2550, 3300));
    KV::CRect rect;
    EXPECT_EQ(letter->GetRenderRect(rect, 300, 1), KV::CRect(0, 0, 2550, 3300));
    // PDF units are 1/72 inch, so at 72 dpi one unit is one dot and the scale changes nothing; 144
    // dpi doubles both axes.
    EXPECT_EQ(CPDFPageImpl::ResolutionScale(72, 1), CRationalMatrix::Identity());
    EXPECT_EQ(CPDFPageImpl::ResolutionScale(144, 1), (CRationalMatrix{2, 0, 0, 2, 0, 0}));
    CPtr<IPDFCoordsConverter> unflipped = letter->CreateCoordsConverter(false, CPDFPageImpl::ResolutionScale(144, 1));
    // Without the flip both coordinates are just doubled. With it, y = 50 would become (792 - 50)
    // * 2 = 1484.
    EXPECT_EQ(unflipped->TransformPoint(100, 50), KV::CPoint(200, 100));
}

TEST_F(PdfDocumentTest, CosWrappersAreOnePerObjectWhileTheyLive)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    CPtr<IPDFDictObject> catalog = document->GetCatalog();
    CObjectCache& cache = CObjectCache::Get();
    CPtr<IPDFObject> rect = catalog->Get("Rect");
    EXPECT_EQ(catalog->Get("Rect").Ptr(), rect.Ptr());
    EXPECT_EQ(document->GetCatalog().Ptr(), catalog.Ptr());
    // Another context asking for it gets the wrapper with its first context.
    CPtr<CFakeDocContext> other(new CFakeDocContext(u"/other.pdf"));
    // The cache finds an object by its Cos object alone. A wrapper per context would break the
    // rule of one wrapper per object.
    EXPECT_EQ(cache.GetObject(other.Ptr(), GetCosObj(rect.Ptr())).Ptr(), rect.Ptr());
    // The cast picks the document's IDocContext base, so that both sides of the comparison have
    // the same pointer type.
    EXPECT_EQ(KV::CheckCast<CCosObjectWrapper>(rect.Ptr())->GetContext(),
        static_cast<IDocContext*>(KV::CheckCast<CPDFDocumentImpl>(document.Ptr())));
    // Taken while the Rect wrapper is alive; the count must fall by one when it goes and return to
    // this value when it is made again.
    const int before = cache.GetObjectCount();
    const CCosObj object = GetCosObj(rect.Ptr());
    const void* old = rect.Ptr();
    rect = nullptr;
    EXPECT_EQ(cache.GetObjectCount(), before - 1);
    CPtr<IPDFObject> renewed = catalog->Get("Rect");
    EXPECT_EQ(cache.GetObjectCount(), before);
    // Compared by index, because a new wrapper may by chance get the memory address of the old
    // one, so addresses prove nothing here.
    EXPECT_EQ(GetCosObj(renewed.Ptr()).Index, object.Index);
    (void)old;
    // A missing key is a null object, never a null pointer.
    CPtr<IPDFObject> missing = catalog->Get("NoSuchKey");
    // Stops the test before the pointer is used, should it be null after all.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->GetType(), CosNull);
    EXPECT_GT(catalog->GetObjNum(), 0);
    EXPECT_TRUE(catalog->IsIndirect());
    // Untagged is written directly inside the catalog, and a direct object has no number of its
    // own, so 0 is expected.
    EXPECT_EQ(catalog->Get("Untagged")->GetObjNum(), 0);
}

TEST_F(PdfDocumentTest, CosValuesRectsMatricesTextsAndEntries)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    CPtr<IPDFDictObject> catalog = document->GetCatalog();
    // The odd starting values make it visible whether GetRect wrote to its argument.
    CRationalRect rect{7, 7, 7, 7};
    EXPECT_TRUE(As<IPDFArrayObject>(catalog->Get("Rect"))->GetRect(rect));
    // The array is 10 20 0 5. The corners are put in order, the smaller x and y first, which gives
    // 0 5 10 20.
    EXPECT_EQ(rect, (CRationalRect{0, 5, 10, 20}));
    for (const char* bad : {"Short", "NotRect"}) {
        CRationalRect untouched{7, 7, 7, 7};
        EXPECT_FALSE(As<IPDFArrayObject>(catalog->Get(bad))->GetRect(untouched)) << bad;
        // A refused array must leave the caller's value alone, even where the first three numbers
        // were good and only the fourth was a name.
        EXPECT_EQ(untouched, (CRationalRect{7, 7, 7, 7}));
    }
    CRationalMatrix matrix;
    EXPECT_TRUE(As<IPDFArrayObject>(catalog->Get("Matrix"))->GetMatrix(matrix));
    // The reals 0.5 and 0.25 must arrive as the exact fractions 1/2 and 1/4, since the matrix
    // holds rational numbers.
    EXPECT_EQ(matrix, (CRationalMatrix{1, 0, 0, 1, rational64(1, 2), rational64(1, 4)}));
    EXPECT_TRUE(As<IPDFArrayObject>(catalog->Get("IntMatrix"))->GetMatrix(matrix));
    EXPECT_EQ(matrix, (CRationalMatrix{1, 2, 3, 4, 5, 6}));
    // Four numbers make a rectangle but not a matrix, which needs six.
    EXPECT_FALSE(As<IPDFArrayObject>(catalog->Get("Rect"))->GetMatrix(matrix));
    // Texts: UTF-16BE with its mark, and PDFDocEncoding (0xA0 is the euro sign).
    CPtr<IPDFDictObject> info = document->GetInfoDictionary();
    EXPECT_EQ(As<IPDFStringObject>(info->Get("Title"))->GetText(), CUnicodeString(u"Formä"));
    EXPECT_EQ(As<IPDFStringObject>(info->Get("Subject"))->GetText(), CUnicodeString(u"Price \u20AC 5"));
    EXPECT_EQ(document->GetInfo("Title"), CUnicodeString(u"Formä"));
    // The information dictionary has no Keywords entry; the answer is an empty text, not an error.
    EXPECT_EQ(document->GetInfo("Keywords"), CUnicodeString());
    CByteArray bytes;
    As<IPDFStringObject>(info->Get("Subject"))->GetBytes(bytes);
    // Five letters, a space, the byte 0xA0, a space and the digit make nine bytes, with 0xA0 at
    // index 6. GetBytes must hand it over undecoded, where GetText gives the euro sign.
    ASSERT_EQ(bytes.Size(), 9);
    EXPECT_EQ(bytes[6], 0xA0);
    // Entries: every key, added to what the map holds, replacing one key.
    KV::CMap<KV::CString, CPtr<IPDFObject>> entries;
    // One wrapper is put under a key that the catalog has and under one it lacks, to tell
    // replacing from keeping.
    CPtr<IPDFObject> stale = catalog->Get("Rect");
    entries.Add("Pages", stale);
    entries.Add("Extra", stale);
    catalog->GetEntries(entries);
    // The catalog's fourteen keys and Extra. Pages was there before and is replaced, so it does
    // not count twice.
    EXPECT_EQ(entries.GetCount(), 15);
    EXPECT_EQ(entries.Get("Pages")->GetType(), CosDictionary);
    EXPECT_EQ(entries.Get("Extra").Ptr(), stale.Ptr());
    // stale is still alive, so the cache must give this same Rect wrapper to GetEntries as well.
    EXPECT_EQ(entries.Get("Rect").Ptr(), stale.Ptr());
    EXPECT_EQ(As<IPDFNameObject>(Dict(entries.Get("Pages"))->Get("Type"))->GetName(), KV::CString("Pages"));
}

TEST_F(PdfDocumentTest, StreamsReadWholeAndNameTreesLookUp)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    CPtr<IPDFDictObject> catalog = document->GetCatalog();
    CPtr<IPDFStreamObject> big = As<IPDFStreamObject>(catalog->Get("Big"));
    EXPECT_EQ(As<IPDFNameObject>(big->GetDict()->Get("Filter"))->GetName(), KV::CString("FlateDecode"));
    // GetLength tells the stored, compressed size, not the 5000 bytes that come out after
    // decoding.
    EXPECT_LT(big->GetLength(), 5000);
    CByteArray decoded;
    // A byte already in the array shows that ReadAll appends: it returns the 5000 it read, while
    // the array ends with 5001.
    decoded.Add(0xEE);
    EXPECT_EQ(big->OpenStream(2)->ReadAll(decoded), 5000);
    ASSERT_EQ(decoded.Size(), 5001);
    // qpdf's own reading of the same object.
    QProcess qpdf;
    // Checks against a second, independent decoder. The object number is taken from the wrapper,
    // because it is the number in the rewritten file that qpdf needs. The qpdf tool must be found
    // on the path.
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-object=%1").arg(big->GetObjNum()),
                                           QStringLiteral("--filtered-stream-data"), ModelFixtures::Get().Document});
    ASSERT_TRUE(qpdf.waitForFinished(30000));
    const QByteArray expected = qpdf.readAllStandardOutput();
    EXPECT_EQ(expected, BigStreamData());
    // The offset of one skips the byte that was in the array before reading.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded.GetPtr()) + 1, 5000), expected);
    CByteArray raw;
    // Mode 0 gives the bytes as stored, so their count must equal the stored length; mode 2 above
    // gave the decoded ones.
    EXPECT_EQ(big->OpenStream(0)->ReadAll(raw), big->GetLength());
    // A mode out of range is refused with a checked error when the stream is opened, before
    // anything is read.
    EXPECT_EQ(Outcome([&] { big->OpenStream(3); }), "internal");

    // Exactly one chunk: a second, empty read ends it.
    class CCountingStream : public CPDFStreamImpl {
    public:
        using CPDFStreamImpl::CPDFStreamImpl;
        // ReadAll fetches its data through this virtual method, so counting here shows how many
        // reads it makes.
        int Read(void* buffer, int size) override
        {
            ++reads;
            return CPDFStreamImpl::Read(buffer, size);
        }
        int reads = 0;
    };
    CPtr<IPDFStreamObject> exact = As<IPDFStreamObject>(catalog->Get("Exact"));
    // The stream is opened by hand, since OpenStream would wrap the handle in its own class and
    // leave no place for the counting one.
    const THandle handle = CPdfLibClient::Get().OpenCosStream(GetCosObj(exact.Ptr()), 2);
    CPtr<CCountingStream> counting(new CCountingStream(KV::CheckCast<CPDFDocumentImpl>(document.Ptr()), handle));
    CByteArray chunk;
    EXPECT_EQ(counting->ReadAll(chunk), 1024);
    // 1024 bytes fill the first chunk completely, so it cannot show that the data has ended; only
    // the second read, returning nothing, does.
    EXPECT_EQ(counting->reads, 2);

    CPtr<IPDFNameTree> dests = document->GetNameTree("Dests");
    EXPECT_EQ(document->GetNameTree("Dests").Ptr(), dests.Ptr());
    CPtr<IPDFObject> intro = dests->Lookup("intro");
    ASSERT_TRUE(intro);
    EXPECT_EQ(As<IPDFArrayObject>(intro)->GetCount(), 2);
    // An unknown name gives a null pointer here, unlike a dictionary's Get, which gives a null
    // object for a missing key.
    EXPECT_FALSE(dests->Lookup("absent"));
    CPtr<IPDFNameTree> fromDict;
    As<IPDFDictObject>(Dict(catalog->Get("Names"))->Get("Dests"))->GetNameTree(fromDict);
    // Going through the Names dictionary leads to the same tree object, so there is one wrapper
    // whichever way it is asked for.
    EXPECT_EQ(fromDict.Ptr(), dests.Ptr());
}

TEST_F(PdfDocumentTest, StructureElementsReadTheirSubtreeOnce)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    CPtr<IPDFDictObject> catalog = document->GetCatalog();
    EXPECT_FALSE(Dict(catalog->Get("Untagged"))->GetStructElement());
    // A StructParent key with a null value counts as no key: no element and no error.
    EXPECT_FALSE(Dict(catalog->Get("NullParent"))->GetStructElement());
    // StructParent 1 is looked up in the parent tree and leads to the Document element, whose
    // whole subtree is then read.
    CPtr<IPDFSElement> root = Dict(catalog->Get("Tagged"))->GetStructElement();
    ASSERT_TRUE(root);
    EXPECT_EQ(As<IPDFNameObject>(root->GetDict()->Get("S"))->GetName(), KV::CString("Document"));
    ASSERT_EQ(root->GetChildren()->GetCount(), 2);
    EXPECT_EQ(root->GetObjects()->GetCount(), 0);
    // These are plain pointers into what root holds, so root must stay alive as long as they are
    // used.
    IPDFSElement* paragraph = root->GetChildren()->GetAt(0);
    IPDFSElement* link = root->GetChildren()->GetAt(1);
    // Marked content has no page element yet: counted, null.
    ASSERT_EQ(paragraph->GetContentElements()->GetCount(), 2);
    EXPECT_EQ(paragraph->GetContentElements()->GetAt(0), nullptr);
    ASSERT_EQ(link->GetObjects()->GetCount(), 1);
    IPDFObject* annotation = link->GetObjects()->GetAt(0);
    EXPECT_EQ(As<IPDFNameObject>(KV::CheckCast<IPDFDictObject>(annotation)->Get("Subtype"))->GetName(),
        KV::CString("Link"));
    // Reached again through the annotation's /StructParent: the same element.
    EXPECT_EQ(KV::CheckCast<IPDFDictObject>(annotation)->GetStructElement().Ptr(), link);
    // Document, P and Link. A fourth would mean that an element had been read a second time.
    EXPECT_EQ(CObjectCache::Get().GetStructElementCount(), 3);
}

TEST_F(PdfDocumentTest, AStructureTreeLeadingBackToItsParentIsABadObject)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Cycle);
    CPtr<IPDFDictObject> tagged = Dict(document->GetCatalog()->Get("Tagged"));
    // The element's K entry names the tree root, which is its own parent. Following it blindly
    // would never end, so the reader must notice the loop and stop with an error.
    EXPECT_EQ(Outcome([&] { tagged->GetStructElement(); }), "ERR_EN_BAD_PDF_OBJECT");
    // The elements begun before the loop was noticed must be out of the cache again, or a later
    // request could find a half-read one.
    EXPECT_EQ(CObjectCache::Get().GetStructElementCount(), 0);
    EXPECT_EQ(GetCurrentDocContext(), nullptr);
    // The failure leaves nothing behind: the next request fails the same way.
    EXPECT_EQ(Outcome([&] { tagged->GetStructElement(); }), "ERR_EN_BAD_PDF_OBJECT");
}

TEST_F(PdfDocumentTest, WrappersOutlivingTheirLibraryLeaveAnEmptyCache)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    CPtr<IPDFDictObject> catalog = document->GetCatalog();
    // Holding all the catalog's entries keeps many object wrappers alive at once, so that the
    // removal below is tried on more than a few.
    KV::CMap<KV::CString, CPtr<IPDFObject>> entries;
    catalog->GetEntries(entries);
    CPtr<IPDFNameTree> dests = document->GetNameTree("Dests");
    CPtr<IPDFSElement> root = Dict(catalog->Get("Tagged"))->GetStructElement();
    CPtr<IPDFPage> page = document->GetPage(0);
    CPtr<IPDEContent> content = page->GetContent();
    CPtr<IPDFStream> stream = As<IPDFStreamObject>(catalog->Get("Big"))->OpenStream(2);
    CObjectCache& cache = CObjectCache::Get();
    EXPECT_GT(cache.GetObjectCount(), 10);
    // The library goes first: every handle and Cos object the wrappers hold
    // is dead, and no removal may need it.
    CPDFReaderImpl().Terminate();
    // Everything is released one by one after the library has gone, the document last. Each
    // destructor must take its wrapper out of the cache using only what it stored itself.
    entries.DeleteAll();
    stream = nullptr;
    content = nullptr;
    page = nullptr;
    root = nullptr;
    dests = nullptr;
    catalog = nullptr;
    document = nullptr;
    EXPECT_EQ(cache.GetObjectCount(), 0);
    EXPECT_EQ(cache.GetContentCount(), 0);
    EXPECT_EQ(cache.GetStructElementCount(), 0);
    EXPECT_EQ(cache.GetNameTreeCount(), 0);
}

// Page-content wrappers as the page-content layer will make them.
class CElementDouble : public IPDEElement, public CPDEObjectHolder {
public:
    // The kind is chosen by the creator and only handed back, so no call to the library is needed.
    CElementDouble(IDocContext* context, THandle handle, int kind) : CPDEObjectHolder(context, handle), kind(kind) {}
    int GetKind() const override { return kind; }
    CRationalRect GetBBox() const override { return CRationalRect{}; }
    CRationalMatrix GetMatrix() const override { return CRationalMatrix::Identity(); }
    int kind;
};

// Differs from CElementDouble in the one point that matters here: it is an IPDEImage, so a request
// for an image accepts it.
class CImageDouble : public IPDEImage, public CPDEObjectHolder {
public:
    using CPDEObjectHolder::CPDEObjectHolder;
    int GetKind() const override { return 0; }
    CRationalRect GetBBox() const override { return CRationalRect{}; }
    CRationalMatrix GetMatrix() const override { return CRationalMatrix::Identity(); }
    CPDEImageAttributes GetAttributes() const override { return CPDEImageAttributes{}; }
    int GetColorSpaceFamily() const override { return 0; }
    int GetComponentCount() const override { return 0; }
    CPtr<IPDEImage> GetLinkedImage() const override { return nullptr; }
    CPtr<IPDFObject> GetCosObject() const override { return nullptr; }
    rational64 GetResolution() const override { return 0; }
};

class CTextRunDouble : public IPDETextRun {
public:
    CTextRunDouble(THandle text, int index) : text(text), index(index) {}
    // This double has no CPDEObjectHolder base that would sign it off, so it must do so itself,
    // under the same handle and index it was made for. The cast passes the address of the
    // KV::IObject base.
    ~CTextRunDouble() override { CObjectCache::Get().RemoveTextRun(text, index, static_cast<const KV::IObject*>(this)); }
    // Only the cache's keying is under test here.
    CRationalRect GetBBox() const override { return {}; }
    CPtr<IPDFFont> GetFont() override { return {}; }
    CPDETextState GetTextState() const override { return {}; }
    CRationalMatrix GetMatrix() const override { return {}; }
    CPtr<IPDEGraphicsState> GetGraphicsState() const override { return {}; }
    int GetCharCount() override { return 0; }
    void GetChar(int, CPDECharInfo&) override {}
    THandle text;
    int index;
};

// The library type of the double elements: the image is the one handle that
// the test marks, a path otherwise; 0 is ignored.
THandle imageHandle = 0;

CPtr<IPDEElement> MakeElementDouble(CCosObj, IDocContext* context, THandle element)
{
    // The test sets imageHandle before it installs this creator; any other handle gives an
    // ordinary element.
    if (element == imageHandle) {
        return CPtr<IPDEElement>(new CImageDouble(context, element));
    }
    return CPtr<IPDEElement>(new CElementDouble(context, element, 3));
}

// Stands for an element that the creator does not want: the null result must not be stored in the
// cache.
CPtr<IPDEElement> IgnoreElement(CCosObj, IDocContext*, THandle)
{
    return nullptr;
}

// The handle is only stored, not used with the library, so the test may pass any number.
CPtr<IPDETextRun> MakeTextRunDouble(THandle text, int index, IDocContext*)
{
    return CPtr<IPDETextRun>(new CTextRunDouble(text, index));
}

TEST_F(PdfDocumentTest, PageContentFamiliesAreKeyedByHandleAndRun)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    IDocContext* context = KV::CheckCast<CPDFDocumentImpl>(document.Ptr());
    CObjectCache& cache = CObjectCache::Get();
    CPdfLibClient& client = CPdfLibClient::Get();
    // The library holds content handles; two pages' contents stand in for
    // element handles here.
    CPtr<IPDFPage> first = document->GetPage(0);
    CPtr<IPDFPage> second = document->GetPage(1);
    // Each acquisition here must be matched by a ReleasePageContent for the same page below. Both
    // calls take the page's handle, not the content's.
    const THandle pathHandle = client.AcquirePageContent(KV::CheckCast<CPDFPageImpl>(first.Ptr())->GetHandle());
    imageHandle = client.AcquirePageContent(KV::CheckCast<CPDFPageImpl>(second.Ptr())->GetHandle());
    CObjectCache::SetElementCreator(&IgnoreElement);
    // Nothing is remembered of the ignored handle, so after the change of creator the same handle
    // gives a real element.
    EXPECT_FALSE(cache.GetElement(pathHandle, context, CCosObj{}));
    EXPECT_EQ(cache.GetElementCount(), 0);
    CObjectCache::SetElementCreator(&MakeElementDouble);
    CPtr<IPDEElement> path = cache.GetElement(pathHandle, context, CCosObj{});
    EXPECT_EQ(cache.GetElement(pathHandle, context, CCosObj{}).Ptr(), path.Ptr());
    // The handle has a cached element, but it is not an image. That must give a checked error, not
    // a null or a wrongly cast pointer.
    EXPECT_EQ(Outcome([&] { cache.GetImage(pathHandle, context, CCosObj{}); }), "ERR_EN_BAD_PDF_OBJECT");
    CPtr<IPDEImage> image = cache.GetImage(imageHandle, context, CCosObj{});
    EXPECT_EQ(image->GetKind(), 0);
    EXPECT_EQ(cache.GetElementCount(), 2);
    path = nullptr;
    image = nullptr;
    EXPECT_EQ(cache.GetElementCount(), 0);
    // TearDown does not reset this creator or the one for text runs, so the test must do it
    // itself.
    CObjectCache::SetElementCreator(nullptr);
    client.ReleasePageContent(KV::CheckCast<CPDFPageImpl>(first.Ptr())->GetHandle());
    client.ReleasePageContent(KV::CheckCast<CPDFPageImpl>(second.Ptr())->GetHandle());

    CObjectCache::SetTextRunCreator(&MakeTextRunDouble);
    // The key is the pair of text handle and run index. The three runs (7, 1), (7, 2) and (8, 1)
    // each share one half with another run and must still stay apart.
    CPtr<IPDETextRun> run1 = cache.GetTextRun(7, 1, context);
    CPtr<IPDETextRun> run2 = cache.GetTextRun(7, 2, context);
    CPtr<IPDETextRun> other = cache.GetTextRun(8, 1, context);
    EXPECT_NE(run1.Ptr(), run2.Ptr());
    EXPECT_NE(run1.Ptr(), other.Ptr());
    EXPECT_EQ(cache.GetTextRun(7, 2, context).Ptr(), run2.Ptr());
    EXPECT_EQ(cache.GetTextRunCount(), 3);
    run1 = nullptr;
    run2 = nullptr;
    other = nullptr;
    EXPECT_EQ(cache.GetTextRunCount(), 0);
    CObjectCache::SetTextRunCreator(nullptr);
}

TEST_F(PdfDocumentTest, DocumentColourCachesRefuseDuplicateKeys)
{
    CPtr<IPDFDocument> document = OpenDocument(ModelFixtures::Get().Document);
    IDocContext* context = KV::CheckCast<CPDFDocumentImpl>(document.Ptr());
    int kind = 0;
    EXPECT_FALSE(context->FindProfileColorSpace(5, kind));
    context->AddProfileColorSpace(5, 3);
    EXPECT_TRUE(context->FindProfileColorSpace(5, kind));
    EXPECT_EQ(kind, 3);
    // A second entry for a key is refused even if the value is the same, so callers must look with
    // Find before they add.
    EXPECT_EQ(Outcome([&] { context->AddProfileColorSpace(5, 3); }), "internal");
    std::uint32_t transform = 0;
    // The value 0 is a valid entry. Whether something was found is told by the return value, not
    // by the number.
    context->AddColorTransform(9, 0);
    EXPECT_TRUE(context->FindColorTransform(9, transform));
    EXPECT_EQ(transform, 0u);
    EXPECT_EQ(Outcome([&] { context->AddColorTransform(9, 0); }), "internal");
    CByteArray first, second;
    document->GetId(first, second);
    // The first part of the identifier comes from the ID that qpdf writes into the file.
    EXPECT_GT(first.Size(), 0);
}

// Walks everything a damaged copy offers; every failure must be a checked one.
void WalkDocument(IPDFDocument* document, const std::function<void(const std::function<void()>&)>& step)
{
    // Keeps addresses of visited wrappers. The objects on the way down are held by the calling
    // functions, so a loop, such as a page's Parent leading back through Kids, meets the same
    // wrapper again and ends there.
    std::set<const void*> seen;
    // A std::function and not auto, because the lambda must call itself by name. The depth limit
    // of 64 bounds the recursion for long chains of different objects, which the visited set would
    // not stop.
    std::function<void(const CPtr<IPDFObject>&, int)> walkObject = [&](const CPtr<IPDFObject>& object, int depth) {
        if (!object || depth > 64 || !seen.insert(object.Ptr()).second) {
            return;
        }
        // Each access is a step of its own, so that one failing does not keep the others from
        // being tried.
        step([&] { object->GetObjNum(); });
        // GetType and the casts have no step of their own, but the outermost calls of walkObject
        // below run inside one, so an error from here is judged too.
        switch (object->GetType()) {
        case CosDictionary: {
            KV::CMap<KV::CString, CPtr<IPDFObject>> entries;
            step([&] { KV::CheckCast<IPDFDictObject>(object.Ptr())->GetEntries(entries); });
            for (int p = entries.GetFirstPosition(); p >= 0; p = entries.GetNextPosition(p)) {
                walkObject(entries.GetValueAt(p), depth + 1);
            }
            step([&] { KV::CheckCast<IPDFDictObject>(object.Ptr())->GetStructElement(); });
            break;
        }
        case CosArray: {
            auto* array = KV::CheckCast<IPDFArrayObject>(object.Ptr());
            // Stays 0 if the count cannot be read, and the loop below is then skipped.
            int count = 0;
            step([&] { count = array->GetCount(); });
            CRationalRect rect;
            step([&] { array->GetRect(rect); });
            for (int i = 0; i < count; ++i) {
                CPtr<IPDFObject> item;
                // On failure item stays null, and walkObject returns at once for a null object.
                step([&] { item = array->GetAt(i); });
                walkObject(item, depth + 1);
            }
            break;
        }
        case CosString:
            step([&] { KV::CheckCast<IPDFStringObject>(object.Ptr())->GetText(); });
            break;
        case CosStream: {
            auto* stream = KV::CheckCast<IPDFStreamObject>(object.Ptr());
            step([&] {
                CByteArray bytes;
                // The data is thrown away; what matters is that decoding damaged bytes ends in a
                // result or a checked error.
                stream->OpenStream(2)->ReadAll(bytes);
            });
            CPtr<IPDFDictObject> dictionary;
            step([&] { dictionary = stream->GetDict(); });
            walkObject(CPtr<IPDFObject>(dictionary.Ptr()), depth + 1);
            break;
        }
        default:
            break;
        }
    };
    int count = 0;
    step([&] { count = document->GetPageCount(); });
    for (int i = 0; i < count; ++i) {
        CPtr<IPDFPage> page;
        step([&] { page = document->GetPage(i); });
        // A page that failed to load has already been judged by the step; go on with the next one.
        if (!page) {
            continue;
        }
        step([&] { page->GetBox1(); });
        step([&] { page->GetBox2(); });
        step([&] { page->GetBox3(); });
        step([&] { page->CreateCoordsConverter(true, CPDFPageImpl::ResolutionScale(300, 1)); });
        // The steps inside walkObject are nested in this one and deal with their own errors, so a
        // bad object deep down does not end the walk of the page.
        step([&] { walkObject(page->GetPageObject(), 0); });
    }
    step([&] { document->GetInfo("Title"); });
    step([&] { walkObject(CPtr<IPDFObject>(document->GetInfoDictionary().Ptr()), 0); });
    step([&] { walkObject(CPtr<IPDFObject>(document->GetCatalog().Ptr()), 0); });
    step([&] { document->GetNameTree("Dests")->Lookup("first"); });
    CByteArray first, second;
    step([&] { document->GetId(first, second); });
}

TEST_F(PdfDocumentTest, DamagedCopiesGiveCheckedErrorsOnlyThroughTheHolder)
{
    Fixtures& f = Fixtures::Get();
    QTemporaryDir dir;
    const QString damaged = dir.filePath(QStringLiteral("damaged.pdf"));
    int opened = 0;
    int refused = 0;
    // Called for each damaged copy. An ASSERT in this lambda leaves only the lambda, so the
    // remaining copies are still tried.
    auto walk = [&](const QByteArray& bytes, const std::string& what) {
        WriteAll(damaged, bytes);
        CPtr<CPDFDocumentHolder> holder;
        // If the constructor throws, the assignment does not happen and holder stays null, which
        // marks the copy as refused.
        const std::string outcome = Outcome([&] { holder = new CPDFDocumentHolder(Wide(damaged), u""); });
        // rfind with position 0 tests for a prefix. Only success or an ERR_ code is accepted;
        // outcomes such as internal or file exception 2 count as failures here.
        ASSERT_TRUE(outcome == "ok" || outcome.rfind("ERR_", 0) == 0) << what << ": " << outcome;
        if (!holder) {
            ++refused;
            return;
        }
        ++opened;
        // The plain document pointer is valid during the walk because holder keeps the document
        // until the lambda ends.
        WalkDocument(holder->GetDocument(), [&](const std::function<void()>& action) {
            const std::string result = Outcome(action);
            EXPECT_TRUE(result == "ok" || result.rfind("ERR_", 0) == 0) << what << ": " << result;
        });
        // Checked after every opened copy, so that a context left set by an error is reported for
        // the copy that caused it.
        EXPECT_EQ(GetCurrentDocContext(), nullptr);
    };
    // Three different starting points: a plain file, an encrypted one that opens with the empty
    // password, and the model document with its streams, names and structure tree.
    for (const QString& path : {f.Plain, f.EncryptedEmpty, ModelFixtures::Get().Document}) {
        ForEachDamagedCopy(ReadAll(path), path.toStdString(), walk);
    }
    // Both counters must have moved, or the loop would have tested only one side: damage that
    // stops the opening, or damage met later during the walk.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
