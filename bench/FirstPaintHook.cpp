// Linked into a program for the start-up benchmark (StartupBench.cpp): the
// process ends as soon as what it shows first has painted, so that its run
// time is its time to the first paint. Built into the editor
// (VELMORA_FIRST_PAINT_PAGE), that is the page view drawing a page, its
// paper: the benchmark starts it with a form to open; built into the minimal
// Qt program, the first window with a frame (not a frameless start-up
// picture). What painted is written to the file VELMORA_FIRST_PAINT_REPORT
// names ("page" or "window"), so that a program that ends by any other road
// (a failed start, a window that never shows) is told apart from one that
// painted, followed by the time of the paint (nanoseconds of the monotonic
// clock) and the peak resident memory then (KiB): the benchmark measures to
// that point, not to the end of what the hook does next. The editor's page
// counts only when the view shows its page's blocks as their presentations
// draw them (the window drawn again, as its paint draws it, grid and all):
// otherwise the report says "page without its blocks". Installed when the
// application object is made, before main goes on; the editor's hook also
// installs the library break bench/check-breaks asks for (LibraryBreak.h).
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#ifdef VELMORA_FIRST_PAINT_PAGE
#include "Form/Layout.h"
#include "LibraryBreak.h"
#include "ShownBlocks.h"
#include "Layout/BoxPageView.h"
#include "wex/Window.h"
#include "win/WinQtWindows.h"

#include <QImage>
#include <QPixmap>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

#ifdef VELMORA_FIRST_PAINT_PAGE
[[maybe_unused]] const bool libraryBreak = BenchCheck::InstallLibraryBreak();

// Whether the page view's window shows the blocks of its page.
bool showsItsBlocks(QWidget* widget)
{
    auto* view = widget != nullptr ? dynamic_cast<CBoxPageView*>(WEX::CWindow::FromHandle(WinQt::WindowOf(widget)))
                                   : nullptr;
    if (view == nullptr || !view->HasPage()) {
        return false;
    }
    std::vector<IBlock*> blocks;
    IBlocks* list = view->GetLayout()->GetBlocks();
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        blocks.push_back(list->GetAt(i));
    }
    const QImage drawn = widget->grab().toImage();
    // The grid's and the margins' lines under a block's ink may differ from
    // the ink drawn on white: a tenth of it.
    return BenchSupport::CheckBlocksShown(drawn, BenchSupport::BlocksAlone(*view, blocks, drawn.size()), nullptr, 0.1)
        .empty();
}
#endif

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
            [what, widget = QPointer<QWidget>(static_cast<QWidget*>(target))] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                // Held at this point, before the look at what was drawn, for
                // bench/startup-memory, which reads where the resident memory
                // goes, then lets it go on.
                if (qEnvironmentVariableIsSet("VELMORA_FIRST_PAINT_STOP")) {
                    raise(SIGSTOP);
                }
                std::string shown = what;
#ifdef VELMORA_FIRST_PAINT_PAGE
                if (!showsItsBlocks(widget.data())) {
                    shown = "page without its blocks";
                }
#else
                (void)widget;
#endif
                if (const char* report = std::getenv("VELMORA_FIRST_PAINT_REPORT"); report != nullptr && *report != 0) {
                    if (std::FILE* file = std::fopen(report, "w")) {
                        std::fprintf(file, "%s\n%lld %ld\n", shown.c_str(),
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, usage.ru_maxrss);
                        std::fclose(file);
                    }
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
