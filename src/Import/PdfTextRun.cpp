// Text runs of the page content: see PdfTextRun.h.
#include "Import/PdfTextRun.h"

#include "Import/FixedPoint.h"
#include "Import/GraphicsStateImpl.h"
#include "Import/PdfFont.h"
#include "kv/Errors.h"
#include "kv/Memory.h"
#include "lang/Bidi.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace Import {

namespace {

using FixedToRationalConversion::FixedToRational;

const FlagsConverter::CIntPair RenderModePairs[] = {
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
const FlagsConverter::CIntTable RenderModes = {RenderModePairs, 8, FlagsConverter::NoDefault};

CRationalRect Normalized(CRationalRect rect)
{
    if (rect.x1 < rect.x0) {
        std::swap(rect.x0, rect.x1);
    }
    if (rect.y1 < rect.y0) {
        std::swap(rect.y0, rect.y1);
    }
    return rect;
}

KV::CPtr<IPDEElement> CreateTextElement(CCosObj owner, IDocContext* context, THandle element)
{
    return KV::CPtr<IPDEElement>(new CPDETextImpl(owner, context, element));
}

KV::CPtr<IPDETextRun> CreateTextRun(THandle text, int index, IDocContext* context)
{
    return KV::CPtr<IPDETextRun>(new CPDETextRunImpl(text, index, context));
}

} // namespace

const char16_t* GetLigatureLetters(char16_t value)
{
    static const std::unordered_map<char16_t, std::u16string> table = {
        {0xFB00, u"ff"}, {0xFB01, u"fi"}, {0xFB02, u"fl"}, {0xFB03, u"ffi"}, {0xFB04, u"ffl"}};
    auto it = table.find(value);
    return it == table.end() ? nullptr : it->second.c_str();
}

CPDETextRunImpl::CPDETextRunImpl(THandle text, int index, IDocContext* context)
    : text(text), index(index), context(context), memoryManager(KV::GetCurrentMemoryManager())
{
    CDocContextSwitcher switcher(context);
    CPdfLibClient& client = CPdfLibClient::Get();
    client.AcquireElement(text);
    try {
        CRationalRect libraryBox = FixedToRational(client.GetTextRunBBox(text, PdfLib::TEXT_BY_RUN, index));
        if (libraryBox.x0 == libraryBox.x1) {
            libraryBox.x1 = libraryBox.x1 + ZeroWidthStep();
            SetAttributes(1, 1);
        }
        BuildChars();
        box = Normalized(libraryBox);
        for (const CPDECharInfo& info : chars) {
            const CRationalRect charBox = Normalized(info.Box);
            box.x0 = std::min(box.x0, charBox.x0);
            box.y0 = std::min(box.y0, charBox.y0);
            box.x1 = std::max(box.x1, charBox.x1);
            box.y1 = std::max(box.y1, charBox.y1);
        }
    } catch (...) {
        try {
            client.ReleaseElement(text);
        } catch (...) {
        }
        throw;
    }
}

CPDETextRunImpl::~CPDETextRunImpl()
{
    CDocContextSwitcher switcher(context.Ptr());
    CObjectCache::Get().RemoveTextRun(text, index, static_cast<const KV::IObject*>(this));
    try {
        CPdfLibClient::Get().ReleaseElement(text);
    } catch (...) {
        // Nobody to tell; the handle goes with its document anyway.
    }
}

KV::CPtr<IPDFFont> CPDETextRunImpl::GetFont()
{
    if (!font) {
        CDocContextSwitcher switcher(context.Ptr());
        font = CObjectCache::Get().GetFont(CPdfLibClient::Get().GetTextRunFont(text, index), context.Ptr());
    }
    return font;
}

CPDETextState CPDETextRunImpl::GetTextState() const
{
    CDocContextSwitcher switcher(context.Ptr());
    const PdfLib::CTextState state = CPdfLibClient::Get().GetTextRunTextState(text, index);
    CPDETextState result;
    result.RenderMode = FlagsConverter::Convert(RenderModes, state.RenderMode);
    result.CharSpacing = FixedToRational(state.CharSpacing);
    result.WordSpacing = FixedToRational(state.WordSpacing);
    result.FontSize = FixedToRational(state.FontSize);
    result.HorizontalScaling = FixedToRational(state.HorizontalScaling);
    result.Rise = FixedToRational(state.Rise);
    return result;
}

CRationalMatrix CPDETextRunImpl::GetMatrix() const
{
    CDocContextSwitcher switcher(context.Ptr());
    return FixedToRational(CPdfLibClient::Get().GetTextRunMatrix(text, PdfLib::TEXT_BY_RUN, index));
}

KV::CPtr<IPDEGraphicsState> CPDETextRunImpl::GetGraphicsState() const
{
    CDocContextSwitcher switcher(context.Ptr());
    // The run's own state: a text object's state as it stands at ET would
    // give every run the colour of the last one.
    return GraphicsStateFromLibraryState(CPdfLibClient::Get().GetTextRunGraphicsState(text, index));
}

CPDETextImpl::CPDETextImpl(CCosObj owner, IDocContext* context, THandle element)
    : CPDEElementImpl<IPDEText>(owner, context, element)
{
    CDocContextSwitcher switcher(context);
    const int count = CPdfLibClient::Get().GetTextRunCount(element);
    for (int i = 0; i < count; ++i) {
        runs.Add(CObjectCache::Get().GetTextRun(element, i, context).Ptr());
    }
}

int CPDETextRunImpl::GetCharCount()
{
    BuildChars();
    return chars.Size();
}

void CPDETextRunImpl::GetChar(int at, CPDECharInfo& info)
{
    BuildChars();
    info = chars[at];
}

void CPDETextRunImpl::BuildChars()
{
    if (charsBuilt) {
        return;
    }
    CDocContextSwitcher switcher(context.Ptr());
    KV::CMemoryManagerSwitcher manager(memoryManager);
    CPdfLibClient& client = CPdfLibClient::Get();
    KV::CPtr<IPDFFont> runFont = GetFont();
    const int first = client.GetTextRunFirstChar(text, index);
    const int count = client.GetTextRunCharCount(text, index);
    KV::CArray<CPDECharInfo> built;
    for (int k = first; k < first + count; ++k) {
        CByteArray code;
        client.GetTextRunText(text, k, code);
        KV::CArray<CPDECharInfo> records;
        // A glyph of a marked-content sequence with an actual text stands for
        // that text, which the sequence's first glyph carries whole: cairo
        // names a Devanagari cluster whose glyphs are no letters so.
        KV::CArray<char16_t> actual;
        const bool named = client.GetActualText(text, k, actual);
        if (named) {
            for (const char16_t unit : actual) {
                CPDECharInfo record;
                record.Unicode = unit;
                records.Add(record);
            }
        } else {
            runFont->TranslateText(code, records);
        }
        std::int32_t codeValue = -1;
        if (code.Size() >= 1 && code.Size() <= 4) {
            // Byte 0 in the lowest 8 bits.
            std::uint32_t value = 0;
            for (int b = code.Size() - 1; b >= 0; --b) {
                value = (value << 8) | code[b];
            }
            codeValue = static_cast<std::int32_t>(value);
        }
        for (CPDECharInfo& record : records) {
            record.Code = codeValue;
        }
        // Ligatures become their letters, from the last record backwards so
        // that insertions do not move what is still to be looked at. Each
        // letter gets its share of the glyph's box (part of parts).
        KV::CArray<int> part, parts;
        for (int r = 0; r < records.Size(); ++r) {
            part.Add(0);
            parts.Add(1);
        }
        for (int r = records.Size() - 1; r >= 0; --r) {
            const char16_t* letters = GetLigatureLetters(records[r].Unicode);
            if (letters == nullptr) {
                continue;
            }
            KV_ASSERT(letters[0] != 0);
            int n = 1;
            while (letters[n] != 0) {
                ++n;
            }
            const CPDECharInfo copy = records[r];
            records[r].Unicode = letters[0];
            parts[r] = n;
            for (int l = 1; l < n; ++l) {
                CPDECharInfo next = copy;
                next.Unicode = letters[l];
                records.InsertAt(r + l, next);
                part.InsertAt(r + l, l);
                parts.InsertAt(r + l, n);
            }
        }
        if (records.Size() == 0 && named) {
            // Drawn for the text its sequence's first glyph gave.
            continue;
        }
        if (records.Size() == 0) {
            CPDECharInfo unknown;
            unknown.Code = -1;
            unknown.Unicode = 0xFFFD;
            unknown.Reserved = 0xFFFF;
            unknown.Flags = 2;
            records.Add(unknown);
        }
        const CRationalMatrix matrix = FixedToRational(client.GetTextRunMatrix(text, PdfLib::TEXT_BY_CHAR, k));
        CRationalRect charBox = FixedToRational(client.GetTextRunBBox(text, PdfLib::TEXT_BY_CHAR, k));
        std::uint32_t flags = records.Size() >= 2 ? 1u : 0u;
        if (charBox.x0 == charBox.x1) {
            charBox.x1 = charBox.x1 + ZeroWidthStep();
            flags |= 4u;
        }
        // Writers that place words by spacing (ghostscript stands a space by
        // character spacing) draw no space character: without one the words
        // ran together, "Given name:" read "Givenname:". A mark is set on a
        // letter and never starts a word: a writer that draws a cluster's
        // mark before its letter leaves the letter's width open before it.
        if (k > first && built.Size() > 0 && built.Last().Unicode != u' ' && records.Size() > 0
            && records[0].Unicode != u' ' && !Unicode::IsCombiningMark(records[0].Unicode)
            && client.HasSpaceBefore(text, k)) {
            const CRationalRect& before = built.Last().Box;
            CPDECharInfo space;
            space.Code = -1;
            space.Unicode = u' ';
            // The gap between the two glyphs, within the boxes of both.
            space.Box = Normalized(CRationalRect{before.x1, charBox.y0, charBox.x0, charBox.y1});
            if (space.Box.x0 == space.Box.x1) {
                space.Box.x1 = space.Box.x1 + ZeroWidthStep();
                space.Flags = 4u;
            }
            space.OriginX = space.Box.x0;
            space.OriginY = matrix.f;
            built.Add(space);
        }
        for (int r = 0; r < records.Size(); ++r) {
            CPDECharInfo& record = records[r];
            record.OriginX = matrix.e;
            record.OriginY = matrix.f;
            record.Box = charBox;
            if (r < parts.Size() && parts[r] > 1) {
                const rational64 share = (charBox.x1 - charBox.x0) / rational64(parts[r]);
                record.Box.x0 = charBox.x0 + share * rational64(part[r]);
                record.Box.x1 = record.Box.x0 + share;
                record.OriginX = matrix.e + share * rational64(part[r]);
            }
            record.Flags |= flags;
            // The text a font gives a glyph is in reading order (writers
            // name lam-alef <0644 0627>) and is read whole. An actual text is
            // not: the program's own files name a right-to-left cluster in
            // the order it is drawn, and its characters are reordered with
            // the line's.
            if (r > 0 && !named) {
                record.Flags |= CharContinuesGlyph;
            }
            built.Add(record);
        }
    }
    chars = std::move(built);
    charsBuilt = true;
}

void RegisterPdfTextRuns()
{
    CObjectCache::SetTextRunCreator(&CreateTextRun);
    SetTextElementCreator(&CreateTextElement);
}

} // namespace Import
