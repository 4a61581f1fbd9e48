#pragma once
// The program's progress dialogs: a QProgressDialog over the active window
// behind the progress indicator of the shared library (Shared/ProgressIndicator.h).

// Registers the factory for the life of the process.
void RegisterProgressDialogs();
