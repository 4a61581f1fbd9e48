// The native form file: save and reopen, the header, form templates, page
// files and their import, files of older versions, damaged files refused with
// the form left closed and empty, saving that never destroys the file it
// replaces, and the checks made before saving.
#include "FormFileTestTools.h"

#include "../../support/SyncHook.h"

#include "../../platform/kv/BlockingFifo.h"

#include "Form/BlocksLinks.h"
#include "Rules/TextRules.h"
#include "kv/Archive.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace formtest {
namespace {

// A raw header of any content, as an old or damaged file carries it.
std::string RawHeader(const char* magic, std::uint32_t version, std::int32_t pageCount)
{
    std::string bytes(magic, 4);
    bytes.append(reinterpret_cast<const char*>(&version), 4);
    bytes.append(reinterpret_cast<const char*>(&pageCount), 4);
    return bytes;
}

std::int32_t Int32At(const std::string& bytes, std::size_t offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

struct FormFileFormat : FormFixture {
    // A form of two pages with real and stand-in kinds, bound fields, a rule
    // definition used by a field, and a link.
    void BuildForm()
    {
        form.New();
        form.InsertPage(1, false);
        CShellBlock* frame = AddBlock(0, BT_Frame, CRect(10, 10, 400, 300));
        AddBlock(0, BT_Anchor, CRect(0, 0, 60, 60));
        AddBlock(0, BT_Separator, CRect(10, 400, 800, 410));
        CShellBlock* text = AddBlock(0, BT_StaticText, CRect(20, 20, 200, 60));
        field = AddBoundBlock(0, BT_EntryField, CRect(20, 80, 380, 140));
        AddBoundBlock(0, BT_Checkmark, CRect(20, 160, 60, 200));
        AddBoundBlock(1, BT_DateField, CRect(100, 100, 600, 160));
        AddBlock(1, BT_Frame, CRect(50, 50, 900, 900));
        auto* names = KV::CheckCast<CListRuleDef>(AddRuleDef(u"ListRule", u"Names"));
        names->Items().InsertAt(0, u"Anna");
        AddRuleDef(u"SpanRule", u"Amounts");
        AddRule(field, names);
        form.GetPage(0)->GetLinks().AddLink(KV::CheckCast<CBaseBlock>(text), KV::CheckCast<CBaseBlock>(frame));
    }

    // Opens the file in a fresh form of the same owner.
    std::unique_ptr<CFormFile> Reopen(const CUnicodeString& path, bool fromTemplate = false)
    {
        auto opened = std::make_unique<CFormFile>();
        opened->SetOwner(&owner);
        opened->Open(path, fromTemplate);
        return opened;
    }

    // The form is closed and holds nothing of the file it failed to read.
    void ExpectClosedAndEmpty(const CFormFile& closed)
    {
        EXPECT_FALSE(closed.IsOpen());
        EXPECT_EQ(closed.GetPageCount(), 0);
        EXPECT_EQ(closed.GetUndoStack(), nullptr);
        EXPECT_EQ(closed.GetDocumentModel()->GetChildren()->GetCount(), 0);
        EXPECT_EQ(closed.GetRuleDefs()->GetCount(), 0);
        EXPECT_TRUE(closed.GetFormId().IsEmpty());
    }

    CShellBlock* field = nullptr;
};

TEST_F(FormFileFormat, ASavedFormReopensEqual)
{
    BuildForm();
    ASSERT_TRUE(form.Publish());
    const CUnicodeString first = Path("first.vmf");
    const CUnicodeString temporary = form.GetPath();
    ASSERT_TRUE(form.SaveAs(first));
    EXPECT_EQ(form.GetPath(), first);
    EXPECT_FALSE(KV::FileSystem::FileExists(temporary));
    EXPECT_FALSE(form.IsModified());

    std::unique_ptr<CFormFile> opened = Reopen(first);
    ASSERT_TRUE(opened->IsOpen());
    EXPECT_EQ(opened->GetPath(), first);
    EXPECT_EQ(opened->GetPageCount(), 2);
    EXPECT_EQ(opened->GetFormId(), form.GetFormId());
    EXPECT_EQ(opened->GetPage(1)->GetPageDefId(), form.GetPage(1)->GetPageDefId());
    EXPECT_EQ(opened->GetRuleDefs()->GetCount(), 2);
    EXPECT_EQ(opened->GetPageNumberCounter(), 2);
    EXPECT_FALSE(opened->IsModified());
    ASSERT_NE(opened->GetUndoStack(), nullptr);
    EXPECT_FALSE(opened->GetUndoStack()->CanUndo());
    // The field's rule refers to the opened form's own definition.
    auto* openedField = KV::CheckCast<CFieldBaseBlock>(opened->GetPage(0)->GetBlocks()->GetAt(4));
    ASSERT_EQ(openedField->GetRules()->GetCount(), 1);
    EXPECT_EQ(openedField->GetRules()->GetAt(0)->GetRuleDef(), opened->GetRuleDefs()->GetAt(0));
    // The index is built from the blocks read.
    KV::CArray<KV::IObject*> indexed;
    opened->GetFieldBlocks(field->GetFieldUid(), indexed);
    ASSERT_EQ(indexed.Size(), 1);
    EXPECT_EQ(indexed[0], static_cast<KV::IObject*>(static_cast<IBlock*>(openedField)));

    const CUnicodeString second = Path("second.vmf");
    ASSERT_TRUE(opened->SaveAs(second));
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));

