// The file dialogs on the offscreen platform, driven as a user drives them:
// the types each dialog offers, the proposed template names when the type
// changes, what is remembered after OK and Cancel, the picture dialog's name
// resolution, the page image dialog's check box and overwrite question, and
// the PDF dialog's options button.
#include "FileDialogDriver.h"
#include "SettingsFixture.h"

#include "Dialogs/FileDialogs/FileDialogs.h"
#include "Dialogs/FileDialogs/ImageFileDialogs.h"
#include "Export/Pdf/PDFExportSettings.h"
#include "Frame/SettingsShell.h"
#include "Shared/UnSup/Image9SupportImpl.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <QFile>
#include <QImage>

#include <string>
#include <vector>

using KV::CUnicodeString;
using namespace filedialogtest;

namespace {

CUnicodeString U(const QString& text)
{
    return CUnicodeString::FromQString(text);
}

QString Q(const CUnicodeString& text)
{
    return text.ToQString();
}

QString TextOfMessage(const char* id)
{
    return KV::MessageText(id).ToQString();
}

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class FileDialogs : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        Image::RegisterImageLibrary();
        ResetImageSupport();
        ResetImageDialogLists();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        CShellSettings& settings = *GetShellSettings();
        settings.DialogFolders.SaveTemplatePath = U(MakeFolder("Documents"));
        settings.ImageFiles.LoadImagePath = CUnicodeString();
        settings.ImageFiles.LoadImageFormat = 0;
        settings.ImageFiles.SaveImagePath = U(MakeFolder("Pictures"));
    }
    void TearDown() override
    {
        RegisterPdfExportOptionsDialog(nullptr);
        ResetImageDialogLists();
        SettingsFixture::TearDown();
    }
    std::vector<QString> Shown()
    {
        std::vector<QString> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(Q(box.text));
        }
        MessageBoxes().shown.clear();
        return texts;
    }
    CSaveTemplateRequest TemplateRequest(const QString& templates)
    {
        CSaveTemplateRequest request;
        request.FilterName = u"Velmora Forms";
        request.Extension = u".vmf";
        request.ProposedName = u"Invoice";
        request.OfferTemplates = true;
        request.TemplatesFolder = U(templates);
        return request;
    }
};

TEST(FileDialogMasks, AnExtensionWithOrWithoutItsDotGivesOneMask)
{
    const struct {
        const char16_t* extension;
        const char16_t* mask;
    } cases[] = {{u"", u"*"}, {u"ptf", u"*.ptf"}, {u".ptf", u"*.ptf"}, {u".dtf", u"*.dtf"}};
    for (const auto& row : cases) {
        EXPECT_EQ(Q(MakeExtensionWildcard(row.extension)), QString::fromStdU16String(row.mask));
    }
}

TEST_F(FileDialogs, TheFormTemplateTypeProposesTheFirstFreeNameEveryTimeAndTheFormTypeGoesBack)
{
    const QString templates = MakeFolder("Templates");
    Touch(templates + "FormTemplate.dtf");
    Touch(templates + "FormTemplate1.dtf");
    const QString documents = MakeFolder("Documents");
    QStringList seen;
    OnNextFileDialog([&](QFileDialog* dialog) {
        seen << Folder(dialog) + "|" + NameBox(dialog)->text();
        ChooseType(dialog, 1);
        seen << Folder(dialog) + "|" + NameBox(dialog)->text();
        ChooseType(dialog, 0);
        seen << Folder(dialog) + "|" + NameBox(dialog)->text();
        ChooseType(dialog, 2);
        seen << Folder(dialog) + "|" + NameBox(dialog)->text();
        ChooseType(dialog, 1);
        seen << Folder(dialog) + "|" + NameBox(dialog)->text();
        Accept(dialog);
    });
    CUnicodeString path;
    int kind = -1;
    ASSERT_TRUE(RunSaveTemplateDialog(TemplateRequest(templates), path, kind));
    const QString t = QDir(templates).absolutePath();
    const QString d = QDir(documents).absolutePath();
    EXPECT_EQ(seen, (QStringList{d + "|Invoice.vmf", t + "|FormTemplate2.dtf", d + "|Invoice.vmf",
                        t + "|PageTemplate.ptf", t + "|FormTemplate2.dtf"}));
    EXPECT_EQ(kind, SaveKind_FormTemplate);
    EXPECT_EQ(QDir::cleanPath(Q(path)), t + "/FormTemplate2.dtf");
    EXPECT_EQ(Q(GetShellSettings()->DialogFolders.SaveTemplatePath), documents)
        << "a template's folder is not the forms' folder";
}

