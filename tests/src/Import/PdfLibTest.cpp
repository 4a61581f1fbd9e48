// The PDF library over qpdf as the import reaches it: opening (passwords,
// damage, files that are not PDF), pages with their boxes and matrices, Cos
// objects, streams, name trees, Info and Id, and the client's lifetime and
// unload rule. Fixtures are made by the qpdf tool from a small hand-written
// source in a temporary folder.
#include "Import/CoordsConverter.h"
#include "Import/DocContext.h"
#include "Import/FixedPoint.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfLibErrors.h"
#include "pdflib/PdfLibQpdf.h"
#include "PdfTestFixtures.h"
#include "kv/Errors.h"
#include "kv/Memory.h"
#include "kv/Object.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CUnicodeString;

// The filtered stream read is compared with this text byte for byte, so the page content in the
// fixtures must match it down to the final newline.
const char ContentText[] = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";

// The document holder's rule: the stored password on the first request, none
// on a retry.
class CHolderPasswords : public IPDFPasswordCallback {
public:
    explicit CHolderPasswords(const CUnicodeString& password) : password(password) {}
    bool GetPassword(CUnicodeString& out, int request, int retry) override
    {
        // Declining the retry limits a password to one offer per open. The count below goes up
        // only for offers made, so a declined retry leaves it unchanged.
        if (retry != 0) {
            return false;
        }
        ++supplied;
        out = password;
        return true;
    }
    CUnicodeString password;
    int supplied = 0;
};

// Opens a file as the reader does: under a path-only context, through the
// password bridge, the bridge's stored exception raised afterwards.
THandle Open(const QString& path, IPDFPasswordCallback* passwords = nullptr)
{
    // The context supplies the path that errors raised during the open carry as their parameter.
    // The switcher ends with this function, so a test that needs the file named in later errors
    // has to set up a context of its own.
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(Wide(path)));
    CDocContextSwitcher switcher(context.Ptr());
    CPasswordCallback bridge(passwords);
    const THandle document = CPdfLibClient::Get().OpenDocument(Narrow(path), &bridge, KV::CString());
    // Reached only when OpenDocument returns normally. If the library raises its own error, that
    // one leaves first and whatever the bridge stored is dropped with it.
    bridge.RethrowStoredException();
    return document;
}

class PdfLibTest : public ::testing::Test {
protected:
    void SetUp() override { Fixtures::Get(); }
    void TearDown() override
    {
        // The client is one object shared by all the tests, so each test ends by terminating it
        // and does not hand a loaded library to the next. Terminating twice is allowed, which
        // matters for a test that has already done so itself. The context check then shows that
        // every switcher put back what it replaced.
        CPdfLibClient::Get().Terminate();
        EXPECT_EQ(GetCurrentDocContext(), nullptr);
    }
    CPdfLibClient& client = CPdfLibClient::Get();
};

TEST_F(PdfLibTest, PasswordsOpenWhatTheyShouldAndNothingElse)
{
    Fixtures& f = Fixtures::Get();
    // Plain and empty-user-password files open without a password source.
    for (const QString& path : {f.Plain, f.EncryptedEmpty}) {
        const THandle document = Open(path);
        EXPECT_EQ(client.GetPageCount(document), 2) << path.toStdString();
        EXPECT_EQ(client.GetDocumentInfo(document, "Title"), KV::CString("Form one"));
        client.CloseDocument(document);
    }
    // The holder's empty password is supplied once; its retry is declined.
    CHolderPasswords holder(u"");
    try {
        Open(f.EncryptedU, &holder);
        // Reached only if Open returned, so a file that opens with the wrong password fails here
        // instead of passing for lack of an exception.
        FAIL() << "opened without its password";
    } catch (const KV::CCheckException& e) {
        EXPECT_STREQ(e.Error().Identifier(), "ERR_IMAGE_PDF_ENCRYPTED");
        // Messages name the file by its full path.
        EXPECT_EQ(e.Param(0), Wide(f.EncryptedU));
    }
    // The empty password is offered on the first request only. If the library asks again, it does
    // so with a non-zero retry, which the holder refuses without counting.
    EXPECT_EQ(holder.supplied, 1);
    CHolderPasswords right(u"u");
    const THandle document = Open(f.EncryptedU, &right);
    // GetDocumentInfo gives the string as the document stores it. ASCII text such as the title can
    // be compared directly, but a character outside ASCII has to go through TextStringToUnicode
    // first.
    EXPECT_EQ(client.TextStringToUnicode(client.GetDocumentInfo(document, "Author")), CUnicodeString(u"\u00C4"));
    client.CloseDocument(document);
    // A call that raises gives the caller back its own allocator.
    struct CCallersManager : KV::IMemoryManager {
        void* Alloc(std::size_t bytes) override { return std::malloc(bytes); }
        void Free(void* block) override { std::free(block); }
    };
    static CCallersManager callersManager;
    {
        KV::CMemoryManagerSwitcher callers(&callersManager);
        EXPECT_EQ(Outcome([&] { Open(f.TextFile); }), "ERR_IMAGE_PDF_INVALID_PDF_FILE");
        // The exception has left the client by now, so this compares the state after unwinding. If
        // a failed open left another manager current, the caller's later allocations and frees
        // would go to the wrong heap.
        EXPECT_EQ(KV::GetCurrentMemoryManager(), &callersManager);
    }
    EXPECT_EQ(Outcome([&] { Open(f.Folder() + QStringLiteral("/missing.pdf")); }), "file exception 2");
    // A folder gives the same file exception as a missing file, not the invalid PDF error that a
    // readable file of another kind gets.
    EXPECT_EQ(Outcome([&] { Open(f.Folder()); }), "file exception 2");
}

