// Formatted text on the offscreen desktop clipboard: the three formats a copy
// puts, what a paste prefers and falls back to, stale formats of earlier
// copies, and damaged private data.
#include "TextLayout/FormatedTextClipboardSupport.h"

#include "TextTestTools.h"

#include "Shared/ApplicationTitle.h"

#include "win/WinClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using KV::CUnicodeString;
using texttest::ArchiveOf;
using texttest::MakeText;
using texttest::ParagraphTexts;

// Empties the clipboard and puts one block of bytes under the format.
void putOnly(UINT format, const void* bytes, std::size_t size)
{
    // SetClipboardData needs a movable global block. Once it succeeds, the clipboard owns the
    // block, so nothing here frees it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    // An empty block has no bytes to lock or copy, so size 0 goes straight to the clipboard calls.
    if (size > 0) {
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying comes after opening and before setting; without it, formats from an earlier test
    // would remain beside the new one and could be pasted instead.
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(format, block), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

// The bytes the clipboard holds under the format ("<absent>" when none).
std::string take(UINT format)
{
    // EXPECT is used here because the ASSERT macros of GoogleTest return without a value and so
    // cannot stand in a function that returns a string.
    EXPECT_TRUE(OpenClipboard(nullptr));
    auto block = static_cast<HGLOBAL>(GetClipboardData(format));
    std::string bytes("<absent>");
    if (block != nullptr) {
        // The size is passed explicitly so that zero bytes inside and at the end are kept. The
        // copy is made before the clipboard closes, since the block belongs to the clipboard and
        // may go away afterwards.
        bytes.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
        GlobalUnlock(block);
    }
    EXPECT_TRUE(CloseClipboard());
    return bytes;
}

QString privateMimeType()
{
    // The name is built from the title just as the registration test below builds it.
    // Percent-encoding then makes it fit a MIME type: the ": " becomes "%3A%20".
    const CUnicodeString name = GetApplicationFullTitle() + u": FormatedText";
    return QStringLiteral("application/x-velmora-format.") + QString::fromLatin1(QUrl::toPercentEncoding(name.ToQString()));
}

TEST(FormatedTextClipboard, CopyPutsThePrivateFormatUnicodeAndAnsiText)
{
    CopyFormatedTextToClipboard(nullptr, MakeText(u"a\rb"));
    // Three UTF-16 units and a terminating zero, low byte first, make 8 bytes. The explicit length
    // is needed because a plain literal would end at the first zero.
    EXPECT_EQ(take(CF_UNICODETEXT), std::string("a\0\r\0b\0\0\0", 8));
    // The ANSI form takes one byte per character, so the same text with its terminating zero is 4
    // bytes long.
    EXPECT_EQ(take(CF_TEXT), std::string("a\rb\0", 4));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\rb"));
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(privateMimeType()));
}

TEST(FormatedTextClipboard, ThePrivateFormatIsNamedAfterTheFullTitleAndRegisteredOnce)
{
    const UINT format = getFormatedTextClipboardFormat();
    // Windows gives registered formats identifiers from 0xC000 up, so a lower value would mean a
    // failed registration (0) or a standard format.
    EXPECT_GE(format, 0xC000U);
    EXPECT_EQ(getFormatedTextClipboardFormat(), format);
    const CUnicodeString name = GetApplicationFullTitle() + u": FormatedText";
    // Registering a name again returns its existing identifier, so equality proves that the format
    // was registered under exactly this name.
    EXPECT_EQ(RegisterClipboardFormatW(name.Ptr()), format);
    EXPECT_EQ(GetApplicationFullTitle(), CUnicodeString(u"Velmora Form Editor"));
}

TEST(FormatedTextClipboard, PastingRightAfterCopyingGivesTheSameText)
{
    // Two returns in a row make three paragraphs with an empty one in the middle. The lines below
    // change the whole-text, default character, paragraph and single character formats, so a loss
    // at one of these levels shows in the archives.
    CPtr<CFormatedText> text = MakeText(u"first\r\rthird \u00ac");
    text->GetTextFormat()->SetMultiline(true);
    text->GetCharFormat()->SetFontName(u"Arial");
    text->GetParagraphs()[2]->GetParagraphFormat()->SetAlignment(PA_Justified);
    text->GetParagraphs()[0]->GetChars()[1]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.SetBold(true); });
    text->GetParagraphs()[0]->GetChars()[1]->ChangeCharFormat([&](CCharFormatInfoImpl& changed) { changed.GetColor()->SetDropoutColor(DC_DeepDropout); });
    CopyFormatedTextToClipboard(nullptr, text);

    CPtr<CFormatedText> pasted = PasteFormatedTextFromClipboard(nullptr);
    ASSERT_TRUE(pasted != nullptr);
    // Equal archives prove equal content. The undo stack, colour system and listeners are links to
    // surroundings, and a pasted text must start without them.
    EXPECT_EQ(ArchiveOf(*pasted), ArchiveOf(*text));
    EXPECT_EQ(pasted->GetUndoStack(), nullptr);
    EXPECT_EQ(pasted->GetColorSystem(), nullptr);
    EXPECT_EQ(pasted->GetListenerCount(), 0);
}