TEST_F(FileDialogs, TheSaveFolderIsRememberedOnlyAfterOKWithAFormType)
{
    const QString templates = MakeFolder("Templates");
    const QString documents = MakeFolder("Documents");
    const QString other = MakeFolder("Other");
    const struct {
        const char* name;
        bool accept;
        int type;
        int kind;
        bool remembered;
    } cases[] = {
        {"cancelled", false, 0, -1, false},
        {"form", true, 0, SaveKind_Form, true},
        {"all files count as the form", true, 3, SaveKind_Form, true},
        {"page template", true, 2, SaveKind_PageTemplate, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        GetShellSettings()->DialogFolders.SaveTemplatePath = U(documents);
        OnNextFileDialog([&](QFileDialog* dialog) {
            ChooseType(dialog, row.type);
            if (!row.accept) {
                Cancel(dialog);
                return;
            }
            TypeAndAccept(dialog, other + (row.type == 2 ? "page.ptf" : "form.vmf"));
        });
        CUnicodeString path(u"untouched");
        int kind = -1;
        EXPECT_EQ(RunSaveTemplateDialog(TemplateRequest(templates), path, kind), row.accept);
        EXPECT_EQ(kind, row.kind);
        if (!row.accept) {
            EXPECT_EQ(Q(path), QStringLiteral("untouched"));
        }
        EXPECT_EQ(Q(GetShellSettings()->DialogFolders.SaveTemplatePath), row.remembered ? other : documents);
    }
}

TEST_F(FileDialogs, TheTemplateOpenDialogOffersOnlyItsKind)
{
    const QString templates = MakeFolder("Templates");
    Touch(templates + "Letter.dtf");
    Touch(templates + "Back.ptf");
    const struct {
        bool formTemplate;
        const char* filter;
        const char* file;
    } cases[] = {{true, "MSG_VM_FORM_TEMPLATE_FILTER", "Letter.dtf"}, {false, "MSG_VM_PAGE_TEMPLATE_FILTER", "Back.ptf"}};
    for (const auto& row : cases) {
        QStringList types;
        OnNextFileDialog([&](QFileDialog* dialog) {
            types = TypeList(dialog);
            TypeAndAccept(dialog, row.file);
        });
        CUnicodeString path;
        ASSERT_TRUE(RunOpenTemplateDialog(path, row.formTemplate, U(templates), nullptr));
        EXPECT_EQ(types, QStringList{TextOfMessage(row.filter)}) << "no entry for all files";
        EXPECT_EQ(QDir::cleanPath(Q(path)), QDir(templates).absolutePath() + "/" + row.file);
    }
}

TEST_F(FileDialogs, TheFormOpenDialogOffersFormsXmlAndAllFilesAndRefusesAMissingFile)
{
    const QString documents = MakeFolder("Documents");
    Touch(documents + "A.vmf");
    QStringList types;
    OnNextFileDialog([&](QFileDialog* dialog) {
        types = TypeList(dialog);
        TypeAndAccept(dialog, "Missing.vmf");
        EXPECT_TRUE(dialog->isVisible()) << "a missing file keeps the dialog open";
        TypeAndAccept(dialog, "A.vmf");
    });
    CUnicodeString path;
    ASSERT_TRUE(RunOpenFileDialog(u".vmf", path, u"Velmora Forms", nullptr, U(documents)));
    EXPECT_EQ(types.size(), 3);
    EXPECT_EQ(types.value(0), QStringLiteral("Velmora Forms"));
    EXPECT_EQ(types.value(2), TextOfMessage("MSG_SH_ALL_FILES_FILTER"));
    EXPECT_EQ(QDir::cleanPath(Q(path)), QDir(documents).absolutePath() + "/A.vmf");
    const std::vector<QString> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Missing.vmf")));
}

TEST_F(FileDialogs, ASaveDialogAsksBeforeReplacingAFile)
{
    const QString folder = MakeFolder("Out");
    Touch(folder + "Form.xvm");
    MessageBoxes().answer = IDNO;
    OnNextFileDialog([&](QFileDialog* dialog) {
        EXPECT_EQ(NameBox(dialog)->text(), QStringLiteral("Form.xvm"));
        Accept(dialog);
        EXPECT_TRUE(dialog->isVisible()) << "No keeps the dialog open";
        MessageBoxes().answer = IDYES;
        Accept(dialog);
    });
    CSaveXMLDialog dialog(U(folder + "Form.vmf"), nullptr);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(QDir::cleanPath(Q(dialog.GetPathName())), QDir(folder).absolutePath() + "/Form.xvm");
    EXPECT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Q(GetShellSettings()->XmlExport.SaveXmlPath), folder);
}