TEST_F(PdfLibTest, PasswordBridgeKeepsTheCallersExceptionsFromTheLibrary)
{
    struct CThrowing : IPDFPasswordCallback {
        bool GetPassword(CUnicodeString&, int, int) override { KV::ThrowUserException(); }
    } throwing;
    // The library's open fails (no password), so its own error wins.
    EXPECT_EQ(Outcome([&] { Open(Fixtures::Get().EncryptedU, &throwing); }), "ERR_IMAGE_PDF_ENCRYPTED");

    // Declined: the output stays as the library passed it, nothing is stored.
    struct CDeclining : IPDFPasswordCallback {
        bool GetPassword(CUnicodeString&, int, int) override { return false; }
    } declining;
    CPasswordCallback bridge(&declining);
    const char sentinel[] = "untouched";
    const char* passwords[2] = {sentinel, sentinel};
    bridge.GetPassword(0, false, passwords);
    // Both sides are character pointers, so this compares addresses, not text. It shows that the
    // slot was not reassigned at all, even to an equal string.
    EXPECT_EQ(passwords[0], sentinel);
    EXPECT_FALSE(bridge.HasStoredException());

    // Both kinds stored: the other exception comes first, then the user's.
    struct CBoth : IPDFPasswordCallback {
        int calls = 0;
        bool GetPassword(CUnicodeString&, int, int) override
        {
            // The user's exception is raised on the first call and the other on the second, the
            // reverse of the order expected below. The bridge therefore has to rank the two by
            // kind, not by time of arrival.
            if (++calls == 1) {
                KV::ThrowUserException();
            }
            KV::GenerateCheck(KV::CError("ERR_IMAGE_PDF_UNKNOWN_ERROR"));
        }
    } both;
    CPasswordCallback storing(&both);
    storing.GetPassword(0, false, passwords);
    storing.GetPassword(0, true, passwords);
    EXPECT_THROW(storing.RethrowStoredException(), KV::CCheckException);
    EXPECT_THROW(storing.RethrowStoredException(), KV::CUserException);
    // Each rethrow removes the exception it raises. After the two above nothing is left, so a
    // third call returns quietly.
    EXPECT_NO_THROW(storing.RethrowStoredException());

    // A password outside Windows-1252: UTF-8 exact, the ANSI form substituted.
    CHolderPasswords holder(u"p\u00E9\u20AC\u4E2D");
    CPasswordCallback offering(&holder);
    offering.GetPassword(0, false, passwords);
    // Slot 0 holds the UTF-8 form: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC and U+4E2D
    // becomes E4 B8 AD.
    EXPECT_STREQ(passwords[0], "p\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");
    // Slot 1 holds the Windows-1252 form: U+00E9 is E9, U+20AC is 80, and U+4E2D has no place in
    // that code page, so a question mark stands in for it.
    EXPECT_STREQ(passwords[1], "p\xE9\x80?");
}

