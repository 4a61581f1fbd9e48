#pragma once
// pdf.js's reads of the export tests (the scripts of tests/js) through one
// node process for the whole test program (tests/js/server.mjs): node and
// pdf.js start once, not for every file read.
#include "ToolRun.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

// The folder of the scripts: tests/js of the sources the test program was
// built from.
inline QString PdfJsFolder()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("VELMORA_SOURCE_DIR")) +
        QStringLiteral("/tests/js");
}

// The script of tests/js by its name without ".mjs" ("fields", "fill",
// "render", "text") with its command-line arguments, run as "node
// script.mjs arguments..." would run it: its exit code (0, or 2 when it
// failed), what it printed and its error. A server that crashed, or gave no
// answer within two minutes, answers -1 and is started again for the next
// read, so that a test fails rather than waits for ever.
inline CToolRun RunPdfJs(const QString& script, const QStringList& arguments)
{
    struct CServer {
        std::unique_ptr<QProcess> process;
        ~CServer()
        {
            if (process) {
                // The end of its input ends the server.
                process->closeWriteChannel();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(10000);
                }
            }
        }
    };
    static CServer server;
    if (server.process && server.process->state() != QProcess::Running) {
        server.process.reset();
    }
    if (!server.process) {
        server.process = std::make_unique<QProcess>();
        server.process->setWorkingDirectory(PdfJsFolder());
        // What pdf.js prints beside the answers is of no use to the tests.
        server.process->setStandardErrorFile(QProcess::nullDevice());
        server.process->start(QStringLiteral("node"), {PdfJsFolder() + QStringLiteral("/server.mjs")});
        if (!server.process->waitForStarted(30000)) {
            server.process.reset();
            return {-1, {}, "node did not start"};
        }
    }
    QProcess& node = *server.process;
    QJsonArray request{script};
    for (const QString& argument : arguments) {
        request.append(argument);
    }
    node.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (!node.canReadLine() && !node.waitForReadyRead(120000)) {
            node.kill();
            node.waitForFinished(10000);
            server.process.reset();
            return {-1, {}, "the pdf.js server did not answer"};
        }
        line += node.readLine();
    }
    const QJsonObject reply = QJsonDocument::fromJson(line).object();
    return {reply.value(QStringLiteral("exitCode")).toInt(-1),
        reply.value(QStringLiteral("output")).toString().toUtf8(),
        reply.value(QStringLiteral("errors")).toString().toUtf8()};
}

} // namespace testsupport
