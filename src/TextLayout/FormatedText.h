#pragma once
// The formatted text model: a text (CFormatedText) holds paragraphs
// (CFormatedParagraph), a paragraph holds characters (CFormatedChar), and
// each level owns one format of its kind (TextFormatInfoImpl.h). It is the one
// source of the layout, the drawing, the in-place editor, the XML description
// and the clipboard of text, and of the blocks that show text.
//
// All three are counted, undoable and observable. A change of an object first
// records a snapshot of the object as an undo event on its undo stack (the
// events below), then tells its listeners that it is changing, changes, and
// tells them that it changed. Each object listens to its children and to its
// format and passes their notifications upwards, so that one listener on a
// text hears every change inside it:
//
//   change                                 character   paragraph    text
//   value of a character format            format pair pair         pair
//   SetCode, SetCharFormat of a character  pair        pair         pair
//   CopyFormatedChar                       pair around two nested   two nested
//                                          a format pair pairs      pairs
//   value of a paragraph format,           -           format pair  pair
//     SetParagraphFormat
//   characters added, removed, replaced,   -           pair         pair
//     paragraph SetText
//   CopyFormatedParagraph                  -           pair around  two nested
//                                                      a format pair pairs
//   value of the whole-text format,        -           -            format pair
//     SetTextFormat
//   paragraphs added, removed, replaced    -           -            pair
//   text SetText                           -           -            pair, nested pairs
//                                                                   while it fills
//   CopyFormatedText                       -           -            pair around a
//                                                                   format pair
//
// Ownership: a parent holds a counted reference to each child and to its
// format and listens to them; removing a child stops listening first.
// Listeners are not counted (they unadvise themselves).
//
// Undo stacks: when a parent gets an undo stack, every child without one gets
// the same; when the parent's becomes none, every child's becomes none; a
// child with a stack of its own keeps it. This runs on SetUndoStack, on every
// insertion of children and after loading. Detaching a stack empties it (as
// every undoable object does).
//
// Colours: a text and its paragraphs hold the form's colour system; the
// colour of each character's format is attached to its paragraph's system.
#include "TextLayout/TextFormatInfoImpl.h"

#include "Shared/UndoStack/Undoable.h"
#include "ModelTools/NotifySource.h"

#include "kv/Archive.h"
#include "kv/Array.h"
#include "kv/Errors.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CFormatedChar;
class CFormatedParagraph;
class CFormatedText;

using CFormatedChars = KV::CArray<KV::CPtr<CFormatedChar>>;
using CFormatedParagraphs = KV::CArray<KV::CPtr<CFormatedParagraph>>;

template <class T>
class CFormatedUndoEvent;

// Listeners of the three levels; every operation receives the object that
// changes. The format pair is told about changes of the level's format, the
// other pair about changes of its content.
class IFormatedCharNotification {
public:
    virtual ~IFormatedCharNotification() = default;
    virtual void OnFormatedCharFormatChanging(CFormatedChar* character) = 0;
    virtual void OnFormatedCharFormatChanged(CFormatedChar* character) = 0;
    virtual void OnFormatedCharChanging(CFormatedChar* character) = 0;
    virtual void OnFormatedCharChanged(CFormatedChar* character) = 0;
};

class IFormatedParagraphNotification {
public:
    virtual ~IFormatedParagraphNotification() = default;
    virtual void OnFormatedParagraphFormatChanging(CFormatedParagraph* paragraph) = 0;
    virtual void OnFormatedParagraphFormatChanged(CFormatedParagraph* paragraph) = 0;
    virtual void OnFormatedParagraphChanging(CFormatedParagraph* paragraph) = 0;
    virtual void OnFormatedParagraphChanged(CFormatedParagraph* paragraph) = 0;
};

class IFormatedTextNotification {
public:
    virtual ~IFormatedTextNotification() = default;
    virtual void OnFormatedTextFormatChanging(CFormatedText* text) = 0;
    virtual void OnFormatedTextFormatChanged(CFormatedText* text) = 0;
    virtual void OnFormatedTextChanging(CFormatedText* text) = 0;
    virtual void OnFormatedTextChanged(CFormatedText* text) = 0;
};

