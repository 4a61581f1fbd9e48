#pragma once
// The key of an accelerator resource's key name ("S", "F2", "Del", "Ctrl+Up"
// ends in "Up"), for the panes that read their own accelerator tables.
#include "win/Windows.h"

#include <QLatin1String>
#include <QString>

// The virtual key of the name; 0 when the name is unknown.
inline UINT AcceleratorVirtualKeyOf(const QString& name)
{
    if (name.size() == 1 && name[0].isLetterOrNumber()) {
        return name[0].toUpper().unicode();
    }
    if (name.size() >= 2 && name[0] == u'F') {
        bool ok = false;
        const int number = name.mid(1).toInt(&ok);
        if (ok && number >= 1 && number <= 12) {
            return static_cast<UINT>(VK_F1 + number - 1);
        }
    }
    static const struct {
        const char* name;
        UINT key;
    } named[] = {{"Del", VK_DELETE}, {"Delete", VK_DELETE}, {"Ins", VK_INSERT}, {"Insert", VK_INSERT}, {"Up", VK_UP},
        {"Down", VK_DOWN}, {"Left", VK_LEFT}, {"Right", VK_RIGHT}, {"Home", VK_HOME}, {"End", VK_END},
        {"Return", VK_RETURN}, {"Enter", VK_RETURN}, {"Tab", VK_TAB}, {"PgUp", VK_PRIOR}, {"PgDown", VK_NEXT}};
    for (const auto& entry : named) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            return entry.key;
        }
    }
    return 0;
}
