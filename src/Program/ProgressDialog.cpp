// The program's progress dialogs (ProgressDialog.h).
#include "Program/ProgressDialog.h"

#include "Dialogs/ProcessDialog.h"

void RegisterProgressDialogs()
{
    RegisterProcessDialogs();
}