// Characters share their formats: characters of one text whose formats hold
// equal values may hold one format object. A format a character holds is
// never changed in place (its setters refuse once it is shared); a change
// makes a changed copy and gives it to the character (ChangeCharFormat), and a
// change of many characters gives every character that held one format the
// same copy (ChangeCharFormats). The format's colour is attached to the colour
// system of the character's paragraph, so a text holds one colour listener
// per format, not per character.

// Replacements of formats during one operation over many characters: the first
// character with a given format makes the replacement, the others share it.
// The map holds both formats, so that an address is never reused meanwhile.
class CCharFormatMap {
public:
    CCharFormatInfoImpl* Find(const CCharFormatInfoImpl* original) const;
    CCharFormatInfoImpl* Add(const CCharFormatInfoImpl* original, KV::CPtr<CCharFormatInfoImpl> replacement);

private:
    struct CEntry {
        KV::CPtr<CCharFormatInfoImpl> original;
        KV::CPtr<CCharFormatInfoImpl> replacement;
    };
    const CCharFormatInfoImpl* lastOriginal = nullptr;
    CCharFormatInfoImpl* lastReplacement = nullptr;
    std::unordered_map<const CCharFormatInfoImpl*, CEntry> entries;
};

// A new format with the values of the original (its colour's stored value, no
// colour system), changed by change(CCharFormatInfoImpl&); the copy's colour is
// attached to no system while it changes, so its setters record nothing.
template <class TChange>
KV::CPtr<CCharFormatInfoImpl> MakeChangedCharFormat(const CCharFormatInfoImpl& original, TChange&& change)
{
    KV::CPtr<CCharFormatInfoImpl> changed(new CCharFormatInfoImpl);
    changed->CopyValuesFrom(original);
    change(*changed);
    return changed;
}

// One UTF-16 code unit with its character format.
class CFormatedChar : public INotifySource<IFormatedCharNotification>,
                      public CUndoableImpl {
public:
    // Code 0, or the given code; a character format of default values.
    CFormatedChar();
    explicit CFormatedChar(char16_t code);
    ~CFormatedChar() override;
    CFormatedChar(const CFormatedChar&) = delete;
    CFormatedChar& operator=(const CFormatedChar&) = delete;

    char16_t GetCode() const { return code; }
    // How many character objects exist in the program (for the checks that
    // opening and saving a form make none).
    static long GetLiveCount();
    // The character's format, possibly shared with other characters: read
    // it; change it through ChangeCharFormat or SetCharFormat.
    const CCharFormatInfoImpl* GetCharFormat() const { return charFormat.Ptr(); }

    // Undoable in one group; nothing for the code the character has.
    void SetCode(char16_t newCode);
    // Takes the values of the format and attaches the own colour to the colour
    // system of the format's colour (none when it has none). Always records
    // and notifies. A null format is an internal error.
    void SetCharFormat(const ICharFormatInfo* format);
    // Changes the values of the character's format as change(CCharFormatInfoImpl&)
    // changes a copy of them: when they differ afterwards, records and tells
    // the format pair (as a change of a value of the format did); nothing
    // otherwise.
    template <class TChange>
    void ChangeCharFormat(TChange&& change)
    {
        TakeCharFormat(MakeChangedCharFormat(*charFormat, change).Ptr());
    }
    // Gives the character the format (shared from now on: nobody changes it
    // afterwards), its colour attached to the colour system of the present
    // format's colour; records and tells the format pair. Nothing when the
    // format holds the values of the present one.
    void TakeCharFormat(CCharFormatInfoImpl* format);

    // Version 0, the character format's archive, the code (2 bytes). Loading is
    // all or nothing and tells nobody.
    void Serialize(KV::CArchive& archive) override;

    int Advise(IFormatedCharNotification* listener, int priority) override
    {
        return listeners.Add(listener, priority);
    }
    int Unadvise(IFormatedCharNotification* listener) override { return listeners.Remove(listener); }
    int GetListenerCount() const { return listeners.Count(); }

private:
    friend void CopyFormatedChar(const CFormatedChar* source, CFormatedChar* destination);
    friend class CFormatedParagraph;
    friend class CFormatedText;

    CFormatedChar(char16_t code, CCharFormatInfoImpl* sharedFormat);
    // Reads one character's archive; the format is the previous character's
    // (previous) when the values are equal, otherwise a new one whose colour
    // is attached to the system (none for null).
    static void read(KV::CArchive& archive, CCharFormatInfoImpl& scratch, KV::CPtr<CCharFormatInfoImpl>& previous,
        CColorSystem* system, char16_t& code);
    // Takes the source's code and format as loading its archive would.
    void copyContentFrom(const CFormatedChar& source);
    void record();
    template <class TOperation>
    void notify(TOperation operation);

    CListenerList<IFormatedCharNotification> listeners;
    char16_t code = 0;
    KV::CPtr<CCharFormatInfoImpl> charFormat;
};

