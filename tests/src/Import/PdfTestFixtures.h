#pragma once
// Fixtures of the import's tests, shared by its test sources: a small PDF
// source that the qpdf tool turns into a plain file and two encrypted ones
// (empty user password, user password "u"), a text file, file helpers, and
// the table of damaged copies (cut and byte-flipped every 97th byte).
#include "kv/Errors.h"
#include "kv/String.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace ImportTestFixtures {

// Two pages: the first with its own crop box and a content stream, the second
// turned a quarter (/Rotate 90); both inherit the Letter media box. No xref:
// qpdf rebuilds it.
inline const char PlainSource[] = "%PDF-1.4\n"
                                  "1 0 obj << /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> >> endobj\n"
                                  "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >> endobj\n"
                                  "3 0 obj << /Type /Page /Parent 2 0 R /Contents 5 0 R /CropBox [10 20 602 782] >> endobj\n"
                                  "4 0 obj << /Type /Page /Parent 2 0 R /Rotate 90 >> endobj\n"
                                  "5 0 obj << /Length 37 >> stream\n"
                                  "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n"
                                  "endstream endobj\n"
                                  "6 0 obj << /Names [(first) 7 0 R (second) [1 2 3]] >> endobj\n"
                                  "7 0 obj << /Kind /Target /Real 0.24 /Int 42 /Flag true /Text (abc) /Hex <00ff>"
                                  " /Big 99999.5 /Neg -99999.5 >> endobj\n"
                                  "8 0 obj << /Title (Form one) /Author <FEFF00C4> >> endobj\n"
                                  "trailer << /Root 1 0 R /Info 8 0 R /ID [<0102030405> <0a0b0c>] >>\n"
                                  "%%EOF\n";

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Runs the qpdf tool; 0 and 3 (warnings: the source has no xref) are success.
inline void RunQpdf(const QStringList& arguments)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), arguments);
    ASSERT_TRUE(qpdf.waitForFinished(30000)) << "qpdf did not run; is it installed (scripts/install-deps)?";
    ASSERT_EQ(qpdf.exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(qpdf.exitCode() == 0 || qpdf.exitCode() == 3) << qpdf.readAllStandardError().toStdString();
}

// The fixtures, made once for the whole program.
class Fixtures {
public:
    static Fixtures& Get()
    {
        static Fixtures fixtures;
        return fixtures;
    }
    QString Plain, EncryptedEmpty, EncryptedU, TextFile;
    QString Folder() const { return dir.path(); }

private:
    Fixtures()
    {
        const QString source = dir.filePath(QStringLiteral("source.pdf"));
        WriteAll(source, QByteArray(PlainSource));
        Plain = dir.filePath(QStringLiteral("plain.pdf"));
        EncryptedEmpty = dir.filePath(QStringLiteral("encrypted-empty.pdf"));
        EncryptedU = dir.filePath(QStringLiteral("encrypted-u.pdf"));
        TextFile = dir.filePath(QStringLiteral("notes.txt"));
        RunQpdf({QStringLiteral("--static-id"), source, Plain});
        RunQpdf({QStringLiteral("--static-id"), QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"),
            QStringLiteral("256"), QStringLiteral("--"), Plain, EncryptedEmpty});
        RunQpdf({QStringLiteral("--static-id"), QStringLiteral("--encrypt"), QStringLiteral("u"),
            QStringLiteral("owner"), QStringLiteral("256"), QStringLiteral("--"), Plain, EncryptedU});
        WriteAll(TextFile, QByteArray("These are notes, not a PDF file.\n"));
    }
    QTemporaryDir dir;
};

inline KV::CString Narrow(const QString& path)
{
    return KV::CString(path.toUtf8().constData());
}

inline KV::CUnicodeString Wide(const QString& path)
{
    return KV::CUnicodeString::FromQString(path);
}

// A check error's identifier, or what else was thrown.
inline std::string Outcome(const std::function<void()>& action)
{
    try {
        action();
        return "ok";
    } catch (const KV::CCheckException& e) {
        return e.Error().Identifier();
    } catch (const KV::CFileException& e) {
        return "file exception " + std::to_string(e.Kind());
    } catch (const KV::CMemoryException&) {
        return "memory";
    } catch (const KV::CInternalException&) {
        return "internal";
    }
}

// Calls walk for every copy of the table: the file cut at every 97th byte,
// then flipped (XOR 0x5A) at every 97th byte.
inline void ForEachDamagedCopy(const QByteArray& original, const std::string& name,
    const std::function<void(const QByteArray&, const std::string&)>& walk)
{
    for (int length = 0; length < original.size(); length += 97) {
        walk(original.left(length), name + " cut at " + std::to_string(length));
    }
    for (int at = 0; at < original.size(); at += 97) {
        QByteArray flipped = original;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
        walk(flipped, name + " flipped at " + std::to_string(at));
    }
}

} // namespace ImportTestFixtures
