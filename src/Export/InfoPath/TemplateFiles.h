#pragma once
// The files of one InfoPath template written as one step (CTemplateFiles):
// each file is written under a temporary name beside its target in the
// template folder (KV::CReplacingFile), and only once the last one is
// complete are they all put in their targets' places. Until then the
// folder's earlier files stay as they were; a failure (or an object destroyed
// without Commit) deletes the temporaries.
#include "kv/FileTools.h"
#include "kv/String.h"

#include <memory>
#include <vector>

class CTemplateFiles {
public:
    explicit CTemplateFiles(const KV::CUnicodeString& folder);
    // Deletes the temporaries not yet committed.
    ~CTemplateFiles() = default;
    CTemplateFiles(const CTemplateFiles&) = delete;
    CTemplateFiles& operator=(const CTemplateFiles&) = delete;

    // A new empty temporary file beside the file name (without folder) that
    // Commit will put in that file's place; written through its File(), or
    // in place by its path.
    KV::CReplacingFile& Add(const KV::CUnicodeString& name);
    // Puts every temporary in its target's place, in the order added,
    // replacing files of those names; each takes the permissions of the
    // file it replaces.
    void Commit();

    const KV::CUnicodeString& GetFolder() const { return folder; }

private:
    struct CEntry {
        std::unique_ptr<KV::CReplacingFile> temporary;
        KV::CUnicodeString target;
    };
    KV::CUnicodeString folder;
    std::vector<CEntry> entries;
};