// The archive bytes of a character's format (its character's version
// included), kept while texts are stored: a run of characters that share one
// format writes them once and copies them for the others, and so do the texts
// after it that share the format. The format is held, so that no other one
// takes its place in memory while its bytes are kept.
struct CStoredCharFormat {
    KV::CPtr<const CCharFormatInfoImpl> format;
    std::string bytes;
    // Whole character records of the format, each its bytes and a code of 0,
    // made as long runs need them: a run copies its records in one piece
    // and then puts its codes in. Emptied when the format changes.
    std::string records;
};

// The format of the last character read while a text is loaded and the
// archive bytes it was read from (its character's version included): the
// characters after it that store the same bytes share it without decoding
// them again.
struct CLoadedCharFormat {
    KV::CPtr<CCharFormatInfoImpl> format;
    // Empty when the bytes were not all read ahead at once.
    std::string bytes;
};

// Changes the formats of the characters as CFormatedChar::ChangeCharFormat
// does, each character recording its own event; characters that held one
// format hold one changed format afterwards.
template <class TChange>
void ChangeCharFormats(const CFormatedChars& characters, TChange&& change)
{
    // A copy: a listener may change the array while it hears a character.
    const CFormatedChars current(characters);
    CCharFormatMap changed;
    for (const KV::CPtr<CFormatedChar>& character : current) {
        const CCharFormatInfoImpl* original = character->GetCharFormat();
        CCharFormatInfoImpl* replacement = changed.Find(original);
        if (replacement == nullptr) {
            replacement = changed.Add(original, MakeChangedCharFormat(*original, change));
        }
        character->TakeCharFormat(replacement);
    }
}

// Makes the destination a copy of the source (code, format, colour system of
// the format's colour), undoably in one group on the destination's stack; the
// destination's listeners hear its pair around its format pair.
void CopyFormatedChar(const CFormatedChar* source, CFormatedChar* destination);

// A row of characters as plain data: their codes, and runs of neighbouring
// characters that hold one format object (shared, never changed). A paragraph
// read from a file keeps its characters so until someone needs the objects:
// most texts of a form are opened, drawn from their layout and saved without
// ever being edited, and an object per character cost ten times the bytes.
class CPlainChars {
public:
    struct CRun {
        int start = 0;
        KV::CPtr<CCharFormatInfoImpl> format;
    };
    // The runs in order, the first one in place: most rows hold one format,
    // and an array of one run cost an allocation for every paragraph read.
    using CRuns = KV::CFewItems<CRun, 1>;

