// The full title: the shell's registered function, or the catalogue's text.
#include "Shared/ApplicationTitle.h"

#include "kv/Errors.h"

namespace {

const KV::CMessage MsgTitleFull("MSG_KF_TITLE_FULL");

TFullTitleFunction& registeredFunction()
{
    static TFullTitleFunction function = nullptr;
    return function;
}

} // namespace

void RegisterFullTitleFunction(TFullTitleFunction function)
{
    registeredFunction() = function;
}

KV::CUnicodeString GetApplicationFullTitle()
{
    TFullTitleFunction function = registeredFunction();
    return function != nullptr ? function() : MsgTitleFull.UnicodeStr();
}