    // A change of a block read from the file shows the block's page.
    opened->Unpublish();
    owner.current = 0;
    KV::CheckCast<CShellBlock>(opened->GetPage(1)->GetBlocks()->GetAt(0))->SetMarked(true);
    EXPECT_EQ(owner.current, 1);
}

// The fixture was saved by the program before its reading and writing were
// made faster: two pages of every kind, a table of entry fields and
// checkmarks, a blocks group, links, bound fields and rule definitions used
// by fields. Opening and saving it again gives the same bytes.
TEST_F(FormFileFormat, AFormSavedByAnEarlierBuildOpensAndSavesByteForByte)
{
    const std::string before = ReadBytes(CUnicodeString::FromUtf8(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf"));
    ASSERT_FALSE(before.empty());
    WriteBytes(Path("before.vmf"), before);
    form.Open(Path("before.vmf"), false);
    ASSERT_TRUE(form.IsOpen());
    EXPECT_EQ(form.GetPageCount(), 2);
    EXPECT_EQ(form.GetRuleDefs()->GetCount(), 2);
    ASSERT_TRUE(form.SaveAs(Path("after.vmf")));
    EXPECT_EQ(ReadBytes(Path("after.vmf")), before) << "the saved bytes differ from the file opened";
}

TEST_F(FormFileFormat, AReopenedFormNumbersNewPagesAfterItsLargestPageNumber)
{
    form.New();
    form.InsertPage(1, false);
    form.InsertPage(2, false);
    // The page numbered 3 moves to the front: the last page carries 2.
    form.MovePage(2, 0, false);
    ASSERT_TRUE(form.SaveAs(Path("moved.vmf")));

    std::unique_ptr<CFormFile> opened = Reopen(Path("moved.vmf"));
    ASSERT_EQ(opened->GetPageCount(), 3);
    EXPECT_EQ(opened->GetPage(2)->GetPageTag(), 2);
    EXPECT_EQ(opened->GetPageNumberCounter(), 3);
    EXPECT_EQ(opened->GetPage(opened->InsertPage(3, false))->GetPageTag(), 4);
}

// Each page is made ready as it is read, unless it has no number yet: the
// number is given after the last page, and naming the page records on the
// page's stack. Either way the opened form has nothing to undo, every page
// and block has the form's stack and is listened to, and the field index
// holds a UID's blocks in page order.
TEST_F(FormFileFormat, EveryPageOfAnOpenedFormIsListenedToIndexedAndOnTheStackWithNothingToUndo)
{
    form.New();
    form.InsertPage(1, false);
    form.InsertPage(2, false);
    CShellBlock* first = AddBoundBlock(0, BT_EntryField, CRect(20, 80, 380, 140));
    AddBoundBlock(1, BT_Checkmark, CRect(20, 160, 60, 200));
    AddBlock(1, BT_Frame, CRect(50, 50, 900, 900));
    // A second block of the first field, on the last page.
    AddBlock(2, BT_EntryField, CRect(20, 80, 380, 140))->BindToModelField(&form, first->GetFieldUid());
    const CUnicodeString uid = first->GetFieldUid();

    for (const int unnumbered : {-1, 1, 2}) {
        SCOPED_TRACE(unnumbered);
        if (unnumbered >= 0) {
            form.GetPage(unnumbered)->SetPageTag(-1);
        }
        ASSERT_TRUE(form.SaveAs(Path("pages.vmf")));
        std::unique_ptr<CFormFile> opened = Reopen(Path("pages.vmf"));
        ASSERT_EQ(opened->GetPageCount(), 3);
        IUndoStack* stack = opened->GetUndoStack();
        ASSERT_NE(stack, nullptr);
        EXPECT_FALSE(stack->CanUndo());
        EXPECT_FALSE(opened->IsModified());
        if (unnumbered >= 0) {
            // After the largest number of the other pages.
            EXPECT_EQ(opened->GetPage(unnumbered)->GetPageTag(), unnumbered == 2 ? 3 : 4);
        }
        for (int i = 0; i < 3; ++i) {
            CFormLayout* page = opened->GetPage(i);
            EXPECT_EQ(page->GetUndoStack(), stack);
            IBlocks* blocks = page->GetBlocks();
            for (int k = 0; k < blocks->GetCount(); ++k) {
                EXPECT_EQ(KV::CheckCast<CShellBlock>(blocks->GetAt(k))->GetUndoStack(), stack);
            }
            // A change of a block of the page shows the page.
            owner.current = i == 0 ? 1 : 0;
            KV::CheckCast<CShellBlock>(blocks->GetAt(0))->SetMarked(true);
            EXPECT_EQ(owner.current, i);
        }
        KV::CArray<KV::IObject*> indexed;
        opened->GetFieldBlocks(uid, indexed);
        ASSERT_EQ(indexed.Size(), 2);
        EXPECT_EQ(indexed[0], static_cast<KV::IObject*>(opened->GetPage(0)->GetBlocks()->GetAt(0)));
        EXPECT_EQ(indexed[1], static_cast<KV::IObject*>(opened->GetPage(2)->GetBlocks()->GetAt(0)));
        opened->GetFieldBlocks(KV::CheckCast<CShellBlock>(form.GetPage(1)->GetBlocks()->GetAt(0))->GetFieldUid(),
            indexed);
        ASSERT_EQ(indexed.Size(), 1);
        EXPECT_EQ(indexed[0], static_cast<KV::IObject*>(opened->GetPage(1)->GetBlocks()->GetAt(0)));
        if (unnumbered >= 0) {
            form.GetPage(unnumbered)->SetPageTag(unnumbered + 1);
        }
    }
}

TEST_F(FormFileFormat, TheHeaderIsTwelveRawBytes)
{
    BuildForm();
    ASSERT_TRUE(form.SaveAs(Path("form.vmf")));
    const std::string bytes = ReadBytes(Path("form.vmf"));
    EXPECT_EQ(bytes.substr(0, 12), RawHeader("7VMF", 4, 2));
    // Unpublished: the form identifier is an empty string, the rule block
    // counts two definitions.
    EXPECT_EQ(bytes[12], '\0');
    EXPECT_EQ(Int32At(bytes, 13), 2);
}

TEST_F(FormFileFormat, ATemplateEmbedsItsSourceAndOpensUnpublished)
{
    BuildForm();
    ASSERT_TRUE(form.Publish());
    const CUnicodeString source = Path("source.pdf");
    WriteBytes(source, std::string("%PDF-1.4 source\0bytes", 21));
    form.SaveWithSourceFile(Path("form.vmt"), source);
    EXPECT_FALSE(form.GetFormId().IsEmpty());
    EXPECT_TRUE(KV::TempFile::IsTempFile(form.GetPath()));

    const std::string bytes = ReadBytes(Path("form.vmt"));
    EXPECT_EQ(bytes.substr(0, 12), RawHeader("TDDF", 4, 2));
    EXPECT_EQ(Int32At(bytes, 12), 1);
    EXPECT_EQ(Int32At(bytes, 16), 21);
    EXPECT_EQ(bytes.substr(20, 21), std::string("%PDF-1.4 source\0bytes", 21));

    std::unique_ptr<CFormFile> opened = Reopen(Path("form.vmt"), true);
    EXPECT_TRUE(opened->GetFormId().IsEmpty());
    ASSERT_EQ(opened->GetPageCount(), 2);
    EXPECT_TRUE(opened->GetPage(0)->GetPageDefId().IsEmpty());
    EXPECT_FALSE(opened->GetPage(0)->IsLocked());
    EXPECT_EQ(opened->GetPage(0)->GetBlocks()->GetCount(), form.GetPage(0)->GetBlocks()->GetCount());

    // Without the source block's flag the file is not understood.
    CFormFile misread;
    misread.SetOwner(&owner);
    EXPECT_NE(ErrorOf([&] { misread.Open(Path("form.vmt"), false); }), "");
    ExpectClosedAndEmpty(misread);
}

TEST_F(FormFileFormat, ATemplateWithoutSourceStoresAnEmptyBlock)
{
    BuildForm();
    form.SaveWithSourceFile(Path("empty.vmt"), CUnicodeString());
    const std::string bytes = ReadBytes(Path("empty.vmt"));
    EXPECT_EQ(Int32At(bytes, 12), 1);
    EXPECT_EQ(Int32At(bytes, 16), 0);
    EXPECT_EQ(Reopen(Path("empty.vmt"), true)->GetPageCount(), 2);
}

TEST_F(FormFileFormat, AnImportedPageBringsItsFieldsAndRebindsEveryBlockOnce)
{
    // The source form: two fields, the first inside a blocks group.
    form.New();
    CShellBlock* first = AddBoundBlock(0, BT_EntryField, CRect(0, 0, 300, 60));
    AddBlock(0, BT_Frame, CRect(0, 100, 300, 200));
    CShellBlock* second = AddBoundBlock(0, BT_EntryField, CRect(0, 300, 300, 360));
    ASSERT_EQ(first->GetFieldUid(), CUnicodeString(u"fld000001"));
    ASSERT_EQ(second->GetFieldUid(), CUnicodeString(u"fld000002"));
    KV::CArray<int> members;
    members.Add(0);
    members.Add(1);
    KV::CheckCast<CShellBlocks>(form.GetPage(0)->GetBlocks())->GroupBlocks(members);
    form.GetPage(0)->SetName(u"Address");
    form.SavePage(Path("page.vmp"), 0);
    EXPECT_EQ(ReadBytes(Path("page.vmp")).substr(0, 12), RawHeader("TPDF", 4, 1));

    // The target form already has a field fld000001.
    CFormFile target;
    target.SetOwner(&owner);
    target.New();
    CDocumentModel* model = target.GetDocumentModel();
    CShellBlock* own = KV::CheckCast<CShellBlock>(target.GetPage(0)->CreateBlockInRect(BT_EntryField,
        CRect(0, 0, 300, 60)).Ptr());
    own->BindToModelField(&target, CreateBlockField(BT_EntryField, model, model)->GetUID());
    target.ResetUndoStack();
    owner.calls.clear();

    ASSERT_EQ(target.ImportPageFromFile(1, Path("page.vmp")), 1);
    CFormLayout* page = target.GetPage(1);
    EXPECT_EQ(page->GetName(), CUnicodeString(u"Page 2"));
    EXPECT_EQ(page->GetPageTag(), 2);
    EXPECT_EQ(page->GetUndoStack(), target.GetUndoStack());
    EXPECT_EQ(owner.calls, std::vector<std::string>{"select 1"});
    EXPECT_EQ(model->GetChildren()->GetCount(), 3);
    // fld000001 had to become fld000002, so fld000002 became fld000003; the
    // grouped block is renamed once, not again as a member of its group.
    std::vector<std::string> uids;
    for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
        uids.push_back(KV::CheckCast<CShellBlock>(page->GetBlocks()->GetAt(i))->GetFieldUid().ToUtf8());
    }
    EXPECT_EQ(uids, (std::vector<std::string>{"", "fld000002", "", "fld000003"}));
    KV::CArray<KV::IObject*> indexed;
    target.GetFieldBlocks(u"fld000003", indexed);
    EXPECT_EQ(indexed.Size(), 1);
    target.GetFieldBlocks(u"fld000001", indexed);
    EXPECT_EQ(indexed.Size(), 1);

    // One undo step takes the page and its fields back.
    target.GetUndoStack()->Undo();
    EXPECT_EQ(target.GetPageCount(), 1);
    EXPECT_EQ(model->GetChildren()->GetCount(), 1);
    target.GetFieldBlocks(u"fld000003", indexed);
    EXPECT_TRUE(indexed.IsEmpty());
    target.GetUndoStack()->Redo();
    EXPECT_EQ(target.GetPageCount(), 2);
    EXPECT_EQ(model->GetChildren()->GetCount(), 3);
}

TEST_F(FormFileFormat, APageFileOfUnboundBlocksCarriesAnEmptyModelAndAFailedImportChangesNothing)
{
    form.New();
    AddBlock(0, BT_Frame, CRect(0, 0, 100, 100));
    form.SavePage(Path("plain.vmp"), 0);
    form.ImportPageFromFile(0, Path("plain.vmp"));
    EXPECT_EQ(form.GetPageCount(), 2);
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), 0);

    WriteBytes(Path("bad.vmp"), RawHeader("TPDF", 4, 1) + std::string(40, '\0'));
    EXPECT_EQ(ErrorOf([&] { form.ImportPageFromFile(0, Path("bad.vmp")); }), "ERR_VM_BAD_FILE_FORMAT");
    EXPECT_EQ(form.GetPageCount(), 2);
}

