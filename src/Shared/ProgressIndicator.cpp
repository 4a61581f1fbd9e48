// The progress holder (see ProgressIndicator.h).
#include "Shared/ProgressIndicator.h"

#include "kv/Errors.h"

CProgressIndicatorHolder::CProgressIndicatorHolder(IProgressIndicator* indicator) : indicator(indicator)
{
    // A virtual call in a constructor runs this class's own version, so an override of GetRange in
    // a derived class has no effect here.
    size = GetRange();
}

int CProgressIndicatorHolder::GetRange() const
{
    return indicator != nullptr ? indicator->GetRange() : 100;
}

// The stored part is not adjusted; after a change of range, set it anew or call ResetSubRange,
// which reads the current range.
void CProgressIndicatorHolder::SetRange(int range)
{
    if (indicator != nullptr) {
        indicator->SetRange(range);
    }
}

void CProgressIndicatorHolder::SetPosition(int position)
{
    if (indicator != nullptr) {
        indicator->SetPosition(position);
    }
}

void CProgressIndicatorHolder::SetSubRange(int newBegin, int newSize)
{
    // With a range of 100, begin 40 and size 60 just fit, while 41 and 60 are refused.
    KV_ASSERT(newBegin >= 0 && newSize > 0 && newBegin + newSize <= GetRange());
    begin = newBegin;
    size = newSize;
}

void CProgressIndicatorHolder::ResetSubRange()
{
    begin = 0;
    size = GetRange();
}

namespace {

// Returns a reference, so registering assigns through it; the pointer is null until then.
IProgressDialogFactory*& progressDialogFactory()
{
    static IProgressDialogFactory* factory = nullptr;
    return factory;
}

} // namespace

void RegisterProgressDialogFactory(IProgressDialogFactory* factory)
{
    progressDialogFactory() = factory;
}

IProgressDialogFactory* GetProgressDialogFactory()
{
    return progressDialogFactory();
}
