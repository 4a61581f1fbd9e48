// The character, paragraph and whole-text formats: defaults, which setters
// tell the listeners, the style bits, archive round trips, the older archive
// versions, and damaged or out-of-range archives.
#include "TextLayout/TextFormatInfoImpl.h"

#include "../Form/ArchiveBytes.h"
#include "TextTestTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using texttest::CFormatListener;

// The change tests below count on these values: a "same" setter call passes a default, and a call
// that should notify passes something else. Changing a default therefore changes what those tests
// expect.
TEST(TextFormats, NewFormatsHoldTheDefaults)
{
    CPtr<CCharFormatInfoImpl> character(new CCharFormatInfoImpl);
    EXPECT_EQ(character->GetFontName(), KV::CUnicodeString(u"Times New Roman"));
    EXPECT_EQ(character->GetFontSize(), 12);
    EXPECT_EQ(character->GetScale(), 100);
    EXPECT_EQ(character->GetSpacing(), 0);
    EXPECT_EQ(character->GetRaising(), 0);
    EXPECT_EQ(character->GetAttributes(), 0U);
    // The stored colour is a pair, a dropout colour and an RGB value, and a new format has it
    // without being attached to a colour system.
    EXPECT_EQ(character->GetColor()->GetStoredValue(), CColorValue(DC_Black, 0));
    EXPECT_EQ(character->GetColor()->GetColorSystem(), nullptr);

    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    EXPECT_EQ(paragraph->GetAlignment(), PA_Left);
    EXPECT_EQ(paragraph->GetLeftIndentation(), 0);
    EXPECT_EQ(paragraph->GetRightIndentation(), 0);
    EXPECT_EQ(paragraph->GetBeforeSpacing(), 0);
    EXPECT_EQ(paragraph->GetAfterSpacing(), 0);
    EXPECT_EQ(paragraph->GetLineSpacing(), 1.0);

    CPtr<CTextFormatInfoImpl> text(new CTextFormatInfoImpl);
    EXPECT_EQ(text->GetAttributes(), 0U);
    EXPECT_EQ(text->GetOrientation(), TO_LeftToRight);
    EXPECT_EQ(text->GetVerticalAlignment(), TVA_Top);
    for (TColorMode mode = CM_Gray; mode <= CM_Color; ++mode) {
        EXPECT_EQ(text->GetPalette(mode), 1) << mode;
    }
}

// A setter call on a format, and whether it is a change.
struct SetterCase {
    // Goes to SCOPED_TRACE, so a failure inside the loop says which case it came from.
    const char* name;
    // Runs once on a fresh format that already has a listener. The colour cases go through
    // GetColor(), so they also check that the format passes on changes made directly to its colour
    // object.
    std::function<void(CCharFormatInfoImpl&)> set;
    // True expects exactly one "changing" followed by one "changed"; false expects no call at all.
    bool changes;
};

