// The registration of the running application for the block kinds.
#include "Form/Blocks/ApplicationServices.h"

#include "DocumentModel/DocumentModel.h"

#include "kv/Errors.h"

namespace {

// Null before registration and after a null one; RelayoutBlockPresentation tolerates that,
// FindDocumentField asserts.
IBlockKindsApplication* registeredApplication = nullptr;

} // namespace

void RegisterBlockKindsApplication(IBlockKindsApplication* application)
{
    // Only the pointer is kept, so the application must outlive its registration or register null
    // before it goes.
    registeredApplication = application;
}

IBlockKindsApplication* GetBlockKindsApplication()
{
    return registeredApplication;
}

CDocModelNode* FindDocumentField(const KV::CUnicodeString& uid)
{
    KV_ASSERT(registeredApplication != nullptr);
    // Asked for on each call rather than cached, so the lookup follows whichever document is open.
    CDocumentModel* model = registeredApplication->GetDocumentModel();
    KV_ASSERT(model != nullptr);
    CDocModelNode* node = model->FindById(uid);
    KV_ASSERT(node != nullptr);
    return node;
}

void RelayoutBlockPresentation(IBlock* block)
{
    if (registeredApplication != nullptr) {
        registeredApplication->RelayoutPresentation(block);
    }
}
