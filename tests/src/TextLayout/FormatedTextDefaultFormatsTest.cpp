// A text's own formats (whole-text format, default character format) while it
// holds none of its own or shares one with other texts: changes through the
// getters reach that text only, with its notifications and undo; archives and
// copies are those of a text with its own objects.
#include "TextLayout/FormatedText.h"

#include "TextTestTools.h"

#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using KV::CPtr;
using texttest::ArchiveOf;
using texttest::MakeText;

// Writes down each notification in order of arrival: "?" marks the call before a change and "!"
// the one after it, so one comparison checks kind, order and number.
class CTextListener : public IFormatedTextNotification {
public:
    void OnFormatedTextFormatChanging(CFormatedText*) override { calls.push_back("format?"); }
    void OnFormatedTextFormatChanged(CFormatedText*) override { calls.push_back("format!"); }
    void OnFormatedTextChanging(CFormatedText*) override { calls.push_back("text?"); }
    void OnFormatedTextChanged(CFormatedText*) override { calls.push_back("text!"); }
    std::vector<std::string> calls;
};

// A format as texts of one page share it: Arial 9, its colour on the system.
CPtr<CCharFormatInfoImpl> sharedPageFormat(CColorSystem* system)
{
    CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    format->SetFontName(KV::CUnicodeString(u"Arial"));
    format->SetFontSize(9);
    format->GetColor()->AttachColorSystem(system);
    // Marking comes last, when the values and the colour system are in place. From then on several
    // texts may read this object, and a change through one of them must go to a copy.
    format->MarkShared();
    return format;
}

CPtr<CFormatedText> textSharing(CCharFormatInfoImpl* format, const char16_t* plain)
{
    CPtr<CFormatedText> text = MakeText(plain);
    // The text now reads this very object and holds no copy of it, which the tests check by
    // comparing addresses.
    text->TakeSharedCharFormat(format);
    return text;
}

} // namespace

