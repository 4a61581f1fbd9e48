// The registrations of the form document library and the registry of the XVM
// reader.
#include "FormFile/FormDocumentServices.h"

#include "DocumentModel/DocumentModelServices.h"
#include "Form/BlockKindServices.h"
#include "Form/BlockServices.h"
#include "FormFile/FormFile.h"
#include "Rules/RuleDef.h"
#include "kv/Errors.h"

namespace {

// Holds one function at a time, so a second registration replaces the first.
TCreateXVMReaderFunction createXVMReader = nullptr;

// The form file as blocks and the data model reach it: every call names the
// form file concerned.
class CFormFileServices : public IFormFileBlockServices, public IDocumentModelOwnerServices {
public:
    void RegisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile) override
    {
        KV_ASSERT(formFile != nullptr);
        // The uid must not be empty, since the index asserts on it.
        formFile->OnBlockBound(block, uid);
    }
    void UnregisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile) override
    {
        KV_ASSERT(formFile != nullptr);
        // The index entry goes before the model is told of the change, so lookups during that
        // notification see the updated index.
        formFile->OnBlockUnbound(block, uid);
    }
    IArray<IRuleDef>* GetRuleDefs(CFormFile* formFile) override
    {
        // Unlike the other calls, this one accepts a null form file and answers null, so callers
        // must check the result.
        return formFile != nullptr ? formFile->GetRuleDefs() : nullptr;
    }
    void GetFieldBlocks(CFormFile* formFile, const KV::CUnicodeString& uid,
        KV::CArray<KV::IObject*>& blocks) override
    {
        KV_ASSERT(formFile != nullptr);
        // Replaces whatever the caller's array held.
        formFile->GetFieldBlocks(uid, blocks);
    }
};

} // namespace

void RegisterFormDocumentServices()
{
    // Static because the registrations take its address, which must stay valid after this function
    // returns. One object can serve every form since it keeps no state.
    static CFormFileServices services;
    RegisterFormFileBlockServices(&services);
    RegisterDocumentModelOwnerServices(&services);
    RegisterDefaultBlockText(&SetDefaultBlockText);
}

void RegisterXVMReader(TCreateXVMReaderFunction function)
{
    createXVMReader = function;
}

std::unique_ptr<IXVMReader> CreateXVMReader()
{
    KV_ASSERT(createXVMReader != nullptr);
    std::unique_ptr<IXVMReader> reader = createXVMReader();
    // A registered function that returns null stops here.
    KV_ASSERT(reader != nullptr);
    return reader;
}
