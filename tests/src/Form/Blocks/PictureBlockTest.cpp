// The picture block and its picture storage: where the picture shows in the
// block, loading files with the page rules and the two attempts, messages
// through the reporter, undo of file and attribute changes, the embedded file
// in the block's archive (byte for byte, every version), the XML item, and the
// temporary files the storage makes and deletes.
#include "BlockKindsTestTools.h"

#include "../../../platform/image/ImageTestTools.h"
#include "../../../support/EnvironmentVariable.h"

#include "Form/Blocks/PictureBlock.h"
#include "Shared/UserMessages.h"
#include "image/ImageLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>
#include <vector>

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;
using kindtest::CBytes;

namespace {

// Stands in for the user interface and keeps messages in the order they came. The prefix tells a
// message box from a warning, which the tests depend on: an unsupported file gives a box, a
// picture that fails to decode gives a warning.
class CRecordingReporter : public IUserMessages {
public:
    int ShowMessageBox(const CUnicodeString& text, unsigned) override
    {
        shown.push_back("box: " + text.ToUtf8());
        return 1;
    }
    void ShowWarning(const CUnicodeString& text) override { shown.push_back("warning: " + text.ToUtf8()); }
    std::vector<std::string> shown;
};

class PictureBlock : public kindtest::CKindFixture {
protected:
    void SetUp() override
    {
        kindtest::CKindFixture::SetUp();
        Image::RegisterImageLibrary();
        // The reporter is registered by address and is a member of this fixture, so TearDown has
        // to withdraw it before the fixture is destroyed.
        RegisterUserMessages(&reporter);
        // The storage's temporary files go to a folder of this test alone.
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tmp")));
        // Qt takes its temporary folder from TMPDIR on Unix. The folder must exist before the
        // variable points to it, and a folder of its own lets TemporaryEntries count without
        // seeing files of other programs.
        temporaryFolder.emplace("TMPDIR", QFile::encodeName(folder.filePath(QStringLiteral("tmp"))));
    }
    void TearDown() override
    {
        // The base fixture is torn down first, while the reporter and the temporary folder are
        // still in place for whatever its blocks and undo events do as they go. Members of this
        // class are destroyed before those of the base, so leaving this to destructors would
        // reverse the order.
        kindtest::CKindFixture::TearDown();
        RegisterUserMessages(nullptr);
        temporaryFolder.reset();
    }

