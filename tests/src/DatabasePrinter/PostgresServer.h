#pragma once
// A PostgreSQL server of a test's own: a cluster made by initdb in a
// temporary folder and started by pg_ctl, reachable only through a unix
// socket in that folder (no TCP port), stopped when the object goes (also
// after a failed test). Run as root, the server runs as "nobody".
//
// The cluster trusts the user "velmora"; the user "secured" (password
// "pw-secured") must give its password.
#include <QString>
#include <QTemporaryDir>

class CPostgresServer {
public:
    CPostgresServer() = default;
    ~CPostgresServer() { Stop(); }
    CPostgresServer(const CPostgresServer&) = delete;
    CPostgresServer& operator=(const CPostgresServer&) = delete;

    // The folder of initdb and pg_ctl; empty when PostgreSQL is not installed.
    static QString FindBinaries();
    // Makes and starts the cluster; false with the reason.
    bool Start(QString& failure);
    void Stop();
    bool IsRunning() const { return running; }

    QString SocketFolder() const { return folder.path(); }
    static int Port() { return 5432; }
    static QString User() { return QStringLiteral("velmora"); }
    static QString Database() { return QStringLiteral("postgres"); }

private:
    bool run(const QString& program, const QStringList& arguments, QString& failure) const;

    QTemporaryDir folder;
    QString binaries;
    bool running = false;
};
