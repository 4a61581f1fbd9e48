// Linked into a program for the start-up benchmark (StartupBench.cpp): the
// process ends as soon as what it shows first has painted, so that its run
// time is its time to the first paint. Built into the editor
// (VELMORA_FIRST_PAINT_PAGE), that is the page view drawing a page, its
// paper: the benchmark starts it with a form to open; built into the minimal
// Qt program, the first window with a frame (not a frameless start-up
// picture). What painted is written to the file VELMORA_FIRST_PAINT_REPORT
// names ("page" or "window"), so that a program that ends by any other road
// (a failed start, a window that never shows) is told apart from one that
// painted. Installed when the application object is made, before main goes on.
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#ifdef VELMORA_FIRST_PAINT_PAGE
#include "Layout/BoxPageView.h"
#include "wex/Window.h"
#include "win/WinQtWindows.h"
#endif

#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <unistd.h>

namespace {

// What a paint of the widget shows that counts as the first paint, or null.
const char* firstPaintOf(QWidget* widget)
{
#ifdef VELMORA_FIRST_PAINT_PAGE
    const auto* view = dynamic_cast<const CBoxPageView*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)));
    return view != nullptr && view->HasPage() ? "page" : nullptr;
#else
    return (widget->window()->windowFlags() & Qt::FramelessWindowHint) != 0 ? nullptr : "window";
#endif
}

class CFirstPaintWatcher : public QObject {
public:
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || painted || !target->isWidgetType()) {
            return false;
        }
        const char* what = firstPaintOf(static_cast<QWidget*>(target));
        if (what == nullptr) {
            return false;
        }
        painted = true;
        // After this paint has been delivered (and the window flushed): queued
        // behind it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [what] {
                if (const char* report = std::getenv("VELMORA_FIRST_PAINT_REPORT"); report != nullptr && *report != 0) {
                    if (std::FILE* file = std::fopen(report, "w")) {
                        std::fputs(what, file);
                        std::fclose(file);
                    }
                }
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