// Files of older versions, built as their writers laid them out.
struct OldFiles : FormFileFormat {
    // A published page with an entry field, a frame and no bound field.
    void BuildSourcePage()
    {
        form.New();
        AddBlock(0, BT_EntryField, CRect(0, 0, 300, 60));
        AddBlock(0, BT_Frame, CRect(0, 100, 300, 200));
        ASSERT_TRUE(form.Publish());
    }
    // Header, then the pieces written by store.
    void WriteOld(const CUnicodeString& path, const char* magic, std::uint32_t version,
        const std::function<void(KV::CArchive&)>& store)
    {
        WriteBytes(path, RawHeader(magic, version, 1));
        KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Append);
        {
            KV::CArchive archive(file, KV::CArchive::D_Store);
            store(archive);
        }
        file.Close();
    }
};

TEST_F(OldFiles, VersionOneTakesTheFirstPagesIdentifierAndGivesEveryBlockAField)
{
    BuildSourcePage();
    WriteOld(Path("v1.vmf"), "7VMF", 1, [&](KV::CArchive& archive) { form.GetPage(0)->Serialize(archive); });
    std::unique_ptr<CFormFile> opened = Reopen(Path("v1.vmf"));
    EXPECT_EQ(opened->GetFormId(), form.GetPage(0)->GetPageDefId());
    EXPECT_EQ(opened->GetRuleDefs()->GetCount(), 0);
    IBlocks* blocks = opened->GetPage(0)->GetBlocks();
    EXPECT_EQ(KV::CheckCast<CShellBlock>(blocks->GetAt(0))->GetFieldUid(), CUnicodeString(u"fld000001"));
    EXPECT_TRUE(KV::CheckCast<CShellBlock>(blocks->GetAt(1))->GetFieldUid().IsEmpty());
    EXPECT_EQ(opened->GetDocumentModel()->GetChildren()->GetCount(), 1);
    KV::CArray<KV::IObject*> indexed;
    opened->GetFieldBlocks(u"fld000001", indexed);
    EXPECT_EQ(indexed.Size(), 1);
}

