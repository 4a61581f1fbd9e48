#pragma once
// The desktop's registration of the form file type: a MIME type for the
// native extension and a .desktop entry whose open command runs this program
// with the file, both under $XDG_DATA_HOME (~/.local/share by default):
//   mime/packages/<identifier>.xml      the type, its name and its glob
//   applications/<identifier>.desktop   the program, opening the type
// The program path in the Exec key is quoted, so a path with a blank (or a
// quote, a dollar sign, a backslash) names this program and nothing else.
//
// The files are the user's once written: they are written when this program
// never registered the type (the settings record the program path of the
// last registration), or when the program moved (the path differs); an entry
// the user edited or deleted is left so. An extension the desktop already
// gives to another type keeps it (no glob of ours is added).
#include "kv/String.h"

struct CShellFileType {
    // The native extension with its leading ".", the file-type identifier (no
    // blanks: it names the files) and the type's display name.
    KV::CUnicodeString Extension;
    KV::CUnicodeString Identifier;
    KV::CUnicodeString Name;
};

// The MIME type of a file-type identifier: "application/x-" and the identifier
// in lower case with "." made "-".
KV::CUnicodeString GetShellMimeType(const KV::CUnicodeString& identifier);

// The Exec value that opens a file with the program: the program path in
// double quotes, escaped as the desktop entry format asks, then "%f".
KV::CUnicodeString MakeDesktopExecValue(const KV::CUnicodeString& programPath);

// Writes the registration for the program path; an empty identifier registers
// nothing, one with a blank is an internal error, an extension without its
// leading "." is an internal error. File errors raise the foundation's file
// exception. Returns whether something was written.
bool RegisterShellFileType(const CShellFileType& type, const KV::CUnicodeString& programPath,
    const KV::CUnicodeString& applicationTitle);

// Whether the program at programPath is one to register as the desktop's
// handler of forms: not one run from a temporary folder (the system's, or
// the one TMPDIR names), nor one in a build tree (a folder above it holds
// CMake's CMakeCache.txt). Either would take the user's forms over from the
// installed program, until the next start of that one, and would open them
// with a program that may be gone or changed by then.
bool IsProgramToRegister(const KV::CUnicodeString& programPath);
