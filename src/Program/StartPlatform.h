#pragma once
// The choice of Qt's platform, made before the QApplication exists: the
// printing modes are batch jobs that show no window, so where no display is
// set they run on the offscreen platform instead of failing in Qt's platform
// plugin before they could report anything.
#include <QByteArray>

// The platform the process must use, given its arguments (element 0 the
// program's name) and the environment's DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM (null or empty when not set): "offscreen" for a printing
// mode with neither display set and no platform chosen; empty to leave the
// choice to Qt.
QByteArray ChooseStartPlatform(int count, const char* const* arguments, const char* display,
    const char* waylandDisplay, const char* chosenPlatform);

// Applies ChooseStartPlatform to the process's own arguments and environment
// (sets QT_QPA_PLATFORM when a platform was chosen). Call before the
// QApplication is made.
void PrepareStartPlatform(int count, const char* const* arguments);
