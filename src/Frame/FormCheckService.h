#pragma once
// The shell's form checker: the document's check command runs it over the
// form's pages (the program's start-up registrations register it). The
// results pane lists the findings, in page order.
#include "Frame/DocumentServices.h"
#include "FormFile/FormChecker.h"

class CFormCheckService : public IFormChecker {
public:
    // The form checker's findings (FormFile/FormChecker.h); empty when it
    // found nothing.
    KV::CArray<CFormCheckResult> CheckForm(const KV::CArray<CFormLayout*>& pages) override;
};