TEST_F(FileDialogs, APictureNameWithoutExtensionIsResolvedAndAnUnknownOneKeepsTheDialogOpen)
{
    const QString pictures = MakeFolder("Pictures");
    QImage(4, 4, QImage::Format_RGB32).save(pictures + "logo.png");
    GetShellSettings()->ImageFiles.LoadImagePath = U(pictures);
    OnNextFileDialog([&](QFileDialog* dialog) {
        EXPECT_GT(TypeList(dialog).size(), 3);
        ChooseType(dialog, 2);
        TypeAndAccept(dialog, "nothing");
        EXPECT_TRUE(dialog->isVisible());
        TypeAndAccept(dialog, "logo");
    });
    COpenImageDialog first(nullptr);
    ASSERT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(QDir::cleanPath(Q(first.GetFileName())), QDir(pictures).absolutePath() + "/logo.png");
    const std::vector<QString> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Q(KV::SubstParam(KV::MessageText("MSG_SH_IMAGE_FILE_NOT_FOUND"),
                            U(QDir(pictures).absolutePath() + "/nothing"))));
    EXPECT_EQ(Q(GetShellSettings()->ImageFiles.LoadImagePath), pictures);

    // The second run starts where the first ended, whatever the settings say.
    EXPECT_EQ(GetShellSettings()->ImageFiles.LoadImageFormat, 2);
    GetShellSettings()->ImageFiles.LoadImageFormat = 0;
    GetShellSettings()->ImageFiles.LoadImagePath = U(MakeFolder("Elsewhere"));
    QString folder;
    int type = -2;
    OnNextFileDialog([&](QFileDialog* dialog) {
        folder = Folder(dialog);
        type = CurrentType(dialog);
        Cancel(dialog);
    });
    COpenImageDialog second(nullptr);
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_EQ(folder, QDir(pictures).absolutePath());
    EXPECT_EQ(type, 2);
}

class SaveImageDialog : public FileDialogs {
protected:
    void TearDown() override
    {
        DestroyWindow(owner);
        FileDialogs::TearDown();
    }
    // Any window of the library will do as the owning view.
    HWND OwnerWindow()
    {
        if (owner == nullptr) {
            owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        }
        return owner;
    }
    HWND owner = nullptr;
    static int IndexOfId(int id)
    {
        const CImageSupport& support = GetImageSupport();
        for (int i = 0; i < support.GetFormatCount(); ++i) {
            int found = 0;
            CUnicodeString description, text;
            KV::CArray<CUnicodeString> extensions;
            support.GetSaveFormatInfo(i, found, description, text, extensions);
            if (found == id) {
                return i;
            }
        }
        return -1;
    }
    // The id of a savable format that holds several pages.
    static int MultiPageFormat()
    {
        const CImageSupport& support = GetImageSupport();
        for (int i = 0; i < support.GetFormatCount(); ++i) {
            int id = 0;
            CUnicodeString description, text;
            KV::CArray<CUnicodeString> extensions;
            support.GetSaveFormatInfo(i, id, description, text, extensions);
            if (IsImageFormatUsable(id)) {
                return id;
            }
        }
        return -1;
    }
};

TEST_F(SaveImageDialog, TheEmfEntryDisablesTheAllPagesBoxAndADisabledBoxNeverCounts)
{
    const int multiPage = MultiPageFormat();
    ASSERT_GT(multiPage, 0);
    GetShellSettings()->ImageFiles.SetSaveFormat(2, multiPage);
    bool enabledFirst = false;
    bool enabledAfterEmf = true;
    OnNextFileDialog([&](QFileDialog* dialog) {
        const HWND box = WinQt::WindowOf(dialog->findChild<QWidget*>(QStringLiteral("allPagesInOneFile")));
        ASSERT_NE(box, nullptr);
        enabledFirst = IsWindowEnabled(box) != FALSE;
        EXPECT_EQ(CurrentType(dialog), IndexOfId(multiPage));
        QTest::mouseClick(WinQt::WidgetOf(box), Qt::LeftButton, {}, QPoint(8, 8));
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
        ChooseType(dialog, TypeList(dialog).size() - 1);
        enabledAfterEmf = IsWindowEnabled(box) != FALSE;
        TypeAndAccept(dialog, "page");
    });
    CSaveImageDialog dialog(u"Form.vmf", 2, false, OwnerWindow(), {});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(enabledFirst);
    EXPECT_FALSE(enabledAfterEmf);
    EXPECT_FALSE(dialog.IsAllPagesInOneFile());
    EXPECT_EQ(dialog.GetSelectedFormatId(), CSaveImageDialog::EmfFormatId);
    EXPECT_EQ(GetShellSettings()->ImageFiles.GetSaveFormat(2), CSaveImageDialog::EmfFormatId);
    EXPECT_TRUE(Q(dialog.GetPathName()).endsWith(QStringLiteral("/page.emf")));
}