TEST_F(PdfLibTest, PagesGiveTheirBoxesAndMatrices)
{
    const THandle document = Open(Fixtures::Get().Plain);
    const THandle page = client.AcquirePage(document, 0);
    // One handle while acquired, counted.
    EXPECT_EQ(client.AcquirePage(document, 0), page);
    client.ReleasePage(page);
    using FixedToRationalConversion::FixedToRational;
    EXPECT_EQ(FixedToRational(client.GetPageBox1(page)), (CRationalRect{0, 0, 612, 792}));
    EXPECT_EQ(FixedToRational(client.GetPageBox2(page)), (CRationalRect{10, 20, 602, 782}));
    EXPECT_EQ(FixedToRational(client.GetPageBox3(page)), (CRationalRect{10, 20, 602, 782}));
    // The crop box's top left corner is the origin of the flipped output.
    EXPECT_EQ(FixedToRational(client.GetPageMatrixAlt(page)), (CRationalMatrix{1, 0, 0, -1, -10, 782}));
    // The unflipped matrix only moves the origin, to the crop box's bottom left corner: (10, 20)
    // goes to (0, 0) and y still grows upwards.
    EXPECT_EQ(FixedToRational(client.GetPageMatrix(page)), (CRationalMatrix{1, 0, 0, 1, -10, -20}));
    client.ReleasePage(page);
    // Two acquires have been matched by two releases, so a third has nothing to give back and
    // raises the internal error.
    EXPECT_EQ(Outcome([&] { client.ReleasePage(page); }), "internal");

    // The quarter-turned Letter page at 300 dpi covers 3300 x 2550 dots.
    const THandle turned = client.AcquirePage(document, 1);
    // A point is 1/72 inch, so the scale is 300/72, kept as a fraction to avoid rounding before
    // the converter produces whole dots. The long side gives 792 * 300 / 72 = 3300 and the short
    // side 612 * 300 / 72 = 2550.
    const CRationalMatrix toDots
        = MultiplyMatrices(FixedToRational(client.GetPageMatrixAlt(turned)), CRationalMatrix{{300, 72}, 0, 0, {300, 72}, 0, 0});
    CPDFCoordsConverterImpl converter(toDots);
    EXPECT_EQ(converter.TransformRect(FixedToRational(client.GetPageBox3(turned)), false), KV::CRect(0, 0, 3300, 2550));
    EXPECT_EQ(converter.TransformPoint(0, 0), KV::CPoint(0, 0));
    // The quarter turn swaps the axes: a page point's y becomes the distance across and its x the
    // distance down. So (0, 792) lands at 3300 across and 0 down, and (612, 0) at 0 across and
    // 2550 down.
    EXPECT_EQ(converter.TransformPoint(0, 792), KV::CPoint(3300, 0));
    EXPECT_EQ(converter.TransformPoint(612, 0), KV::CPoint(0, 2550));
    EXPECT_EQ(converter.TransformPoint(612, 792), KV::CPoint(3300, 2550));
    client.ReleasePage(turned);
    client.CloseDocument(document);
}

