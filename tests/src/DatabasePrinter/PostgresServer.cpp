#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The account the server runs as when the test runs as root (PostgreSQL
// refuses to run as root).
bool unprivilegedAccount(uid_t& uid, gid_t& gid)
{
    if (geteuid() != 0) {
        return false;
    }
    const passwd* account = getpwnam("nobody");
    if (account == nullptr) {
        return false;
    }
    uid = account->pw_uid;
    gid = account->pw_gid;
    return true;
}

} // namespace

QString CPostgresServer::FindBinaries()
{
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    const QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    for (const QString& version : versions) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
            return bin;
        }
    }
    return QString();
}

bool CPostgresServer::run(const QString& program, const QStringList& arguments, QString& failure) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    for (const char* name : {"PGHOST", "PGPORT", "PGDATA", "PGUSER", "PGPASSWORD", "LD_PRELOAD"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    uid_t uid = 0;
    gid_t gid = 0;
    if (unprivilegedAccount(uid, gid)) {
        process.setChildProcessModifier([uid, gid]() {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
                _exit(126);
            }
        });
    }
    process.start(binaries + QLatin1Char('/') + program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        failure = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()) +
                  QString::fromLocal8Bit(process.readAllStandardOutput());
        return false;
    }
    return true;
}

bool CPostgresServer::Start(QString& failure)
{
    binaries = FindBinaries();
    if (binaries.isEmpty() || !folder.isValid()) {
        failure = QStringLiteral("PostgreSQL binaries or a temporary folder are missing");
        return false;
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (unprivilegedAccount(uid, gid) && chown(QFile::encodeName(folder.path()).constData(), uid, gid) != 0) {
        failure = QStringLiteral("cannot hand the folder to the server's account");
        return false;
    }
    const QString data = folder.filePath(QStringLiteral("data"));
    if (!run(QStringLiteral("initdb"),
            {QStringLiteral("-D"), data, QStringLiteral("-U"), User(), QStringLiteral("-A"), QStringLiteral("trust"),
                QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("--no-sync"),
                QStringLiteral("--no-instructions")},
            failure)) {
        return false;
    }
    // The trusted user, and one that must give its password.
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all velmora trust\nlocal all all scram-sha-256\n") < 0) {
        failure = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.close();
    // No autovacuum: its analyses take transaction ids, which a test counts.
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -p %2 -c fsync=off -c full_page_writes=off "
                                           "-c synchronous_commit=off -c autovacuum=off")
                                .arg(folder.path())
                                .arg(Port());
    if (!run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), folder.filePath(QStringLiteral("server.log")),
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-o"), options,
                QStringLiteral("start")},
            failure)) {
        QFile log(folder.filePath(QStringLiteral("server.log")));
        if (log.open(QIODevice::ReadOnly)) {
            failure += QString::fromLocal8Bit(log.readAll());
        }
        // pg_ctl may have started a server that did not answer in time.
        running = true;
        Stop();
        return false;
    }
    running = true;
    return true;
}

void CPostgresServer::Stop()
{
    if (!running) {
        return;
    }
    running = false;
    QString ignored;
    run(QStringLiteral("pg_ctl"),
        {QStringLiteral("-D"), folder.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("immediate"),
            QStringLiteral("-w"), QStringLiteral("stop")},
        ignored);
}
