#pragma once
// The seven document strings of the resource module's document template
// ("IDS_DOC_TEMPLATE"): 0 kept but not read, 1 the title of an unnamed form,
// 2 the default file name, 3 the filter name of file dialogs, 4 the native
// extension with its leading ".", 5 the file-type identifier, 6 the file-type
// name. The text's first character is a separator and is skipped; the rest is
// cut at each line feed.
#include "kv/String.h"

class CDocTemplateStrings {
public:
    // Loads and splits the template; a missing template is an internal error.
    static CDocTemplateStrings Load();
    // Splits a template text as above.
    explicit CDocTemplateStrings(const KV::CUnicodeString& text);

    // Field 0 to 6 (empty when the text has fewer); another index is an
    // internal error.
    KV::CUnicodeString GetDocTemplateString(int index) const;

private:
    KV::CUnicodeString fields[7];
};