TEST_F(PdfLibTest, CosObjectsAreReadAndCompared)
{
    const THandle document = Open(Fixtures::Get().Plain);
    const CCosObj root = client.GetCosDocumentRoot(client.GetCosDocument(document));
    EXPECT_EQ(client.GetCosObjectType(root), PdfLib::COS_DICTIONARY);
    const CCosObj pages = client.GetDictValue(root, "Pages");
    EXPECT_TRUE(client.IsCosObjectIndirect(pages));
    EXPECT_GT(client.GetCosObjectNumber(pages), 0);
    // A key may be given with or without its leading slash. Two separate lookups of one object
    // compare equal, and the next line needs equal objects to hash alike, without which they could
    // not serve as keys in a hash table.
    EXPECT_TRUE(client.CosObjectsEqual(pages, client.GetDictValue(root, "/Pages")));
    EXPECT_EQ(client.HashCosObject(pages), client.HashCosObject(client.GetDictValue(root, "Pages")));
    EXPECT_FALSE(client.CosObjectsEqual(pages, root));
    const CCosObj kids = client.GetDictValue(pages, "Kids");
    ASSERT_EQ(client.GetArrayCount(kids), 2);
    EXPECT_TRUE(client.CosObjectsEqual(client.GetArrayItem(kids, 0), client.GetPageCosObject(client.AcquirePage(document, 0))));
    // A missing key is the null object, never an error.
    EXPECT_EQ(client.GetCosObjectType(client.GetDictValue(root, "NoSuchKey")), PdfLib::COS_NULL);

    // Name trees: the catalogue's /Dests.
    const CNameTree dests = client.GetDocumentNameTree(document, "Dests");
    bool found = false;
    const CCosObj target = client.LookupNameTree(dests, KV::CString("first"), found);
    ASSERT_TRUE(found);
    client.LookupNameTree(dests, KV::CString("absent"), found);
    EXPECT_FALSE(found);
    client.LookupNameTree(client.GetDocumentNameTree(document, "EmbeddedFiles"), KV::CString("first"), found);
    EXPECT_FALSE(found);

    // Values, and every entry once through the enumeration.
    EXPECT_EQ(client.GetNameText(client.GetDictValue(target, "Kind")), KV::CString("Target"));
    EXPECT_EQ(client.GetIntValue(client.GetDictValue(target, "Int")), 42);
    EXPECT_TRUE(client.GetBoolValue(client.GetDictValue(target, "Flag")));
    // 0.24 * 65536 is 15728.64, so the expected value shows rounding to the nearest unit;
    // truncation would give 15728.
    EXPECT_EQ(client.GetFixedValue(client.GetDictValue(target, "Real")), 15729); // 0.24 as 16.16
    EXPECT_EQ(client.GetFixedValue(client.GetDictValue(target, "Big")), 0x7FFFFFFF);
    // The negative limit mirrors the positive one, so the result can be negated without overflow.
    // The lowest 32-bit value, one further down, could not.
    EXPECT_EQ(client.GetFixedValue(client.GetDictValue(target, "Neg")), -0x7FFFFFFF);
    const auto text = client.GetStringBytes(client.GetDictValue(target, "Text"));
    // The bytes come as a pointer and a length, and the string is built from both, because a PDF
    // string may contain zero bytes and cannot rely on a terminator.
    EXPECT_EQ(std::string(text.first, text.second), "abc");
    EXPECT_TRUE(client.IsHexString(client.GetDictValue(target, "Hex")));
    EXPECT_FALSE(client.IsHexString(client.GetDictValue(target, "Text")));
    // Asking a name for an integer raises an error instead of returning a default, so a caller
    // cannot mistake a wrong type for a zero.
    EXPECT_EQ(Outcome([&] { client.GetIntValue(client.GetDictValue(target, "Kind")); }), "ERR_EN_BAD_PDF_OBJECT");
    std::vector<std::string> keys;
    // The callback captures nothing, so its results travel through the untyped data pointer. It
    // has to be cast back to exactly the type whose address is passed as the last argument.
    client.EnumerateDictionary(
        target,
        [](CCosObj key, CCosObj, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(CPdfLibClient::Get().GetNameText(key).Ptr());
        },
        &keys);
    // Comparing the whole vector checks three things at once: the keys arrive in sorted order,
    // without a leading slash, and none is missing or repeated.
    EXPECT_EQ(keys, (std::vector<std::string>{"Big", "Flag", "Hex", "Int", "Kind", "Neg", "Real", "Text"}));
    // The callback's exception comes out unchanged and ends the enumeration.
    int calls = 0;
    EXPECT_EQ(Outcome([&] {
        client.EnumerateDictionary(
            target,
            [](CCosObj, CCosObj, void* data) {
                // The counter goes up before the exception is raised. A final count of 1 therefore
                // proves that the enumeration stopped at the first of the eight entries.
                ++*static_cast<int*>(data);
                KV::GenerateCheck(KV::CError("ERR_IMAGE_PDF_UNKNOWN_ERROR"));
            },
            &calls);
    }),
        "ERR_IMAGE_PDF_UNKNOWN_ERROR");
    EXPECT_EQ(calls, 1);
    client.ReleasePage(client.AcquirePage(document, 0));
    client.ReleasePage(client.AcquirePage(document, 0));
    client.CloseDocument(document);
}

