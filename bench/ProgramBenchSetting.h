// What the benchmarks that run the program's windows need: the program's own
// start-up registrations, made once, with its settings in a private folder.
#pragma once

#include "Frame/MainFrame.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraDoc.h"
#include "Program/ProgramServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace BenchSupport {

inline void RegisterProgramOnce()
{
    static QTemporaryDir settings;
    static const bool done = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
        RegisterProgramServices();
        return true;
    }();
    (void)done;
}

// The settings the program loads at its start (the grid's step among them),
// as the application's LoadSettings loads them; without it the shell settings
// keep their blank values. (No application object is made for it: ending one
// releases the process's shared resources, the embedded font among them.)
inline void LoadProgramSettings()
{
    GetShellSettings()->Load();
}

// A main frame of 1000 x 800 over a new form, as the program opens one; shown
// when show is set.
inline void OpenNewFormInFrame(std::unique_ptr<CVelmoraDoc>& document, std::unique_ptr<CMainFrame>& frame, bool show)
{
    GetShellSettings()->MainFrame.FrameRect = KV::CRect(0, 0, 1000, 800);
    document = std::make_unique<CVelmoraDoc>();
    frame = std::make_unique<CMainFrame>();
    frame->Create();
    if (show) {
        frame->ShowWindow(SW_SHOWNORMAL);
    }
    document->AttachFrame(*frame);
    document->NewForm();
}

} // namespace BenchSupport
