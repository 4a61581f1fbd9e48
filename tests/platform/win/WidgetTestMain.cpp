// The main of test programs with windows: a widget application, and message
// boxes recorded instead of shown (a modal box would stall the test).
#include "WidgetTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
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

namespace {

// The waits of OnNextModal and OnNextPopup that have not seen their window yet.
std::vector<QPointer<QTimer>>& pendingModalWaits()
{
    static std::vector<QPointer<QTimer>> waits;
    return waits;
}

// Ends every wait when its test ends.
class CModalWaitsEnd : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const QPointer<QTimer>& wait : pendingModalWaits()) {
            delete wait.data();
        }
        pendingModalWaits().clear();
    }
};

} // namespace

namespace {

// Runs action on the first window that find gives, polled from the event
// loop, once it differs from before. The wait ends with its test, and after
// ten seconds when no window came.
void onNextWindow(std::function<QWidget*()> find, QWidget* before, std::function<void(QWidget* window)> action)
{
    auto* timer = new QTimer();
    timer->setInterval(5);
    QElapsedTimer since;
    since.start();
    QObject::connect(timer, &QTimer::timeout, [timer, find, action, before, since] {
        QWidget* window = find();
        if (window == nullptr || window == before) {
            if (since.hasExpired(10000)) {
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        action(window);
    });
    pendingModalWaits().emplace_back(timer);
    timer->start();
}

} // namespace

void OnNextModal(std::function<void(QWidget* modal)> action)
{
    onNextWindow([] { return QApplication::activeModalWidget(); }, QApplication::activeModalWidget(),
        std::move(action));
}

void OnNextPopup(std::function<void(QWidget* popup)> action)
{
    onNextWindow([] { return QApplication::activePopupWidget(); }, nullptr, std::move(action));
}

int main(int argc, char** argv)
{
    // Qt keeps its own dialogs' state (QtProject.conf) under the configuration
    // folder it sees first and never looks again. Tests point that folder at
    // their own temporary ones, which Qt would then recreate after the test
    // removed them; give Qt one folder of the program's run instead.
    QTemporaryDir qtConfig;
    if (qtConfig.isValid()) {
        const bool hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(qtConfig.path()));
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).sync();
        if (hadConfigHome) {
            qputenv("XDG_CONFIG_HOME", configHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    QApplication application(argc, argv);
    WinQt::SetMessageBoxHost(&MessageBoxes());
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CModalWaitsEnd());
    return RUN_ALL_TESTS();
}
