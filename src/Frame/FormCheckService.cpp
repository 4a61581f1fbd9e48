// The shell's form checker over the form document's checker.
#include "Frame/FormCheckService.h"

#include "FormFile/FormChecker.h"

KV::CArray<KV::CUnicodeString> CFormCheckService::CheckForm(const KV::CArray<CFormLayout*>& pages)
{
    CFormChecker checker(pages);
    KV::CArray<CFormCheckResult> results;
    checker.CheckForm(results);
    KV::CArray<KV::CUnicodeString> texts;
    for (const CFormCheckResult& result : results) {
        texts.Add(result.Message);
    }
    return texts;
}
