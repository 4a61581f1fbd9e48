#pragma once
// The outside programs the tests hand their files to (qpdf, poppler's tools,
// ghostscript, xmllint, node), run to their end.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

struct CToolRun {
    int exitCode;
    QByteArray output;
    QByteArray errors;
};

// The program with the arguments, in the folder when one is given. A program
// that crashes, or has not ended after two minutes, answers -1, so that a
// test fails rather than waits for ever.
inline CToolRun RunTool(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        return {-1, {}, "did not finish"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        process.readAllStandardError()};
}

} // namespace testsupport