    int Size() const { return static_cast<int>(codes.size()); }
    bool IsEmpty() const { return codes.empty(); }
    void Reserve(int count) { codes.reserve(static_cast<std::size_t>(count)); }
    // Appends count codes of one format; the format is marked shared (nobody
    // changes it afterwards). A null format is an internal error.
    void Add(const char16_t* units, int count, CCharFormatInfoImpl* format);
    void Add(char16_t code, CCharFormatInfoImpl* format)
    {
        if (!runs.IsEmpty() && runs.Last().format.Ptr() == format) {
            codes += code;
            return;
        }
        Add(&code, 1, format);
    }
    // Frees the storage too.
    void Clear();
    // Gives back the run array's spare room.
    void Fit();

    const CRuns& GetRuns() const { return runs; }
    // The index must be inside the row.
    char16_t GetCodeAt(int index) const;
    CCharFormatInfoImpl* GetFormatAt(int index) const;

    // visit(const char16_t* codes, int count, CCharFormatInfoImpl* format)
    // for each run in order.
    template <class TVisit>
    void VisitRuns(TVisit&& visit) const
    {
        for (int r = 0; r < runs.Size(); ++r) {
            const int end = r + 1 < runs.Size() ? runs[r + 1].start : Size();
            visit(codes.data() + runs[r].start, end - runs[r].start, runs[r].format.Ptr());
        }
    }

private:
    friend class CFormatedParagraph;

    std::u16string codes;
    CRuns runs;
};

