// Linked into a program for the start-up benchmark (StartupBench.cpp): the
// process ends as soon as the first window with a frame (not a frameless
// start-up picture) has painted, so that its run time is its time to the
// first paint. Installed when the application object is made, before main
// goes on.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <signal.h>
#include <unistd.h>

namespace {

class CFirstPaintWatcher : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || painted || !target->isWidgetType()) {
            return false;
        }
        const QWidget* window = static_cast<QWidget*>(target)->window();
        if ((window->windowFlags() & Qt::FramelessWindowHint) != 0) {
            return false;
        }
        painted = true;
        // After this paint has been delivered (and the window flushed): queued
        // behind it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                // Held at this point for bench/startup-memory, which reads
                // where the resident memory goes, then lets it end.
                if (qEnvironmentVariableIsSet("VELMORA_FIRST_PAINT_STOP")) {
                    raise(SIGSTOP);
                }
                _exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool painted = false;
};

void watchFirstPaint()
{
    QCoreApplication::instance()->installEventFilter(new CFirstPaintWatcher);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)
