#pragma once
// Reading plain INI files ("[Section]" lines and "key=value" lines), the way
// Windows profile files are read: section and key names compare without regard
// to case, blanks around names and values are dropped, a value in matching
// quotes loses them, lines starting with ";" or "#" are comments, and the first
// matching entry wins. The file may be UTF-16LE with its byte-order mark, or
// narrow text (UTF-8, with or without its mark, else Windows-1252).
#include "String.h"

namespace KV {

class CIniFile {
public:
    explicit CIniFile(const CUnicodeString& fileName) : fileName(fileName) {}

    const CUnicodeString& GetFileName() const { return fileName; }
    // The value of a key in a section; the default when the file, the section
    // or the key is missing or the file cannot be read.
    CUnicodeString GetString(const CUnicodeString& section, const CUnicodeString& key,
        const CUnicodeString& defaultValue) const;

private:
    CUnicodeString fileName;
};

} // namespace KV