// A paragraph: characters in text order and a paragraph format.
class CFormatedParagraph : public IFormatedCharNotification,
                           public IParagraphFormatNotification,
                           public CNotifySourceImpl<INotifySource<IFormatedParagraphNotification>>,
                           public CUndoableImpl {
public:
    CFormatedParagraph();
    // SetText of the plain text.
    explicit CFormatedParagraph(const KV::CUnicodeString& text);
    ~CFormatedParagraph() override;
    CFormatedParagraph(const CFormatedParagraph&) = delete;
    CFormatedParagraph& operator=(const CFormatedParagraph&) = delete;

    // The character objects. A paragraph that holds its characters as plain
    // data makes them on the first call (sharing the runs' formats, listened
    // to, with the paragraph's undo stack; recording and telling nothing) and
    // keeps them from then on. Code that only reads codes and formats uses the
    // functions below, which make no objects.
    const CFormatedChars& GetChars() const
    {
        if (!hasObjects) {
            makeObjects();
        }
        return chars;
    }
    int GetCharCount() const { return hasObjects ? chars.Size() : plain.Size(); }
    // The index must be inside the paragraph.
    char16_t GetCodeAt(int index) const;
    const CCharFormatInfoImpl* GetCharFormatAt(int index) const;
    // Whether the character objects exist (GetChars was called, or the
    // paragraph was edited character by character since it was read).
    bool HasCharObjects() const { return hasObjects; }
    // The characters as plain data, in either state and without making
    // objects.
    CPlainChars CopyPlainChars() const;
    // visit(const char16_t* codes, int count, const CCharFormatInfoImpl* format)
    // for each run of neighbouring characters that hold one format object, in
    // order, in either state and without making objects.
    template <class TVisit>
    void VisitCharRuns(TVisit&& visit) const
    {
        if (!hasObjects) {
            plain.VisitRuns(visit);
            return;
        }
        std::u16string codes;
        for (int start = 0; start < chars.Size();) {
            const CCharFormatInfoImpl* format = chars[start]->GetCharFormat();
            codes.clear();
            int end = start;
            for (; end < chars.Size() && chars[end]->GetCharFormat() == format; ++end) {
                codes += chars[end]->GetCode();
            }
            visit(codes.data(), end - start, format);
            start = end;
        }
    }
    // The paragraph format. A paragraph holds its own object only from the
    // first call on (or once it reads or takes other values than a new one's);
    // readers that change nothing use GetParagraphFormatValues, which makes none.
    CParagraphFormatInfoImpl* GetParagraphFormat() const;
    const CParagraphFormatInfoImpl& GetParagraphFormatValues() const;
    CColorSystem* GetColorSystem() const { return colorSystem.Ptr(); }

    // Each of these is undoable in one group (record, changing, change,
    // changed). Inserted characters are listened to and get the paragraph's
    // undo stack and colour system. An index or range outside the paragraph is
    // an internal error.
    // Nothing for an empty array.
    void AppendChars(const CFormatedChars& newChars);
    void AppendChar(CFormatedChar* character);
    // index 0 .. character count.
    void InsertChar(CFormatedChar* character, int index);
    // Nothing for count 0.
    void DeleteChars(int start, int count);
    // Replaces all characters (the array may be the paragraph's own).
    void SetChars(const CFormatedChars& newChars);
    // Replaces all characters by the plain ones (their formats are attached
    // to the paragraph's colour system); makes no character objects.
    void SetPlainChars(CPlainChars newChars);

    // The codes of all characters in order.
    KV::CUnicodeString GetText() const;
    // Replaces all characters by one new character per code unit, unchanged,
    // each with a character format of default values.
    void SetText(const KV::CUnicodeString& text);

    // Undoable: takes the values of the format. A null format is an internal
    // error.
    void SetParagraphFormat(const IParagraphFormatInfo* format);
    // SetCharFormat of every character, first to last (each records its own
    // event). A null format is an internal error.
    void SetCharFormat(const ICharFormatInfo* format);

    // Holds the colour system (or none) and attaches every character's colour
    // to it. The flag means nothing to a paragraph.
    virtual void SetColorSystem(CColorSystem* system, bool flag);

    // Sets the own stack, then the children's by the undo-stack rule.
    void SetUndoStack(IUndoStack* stack) override;

    // Version 0, the paragraph format's archive, the character count (4 bytes)
    // and each character's archive. Loading is all or nothing and tells nobody.
    void Serialize(KV::CArchive& archive) override;

    void OnFormatedCharFormatChanging(CFormatedChar* character) override;
    void OnFormatedCharFormatChanged(CFormatedChar* character) override;
    void OnFormatedCharChanging(CFormatedChar* character) override;
    void OnFormatedCharChanged(CFormatedChar* character) override;
    void OnParagraphFormatChanging(IParagraphFormatInfo* format) override;
    void OnParagraphFormatChanged(IParagraphFormatInfo* format) override;

private:
    friend void CopyFormatedParagraph(const CFormatedParagraph* source, CFormatedParagraph* destination);
    friend class CFormatedText;
    template <class T>
    friend class CFormatedUndoEvent;

    // Reads a paragraph's archive into a format and new characters; equal
    // formats of neighbouring characters (previous: the last one read, also
    // across paragraphs) become one shared format, its colour attached to the
    // system that the characters' paragraph will hold (so that taking them
    // over copies no format).
    static void read(KV::CArchive& archive, CParagraphFormatInfoImpl& format, CPlainChars& loaded,
        CLoadedCharFormat& previous, CColorSystem* system);
    // Takes the source's format values and copies of its characters as
    // loading its archive would.
    void copyContentFrom(const CFormatedParagraph& source);
    void makeObjects() const;
    void setPlainCharFormat(CCharFormatInfoImpl* shared, const ICharFormatInfo* format);
    // Takes plain characters over in place of the present ones (objects or
    // plain), their formats attached to the colour system.
    void adoptPlain(CPlainChars newChars, CCharFormatMap& moved);
    void record();
    template <class TOperation>
    void notify(TOperation operation);
    void insertChars(int index, const CFormatedChars& newChars);
    void removeChars(int start, int count);
    void adoptChars(const CFormatedChars& newChars);
    void adoptChars(const CFormatedChars& newChars, CCharFormatMap& moved);
    // Puts the character objects back with the codes and formats an undo
    // event kept (one per object, in order); tells nobody.
    void restoreChars(const CFormatedChars& ownChars, const CPlainChars& saved);
    void applyUndoStackRule(CFormatedChar* character);
    // Stores the paragraph's archive; the format bytes of the last character
    // written (also of an earlier paragraph) are in stored.
    void write(KV::CArchive& archive, CStoredCharFormat& stored) const;
    // Gives the character a format whose colour is attached to the paragraph's
    // colour system: its own when it is, otherwise the one the map gives (made
    // once per format), so that a format is never shared across systems.
    void attachColor(KV::CPtr<CCharFormatInfoImpl>& format, CCharFormatMap& moved) const;
    void setColorSystem(CColorSystem* system, CCharFormatMap& moved);
    // Takes the format's values as loading would (telling nobody), making an
    // own object only for values other than a new paragraph's.
    void takeParagraphFormatValues(const CParagraphFormatInfoImpl& format);

    // The characters are the objects in chars when hasObjects, otherwise the
    // plain data (the other one is empty).
    mutable CFormatedChars chars;
    mutable CPlainChars plain;
    mutable bool hasObjects = false;
    // Null while the paragraph holds the values of a new one.
    mutable KV::CPtr<CParagraphFormatInfoImpl> paragraphFormat;
    KV::CPtr<CColorSystem> colorSystem;
};

