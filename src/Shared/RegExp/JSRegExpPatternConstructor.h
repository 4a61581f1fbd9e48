#pragma once
// The JavaScript form of a parsed pattern, for the validation scripts of
// interactive PDF forms.
//
// GetPattern gives the text to stand between the double quotes of a
// JavaScript string literal; the literal's value is a regular expression
// (for new RegExp) equivalent to the pattern. Every group, repetition and
// alternation is bracketed; a set member that is not an ASCII letter or
// digit is written as the escape \uXXXX, so no member can change the syntax
// around it; and the whole text is escaped for the string literal, so no
// pattern can end the literal or change the script around it. A dictionary
// reference gives no text. The text matches anywhere in a value: anchoring
// it is the script's affair.
#include "Shared/RegExp/RegExpTerm.h"

class CJSRegExpPatternConstructor {
public:
    // Keeps root (not null) without owning it; the tree must outlive the constructor.
    explicit CJSRegExpPatternConstructor(const CRegExpTerm* root);

    // The text of the whole tree; the tree is not changed.
    KV::CUnicodeString GetPattern() const;

private:
    const CRegExpTerm* root;
};

// Escapes a text for the inside of a double-quoted JavaScript string literal:
// the backslash and the double quote go behind a backslash, control
// characters and the line and paragraph separators become \uXXXX.
KV::CUnicodeString EscapeJSStringText(const KV::CUnicodeString& text);
