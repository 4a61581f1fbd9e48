// Reading one clipboard format into a memory file: the bytes positioned at the
// start, an absent format leaving the file as it was, and a clipboard that
// cannot be opened.
#include "Shared/Clipboard.h"

#include "kv/Errors.h"
#include "win/WinClipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Replaces the whole clipboard with one block in the given format. A failed ASSERT here returns
// from this helper only, so the calling test carries on.
void put(UINT format, const std::string& bytes)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // SetClipboardData needs a moveable block, which is why the bytes are copied through
    // GlobalLock.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    // On success the system owns the block, so it is not freed here.
    ASSERT_NE(SetClipboardData(format, block), nullptr);
    ASSERT_TRUE(CloseClipboard());
}

TEST(ReadClipboard, CopiesTheFormatsBytesIntoTheFilePositionedAtItsStart)
{
    const UINT format = RegisterClipboardFormatW(u"Velmora.TestBlocks");
    // The explicit length keeps the zero byte at index 2; without it the string would end after
    // two bytes.
    const std::string bytes("\x01\x02\x00\x03", 4);
    put(format, bytes);
    KV::CMemoryFileEx file;
    // Longer than the four clipboard bytes, so any leftover tail would show in Data().
    file.Write("old content", 11);
    ASSERT_TRUE(ReadClipboardToMemoryFile(format, file));
    EXPECT_EQ(file.Data(), bytes);
    EXPECT_EQ(file.GetPosition(), 0);
    EXPECT_TRUE(OpenClipboard(nullptr)) << "the clipboard is closed again";
    CloseClipboard();
}

TEST(ReadClipboard, AnAbsentFormatLeavesTheFileAsItWas)
{
    const UINT format = RegisterClipboardFormatW(u"Velmora.TestBlocks");
    // Emptying the clipboard inside put also drops the TestBlocks data an earlier test may have
    // left.
    put(RegisterClipboardFormatW(u"Velmora.OtherBlocks"), "x");
    KV::CMemoryFileEx file;
    file.Write("kept", 4);
    EXPECT_FALSE(ReadClipboardToMemoryFile(format, file));
    EXPECT_EQ(file.Data(), std::string("kept"));
    EXPECT_EQ(file.GetPosition(), 4);
}

TEST(ReadClipboard, AClipboardThatCannotBeOpenedRaisesItsError)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    KV::CMemoryFileEx file;
    try {
        ReadClipboardToMemoryFile(CF_UNICODETEXT, file);
        // Not fatal, so the clipboard opened above is still closed below.
        ADD_FAILURE() << "no exception";
    } catch (const KV::CSystemException& error) {
        EXPECT_EQ(error.Code(), static_cast<long>(ERROR_ACCESS_DENIED));
    }
    EXPECT_TRUE(CloseClipboard()) << "the reader leaves a clipboard it did not open alone";
}

} // namespace
