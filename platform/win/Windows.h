#pragma once
// The Win32 subset in one include.
#include "WinGdi.h"
#include "WinImageList.h"
#include "WinClipboard.h"
#include "WinMemory.h"
#include "WinTypes.h"
#include "WinUserDraw.h"
