#pragma once
// The Win32 subset in one include.
#include "WinGdi.h"
#include "WinImageList.h"
#include "WinScript.h"
#include "WinClipboard.h"
#include "WinLocale.h"
#include "WinControls.h"
#include "WinDatePicker.h"
#include "WinRichEdit.h"
#include "WinMemory.h"
#include "WinTypes.h"
#include "WinUser.h"
#include "WinUserDraw.h"
