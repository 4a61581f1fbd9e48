#pragma once
// The application's full title, for code below the application shell that
// names things after it (the private clipboard formats, the "CreatedBy" of an
// XML form description).
//
// The shell registers the function that answers its title at start-up; until
// it does (and in tests), the title is the catalogue's text of
// MSG_KF_TITLE_FULL, which is what the shell answers too.
#include "kv/String.h"

using TFullTitleFunction = KV::CUnicodeString (*)();

// Makes the function the source of the title; null goes back to the
// catalogue's text.
void RegisterFullTitleFunction(TFullTitleFunction function);
// The full title from the registered function, else from the catalogue.
KV::CUnicodeString GetApplicationFullTitle();