TEST(FormatedTextClipboard, UnicodeTextAlonePastesAsTypedText)
{
    const char16_t plain[] = u"x\r\ny\tz";
    // sizeof counts bytes and includes the terminating zero, as the clipboard's Unicode format
    // expects.
    putOnly(CF_UNICODETEXT, plain, sizeof plain);
    CPtr<CFormatedText> pasted = PasteFormatedTextFromClipboard(nullptr);
    ASSERT_TRUE(pasted != nullptr);
    // The pair "\r\n" makes one paragraph break, not two, and the tab becomes a space: "x\r\ny\tz"
    // gives "x" and "y z".
    EXPECT_EQ(ParagraphTexts(*pasted), (std::vector<std::u16string>{u"x", u"y z"}));
    CPtr<CCharFormatInfoImpl> defaults(new CCharFormatInfoImpl);
    EXPECT_EQ(ArchiveOf(*pasted->GetParagraphs()[1]->GetChars()[0]->GetCharFormat()), ArchiveOf(*defaults));

    // Text from other programs comes through the desktop's clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    // setText replaces the whole clipboard content, so the block put there above cannot be what
    // this paste finds.
    pasted = PasteFormatedTextFromClipboard(nullptr);
    ASSERT_TRUE(pasted != nullptr);
    EXPECT_EQ(pasted->GetText(), CUnicodeString(u"from elsewhere"));
}

TEST(FormatedTextClipboard, AnsiTextAloneIsNotPasted)
{
    // The 5 bytes are four letters and the terminating zero.
    putOnly(CF_TEXT, "ansi", 5);
    EXPECT_TRUE(PasteFormatedTextFromClipboard(nullptr) == nullptr);
}

TEST(FormatedTextClipboard, AnEmptyPrivateBlockFallsBackToUnicodeText)
{
    const char16_t plain[] = u"fallback";
    // The private format is present here but holds no bytes, which differs from a format that is
    // absent. putOnly cannot set this up, because it empties the clipboard each time and two
    // formats are needed together.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, sizeof plain);
    std::memcpy(GlobalLock(text), plain, sizeof plain);
    GlobalUnlock(text);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(getFormatedTextClipboardFormat(), empty), nullptr);
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, text), nullptr);
    ASSERT_TRUE(CloseClipboard());

    CPtr<CFormatedText> pasted = PasteFormatedTextFromClipboard(nullptr);
    ASSERT_TRUE(pasted != nullptr);
    EXPECT_EQ(pasted->GetText(), CUnicodeString(u"fallback"));
}

TEST(FormatedTextClipboard, CopyingLeavesNoFormatOfAnEarlierCopy)
{
    // A copy does not write this format itself, so it can vanish only if the copy empties the
    // clipboard before putting its own formats.
    const UINT stale = RegisterClipboardFormatW(u"Velmora test: stale picture");
    putOnly(stale, "old", 3);
    CopyFormatedTextToClipboard(nullptr, MakeText(u"new"));
    EXPECT_EQ(take(stale), "<absent>");
    EXPECT_EQ(take(CF_TEXT), std::string("new\0", 4));
}

TEST(FormatedTextClipboard, DamagedPrivateDataIsRefusedAndTheClipboardClosed)
{
    const auto good = ArchiveOf(*MakeText(u"damaged"));
    // Three ways to be damaged: a valid archive cut off in the middle, four bytes of 0xFF, and a
    // short block of zeros with one more byte behind it.
    const std::vector<std::vector<std::uint8_t>> damaged = {
        {good.begin(), good.begin() + good.size() / 2},
        {0xFF, 0xFF, 0xFF, 0xFF},
        {0, 0, 0, 0, 9},
    };
    for (const auto& bytes : damaged) {
        putOnly(getFormatedTextClipboardFormat(), bytes.data(), bytes.size());
        try {
            PasteFormatedTextFromClipboard(nullptr);
            // Reached only when the paste did not throw. ADD_FAILURE marks the test as failed but
            // lets the remaining blocks be tried.
            ADD_FAILURE() << "pasted";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(KV::IsCheckError(error, KV::CError("ERR_BAD_ARCHIVE")));
            // The error's first parameter is the name of the private format, so a message can say
            // which data was bad.
            EXPECT_EQ(error.Param(0), GetApplicationFullTitle() + u": FormatedText");
        }
        ASSERT_TRUE(OpenClipboard(nullptr)) << "the failed paste closed the clipboard";
        ASSERT_TRUE(CloseClipboard());
    }
}

TEST(FormatedTextClipboard, ABusyClipboardIsAnErrorAndANullTextMisuse)
{
    // The test holds the clipboard open itself, so neither the copy nor the paste can open it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_THROW(CopyFormatedTextToClipboard(nullptr, MakeText(u"x")), KV::CSystemException);
    EXPECT_THROW(PasteFormatedTextFromClipboard(nullptr), KV::CSystemException);
    ASSERT_TRUE(CloseClipboard());
    // The clipboard is closed again first, so this exception comes from the null text and not from
    // a busy clipboard.
    EXPECT_THROW(CopyFormatedTextToClipboard(nullptr, nullptr), KV::CInternalException);
}

} // namespace