// Makes the destination a copy of the source (format, characters, colour
// system), undoably in one group on the destination's stack; the
// destination's listeners hear its pair around its format pair.
void CopyFormatedParagraph(const CFormatedParagraph* source, CFormatedParagraph* destination);

// Drops every NUL (U+0000) and LF (U+000A) and turns every tab into a space;
// keeps everything else.
KV::CUnicodeString NormalizePlainText(const KV::CUnicodeString& text);

// A formatted text: paragraphs, a whole-text format and the default character
// format that SetText gives its new characters.
class CFormatedText : public IFormatedParagraphNotification,
                      public ITextFormatNotification,
                      public CNotifySourceImpl<INotifySource<IFormatedTextNotification>>,
                      public CUndoableImpl {
public:
    // No paragraph at all.
    CFormatedText();
    // SetText of the plain text.
    explicit CFormatedText(const KV::CUnicodeString& text);
    ~CFormatedText() override;
    CFormatedText(const CFormatedText&) = delete;
    CFormatedText& operator=(const CFormatedText&) = delete;

    const CFormatedParagraphs& GetParagraphs() const { return paragraphs; }
    // The whole-text format. A text holds its own object only from the first
    // call on (or once it reads or takes other values than a new one's), so
    // that the many texts of default formats cost nothing for them; readers
    // that change nothing use GetTextFormatValues, which makes none.
    CTextFormatInfoImpl* GetTextFormat() const;
    const CTextFormatInfoImpl& GetTextFormatValues() const;
    // The default character format. The text does not listen to it: changing
    // its values directly tells nobody and records nothing. Many texts may
    // share one (TakeSharedCharFormat) until one of them asks for it here:
    // that text then gets its own copy (values and colour system), made as
    // the whole-text format is. Readers use GetCharFormatValues.
    CCharFormatInfoImpl* GetCharFormat() const;
    const CCharFormatInfoImpl& GetCharFormatValues() const;
    // Takes a shared format (an internal error otherwise) as the default
    // character format, telling nobody.
    void TakeSharedCharFormat(CCharFormatInfoImpl* shared);
    CColorSystem* GetColorSystem() const { return colorSystem.Ptr(); }

    // Each of these is undoable in one group (record, changing, change,
    // changed). Inserted paragraphs are listened to and get the text's undo
    // stack and colour system. An index or range outside the text is an
    // internal error.
    // Nothing for an empty array.
    void AppendParagraphs(const CFormatedParagraphs& newParagraphs);
    void AppendParagraph(CFormatedParagraph* paragraph);
    // index 0 .. paragraph count.
    void InsertParagraph(CFormatedParagraph* paragraph, int index);
    // Nothing for count 0.
    void DeleteParagraphs(int start, int count);
    // A paragraph the text does not hold (or null) is an internal error.
    void DeleteParagraph(CFormatedParagraph* paragraph);
    // Replaces all paragraphs (the array may be the text's own).
    void SetParagraphs(const CFormatedParagraphs& newParagraphs);

    // The paragraphs' texts joined by CR (U+000D); "" without paragraphs.
    KV::CUnicodeString GetText() const;
    // Replaces the content, undoably as one event: the text is normalised
    // (NormalizePlainText) and split into paragraphs at CR and at LINE
    // SEPARATOR (U+2028), so "" gives one empty paragraph, CR LF one break and
    // a final CR an empty last paragraph; the characters take the default
    // character format.
    void SetText(const KV::CUnicodeString& text);

    // Undoable: takes the values of the format. A null format is an internal
    // error.
    void SetTextFormat(const ITextFormatInfo* format);
    // Takes the values into the default character format, attaches its colour
    // to the colour system of the format's colour, and gives every character
    // the default character format (each character records its own event; the
    // default format's change is not undoable). A null format is an internal
    // error.
    void SetCharFormat(const ICharFormatInfo* format);
    // SetParagraphFormat of every paragraph. A null format is an internal error.
    void SetParagraphFormat(const IParagraphFormatInfo* format);

    // Holds the colour system (or none) and passes it, with the flag, to every
    // paragraph.
    virtual void SetColorSystem(CColorSystem* system, bool flag);

    // Sets the own stack, then the children's by the undo-stack rule.
    void SetUndoStack(IUndoStack* stack) override;

    // Version 0, the whole-text format, the default character format, the
    // paragraph count (4 bytes) and each paragraph's archive. Loading is all
    // or nothing and tells nobody.
    void Serialize(KV::CArchive& archive) override;
    // Takes the source's content as loading the source's archive would: its
    // format values, copies of its paragraphs and characters (new objects
    // under this text's undo stack and colour system). Tells nobody and
    // records nothing; the source may be this text.
    void CopyContentFrom(const CFormatedText& source);

    void OnFormatedParagraphFormatChanging(CFormatedParagraph* paragraph) override;
    void OnFormatedParagraphFormatChanged(CFormatedParagraph* paragraph) override;
    void OnFormatedParagraphChanging(CFormatedParagraph* paragraph) override;
    void OnFormatedParagraphChanged(CFormatedParagraph* paragraph) override;
    void OnTextFormatChanging(ITextFormatInfo* format) override;
    void OnTextFormatChanged(ITextFormatInfo* format) override;

private:
    friend void CopyFormatedText(const CFormatedText* source, CFormatedText* destination);
    template <class T>
    friend class CFormatedUndoEvent;

    // Records the event of a change that replaces the removed paragraphs from
    // start on; start -1: a change of the whole-text formats only.
    void record(int start, int removed);
    template <class TOperation>
    void notify(TOperation operation);
    void insertParagraphs(int index, const CFormatedParagraphs& newParagraphs);
    void removeParagraphs(int start, int count);
    void adoptParagraphs(CFormatedParagraphs newParagraphs);
    void applyUndoStackRule(CFormatedParagraph* paragraph);
    void fillFromPlainText(const KV::CUnicodeString& text);

    // Takes the values of the formats as loading would (telling nobody),
    // making an own object only for values other than a new text's.
    void takeFormatValues(const CTextFormatInfoImpl& text, const CCharFormatInfoImpl& character);

    CFormatedParagraphs paragraphs;
    // Null while the text holds the values of a new one (see GetTextFormat);
    // the character format may be shared too.
    mutable KV::CPtr<CTextFormatInfoImpl> textFormat;
    KV::CPtr<CColorSystem> colorSystem;
    mutable KV::CPtr<CCharFormatInfoImpl> charFormat;
};