TEST_F(OldFiles, VersionsTwoAndThreeReadTheirModelAndVersionThreeItsIdentifier)
{
    BuildSourcePage();
    CDocumentModel* model = form.GetDocumentModel();
    CreateBlockFieldNamed(BT_EntryField, model, model, u"Stored");
    auto store = [&](bool withIdentifier) {
        return [&, withIdentifier](KV::CArchive& archive) {
            if (withIdentifier) {
                archive << CUnicodeString(u"123456789012");
            }
            form.GetPage(0)->Serialize(archive);
            model->Serialize(archive);
        };
    };
    WriteOld(Path("v2.vmf"), "7VMF", 2, store(false));
    WriteOld(Path("v3.vmf"), "7VMF", 3, store(true));
    // A page file's header read as a form file: its model is not read.
    WriteOld(Path("v2.vmp"), "TPDF", 2, store(false));

    std::unique_ptr<CFormFile> two = Reopen(Path("v2.vmf"));
    EXPECT_EQ(two->GetFormId(), form.GetPage(0)->GetPageDefId());
    ASSERT_EQ(two->GetDocumentModel()->GetChildren()->GetCount(), 1);
    EXPECT_EQ(two->GetDocumentModel()->GetChildren()->GetAt(0)->GetName(), CUnicodeString(u"Stored"));
    EXPECT_EQ(Reopen(Path("v3.vmf"))->GetFormId(), CUnicodeString(u"123456789012"));
    std::unique_ptr<CFormFile> page = Reopen(Path("v2.vmp"));
    ASSERT_EQ(page->GetDocumentModel()->GetChildren()->GetCount(), 1);
    EXPECT_NE(page->GetDocumentModel()->GetChildren()->GetAt(0)->GetName(), CUnicodeString(u"Stored"));
}