// The structure tree's root kids: a tagged file (made by qpdf) gives its
// root's kids in /K order, one kid alone as one; an untagged file's root
// (the null object) has none.
TEST_F(PdfLibTest, StructureRootGivesItsKids)
{
    const QString folder = Fixtures::Get().Folder();
    // The source has no cross-reference table, which spares working out byte offsets by hand. The
    // qpdf tool rebuilds the table and writes the complete file that the test opens.
    const QByteArray source = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >>"
                              " /StructTreeRoot 10 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >> endobj\n"
                              "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                              "10 0 obj << /Type /StructTreeRoot /K [11 0 R 12 0 R 13 0 R] >> endobj\n"
                              "11 0 obj << /Type /StructElem /S /Sect /P 10 0 R >> endobj\n"
                              "12 0 obj << /Type /StructElem /S /Figure /P 10 0 R >> endobj\n"
                              "13 0 obj << /Type /StructElem /S /Table /P 10 0 R >> endobj\n"
                              "trailer << /Root 1 0 R >>\n%%EOF\n";
    WriteAll(folder + QStringLiteral("/tagged-source.pdf"), source);
    RunQpdf({QStringLiteral("--static-id"), folder + QStringLiteral("/tagged-source.pdf"),
        folder + QStringLiteral("/tagged.pdf")});
    QByteArray single = source;
    // /K may hold a lone reference in place of an array. This variant makes that case, and it must
    // count as one kid, the figure.
    single.replace("/K [11 0 R 12 0 R 13 0 R]", "/K 12 0 R");
    WriteAll(folder + QStringLiteral("/tagged-one-source.pdf"), single);
    RunQpdf({QStringLiteral("--static-id"), folder + QStringLiteral("/tagged-one-source.pdf"),
        folder + QStringLiteral("/tagged-one.pdf")});
    const struct {
        QString file;
        std::vector<const char*> kinds;
    } cases[] = {
        {folder + QStringLiteral("/tagged.pdf"), {"Sect", "Figure", "Table"}},
        {folder + QStringLiteral("/tagged-one.pdf"), {"Figure"}},
        {Fixtures::Get().Plain, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const THandle document = Open(c.file);
        // The context used inside Open has already ended, so the calls below get their own, which
        // lasts until the end of this round of the loop.
        KV::CPtr<CFakeDocContext> context(new CFakeDocContext(Wide(c.file)));
        CDocContextSwitcher switcher(context.Ptr());
        const CCosObj treeRoot = client.GetDictValue(client.GetCosDocumentRoot(client.GetCosDocument(document)),
            "StructTreeRoot");
        const int count = client.GetStructRootKidCount(treeRoot);
        ASSERT_EQ(count, static_cast<int>(c.kinds.size()));
        for (int i = 0; i < count; ++i) {
            const CCosObj kid = client.GetStructRootKid(treeRoot, i);
            EXPECT_EQ(client.GetNameText(client.GetDictValue(kid, "S")), KV::CString(c.kinds[static_cast<std::size_t>(i)]));
        }
        // The index equals the count, one past the last kid. For the untagged file that is index 0
        // on the null object, which must be refused too.
        EXPECT_NE(Outcome([&] { client.GetStructRootKid(treeRoot, count); }), "ok") << "no kid past the last";
        client.CloseDocument(document);
    }
}

TEST_F(PdfLibTest, StreamsAreReadDecodedOrRawAndTheirBuffersCounted)
{
    for (const QString& path : {Fixtures::Get().Plain, Fixtures::Get().EncryptedEmpty}) {
        SCOPED_TRACE(path.toStdString());
        const THandle document = Open(path);
        CMemoryManager* memory = client.GetMemoryManager();
        ASSERT_NE(memory, nullptr);
        // The open document's bytes are the library's own, counted allocation.
        EXPECT_GE(memory->GetAllocatedBytes(), ReadAll(path).size());
        const THandle page = client.AcquirePage(document, 0);
        const CCosObj contents = client.GetDictValue(client.GetPageCosObject(page), "Contents");
        auto readAll = [&](int mode) {
            const THandle stream = client.OpenCosStream(contents, mode);
            std::string bytes;
            // The chunk is smaller than the 37 bytes of content on purpose, so the decoded text
            // takes at least five reads and the stream has to keep its position between them. Only
            // the n bytes returned are appended, since the chunk has no terminator.
            char chunk[8];
            for (int n; (n = client.ReadStream(stream, chunk, sizeof chunk)) > 0;) {
                bytes.append(chunk, n);
            }
            client.CloseStream(stream);
            return bytes;
        };
        EXPECT_EQ(readAll(PdfLib::STREAM_FILTERED), ContentText);
        // qpdf wrote the content compressed: the raw bytes are the deflated ones
        // (decrypted: /Length counts the encrypted form, with its padding).
        const std::string raw = readAll(PdfLib::STREAM_RAW);
        EXPECT_NE(raw, ContentText);
        if (path == Fixtures::Get().Plain) {
            EXPECT_EQ(static_cast<int>(raw.size()), client.GetStreamLength(contents));
        }
        client.ReleasePage(page);
        client.CloseDocument(document);
        // The stream, the page and the document have been given back in that order, and the count
        // must be exactly zero. A buffer kept by any of the calls above would show up here.
        EXPECT_EQ(memory->GetAllocatedBytes(), 0);
    }
}

TEST_F(PdfLibTest, InfoAndIdTakeTheBufferSizeWithTheBuffer)
{
    const THandle document = Open(Fixtures::Get().Plain);
    const KV::CString id = client.GetDocumentId(document, 0);
    // The identifier is binary, so both sides are built with explicit lengths instead of being
    // treated as terminated text.
    EXPECT_EQ(std::string(id.Ptr(), id.Length()), std::string("\x01\x02\x03\x04\x05", 5));
    EXPECT_FALSE(client.GetDocumentId(document, 1).IsEmpty());
    EXPECT_TRUE(client.GetDocumentInfo(document, "Subject").IsEmpty());

    // A buffer one byte short learns the size and is not written (AddressSanitizer
    // would stop an overrun of the heap block).
    PdfLib::CPdfLibWrapper* library = client.GetWrapper();
    int size = 0;
    // With no buffer and a size of zero, the call only reports the size needed and still returns
    // success.
    ASSERT_EQ(library->GetDocumentId(document, 0, nullptr, size), PdfLib::PDFLIB_OK);
    ASSERT_EQ(size, 5);
    std::vector<char> shortBuffer(static_cast<std::size_t>(size - 1), 'x');
    int capacity = size - 1;
    // The block is exactly four bytes long, one short of the identifier, so a write of the fifth
    // byte falls outside it. The vector keeps a copy of the fill for the comparison afterwards.
    auto* heapBuffer = new char[shortBuffer.size()];
    std::memcpy(heapBuffer, shortBuffer.data(), shortBuffer.size());
    EXPECT_EQ(library->GetDocumentId(document, 0, heapBuffer, capacity), PdfLib::PDFLIB_OK);
    // The size goes in as 4 and comes back as 5 while the call still returns success. A caller has
    // to compare the size with its own capacity, because the return code does not tell a short
    // buffer from a filled one.
    EXPECT_EQ(capacity, 5);
    EXPECT_EQ(std::memcmp(heapBuffer, shortBuffer.data(), shortBuffer.size()), 0);
    delete[] heapBuffer;
    client.CloseDocument(document);
}

TEST_F(PdfLibTest, DamagedCopiesFailWithCheckedErrorsOnly)
{
    Fixtures& f = Fixtures::Get();
    const QString damaged = f.Folder() + QStringLiteral("/damaged.pdf");
    int openedCount = 0;
    int refusedCount = 0;
    auto walk = [&](const QByteArray& bytes, const std::string& what) {
        WriteAll(damaged, bytes);
        CHolderPasswords holder(u"");
        THandle document = 0;
        const std::string opened = Outcome([&] { document = Open(damaged, &holder); });
        // Searching for the prefix at position 0 tests whether the outcome starts with it, so a
        // memory, internal or file exception counts as a failure. The assertion returns from this
        // lambda only, so it does not itself end the run over the remaining copies.
        ASSERT_TRUE(opened == "ok" || opened.rfind("ERR_", 0) == 0) << what << ": " << opened;
        if (opened != "ok") {
            ++refusedCount;
            return;
        }
        ++openedCount;
        KV::CPtr<CFakeDocContext> context(new CFakeDocContext(Wide(damaged)));
        CDocContextSwitcher switcher(context.Ptr());
        auto step = [&](const std::function<void()>& action) {
            const std::string outcome = Outcome(action);
            EXPECT_TRUE(outcome == "ok" || outcome.rfind("ERR_", 0) == 0) << what << ": " << outcome;
        };
        // Starts at zero so that the page loop is skipped when the page count itself raises an
        // error.
        int count = 0;
        step([&] { count = client.GetPageCount(document); });
        for (int i = 0; i < count; ++i) {
            // Acquiring is not wrapped in a step: for an index below the reported count it is
            // expected to succeed even in a damaged file. Only reading the page's values may fail
            // with a checked error.
            const THandle page = client.AcquirePage(document, i);
            step([&] { client.GetPageBox1(page); });
            step([&] { client.GetPageBox2(page); });
            step([&] { client.GetPageBox3(page); });
            step([&] { client.GetPageMatrix(page); });
            step([&] { client.GetPageMatrixAlt(page); });
            client.ReleasePage(page);
        }
        step([&] { client.TextStringToUnicode(client.GetDocumentInfo(document, "Title")); });
        step([&] { client.GetDocumentId(document, 0); });
        step([&] { client.GetDocumentId(document, 1); });
        client.CloseDocument(document);
    };
    for (const QString& path : {f.Plain, f.EncryptedEmpty}) {
        ForEachDamagedCopy(ReadAll(path), path.toStdString(), walk);
    }
    // The table reaches both sides: copies that still open and are walked,
    // and copies that are refused.
    EXPECT_GT(openedCount, 0);
    EXPECT_GT(refusedCount, 0);
}

TEST_F(PdfLibTest, ErrorCodesBecomeTheProgramsErrors)
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(u"/forms/in/a.pdf"));
    CDocContextSwitcher switcher(context.Ptr());
    const struct {
        int code;
        const char* outcome;
        bool namesFile;
        // The way back does not restore the library's code, since several codes share one error.
        // Code 4 comes back as 5, code 9 as 8, and code 2 as 11.
        int errorCode; // what ErrorCodeFromException makes of it
        int kind;
    } cases[] = {
        {1, "ERR_IMAGE_PDF_CANNOT_INIT_LIBRARY", false, 1, 0},
        {2, "ERR_IMAGE_PDF_UNKNOWN_ERROR", true, 11, 3},
        {3, "file exception 2", true, 11, 3},
        {4, "ERR_IMAGE_PDF_INVALID_PDF_FILE", true, 5, 1},
        {5, "ERR_IMAGE_PDF_INVALID_PDF_FILE", true, 5, 1},
        {6, "ERR_IMAGE_PDF_ENCRYPTED", true, 6, 2},
        {7, "memory", false, 11, 3},
        {8, "ERR_IMAGE_PDF_OPERATION_NOT_PERMITTED", true, 8, 2},
        {9, "ERR_IMAGE_PDF_OPERATION_NOT_PERMITTED", true, 8, 2},
        {10, "ERR_EN_BAD_PDF_OBJECT", false, 11, 3},
        {11, "ERR_IMAGE_PDF_UNKNOWN_ERROR", true, 11, 3},
        {12, "internal", false, 11, 3},
        {-1, "internal", false, 11, 3},
    };
    EXPECT_NO_THROW(CheckLibraryError(0));
    for (const auto& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        EXPECT_EQ(Outcome([&] { CheckLibraryError(c.code); }), c.outcome);
        try {
            // The code is raised a second time to inspect the exception object, which Outcome
            // reduces to a string. Handlers are tried in order, so the two specific types come
            // before the general one, which takes the memory and internal errors.
            CheckLibraryError(c.code);
        } catch (const KV::CCheckException& e) {
            EXPECT_EQ(e.Param(0), c.namesFile ? CUnicodeString(u"/forms/in/a.pdf") : CUnicodeString());
            EXPECT_EQ(ErrorCodeFromException(e), c.errorCode);
            EXPECT_EQ(ErrorKind(e), c.kind);
        } catch (const KV::CFileException& e) {
            EXPECT_EQ(e.FileName(), CUnicodeString(u"/forms/in/a.pdf"));
            EXPECT_EQ(ErrorKind(e), c.kind);
        } catch (const KV::CException& e) {
            EXPECT_EQ(ErrorCodeFromException(e), c.errorCode);
            EXPECT_EQ(ErrorKind(e), c.kind);
        }
    }
    // The colour library's codes have a mapping of their own: 3 means an invalid file here, while
    // CheckLibraryError turns 3 into a file exception. The two functions are not interchangeable.
    EXPECT_EQ(Outcome([] { CheckColorLibraryError(3); }), "ERR_IMAGE_PDF_INVALID_PDF_FILE");
}

