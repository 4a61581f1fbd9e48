// The wait cursor, as Qt's application override cursor.
#include "wex/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace WEX {

CWaitCursor::CWaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        shown = true;
    }
}

CWaitCursor::~CWaitCursor()
{
    if (shown && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace WEX
