#pragma once
// The three formats of formatted text.
//
// - CCharFormatInfoImpl (ICharFormatInfo, declared in Form/FormatInfo.h): face,
//   size, width scale, spacing, raising, style bits and colour of a character;
//   a formatted text also keeps one as its default character format.
// - CParagraphFormatInfoImpl (IParagraphFormatInfo): alignment, indentations,
//   spacings and line spacing of a paragraph.
// - CTextFormatInfoImpl (ITextFormatInfo): the multiline flag, orientation,
//   vertical alignment and palette of a whole text.
//
// A format is counted, tells its listeners before and after every change of a
// value (a setter given the value it holds does nothing), and stores itself
// in its own versioned archive. Formats record no undo events and have no undo
// stack: the formatted text that owns them listens and records (see
// FormatedText.h). Loading assigns the values without telling anybody.
//
// The attribute word is the one of KVExt::IBinaryAttributes
// (Shared/BlockFormatInfo.h): SetAttributes tells nobody.
//
// Every value a format holds reads back from its archive: the setters refuse
// a value outside the ranges below (an internal error), and loading refuses
// one (ERR_BAD_ARCHIVE), so that no damaged file or clipboard content reaches
// the layout as a zero or overflowing size.
#include "Form/FormatInfo.h"
#include "Form/GreyScalePalette.h"
#include "ModelTools/NotifySource.h"

#include "kv/Archive.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

// Ranges of the values (units as the setters take them).
constexpr int MinFontSize = 1;         // points
constexpr int MaxFontSize = 1638;
constexpr int MinCharScale = 1;        // percent
constexpr int MaxCharScale = 1000;
constexpr int MaxCharOffset = 158400;  // spacing and raising, ± hundredths of a point (22 inches)
constexpr double MinLineSpacing = 0.1; // factor of single spacing
constexpr double MaxLineSpacing = 100.0;

// Paragraph alignment codes.
constexpr int PA_Left = 0;
constexpr int PA_Center = 1;
constexpr int PA_Right = 2;
constexpr int PA_Justified = 3;

// Text orientation codes.
constexpr int TO_LeftToRight = 0;
constexpr int TO_BottomToTop = 1; // a quarter turn counter-clockwise
constexpr int TO_TopToBottom = 2; // a quarter turn clockwise

// Vertical alignment codes of a whole text.
constexpr int TVA_Top = 0;
constexpr int TVA_Center = 1;
constexpr int TVA_Bottom = 2;

// Palettes of a whole text: 0 black-white-grey, 1 black-white, 2 white-grey,
// 3 black, 4 white.
constexpr int MaxTextPalette = 4;

// Bit 0 of a whole-text format's attribute word: the text may take several lines.
constexpr std::uint32_t TextAttributeMultiline = 1U << 0;

bool IsValidFontSize(int points);
bool IsValidCharScale(int percent);
bool IsValidCharOffset(int hundredthsOfPoint);
bool IsValidLineSpacing(double factor);

// Listener of a character format; told with the format that changes.
class ICharFormatNotification {
public:
    virtual ~ICharFormatNotification() = default;
    virtual void OnCharFormatChanging(ICharFormatInfo* format) = 0;
    virtual void OnCharFormatChanged(ICharFormatInfo* format) = 0;
};

// The format of a paragraph. Lengths in hundredths of a point.
class IParagraphFormatInfo : public virtual KV::IObject {
public:
    // PA_Left, PA_Center, PA_Right or PA_Justified.
    virtual int GetAlignment() const = 0;
    virtual void SetAlignment(int alignment) = 0;
    virtual int GetLeftIndentation() const = 0;
    virtual void SetLeftIndentation(int indentation) = 0;
    virtual int GetRightIndentation() const = 0;
    virtual void SetRightIndentation(int indentation) = 0;
    // Space above the paragraph.
    virtual int GetBeforeSpacing() const = 0;
    virtual void SetBeforeSpacing(int spacing) = 0;
    // Space below the paragraph.
    virtual int GetAfterSpacing() const = 0;
    virtual void SetAfterSpacing(int spacing) = 0;
    // A factor of single line spacing (1.0).
    virtual double GetLineSpacing() const = 0;
    virtual void SetLineSpacing(double factor) = 0;
};

