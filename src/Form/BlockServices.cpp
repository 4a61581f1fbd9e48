/*
 * Keeps one process-wide pointer to the form file services and one to the current page view, and
 * forwards field block bindings to the former. Both start null, and a later registration replaces
 * the earlier one. Nothing here deletes them, so whoever registers an object must register null
 * before destroying it.
 */
#include "Form/BlockServices.h"

#include "Form/Block.h"
#include "kv/Errors.h"

namespace {

IFormFileBlockServices* formFileServices = nullptr;
ICurrentPageView* currentPageView = nullptr;

} // namespace

void RegisterFormFileBlockServices(IFormFileBlockServices* services)
{
    formFileServices = services;
}

IFormFileBlockServices* GetFormFileBlockServices()
{
    return formFileServices;
}

void RegisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile)
{
    // Checked before the null test, so a wrong kind of block is caught even while no services are
    // registered.
    KV::CheckCast<CShellBlock>(block);
    if (formFileServices != nullptr) {
        formFileServices->RegisterFieldBlock(block, uid, formFile);
    }
}

void UnregisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile)
{
    KV::CheckCast<CShellBlock>(block);
    if (formFileServices != nullptr) {
        formFileServices->UnregisterFieldBlock(block, uid, formFile);
    }
}

void RegisterCurrentPageView(ICurrentPageView* view)
{
    currentPageView = view;
}

ICurrentPageView* GetCurrentPageView()
{
    return currentPageView;
}
