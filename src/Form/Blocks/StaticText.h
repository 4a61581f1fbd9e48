#pragma once
// The static text part of a block (CStaticText): a formatted text
// (TextLayout/FormatedText.h) together with the block's text format. The
// static text block, the checkmark (its caption) and the group block (its
// caption) derive from it.
//
// The part ties the text to its block:
// - the text records into the block's undo stack: the part's IUndoable hands
//   a stack to the text and asks the text for it (a block that has a stack of
//   its own attaches the same one to both);
// - every change of the text reaches the block's listeners as the block's
//   before-change and after-change notifications, each preceded by an empty
//   undo group, so that outside an open group every text edit is an undo step
//   of its own;
// - the text takes the page's default font and colour system when it is made;
// - the part stores the text in the block's archive.
// The block that derives from the part must be a CBaseBlock: a change of the
// text of a part that is not inside one is an internal error.
//
// The part owns its text (never null, never replaced as an object: set text
// and copy replace its content).
#include "Form/Blocks/FormatInfoImpl.h"
#include "TextLayout/FormatedText.h"

class ILayout;
class CBaseBlock;

class CStaticText : public CFormatInfoImpl, public IFormatedTextNotification, public virtual IUndoable {
public:
    // The text is empty; its default character format takes the page's default
    // font name and size and is attached, like the text, to the page's colour
    // system. A null page is an internal error.
    explicit CStaticText(ILayout* layout);
    // Stops listening to the text and releases it.
    ~CStaticText() override;

    // The face and size of the characters. Setting one closes the current undo
    // step, then gives every character of every paragraph the value through
    // its own format (each character records and tells its change), all in
    // one undo group. Neither the part's own stored value nor
    // the text's default character format changes, so an empty text changes
    // and records nothing, and characters typed later take the default format.
    void SetFontName(const KV::CUnicodeString& name) override;
    void SetFontSize(int size) override;
    // What the characters have in common: the face (or size) every character
    // of the text has, else the part's own stored value. (Setting them changes
    // the characters only, so the stored value alone would go on answering
    // the old font.) The name is valid until the text or the format changes.
    const KV::CUnicodeString& GetFontName() const override;
    int GetFontSize() const override;

    // Makes this part a copy of the other's: its text format through this
    // part's setters (so font and size go to every present character), then
    // the other's whole formatted text, keeping this part's default character
    // format. Nothing for null.
    virtual void CopyTextPartFrom(const CStaticText* other);
    // The owned text (never null).
    virtual CFormatedText* GetFormatedText() const { return text.Ptr(); }

    // Replaces the content by the plain text (CFormatedText::SetText: a
    // paragraph per CR or LINE SEPARATOR, the characters in the default
    // character format), announced to the block's listeners around it.
    void SetText(const KV::CUnicodeString& plainText);
    // The paragraphs' texts joined by CR.
    KV::CUnicodeString GetText() const;

    // IUndoable: the text's stack.
    void SetUndoStack(IUndoStack* stack) override;
    IUndoStack* GetUndoStack() const override;

    // Version 4: the block text format, then the formatted text. Versions 0 to
    // 3 hold nothing after the version (blocks read their older archives
    // themselves).
    void Serialize(KV::CArchive& archive) override;

    // The text's notifications become the block's.
    void OnFormatedTextFormatChanging(CFormatedText*) override { beforeChange(); }
    void OnFormatedTextFormatChanged(CFormatedText*) override { afterChange(); }
    void OnFormatedTextChanging(CFormatedText*) override { beforeChange(); }
    void OnFormatedTextChanged(CFormatedText*) override { afterChange(); }

protected:
    // An empty undo group on the text's stack: closes the current undo step
    // unless an outer group is open.
    void closeUndoStep() const;

    // The text of the older archives of the blocks with a caption (static
    // text, checkmark, group). Each reads into formats and a text of its own
    // and gives the part's text the result only when all of it was read, so
    // that a damaged archive leaves the text as it was.
    //
    // The older block text format (ReadLegacyTextFormat) into the part's
    // block format; answers the colour it gives the characters.
    CColorValue readLegacyFormatColor(KV::CArchive& archive);
    // The formats of an older text: the older block text format read into the
    // part's block format and into new whole-text, paragraph and character
    // formats, the character format's colour attached to the text's colour
    // system.
    struct CLegacyFormats {
        KV::CPtr<CTextFormatInfoImpl> textFormat;
        KV::CPtr<CParagraphFormatInfoImpl> paragraphFormat;
        KV::CPtr<CCharFormatInfoImpl> charFormat;
    };
    CLegacyFormats readLegacyFormats(KV::CArchive& archive);
    // The text takes, in this order, the whole-text format, the character
    // format (as its default and for every character), the plain text (a
    // paragraph per CR) and the paragraph format for every paragraph.
    void setLegacyText(const CLegacyFormats& formats, const KV::CUnicodeString& plainText);
    // The stored text of version 4: a whole-text format; from the second
    // version 2 the default character format; an int32 paragraph count and
    // each paragraph (its format, an int32 character count, each character's
    // format and 16-bit code). With a colour, the default format and every
    // character take it, else they keep the colour stored with them. The
    // paragraphs read replace the text's.
    void loadVersion4Text(KV::CArchive& archive, int secondVersion, const CColorValue* color);

    // The block this part belongs to (null for none). The blocks that derive
    // from the part answer directly: the cross-cast is dear, and every change
    // of the text asks twice.
    virtual CBaseBlock* textBlock();
    IUndoable* undoableOwner() override { return this; }

private:
    void beforeChange();
    void afterChange();
    template <class TSet>
    void setEveryCharacter(TSet set);
    // The first character's format when every character agrees on the value
    // the getter reads, else null.
    template <class TGet>
    const CCharFormatInfoImpl* commonFormat(TGet get) const;

    KV::CPtr<CFormatedText> text;
};
