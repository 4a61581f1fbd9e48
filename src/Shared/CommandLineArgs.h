#pragma once
// The program's arguments: a start mode, a file to open and, for printing from
// a database, a second argument.
//
// Switches begin with "-" or "--" and are compared exactly: "print" prints the
// file and ends, "printDatabase" prints from a database source and ends; both
// clear the splash window. Other switches and surplus parameters are ignored.
// "/" starts no switch, since it starts an absolute path ("/forms/a.vmf" is a
// file), and "-" alone is a parameter.
#include "kv/String.h"

class CCommandLineArgs {
public:
    enum TMode {
        M_NoFile = 0,        // the start window follows
        M_OpenFile = 1,      // open the file
        M_Print = 2,         // print the file and end
        M_PrintDatabase = 3, // print from a database source and end
    };

    CCommandLineArgs() = default;
    // Reads the arguments after the program's own name (element 0): the first
    // plain argument is the file; in mode 3 the last one after it is the
    // second argument; a file given without a switch opens it.
    void Parse(int count, const char16_t* const* arguments);

    bool ShowSplash = true;
    KV::CUnicodeString File;
    KV::CUnicodeString SecondArgument;
    int Mode = M_NoFile;
};