class IParagraphFormatNotification {
public:
    virtual ~IParagraphFormatNotification() = default;
    virtual void OnParagraphFormatChanging(IParagraphFormatInfo* format) = 0;
    virtual void OnParagraphFormatChanged(IParagraphFormatInfo* format) = 0;
};

// The format of a whole text. Bit 0 of the attribute word is the multiline
// flag (there is no getter of its own); the palette changes only by archive.
class ITextFormatInfo : public KVExt::IBinaryAttributes {
public:
    virtual void SetMultiline(bool multiline) = 0;
    // TO_LeftToRight, TO_BottomToTop or TO_TopToBottom.
    virtual int GetOrientation() const = 0;
    virtual void SetOrientation(int orientation) = 0;
    // TVA_Top, TVA_Center or TVA_Bottom.
    virtual int GetVerticalAlignment() const = 0;
    virtual void SetVerticalAlignment(int alignment) = 0;
    // The stored palette, whatever the colour mode of the form is.
    virtual int GetPalette(TColorMode mode) const = 0;
};

class ITextFormatNotification {
public:
    virtual ~ITextFormatNotification() = default;
    virtual void OnTextFormatChanging(ITextFormatInfo* format) = 0;
    virtual void OnTextFormatChanged(ITextFormatInfo* format) = 0;
};

// The character format. It owns its colour (an ordinary colour, Black, RGB 0,
// attached to no colour system until the formatted text attaches it) and
// listens to it, so that a change of the colour reaches the format's
// listeners as a change of the format.
class CCharFormatInfoImpl : public ICharFormatInfo,
                            public CNotifySourceImpl<INotifySource<ICharFormatNotification>>,
                            public IColorInfoNotification {
public:
    // "Times New Roman", 12 points, scale 100, spacing and raising 0, no style bits.
    CCharFormatInfoImpl();
    // Stops listening to the colour and detaches it from its colour system.
    ~CCharFormatInfoImpl() override;
    CCharFormatInfoImpl(const CCharFormatInfoImpl&) = delete;
    CCharFormatInfoImpl& operator=(const CCharFormatInfoImpl&) = delete;

    const KV::CUnicodeString& GetFontName() const override { return fontName; }
    // Compares case-sensitively: another letter case is a change.
    void SetFontName(const KV::CUnicodeString& name) override;
    int GetFontSize() const override { return fontSize; }
    void SetFontSize(int points) override;
    int GetScale() const override { return scale; }
    void SetScale(int percent) override;
    int GetSpacing() const override { return spacing; }
    void SetSpacing(int hundredthsOfPoint) override;
    int GetRaising() const override { return raising; }
    void SetRaising(int hundredthsOfPoint) override;
    const CColorInfo* GetColor() const override { return color.Ptr(); }
    CColorInfo* GetColor() override { return color.Ptr(); }
    void SetBold(bool bold) override { setStyle(FS_Bold, bold); }
    void SetItalic(bool italic) override { setStyle(FS_Italic, italic); }
    void SetUnderline(bool underline) override { setStyle(FS_Underline, underline); }
    void SetStrikeOut(bool strikeOut) override { setStyle(FS_StrikeOut, strikeOut); }

    // Version 2: attribute word (4 bytes), face name, size, scale, spacing,
    // raising (4 bytes each), the colour's own archive. Versions 0 and 1 end
    // with a small value, the colour's dropout colour (its RGB colour stays).
    void Serialize(KV::CArchive& archive) override;
    // Takes the other format's values as loading its archive would (the
    // colour's stored value too, not its colour system), telling nobody. The
    // face name is shared, not copied.
    void CopyValuesFrom(const CCharFormatInfoImpl& other);
    // Whether the other format holds the same values (those its archive
    // stores: the colour's stored value, not its colour system).
    bool HasSameValues(const CCharFormatInfoImpl& other) const;
    // A format that characters share (FormatedText.h) keeps its values: its
    // setters are internal errors from then on (its colour still follows the
    // mode of its colour system).
    void MarkShared() { shared = true; }
    bool IsShared() const { return shared; }

    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

private:
    template <class TValue, class TChange>
    void change(const TValue& current, const TValue& value, TChange store);
    void setStyle(std::uint32_t mask, bool on);
    void load(KV::CArchive& archive, int version);

    KV::CUnicodeString fontName;
    int fontSize = 12;
    int scale = 100;
    int spacing = 0;
    int raising = 0;
    bool shared = false;
    KV::CPtr<CCommonColorInfo> color;
};

