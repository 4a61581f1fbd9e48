#pragma once
// Listeners that write down what they hear, and small builders, for the tests
// of the formatted text model.
#include "TextLayout/FormatedText.h"

#include "../Form/ArchiveBytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace texttest {

// Hears any of the three formats and writes "changing" and "changed".
class CFormatListener : public ICharFormatNotification,
                        public IParagraphFormatNotification,
                        public ITextFormatNotification {
public:
    void OnCharFormatChanging(ICharFormatInfo*) override { calls.push_back("changing"); }
    void OnCharFormatChanged(ICharFormatInfo*) override { calls.push_back("changed"); }
    void OnParagraphFormatChanging(IParagraphFormatInfo*) override { calls.push_back("changing"); }
    void OnParagraphFormatChanged(IParagraphFormatInfo*) override { calls.push_back("changed"); }
    void OnTextFormatChanging(ITextFormatInfo*) override { calls.push_back("changing"); }
    void OnTextFormatChanged(ITextFormatInfo*) override { calls.push_back("changed"); }

    std::vector<std::string> calls;
};

// Hears characters ("c"), paragraphs ("p") and texts ("t") and writes into one
// shared log: "<" changing, ">" changed, with "F" for the format operations
// ("cF<" is OnFormatedCharFormatChanging).
class CModelListener : public IFormatedCharNotification,
                       public IFormatedParagraphNotification,
                       public IFormatedTextNotification {
public:
    explicit CModelListener(std::string& log) : log(log) {}

    void OnFormatedCharFormatChanging(CFormatedChar*) override { write("cF<"); }
    void OnFormatedCharFormatChanged(CFormatedChar*) override { write("cF>"); }
    void OnFormatedCharChanging(CFormatedChar*) override { write("c<"); }
    void OnFormatedCharChanged(CFormatedChar*) override { write("c>"); }
    void OnFormatedParagraphFormatChanging(CFormatedParagraph*) override { write("pF<"); }
    void OnFormatedParagraphFormatChanged(CFormatedParagraph*) override { write("pF>"); }
    void OnFormatedParagraphChanging(CFormatedParagraph*) override { write("p<"); }
    void OnFormatedParagraphChanged(CFormatedParagraph*) override { write("p>"); }
    void OnFormatedTextFormatChanging(CFormatedText*) override { write("tF<"); }
    void OnFormatedTextFormatChanged(CFormatedText*) override { write("tF>"); }
    void OnFormatedTextChanging(CFormatedText*) override { write("t<"); }
    void OnFormatedTextChanged(CFormatedText*) override { write("t>"); }

private:
    void write(const char* entry)
    {
        if (!log.empty()) {
            log += ' ';
        }
        log += entry;
    }

    std::string& log;
};

// The archive bytes of a model object or format.
template <class T>
std::vector<std::uint8_t> ArchiveOf(const T& object)
{
    // Storing changes nothing (a character's shared format is const).
    return testbytes::StoreBytes([&](KV::CArchive& archive) { const_cast<T&>(object).Serialize(archive); });
}

// A text of paragraphs from a plain text (CR separates paragraphs).
inline KV::CPtr<CFormatedText> MakeText(const char16_t* plain)
{
    return KV::CPtr<CFormatedText>(new CFormatedText(KV::CUnicodeString(plain)));
}

// The paragraphs' texts, for comparisons.
inline std::vector<std::u16string> ParagraphTexts(const CFormatedText& text)
{
    std::vector<std::u16string> texts;
    for (const KV::CPtr<CFormatedParagraph>& paragraph : text.GetParagraphs()) {
        const KV::CUnicodeString plain = paragraph->GetText();
        texts.emplace_back(plain.Ptr(), static_cast<std::size_t>(plain.Length()));
    }
    return texts;
}

} // namespace texttest
