// The main of test programs with windows: a widget application, and message
// boxes recorded instead of shown (a modal box would stall the test).
#include "WidgetTest.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

CMessageBoxRecorder& MessageBoxes()
{
    static CMessageBoxRecorder recorder;
    return recorder;
}

void ProcessEvents(int milliseconds)
{
    // A real loop, which waits and so runs idle work as the application's does.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ShowActive(HWND window)
{
    QWidget* widget = WinQt::WidgetOf(window);
    if (widget == nullptr) {
        return false;
    }
    ShowWindow(window, SW_SHOW);
    widget->activateWindow();
    return QTest::qWaitForWindowActive(widget);
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    WinQt::SetMessageBoxHost(&MessageBoxes());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
