// Parsing the program's arguments.
#include "CommandLineArgs.h"

void CCommandLineArgs::Parse(int count, const char16_t* const* arguments)
{
    for (int i = 1; i < count; ++i) {
        const KV::CUnicodeString argument(arguments[i]);
        // "/" does not start a switch: on Linux it starts an absolute path.
        // "-" alone is a parameter (standard input as a data source).
        if (argument.Length() > 1 && argument[0] == u'-') {
            const KV::CUnicodeString name = argument.Mid(argument[1] == u'-' ? 2 : 1);
            if (name == u"print") {
                Mode = M_Print;
                ShowSplash = false;
            } else if (name == u"printDatabase") {
                Mode = M_PrintDatabase;
                ShowSplash = false;
            }
        } else if (File.IsEmpty()) {
            File = argument;
        } else if (Mode == M_PrintDatabase) {
            SecondArgument = argument;
        }
        if (i == count - 1 && Mode == M_NoFile && !File.IsEmpty()) {
            Mode = M_OpenFile;
        }
    }
}
