#pragma once
// Helpers the DOM and schema tests share.
#include "kv/String.h"
#include "xml/XmlDom.h"

#include <string>

inline std::string utf8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

// Loads the bytes as a document named "test.xml".
inline void load(CXmlDomDocument& document, const std::string& bytes)
{
    document.LoadBytes(bytes.data(), bytes.size(), KV::CUnicodeString(u"test.xml"));
}
