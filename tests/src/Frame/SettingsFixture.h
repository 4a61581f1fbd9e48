/*
 * Gives each test its own environment: SetUp records five variables before it redirects or clears
 * them, and TearDown puts them back from that record, so no change reaches the next test. A
 * derived fixture that overrides either method has to call this one too.
 */
#pragma once
// A private settings store and home folder for one test: XDG_CONFIG_HOME and
// HOME point into a temporary folder, so the desktop's documents and pictures
// folders lie there too.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR"}) {
            // Whether the variable was set is kept beside its value, because qgetenv returns an
            // empty array both for an unset variable and for an empty one.
            saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path("data")));
        qputenv("HOME", QFile::encodeName(folder.path()));
        qunsetenv("XDG_DOCUMENTS_DIR");
        qunsetenv("XDG_PICTURES_DIR");
    }
    void TearDown() override
    {
        for (const Saved& entry : saved) {
            if (entry.wasSet) {
                qputenv(entry.name, entry.value);
            } else {
                qunsetenv(entry.name);
            }
        }
    }
    QString Path(const char* relative) const { return folder.path() + u'/' + QString::fromUtf8(relative); }
    QString MakeFolder(const char* relative) const
    {
        QDir().mkpath(Path(relative));
        // The closing slash matches the form in which the settings keep folders, so tests can
        // compare the two directly.
        return Path(relative) + u'/';
    }
    QByteArray SettingsFile() const
    {
        QFile file(Path("config/Orvane/Velmora.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;

private:
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> saved;
};
