#pragma once
// What the application asks of its one document while it starts and ends:
// open a form file, start a new form, ask to save changes. The document itself
// (its form, pages and commands) registers a factory at start-up; until one is
// registered the application runs without a document, so that nothing can be
// opened and a new form cannot be started.
#include "kv/String.h"

#include <functional>
#include <memory>

class CEmptyFormSettings;
class CMainFrame;

class IShellDocument {
public:
    virtual ~IShellDocument() = default;
    // The main frame exists; the document shows its pages there.
    virtual void AttachFrame(CMainFrame& frame) {}
    // Opens the form file in place of the open one. Failures raise the
    // foundation's exceptions and leave the document as it was.
    virtual void OpenFile(const KV::CUnicodeString& path) = 0;
    // Whether a form is open.
    virtual bool IsFormOpen() const = 0;
    // Starts a new form whose pages take the page settings.
    virtual void NewForm(const CEmptyFormSettings& pageSettings) = 0;
    // Asks to save unsaved changes; false when the user cancelled (or the
    // save failed), which stops the command that asked.
    virtual bool SaveModified() = 0;
};

using TShellDocumentFactory = std::function<std::unique_ptr<IShellDocument>()>;
// Registers the factory of the document (empty: none).
void RegisterShellDocumentFactory(TShellDocumentFactory factory);
const TShellDocumentFactory& GetShellDocumentFactory();

class CVelmoraApp;
// Shows the start window over the shown main frame and carries out what the
// user chooses there; registered by the dialogs at start-up (empty: none,
// and start-up opens a new form).
using TStartWindowRunner = std::function<void(CVelmoraApp& app)>;
void RegisterStartWindowRunner(TStartWindowRunner runner);
const TStartWindowRunner& GetStartWindowRunner();
