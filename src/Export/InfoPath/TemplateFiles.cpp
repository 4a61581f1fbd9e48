// The InfoPath template's files, written under temporary names and renamed together.
#include "Export/InfoPath/TemplateFiles.h"

#include "kv/File.h"
#include "kv/FileTools.h"

CTemplateFiles::CTemplateFiles(const KV::CUnicodeString& folder) : folder(folder) {}

CTemplateFiles::~CTemplateFiles()
{
    for (int i = committed; i < entries.Size(); ++i) {
        KV::TempFile::Delete(entries[i].temporary);
    }
}

KV::CUnicodeString CTemplateFiles::Add(const KV::CUnicodeString& name)
{
    CEntry entry;
    entry.temporary = KV::TempFile::NewInDir(folder, KV::CUnicodeString(u".ip"), KV::CUnicodeString(u"tmp"));
    entry.target = KV::FileSystem::MergeName(folder, name);
    entries.Add(entry);
    return entry.temporary;
}

void CTemplateFiles::Commit()
{
    for (; committed < entries.Size(); ++committed) {
        const CEntry& entry = entries[committed];
        KV::FileSystem::SetReplacementPermissions(entry.temporary, entry.target);
        KV::TempFile::MakePermanent(entry.temporary, entry.target);
    }
}
