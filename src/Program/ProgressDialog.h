#pragma once
// The program's progress dialogs: the dialogs library's process dialog
// (Dialogs/ProcessDialog.h) behind the progress indicator of the shared
// library (Shared/ProgressIndicator.h).

// Registers the factory for the life of the process.
void RegisterProgressDialogs();
