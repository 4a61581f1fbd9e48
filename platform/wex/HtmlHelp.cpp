// The application's help file (HtmlHelp.h).
#include "wex/HtmlHelp.h"

#include "kv/File.h"

#include <QDesktopServices>
#include <QUrl>

namespace WEX {

// Looks for the file anew at each call, so help follows the file's coming and going; both openers
// check this first, and ShowTopic passes its topic as the fragment of the file's URL.
bool CHtmlHelp::CanShowHelp() const
{
    return !helpFile.IsEmpty() && KV::FileSystem::FileExists(helpFile);
}

bool CHtmlHelp::ShowContents() const
{
    return CanShowHelp() && QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile.ToQString()));
}

bool CHtmlHelp::ShowTopic(const KV::CUnicodeString& topic) const
{
    if (!CanShowHelp()) {
        return false;
    }
    QUrl url = QUrl::fromLocalFile(helpFile.ToQString());
    url.setFragment(topic.ToQString());
    return QDesktopServices::openUrl(url);
}

} // namespace WEX
