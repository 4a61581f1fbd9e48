#pragma once
// The text format a block carries as a part of itself (CFormatInfoImpl): style
// bits, font name and size, horizontal and vertical alignment codes and the
// multi-line switch. Blocks that show text derive from it, directly (entry
// fields) or through the static text part (static text, checkmark and group
// captions); property pages and the formatting context read and change it
// only through IFormatInfo (Shared/BlockFormatInfo.h).
//
// Every stored change is undoable: the part records a snapshot of its six
// values (CFormatInfoAttrUndoEvent) into the undo stack of the block it
// belongs to, which it reaches through that block's IUndoable. A format that
// is part of no undoable object is an internal error as soon as it changes.
//
// The same file holds the reader that turns the text format of older block
// archives into the character, paragraph and whole-text formats of the
// formatted text model (ReadLegacyTextFormat).
#include "Shared/BlockFormatInfo.h"
#include "Shared/UndoStack/UndoInterfaces.h"

#include "kv/Archive.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

class ICharFormatInfo;
class IParagraphFormatInfo;
class ITextFormatInfo;

class CFormatInfoImpl : public IFormatInfo {
public:
    // No style bits, "Times New Roman", 12 points, left aligned, baseline,
    // one line.
    CFormatInfoImpl();
    CFormatInfoImpl(const CFormatInfoImpl&) = delete;
    CFormatInfoImpl& operator=(const CFormatInfoImpl&) = delete;

    // Every setter does nothing for the value the format holds (the font name
    // is compared exactly, letter case included); otherwise OnFormatChanging,
    // the undo snapshot of the values before the change, the store,
    // OnFormatChanged.
    // The word becomes bits OR (word AND NOT mask).
    void SetAttributes(std::uint32_t mask, std::uint32_t bits) override;
    const KV::CUnicodeString& GetFontName() const override { return fontName; }
    void SetFontName(const KV::CUnicodeString& name) override;
    int GetFontSize() const override { return fontSize; }
    // A size outside the range of character formats (IsValidFontSize, 1 to
    // 1638 points) is an internal error, checked before the comparison.
    void SetFontSize(int size) override;
    std::int16_t GetHorizontalAlignment() const override { return horizontalAlignment; }
    void SetHorizontalAlignment(std::int16_t alignment) override;
    std::int16_t GetVerticalAlignment() const override { return verticalAlignment; }
    void SetVerticalAlignment(std::int16_t alignment) override;
    bool IsMultiline() const override { return multiline; }
    void SetMultiline(bool value) override;
    // The block text format keeps no text angle: 0, and the setter ignores
    // its argument.
    int GetEscapement() const override { return 0; }
    void SetEscapement(int) override {}

    // Called around every stored change; empty here.
    virtual void OnFormatChanging() {}
    virtual void OnFormatChanged() {}

    // Takes the values of another format through this format's own setters,
    // in the order font name, font size, horizontal and vertical alignment,
    // multi-line, attributes. A null source is an internal error.
    void CopyFrom(const IFormatInfo* source);

    // The format's part of its block's archive: the block's own archive calls
    // it (a format is never stored as an object of its own). Version 3: attributes (4 bytes), font name, font size (4 bytes),
    // horizontal and vertical alignment (2 bytes each), multi-line (one byte).
    // Versions 0 to 2 are read only (see the .cpp). Loading is all or nothing
    // and records and tells nothing; a font size outside the range, an
    // alignment that is none of the HA_ or VA_ codes, or a multi-line byte
    // other than 0 and 1, is ERR_BAD_ARCHIVE.
    void Serialize(KV::CArchive& archive) override;

protected:
    // Takes the source's stored values as they are, recording and telling
    // nothing (loading).
    void assignStoredValues(const CFormatInfoImpl& source);
    // The undoable object this format is part of (null for none). The
    // cross-cast here is dear on a class with virtual bases; the parts that
    // are undoable themselves answer directly.
    virtual IUndoable* undoableOwner() { return dynamic_cast<IUndoable*>(this); }

private:
    friend class CFormatInfoAttrUndoEvent;

    // Records the snapshot on the stack of the block this format belongs to.
    void recordUndoEvent();
    template <class TValue>
    void change(TValue& field, const TValue& value);

    KV::CUnicodeString fontName;
    int fontSize = 12;
    std::int16_t horizontalAlignment = HA_Left;
    std::int16_t verticalAlignment = VA_Centered;
    bool multiline = false;
};

// Restores a block text format as it was before a change: the six values,
// read through the format's getters when the event is made. Applying sets,
// in the order attributes, font name, font size, horizontal alignment,
// vertical alignment, multi-line, each value the format's getter does not
// already answer, through the format's own virtual setter, so each records
// its own event for redo and a derived part's override applies. Never merges.
class CFormatInfoAttrUndoEvent : public IUndoEvent {
public:
    // A null format is an internal error.
    explicit CFormatInfoAttrUndoEvent(CFormatInfoImpl* format);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

    std::uint32_t GetAttributes() const { return attributes; }
    const KV::CUnicodeString& GetFontName() const { return fontName; }
    int GetFontSize() const { return fontSize; }

private:
    KV::CPtr<CFormatInfoImpl> format;
    std::uint32_t attributes;
    KV::CUnicodeString fontName;
    int fontSize;
    std::int16_t horizontalAlignment;
    std::int16_t verticalAlignment;
    bool multiline;
};

// Reads the text format of an older block archive (the layout of
// CFormatInfoImpl::Serialize, any version) and hands each value to the
// block format and to the formats of the block's formatted text, through
// their own setters: style bits, font name and size to the character format
// and the block format; the horizontal code to the block format and as
// paragraph alignment (0 left, 2 right, 6 centred; other codes leave the
// paragraph alone); the vertical code to the block format and as the
// whole-text alignment (0 top, 8 bottom, 24 centre; others leave it alone);
// multi-line to both; the colour of a version 2 archive to the character
// format's colour. The block format is required; the three others may be
// null. Storing is an internal error. A damaged archive raises
// ERR_BAD_ARCHIVE before any format changes.
void ReadLegacyTextFormat(IFormatInfo* blockFormat, ITextFormatInfo* textFormat, IParagraphFormatInfo* paragraphFormat,
    ICharFormatInfo* charFormat, KV::CArchive& archive);
