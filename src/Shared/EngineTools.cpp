/*
 * Replaces, deletes, names and lists files on top of the KV file layer. Apart from one cached
 * setting, shared by all callers and read on each replacement, the functions keep no state and do
 * not call each other, except that the name builder tests each character with the file-name check.
 * Deletions ignore errors, while a failed final rename reaches the caller as an exception.
 */
#include "EngineTools.h"

#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Setup.h"

#include <climits>

KV::CCacheSetup<bool>& UseApiReplaceFileFunction()
{
    static KV::CCacheSetup<bool> setting(u"Controller", u"UseApiReplaceFileFunction", false);
    return setting;
}

void ReplaceFileSafely(
    const KV::CUnicodeString& targetPath, const KV::CUnicodeString& newPath, const KV::CUnicodeString& backupPath)
{
    namespace FS = KV::FileSystem;
    const bool targetExists = FS::AccessFile(targetPath);
    const bool useApi = UseApiReplaceFileFunction().Get();
    if (!targetExists) {
        FS::Rename(newPath, targetPath);
        return;
    }
    if (useApi) {
        FS::ReplaceFile(targetPath, newPath, backupPath);
        return;
    }
    if (!backupPath.IsEmpty()) {
        // A hard link cannot be made under a name that is already taken, so the older backup has
        // to go first.
        if (FS::AccessFile(backupPath)) {
            FS::RemoveIgnoreErrors(backupPath);
        }
        // The backup is a second name of the target, so the target's name keeps
        // its file until the new one replaces it in one step.
        try {
            FS::CreateHardLink(targetPath, backupPath);
        } catch (const KV::CFileException&) {
            // Not every file system supports hard links, so a full copy stands in. If the copy
            // throws too, the rename below is not reached and the target keeps its old content.
            FS::CopyFile(targetPath, backupPath);
        }
    }
    // Only the target's name moves to the new file; a linked backup still names the old content.
    FS::Rename(newPath, targetPath);
}

void DeleteFileOrTempFile(const KV::CUnicodeString& path)
{
    if (KV::TempFile::IsTempFile(path)) {
        KV::TempFile::Delete(path);
    } else {
        KV::FileSystem::RemoveIgnoreErrors(path);
    }
}

bool IsFileNameChar(char16_t ch)
{
    switch (ch) {
    case u'\t':
    case u'*':
    case u'?':
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
    case u'\\':
    case u'/':
        return false;
    default:
        return true;
    }
}

KV::CUnicodeString MakeUniqueEscapedFileName(
    const KV::CUnicodeString& folder, const KV::CUnicodeString& name, const KV::CUnicodeString& suffix)
{
    KV::CUnicodeString escaped;
    for (int i = 0; i < name.Length(); ++i) {
        const char16_t ch = name[i];
        if (IsFileNameChar(ch)) {
            escaped += ch;
        } else {
            // For example, "a:b" becomes "a%3ab", as the colon's code is 3a.
            escaped += u'%';
            escaped += KV::UnicodeStr(static_cast<int>(ch), 16);
        }
    }
    KV::CUnicodeString candidate = escaped + suffix;
    if (!KV::FileSystem::AccessFile(KV::FileSystem::MergeName(folder, candidate))) {
        return candidate;
    }
    for (int n = 1; n < INT_MAX; ++n) {
        // With the suffix ".txt", a taken "a%3ab.txt" leads to "a%3ab(1).txt", then
        // "a%3ab(2).txt".
        candidate = escaped + u'(' + KV::UnicodeStr(n) + u')' + suffix;
        if (!KV::FileSystem::AccessFile(KV::FileSystem::MergeName(folder, candidate))) {
            return candidate;
        }
    }
    KV_INTERNAL_ERROR();
}

void GetFileNamesInFolder(
    const KV::CUnicodeString& folder, const KV::CUnicodeString& mask, KV::CArray<KV::CUnicodeString>& result)
{
    // Names left from an earlier call are dropped, so the array holds this folder's files alone.
    result.DeleteAll();
    KV::CArray<KV::CFileFindData> entries;
    KV::FileSystem::GetFilesInDir(folder, mask, entries);
    for (const KV::CFileFindData& entry : entries) {
        if ((entry.Attributes & KV::FA_Directory) == 0) {
            result.Add(entry.Name);
        }
    }
}