TEST(FormatedTextDefaultFormats, AChangeOfASharedDefaultCharacterFormatReachesOneTextOnly)
{
    CPtr<CColorSystem> system(new CColorSystem(nullptr));
    const CPtr<CCharFormatInfoImpl> shared = sharedPageFormat(system.Ptr());
    // A separate copy of the values, taken before any change, so that a write that slipped through
    // to the shared object would show up.
    CPtr<CCharFormatInfoImpl> before(new CCharFormatInfoImpl);
    before->CopyValuesFrom(*shared);

    struct Case {
        const char* name;
        std::function<void(CCharFormatInfoImpl*)> change;
    } cases[] = {
        {"bold", [](CCharFormatInfoImpl* f) { f->SetBold(true); }},
        {"size", [](CCharFormatInfoImpl* f) { f->SetFontSize(20); }},
        {"name", [](CCharFormatInfoImpl* f) { f->SetFontName(KV::CUnicodeString(u"Courier New")); }},
        {"colour", [](CCharFormatInfoImpl* f) { f->GetColor()->SetColorValue(CColorValue(DC_MiddleDropout, 0x123)); }},
        {"values", [](CCharFormatInfoImpl* f) { f->CopyValuesFrom(CCharFormatInfoImpl()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPtr<CFormatedText> changed = textSharing(shared.Ptr(), u"ab");
        CPtr<CFormatedText> other = textSharing(shared.Ptr(), u"cd");
        // GetCharFormatValues is the getter for reading: it returns the shared object and gives
        // the text no copy.
        ASSERT_EQ(&changed->GetCharFormatValues(), shared.Ptr());
        const auto otherBytes = ArchiveOf(*other);

        // GetCharFormat is the getter for writing. After this line the text has a format of its
        // own, with the changed values, at another address.
        c.change(changed->GetCharFormat());
        EXPECT_NE(&changed->GetCharFormatValues(), shared.Ptr());
        EXPECT_FALSE(changed->GetCharFormatValues().HasSameValues(*before));
        // The own copy keeps the shared one's colour system.
        EXPECT_EQ(changed->GetCharFormatValues().GetColor()->GetColorSystem(), system.Ptr());
        EXPECT_TRUE(shared->HasSameValues(*before));
        // The other text must still read the shared object itself. Equal values at a new address
        // would mean that it had been given a copy without need.
        EXPECT_EQ(&other->GetCharFormatValues(), shared.Ptr());
        EXPECT_EQ(ArchiveOf(*other), otherBytes);
        // New characters take the text's default format as it is now.
        changed->SetText(KV::CUnicodeString(u"x"));
        EXPECT_TRUE(changed->GetParagraphs()[0]->GetChars()[0]->GetCharFormat()->HasSameValues(
            changed->GetCharFormatValues()));
    }

    // Characters of a text sharing the default take that very object.
    CPtr<CFormatedText> text = textSharing(shared.Ptr(), u"");
    // The text gets the colour system to which the shared format's colour is already attached,
    // before its characters are made.
    text->SetColorSystem(system.Ptr(), true);
    text->SetText(KV::CUnicodeString(u"yz"));
    // Addresses are compared, not values: a page with many texts would otherwise carry one format
    // object per character.
    EXPECT_EQ(text->GetParagraphs()[0]->GetChars()[1]->GetCharFormat(), shared.Ptr());
    // Unlike shared, this format was never marked as shared, and handing it over is refused with
    // an internal error.
    EXPECT_THROW(text->TakeSharedCharFormat(before.Ptr()), KV::CInternalException);
}

TEST(FormatedTextDefaultFormats, AWholeTextFormatMadeByItsFirstChangeIsHeardAndUndone)
{
    struct Case {
        const char* name;
        std::function<void(CTextFormatInfoImpl*)> change;
    } cases[] = {
        {"multiline", [](CTextFormatInfoImpl* f) { f->SetMultiline(true); }},
        {"orientation", [](CTextFormatInfoImpl* f) { f->SetOrientation(TO_BottomToTop); }},
        {"alignment", [](CTextFormatInfoImpl* f) { f->SetVerticalAlignment(TVA_Bottom); }},
    };
    const auto defaultBytes = ArchiveOf(*MakeText(u"ab"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPtr<CUndoStack> stack(new CUndoStack);
        CPtr<CFormatedText> text = MakeText(u"ab");
        CPtr<CFormatedText> untouched = MakeText(u"ab");
        // The stack and the listener are attached while the text has no format of its own, so the
        // object made by the first change must be connected to both in time to report and record
        // that change.
        text->SetUndoStack(stack.Ptr());
        CTextListener listener;
        text->Advise(&listener, 0);

        c.change(text->GetTextFormat());
        // Exactly one pair is expected. Making the format object must not be heard as a change of
        // its own, and no "text?" or "text!" may come.
        EXPECT_EQ(listener.calls, (std::vector<std::string>{"format?", "format!"}));
        const auto changedBytes = ArchiveOf(*text);
        EXPECT_NE(changedBytes, defaultBytes);
        EXPECT_EQ(ArchiveOf(*untouched), defaultBytes);
        // Both texts without an own format read one object of default values.
        EXPECT_NE(&text->GetTextFormatValues(), &untouched->GetTextFormatValues());
        // A text made on the spot reads the same default object, so the change neither wrote to
        // that object nor replaced it. The temporary text lives until the end of this statement.
        EXPECT_EQ(&untouched->GetTextFormatValues(), &MakeText(u"")->GetTextFormatValues());

        // Undo must lead back to the bytes of a text that never had its own format, and redo to
        // the changed bytes, although the format object did not exist before the change.
        stack->Undo();
        EXPECT_EQ(ArchiveOf(*text), defaultBytes);
        stack->Redo();
        EXPECT_EQ(ArchiveOf(*text), changedBytes);
        // The text holds a plain pointer to the listener. The listener is declared later and
        // therefore destroyed first, so it has to be taken off here.
        text->Unadvise(&listener);
        text->SetUndoStack(nullptr);
    }
}

TEST(FormatedTextDefaultFormats, TextsWithoutOwnFormatsStoreLoadAndCopyAsThoseWithThem)
{
    CPtr<CFormatedText> lazy = MakeText(u"ab\rc");
    CPtr<CFormatedText> made = MakeText(u"ab\rc");
    // The results are dropped on purpose: calling the getters for writing is enough to give this
    // text its own objects, which still hold default values.
    made->GetTextFormat();
    made->GetCharFormat();
    const auto bytes = ArchiveOf(*lazy);
    EXPECT_EQ(ArchiveOf(*made), bytes);
    const CTextFormatInfoImpl* defaults = &lazy->GetTextFormatValues();

    // Loading and copying default values make no object; other values do.
    CPtr<CFormatedText> loaded(new CFormatedText);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    CPtr<CFormatedText> copied(new CFormatedText);
    copied->CopyContentFrom(*made);
    for (CFormatedText* text : {loaded.Ptr(), copied.Ptr()}) {
        // Addresses again: although made has objects of its own, a text loaded or copied from
        // default values goes on reading the common default objects.
        EXPECT_EQ(&text->GetTextFormatValues(), defaults);
        EXPECT_EQ(&text->GetCharFormatValues(), &lazy->GetCharFormatValues());
        EXPECT_EQ(ArchiveOf(*text), bytes);
    }

    made->GetTextFormat()->SetOrientation(TO_TopToBottom);
    made->GetCharFormat()->SetItalic(true);
    const auto changedBytes = ArchiveOf(*made);
    // Both texts already hold content from the first round, so this load and the copy below must
    // replace it; leftovers would make the archives differ.
    testbytes::LoadBytes(changedBytes, [&](KV::CArchive& archive) { loaded->Serialize(archive); });
    copied->CopyContentFrom(*made);
    for (CFormatedText* text : {loaded.Ptr(), copied.Ptr()}) {
        EXPECT_EQ(text->GetTextFormatValues().GetOrientation(), TO_TopToBottom);
        EXPECT_TRUE(IsFontItalic(&text->GetCharFormatValues()));
        EXPECT_EQ(ArchiveOf(*text), changedBytes);
    }

    // The undo of a whole copy puts the default values back.
    CPtr<CUndoStack> stack(new CUndoStack);
    lazy->SetUndoStack(stack.Ptr());
    // The target has an undo stack this time, so the copy is recorded, and a single Undo must take
    // back the content and both formats together.
    CopyFormatedText(made.Ptr(), lazy.Ptr());
    EXPECT_EQ(ArchiveOf(*lazy), changedBytes);
    stack->Undo();
    EXPECT_EQ(ArchiveOf(*lazy), bytes);
    stack->Redo();
    EXPECT_EQ(ArchiveOf(*lazy), changedBytes);
    lazy->SetUndoStack(nullptr);
}
