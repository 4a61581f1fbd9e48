// What the benchmarks that run the program's windows need: the program's own
// start-up registrations, made once, with its settings in a private folder.
#pragma once

#include "Program/ProgramServices.h"

#include <QFile>
#include <QTemporaryDir>

namespace BenchSupport {

inline void RegisterProgramOnce()
{
    static QTemporaryDir settings;
    static const bool done = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
        RegisterProgramServices();
        return true;
    }();
    (void)done;
}

} // namespace BenchSupport