TEST_F(SaveImageDialog, AStoredFormatInNoEntryPreselectsNothingAndDisablesTheBox)
{
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 9999);
    int type = -2;
    bool enabled = true;
    OnNextFileDialog([&](QFileDialog* dialog) {
        type = CurrentType(dialog);
        enabled = IsWindowEnabled(WinQt::WindowOf(dialog->findChild<QWidget*>(QStringLiteral("allPagesInOneFile")))) != FALSE;
        Cancel(dialog);
    });
    CSaveImageDialog dialog(u"Form.vmf", 0, false, OwnerWindow(), {});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(GetShellSettings()->ImageFiles.GetSaveFormat(0), 9999) << "Cancel changes nothing";
}

TEST_F(SaveImageDialog, ExistingExportFilesAreListedAndNoKeepsTheDialogOpen)
{
    const QString pictures = MakeFolder("Pictures");
    std::vector<bool> asked;
    auto existing = [&](const CUnicodeString& chosen, bool separation, bool allPages) {
        asked.push_back(allPages);
        EXPECT_TRUE(separation);
        KV::CArray<CUnicodeString> files;
        files.Add(U(Q(chosen).replace(".tif", "_1.tif")));
        files.Add(U(Q(chosen).replace(".tif", "_2.tif")));
        return files;
    };
    MessageBoxes().answer = IDNO;
    OnNextFileDialog([&](QFileDialog* dialog) {
        TypeAndAccept(dialog, "scan.tif");
        EXPECT_TRUE(dialog->isVisible());
        MessageBoxes().answer = IDYES;
        Accept(dialog);
    });
    CSaveImageDialog dialog(u"Form.vmf", 0, true, OwnerWindow(), existing);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(asked.size(), 2u);
    const std::vector<QString> shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    const QString folder = QDir(pictures).absolutePath();
    EXPECT_EQ(shown[0], Q(KV::SubstParam(KV::MessageText("VM_MSG_IMAGE_FILES_ALREADY_EXIST"),
                            U(folder + "/scan_1.tif\n" + folder + "/scan_2.tif\n"))));
    EXPECT_EQ(dialog.GetSelectedFormatId(), CSaveImageDialog::ColorSeparationFormatId);
}

class OptionsDialogDouble : public IPdfExportOptionsDialog {
public:
    bool RunExportPdfOptionsDialog(CPdfExportSettings& settings, HWND) override
    {
        edited = &settings;
        return true;
    }
    CPdfExportSettings* edited = nullptr;
};

TEST_F(FileDialogs, ThePdfOptionsButtonIsOfferedOnlyWhenTheOptionsDialogAnswers)
{
    const QString folder = MakeFolder("Out");
    CPdfExportSettings settings;
    OptionsDialogDouble options;
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "none");
        RegisterPdfExportOptionsDialog(registered ? &options : nullptr);
        bool enabled = !registered;
        QStringList types;
        OnNextFileDialog([&](QFileDialog* dialog) {
            types = TypeList(dialog);
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("pdfOptions"));
            ASSERT_NE(button, nullptr);
            enabled = button->isEnabled();
            QTest::mouseClick(button, Qt::LeftButton);
            TypeAndAccept(dialog, "Form");
        });
        CSavePdfFormDialog dialog(U(folder), u"Form", nullptr, &settings);
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(enabled, registered);
        EXPECT_EQ(types.size(), 1);
        EXPECT_EQ(options.edited, registered ? &settings : nullptr);
        EXPECT_EQ(QDir::cleanPath(Q(dialog.GetPathName())), QDir(folder).absolutePath() + "/Form.pdf");
    }
}

} // namespace
