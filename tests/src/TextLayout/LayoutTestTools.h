#pragma once
// Builders and readers for the tests of the laid-out text: texts in Liberation
// Sans ("Arial") on a screen context of 96 dots per inch, and the rows of a
// layout written as text.
#include "TextLayout/FormedText.h"

#include "TextTestTools.h"

#include <sstream>
#include <string>
#include <vector>

namespace layouttest {

// A screen-compatible memory device context (96 dots per inch).
class CScreenContext {
public:
    CScreenContext() : dc(CreateCompatibleDC(nullptr)) {}
    ~CScreenContext() { DeleteDC(dc); }
    CScreenContext(const CScreenContext&) = delete;
    CScreenContext& operator=(const CScreenContext&) = delete;
    HDC dc;
};

// A text of paragraphs (CR separates them) in Arial of the size, multiline
// unless told otherwise.
inline KV::CPtr<CFormatedText> ArialText(const char16_t* plain, int size = 12, bool multiline = true)
{
    KV::CPtr<CFormatedText> text = texttest::MakeText(plain);
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    format->SetFontName(u"Arial");
    format->SetFontSize(size);
    text->SetCharFormat(format.Ptr());
    text->GetTextFormat()->SetMultiline(multiline);
    return text;
}

// Sets a style on the characters [start, end) of a paragraph.
template <class TChange>
void FormatChars(CFormatedText& text, int paragraph, int start, int end, TChange change)
{
    const CFormatedChars& chars = text.GetParagraphs()[paragraph]->GetChars();
    CFormatedChars range;
    for (int i = start; i < end; ++i) {
        range.Add(chars[i]);
    }
    ChangeCharFormats(range, change);
}

inline std::string Utf8(const KV::CUnicodeString& text)
{
    return text.ToUtf8();
}

// The texts of a row's runs in visual order, joined by "|".
inline std::string RowText(const CFormatRow& row)
{
    std::string text;
    for (const CFormatRun* run = row.GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
        if (!text.empty()) {
            text += '|';
        }
        text += Utf8(run->GetText());
    }
    return text;
}

// The row texts of one laid-out paragraph.
inline std::vector<std::string> RowTexts(const CFormedPargraph& paragraph)
{
    std::vector<std::string> rows;
    for (const CFormatRow* row = paragraph.GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
        rows.push_back(RowText(*row));
    }
    return rows;
}

inline std::vector<const CFormatRow*> Rows(const CFormedPargraph& paragraph)
{
    std::vector<const CFormatRow*> rows;
    for (const CFormatRow* row = paragraph.GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
        rows.push_back(row);
    }
    return rows;
}

// The width the text takes on one row of unlimited width (without the 2
// units every row adds).
inline int NaturalWidth(HDC dc, const char16_t* plain, int size = 12)
{
    KV::CPtr<CFormatedText> text = ArialText(plain, size, false);
    KV::CPtr<CFormedText> layout(new CFormedText(dc, text.Ptr()));
    layout->SetRegion(RegionFromRect(KV::CRect(0, 0, 100000, 1000)));
    return layout->GetParagraphs()[0]->GetRows().GetFirst()->GetWidth() - 2;
}

// Everything a layout holds, one line per paragraph, row, run and cluster:
// places, sizes, stops, the runs' analyses and fonts, the glyphs.
inline std::string DumpLayout(CFormedText& layout)
{
    std::ostringstream out;
    for (const KV::CPtr<CFormedPargraph>& paragraph : layout.GetParagraphs()) {
        const int length = paragraph->GetParagraph()->GetChars().Size();
        out << "P" << paragraph->GetIndex() << " " << paragraph->GetTop() << ".." << paragraph->GetBottom() << " stops";
        for (int i = 0; i <= length; ++i) {
            out << (paragraph->GetCharStops().Has(i) ? "c" : "-") << (paragraph->GetWordStops().Has(i) ? "w" : "-");
        }
        out << "\n";
        for (const CFormatRow* row = paragraph->GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
            out << " R " << row->GetX() << "," << row->GetY() << " " << row->GetWidth() << "x" << row->GetHeight() << " "
                << row->GetAscentPart() << "/" << row->GetDescentPart() << "/" << row->GetLeadingPart() << "\n";
            for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                LOGFONTW log{};
                run->GetFont()->GetFont()->GetLogFont(log);
                out << "  r " << run->GetStart() << " '" << Utf8(run->GetText()) << "' w" << run->GetWidth() << " level"
                    << int(run->GetAnalysis().s.uBidiLevel) << " script" << run->GetAnalysis().eScript << " v"
                    << run->GetVisualOrder() << " " << run->GetAscent() << "/" << run->GetDescent() << "/"
                    << run->GetExternalLeading() << " font " << Utf8(KV::CUnicodeString(log.lfFaceName)) << " "
                    << log.lfHeight << " " << log.lfWidth << " " << log.lfWeight << " " << int(log.lfItalic) << " fallback "
                    << Utf8(run->GetFont()->GetFallbackFace()) << "\n";
                for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
                    out << "   c " << c->GetIndex() << " x" << c->GetX() << " ^" << c->GetRaising() << " +" << c->GetSpacing() << " :";
                    for (int g = 0; g < c->GetGlyphs().Size(); ++g) {
                        out << " " << c->GetGlyphs()[g] << "/" << c->GetAdvances()[g] << "/" << c->GetOffsets()[g].du << ","
                            << c->GetOffsets()[g].dv;
                    }
                    out << "\n";
                }
            }
        }
    }
    return out.str();
}

} // namespace layouttest
