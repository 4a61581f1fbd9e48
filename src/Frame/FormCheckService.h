#pragma once
// The shell's form checker: the document's check command runs it over the
// form's pages (the program's start-up registrations register it). The
// results pane lists the findings, in page order, and shows a finding's blocks
// on a double click.
#include "Frame/DocumentServices.h"

class CFormCheckService : public IFormChecker {
public:
    // The form checker's findings (FormFile/FormChecker.h) with their pages
    // and blocks; empty when it found nothing.
    KV::CArray<CFormCheckFinding> CheckForm(const KV::CArray<CFormLayout*>& pages) override;
};
