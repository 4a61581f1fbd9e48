// The shell's form checker over the form document's checker.
#include "Frame/FormCheckService.h"

#include "FormFile/FormChecker.h"

KV::CArray<CFormCheckResult> CFormCheckService::CheckForm(const KV::CArray<CFormLayout*>& pages)
{
    CFormChecker checker(pages);
    KV::CArray<CFormCheckResult> results;
    checker.CheckForm(results);
    return results;
}
