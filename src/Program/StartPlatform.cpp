// The choice of Qt's platform before the QApplication exists (StartPlatform.h).
#include "Program/StartPlatform.h"

#include "Shared/CommandLineArgs.h"

#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool isSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

} // namespace

QByteArray ChooseStartPlatform(int count, const char* const* arguments, const char* display,
    const char* waylandDisplay, const char* chosenPlatform)
{
    if (isSet(display) || isSet(waylandDisplay) || isSet(chosenPlatform)) {
        return {};
    }
    std::vector<std::u16string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(QString::fromLocal8Bit(arguments[i]).toStdU16String());
    }
    // Pointers are collected only once texts is complete: a growing vector moves its strings, and
    // a short string keeps its characters inside the object, so a pointer taken in the first loop
    // could dangle.
    std::vector<const char16_t*> pointers;
    for (const std::u16string& text : texts) {
        pointers.push_back(text.c_str());
    }
    CCommandLineArgs args;
    args.Parse(static_cast<int>(pointers.size()), pointers.data());
    const bool printing = args.Mode == CCommandLineArgs::M_Print || args.Mode == CCommandLineArgs::M_PrintDatabase;
    return printing ? QByteArray("offscreen") : QByteArray();
}

void PrepareStartPlatform(int count, const char* const* arguments)
{
    const QByteArray platform = ChooseStartPlatform(count, arguments, std::getenv("DISPLAY"),
        std::getenv("WAYLAND_DISPLAY"), std::getenv("QT_QPA_PLATFORM"));
    // An empty answer leaves the environment untouched. The overwrite flag 1 matters when
    // QT_QPA_PLATFORM exists but is empty: isSet counts that as not set, and with 0 setenv would
    // keep the empty value.
    if (!platform.isEmpty()) {
        ::setenv("QT_QPA_PLATFORM", platform.constData(), 1);
    }
}
