// What the benchmarks that build, open or draw forms need of the program: its
// start-up registrations (the real block kinds with their page services, the
// text engine's drawer, rules and the form document's services) and a form
// owner that ignores the form's calls.
#pragma once

#include "DocumentModel/DocModelNode.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormFile/FormDocumentServices.h"
#include "FormFile/FormFile.h"
#include "Rules/RulesSupport.h"
#include "Shared/UndoStack/UndoStack.h"

#include <memory>

namespace BenchSupport {

class CBenchOwner : public IFormFileOwner {
public:
    int GetCurrentPageIndex() const override { return 0; }
    void SelectPage(int, bool) override {}
    void OnFormChanged() override {}
    void RefreshPanes() override {}
    CEmptyPageDefaults GetEmptyPageDefaults() const override { return CEmptyPageDefaults(); }
};

// Registers as the program does at start-up; keep one for the whole run.
struct CFormBenchRegistrations {
    CFormBenchRegistrations()
    {
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
    }

    CDocFieldClassesRegistration fieldClasses;
    CBenchOwner owner;
};

// The registrations of the whole run, made on first use.
inline CFormBenchRegistrations& Registrations()
{
    static CFormBenchRegistrations instance;
    return instance;
}

// A new form of one empty page, with its undo stack, owned by the run's owner.
inline std::unique_ptr<CFormFile> NewBenchForm()
{
    auto form = std::make_unique<CFormFile>();
    form->SetOwner(&Registrations().owner);
    form->New();
    return form;
}

} // namespace BenchSupport
