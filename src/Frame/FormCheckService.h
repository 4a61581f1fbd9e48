#pragma once
// The shell's form checker: the document's check command runs it over the
// form's pages (src/main.cpp registers it). The results pane lists the
// findings' texts, in page order.
#include "Frame/DocumentServices.h"

class CFormCheckService : public IFormChecker {
public:
    // The texts of the form checker's findings (FormFile/FormChecker.h); empty
    // when it found nothing.
    KV::CArray<KV::CUnicodeString> CheckForm(const KV::CArray<CFormLayout*>& pages) override;
};
