#pragma once
// Pattern parsers: a pattern text in one of two dialects becomes a term tree
// (RegExpTerm.h).
//
// Both dialects share a lexical layer: positions count UTF-16 code units from
// 0; blanks (KV::IsSpace) between tokens are skipped; a backslash escapes the
// next character ("\s" is a blank, "\u" with one to four hexadecimal digits a
// character code, anything else itself); code 0 ends the text. They share the
// syntax of sets ("[", an optional "^", characters and ranges "a-z", "]"),
// groups, alternation ("|"), superscript and subscript ("@^" and "@_" before
// an atom), and nesting limits: groups and superscript and subscript prefixes
// nest at most 1024 deep, the whole pattern counting as one; with the
// repetitions around them the tree is at most 2048 deep, so that no crafted
// pattern can exhaust the stack of the parser or of the code that walks the
// tree. A set that includes no character is refused (ERR_REGEXP_EMPTY_SET at
// its "["); "[^]" is any character.
//
// A syntax error raises a check error with an "ERR_REGEXP_..." identifier
// and three empty parameters; GetErrorPosition then gives the index of the
// character at fault. The partial tree is destroyed.
#include "Shared/RegExp/RegExpTerm.h"

#include <memory>

// What the owner of a pattern supplies to its parser.
class IRegExpCompilerCallback {
public:
    virtual ~IRegExpCompilerCallback() = default;
    // Receives one compilation problem; the parsers do not call it.
    virtual void ReportCompilationError(int number, const KV::CUnicodeString& text) = 0;
    // The file path of the dictionary a reference names. first is the index of
    // the first character of the raw name in the pattern, end the index just
    // behind it.
    virtual KV::CUnicodeString ResolveDictionary(const KV::CUnicodeString& name, int first, int end) = 0;
};

class CRegExpParser {
public:
    virtual ~CRegExpParser() = default;
    // Parses the whole pattern once; the caller owns the root.
    virtual std::unique_ptr<CRegExpTerm> Parse() = 0;
    // Where the last syntax error lies.
    virtual int GetErrorPosition() const = 0;
};

// The lexical layer and the grammar both dialects share; a dialect adds its
// atoms, repetitions and dictionary references.
class CRegExpDialectParser : public CRegExpParser {
public:
    std::unique_ptr<CRegExpTerm> Parse() override;
    int GetErrorPosition() const override { return errorPosition; }

protected:
    // A parsed term with its nesting: how many groups, prefixes and
    // repetitions enclose its deepest atom.
    struct CParsed {
        std::unique_ptr<CRegExpTerm> term;
        int nesting = 0;
    };

    // callback may be null: then dictionary references are refused.
    CRegExpDialectParser(const KV::CUnicodeString& pattern, IRegExpCompilerCallback* callback);

    // An atom; called only where Peek shows neither the end, ")" nor "|".
    virtual CParsed parseAtom() = 0;
    // Reads one repetition behind an atom when one follows: {min, max}, max -1
    // for unbounded.
    virtual bool readRepetition(int& min, int& max) = 0;
    // The character after "@" that opens a dictionary reference, and the
    // reference, read from that character on.
    virtual char16_t dictionaryOpener() const = 0;
    virtual CParsed parseDictionary() = 0;

    // The lexical layer.
    char16_t Peek(bool skipBlanks);
    bool Accept(char16_t ch);
    void Expect(char16_t ch);
    // Raises the error unless condition holds; where, unless -1, becomes the
    // error position.
    void Check(int where, const char* identifier, bool condition);
    char16_t ReadChar(bool skipBlanks);

    // The shared grammar.
    CParsed parseGroup();
    CParsed parseSet();
    CParsed parseAt();
    CParsed parseCharacterSet(const KV::CUnicodeSet& set, bool excluding);
    // The set of any character: empty, excluding.
    CParsed parseAnyCharacter();
    // A dictionary term for a name, resolved through the callback.
    CParsed makeDictionary(const KV::CUnicodeString& name, int first, int end);
    void requireCallback();

    KV::CUnicodeString pattern;
    IRegExpCompilerCallback* callback;
    int position = 0;
    int errorPosition = 0;
    int depth = 0;

private:
    CParsed parseAlternation();
    CParsed parseSequence();
    CParsed parseRepetition();
    CParsed parseSubexpression(int scriptPosition);
    char16_t readEscape();
    void enterNesting();
    void leaveNesting() { --depth; }
};