// Makes the destination a copy of the source (whole-text format, default
// character format, paragraphs, colour system), undoably in one group on the
// destination's stack; the destination's listeners hear its pair around its
// format pair. A null source is an internal error.
void CopyFormatedText(const CFormatedText* source, CFormatedText* destination);

// Undo events of the three levels. Each holds its target and what applying
// needs to make the target as it was when the event was made; applying
// records the opposite event and tells the target's listeners the
// notifications of the level's copy operation. Events put back the child
// objects the target held, never copies, so that the events of those
// children, recorded before, still find them in the text. Inside a group the
// older event of one target absorbs newer ones of the same level, so a series
// of changes undoes to the state before the first.
//
// A character event keeps a private copy of the character (same class, no
// undo stack, no listeners).
template <class T>
class CFormatedUndoEvent : public IUndoEvent {
public:
    // A null target is an internal error.
    explicit CFormatedUndoEvent(T* target);

    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    T* GetTarget() const { return target.Ptr(); }
    const T* GetSnapshot() const { return snapshot.Ptr(); }

private:
    KV::CPtr<T> target;
    KV::CPtr<T> snapshot;
};

template <>
void CFormatedUndoEvent<CFormatedChar>::Apply();

// A paragraph event keeps the paragraph's format values, its colour system,
// its character objects and the characters' codes and formats as plain data.
// The formats are the characters' own objects: a format a character holds is
// never changed, so holding it is as good as a copy and costs no allocation
// per character (an event made while typing is mostly absorbed at once by the
// one before it).
template <>
class CFormatedUndoEvent<CFormatedParagraph> : public IUndoEvent {
public:
    // A null target is an internal error.
    explicit CFormatedUndoEvent(CFormatedParagraph* target);

    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CFormatedParagraph* GetTarget() const { return target.Ptr(); }

private:
    KV::CPtr<CFormatedParagraph> target;
    KV::CPtr<CParagraphFormatInfoImpl> paragraphFormat;
    KV::CPtr<CColorSystem> colorSystem;
    // The characters' codes and formats; and the character objects, unless
    // the paragraph held none: then it gets them back as plain data (nobody
    // can hold an object of them).
    CPlainChars plain;
    bool plainSnapshot = false;
    CFormatedChars chars;
};

