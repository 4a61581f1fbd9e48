#pragma once
// The temporary files and settings of a PDF test program go to folders of the
// program's own, so that a test can see that nothing was left behind. Set up
// once per program, before the first test.
#include "image/ImageLibrary.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline QTemporaryDir& ProgramFolder()
{
    static QTemporaryDir folder;
    return folder;
}

inline QString TempFolder()
{
    return ProgramFolder().path() + QStringLiteral("/tmp");
}

inline const bool pdfTestEnvironmentReady = [] {
    QDir().mkpath(TempFolder());
    qputenv("TMPDIR", QFile::encodeName(TempFolder()));
    // The GUI application's runtime folder, which Qt would otherwise make in
    // the temporary folder the tests watch.
    const QString runtime = ProgramFolder().path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ProgramFolder().path() + QStringLiteral("/config")));
    Image::RegisterImageLibrary();
    return true;
}();

inline QStringList TempFolderEntries()
{
    return QDir(TempFolder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}
