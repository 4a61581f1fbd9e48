// The shell's form checker over the form document's checker.
#include "Frame/FormCheckService.h"

#include "Form/Block.h"
#include "FormFile/FormChecker.h"

KV::CArray<CFormCheckFinding> CFormCheckService::CheckForm(const KV::CArray<CFormLayout*>& pages)
{
    CFormChecker checker(pages);
    KV::CArray<CFormCheckResult> results;
    checker.CheckForm(results);
    KV::CArray<CFormCheckFinding> findings;
    for (const CFormCheckResult& result : results) {
        CFormCheckFinding finding;
        finding.Text = result.Message;
        finding.PageIndex = result.PageIndex;
        for (IBlock* block : result.Blocks) {
            finding.BlockIds.Add(block->GetId());
        }
        findings.Add(finding);
    }
    return findings;
}