TEST_F(FormFileFormat, DamagedFilesAreRefusedAndLeaveTheFormClosedAndEmpty)
{
    BuildForm();
    ASSERT_TRUE(form.SaveAs(Path("good.vmf")));
    const std::string good = ReadBytes(Path("good.vmf"));
    std::string newerPage;
    std::string lettersInId;
    {
        // A form of one page without definitions: after the header, the empty
        // identifier (1 byte) and the rule count (4 bytes), the page record
        // opens at 17 with its version.
        CFormFile small;
        small.SetOwner(&owner);
        small.New();
        ASSERT_TRUE(small.SaveAs(Path("small.vmf")));
        newerPage = ReadBytes(Path("small.vmf"));
        ASSERT_EQ(Int32At(newerPage, 17), 1);
        // The same form with an identifier of letters where the empty one
        // stands (its length, 12 units, as a small value, then UTF-16LE).
        lettersInId = newerPage.substr(0, 12) + "\x18";
        for (const char c : std::string("944475DFMing")) {
            lettersInId += std::string{c, '\0'};
        }
        lettersInId += newerPage.substr(13);
        const std::int32_t future = 99;
        std::memcpy(newerPage.data() + 17, &future, 4);
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool fromTemplate;
        const char* error;
    };
    const Case cases[] = {
        {"eleven bytes", good.substr(0, 11), false, "ERR_VM_BAD_FILE_FORMAT"},
        // Only the header tells a newer version: a page record that does not
        // read (a torn write) is damage, whatever version it seems to hold.
        {"version 5", RawHeader("7VMF", 5, 2) + good.substr(12), false, "ERR_VM_VMD_VERSION_EXCEEDS_CURRENT"},
        {"unknown magic", RawHeader("7VMX", 4, 2) + good.substr(12), false, "ERR_VM_BAD_FILE_FORMAT"},
        {"no page", RawHeader("7VMF", 4, 0) + good.substr(12), false, "ERR_VM_BAD_FILE_FORMAT"},
        {"negative page count", RawHeader("7VMF", 4, -3) + good.substr(12), false, "ERR_VM_BAD_FILE_FORMAT"},
        {"more pages than bytes", RawHeader("7VMF", 4, 0x7FFFFFFF) + good.substr(12), false,
            "ERR_VM_BAD_FILE_FORMAT"},
        {"source longer than the file", RawHeader("TDDF", 4, 2) + std::string("\1\0\0\0\xff\xff\xff\x7f", 8) + good,
            true, "ERR_VM_BAD_FILE_FORMAT"},
        {"negative source length", RawHeader("TDDF", 4, 2) + std::string("\1\0\0\0\xff\xff\xff\xff", 8) + good,
            true, "ERR_VM_BAD_FILE_FORMAT"},
        {"cut in a page", good.substr(0, good.size() / 3), false, "ERR_VM_BAD_FILE_FORMAT"},
        {"page of a newer version", newerPage, false, "ERR_VM_BAD_FILE_FORMAT"},
        // An identifier is 12 digits: any other would stop the form's barcode.
        {"identifier of letters", lettersInId, false, "ERR_BAD_ARCHIVE"},
        // Definitions and pages were read before the model failed: they go too.
        {"cut in the model", good.substr(0, good.size() - 3), false, "ERR_BAD_ARCHIVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("damaged.vmf"), c.bytes);
        CFormFile opened;
        opened.SetOwner(&owner);
        const int changes = owner.changes;
        EXPECT_EQ(ErrorOf([&] { opened.Open(Path("damaged.vmf"), c.fromTemplate); }), c.error);
        ExpectClosedAndEmpty(opened);
        EXPECT_GT(owner.changes, changes);
        // The form can be used again.
        opened.New();
        EXPECT_EQ(opened.GetPageCount(), 1);
    }
}

TEST_F(FormFileFormat, AFileThatCannotBeReadIsShownAndReportedAsABadFile)
{
    EXPECT_EQ(ErrorOf([&] { form.Open(Path("missing.vmf"), false); }), "ERR_VM_BAD_FILE_FORMAT");
    EXPECT_EQ(warnings.texts.size(), 1u);
    ExpectClosedAndEmpty(form);
}

// A FIFO waits for a writer when it is opened: it is refused at once, as a
// file that cannot be read.
TEST_F(FormFileFormat, AFifoIsRefusedAtOnceAsAFileThatCannotBeRead)
{
    const CBlockingFifo fifo(Path("fifo.vmf").ToQString());
    ASSERT_TRUE(fifo.Made());
    EXPECT_EQ(ErrorOf([&] { form.Open(Path("fifo.vmf"), false); }), "ERR_VM_BAD_FILE_FORMAT");
    EXPECT_FALSE(fifo.Rescued()) << "the open waited for a writer";
    EXPECT_EQ(warnings.texts.size(), 1u);
    ExpectClosedAndEmpty(form);
}

// A block that fails while it is stored, as a full disk would.
bool failStoring = false;

class CFailingBlock : public testkinds::CTestStaticKind {
public:
    explicit CFailingBlock(ILayout* page) : testkinds::CTestStaticKind(page, BT_Barcode) {}
    void Serialize(KV::CArchive& archive) override
    {
        if (archive.IsStoring() && failStoring) {
            KV::ThrowFileException(KV::FE_DiskFull, u"form");
        }
        testkinds::CTestStaticKind::Serialize(archive);
    }
};

KV::CPtr<CShellBlock> createFailingBlock(ILayout* page)
{
    return KV::CPtr<CShellBlock>(new CFailingBlock(page));
}

TEST_F(FormFileFormat, AFailedSaveLeavesTheExistingFileAsItWas)
{
    const TCreateBlockFunction previous = RegisterBlockKind(BT_Barcode, &createFailingBlock);
    BuildForm();
    AddBlock(1, BT_Barcode, CRect(0, 0, 300, 100));
    const CUnicodeString path = Path("kept.vmf");
    ASSERT_TRUE(form.SaveAs(path));
    const std::string before = ReadBytes(path);
    AddBlock(0, BT_Frame, CRect(500, 500, 600, 600));
    failStoring = true;

    EXPECT_FALSE(form.SaveAs(path));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(warnings.texts.size(), 1u);
    EXPECT_TRUE(form.IsModified());
    EXPECT_THROW(form.SavePage(path, 1), KV::CFileException);
    EXPECT_EQ(ReadBytes(path), before);
    // Nothing is left behind beside it.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("VM*")}, QDir::Files).size(), 0);

    failStoring = false;
    RegisterBlockKind(BT_Barcode, previous);
}

TEST_F(FormFileFormat, ASavedFileKeepsThePermissionsOfTheFileItReplacesAndNeverReplacesAReadOnlyOne)
{
    form.New();
    const QFileDevice::Permissions shared =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    const CUnicodeString existing = Path("shared.vmf");
    WriteBytes(existing, "old");
    QFile::setPermissions(existing.ToQString(), shared);
    const QFileDevice::Permissions before = QFile::permissions(existing.ToQString());
    ASSERT_TRUE(form.SaveAs(existing));
    EXPECT_EQ(QFile::permissions(existing.ToQString()), before);
    EXPECT_EQ(before & QFileDevice::ReadOther, 0);

    // A new file gets what any new file in the folder gets, not the private
    // permissions of the temporary file it was written as.
    WriteBytes(Path("plain.txt"), "plain");
    ASSERT_TRUE(form.SaveAs(Path("new.vmf")));
    EXPECT_EQ(QFile::permissions(Path("new.vmf").ToQString()), QFile::permissions(Path("plain.txt").ToQString()));

    const CUnicodeString locked = Path("locked.vmf");
    WriteBytes(locked, "kept");
    KV::FileSystem::SetAttributes(locked, KV::FA_ReadOnly);
    EXPECT_FALSE(form.SaveAs(locked));
    EXPECT_EQ(warnings.texts.size(), 1u);
    EXPECT_THROW(form.SavePage(locked, 0), KV::CFileException);
    EXPECT_EQ(ReadBytes(locked), "kept");
    KV::FileSystem::SetAttributes(locked, KV::FA_Normal);
}

// The regular files and links under the folder (at any depth, hidden ones
// too) but those of the folder itself that are named.
QStringList filesUnder(const QString& folder, const QStringList& known)
{
    QStringList found;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        // The mark of the save's private folder is no file the save writes.
        if (entry.fileName() == QStringLiteral(".velmora-private")) {
            continue;
        }
        if (entry.absolutePath() != QFileInfo(folder).absoluteFilePath() || !known.contains(entry.fileName())) {
            found.append(entry.filePath());
        }
    }
    return found;
}

