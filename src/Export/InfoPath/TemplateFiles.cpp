// The InfoPath template's files, written under temporary names and put in
// their places together.
#include "Export/InfoPath/TemplateFiles.h"

#include "kv/File.h"

CTemplateFiles::CTemplateFiles(const KV::CUnicodeString& folder) : folder(folder) {}

KV::CReplacingFile& CTemplateFiles::Add(const KV::CUnicodeString& name)
{
    CEntry entry{std::make_unique<KV::CReplacingFile>(), KV::FileSystem::MergeName(folder, name)};
    entry.temporary->Create(folder, name);
    entries.push_back(std::move(entry));
    return *entries.back().temporary;
}

void CTemplateFiles::Commit()
{
    // A temporary committed is empty: a failure midway leaves the rest to
    // the destructor, which discards them.
    for (CEntry& entry : entries) {
        if (entry.temporary->IsCreated()) {
            entry.temporary->Commit(entry.target);
        }
    }
}
