// The publication state of a form page: giving it a page definition
// identifier locks it against editing; taking the identifier away, or
// unlocking it for a while, opens it again.
#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "kv/Errors.h"

bool CFormLayout::AssignPageDefId(int pageNumber)
{
    KV_ASSERT(pageDefId.IsEmpty());
    pageDefId = MakeFormId(pageNumber);
    publishTime = KV::CTime::GetCurrentTime();
    locked = pageDefId.IsEmpty() ? 0 : 1;
    Notify([&](ILayoutNotification* listener) { listener->OnLayoutChanged(this); });
    return true;
}

void CFormLayout::SetPageDefId(const KV::CUnicodeString& identifier)
{
    pageDefId = identifier;
    locked = identifier.IsEmpty() ? 0 : 1;
}

KV::CUnicodeString CFormLayout::GetPageDefIdBarcodeText() const
{
    return MakeBarcodeText(pageDefId);
}

bool CFormLayout::ClearPageDefId()
{
    KV_ASSERT(!pageDefId.IsEmpty());
    pageDefId.Empty();
    locked = 0;
    Notify([&](ILayoutNotification* listener) { listener->OnLayoutChanged(this); });
    return true;
}

void CFormLayout::Unlock()
{
    if (locked != 0) {
        locked = 0;
        Notify([&](ILayoutNotification* listener) { listener->OnLayoutChanged(this); });
    }
}

void CFormLayout::Relock()
{
    const int value = pageDefId.IsEmpty() ? 0 : 1;
    if (value != locked) {
        locked = value;
        Notify([&](ILayoutNotification* listener) { listener->OnLayoutChanged(this); });
    }
}
