#pragma once
// The XML form description export (40139) and the form distribution (40434)
// of the main frame, with the steps the distribution shares: its working
// folder, the mail hand-off and the clean-up.
#include "kv/String.h"

// A private working folder for one distribution (mode 0700, a fresh name
// each time), marked inside as the program's own. Answers true: the folder
// was made by this call, and the clean-up removes it. The name is the file
// that will be written there.
bool FindDistributionTempFolder(const KV::CUnicodeString& name, KV::CUnicodeString& folder);
// Hands the file to the mail program as the attachment of a new message.
// A missing file is not sent (ERR_FAILED_MAPI_SEND); the mail program's
// failures are raised as the mail layer's errors.
void SendFormByMail(const KV::CUnicodeString& path);
// Removes the file, and its folder when the distribution made it; failures
// are ignored.
void CleanUpDistributionFile(bool folderCreated, const KV::CUnicodeString& path);
// The working folders of the distribution left in the temporary folder (those
// of mailed files, which the mail program may read after this program has
// ended) in which nothing at any depth changed within the day: called at
// start-up. Only folders the program made go: the exact name, the marker it
// wrote, the user's own, never through a link.
void RemoveStaleDistributionFolders();

// The address of the file name in the folder at base: base's path, one "/"
// and the name escaped as one path segment ("my form.pdf" becomes
// "my%20form.pdf", "Q#1.pdf" "Q%231.pdf"). The base alone when the name is
// empty, the name alone when the base is empty; a base that cannot be parsed
// is joined as it stands.
KV::CUnicodeString JoinUrlPath(const KV::CUnicodeString& base, const KV::CUnicodeString& name);
