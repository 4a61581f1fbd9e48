// The entry point of the dialog templates' module (velmora_dialogs.so): Qt's
// template loader (Qt UiTools) is loaded with the first dialog the program
// shows, not at start, where nothing needs it. The module sits beside the
// program; in the build tree it is also found where it was built.
#pragma once

class QIODevice;
class QWidget;

extern "C" {
// Makes a control's widget of the program's own kind under parent.
using TVelmoraMakeWidget = QWidget* (*)(QWidget* parent);

// The widget tree of the template read from file, its root a plain widget
// without a parent (the caller owns it), combo boxes and date pickers made
// by the given functions; null when the file is not a template.
QWidget* VelmoraLoadDialogTemplate(QIODevice* file, TVelmoraMakeWidget makeCombo, TVelmoraMakeWidget makeDatePicker);
}

// The module's file name, and the name of its entry point.
#define VELMORA_DIALOGS_MODULE "velmora_dialogs.so"
#define VELMORA_DIALOGS_LOAD "VelmoraLoadDialogTemplate"
