#pragma once
// The format sheets as the program reaches them: the in-place text editor's
// "Character..." and "Paragraph..." (ITextFormatSheets), and the property
// pages' font buttons (the character sheet over the text fields for the
// format page, over the hint fields for the hint, numeric and date pages).
#include "Layout/FormatedTextEditWindow.h"

class CTextFormatSheets : public ITextFormatSheets {
public:
    // The character sheet over the characters: OK and Apply write into them.
    void ShowCharFormatSheet(CFormatContext* context, const CFormatedChars& characters, HWND parent) override;
    // The paragraph sheet over the paragraphs: OK and Apply write into them.
    void ShowParagraphFormatSheet(CFormatContext* context, const CFormatedParagraphs& paragraphs,
        HWND parent) override;
};

// The sheets over a context alone, for the property pages' font buttons:
// true when the user confirmed (the context then holds the new values).
bool RunTextCharFormatSheet(HWND parent, CFormatContext& context);
bool RunHintCharFormatSheet(HWND parent, CFormatContext& context);

// Registers the text editor's sheets and the font buttons' runners.
void RegisterFormatSheets();
