// The font choice of a PDF export: finding the font for a request, codes per
// character with siblings for characters outside a code page, the writer's
// PDF font objects, and the coverage per code page.
#include "PDFFontRender.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/FileTools.h"
#include "kv/Helpers.h"
#include "lang/CodePages.h"

CPDFFontRender::~CPDFFontRender()
{
    pdfFonts.DeleteAll();
    siblings.DeleteAll();
}

int CPDFFontRender::FindFont(CPdfFontDescription description, const KV::CArray<std::uint32_t>& codePages)
{
    CPdfRenderFont* font = GetOrCreateFont(description);
    for (int i = 0; font == nullptr && i < codePages.Size(); ++i) {
        description.CodePage = codePages[i];
        font = GetOrCreateFont(description);
    }
    if (font == nullptr) {
        description.CodePage = 0;
        font = GetOrCreateFont(description);
        if (font != nullptr && !codePages.IsEmpty()) {
            font->SetCodePage(codePages[0]);
        }
    }
    if (font == nullptr) {
        KV::GenerateCheck(KV::CError("ERR_EXP_PDF_SOME_CHARS_USE_NOT_SUPPORTED_FONT"),
            KV::AnsiToUnicode(description.FaceName.Ptr()));
    }
    const int index = IndexOf(font);
    KV_ASSERT(index >= 0);
    return index;
}

int CPDFFontRender::IndexOf(const CPdfRenderFont* font) const
{
    // Fonts found by a request are base fonts, made early: search from the front.
    return fonts.Find(font);
}

CPdfRenderFont* CPDFFontRender::GetFont(int index) const
{
    KV_ASSERT(index >= 0 && index < fonts.Size());
    CPdfRenderFont* font = fonts[index];
    KV_ASSERT(font != nullptr);
    return font;
}

int CPDFFontRender::AddChar(int index, char16_t ch)
{
    KV_ASSERT(index >= 0 && index < fonts.Size());
    CPdfRenderFont* font = fonts[index];
    KV_ASSERT(font != nullptr);
    const int codePage = static_cast<int>(font->GetCodePage());
    KV_ASSERT(CodePages::IsValidId(codePage) && !CodePages::IsMultiByte(codePage));
    font->AddExtraChar(ch);
    int chosen = index;
    int code = font->UnicodeToCode(ch);
    if (code == 0) {
        chosen = FindSibling(index, ch);
        font = fonts[chosen];
        font->AddExtraChar(ch);
        code = font->UnicodeToCode(ch);
        KV_ASSERT(code != 0);
    }
    font->MarkUsed(code, ch);
    return chosen;
}

int CPDFFontRender::FindSibling(int index, char16_t ch)
{
    int withFreeCodes = -1;
    if (siblings.Has(index)) {
        const KV::CArray<int>& made = siblings.Get(index);
        for (int i = 0; i < made.Size(); ++i) {
            CPdfRenderFont* sibling = fonts[made[i]];
            if (sibling->GetAssignedCode(ch) != 0) {
                return made[i];
            }
            if (sibling->HasFreeCodes()) {
                withFreeCodes = made[i];
            }
        }
    }
    if (withFreeCodes >= 0) {
        return withFreeCodes;
    }
    KV::CMemoryManagerSwitcher scope(nullptr);
    fonts.Add(fonts[index]->CreateSibling());
    const int added = fonts.Size() - 1;
    if (!siblings.Has(index)) {
        siblings.Add(index, KV::CArray<int>());
    }
    siblings.Get(index).Add(added);
    return added;
}

int CPDFFontRender::ReserveIndex()
{
    fonts.Add(nullptr);
    return fonts.Size() - 1;
}

void CPDFFontRender::SetPdfFont(int index, IPDFContentFont* font)
{
    KV_ASSERT(!pdfFonts.Has(index));
    pdfFonts.Add(index, font);
}

IPDFContentFont* CPDFFontRender::GetPdfFont(int index) const
{
    return pdfFonts.Get(index);
}

void CPDFFontRender::GetUsedCharsByCodePage(KV::CArray<std::uint32_t>& codePages, KV::CArray<KV::CUnicodeSet>& coverages) const
{
    const int first = codePages.Size();
    for (const CPdfRenderFont* font : fonts) {
        if (font == nullptr) {
            continue; // a gap the metrics archive left
        }
        const int codePage = static_cast<int>(font->GetCodePage());
        KV_ASSERT(CodePages::CheckCodePageType(codePage, CodePages::CPT_SingleByte));
        const KV::CUnicodeSet coverage = font->GetCoverage();
        int listed = -1;
        for (int k = first; k < codePages.Size(); ++k) {
            if (codePages[k] == font->GetCodePage()) {
                listed = k;
                break;
            }
        }
        // Fonts of one code page differ by the extra characters each took
        // (and siblings hold nothing else): requiring equal sets would fail
        // the export of any text with a character outside its code page, so
        // the entry holds what any of them encodes.
        if (listed >= 0) {
            coverages[listed] = coverages[listed] | coverage;
        } else {
            codePages.Add(font->GetCodePage());
            coverages.Add(coverage);
        }
    }
}

void CPDFFontRender::LoadMetricsFile(const KV::CUnicodeString& fileName)
{
    const KV::CUnicodeString path = KV::FileSystem::MergePath(KV::GetModuleDrivePath(), fileName);
    KV::CFile file(path, KV::CFile::OM_Read);
    // The fonts made before are gone, and with them their siblings and PDF objects.
    siblings.DeleteAll();
    pdfFonts.DeleteAll();
    KV::CArchive archive(file, KV::CArchive::D_Load);
    SerializeFontList(archive);
}
