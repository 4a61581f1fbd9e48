// SQLite's own functions step Qt's statements only when Qt's SQLite plugin
// runs on that very library: proven against the loaded modules, with the
// system's library and with a stand-in copy under another name that the
// plugin binds to instead.
#include "ado/AdoConnection.h"
#include "ado/AdoLibraries.h"
#include "ado/AdoPrivate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

const char SystemSqlite[] = "libsqlite3.so.0";

// A database file with rows of every kind of value.
QString makeDatabase(const QTemporaryDir& folder)
{
    const QString file = folder.filePath(QStringLiteral("rows.db"));
    QFile(file).open(QIODevice::WriteOnly);
    CAdoConnection connection;
    connection.Open(CUnicodeString(u"Driver=QSQLITE;Database=") + CUnicodeString::FromQString(file));
    connection.Execute(u"CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB)");
    connection.Execute(u"INSERT INTO t VALUES (1, 0.5, 'ä', x'00ff'), (2, NULL, NULL, NULL), (3, -2.25, 'z', x'')");
    return file;
}

// The rows as text, and whether SQLite's own functions stepped them.
std::string readRows(const QString& file, bool& direct)
{
    CAdoConnection connection;
    connection.Open(CUnicodeString(u"Driver=QSQLITE;Database=") + CUnicodeString::FromQString(file));
    CAdoRecordset rows = connection.Execute(u"SELECT i, r, s, b FROM t ORDER BY i");
    direct = rows.Data()->SqliteStatement != nullptr;
    std::string text;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        for (int i = 0; i < 4; ++i) {
            const QVariant value = rows.GetValue(i);
            text += value.isNull() ? std::string("NULL")
                                   : (value.typeId() == QMetaType::QByteArray ? value.toByteArray().toHex().toStdString()
                                                                              : value.toString().toStdString());
            text += i < 3 ? "," : ";";
        }
    }
    return text;
}

const char ExpectedRows[] = "1,0.5,ä,00ff;2,NULL,NULL,NULL;3,-2.25,z,;";

TEST(AdoLibraries, QtsOwnSqliteStepsTheRowsDirectly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    bool direct = false;
    EXPECT_EQ(readRows(makeDatabase(folder), direct), ExpectedRows);
    EXPECT_TRUE(direct);

    // The plugin's import of sqlite3_step is the system library's function.
    CAdoConnection connection;
    connection.Open(CUnicodeString(u"Driver=QSQLITE;Database=:memory:"));
    connection.Execute(u"SELECT 1");
    const QSqlDriver* driver = connection.Execute(u"SELECT 1").Data()->Query->driver();
    void* system = dlopen(SystemSqlite, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(Ado::ImportedFunction(driver->metaObject(), "sqlite3_step"), dlsym(system, "sqlite3_step"));
    EXPECT_NE(Ado::SqliteOfDriver(driver), nullptr);
    dlclose(system);
    // An address of no loaded module, and a name the module does not import.
    int onTheStack = 0;
    EXPECT_EQ(Ado::ImportedFunction(&onTheStack, "sqlite3_step"), nullptr);
    EXPECT_EQ(Ado::ImportedFunction(driver->metaObject(), "no_such_function"), nullptr);
}

// In the death-test child: the rows read with the stand-in loaded first and
// global, so that Qt's plugin binds its SQLite calls to it and not to the
// library it names. 0 when Qt's road was taken and read the rows right.
int readThroughStandIn(const QString& standIn, const QTemporaryDir& folder)
{
    void* copy = dlopen(QFile::encodeName(standIn).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (copy == nullptr) {
        std::fprintf(stderr, "stand-in not loaded: %s\n", dlerror());
        return 2;
    }
    bool direct = true;
    const std::string rows = readRows(makeDatabase(folder), direct);
    CAdoConnection connection;
    connection.Open(CUnicodeString(u"Driver=QSQLITE;Database=:memory:"));
    const QSqlDriver* driver = connection.Execute(u"SELECT 1").Data()->Query->driver();
    const bool boundToCopy = Ado::ImportedFunction(driver->metaObject(), "sqlite3_step") == dlsym(copy, "sqlite3_step");
    std::fprintf(stderr, "direct=%d boundToCopy=%d rows=%s\n", direct, boundToCopy, rows.c_str());
    return !direct && boundToCopy && rows == ExpectedRows && Ado::SqliteOfDriver(driver) == nullptr ? 0 : 1;
}

// Run in a process of its own (the death-test child runs the test again from
// its start): the stand-in must be in place before Qt's plugin is loaded.
TEST(AdoLibraries, AnotherSqliteUnderQtsPluginIsLeftToQt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The copy: the system library's file under another name, so another
    // library to the loader.
    void* system = dlopen(SystemSqlite, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(system, nullptr);
    Dl_info where{};
    ASSERT_NE(dladdr(dlsym(system, "sqlite3_libversion"), &where), 0);
    const QString standIn = folder.filePath(QStringLiteral("libstandin-sqlite.so"));
    ASSERT_TRUE(QFile::copy(QFile::decodeName(where.dli_fname), standIn));

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(readThroughStandIn(standIn, folder)), ::testing::ExitedWithCode(0), "direct=0 boundToCopy=1");
    GTEST_FLAG_SET(death_test_style, "fast");
    dlclose(system);
}

} // namespace
