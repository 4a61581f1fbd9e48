#pragma once
// The window that edits a block's formatted text in place, over the page
// view, at the view's zoom: a static text, or the caption of a checkmark or a
// group box.
//
// The window edits the block's own text (no copy is written back): it lays
// the text out with a text drawer in the block's text area, hands keys,
// characters and mouse input to a text editor (TextLayout/TextEditor.h) and
// draws the text with the selection in the desktop's highlight colours and a
// caret of its own that a timer blinks. Shift and Ctrl reach the editor from
// the modifiers of the input event itself (GetMessageModifiers), never from
// a global key state.
//
// Coordinates: the window sits at a top-left corner the view gives in layout
// dots and in device pixels; its client area shows the text area from that
// corner on, shifted by the window's own scroll offset. The editor works in
// client coordinates plus that offset.
//
// Before a key reaches the editor the window offers it to its parent as a
// WM_NOTIFY carrying NMTEXTEDITKEY (code TEN_KEYMESSAGE): a non-zero answer
// consumes the key (the editing view ends the edit on Enter and Esc).
#include "Layout/FormatContext.h"
#include "TextLayout/TextDrawer.h"
#include "TextLayout/TextEditor.h"

#include "kv/Rational.h"
#include "wex/Window.h"

#include <memory>
#include <optional>

class CBoxPageView;
class IBlock;