// The paragraph format: left aligned, no indentations or spacings, single
// line spacing when made.
class CParagraphFormatInfoImpl : public IParagraphFormatInfo,
                                 public CNotifySourceImpl<INotifySource<IParagraphFormatNotification>> {
public:
    CParagraphFormatInfoImpl() = default;
    CParagraphFormatInfoImpl(const CParagraphFormatInfoImpl&) = delete;
    CParagraphFormatInfoImpl& operator=(const CParagraphFormatInfoImpl&) = delete;

    int GetAlignment() const override { return alignment; }
    void SetAlignment(int value) override;
    int GetLeftIndentation() const override { return leftIndentation; }
    void SetLeftIndentation(int value) override;
    int GetRightIndentation() const override { return rightIndentation; }
    void SetRightIndentation(int value) override;
    int GetBeforeSpacing() const override { return beforeSpacing; }
    void SetBeforeSpacing(int value) override;
    int GetAfterSpacing() const override { return afterSpacing; }
    void SetAfterSpacing(int value) override;
    double GetLineSpacing() const override { return lineSpacing; }
    void SetLineSpacing(double factor) override;

    // Version 2: alignment (small value), line spacing (8-byte double), left
    // and right indentation, spacing before and after (4 bytes each).
    // Versions 0 and 1 hold the alignment and one unused small value only; the
    // other values keep what they were.
    void Serialize(KV::CArchive& archive) override;
    // Takes the other format's values as loading its archive would, telling
    // nobody.
    void CopyValuesFrom(const CParagraphFormatInfoImpl& other);

private:
    template <class TValue>
    void change(TValue& field, const TValue& value);

    int alignment = PA_Left;
    int leftIndentation = 0;
    int rightIndentation = 0;
    int beforeSpacing = 0;
    int afterSpacing = 0;
    double lineSpacing = 1.0;
};

// The whole-text format: one line, left to right, top aligned, palette 1
// (black-white) when made.
class CTextFormatInfoImpl : public ITextFormatInfo,
                            public CNotifySourceImpl<INotifySource<ITextFormatNotification>> {
public:
    CTextFormatInfoImpl() = default;
    CTextFormatInfoImpl(const CTextFormatInfoImpl&) = delete;
    CTextFormatInfoImpl& operator=(const CTextFormatInfoImpl&) = delete;

    void SetMultiline(bool multiline) override;
    int GetOrientation() const override { return orientation; }
    void SetOrientation(int value) override;
    int GetVerticalAlignment() const override { return verticalAlignment; }
    void SetVerticalAlignment(int value) override;
    int GetPalette(TColorMode mode) const override { return palette; }

    // Version 2: attribute word (4 bytes), orientation, vertical alignment,
    // palette (small values). Versions 0 and 1 hold one unused small value
    // before the palette.
    void Serialize(KV::CArchive& archive) override;
    // Takes the other format's values as loading its archive would, telling
    // nobody.
    void CopyValuesFrom(const CTextFormatInfoImpl& other);

private:
    template <class TValue, class TStore>
    void change(const TValue& current, const TValue& value, TStore store);

    int orientation = TO_LeftToRight;
    int verticalAlignment = TVA_Top;
    int palette = 1;
};