    CUnicodeString Path(const char* name) const
    {
        return CUnicodeString::FromQString(folder.filePath(QString::fromUtf8(name)));
    }
    int TemporaryEntries() const
    {
        // Counts files and folders at the top level without descending, so a working folder is one
        // entry however much it holds.
        return static_cast<int>(
            QDir(folder.filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    }
    std::string Bytes(const CUnicodeString& path) const
    {
        QFile file(path.ToQString());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
    void WriteBytes(const char* name, const std::string& bytes) const
    {
        QFile file(Path(name).ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // A colour picture of the size at the resolution, as a TIFF file.
    CUnicodeString Picture(const char* name, int width, int height, int resolution)
    {
        // The resolution is the same in both directions; the test of the second attempt makes its
        // own image because it needs unequal ones.
        auto image = ImageTest::Services()->CreateImage(width, height, Image::CT_Color, resolution, resolution);
        ImageTest::WriteImageFile(Path(name), Image::FF_Tiff, {image});
        return Path(name);
    }
    CUnicodeString SmallPng()
    {
        // The file is written anew at each call under the same name, so repeated calls within a
        // test give the same path.
        ImageTest::WriteImageFile(Path("small.png"), Image::FF_Png, {ImageTest::MakeShaded(40, 20, Image::CT_Color)});
        return Path("small.png");
    }
    // Four pages: black and white, grey, colour (30 wide) and colour again.
    CUnicodeString FourPages()
    {
        // The services are held for the whole call: a reference into the
        // returned pointer would outlive the object.
        const auto services = ImageTest::Services();
        // The widths 10, 20, 30 and 40 identify the pages: tests read the width of the loaded
        // picture to learn which page was taken.
        ImageTest::WriteImageFile(Path("pages.tif"), Image::FF_Tiff,
            {ImageTest::MakeBilevel(10, 10, [](int x, int) { return x < 3; }),
                ImageTest::MakeShaded(20, 10, Image::CT_Gray), ImageTest::MakeShaded(30, 10, Image::CT_Color),
                services->CreateImage(40, 10, Image::CT_Color, 300, 300)});
        return Path("pages.tif");
    }

    CPictureBlock* NewPicture() { return Create<CPictureBlock>(BT_Picture, CRect(0, 0, 400, 400)); }

    // An archive of version 3 or 4 of the block around the given file bytes.
    static CBytes StoredAs(CPictureBlock* block, int version, const std::string& file)
    {
        // These versions hold no page number, so the reader has to choose a page itself. They
        // differ in the base part, which is the static base block from version 4 on and the plain
        // base block before.
        return testbytes::StoreBytes([&](KV::CArchive& archive) {
            archive << std::int32_t(version);
            if (version >= 4) {
                block->CStaticBaseBlock::Serialize(archive);
            } else {
                block->CBaseBlock::Serialize(archive);
            }
            archive << CUnicodeString(u"scan.tif");
            // Stretch and centre differ from a new block's zoom and top left, so finding them
            // after a load proves that they were read.
            archive.WriteSmallValue(PSM_Stretch);
            archive.WriteSmallValue(PIA_Center);
            // The length stands directly before the file's bytes, and the reader relies on it to
            // find the background that follows them.
            archive << std::int32_t(file.size());
            archive.Write(file.data(), static_cast<int>(file.size()));
            block->CBackground::Serialize(archive);
            // The display flag closes the archive; OlderArchivesShowTheBestOrTheFirstPage expects
            // it to be set.
            archive << std::int32_t(1);
        });
    }

    // Declared first and so destroyed last of these members: the folder is removed after the
    // environment variable object is gone.
    QTemporaryDir folder;
    std::optional<testsupport::CEnvironmentVariable> temporaryFolder;
    CRecordingReporter reporter;
};

TEST_F(PictureBlock, ThePictureRectangleFollowsSizeModeAlignmentAndResolution)
{
    CPictureBlock* block = NewPicture();
    // Both rectangles start with other values to prove that a block without a picture clears them
    // and does not merely leave them alone.
    CRect target(1, 1, 1, 1);
    CRect source(1, 1, 1, 1);
    block->CalcPictureRect(CRect(0, 0, 400, 400), target, source);
    EXPECT_EQ(target, CRect());
    EXPECT_EQ(source, CRect());

    // The pictures are 600 by 300 pixels, the block counts 300 units to the inch. Clip at the
    // centre cuts (600 - 400) / 2 = 100 pixels on the left and leaves (400 - 300) / 2 = 50 units
    // above. At 150 dpi a pixel covers two units, so 200 by 200 pixels fill the block; resolution
    // 0 counts as 300. Zoom scales by 400 / 600 to 400 by 200, and a target without width still
    // becomes 1 by 1. Stretch ignores alignment.
    struct {
        const char* name;
        int resolution;
        int mode;
        int alignment;
        CRect block;
        CRect target;
        CRect source;
    } const cases[] = {
        {"clip, top left", 300, PSM_Clip, PIA_TopLeft, {0, 0, 400, 400}, {0, 0, 400, 300}, {0, 0, 400, 300}},
        {"clip, centre", 300, PSM_Clip, PIA_Center, {0, 0, 400, 400}, {0, 50, 400, 350}, {100, 0, 500, 300}},
        {"clip, bottom right", 300, PSM_Clip, PIA_BottomRight, {0, 0, 400, 400}, {0, 100, 400, 400}, {200, 0, 600, 300}},
        {"clip, centre, the block elsewhere", 300, PSM_Clip, PIA_Center, {100, 100, 500, 500}, {100, 150, 500, 450},
            {100, 0, 500, 300}},
        {"clip of a 150-dpi picture", 150, PSM_Clip, PIA_TopLeft, {0, 0, 400, 400}, {0, 0, 400, 400}, {0, 0, 200, 200}},
        {"clip of a picture without resolution", 0, PSM_Clip, PIA_TopLeft, {0, 0, 400, 400}, {0, 0, 400, 300},
            {0, 0, 400, 300}},
        {"zoom, centre", 300, PSM_Zoom, PIA_Center, {0, 0, 400, 400}, {0, 100, 400, 300}, {0, 0, 600, 300}},
        {"zoom, bottom left", 300, PSM_Zoom, PIA_BottomLeft, {0, 0, 400, 400}, {0, 200, 400, 400}, {0, 0, 600, 300}},
        {"zoom into a tall block", 300, PSM_Zoom, PIA_TopRight, {0, 0, 100, 400}, {0, 0, 100, 50}, {0, 0, 600, 300}},
        {"zoom into a block without area", 300, PSM_Zoom, PIA_TopLeft, {0, 0, 0, 400}, {0, 0, 1, 1}, {0, 0, 600, 300}},
        {"stretch", 300, PSM_Stretch, PIA_TopRight, {0, 0, 400, 400}, {0, 0, 400, 400}, {0, 0, 600, 300}},
    };
    // The three files have the same pixel size and differ in resolution, so differences in the
    // rectangles come from the resolution alone.
    const std::map<int, CUnicodeString> pictures = {{300, Picture("wide300.tif", 600, 300, 300)},
        {150, Picture("wide150.tif", 600, 300, 150)}, {0, Picture("wide0.tif", 600, 300, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        block->SetPictureFile(pictures.at(c.resolution), 0, true);
        block->SetSizeMode(c.mode);
        block->SetAlignment(c.alignment);
        block->CalcPictureRect(c.block, target, source);
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(source, c.source);
    }
    // The setter takes a mode outside the table without complaint; the exception comes when the
    // rectangle is calculated.
    block->SetSizeMode(7);
    EXPECT_THROW(block->CalcPictureRect(CRect(0, 0, 400, 400), target, source), KV::CInternalException);
    EXPECT_TRUE(reporter.shown.empty());
}

// Undoing the first file given to an empty block removes the picture.
TEST_F(PictureBlock, SettingAFileLoadsItUndoablyAndUndoOfTheFirstFileEmptiesTheBlock)
{
    CPictureBlock* block = NewPicture();
    EXPECT_EQ(block->GetDefaultSize(), CSize(295, 295));
    kindtest::CChangeRecorder& changes = Listen(block);
    const CUnicodeString path = Picture("wide.tif", 600, 300, 300);

    // With false as the last argument the block just notes name and page: nothing is loaded or
    // announced, and page 5 is kept although the file has a single page.
    block->SetPictureFile(path, 5, false);
    CUnicodeString file;
    int page = 0;
    block->GetPictureFile(file, page);
    EXPECT_EQ(file, path);
    EXPECT_EQ(page, 5);
    EXPECT_FALSE(block->GetPictureSupport().IsLoaded());
    EXPECT_EQ(changes.Text(), "");
    // Puts the block back to no file and page -1, the state that the undo of the next, loading
    // call is expected to restore.
    block->SetPictureFile(CUnicodeString(), -1, false);

    block->SetPictureFile(path, 0, true);
    EXPECT_EQ(changes.Text(), "before after");
    ASSERT_TRUE(block->GetPictureSupport().IsLoaded());
    EXPECT_EQ(block->GetPictureSupport().GetSize(), CSize(600, 300));
    EXPECT_EQ(block->GetPictureSupport().GetResolution(), 300);
    EXPECT_EQ(block->GetPictureSupport().GetImage()->GetColorType(), Image::CT_Color);
    block->GetPictureFile(file, page);
    EXPECT_EQ(file, path);
    EXPECT_EQ(page, 0);

    // There was no picture before the first file, so undo has to empty the storage, not load an
    // earlier copy.
    stack->Undo();
    EXPECT_FALSE(block->GetPictureSupport().IsLoaded());
    block->GetPictureFile(file, page);
    EXPECT_TRUE(file.IsEmpty());
    EXPECT_EQ(page, -1);

    stack->Redo();
    ASSERT_TRUE(block->GetPictureSupport().IsLoaded());
    EXPECT_EQ(block->GetPictureSupport().GetSize(), CSize(600, 300));
    block->GetPictureFile(file, page);
    EXPECT_EQ(file, path) << "the source file, not the saved copy undo loaded";
    EXPECT_TRUE(reporter.shown.empty());
}

TEST_F(PictureBlock, FileChangesInOneGroupUndoToTheFirstFile)
{
    CPictureBlock* block = NewPicture();
    const CUnicodeString first = Picture("wide.tif", 600, 300, 300);
    block->SetPictureFile(first, 0, true);
    {
        // Both changes in the group merge into one event that keeps the first picture; the small
        // PNG in between does not come back on undo.
        CUndoGroupGuard group(stack.Ptr());
        block->SetPictureFile(SmallPng(), 0, true);
        block->SetPictureFile(FourPages(), 2, true);
    }
    // Page 2 counts from zero and is the colour page 30 pixels wide.
    EXPECT_EQ(block->GetPictureSupport().GetSize(), CSize(30, 10));
    stack->Undo();
    CUnicodeString file;
    int page = -1;
    block->GetPictureFile(file, page);
    EXPECT_EQ(file, first);
    EXPECT_EQ(block->GetPictureSupport().GetSize(), CSize(600, 300));
    EXPECT_TRUE(stack->CanUndo()) << "the first file is a step of its own";
}

TEST_F(PictureBlock, SizeModeAndAlignmentAreUndoableAndAnEqualValueRecordsNothing)
{
    CPictureBlock* block = NewPicture();
    // With the save point here IsModified turns true at the first recorded event, which makes it a
    // test for "nothing recorded" below.
    stack->SetSavePoint();
    kindtest::CChangeRecorder& changes = Listen(block);
    // Zoom and top left are the values a new block starts with, so these two calls change nothing.
    block->SetSizeMode(PSM_Zoom);
    block->SetAlignment(PIA_TopLeft);
    EXPECT_EQ(changes.Text(), "");
    EXPECT_FALSE(stack->IsModified());
    block->SetSizeMode(PSM_Clip);
    block->SetAlignment(PIA_BottomRight);
    EXPECT_EQ(changes.Text(), "before after before after");
    stack->Undo();
    EXPECT_EQ(block->GetAlignment(), PIA_TopLeft);
    EXPECT_EQ(block->GetSizeMode(), PSM_Clip);
    stack->Undo();
    EXPECT_EQ(block->GetSizeMode(), PSM_Zoom);
    // Undoing both steps leads back exactly to the save point, so the document counts as
    // unmodified again.
    EXPECT_FALSE(stack->IsModified());
}

// Enhanced metafiles and other files the image library cannot read are
// reported as unsupported; the block keeps its picture.
TEST_F(PictureBlock, UnsupportedFilesAreReportedAndLeaveThePictureInPlace)
{
    CPictureBlock* block = NewPicture();
    const CUnicodeString path = Picture("wide.tif", 600, 300, 300);
    block->SetPictureFile(path, 0, true);
    // The least that makes an enhanced metafile recognisable: the first record has type 1 and the
    // signature stands at offset 40. The replacement is as long as what it replaces, so the size
    // stays 88 bytes.
    std::string emf(88, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    WriteBytes("drawing.emf", emf);
    WriteBytes("notes.txt", "no picture");

    kindtest::CChangeRecorder& changes = Listen(block);
    const std::string box = "box: " + KV::CMessage("ERR_VM_UNSUPPORTED_PICTURE_FORMAT").UnicodeStr().ToUtf8();
    for (const char* name : {"drawing.emf", "notes.txt", "missing.png"}) {
        SCOPED_TRACE(name);
        // Emptied in each round so that the comparison below demands exactly one box for each
        // file.
        reporter.shown.clear();
        EXPECT_EQ(GetPictureFileKind(Path(name)), PFK_Unsupported);
        EXPECT_EQ(GetImageFormatName(Path(name)), CUnicodeString(u"Unknown"));
        block->SetPictureFile(Path(name), 0, true);
        EXPECT_EQ(reporter.shown, std::vector<std::string>{box});
    }
    // A failed load still fires the pair around the attempt, three files giving three pairs, so
    // listeners cannot take "after" as proof that the picture changed.
    EXPECT_EQ(changes.Text(), "before after before after before after");
    CUnicodeString file;
    int page = -1;
    block->GetPictureFile(file, page);
    EXPECT_EQ(file, path);
    EXPECT_EQ(block->GetPictureSupport().GetSize(), CSize(600, 300));
    EXPECT_EQ(GetPictureFileKind(path), PFK_Readable);
    EXPECT_EQ(GetImageFormatName(path), KV::CMessage("MSG_IMAGE_LIBRARY_TIFF").UnicodeStr());
}

TEST_F(PictureBlock, PagesOutsideTheFileLoadTheFirstAndTheBestPageIsTheFirstInColour)
{
    const CUnicodeString pages = FourPages();
    const CUnicodeString single = SmallPng();
    struct {
        const char* name;
        // A reference, so the strings must outlive the table; pages and single are locals declared
        // above it for that reason.
        const CUnicodeString& path;
        int page;
        bool best;
        int loaded;
        int width;
    } const cases[] = {
        {"the page asked for", pages, 1, false, 1, 20},
        {"the best page: the first in colour", pages, 0, true, 2, 30},
        {"a page beyond the last", pages, 9, false, 0, 10},
        {"page -1", pages, -1, false, 0, 10},
        {"a single page ignores the best-page rule", single, 0, true, 0, 40},
        {"page -1 of a single page", single, -1, true, 0, 40},
    };
    // With the best-page rule on, page 0 of the four-page file becomes page 2: pages 0 and 1 have
    // no colour, and page 3 is in colour too but comes later. Page 9 and page -1 without the rule
    // fall back to page 0, 10 pixels wide.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureSupport support;
        // LoadPictureFile takes the page by reference and writes back the one it loaded, so it
        // needs a variable that can change.
        int page = c.page;
        ASSERT_TRUE(LoadPictureFile(support, c.path, page, c.best));
        EXPECT_EQ(page, c.loaded);
        EXPECT_EQ(support.GetSize().cx, c.width);
    }
    // Storage without a picture throws when asked for size, resolution or a file, so callers have
    // to check IsLoaded first.
    CPictureSupport empty;
    EXPECT_THROW(empty.GetSize(), KV::CInternalException);
    EXPECT_THROW(empty.GetResolution(), KV::CInternalException);
    EXPECT_THROW(SaveToFile(empty, Path("out.png")), KV::CInternalException);
    EXPECT_TRUE(reporter.shown.empty());
}

TEST_F(PictureBlock, TheSecondAttemptResamplesAPageOfUnequalResolutions)
{
    // A page of 204 by 98 dots at 204 by 98 dpi is one inch square. Resampled to 300 dpi in both
    // directions it becomes 300 by 300, which restores its true proportions.
    auto fax = ImageTest::Services()->CreateImage(204, 98, Image::CT_BlackWhite, 204, 98);
    ImageTest::WriteImageFile(Path("fax.tif"), Image::FF_Tiff, {fax});
    CPictureSupport support;
    int page = 0;
    ASSERT_TRUE(LoadPictureFile(support, Path("fax.tif"), page, false));
    EXPECT_EQ(support.GetResolution(), 300);
    EXPECT_EQ(support.GetSize(), CSize(300, 300));
    EXPECT_TRUE(reporter.shown.empty());
}

TEST_F(PictureBlock, APictureThatCannotBeDecodedIsReportedAsAWarningAndChangesNothing)
{
    CPictureSupport support;
    int page = 0;
    // A picture is loaded first so that the end of the test can show that the failed load left it
    // untouched.
    ASSERT_TRUE(LoadPictureFile(support, SmallPng(), page, false));
    // Whole headers, then picture data that fails its check sum.
    std::string png = Bytes(SmallPng());
    const std::size_t data = png.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    // The chunk name takes four bytes, so offset 6 is the third byte of the chunk's data. Changing
    // it leaves the headers and lengths whole, but the check sum no longer matches.
    png[data + 6] = static_cast<char>(png[data + 6] ^ 0x55);
    WriteBytes("broken.png", png);
    // The kind is still readable, since the damage shows when the picture data is decoded. That is
    // why the user gets a warning here and not the box for unsupported formats.
    EXPECT_EQ(GetPictureFileKind(Path("broken.png")), PFK_Readable);
    EXPECT_FALSE(LoadPictureFile(support, Path("broken.png"), page, false));
    ASSERT_EQ(reporter.shown.size(), 1u);
    // rfind with position 0 looks at the start of the text alone, so this checks for a prefix.
    EXPECT_EQ(reporter.shown[0].rfind("warning: ", 0), 0u) << reporter.shown[0];
    EXPECT_EQ(support.GetSize(), CSize(40, 20));
}

TEST_F(PictureBlock, TheEmbeddedFileComesBackByteForByteWithItsPage)
{
    CPictureBlock* block = NewPicture();
    for (int page : {0, 3}) {
        SCOPED_TRACE(page);
        const CUnicodeString path = page == 0 ? SmallPng() : FourPages();
        block->SetPictureFile(path, page, true);
        // Set so that the flag, which the archive carries as well, differs from zero and can be
        // seen to come back.
        block->SetDisplayFlag(true);
        const CBytes bytes = Store(block);
        ASSERT_GE(bytes.size(), 4u);
        // The archive begins with its version as a 32-bit number, low byte first, so byte 0 is 5
        // for the version that Store writes.
        EXPECT_EQ(bytes[0], 5);

        CPtr<CPictureBlock> copy = Construct<CPictureBlock>(BT_Picture);
        EXPECT_EQ(Load(copy.Ptr(), bytes), 0);
        CUnicodeString file;
        int loadedPage = -1;
        copy->GetPictureFile(file, loadedPage);
        // The copy names the source file although its picture came from the embedded bytes.
        EXPECT_EQ(file, path);
        EXPECT_EQ(loadedPage, page);
        EXPECT_TRUE(copy->GetDisplayFlag());
        ASSERT_TRUE(copy->GetPictureSupport().IsLoaded());
        // Writes the embedded file itself, not a newly encoded image; an encoder could give the
        // same picture in other bytes and fail the comparison.
        SaveToFile(copy->GetPictureSupport(), Path("saved"));
        EXPECT_EQ(Bytes(Path("saved")), Bytes(path));
        // Storing the loaded copy must give the same archive, so repeated saving does not alter
        // the document.
        EXPECT_EQ(Store(copy.Ptr()), bytes);
    }
    EXPECT_TRUE(reporter.shown.empty());
}

TEST_F(PictureBlock, OlderArchivesShowTheBestOrTheFirstPage)
{
    CPictureBlock* block = NewPicture();
    const std::string file = Bytes(FourPages());
    struct {
        int version;
        int page;
    } const cases[] = {{3, 2}, {4, 0}};
    // Version 3 applies the best-page rule and gets page 2, the first in colour and 30 wide.
    // Version 4 takes page 0, 10 wide. The choice must stay tied to the version, or old documents
    // would show another page.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CPtr<CPictureBlock> old = Construct<CPictureBlock>(BT_Picture);
        EXPECT_EQ(Load(old.Ptr(), StoredAs(block, c.version, file)), 0);
        CUnicodeString source;
        int page = -1;
        old->GetPictureFile(source, page);
        EXPECT_EQ(source, CUnicodeString(u"scan.tif"));
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(old->GetSizeMode(), PSM_Stretch);
        EXPECT_EQ(old->GetAlignment(), PIA_Center);
        EXPECT_TRUE(old->GetDisplayFlag());
        EXPECT_EQ(old->GetPictureSupport().GetSize().cx, c.page == 2 ? 30 : 10);
    }
}

// Bytes that cannot be loaded are kept and written back unchanged, and an
// embedded length beyond the archive is refused before it is allocated.
TEST_F(PictureBlock, EmbeddedBytesThatCannotBeLoadedAreKeptAndLengthsAreChecked)
{
    CPictureBlock* block = NewPicture();
    // Begins with the PNG signature but has no chunks after it, so it cannot be decoded.
    const std::string damaged = "\x89PNG\r\n\x1a\n not really a picture";
    CPtr<CPictureBlock> target = Construct<CPictureBlock>(BT_Picture);
    const CBytes bytes = StoredAs(block, 4, damaged);
    EXPECT_EQ(Load(target.Ptr(), bytes), 0);
    EXPECT_FALSE(target->GetPictureSupport().IsLoaded());
    EXPECT_TRUE(target->GetPictureSupport().HasUndecodedData());
    EXPECT_EQ(reporter.shown.size(), 1u);
    const CBytes stored = Store(target.Ptr());
    const std::string text(stored.begin(), stored.end());
    // Builds what the archive must contain: the length as four bytes, low byte first, then the
    // damaged bytes. Setting the first byte is enough because the length, 29, fits in it.
    EXPECT_NE(text.find(std::string(4, '\0').replace(0, 1, 1, char(damaged.size())) + damaged), std::string::npos);
    CPtr<CPictureBlock> again = Construct<CPictureBlock>(BT_Picture);
    // A second round through the archive shows that the undecoded bytes survive further saves and
    // not just the first.
    Load(again.Ptr(), stored);
    EXPECT_EQ(Store(again.Ptr()), stored);

    // Length 0: no picture.
    CPtr<CPictureBlock> empty = Construct<CPictureBlock>(BT_Picture);
    EXPECT_EQ(Load(empty.Ptr(), StoredAs(block, 4, std::string())), 0);
    EXPECT_FALSE(empty->GetPictureSupport().IsLoaded());
    // An empty file is told apart from a damaged one: nothing is loaded and no undecoded data is
    // left to write back.
    EXPECT_FALSE(empty->GetPictureSupport().HasUndecodedData());

    // A length beyond the bytes left.
    const CBytes whole = StoredAs(block, 4, Bytes(SmallPng()));
    // The cut has to reach through the background and the flag at the end into the picture's
    // bytes, so that the stored length promises more than is left.
    const CBytes cut(whole.begin(), whole.end() - 30);
    CPtr<CPictureBlock> truncated = Construct<CPictureBlock>(BT_Picture);
    ExpectRefused(truncated.Ptr(), cut);
    EXPECT_FALSE(truncated->GetPictureSupport().IsLoaded());
}

// The storage deletes the working copies and folders it made, and the file undo
// event its saved copy.
TEST_F(PictureBlock, TemporaryFilesAreDeletedWhenTheyAreNoLongerNeeded)
{
    const CUnicodeString png = SmallPng();
    const CUnicodeString tiff = Picture("wide.tif", 600, 300, 300);
    {
        // The inner scope ends the storage's life while the test can still count, which checks the
        // destructor as well as Clear.
        CPictureSupport support;
        int page = 0;
        LoadPictureFile(support, png, page, false);
        EXPECT_EQ(TemporaryEntries(), 2) << "a working copy and a working folder";
        // The second load brings its own copy and folder and must delete the first pair, so the
        // count stays at two.
        LoadPictureFile(support, tiff, page, false);
        EXPECT_EQ(TemporaryEntries(), 2);
        // A load that fails must remove what it made and keep the files of the picture still
        // shown.
        LoadPictureFile(support, Path("missing.png"), page, false);
        EXPECT_EQ(TemporaryEntries(), 2);
        support.Clear();
        EXPECT_EQ(TemporaryEntries(), 0);
        // Loaded once more after Clear, so that the destructor has something to delete.
        LoadPictureFile(support, png, page, false);
    }
    EXPECT_EQ(TemporaryEntries(), 0);

    CPictureBlock* block = NewPicture();
    block->SetPictureFile(png, 0, true);
    // This change replaces a picture, so its undo event saves a copy of the PNG. The first change
    // had no picture to save, which gives two plus one entries.
    block->SetPictureFile(tiff, 0, true);
    EXPECT_EQ(TemporaryEntries(), 3) << "the picture's two and the undo event's saved copy";
    // The constructed block lives until the end of the statement, so its own temporary files are
    // gone again before the count.
    Load(Construct<CPictureBlock>(BT_Picture).Ptr(), Store(block));
    block->GetXmlDescription(300);
    EXPECT_EQ(TemporaryEntries(), 3);
    // Dropping the undo events deletes the saved copy; the two entries of the picture on show
    // remain.
    stack->Clear();
    EXPECT_EQ(TemporaryEntries(), 2);
}

TEST_F(PictureBlock, TheXmlItemCarriesThePictureFileInHexadecimal)
{
    CPictureBlock* block = NewPicture();
    const std::string head = "\n<FormItem Type=\"Picture\" UID=\"" + block->GetIdText().ToUtf8() + "\">"
        + "\n<Rect l=\"0\" t=\"0\" r=\"400\" b=\"400\"/>" + block->CBackground::GetXmlDescription().ToUtf8();
    // An empty block still writes the whole item, with an empty rectangle, page -1 and data of
    // size 0.
    EXPECT_EQ(block->GetXmlDescription(300).ToUtf8(),
        head + "\n<PictureItem>\n<Rect l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>\n<SourceFile></SourceFile>"
               "\n<FilePage>-1</FilePage>\n<Alignment>TopLeft</Alignment>\n<SizeMode>Zoom</SizeMode>"
               "\n<PictureData Type=\"\" Size=\"0\">\n</PictureData>\n</PictureItem>");

    const CUnicodeString png = SmallPng();
    block->SetPictureFile(png, 0, true);
    block->SetAlignment(PIA_Center);
    const std::string file = Bytes(png);
    std::string hex;
    for (const char byte : file) {
        static const char digits[] = "0123456789ABCDEF";
        // The cast matters where char is signed: the first byte of a PNG file, 0x89, would be
        // negative, and the shift would give an index outside the digits. As unsigned it yields 8
        // and 9.
        hex += digits[static_cast<unsigned char>(byte) >> 4];
        hex += digits[static_cast<unsigned char>(byte) & 0x0F];
    }
    const std::string type = KV::CMessage("MSG_IMAGE_LIBRARY_PNG").UnicodeStr().ToUtf8();
    // At 150 dpi the block's 400 units become 200. The picture of 40 by 20 zooms to 200 by 100,
    // and centring puts it (200 - 100) / 2 = 50 below the top, hence the rectangle from 50 to 150.
    EXPECT_EQ(block->GetXmlDescription(150).ToUtf8(),
        "\n<FormItem Type=\"Picture\" UID=\"" + block->GetIdText().ToUtf8() + "\">"
            + "\n<Rect l=\"0\" t=\"0\" r=\"200\" b=\"200\"/>" + block->CBackground::GetXmlDescription().ToUtf8()
            + "\n<PictureItem>\n<Rect l=\"0\" t=\"50\" r=\"200\" b=\"150\"/>\n<SourceFile>" + png.ToUtf8()
            + "</SourceFile>\n<FilePage>0</FilePage>\n<Alignment>Center</Alignment>\n<SizeMode>Zoom</SizeMode>"
              "\n<PictureData Type=\""
            + type + "\" Size=\"" + std::to_string(file.size()) + "\">" + hex + "\n</PictureData>\n</PictureItem>");
}

TEST_F(PictureBlock, CopyingAttributesTakesFileModeAlignmentFlagAndBackgroundButNotThePicture)
{
    // The values are set on the family block before the new one is made; the new block takes them
    // over during its creation, without a call from the test.
    CPictureBlock* family = Family<CPictureBlock>(BT_Picture);
    family->SetPictureFile(SmallPng(), 0, true);
    family->SetSizeMode(PSM_Clip);
    family->SetAlignment(PIA_BottomLeft);
    family->SetDisplayFlag(true);
    family->SetSameAsFormBackground(false);

    CPictureBlock* created = NewPicture();
    CUnicodeString file;
    int page = 0;
    created->GetPictureFile(file, page);
    EXPECT_EQ(file, SmallPng());
    // The file name is taken over but the page goes back to -1 and nothing is loaded, so the name
    // alone does not mean that there is a picture.
    EXPECT_EQ(page, -1);
    EXPECT_FALSE(created->GetPictureSupport().IsLoaded());
    EXPECT_EQ(created->GetSizeMode(), PSM_Clip);
    EXPECT_EQ(created->GetAlignment(), PIA_BottomLeft);
    EXPECT_TRUE(created->GetDisplayFlag());
    EXPECT_FALSE(created->IsSameAsFormBackground());

    // A null source passes without an exception, whereas a block of another class is refused.
    created->CopyAttributesFrom(nullptr);
    EXPECT_THROW(created->CopyAttributesFrom(Create<CShellBlock>(BT_Frame, CRect(0, 0, 100, 100))),
        KV::CInternalException);
}

} // namespace