// In a folder others may write, the temporary file's name is given to a link
// to another file of the user's (or to another file) while the form is
// written, or at the moment the file is flushed before it takes the target's
// name: the save neither changes that file's permissions nor puts the link
// in the target's place, nor removes what took the temporary's name, and the
// target stays as it was.
TEST_F(FormFileFormat, ASaveWorksOnTheTemporaryFileItMadeNotOnWhatItsNameLeadsToLater)
{
    const CUnicodeString target = Path("shared.vmf");
    const CUnicodeString other = Path("private.txt");
    const QString link = Path("link").ToQString();
    const QStringList known{QStringLiteral("shared.vmf"), QStringLiteral("private.txt")};
    const auto expectUntouched = [&] {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(other.ToQString()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(ReadBytes(other), "private");
        ASSERT_EQ(::lstat(QFile::encodeName(target.ToQString()).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(ReadBytes(target), "old");
    };
    // Gives the temporary's name to what stands at from.
    const auto swap = [&](const QString& from, const QString& temporary) {
        ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(temporary).constData()), 0);
    };
    QString swapped;
    // What took the temporary's name, and the folder it was made in when it
    // has one of its own, go before the next case.
    const auto clearSwapped = [&] {
        QFile::remove(swapped);
        const QString made = QFileInfo(swapped).absolutePath();
        if (made != QFileInfo(folder.path()).absoluteFilePath()) {
            QFile::remove(made + QStringLiteral("/.velmora-private"));
            QDir().rmdir(made);
        }
        swapped.clear();
    };
    WriteBytes(target, "old");
    WriteBytes(other, "private");
    ASSERT_EQ(::chmod(QFile::encodeName(target.ToQString()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(other.ToQString()).constData(), 0600), 0);

    // While the form is written.
    EXPECT_THROW(WriteFileSafely(target,
                     [&](KV::CFile& file) {
                         const QStringList made = filesUnder(folder.path(), known);
                         ASSERT_EQ(made.size(), 1);
                         ASSERT_TRUE(QFile::link(other.ToQString(), link));
                         swap(link, made[0]);
                         swapped = made[0];
                         file.Write("new", 3);
                     }),
        KV::CFileException);
    expectUntouched();
    EXPECT_TRUE(QFileInfo(swapped).isSymLink()) << "what took the name is not removed";
    clearSwapped();

    // After it is written, when it is flushed before it takes the name (no
    // check before this point can see it).
    synchook::SetBeforeFsync([&](const QString& path) {
        if (swapped.isEmpty() && path != target.ToQString() && QFileInfo(path).isFile()
            && path.startsWith(folder.path())) {
            swapped = path;
            QFile::link(other.ToQString(), link);
            swap(link, path);
        }
    });
    EXPECT_THROW(WriteFileSafely(target, [](KV::CFile& file) { file.Write("new", 3); }), KV::CFileException);
    synchook::SetBeforeFsync(nullptr);
    EXPECT_FALSE(swapped.isEmpty()) << "the save flushes its file";
    expectUntouched();
    clearSwapped();

    // Another file given the temporary's name when the write fails: it stays.
    const CUnicodeString planted = Path("planted.txt");
    WriteBytes(planted, "planted");
    EXPECT_THROW(WriteFileSafely(target,
                     [&](KV::CFile&) {
                         const QStringList made = filesUnder(folder.path(),
                             known + QStringList{QStringLiteral("planted.txt"), QStringLiteral("link")});
                         ASSERT_EQ(made.size(), 1);
                         swap(planted.ToQString(), made[0]);
                         swapped = made[0];
                         KV::ThrowFileException(KV::FE_DiskFull, target);
                     }),
        KV::CFileException);
    EXPECT_EQ(ReadBytes(CUnicodeString::FromQString(swapped)), "planted") << "only the file made is removed";
    expectUntouched();
    clearSwapped();

    // Undisturbed, the save writes the file it made and gives it the
    // target's permissions.
    WriteFileSafely(target, [](KV::CFile& file) { file.Write("new", 3); });
    EXPECT_EQ(ReadBytes(target), "new");
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(target.ToQString()).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(FormFileFormat, CheckingWhetherAFileCanBeWrittenCreatesNoFile)
{
    const CUnicodeString missing = Path("new.vmf");
    EXPECT_TRUE(CanWriteFile(missing));
    EXPECT_FALSE(KV::FileSystem::AccessFile(missing));

    const CUnicodeString existing = Path("existing.vmf");
    WriteBytes(existing, "content");
    EXPECT_TRUE(CanWriteFile(existing));
    EXPECT_EQ(ReadBytes(existing), "content");

    KV::FileSystem::SetAttributes(existing, KV::FA_ReadOnly);
    EXPECT_EQ(ErrorOf([&] { CanWriteFile(existing); }), "ERR_KF_READ_ONLY_FILE");
    EXPECT_EQ(ErrorOf([&] { CheckFileNotReadOnly(existing); }), "ERR_KF_READ_ONLY_FILE");
    KV::FileSystem::SetAttributes(existing, KV::FA_Normal);

    const CUnicodeString nowhere = Path("no such folder/form.vmf");
    EXPECT_FALSE(CanWriteFile(nowhere));
    EXPECT_EQ(warnings.texts.size(), 1u);
    EXPECT_THROW(CheckCanWriteFile(nowhere), KV::CUserException);
    EXPECT_NO_THROW(CheckCanWriteFile(missing));
}

} // namespace
} // namespace formtest
