/*
 * Gives a test a temporary folder that is removed along with its CTestFolder object, and free
 * functions that write, read and look up whole files by full path; a test gets such a path from
 * Path and hands it on.
 */
#pragma once
// Small helpers of the file tests: a private folder and whole-file access.
#include "kv/String.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

class CTestFolder {
public:
    // The full path of a name inside the folder.
    KV::CUnicodeString Path(const char* name) const
    {
        return KV::CUnicodeString::FromQString(dir.filePath(QString::fromUtf8(name)));
    }
    KV::CUnicodeString Folder() const { return KV::CUnicodeString::FromQString(dir.path()); }

private:
    QTemporaryDir dir;
};

inline void WriteBytes(const KV::CUnicodeString& path, const std::string& bytes)
{
    QFile file(path.ToQString());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
}

inline std::string ReadBytes(const KV::CUnicodeString& path)
{
    QFile file(path.ToQString());
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that can't be opened reads as this text, so a comparison tells it from an empty
        // file.
        return "<missing>";
    }
    QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

inline bool Exists(const KV::CUnicodeString& path)
{
    return QFile::exists(path.ToQString());
}