// The notification of a key the edit window is about to handle.
constexpr UINT TEN_KEYMESSAGE = 0x700;
// The command notification after the edited text changed (as EN_CHANGE).
constexpr WORD TEN_CHANGED = 0x300;
struct NMTEXTEDITKEY {
    NMHDR hdr;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Commands the window answers.
constexpr UINT ID_TEXT_FONT_NAME = 40064;
constexpr UINT ID_TEXT_FONT_SIZE = 40065;
constexpr UINT ID_TEXT_BOLD = 40067;
constexpr UINT ID_TEXT_ITALIC = 40068;
constexpr UINT ID_TEXT_UNDERLINE = 40069;
constexpr UINT ID_TEXT_CHAR_FORMAT = 40451;
constexpr UINT ID_TEXT_PARAGRAPH_FORMAT = 40452;
// The window library's edit commands.
constexpr UINT ID_TEXT_EDIT_CLEAR = 57632;
constexpr UINT ID_TEXT_EDIT_COPY = 57634;
constexpr UINT ID_TEXT_EDIT_CUT = 57635;
constexpr UINT ID_TEXT_EDIT_PASTE = 57637;

// The character and paragraph format sheets of the dialogs library. Each runs
// modally over the context it is given and writes its changes into the
// characters (or paragraphs) itself. Until the dialogs register theirs, the
// two commands do nothing.
class ITextFormatSheets {
public:
    virtual ~ITextFormatSheets() = default;
    virtual void ShowCharFormatSheet(CFormatContext* context, const CFormatedChars& characters, HWND parent) = 0;
    virtual void ShowParagraphFormatSheet(CFormatContext* context, const CFormatedParagraphs& paragraphs,
        HWND parent) = 0;
};
// The sheets in use (not owned; null removes them).
void RegisterTextFormatSheets(ITextFormatSheets* sheets);
ITextFormatSheets* GetTextFormatSheets();

class CFormatedTextEditWindow : public WEX::CWindow,
                                public IFormatedTextNotification,
                                public ITextEditorCallback,
                                public ITextDrawCallback {
public:
    // Edits the text of the block (a static text, checkmark or group box; any
    // other block, a null block or view is an internal error) in the view.
    // The window itself is made by the derived class.
    CFormatedTextEditWindow(IBlock* block, CBoxPageView* view);
    ~CFormatedTextEditWindow() override;
    CFormatedTextEditWindow(const CFormatedTextEditWindow&) = delete;
    CFormatedTextEditWindow& operator=(const CFormatedTextEditWindow&) = delete;

    IBlock* GetEditedBlock() const { return block; }
    CFormatedText* GetText() const { return text.Ptr(); }
    CTextEditor& GetEditor() { return *editor; }
    CTextDrawer* GetDrawer() const { return drawer.Ptr(); }
    CBoxPageView* GetView() const { return view; }

    // Where the window stands, in layout dots and device pixels; the view
    // sets both whenever it places the window.
    void SetTopLeft(const KV::CPoint& inLayout, const KV::CPoint& inDevice);
    KV::CPoint GetTopLeftInLayout() const { return topLeftLayout; }
    KV::CPoint GetTopLeftInDevice() const { return topLeftDevice; }
    // The window contents' scroll offset (client pixels).
    KV::CPoint GetContentOffset() const { return offset; }
    // While set, losing the focus does not end the edit.
    void SetKeepAlive(bool keep) { keepAlive = keep; }
    bool IsKeepAlive() const { return keepAlive; }

    // The rational that maps the laid-out text's units to device pixels at
    // the view's zoom.
    KV::rational GetViewTextScale() const;
    // The area the text is laid out in, in layout dots: a static text's
    // region, the caption rectangle of a checkmark or a group box.
    static CRegion GetTextArea(IBlock* block);

    // Editing through the clipboard and the Delete key, for the editing
    // view's edit commands (and the clipboard of blocks while editing). Cut
    // and copy need a selection.
    bool HasSelection() const { return !editor->GetSelection().IsEmpty(); }
    void Cut();
    void Copy();
    void Paste();
    void Delete();

    // Toggles a style bit (0 bold, 1 italic, 2 underline) of the selected
    // characters: on unless every one has it, in one undo group of the text.
    // Nothing with an empty selection.
    void ToggleStyle(int bit);
    // The face name or size (whole points) of the selected characters;
    // nothing with an empty selection.
    void SetSelectionFontName(const KV::CUnicodeString& name);
    void SetSelectionFontSize(int points);
    // The characters a format command looks at: the selected ones; with an
    // empty selection the one before the caret, at a paragraph's start the
    // one after it; none without a caret.
    void GetFormatCharacters(CFormatedChars& characters);
    // The paragraphs the selection touches (the caret's one when empty).
    void GetSelectedParagraphs(CFormatedParagraphs& paragraphs);
    // The two format sheets over the format characters / selected paragraphs.
    void ShowCharFormatSheet();
    void ShowParagraphFormatSheet();

    // Undo and redo of the editing; nothing here, the field editor keeps a
    // stack of its own.
    virtual bool CanUndo() { return false; }
    virtual void Undo() {}
    virtual bool CanRedo() { return false; }
    virtual void Redo() {}

    // The text-changed step: lays the text out again in the block's text
    // area, updates the caret, repaints, tells the parent (TEN_CHANGED) and
    // scrolls the caret into view.
    void OnTextChangedStep();
    // Gives the drawer the block's text area when it (or the text's
    // orientation) changed since it was last given: the layout follows the
    // text's own changes, forming only the paragraphs they reached.
    void GiveTextAreaToDrawer();
    // Follows the view's zoom: a new scale relays the text.
    void UpdateScale();

    // The caret as painted (client coordinates; empty when there is none)
    // and whether it shows in the current blink phase.
    KV::CRect GetCaretClientRect() const { return caretRect; }
    bool IsCaretShown() const { return caretOn; }

    // The face-name, size and style update handlers the editing view
    // forwards while editing.
    void OnUpdateFontName(WEX::CCmdUI* ui);
    void OnUpdateFontSize(WEX::CCmdUI* ui);
    void OnUpdateBold(WEX::CCmdUI* ui) { updateStyle(ui, 0, false); }
    void OnUpdateItalic(WEX::CCmdUI* ui) { updateStyle(ui, 1, false); }
    void OnUpdateUnderline(WEX::CCmdUI* ui) { updateStyle(ui, 2, true); }

    bool PreTranslateMessage(MSG* message) override;

    // IFormatedTextNotification: outside an editing action a change of the
    // text made elsewhere runs the text-changed step.
    void OnFormatedTextFormatChanging(CFormatedText*) override {}
    void OnFormatedTextFormatChanged(CFormatedText*) override { followOutsideChange(); }
    void OnFormatedTextChanging(CFormatedText*) override {}
    void OnFormatedTextChanged(CFormatedText*) override { followOutsideChange(); }

    // ITextEditorCallback.
    void OnCaretMoved() override;
    void InvalidateRects(const KV::CArray<KV::CRect>& rects) override;
    void OnTextChanged() override { OnTextChangedStep(); }
    void OnBeginEdit() override {}
    void OnEndEdit() override { OnTextChangedStep(); }
    HWND GetOwnerWindow() override { return GetSafeHwnd(); }

    // ITextDrawCallback: the selection in the highlight colours, the rest as
    // the drawer gives it; the block's background behind the text.
    void GetCharDrawAttributes(HDC dc, int paragraph, int position, COLORREF& textColour, bool& fillBackground,
        bool& drawText, COLORREF& backgroundColour, int& rasterOperation) override;
    bool GetBackgroundColor(HDC dc, COLORREF& colour) override;

    // The caret blink timer's id and period.
    static constexpr UINT_PTR CaretTimer = 1;
    static constexpr UINT CaretBlinkMilliseconds = 530;

    WEX_DECLARE_MESSAGE_MAP()

protected:
    // Draws the background, the text and the caret.
    virtual void Paint(HDC dc);
    // Stops hearing the text's changes (once the window is gone).
    void StopFollowingText();
    // Whether an editing action of the editor is under way.
    bool IsEditInProgress() const { return editor->IsEditing(); }
    // Runs the text-changed step unless an editing action is under way.
    void followOutsideChange();

    LRESULT OnCreateMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocusMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocusMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnRButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnCharMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaintMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSizeMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimerMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenuMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursorMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeFontName(WPARAM wParam, LPARAM lParam);
    LRESULT OnChangeFontSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnShortcutOverride(WPARAM wParam, LPARAM lParam);
    void OnBold() { ToggleStyle(0); }
    void OnItalic() { ToggleStyle(1); }
    void OnUnderline() { ToggleStyle(2); }
    void OnCut() { Cut(); }
    void OnCopy() { Copy(); }
    void OnPaste() { Paste(); }
    void OnClear() { Delete(); }
    void OnUpdateCutCopy(WEX::CCmdUI* ui) { ui->Enable(HasSelection()); }
    void OnUpdateAlways(WEX::CCmdUI* ui) { ui->Enable(true); }
    void OnCharFormat() { ShowCharFormatSheet(); }
    void OnUpdateCharFormat(WEX::CCmdUI* ui);
    void OnParagraphFormat() { ShowParagraphFormatSheet(); }

private:
    // Editor coordinates of a client point.
    KV::CPoint toEditor(LPARAM lParam) const;
    // The selection's characters in text order.
    void selectedCharacters(CFormatedChars& characters);
    // Changes the characters' formats inside one undo group of the text and
    // one editing action, then the text-changed step.
    template <class TChange>
    void changeCharacters(const CFormatedChars& characters, TChange change);
    void updateStyle(WEX::CCmdUI* ui, int bit, bool selectionOnly);
    void updateCaret();
    void scrollCaretIntoView();
    void restartBlink();
    void invalidateCaret();
    COLORREF backgroundOf() const;

    IBlock* block;
    KV::CPtr<CFormatedText> text;
    KV::CPtr<CTextDrawer> drawer;
    std::unique_ptr<CTextEditor> editor;
    KV::CPoint offset;
    KV::CPoint topLeftLayout;
    KV::CPoint topLeftDevice;
    COLORREF background = RGB(255, 255, 255);
    CBoxPageView* view;
    bool keepAlive = false;
    bool following = true;
    bool placed = false;
    KV::CRect caretRect;
    bool caretOn = false;
    // The text area and orientation the drawer was last given.
    std::optional<CRegion> givenArea;
    int givenOrientation = 0;
};
