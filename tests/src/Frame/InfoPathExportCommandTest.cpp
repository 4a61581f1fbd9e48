// The frame's InfoPath export (40431) with a double of the folder dialog: a
// form without fields refused before any dialog, a cancelled dialog that
// writes nothing, and the form of every kind written into a folder named
// after its file.
#include "ShellEditingFixture.h"

#include "Frame/DocumentServices.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <QDir>
#include <QFile>

namespace infopathcommandtest {

// The folder dialog answers a folder (or cancels) and remembers its calls.
class CFolderDialogDouble : public CShellTestDialogs {
public:
    bool RunFolderDialog(HWND, const KV::CUnicodeString& folder, const KV::CUnicodeString& prompt,
        KV::CUnicodeString& path) override
    {
        calls.push_back(folder.ToUtf8() + "|" + prompt.ToUtf8());
        path = answer;
        return !answer.IsEmpty();
    }

    KV::CUnicodeString answer;
    std::vector<std::string> calls;
};

class InfoPathExportCommand : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        Image::RegisterImageLibrary();
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("out")));
    }
    QString Out() const { return Path("out"); }

    CFolderDialogDouble dialogs;
};

TEST_F(InfoPathExportCommand, AFormWithoutFieldsIsRefusedBeforeAnyDialog)
{
    AddBlock(BT_StaticText, KV::CRect(100, 100, 600, 200));
    dialogs.answer = KV::CUnicodeString::FromQString(Out());
    try {
        frame->ExportInfoPath();
        ADD_FAILURE() << "exported";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_CANT_EXPORT_FORM_HAS_NO_EDITABLE_ELEMENTS")));
    }
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(QDir(Out()).isEmpty());
}

TEST_F(InfoPathExportCommand, ACancelledFolderDialogWritesNothingAndTheCommandIsEnabledWithAForm)
{
    AddBlock(BT_EntryField, KV::CRect(100, 100, 900, 200));
    CShellTestCommandUI ui(40431);
    frame->OnCmdMsg(40431, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_TRUE(ui.enabled);
    frame->ExportInfoPath();
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0], "|" + KV::MessageText("MSG_VM_EXPORT_TO_INFOPATH_PROMPT").ToUtf8());
    EXPECT_TRUE(QDir(Out()).isEmpty());

    // An unsaved form's template folder takes the default file name.
    dialogs.answer = KV::CUnicodeString::FromQString(Out());
    frame->ExportInfoPath();
    EXPECT_TRUE(QFile::exists(Out() + u'/' + doc->GetDefaultFileName().ToQString() + QStringLiteral("/template.xml")));
}

TEST_F(InfoPathExportCommand, AFormOfEveryKindIsWrittenIntoAFolderNamedAfterItsFile)
{
    doc->CloseForm();
    const QString copy = Path("EveryKind.vmf");
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf"), copy));
    doc->OpenFormFile(false, KV::CUnicodeString::FromQString(copy));
    ProcessEvents();
    ASSERT_TRUE(doc->IsFormOpen());
    dialogs.answer = KV::CUnicodeString::FromQString(Out());
    frame->ExportInfoPath();
    ASSERT_EQ(dialogs.calls.size(), 1U);
    EXPECT_EQ(dialogs.calls[0].substr(0, dialogs.calls[0].find('|')),
        KV::CUnicodeString::FromQString(folder.path() + u'/').ToUtf8());
    const QDir written(Out() + QStringLiteral("/EveryKind"));
    for (const char* name : {"manifest.xsf", "myschema.xsd", "template.xml", "sampledata.xml", "view.xsl"}) {
        EXPECT_TRUE(written.exists(QString::fromLatin1(name))) << name;
    }
}

} // namespace infopathcommandtest
