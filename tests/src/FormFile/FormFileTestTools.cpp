// The doubles and helpers of the form document's tests.
#include "FormFileTestTools.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/RuleList.h"
#include "kv/File.h"

#include <cstdlib>

namespace formtest {

namespace {

// The field classes are created by name while archives are read, as the
// program registers them at start-up.
const CDocFieldClassesRegistration fieldClasses;

} // namespace

// Every fixture constructor calls this, so it runs once per test in the same process and each
// registration has to bear being repeated.
void RegisterProgramServices()
{
    RegisterUndoStackClass();
    RegisterBlockKinds();
    RegisterTextEngineDrawer();
    RegisterRulesLibrary();
    RegisterFormDocumentServices();
}

// Only the two kinds of KV exception become text; another exception type passes through to the
// caller and fails the test there.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KV::CCheckException& error) {
        return error.Error().Identifier();
    } catch (const KV::CInternalException&) {
        return "internal";
    }
    return "";
}

std::string ReadBytes(const CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    // The buffer gets its full length first because Read fills it in place; an empty file skips
    // the read and gives an empty string.
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    if (!bytes.empty()) {
        file.Read(bytes.data(), static_cast<int>(bytes.size()));
    }
    return bytes;
}

void WriteBytes(const CUnicodeString& path, const std::string& bytes)
{
    KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
    file.Write(bytes.data(), static_cast<int>(bytes.size()));
    file.Close();
}

FormFixture::FormFixture()
{
    RegisterProgramServices();
    // The final 1 replaces the value the previous test left, so settings looked up from here on go
    // to this test's own folder.
    setenv("XDG_CONFIG_HOME", folder.path().toUtf8().constData(), 1);
    form.SetOwner(&owner);
    form.Advise(&recorder, 0);
}

FormFixture::~FormFixture()
{
    // The body runs before the members are destroyed, so the recorder hears nothing of the form's
    // own teardown.
    form.Unadvise(&recorder);
}

CUnicodeString FormFixture::Path(const char* name) const
{
    return CUnicodeString::FromQString(folder.filePath(QString::fromUtf8(name)));
}

CShellBlock* FormFixture::AddBlock(int pageIndex, int kind, const CRect& rect)
{
    // The local CPtr gives up its reference on return, so the caller gets a bare pointer that is
    // good only while the page or the undo stack holds the block.
    CPtr<IBlock> block = form.GetPage(pageIndex)->CreateBlockInRect(kind, rect);
    return KV::CheckCast<CShellBlock>(block.Ptr());
}

CShellBlock* FormFixture::AddBoundBlock(int pageIndex, int kind, const CRect& rect)
{
    CShellBlock* block = AddBlock(pageIndex, kind, rect);
    CDocumentModel* model = form.GetDocumentModel();
    CDocModelNode* field = CreateBlockField(kind, model, model);
    EXPECT_NE(field, nullptr);
    // The binding goes by the field's UID, the same key that GetFieldBlocks looks blocks up by.
    block->BindToModelField(&form, field->GetUID());
    return block;
}

std::vector<std::string> FormFixture::PageNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < form.GetPageCount(); ++i) {
        names.push_back(form.GetPage(i)->GetName().ToUtf8());
    }
    return names;
}

IRuleDef* FormFixture::AddRuleDef(const char16_t* className, const char16_t* name)
{
    return form.GetRuleDefs()->Add(GetRulesSupport()->Find(className), name);
}

void FormFixture::AddRule(CShellBlock* field, IRuleDef* definition)
{
    auto* block = KV::CheckCast<CFieldBaseBlock>(field);
    CRules* rules = block->GetRules();
    // The count is the index just past the end: with two rules present the new one goes in at 2,
    // keeping the earlier ones in order.
    rules->InsertAt(rules->GetCount(), CreateRule(definition, block->GetRuleField()));
}

int FormFixture::RuleCount(CShellBlock* field)
{
    return KV::CheckCast<CFieldBaseBlock>(field)->GetRules()->GetCount();
}

} // namespace formtest
