// The shell's settings records against a private store: defaults and their
// stored forms, round trips, frame placement checks, folder fallbacks, the
// empty-form paper and margins, the new-form record with its own font, the
// element list and the filling samples.
#include "SettingsFixture.h"

#include "Frame/SettingsNewForm.h"
#include "Frame/SettingsShell.h"
#include "Form/Block.h"
#include "kv/Helpers.h"
#include "kv/Setup.h"
#include "win/Windows.h"

#include <QTextStream>

using KV::CUnicodeString;

namespace {

CUnicodeString Text(const QString& text)
{
    return CUnicodeString::FromQString(text);
}

CUnicodeString Stored(const char16_t* key, const char16_t* name)
{
    return KV::CSetup<CUnicodeString>(key, name, u"<none>").Get();
}

// Plants raw text in the store, including values such as an inverted rectangle that a test needs a
// later Load to meet.
void Store(const char16_t* key, const char16_t* name, const char16_t* text)
{
    KV::CSetup<CUnicodeString>(key, name, u"").Set(text);
}

class ShellSettings : public SettingsFixture {};

TEST_F(ShellSettings, DefaultsAreSavedInTheirStoredForms)
{
    // The folder has to exist before Load, since a missing documents folder sends the folder
    // settings to the home folder instead.
    MakeFolder("Documents");
    CShellSettings settings;
    settings.Load();
    EXPECT_EQ(settings.ScaleType, 1);
    EXPECT_EQ(settings.Scale, 100);
    EXPECT_EQ(settings.Grid.GridWidth, 100);
    EXPECT_EQ(settings.Grid.GridHeight, 100);
    EXPECT_EQ(settings.Rulers.AlignRulerColor, 0x3250BEu);
    EXPECT_EQ(settings.EditBkColor, 0xFFFFFFu);
    EXPECT_EQ(settings.LastNewCommand, 40076);
    EXPECT_EQ(settings.ImageFiles.GetSaveFormat(0), 18);
    EXPECT_EQ(settings.ImageFiles.GetSaveFormat(2), 26);
    EXPECT_EQ(settings.XmlExport.ImageFormat, 1);
    EXPECT_EQ(settings.PdfFormButtons.ButtonsPosition, 2);
    EXPECT_EQ(settings.PdfFormButtons.SubmitByEmailButtonText,
        KV::CMessage("MSG_VM_FORM_SUBMIT_BY_EMAIL_BUTTON_TEXT_DEFAULT").UnicodeStr());
    EXPECT_EQ(settings.PdfFormDistribution.Type, 1);
    ASSERT_EQ(settings.Import.YesList.Size(), 3);
    EXPECT_EQ(settings.Import.YesList[0], KV::CMessage("MSG_KF_YES_NAME").UnicodeStr());
    EXPECT_EQ(settings.Import.NoList[2], CUnicodeString(u"-"));

    settings.Save();
    // Choices are stored by name and not by number: ScaleType 1 is written as Width and
    // ButtonsPosition 2 as TopAndBottom, while a plain measure such as GridWidth stays in digits.
    EXPECT_EQ(Stored(u"Shell\\Options\\Image", u"ScaleType"), CUnicodeString(u"Width"));
    EXPECT_EQ(Stored(u"Shell\\Options\\Export", u"BwSaveImageFormat"), CUnicodeString(u"TiffBwCcittGroup4"));
    // The comma here belongs to the name itself; unlike the import lists, this entry holds a
    // single value.
    EXPECT_EQ(Stored(u"Shell\\Options\\Export", u"XVMImageFormat"), CUnicodeString(u"Enhanced Metafile,(EMF)"));
    // A list is one entry with commas between its items, so the three defaults become Yes,1,+ in
    // list order.
    EXPECT_EQ(Stored(u"Shell\\Options\\Import", u"ImportYesList"), CUnicodeString(u"Yes,1,+"));
    EXPECT_EQ(Stored(u"PdfForm", u"buttonsPosition"), CUnicodeString(u"TopAndBottom"));
    EXPECT_EQ(Stored(u"Shell\\Options\\Appearance", u"GridWidth"), CUnicodeString(u"100"));
    // Looks at the file itself and not through the store, so it also needs Save to have reached
    // the disk.
    EXPECT_TRUE(SettingsFile().contains("[PdfForm]")) << "PdfForm sits directly under the application key";
}

TEST_F(ShellSettings, ChangedFieldsRoundTrip)
{
    {
        // This object is gone before the second one loads, so the values checked below can only
        // have come through the store. Several differ from the defaults (Scale 150 against 100,
        // GridWidth 250 against 100), so a Load that ignored the store would fail.
        CShellSettings settings;
        settings.Load();
        settings.ScaleType = 3;
        settings.Scale = 150;
        settings.MeasureUnits = 1;
        settings.Grid.GridWidth = 250;
        settings.Rulers.AlignRulerColor = 0x0000FF;
        settings.MainFrame.FrameRect = KV::CRect(10, 20, 810, 620);
        settings.MainFrame.ShowCmd = SW_SHOWNORMAL;
        // A comma and a backslash are the characters that list entries escape; in a plain text
        // setting they must come back unchanged.
        settings.MainFrame.Layout = u"a,b\\c";
        settings.ImageFiles.SetSaveFormat(1, 35);
        settings.PdfFormButtons.ButtonsPosition = 1;
        settings.Import.NoList.DeleteAll();
        // One item with a comma inside. If the comma were stored unescaped, the list would read
        // back as two items, nein and no, and the size check below would fail.
        settings.Import.NoList.Add(u"nein,no");
        settings.XmlExport.CreateEmfAlongWithXvm = true;
        settings.EntrySizeFree = true;
        settings.Save();
    }
    CShellSettings settings;
    settings.Load();
    EXPECT_EQ(settings.ScaleType, 3);
    EXPECT_EQ(settings.Scale, 150);
    EXPECT_EQ(settings.MeasureUnits, 1);
    EXPECT_EQ(settings.Grid.GridWidth, 250);
    EXPECT_EQ(settings.Rulers.AlignRulerColor, 0x0000FFu);
    EXPECT_EQ(settings.MainFrame.FrameRect, KV::CRect(10, 20, 810, 620));
    EXPECT_EQ(settings.MainFrame.ShowCmd, SW_SHOWNORMAL);
    EXPECT_EQ(settings.MainFrame.Layout, CUnicodeString(u"a,b\\c"));
    EXPECT_EQ(settings.ImageFiles.GetSaveFormat(1), 35);
    EXPECT_EQ(settings.PdfFormButtons.ButtonsPosition, 1);
    ASSERT_EQ(settings.Import.NoList.Size(), 1);
    EXPECT_EQ(settings.Import.NoList[0], CUnicodeString(u"nein,no"));
    EXPECT_TRUE(settings.XmlExport.CreateEmfAlongWithXvm);
    EXPECT_TRUE(settings.EntrySizeFree);
    // Formats are kept under the indexes 0 to 2; the first index past them throws instead of
    // giving a default.
    EXPECT_THROW(settings.ImageFiles.GetSaveFormat(3), KV::CInternalException);
}

TEST_F(ShellSettings, AnInvertedFrameRectangleOpensMaximisedOverTheScreen)
{
    // Left is 100 and right is 50, so the width is -50 although the height of 300 is fine: one
    // reversed axis is enough to reject the rectangle.
    Store(u"Shell\\MainFrame", u"FrameRect", u"100,100,50,400");
    // This show command (1 is SW_SHOWNORMAL) and the tree pane flag below are valid by themselves.
    // They are planted to show that a bad rectangle takes them down with it.
    Store(u"Shell\\MainFrame", u"FrameCmdShow", u"1");
    Store(u"Shell\\MainFrame", u"ShowTreePane", u"1");
    CMainFrameSettings frame;
    frame.Load();
    // The expected size is asked of the system, because it depends on the screen the tests run on.
    EXPECT_EQ(frame.FrameRect, KV::CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(frame.ShowCmd, SW_SHOWMAXIMIZED);
    EXPECT_FALSE(frame.ShowTreePane) << "the panes take their defaults too";
}

TEST_F(ShellSettings, UnusableFoldersFallBack)
{
    const QString documents = MakeFolder("Documents");
    const QString templates = MakeFolder("templates");
    // Nothing creates this folder, and the same goes for the two other missing paths below; only
    // documents and templates exist on disk.
    Store(u"Shell\\Dialogs", u"LoadTemplatePath", Text(Path("deleted")).Ptr());
    Store(u"Shell\\Dialogs", u"SaveTemplatePath", Text(templates).Ptr());
    // Here the parent is missing as well, and the fallback is still the documents folder, not some
    // nearer existing one.
    Store(u"Shell\\Options\\Distribution\\PdfForm", u"LocalPath", Text(Path("gone/away")).Ptr());
    Store(u"Shell\\Dialogs", u"SaveXMLPath", Text(Path("no-such-folder")).Ptr());

    CShellSettings settings;
    settings.Load();
    EXPECT_EQ(settings.DialogFolders.DocumentsPath, Text(documents));
    EXPECT_EQ(settings.DialogFolders.LoadTemplatePath, Text(documents)) << "a deleted folder becomes the documents folder";
    EXPECT_EQ(settings.DialogFolders.SaveTemplatePath, Text(templates)) << "a usable folder stays";
    EXPECT_EQ(settings.PdfFormDistribution.LocalPath, Text(documents));
    EXPECT_EQ(settings.XmlExport.SaveXmlPath, Text(documents));

    // A folder that is still there is kept.
    Store(u"Shell\\Options\\Distribution\\PdfForm", u"LocalPath", Text(templates).Ptr());
    // Loaded by itself, without the shell settings around it, this record applies the same check
    // to its folder.
    CPdfFormDistributionSettings distribution;
    distribution.Load();
    EXPECT_EQ(distribution.LocalPath, Text(templates));
}

// The home folder, never the program's own (which may be a system folder).
TEST_F(ShellSettings, WithoutADocumentsFolderTheHomeFolderServes)
{
    // No Documents folder is made first, unlike in the tests above. The home folder is the
    // temporary folder itself, so it does exist and can serve.
    CShellSettings settings;
    settings.Load();
    // Folders are kept with their closing separator.
    const KV::CUnicodeString home = Text(folder.path() + u'/');
    EXPECT_EQ(settings.DialogFolders.DocumentsPath, home);
    EXPECT_EQ(settings.DialogFolders.LoadTemplatePath, home);
    EXPECT_EQ(settings.PdfFormDistribution.LocalPath, home);
    EXPECT_NE(settings.DialogFolders.DocumentsPath, KV::GetModuleDrivePath());
}

TEST_F(ShellSettings, FolderWritabilityMakesNothingThatStays)
{
    const QString writable = MakeFolder("out");
    EXPECT_TRUE(IsFolderWritable(Text(writable)));
    EXPECT_TRUE(QDir(writable).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(IsFolderWritable(Text(Path("missing"))));
    EXPECT_FALSE(IsFolderWritable(CUnicodeString()));
}

class FormSettings : public SettingsFixture {};

TEST_F(FormSettings, EmptyFormDefaultsAreA4WithTenMillimetreMargins)
{
    CEmptyFormSettings page;
    page.Load();
    // Sizes are in hundredths of a millimetre: 21000 by 29700 is 210 by 297 mm, and a margin of
    // 1000 is 10 mm.
    EXPECT_EQ(page.PaperWidth, 21000);
    EXPECT_EQ(page.PaperHeight, 29700);
    // The rectangle only packs the four margins into one comparison, in the order left, top,
    // right, bottom; it is no area on the page.
    EXPECT_EQ(KV::CRect(page.MarginLeft, page.MarginTop, page.MarginRight, page.MarginBottom),
        KV::CRect(1000, 1000, 1000, 1000));
    EXPECT_EQ(page.ColorStyle, 1);
    EXPECT_EQ(page.BackgroundFill, 1);
    EXPECT_EQ(page.BackgroundGray, 0);
    EXPECT_EQ(page.BackgroundColor, 0xFFFFFF);
    EXPECT_EQ(page.FontName, CUnicodeString(u"Times New Roman"));
    EXPECT_EQ(page.FontSize, 12);

    // Reset takes the settings' defaults and leaves the store alone.
    page.PaperWidth = 10000;
    page.MarginLeft = 0;
    page.ColorStyle = 5;
    page.FontSize = 30;
    // Saving before the reset makes the two differ: the store holds width 10000 and size 30 while
    // this object returns to 21000 and 12. The second object then reads the store and would show
    // it if the reset had written anything.
    page.Save();
    page.ResetToDefaults();
    EXPECT_EQ(page.PaperWidth, 21000);
    EXPECT_EQ(page.MarginLeft, 1000);
    EXPECT_EQ(page.ColorStyle, 1);
    EXPECT_EQ(page.FontSize, 12);
    CEmptyFormSettings stored;
    stored.Load();
    EXPECT_EQ(stored.PaperWidth, 10000);
    EXPECT_EQ(stored.FontSize, 30);
}

TEST_F(FormSettings, MarginsAreNormalisedAgainstThePaper)
{
    // Margins are judged in pairs, left with right and top with bottom. A pair of zeros becomes
    // 1000 each where the paper has room: a height of 29700 does, but a width of 1500 cannot hold
    // twice 1000, so the sides stay 0. With 0 and 300 only one of the pair is zero, and both are
    // kept. The paper is corrected first; judged against a width of 0, the last case would have no
    // room for its margins.
    struct Case {
        const char* name;
        const char16_t* paper;
        const char16_t* margins;
        KV::CRect expected;
    } cases[] = {
        {"a narrow paper keeps zero side margins", u"1500,29700", u"0,0,0,0", KV::CRect(0, 1000, 0, 1000)},
        {"a negative margin reads 0", u"21000,29700", u"-200,500,700,900", KV::CRect(0, 500, 700, 900)},
        {"one zero margin of a pair stays", u"21000,29700", u"0,0,300,400", KV::CRect(0, 0, 300, 400)},
        {"a zero paper becomes A4 first", u"0,0", u"0,0,0,0", KV::CRect(1000, 1000, 1000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entries are written for each case, so no value is left over from the case before.
        Store(u"EmptyForm\\Form", u"paperSize", c.paper);
        Store(u"EmptyForm\\Form", u"margins", c.margins);
        CEmptyFormSettings page;
        page.Load();
        EXPECT_EQ(KV::CRect(page.MarginLeft, page.MarginTop, page.MarginRight, page.MarginBottom), c.expected);
    }
}

TEST_F(FormSettings, NewFormSettingsKeepTheirOwnFont)
{
    // The empty-form record is saved first with a font of its own. Had the new form's Arial 16
    // gone to the same entries, the reread below would find it in place of Courier New 10.
    CEmptyFormSettings defaults;
    defaults.Load();
    defaults.FontName = u"Courier New";
    defaults.FontSize = 10;
    defaults.Save();

    CNewFormSettings newForm;
    newForm.Page.FontName = u"Arial";
    newForm.Page.FontSize = 16;
    newForm.Page.PaperWidth = 14800;
    newForm.Save();

    CEmptyFormSettings reread;
    reread.Load();
    EXPECT_EQ(reread.FontName, CUnicodeString(u"Courier New")) << "saving the new form leaves the default font";
    EXPECT_EQ(reread.FontSize, 10);
    EXPECT_EQ(reread.PaperWidth, 21000);
    // There is no Load call here: constructing this record already reads the store, unlike
    // CEmptyFormSettings, which the tests load explicitly.
    CNewFormSettings again;
    EXPECT_EQ(again.Page.FontName, CUnicodeString(u"Arial"));
    EXPECT_EQ(again.Page.FontSize, 16);
    EXPECT_EQ(again.Page.PaperWidth, 14800);
    EXPECT_TRUE(SettingsFile().contains("[NewForm]"));
}

TEST_F(FormSettings, ContentDefaultsTitleAndReset)
{
    CNewFormSettings settings;
    EXPECT_TRUE(settings.HasTitle);
    EXPECT_EQ(settings.Title, KV::CMessage("MSG_VM_NEW_FORM_WIZARD_DEFAULT_FORM_TITLE").UnicodeStr());
    EXPECT_EQ(settings.IdentifierType, 1);
    EXPECT_EQ(settings.IdentifierAlignment, 1);
    EXPECT_FALSE(settings.HasSample);

    settings.Title = u"Order";
    settings.AnchorType = 1;
    settings.Save();
    EXPECT_EQ(Stored(u"NewForm", u"anchorType"), CUnicodeString(u"Corner"));
    EXPECT_EQ(CNewFormSettings().Title, CUnicodeString(u"Order"));
    // This literal text counts as no title of the user's own: the record answers with the
    // message's text, just as it does when nothing is stored.
    Store(u"NewForm", u"title", u"Default Title");
    EXPECT_EQ(CNewFormSettings().Title, KV::CMessage("MSG_VM_NEW_FORM_WIZARD_DEFAULT_FORM_TITLE").UnicodeStr());

    settings.ResetToEmptyForm();
    EXPECT_FALSE(settings.HasTitle || settings.HasAnchors || settings.HasIdentifier || settings.HasSample);
    EXPECT_EQ(settings.AnchorType, 0);
    // The page comes from the shared empty-form settings, so the test compares with that record
    // and not with a fixed width.
    EXPECT_EQ(settings.Page.PaperWidth, GetEmptyFormSettings()->PaperWidth);
}

TEST_F(FormSettings, ElementListsRoundTripByBlockTypeName)
{
    CNewFormSettings settings;
    settings.HasElements = true;
    // Type 10 does not survive the round trip: it is written under the name of type 3, and reading
    // that name can only give 3.
    settings.Elements.Add(CElementDescription{10, u"Date of birth"});
    settings.Elements.Add(CElementDescription{2, u"Yes, please"});
    settings.Save();
    const CUnicodeString stored = Stored(u"NewForm", u"elements");
    // Commas separate the elements and a colon parts the type name from the text, so the comma
    // inside the text is stored with a backslash before it. Without that, the second element would
    // be cut after Yes.
    EXPECT_EQ(stored, GetBlockTypeXmlName(3) + u":Date of birth," + GetBlockTypeXmlName(2) + u":Yes\\, please");

    CNewFormSettings reread;
    EXPECT_TRUE(reread.HasElements);
    ASSERT_EQ(reread.Elements.Size(), 2);
    EXPECT_EQ(reread.Elements[0], (CElementDescription{3, u"Date of birth"})) << "a date field reads back as 3";
    EXPECT_EQ(reread.Elements[1], (CElementDescription{2, u"Yes, please"}));

    // A single bad element discards the whole list and not just itself: two of these cases begin
    // with a valid element A and still expect a count of 0.
    struct Case {
        const char* name;
        CUnicodeString stored;
        int count;
    } cases[] = {
        {"spaces around name and text are dropped", u"  " + GetBlockTypeXmlName(3) + u" :  Name ", 1},
        {"nothing after the colon empties the list", GetBlockTypeXmlName(3) + u":A," + GetBlockTypeXmlName(3) + u":", 0},
        {"an unknown name empties the list", GetBlockTypeXmlName(3) + u":A,Nonsense:B", 0},
        {"a colon first empties the list", u":A", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KV::CSetup<CUnicodeString>(u"NewForm", u"elements", u"").Set(c.stored);
        // Constructed only after the entry is written, since the constructor is what reads it.
        CNewFormSettings loaded;
        EXPECT_EQ(loaded.Elements.Size(), c.count);
    }
    // The loop leaves its last malformed list in the store, so the padded one is written again.
    // The loop checked only the count; this checks that the text lost its spaces.
    KV::CSetup<CUnicodeString>(u"NewForm", u"elements", u"").Set(u"  " + GetBlockTypeXmlName(3) + u" :  Name ");
    EXPECT_EQ(CNewFormSettings().Elements[0].Text, CUnicodeString(u"Name"));
}

TEST_F(FormSettings, FillingSamplesNeedTheirFilesAndLimitTheSampleNumber)
{
    const QString samples = MakeFolder("samples");
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        QFile file(samples + QString::fromUtf8(name));
        // The files stay empty. A sample is listed because its file exists, not because it holds a
        // readable picture.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile ini(samples + QStringLiteral("FillingSamples1033.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Text));
    // Of the six lines under BlackWhite three count: First, Second and Third. The others lack a
    // name, lack a file name, or name a file that does not exist. The spaces around the first
    // equals sign are dropped.
    QTextStream(&ini) << "[BlackWhite]\nFirst = a.png\nSecond=b.png\n=c.png\nEmpty=\nMissing=z.png\nThird=c.png\n"
                         "[Color]\nOnly=a.png\n";
    // Closing writes out what is still buffered; the reader opens the file by its path and could
    // otherwise find it incomplete.
    ini.close();

    // The number picks the file by its name, and the result is looked up by colour style: 1 holds
    // the BlackWhite section and 5 the Color section.
    const CFillingSamples table = ReadFillingSamples(Text(samples), 1033);
    ASSERT_EQ(table.at(1).Size(), 3);
    EXPECT_EQ(table.at(1)[0].Name, CUnicodeString(u"First"));
    EXPECT_EQ(table.at(1)[0].Path, Text(samples + QStringLiteral("a.png")));
    // Third sits at index 2, right after Second: skipped lines leave no gaps, and the file's order
    // is kept.
    EXPECT_EQ(table.at(1)[2].Name, CUnicodeString(u"Third"));
    EXPECT_EQ(table.at(5).Size(), 1);
    EXPECT_EQ(table.at(0).Size(), 0) << "a style without a section has no samples";
    EXPECT_EQ(ReadFillingSamples(Text(samples), 1049).at(1).Size(), 0) << "another language's file is missing";

    CNewFormSettings settings;
    settings.FillingSamples = table;
    settings.SampleNumber = 5;
    // The number is an index from 0, limited to the last sample of the style: with three samples 5
    // becomes 2. A style without samples gives 0, so a caller cannot take 0 as proof that a sample
    // exists.
    EXPECT_EQ(settings.GetSampleNumber(1), 2);
    EXPECT_EQ(settings.GetSampleNumber(0), 0);
}

} // namespace
