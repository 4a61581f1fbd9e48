// velmora-font-sweep: exports a short text in each family named on standard
// input (one a line) in every embedding mode, one PDF file each into the
// folder given, and prints a line for every export:
//   written<TAB>family<TAB>mode<TAB>file
//   failed<TAB>family<TAB>mode<TAB>message
// scripts/font-sweep runs it over every family fontconfig lists and checks
// the files written with qpdf. A maintainer's tool, not a test.
#include "Export/Pdf/PDFExporter.h"
#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Layout.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "TextLayout/FormatedText.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

struct CMode {
    const char* name;
    int embedding;
    bool pdfa;
};

// The name goes into both the file name and the printed line. "subset" and "pdfa" embed alike and
// differ only in the PDF/A flag.
const CMode modes[] = {
    {"subset", CPdfExportSettings::FEM_EmbedSubset, false},
    {"pdfa", CPdfExportSettings::FEM_EmbedSubset, true},
    {"full", CPdfExportSettings::FEM_EmbedFull, false},
    {"none", CPdfExportSettings::FEM_DontEmbed, false},
};

// The page's picture: white, 8 by 2 inches at 300 dpi.
KV::CPtr<Image::IImage> blankPicture(const QString& folder)
{
    // 8 x 300 = 2400 pixels across and 2 x 300 = 600 down.
    QImage picture(2400, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Qt takes the resolution in dots per metre: 300 / 0.0254 is about 11811.
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(11811);
    const QString path = folder + QStringLiteral("/page.png");
    picture.save(path);
    // The object is created by its registered name, so main calls RegisterImageLibrary before this
    // function.
    KV::CPtr<Image::IImageServices> services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImageFile> file = services->OpenImageFile(KV::CUnicodeString::FromQString(path));
    return file->GetPage(0)->GetImage();
}

// Lays the sample text out on a page of its own and exports that page as a one-page PDF. Nothing
// is caught here: a KV::CException goes up to main, which prints it as a failed export.
void exportText(const QString& family, const CMode& mode, const QString& target, Image::IImage* picture)
{
    KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
    // The A4 layout is cut to the picture's 2400 by 600 pixels, so that blocks and picture share
    // one set of coordinates.
    page->SetSize(KV::CSize(2400, 600));
    page->SetMargins(KV::CRect(0, 0, 2400, 600));
    KV::CPtr<IBlock> block = page->CreateBlockInRect(BT_StaticText, KV::CRect(100, 100, 2300, 500));
    auto* text = dynamic_cast<CStaticText*>(block.Ptr());
    text->SetText(u"Sample Name 123");
    const KV::CUnicodeString face = KV::CUnicodeString::FromQString(family);
    // The font is set on characters that are already in the paragraphs, so this comes after
    // SetText.
    for (const KV::CPtr<CFormatedParagraph>& paragraph : text->GetFormatedText()->GetParagraphs()) {
        ChangeCharFormats(paragraph->GetChars(), [&](CCharFormatInfoImpl& format) {
            format.SetFontName(face);
            format.SetFontSize(20);
        });
    }
    CPdfExportSettings settings;
    settings.fontEmbeddingMode = mode.embedding;
    settings.isPdfa = mode.pdfa;
    CPDFExporter exporter(KV::CUnicodeString::FromQString(target), 1, nullptr, &settings, nullptr);
    exporter.AddPage(picture, page.Ptr());
    exporter.Close();
}

} // namespace

int main(int argc, char** argv)
{
    // Built before the count of arguments is checked, because Qt takes its own options, such as
    // -platform, out of argc and argv.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: velmora-font-sweep <folder> < families\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    Image::RegisterImageLibrary();
    RegisterUndoStackClass();
    RegisterBlockKinds();
    // Declared before the picture, so the folder with page.png is removed only after the picture
    // is released.
    QTemporaryDir scratch;
    KV::CPtr<Image::IImage> picture = blankPicture(scratch.path());
    QTextStream in(stdin);
    int index = 0;
    // At the end of input readLine gives a null string, but for a blank line an empty one that is
    // not null, so a blank line is skipped and does not end the loop.
    for (QString family = in.readLine(); !family.isNull(); family = in.readLine()) {
        family = family.trimmed();
        if (family.isEmpty()) {
            continue;
        }
        // Blank lines are not counted, and a family's exports share its number: the third family
        // gives 0003-subset.pdf, 0003-pdfa.pdf and so on.
        ++index;
        for (const CMode& mode : modes) {
            const QString target = QStringLiteral("%1/%2-%3.pdf").arg(folder).arg(index, 4, 10, QLatin1Char('0')).arg(
                QString::fromLatin1(mode.name));
            std::string failure;
            // A KV::CException ends this one export only; the next mode or family still runs.
            try {
                exportText(family, mode, target, picture.Ptr());
            } catch (const KV::CException& error) {
                failure = error.MessageText().ToUtf8();
            }
            // The file of each export, for the script's readers.
            std::cout << (failure.empty() ? "written" : "failed") << '\t' << family.toStdString() << '\t' << mode.name
                      << '\t' << (failure.empty() ? target.toStdString() : failure) << std::endl;
        }
    }
    // Failed exports do not change the exit code; they show only in the printed lines.
    return 0;
}