// A library whose initialisation can be refused and that can ask to be unloaded.
struct CTestLibrary : PdfLib::CQpdfLibrary {
    // The client creates the library through a factory, so the test holds no pointer to the
    // instance. Static members let it steer whichever instance exists, but they outlive each one
    // and must be reset after use.
    static inline int initAnswer = 0;
    static inline bool askToTerminate = false;
    int Initialize(const char* const* folders, PdfLib::IMemoryCallback* memory) override
    {
        // A non-zero answer is returned without running the base initialisation, so a refused
        // library has set nothing up.
        return initAnswer != 0 ? initAnswer : PdfLib::CQpdfLibrary::Initialize(folders, memory);
    }
    bool ShouldTerminate() override { return askToTerminate; }
};

TEST_F(PdfLibTest, ClientLoadsLazilyAndUnloadsOnlyAboveTenMebibytes)
{
    // The factory stays in force until it is cleared at the end of the test, which keeps this
    // substitute library out of the other tests.
    CPdfLibClient::SetWrapperFactory([]() -> std::unique_ptr<PdfLib::CPdfLibWrapper> { return std::make_unique<CTestLibrary>(); });
    // A refused initialisation leaves nothing loaded; the next use tries again.
    CTestLibrary::initAnswer = 1;
    // The handle is never looked at: the call first has to load the library, and that fails. This
    // also shows that an ordinary call triggers loading, without a separate step.
    EXPECT_EQ(Outcome([&] { client.GetPageCount(1); }), "ERR_IMAGE_PDF_CANNOT_INIT_LIBRARY");
    EXPECT_FALSE(client.IsLoaded());
    CTestLibrary::initAnswer = 0;
    // The library is given poppler-data's CMap folder (none when not installed).
    EXPECT_EQ(std::string(client.GetWrapper()->GetResourceFolder(0)), CPdfLibClient::GetCMapFolder().ToUtf8());
    ASSERT_TRUE(client.IsLoaded());

    // Exactly 10,485,760 bytes keep the library loaded when the last user goes.
    CMemoryManager* memory = client.GetMemoryManager();
    // The limit is exact only because the library has no document open and counts no bytes of its
    // own here. If it held even one, the first locker would already unload it.
    void* block = memory->Alloc(CPdfLibClient::HighMemoryUsage);
    {
        // The locker counts as a user for the length of the block. Its destructor brings the count
        // back to zero, and that is the moment when the client decides whether to unload.
        CPdfLibLocker user;
        EXPECT_EQ(client.GetRefCount(), 1);
    }
    EXPECT_TRUE(client.IsLoaded());
    // The total is now 10,485,761 bytes, but crossing the limit does not unload anything by
    // itself. The library stays until the last user goes.
    void* oneMore = memory->Alloc(1);
    {
        CPdfLibLocker user;
        // Copying a locker adds a user. The two are destroyed in reverse order, so the count falls
        // from 2 to 1 with the library still loaded, and the unload comes with the second
        // destructor.
        CPdfLibLocker second(user);
        EXPECT_EQ(client.GetRefCount(), 2);
        EXPECT_TRUE(client.IsMemoryUsageHigh());
    }
    // One byte more, and the library went with its memory (the manager freed
    // the blocks).
    EXPECT_FALSE(client.IsLoaded());
    (void)block;
    (void)oneMore;

    // The library may ask to go.
    client.GetWrapper();
    // The library has just been loaded afresh and the large blocks went with the old one, so
    // memory use is no longer a reason to unload. Only the request can explain the result below.
    CTestLibrary::askToTerminate = true;
    { CPdfLibLocker user; }
    EXPECT_FALSE(client.IsLoaded());
    CTestLibrary::askToTerminate = false;
    client.Terminate();
    client.Terminate();
    // A release without a matching user raises the internal error instead of taking the count
    // below zero, as the final check of the count confirms.
    EXPECT_EQ(Outcome([&] { client.Release(); }), "internal");
    CPdfLibClient::SetWrapperFactory(nullptr);
    EXPECT_EQ(client.GetRefCount(), 0);
}

} // namespace