TEST(TextFormats, CharacterSettersTellTheListenersOnlyAboutChanges)
{
    // Two cases are easy to misread. Font names compare by exact case, so "times new roman" counts
    // as a change. SetAttributes(0, 1) sets the same bit as SetBold(true) but tells nobody,
    // because the raw attribute word is written without notification.
    const SetterCase cases[] = {
        {"same size", [](CCharFormatInfoImpl& f) { f.SetFontSize(12); }, false},
        {"other size", [](CCharFormatInfoImpl& f) { f.SetFontSize(14); }, true},
        {"same name", [](CCharFormatInfoImpl& f) { f.SetFontName(u"Times New Roman"); }, false},
        {"name in another case", [](CCharFormatInfoImpl& f) { f.SetFontName(u"times new roman"); }, true},
        {"other scale", [](CCharFormatInfoImpl& f) { f.SetScale(80); }, true},
        {"same spacing", [](CCharFormatInfoImpl& f) { f.SetSpacing(0); }, false},
        {"other spacing", [](CCharFormatInfoImpl& f) { f.SetSpacing(-150); }, true},
        {"other raising", [](CCharFormatInfoImpl& f) { f.SetRaising(300); }, true},
        {"bold on", [](CCharFormatInfoImpl& f) { f.SetBold(true); }, true},
        {"bold off when not bold", [](CCharFormatInfoImpl& f) { f.SetBold(false); }, false},
        {"italic on", [](CCharFormatInfoImpl& f) { f.SetItalic(true); }, true},
        {"underline on", [](CCharFormatInfoImpl& f) { f.SetUnderline(true); }, true},
        {"strike-out on", [](CCharFormatInfoImpl& f) { f.SetStrikeOut(true); }, true},
        {"colour value", [](CCharFormatInfoImpl& f) { f.GetColor()->SetDropoutColor(DC_MiddleDropout); }, true},
        {"colour RGB", [](CCharFormatInfoImpl& f) { f.GetColor()->SetRgbColor(0x00FF00); }, true},
        {"same colour", [](CCharFormatInfoImpl& f) { f.GetColor()->SetDropoutColor(DC_Black); }, false},
        {"attribute word", [](CCharFormatInfoImpl& f) { f.SetAttributes(0, 1); }, false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new format for each case keeps one case's change from turning another case's "same"
        // value into a different one.
        CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
        CFormatListener listener;
        format->Advise(&listener, 0);
        c.set(*format);
        const std::vector<std::string> expected =
            c.changes ? std::vector<std::string>{"changing", "changed"} : std::vector<std::string>{};
        EXPECT_EQ(listener.calls, expected);
        // The listener is declared after the format and is destroyed first, so it has to be
        // detached before the scope ends, while its address is still valid.
        format->Unadvise(&listener);
    }
}

TEST(TextFormats, ListenersSeeTheOldValueWhenToldOfTheChangeAndTheNewAfter)
{
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    // Reads the size from inside each callback, which shows when the value is stored: 12 in the
    // first call and 20 in the second means notify, store, notify.
    struct CSizeListener : ICharFormatNotification {
        void OnCharFormatChanging(ICharFormatInfo* f) override { sizes.push_back(f->GetFontSize()); }
        void OnCharFormatChanged(ICharFormatInfo* f) override { sizes.push_back(f->GetFontSize()); }
        std::vector<int> sizes;
    } listener;
    format->Advise(&listener, 0);
    format->SetFontSize(20);
    EXPECT_EQ(listener.sizes, (std::vector<int>{12, 20}));
    format->Unadvise(&listener);
}

TEST(TextFormats, ParagraphAndTextSettersTellTheListenersOnlyAboutChanges)
{
    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    CFormatListener listener;
    paragraph->Advise(&listener, 0);
    // These three calls pass the default values, so the log has to stay empty up to the check.
    paragraph->SetAlignment(PA_Left);
    paragraph->SetLineSpacing(1.0);
    paragraph->SetLeftIndentation(0);
    EXPECT_TRUE(listener.calls.empty());
    paragraph->SetAlignment(PA_Justified);
    paragraph->SetLineSpacing(1.5);
    paragraph->SetLeftIndentation(10);
    paragraph->SetRightIndentation(20);
    paragraph->SetBeforeSpacing(30);
    paragraph->SetAfterSpacing(40);
    // Six setters with new values give two calls each, 6 x 2 = 12.
    EXPECT_EQ(listener.calls.size(), 12U);
    paragraph->Unadvise(&listener);

    CPtr<CTextFormatInfoImpl> text(new CTextFormatInfoImpl);
    CFormatListener textListener;
    text->Advise(&textListener, 0);
    text->SetMultiline(false);
    text->SetOrientation(TO_LeftToRight);
    text->SetVerticalAlignment(TVA_Top);
    // As with characters, the raw attribute word changes silently. It also leaves bit 0x10 set for
    // the multiline check below.
    text->SetAttributes(0, 0x10);
    EXPECT_TRUE(textListener.calls.empty());
    text->SetMultiline(true);
    // Multiline is bit 0, added to the bit already there: 0x10 | 0x01 = 0x11.
    EXPECT_EQ(text->GetAttributes(), 0x11U);
    text->SetMultiline(true);
    text->SetOrientation(TO_TopToBottom);
    text->SetVerticalAlignment(TVA_Bottom);
    // Three real changes (multiline, orientation, vertical alignment) give 3 x 2 = 6 calls; the
    // repeated SetMultiline(true) adds none.
    EXPECT_EQ(textListener.calls.size(), 6U);
    text->Unadvise(&textListener);
}

TEST(TextFormats, StyleSettersChangeOnlyTheirBit)
{
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    // SetAttributes does not restrict the bits to the mask.
    format->SetAttributes(1, 6);
    // The mask is 1 and the value 6 lies wholly outside it, yet both of its bits arrive.
    EXPECT_EQ(format->GetAttributes(), 6U);
    format->SetAttributes(0, 0xFFFFFFF1U);
    // A mask of 0 clears nothing, so the new bits join the old ones: 6 | 0xFFFFFFF1 = 0xFFFFFFF7.
    EXPECT_EQ(format->GetAttributes(), 0xFFFFFFF7U);

    CFormatListener listener;
    format->Advise(&listener, 0);
    format->SetBold(true); // already bold
    EXPECT_TRUE(listener.calls.empty());
    format->SetBold(false);
    // Only bit 0 goes, 0xFFFFFFF7 to 0xFFFFFFF6. The high bits, which none of the four style
    // setters owns, have to survive.
    EXPECT_EQ(format->GetAttributes(), 0xFFFFFFF6U);
    EXPECT_EQ(listener.calls.size(), 2U);
    format->Unadvise(&listener);

    // The word now ends in binary 0110, with bits 0 and 3 the only clear ones, so bold and
    // strike-out read as off while italic and underline read as on.
    EXPECT_FALSE(IsFontBold(format.Ptr()));
    EXPECT_TRUE(IsFontItalic(format.Ptr()));
    EXPECT_TRUE(IsFontUnderline(format.Ptr()));
    EXPECT_FALSE(IsFontStrikeOut(format.Ptr()));
    // A null format is an error, not "not bold".
    EXPECT_THROW(IsFontBold(nullptr), KV::CInternalException);
}

// The setters keep the same limits as loading, which the damaged-archive test checks with the same
// numbers. Without that, a format could be stored that its own reader would then refuse.
TEST(TextFormats, SettersRefuseValuesThatWouldNotReadBack)
{
    CPtr<CCharFormatInfoImpl> character(new CCharFormatInfoImpl);
    EXPECT_THROW(character->SetFontSize(0), KV::CInternalException);
    EXPECT_THROW(character->SetFontSize(MaxFontSize + 1), KV::CInternalException);
    EXPECT_THROW(character->SetScale(0), KV::CInternalException);
    EXPECT_THROW(character->SetSpacing(MaxCharOffset + 1), KV::CInternalException);
    // The offset range is symmetric, so the lowest accepted value is -MaxCharOffset and this is
    // one below it.
    EXPECT_THROW(character->SetRaising(-MaxCharOffset - 1), KV::CInternalException);
    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    EXPECT_THROW(paragraph->SetLineSpacing(0.0), KV::CInternalException);
    EXPECT_THROW(paragraph->SetAlignment(4), KV::CInternalException);
    CPtr<CTextFormatInfoImpl> text(new CTextFormatInfoImpl);
    EXPECT_THROW(text->SetOrientation(3), KV::CInternalException);
    // A refused call has to leave the old value in place, so the defaults are still there after
    // the exceptions.
    EXPECT_EQ(character->GetFontSize(), 12);
    EXPECT_EQ(paragraph->GetLineSpacing(), 1.0);
}

TEST(TextFormats, ArchivesReadBackEveryValue)
{
    CPtr<CCharFormatInfoImpl> character(new CCharFormatInfoImpl);
    // Bits 0, 1 and 3 plus bit 31, so the round trip also covers a bit far outside the style bits.
    character->SetAttributes(0, 0x8000000BU);
    character->SetFontName(u"Arial");
    // The limits themselves are valid: these calls use the ends of the ranges, and the values have
    // to load again as well.
    character->SetFontSize(MaxFontSize);
    character->SetScale(MinCharScale);
    character->SetSpacing(-MaxCharOffset);
    character->SetRaising(MaxCharOffset);
    character->GetColor()->SetColorValue(CColorValue(DC_DeepDropout, 0x123456));
    CPtr<CCharFormatInfoImpl> characterCopy(new CCharFormatInfoImpl);
    CFormatListener listener;
    // Attached before the load, so that any notification sent while reading would appear in the
    // log.
    characterCopy->Advise(&listener, 0);
    KV::CopyObject(*character, *characterCopy);
    EXPECT_TRUE(listener.calls.empty()) << "loading tells nobody";
    characterCopy->Unadvise(&listener);
    EXPECT_EQ(characterCopy->GetAttributes(), 0x8000000BU);
    EXPECT_EQ(characterCopy->GetFontName(), KV::CUnicodeString(u"Arial"));
    EXPECT_EQ(characterCopy->GetFontSize(), MaxFontSize);
    EXPECT_EQ(characterCopy->GetScale(), MinCharScale);
    EXPECT_EQ(characterCopy->GetSpacing(), -MaxCharOffset);
    EXPECT_EQ(characterCopy->GetRaising(), MaxCharOffset);
    EXPECT_EQ(characterCopy->GetColor()->GetStoredValue(), CColorValue(DC_DeepDropout, 0x123456));

    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    paragraph->SetAlignment(PA_Right);
    paragraph->SetLineSpacing(1.25);
    // Indentations may be negative, so the sign has to survive the archive too.
    paragraph->SetLeftIndentation(-5);
    paragraph->SetRightIndentation(6);
    paragraph->SetBeforeSpacing(7);
    paragraph->SetAfterSpacing(8);
    CPtr<CParagraphFormatInfoImpl> paragraphCopy(new CParagraphFormatInfoImpl);
    KV::CopyObject(*paragraph, *paragraphCopy);
    EXPECT_EQ(paragraphCopy->GetAlignment(), PA_Right);
    EXPECT_EQ(paragraphCopy->GetLineSpacing(), 1.25);
    EXPECT_EQ(paragraphCopy->GetLeftIndentation(), -5);
    EXPECT_EQ(paragraphCopy->GetRightIndentation(), 6);
    EXPECT_EQ(paragraphCopy->GetBeforeSpacing(), 7);
    EXPECT_EQ(paragraphCopy->GetAfterSpacing(), 8);

    CPtr<CTextFormatInfoImpl> text(new CTextFormatInfoImpl);
    text->SetAttributes(0, 0x101);
    text->SetOrientation(TO_BottomToTop);
    text->SetVerticalAlignment(TVA_Center);
    CPtr<CTextFormatInfoImpl> textCopy(new CTextFormatInfoImpl);
    KV::CopyObject(*text, *textCopy);
    EXPECT_EQ(textCopy->GetAttributes(), 0x101U);
    EXPECT_EQ(textCopy->GetOrientation(), TO_BottomToTop);
    EXPECT_EQ(textCopy->GetVerticalAlignment(), TVA_Center);
    // The palette was not set here, so the copy has to show the default.
    EXPECT_EQ(textCopy->GetPalette(CM_Color), 1);
}

TEST(TextFormats, TheParagraphArchiveHasTheDocumentedBytes)
{
    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    paragraph->SetAlignment(PA_Center);
    // Four different bytes make the byte order visible: 0x01020304 is stored low byte first as 4,
    // 3, 2, 1.
    paragraph->SetAfterSpacing(0x01020304);
    const auto bytes = testbytes::StoreBytes([&](KV::CArchive& a) { paragraph->Serialize(a); });
    // The alignment is a compact integer in zigzag form, where a small value n of zero or more is
    // written as 2n. The other fields have fixed widths, which gives 4 + 1 + 8 + 12 + 4 = 29
    // bytes.
    const std::vector<std::uint8_t> expected = {
        2, 0, 0, 0,                                     // version
        2,                                              // alignment 1, zigzag
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                   // line spacing 1.0
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // indentations, spacing before
        4, 3, 2, 1,                                     // spacing after
    };
    EXPECT_EQ(bytes, expected);
}

TEST(TextFormats, OlderArchivesAreRead)
{
    using Bytes = std::vector<std::uint8_t>;
    // A version-1 paragraph format holds the alignment and one unused value;
    // the rest keeps its values.
    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    // Byte 4 is zigzag for alignment 2, PA_Right. 0x7E is the unused value; it has to be consumed
    // and must not end up in a field.
    testbytes::LoadBytes(Bytes{1, 0, 0, 0, 4, 0x7E}, [&](KV::CArchive& a) { paragraph->Serialize(a); });
    EXPECT_EQ(paragraph->GetAlignment(), PA_Right);
    EXPECT_EQ(paragraph->GetLineSpacing(), 1.0);
    EXPECT_EQ(paragraph->GetLeftIndentation(), 0);
    EXPECT_EQ(paragraph->GetAfterSpacing(), 0);

    // A version-1 whole-text format has one unused value before the palette.
    CPtr<CTextFormatInfoImpl> text(new CTextFormatInfoImpl);
    // After the version and the attributes, 4 gives orientation 2 and 2 gives vertical alignment
    // 1. 0x7F is skipped and 8 gives palette 4. If the unused value were not skipped, 0x7F would
    // be taken for the palette.
    testbytes::LoadBytes(Bytes{1, 0, 0, 0, 1, 0, 0, 0, 4, 2, 0x7F, 8},
        [&](KV::CArchive& a) { text->Serialize(a); });
    EXPECT_EQ(text->GetAttributes(), 1U);
    EXPECT_EQ(text->GetOrientation(), TO_TopToBottom);
    EXPECT_EQ(text->GetVerticalAlignment(), TVA_Center);
    EXPECT_EQ(text->GetPalette(CM_Gray), 4);

    // A version-1 character format ends with the dropout colour; its RGB
    // colour stays.
    CPtr<CCharFormatInfoImpl> character(new CCharFormatInfoImpl);
    // Set before loading, because the old archive has no RGB value and the one already in the
    // object has to remain.
    character->GetColor()->SetRgbColor(0xABCDEF);
    // The name length and the dropout colour are compact zigzag integers; the other numbers are 4
    // bytes, low byte first. The spacing bytes form 0xFFFFFFF6, which is -10 in two's complement.
    const Bytes oldCharacter = {
        1, 0, 0, 0,       // version
        2, 0, 0, 0,       // italic
        4, 'A', 0, 'B', 0, // face "AB" (length 2, zigzag)
        9, 0, 0, 0,       // size
        90, 0, 0, 0,      // scale
        0xF6, 0xFF, 0xFF, 0xFF, // spacing -10
        5, 0, 0, 0,       // raising
        4,                // dropout colour 2, zigzag
    };
    testbytes::LoadBytes(oldCharacter, [&](KV::CArchive& a) { character->Serialize(a); });
    EXPECT_EQ(character->GetAttributes(), FS_Italic);
    EXPECT_EQ(character->GetFontName(), KV::CUnicodeString(u"AB"));
    EXPECT_EQ(character->GetFontSize(), 9);
    EXPECT_EQ(character->GetScale(), 90);
    EXPECT_EQ(character->GetSpacing(), -10);
    EXPECT_EQ(character->GetRaising(), 5);
    // The result mixes two sources: the dropout colour comes from the archive and the RGB value
    // from the call before the load.
    EXPECT_EQ(character->GetColor()->GetStoredValue(), CColorValue(DC_MiddleDropout, 0xABCDEF));
}

// Loads the bytes into the format and expects the archive's damage error with
// the format unchanged (its archive as before).
template <class TFormat>
void expectRefusedAndUnchanged(TFormat& format, const std::vector<std::uint8_t>& bytes, const char* what)
{
    SCOPED_TRACE(what);
    // Comparing whole archives covers each stored field at once, without a getter call for every
    // one.
    const auto before = testbytes::StoreBytes([&](KV::CArchive& a) { format.Serialize(a); });
    try {
        testbytes::LoadBytes(bytes, [&](KV::CArchive& a) { format.Serialize(a); });
        // Reached only if the load did not throw. ADD_FAILURE records the failure and carries on,
        // so the comparison at the end still runs.
        ADD_FAILURE() << "loaded";
    } catch (const KV::CCheckException& error) {
        // Either archive error will do, but a check error of another kind fails the test.
        EXPECT_TRUE(KV::IsCheckError(error, KV::CError("ERR_BAD_ARCHIVE"))
            || KV::IsCheckError(error, KV::CError("ERR_BAD_ARCHIVE_VERSION")));
    }
    // Catches a loader that assigns fields as it reads them: the ones before the bad value would
    // already have changed.
    EXPECT_EQ(testbytes::StoreBytes([&](KV::CArchive& a) { format.Serialize(a); }), before);
}

// The archive of a character format with one 4-byte field replaced.
std::vector<std::uint8_t> characterWith(int fieldIndex, std::int32_t value)
{
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    // The name has a variable length and comes before the numeric fields, so it is fixed first to
    // make their offsets known.
    format->SetFontName(u"");
    auto bytes = testbytes::StoreBytes([&](KV::CArchive& a) { format->Serialize(a); });
    // version 4, attributes 4, empty name 1, then size, scale, spacing, raising.
    const std::size_t at = 9 + 4 * static_cast<std::size_t>(fieldIndex);
    // Writes low byte first, converting to unsigned so that negative values shift predictably: -12
    // becomes F4 FF FF FF. Index 0 is the size at byte 9 and index 3 the raising at byte 21; a
    // larger index would land in the colour data.
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
    return bytes;
}

TEST(TextFormats, DamagedOrOutOfRangeArchivesAreRefusedAndChangeNothing)
{
    CPtr<CCharFormatInfoImpl> character(new CCharFormatInfoImpl);
    // Values other than the defaults, so that a failed load which reset the format would be
    // noticed.
    character->SetFontSize(30);
    character->GetColor()->SetDropoutColor(DC_LightDropout);
    const auto good = testbytes::StoreBytes([&](KV::CArchive& a) { character->Serialize(a); });
    // Tries each proper prefix, from no bytes at all to one byte short. The full length is left
    // out because it would load.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        expectRefusedAndUnchanged(*character, std::vector<std::uint8_t>(good.begin(), good.begin() + cut), "cut");
    }
    expectRefusedAndUnchanged(*character, characterWith(0, 0), "size 0");
    expectRefusedAndUnchanged(*character, characterWith(0, -12), "negative size");
    expectRefusedAndUnchanged(*character, characterWith(0, MaxFontSize + 1), "huge size");
    expectRefusedAndUnchanged(*character, characterWith(1, 0), "scale 0");
    expectRefusedAndUnchanged(*character, characterWith(2, MaxCharOffset + 1), "spacing");
    expectRefusedAndUnchanged(*character, characterWith(3, -MaxCharOffset - 1), "raising");
    expectRefusedAndUnchanged(*character, {3, 0, 0, 0}, "newer version");
    // A well-formed version-1 archive with size 12 and scale 100, in which only the last byte is
    // out of range: 10 is zigzag for 5.
    expectRefusedAndUnchanged(*character, {1, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10},
        "old dropout colour 5");

    CPtr<CParagraphFormatInfoImpl> paragraph(new CParagraphFormatInfoImpl);
    paragraph->SetAlignment(PA_Center);
    auto lineSpacing = [](double factor) {
        // version 2, alignment 0, the factor, four 4-byte zeros.
        std::vector<std::uint8_t> bytes(5 + 8 + 16, 0);
        bytes[0] = 2;
        // The factor starts at byte 5, which is not aligned for a double, so it is copied bytewise
        // rather than written through a pointer.
        std::memcpy(&bytes[5], &factor, sizeof factor);
        return bytes;
    };
    expectRefusedAndUnchanged(*paragraph, lineSpacing(0.0), "line spacing 0");
    expectRefusedAndUnchanged(*paragraph, lineSpacing(-1.0), "negative line spacing");
    // NaN needs its own case, because ordered comparisons with it are false and a plain "too small
    // or too large" test would let it through.
    expectRefusedAndUnchanged(*paragraph, lineSpacing(std::numeric_limits<double>::quiet_NaN()), "NaN line spacing");
    expectRefusedAndUnchanged(*paragraph, lineSpacing(1e300), "huge line spacing");
    // 8 is zigzag for 4. The final 0 is the unused version-1 value, so the alignment is the only
    // thing wrong.
    expectRefusedAndUnchanged(*paragraph, {1, 0, 0, 0, 8, 0}, "alignment 4");

    CPtr<CTextFormatInfoImpl> text(new CTextFormatInfoImpl);
    // In these archives the last three bytes are orientation, vertical alignment and palette in
    // zigzag form. Each of the first three cases spoils one of them (6 is 3, 10 is 5), and the
    // fourth ends before the palette.
    expectRefusedAndUnchanged(*text, {2, 0, 0, 0, 1, 0, 0, 0, 6, 0, 2}, "orientation 3");
    expectRefusedAndUnchanged(*text, {2, 0, 0, 0, 1, 0, 0, 0, 0, 6, 2}, "vertical alignment 3");
    expectRefusedAndUnchanged(*text, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 10}, "palette 5");
    expectRefusedAndUnchanged(*text, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "no palette");
}

TEST(TextFormats, TheFormatLetsItsColourGo)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    CPtr<CColorInfo> color;
    {
        CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
        // A second owner keeps the colour alive after the format has gone, so its state can still
        // be examined.
        color = format->GetColor();
        color->AttachColorSystem(system.Ptr());
        EXPECT_EQ(system->GetListenerCount(), 1);
    }
    // Destroying the format has to undo both links, the colour's to the system and the format's
    // own to the colour. Otherwise the surviving colour would still hold a listener that no longer
    // exists.
    EXPECT_EQ(system->GetListenerCount(), 0);
    EXPECT_EQ(color->GetColorSystem(), nullptr);
    EXPECT_EQ(color->GetListenerCount(), 0);
}

} // namespace
