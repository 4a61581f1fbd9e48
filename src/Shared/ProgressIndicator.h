#pragma once
// Progress of a long operation: the indicator a progress dialog offers, and a
// holder that narrows an indicator to a part of its range, so that a step of
// an operation can report within its own share.
//
// IProgressIndicator::SetPosition may raise ERR_VM_PROGRESS_WAS_CANCELED when
// the user cancelled a dialog that allows it; callers let it pass.
#include "kv/String.h"

#include <memory>

class IProgressIndicator {
public:
    virtual ~IProgressIndicator() = default;
    // A progress dialog starts with 100.
    virtual int GetRange() const = 0;
    virtual void SetRange(int range) = 0;
    virtual void SetPosition(int position) = 0;
    virtual int GetPosition() const = 0;
};

// The indicator (plain, may be null) with the part of its range a step owns.
// Positions go to the indicator unchanged: the caller adds GetBegin.
class CProgressIndicatorHolder {
public:
    // The whole range.
    explicit CProgressIndicatorHolder(IProgressIndicator* indicator);
    virtual ~CProgressIndicatorHolder() = default;
    CProgressIndicatorHolder(const CProgressIndicatorHolder&) = default;
    CProgressIndicatorHolder& operator=(const CProgressIndicatorHolder&) = default;

    // The indicator's range; 100 without indicator.
    virtual int GetRange() const;
    // Passed on when an indicator is attached.
    virtual void SetRange(int range);
    virtual void SetPosition(int position);

    // begin >= 0, size > 0, begin + size <= GetRange(); else an internal error.
    void SetSubRange(int begin, int size);
    // The whole range again.
    void ResetSubRange();
    int GetBegin() const { return begin; }
    int GetSize() const { return size; }
    IProgressIndicator* GetIndicator() const { return indicator; }

private:
    IProgressIndicator* indicator;
    int begin = 0;
    int size = 0;
};

// A progress dialog over the program's window while a long operation runs: its
// indicator raises ERR_VM_PROGRESS_WAS_CANCELED from SetPosition once the user
// cancelled (only when the dialog has a cancel button). Close takes it down;
// destroying it closes it too.
class IProgressDialog : public IProgressIndicator {
public:
    virtual void Close() = 0;
    // The line of text under the caption.
    virtual void SetText(const KV::CUnicodeString& text) = 0;
    // Splits the bar in two halves for two steps of one operation: the first
    // call after SetRange(n) makes the stage 0..round(n/2), the next the stage
    // after it. GetRange answers the stage's length and positions are relative
    // to its start.
    virtual void NextHalfStage() = 0;
};

// What makes the progress dialogs: the program registers one at start-up; tests
// register doubles.
class IProgressDialogFactory {
public:
    virtual ~IProgressDialogFactory() = default;
    // A dialog shown at once with the caption and the comment (texts, not
    // identifiers), with a cancel button when canCancel.
    virtual std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const KV::CUnicodeString& caption, const KV::CUnicodeString& comment, bool canCancel) = 0;
};
// Registers the factory (not owned; null withdraws it).
void RegisterProgressDialogFactory(IProgressDialogFactory* factory);
IProgressDialogFactory* GetProgressDialogFactory();
