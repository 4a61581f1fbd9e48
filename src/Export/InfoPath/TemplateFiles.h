#pragma once
// The files of one InfoPath template written as one step (CTemplateFiles):
// each file is written under a temporary name in the template folder, and
// only once the last one is complete are they all renamed to their own
// names. Until then the folder's earlier files stay as they were; a failure
// (or an object destroyed without Commit) deletes the temporaries.
#include "kv/Array.h"
#include "kv/String.h"

class CTemplateFiles {
public:
    explicit CTemplateFiles(const KV::CUnicodeString& folder);
    // Deletes the temporaries not yet committed.
    ~CTemplateFiles();
    CTemplateFiles(const CTemplateFiles&) = delete;
    CTemplateFiles& operator=(const CTemplateFiles&) = delete;

    // A new empty temporary file in the folder that Commit will rename to
    // name (a file name without folder); its path.
    KV::CUnicodeString Add(const KV::CUnicodeString& name);
    // Renames every temporary to its name, in the order added, replacing
    // files of those names; each takes the permissions of the file it
    // replaces.
    void Commit();

    const KV::CUnicodeString& GetFolder() const { return folder; }

private:
    struct CEntry {
        KV::CUnicodeString temporary;
        KV::CUnicodeString target;
    };
    KV::CUnicodeString folder;
    KV::CArray<CEntry> entries;
    // Entries before this index are renamed already.
    int committed = 0;
};
