#pragma once
// The application's help: one help file, handed to the desktop's handler for
// its kind of file (QDesktopServices). Help can be shown only while its file
// exists; the commands that show it are disabled otherwise.
#include "kv/String.h"

namespace WEX {

class CHtmlHelp {
public:
    void SetHelpFile(const KV::CUnicodeString& path) { helpFile = path; }
    const KV::CUnicodeString& GetHelpFile() const { return helpFile; }
    // Whether a help file is set and exists.
    bool CanShowHelp() const;
    // Opens the help file at its start; false when it cannot be shown.
    bool ShowContents() const;
    // Opens the help file at the topic (an anchor inside the file).
    bool ShowTopic(const KV::CUnicodeString& topic) const;

private:
    KV::CUnicodeString helpFile;
};

} // namespace WEX
