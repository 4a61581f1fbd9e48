#pragma once
// What the record-source tests share: settings in a private folder, UTF-16
// files written byte for byte, a scripted chooser of sources, and SQLite
// databases made from statements.
#include "DatabasePrinter/DatabaseReader.h"
#include "ado/AdoConnection.h"
#include "../../support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace DatabaseTest {

inline std::string Utf8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

inline std::vector<std::string> Texts(const KV::CArray<KV::CUnicodeString>& values)
{
    std::vector<std::string> texts;
    for (const KV::CUnicodeString& value : values) {
        texts.push_back(value.ToUtf8());
    }
    return texts;
}

// Every test gets its own settings file and folder of files.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        configHome.emplace("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    }
    void TearDown() override { configHome.reset(); }
    QString settingsFile() const { return folder.filePath(QStringLiteral("config/Orvane/Velmora.ini")); }
    QByteArray settingsContents() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A file of exactly these bytes.
    KV::CUnicodeString writeBytes(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return KV::CUnicodeString::FromQString(path);
    }
    // The text as UTF-16LE after the byte-order mark.
    KV::CUnicodeString writeUnicode(const QString& name, const QString& text) const
    {
        QByteArray bytes("\xFF\xFE", 2);
        for (QChar ch : text) {
            bytes.append(static_cast<char>(ch.unicode() & 0xFF));
            bytes.append(static_cast<char>(ch.unicode() >> 8));
        }
        return writeBytes(name, bytes);
    }
    // An SQLite file made by the statements; its connection string.
    KV::CUnicodeString makeSqlite(const QString& name, std::initializer_list<const char16_t*> statements) const
    {
        writeBytes(name, QByteArray());
        const KV::CUnicodeString connectionString =
            KV::CUnicodeString(u"Driver=QSQLITE;Database=") + KV::CUnicodeString::FromQString(folder.filePath(name));
        CAdoConnection connection;
        connection.Open(connectionString);
        for (const char16_t* statement : statements) {
            connection.Execute(statement);
        }
        return connectionString;
    }

    QTemporaryDir folder;
    std::optional<testsupport::CEnvironmentVariable> configHome;
};

// The dialogs of choosing a source, answered from a script; registered for
// as long as it lives.
class CScriptedChooser : public IDatabaseSourceChooser {
public:
    CScriptedChooser() { SetDatabaseSourceChooser(this); }
    ~CScriptedChooser() override { SetDatabaseSourceChooser(nullptr); }

    bool ChooseTextFile(HWND, const KV::CUnicodeString& title, const KV::CArray<CSourceFileType>& types,
        const KV::CUnicodeString& folder, KV::CUnicodeString& path) override
    {
        shownFolder = folder;
        shownTypes = types;
        shownTitle = title;
        path = filePath;
        return !filePath.IsEmpty();
    }
    bool BuildConnectionString(HWND, KV::CUnicodeString& connectionString) override
    {
        connectionString = builtConnectionString;
        return !builtConnectionString.IsEmpty();
    }
    bool ChooseTable(HWND, const KV::CArray<KV::CUnicodeString>& tables, KV::CUnicodeString& table) override
    {
        offeredTables = tables;
        table = pickedTable;
        return !pickedTable.IsEmpty();
    }
    bool AskPassword(const KV::CUnicodeString& maskedConnectionString, const KV::CUnicodeString& key,
        KV::CUnicodeString& given) override
    {
        ++passwordQuestions;
        askedWith = maskedConnectionString;
        askedKeys.Add(key);
        given = password;
        return !password.IsEmpty();
    }

    // The answers (empty: the user cancels).
    KV::CUnicodeString filePath;
    KV::CUnicodeString builtConnectionString;
    KV::CUnicodeString pickedTable;
    KV::CUnicodeString password;
    // What the dialogs were shown.
    KV::CUnicodeString shownFolder;
    KV::CUnicodeString shownTitle;
    KV::CArray<CSourceFileType> shownTypes;
    KV::CArray<KV::CUnicodeString> offeredTables;
    KV::CUnicodeString askedWith;
    // The key of each question (empty: the login password).
    KV::CArray<KV::CUnicodeString> askedKeys;
    int passwordQuestions = 0;
};

} // namespace DatabaseTest