// A text event keeps the whole-text format values, the default character
// format's values and the colour system, and of the paragraph list only the
// stretch a change replaces: how many paragraphs before and after it stay,
// and the paragraph objects it held. The content of those paragraphs is left
// to their own events: a paragraph that changes later records an event newer
// than this one (a removed paragraph keeps the stack, and taking a stack away
// empties it), and undo applies the newest first, so each text event finds
// its paragraphs as they were when it was made. Undoing and redoing Enter or
// a join so costs the paragraphs they touch, not the text.
template <>
class CFormatedUndoEvent<CFormatedText> : public IUndoEvent {
public:
    // Before a change of any paragraphs of the text. A null target is an
    // internal error.
    explicit CFormatedUndoEvent(CFormatedText* target);
    // Before a change that replaces the removed paragraphs from start on
    // (removed 0: an insertion at start), or, for start -1, changes no
    // paragraph but only the whole-text formats.
    CFormatedUndoEvent(CFormatedText* target, int start, int removed);

    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

    CFormatedText* GetTarget() const { return target.Ptr(); }

private:
    KV::CPtr<CFormatedText> target;
    KV::CPtr<CTextFormatInfoImpl> textFormat;
    KV::CPtr<CCharFormatInfoImpl> charFormat;
    KV::CPtr<CColorSystem> colorSystem;
    bool replacesParagraphs = false;
    int keptBefore = 0;
    int keptAfter = 0;
    CFormatedParagraphs stretch;
};

class CFormatedCharUndoEvent : public CFormatedUndoEvent<CFormatedChar> {
public:
    using CFormatedUndoEvent::CFormatedUndoEvent;
};

class CFormatedParagraphUndoEvent : public CFormatedUndoEvent<CFormatedParagraph> {
public:
    using CFormatedUndoEvent::CFormatedUndoEvent;
};

class CFormatedTextUndoEvent : public CFormatedUndoEvent<CFormatedText> {
public:
    using CFormatedUndoEvent::CFormatedUndoEvent;
};
