// The clipboard layer: formats put and taken through global memory blocks,
// what other programs see of them, and the calls' failures.
#include "win/WinClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Puts memory blocks on the clipboard and reads them back, and also looks at the same data through
// Qt's clipboard, where other programs' data is imitated too. Put and Take wrap the order the
// calls need: open, empty if asked, set or get, close. BlockOf makes the movable block that a
// successful SetClipboardData takes over, and BytesOf copies a block's contents so that they stay
// valid after the clipboard closes. The tests share one clipboard, so Put empties it by default.
HGLOBAL BlockOf(const void* bytes, std::size_t size)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), bytes, size);
    GlobalUnlock(block);
    return block;
}

// The length comes from GlobalSize and not from a terminator, so embedded and trailing NULs are
// part of the result. The handle must not be null.
std::string BytesOf(HANDLE handle)
{
    auto block = static_cast<HGLOBAL>(handle);
    std::string bytes(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// Puts one block under the format, emptying the clipboard first when asked.
void Put(UINT format, const void* bytes, std::size_t size, bool empty = true)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    if (empty) {
        ASSERT_TRUE(EmptyClipboard());
    }
    // On success the block belongs to the clipboard, so it is not freed here.
    ASSERT_NE(SetClipboardData(format, BlockOf(bytes, size)), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

// The marker "<absent>" tells a missing format from an empty block. The checks are EXPECT ones
// because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string Take(UINT format)
{
    EXPECT_TRUE(OpenClipboard(nullptr));
    HANDLE block = GetClipboardData(format);
    std::string bytes = block != nullptr ? BytesOf(block) : std::string("<absent>");
    EXPECT_TRUE(CloseClipboard());
    return bytes;
}

} // namespace

TEST(Clipboard, UnicodeTextIsTheDesktopsPlainTextBothWays)
{
    const char16_t text[] = u"a\rb";
    // sizeof counts the terminator: three characters and a NUL make 8 bytes, and Take must return
    // all of them.
    Put(CF_UNICODETEXT, text, sizeof text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"a\rb"));
    EXPECT_EQ(Take(CF_UNICODETEXT), std::string(reinterpret_cast<const char*>(text), sizeof text));

    QGuiApplication::clipboard()->setText(QString::fromUtf16(u"x\u00e9"));
    const char16_t expected[] = u"x\u00e9";
    // Qt's text has no terminator, so the layer adds one: two characters and a NUL are 6 bytes.
    EXPECT_EQ(Take(CF_UNICODETEXT), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << "8-bit text is made from the desktop's plain text";
    // The 8-bit form is UTF-8: one byte for x, two for the accented letter and a NUL make the 4
    // bytes counted here.
    EXPECT_EQ(Take(CF_TEXT), std::string("x\xc3\xa9", 4));
}

TEST(Clipboard, TextBlocksEndAtTheirFirstNul)
{
    const char16_t text[] = {u'o', u'k', 0, u'z', 0};
    Put(CF_UNICODETEXT, text, sizeof text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ok"));
}

TEST(Clipboard, EightBitTextAloneGivesNoUnicodeText)
{
    Put(CF_TEXT, "abc", 4);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // The conversion runs one way only: 8-bit text is made from Unicode text, but not the reverse.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(Take(CF_TEXT), std::string("abc", 4));
    EXPECT_EQ(Take(CF_UNICODETEXT), "<absent>");
}

TEST(Clipboard, RegisteredFormatsCarryTheirBytesExactly)
{
    UINT blocks = RegisterClipboardFormatW(u"Velmora: Blocks");
    EXPECT_GE(blocks, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(u"velmora: blocks"), blocks) << "names are matched without case";
    UINT other = RegisterClipboardFormatW(u"Velmora: FormatedText");
    EXPECT_NE(other, blocks);
    EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // The NULs and the 0xff byte would be cut off or changed if the block were treated as text
    // anywhere on the way.
    const char bytes[] = {'\x01', '\0', '\xff', '\0'};
    Put(blocks, bytes, sizeof bytes);
    EXPECT_TRUE(IsClipboardFormatAvailable(blocks));
    EXPECT_FALSE(IsClipboardFormatAvailable(other));
    EXPECT_EQ(Take(blocks), std::string(bytes, sizeof bytes));
    // The colon and the space are percent-encoded to fit a MIME type. The name keeps the spelling
    // of its first registration, not that of the lower-case one.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-velmora-format.Velmora%3A%20Blocks")));
}

TEST(Clipboard, EmptyingDropsEarlierFormatsAndAddingKeepsThem)
{
    UINT format = RegisterClipboardFormatW(u"Velmora test format");
    Put(format, "1", 1);
    const char16_t text[] = u"t";
    // Passing false skips the emptying, so the format put before stays beside the text.
    Put(CF_UNICODETEXT, text, sizeof text, false);
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    Put(CF_TEXT, "x", 2);
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST(Clipboard, CallsOnAClosedOrBusyClipboardFail)
{
    HGLOBAL block = BlockOf("x", 2);
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    // A second open fails even for the same caller, and it does not disturb the first, which can
    // still be closed below.
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetClipboardData(7, block), nullptr) << "a format that cannot travel is refused";
    EXPECT_TRUE(CloseClipboard());
    // GlobalFree returns null on success. Both refused SetClipboardData calls must have left the
    // block alone, or this would free memory the test no longer owns.
    EXPECT_EQ(GlobalFree(block), nullptr) << "a refused block stays the caller's";
}

TEST(Clipboard, AMimeTypeNameTravelsUnderThatType)
{
    const UINT format = RegisterClipboardFormatW(u"application/x-velmora-test-blocks");
    const char bytes[] = {'\x01', '\x00', '\x7f'};
    Put(format, bytes, sizeof bytes);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(QStringLiteral("application/x-velmora-test-blocks")));
    // The bytes appear unchanged under the type's own name, with the zero byte inside kept and no
    // terminator added.
    EXPECT_EQ(data->data(QStringLiteral("application/x-velmora-test-blocks")), QByteArray(bytes, sizeof bytes));
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    // A name that is no MIME type keeps the private prefix.
    const UINT plain = RegisterClipboardFormatW(u"Velmora Test: Blocks");
    Put(plain, bytes, sizeof bytes);
    // The spaces and the colon rule this name out as a MIME type, so it is not offered under the
    // bare name, though Take still finds it by its format number.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("Velmora Test: Blocks")));
    EXPECT_EQ(Take(plain), std::string(bytes, sizeof bytes));
}

TEST(Clipboard, UnicodeTextAlsoTravelsAsUtf8PlainText)
{
    const char16_t text[] = u"\u00e9t\u00e9";
    Put(CF_UNICODETEXT, text, sizeof text);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The terminator stays out of the UTF-8 form: the block holds four 16-bit units, the MIME data
    // only the 5 bytes of the three letters.
    EXPECT_EQ(data->data(QStringLiteral("text/plain;charset=utf-8")), QByteArray("\xc3\xa9t\xc3\xa9"));
    // Another program's UTF-8 text alone reads as Unicode and 8-bit text.
    auto* other = new QMimeData;
    other->setData(QStringLiteral("text/plain;charset=utf-8"), QByteArray("caf\xc3\xa9"));
    // The clipboard takes ownership of the object, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(other);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    const char16_t expected[] = u"caf\u00e9";
    EXPECT_EQ(Take(CF_UNICODETEXT), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}
