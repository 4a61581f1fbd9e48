// The linearization parameter dictionary and the hint stream with its tables.
#include "PDFLinearization.h"

#include "kv/Errors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace {

// The bits an item needs for v: 0 for 0, else v's bit length taken up to the
// next multiple of 8, so that no item starts inside a byte.
int bitsNeeded(std::uint32_t v)
{
    if (v == 0) {
        return 0;
    }
    // For example 255 has 8 bits and stays at 8, while 256 has 9 and goes up to (9 + 7) / 8 * 8 =
    // 16.
    const int length = std::bit_width(v);
    return (length + 7) / 8 * 8;
}

// Appends v big-endian in bits / 8 bytes; more than 32 bits is an internal error.
void appendItem(CPDFByteBuffer& out, std::uint32_t v, int bits)
{
    // A width of 0 appends nothing, as the loop then starts at -8. Bits of v above the width are
    // dropped silently, so a width has to come from bitsNeeded of the largest value of its column.
    // 0x1234 in 16 bits gives the bytes 0x12, 0x34.
    KV_ASSERT(bits >= 0 && bits <= 32 && bits % 8 == 0);
    for (int shift = bits - 8; shift >= 0; shift -= 8) {
        out.Add(static_cast<std::uint8_t>((v >> shift) & 0xFF));
    }
}

// A page's or thumbnail's statistics: its numbered objects and their bytes.
struct CSubtreeStats {
    int objects = 0;
    int length = 0;
};

// Adds to stats, so the caller passes a fresh one per subtree. A node without a number counts for
// nothing itself, but its children are still visited. The byte counts exist only once the nodes
// have been written.
void addSubtree(const CPDFData* node, CSubtreeStats& stats)
{
    if (node->GetObjectNumber() != 0) {
        ++stats.objects;
        stats.length += node->GetWrittenBytes();
    }
    for (const CPDFData* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        addSubtree(child, stats);
    }
}

// Children before their parent.
void collectNumbered(CPDFData* node, std::vector<CPDFData*>& out)
{
    for (CPDFData* child = node->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        collectNumbered(child, out);
    }
    if (node->GetObjectNumber() != 0) {
        out.push_back(node);
    }
}

} // namespace

std::vector<CPDFData*> CollectPages(CPDFData* root)
{
    std::vector<CPDFData*> pages;
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Page) {
            pages.push_back(child);
            break;
        }
    }
    // Without this storage the result is just the root's own page. BuildTables relies on the first
    // page being at index 0, since it treats that entry differently from the rest.
    if (CPDFData* storage = FindStorage(root, PSK_Pages)) {
        for (CPDFData* page = storage->GetFirstChild(); page != nullptr; page = page->GetNextSibling()) {
            KV_ASSERT(page->GetKind() == PNK_Page);
            pages.push_back(page);
        }
    }
    return pages;
}

// ----- CPDFLinearParams -------------------------------------------------------

void CPDFLinearParams::Number(int& counter)
{
    TakeNumber(counter);
}

// Fills in the reserved room afterwards, because its values are known only at the end: the page
// count and the main cross-reference offset must have been set and the hint stream inserted before
// this runs.
void CPDFLinearParams::Write(KV::CFile*, int& offset)
{
    // Bytes still buffered in the archive would be missing from the length taken below, and would
    // land at the wrong place after the Seek.
    archive->Flush();
    CPDFData* root = GetParent();
    KV_ASSERT(root != nullptr && root->GetKind() == PNK_FileBegin);
    KV::CFile& file = archive->GetFile();
    const std::int64_t fileLength = file.GetLength();
    // The offset is set here, not advanced: the bytes the root itself wrote are the header, so the
    // dictionary starts right behind them.
    offset = root->GetWrittenBytes();
    file.Seek(offset, KV::CFile::SO_Begin);

    BeginObject();
    BeginDictionary();
    WriteIntEntry("Linearized", 1);
    WriteIntEntry("L", static_cast<int>(fileLength));
    int hintLength = 0;
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_HintTable) {
            // Kept for "E" below as well. Without a hint table it stays 0 and no "H" entry is
            // written.
            hintLength = static_cast<CPDFHintTable*>(child)->GetHintLength();
            WriteText("/H [ ");
            WriteInt(child->GetStartOffset());
            WriteByte(' ');
            WriteInt(hintLength);
            WriteText(" ] \r");
            break;
        }
    }
    // The same node that CollectPages puts first: the page that is a direct child of the root, not
    // one in the storage.
    for (CPDFData* child = root->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Page) {
            WriteIntEntry("O", child->GetObjectNumber());
            break;
        }
    }
    // Object 1 is the first object after the first-page section; its offset was
    // recorded before the hint stream went in.
    WriteIntEntry("E", FindObjectNumberedOne(this)->GetStartOffset() + hintLength);
    WriteIntEntry("N", pageCount);
    WriteIntEntry("T", mainCrossReference);
    EndDictionary();
    EndObject(offset);
    // The first-page cross-reference section begins at byte 173, so a longer dictionary would
    // overwrite its start. Staying inside the room also keeps the file length written as "L" true.
    KV_ASSERT(startOffset + writtenBytes < 173);
    archive->Flush();
    // Puts the file position back at the end, so that a later write does not land in the middle of
    // the file.
    file.Seek(0, KV::CFile::SO_End);
}

// ----- CPDFHintTable ----------------------------------------------------------

CPDFHintTable::CPDFHintTable(KV::CArchive* archive, bool compress) : CPDFData(archive), compress(compress) {}

CPDFLength* CPDFHintTable::lengthChild() const
{
    CPDFData* child = GetFirstChild();
    KV_ASSERT(child != nullptr && child == GetLastChild() && child->GetKind() == PNK_Length);
    return static_cast<CPDFLength*>(child);
}

void CPDFHintTable::Number(int& counter)
{
    // Both numbers must be taken before writing, because writeObject refers to the length object
    // before that object is written.
    TakeNumber(counter);
    lengthChild()->Number(counter);
}

// Meaningful only after writeObject, since both byte counts come from writing the objects. Write
// and the linearization dictionary use the sum as the distance by which the tail moved.
int CPDFHintTable::GetHintLength() const
{
    return writtenBytes + lengthChild()->GetWrittenBytes();
}

// Needs a tree that is numbered and, apart from the hint stream, written, as object numbers,
// offsets and sizes are read from the nodes. The body must come in empty, because its size is
// taken as the first table's length. Tables store a column as its least value, a bit width and
// then the differences from the least.
void CPDFHintTable::BuildTables(CPDFByteBuffer& body, int& pageOffsetLength, int& sharedLength)
{
    CPDFData* root = GetRoot();
    const std::vector<CPDFData*> pages = CollectPages(root);
    KV_ASSERT(!pages.empty());

    // The shared objects of the first page: the fonts, which every page's
    // resources list. Readers count them among the first page's objects and
    // expect the other pages to refer to them; the fixed values once written
    // here (no references, the first page alone) made them warn.
    // Fonts that the form's appearances draw with as well belong to the
    // document's objects.
    std::vector<CPDFData*> fonts;
    if (CPDFData* storage = FindStorage(root, PSK_Fonts)) {
        for (CPDFData* font = storage->GetFirstChild(); font != nullptr; font = font->GetNextSibling()) {
            if (!font->IsDocumentLevel()) {
                collectNumbered(font, fonts);
            }
        }
    }
    CSubtreeStats fontStats;
    // The list already holds the numbered descendants too, so the bytes are summed entry by entry;
    // addSubtree would count nested objects twice.
    for (const CPDFData* font : fonts) {
        ++fontStats.objects;
        fontStats.length += font->GetWrittenBytes();
    }

    // Page offset hint table.
    std::vector<CSubtreeStats> stats(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        addSubtree(pages[i], stats[i]);
    }
    // Must come before the least and greatest are taken. With pages of 5, 3 and 5 objects and 4
    // font objects the counts become 9, 3 and 5: the least is 3 and the differences 6, 0 and 2
    // take 8 bits each.
    stats[0].objects += fontStats.objects;
    stats[0].length += fontStats.length;
    auto [minObjects, maxObjects] = std::minmax_element(
        stats.begin(), stats.end(), [](const auto& a, const auto& b) { return a.objects < b.objects; });
    auto [minLength, maxLength] = std::minmax_element(
        stats.begin(), stats.end(), [](const auto& a, const auto& b) { return a.length < b.length; });
    const int leastObjects = minObjects->objects;
    const int leastLength = minLength->length;
    KV_ASSERT(maxObjects->objects >= leastObjects && maxLength->length >= leastLength);
    const int objectBits = bitsNeeded(static_cast<std::uint32_t>(maxObjects->objects - leastObjects));
    const int lengthBits = bitsNeeded(static_cast<std::uint32_t>(maxLength->length - leastLength));

    // The shared object table lists the first page's own objects, then the
    // fonts; the pages after the first refer to the fonts by their places in it.
    std::vector<CPDFData*> shared;
    collectNumbered(pages[0], shared);
    const auto firstFontIndex = static_cast<std::uint32_t>(shared.size());
    shared.insert(shared.end(), fonts.begin(), fonts.end());
    std::sort(shared.begin(), shared.end(),
        [](const CPDFData* a, const CPDFData* b) { return a->GetObjectNumber() < b->GetObjectNumber(); });
    const bool hasReferences = pages.size() > 1 && !fonts.empty();
    // The width has to hold the count itself, as the first page's entry is 0 and no least value is
    // subtracted. The identifiers are indexes, so their width follows from the last index: 300
    // shared objects give 299, hence 16 bits. Without references no item of either width is
    // written.
    const int referenceCountBits = hasReferences ? bitsNeeded(static_cast<std::uint32_t>(fonts.size())) : 0;
    const int identifierBits = hasReferences
        ? bitsNeeded(static_cast<std::uint32_t>(shared.size() - 1))
        : bitsNeeded(static_cast<std::uint32_t>(objectNumber));

    appendItem(body, static_cast<std::uint32_t>(leastObjects), 32);
    appendItem(body, static_cast<std::uint32_t>(pages[0]->GetStartOffset()), 32);
    appendItem(body, static_cast<std::uint32_t>(objectBits), 16);
    appendItem(body, static_cast<std::uint32_t>(leastLength), 32);
    appendItem(body, static_cast<std::uint32_t>(lengthBits), 16);
    appendItem(body, 0, 32);                    // least content stream offset
    appendItem(body, 0, 16);                    // bits for the content stream offset
    appendItem(body, 0, 32);                    // least content stream length
    appendItem(body, static_cast<std::uint32_t>(lengthBits), 16); // bits for the content stream length
    appendItem(body, static_cast<std::uint32_t>(referenceCountBits), 16);
    appendItem(body, static_cast<std::uint32_t>(identifierBits), 16);
    appendItem(body, 0, 16);                    // bits for the fraction numerator
    appendItem(body, 1, 16);                    // fraction denominator
    // A width of 0 means that the pages agree and the least value alone describes them. Writing a
    // column is tied to its width, so the two conditions must change together.
    if (objectBits != 0) {
        for (const CSubtreeStats& page : stats) {
            appendItem(body, static_cast<std::uint32_t>(page.objects - leastObjects), objectBits);
        }
    }
    if (lengthBits != 0) {
        for (const CSubtreeStats& page : stats) {
            appendItem(body, static_cast<std::uint32_t>(page.length - leastLength), lengthBits);
        }
    }
    // The counts of the pages come first, then the identifiers. With 3 pages and 4 font objects
    // the counts are 0, 4, 4, followed by 4 identifiers for the second page and 4 for the third.
    if (hasReferences) {
        // The first page refers to none: its shared objects are its own.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            appendItem(body, i == 0 ? 0 : static_cast<std::uint32_t>(fonts.size()), referenceCountBits);
        }
        for (std::size_t i = 1; i < pages.size(); ++i) {
            for (std::uint32_t j = 0; j < fonts.size(); ++j) {
                appendItem(body, firstFontIndex + j, identifierBits);
            }
        }
    }
    if (lengthBits != 0) {
        // The content stream lengths, taken as the page lengths.
        for (const CSubtreeStats& page : stats) {
            appendItem(body, static_cast<std::uint32_t>(page.length - leastLength), lengthBits);
        }
    }
    pageOffsetLength = body.Size();

    // Shared object hint table: one group per object.
    int leastGroup = 0;
    int greatestGroup = 0;
    // Guards front(), which an empty vector does not allow. Both bounds then stay 0, and so does
    // the width.
    if (!shared.empty()) {
        leastGroup = greatestGroup = shared.front()->GetWrittenBytes();
        for (const CPDFData* object : shared) {
            leastGroup = std::min(leastGroup, object->GetWrittenBytes());
            greatestGroup = std::max(greatestGroup, object->GetWrittenBytes());
        }
    }
    const int groupBits = bitsNeeded(static_cast<std::uint32_t>(greatestGroup - leastGroup));
    const auto count = static_cast<std::uint32_t>(shared.size());
    appendItem(body, 0, 32);
    appendItem(body, static_cast<std::uint32_t>(root->GetWrittenBytes()), 32);
    // The count appears twice because the groups listed all belong to the first page: the number
    // for that page and the total are the same.
    appendItem(body, count, 32);
    appendItem(body, count, 32);
    appendItem(body, 0, 16);
    appendItem(body, static_cast<std::uint32_t>(leastGroup), 32);
    appendItem(body, static_cast<std::uint32_t>(groupBits), 16);
    if (groupBits != 0) {
        for (const CPDFData* object : shared) {
            appendItem(body, static_cast<std::uint32_t>(object->GetWrittenBytes() - leastGroup), groupBits);
        }
    }
    // One bit per group, rounded up to whole bytes: 20 groups take (20 + 7) / 8 = 3 bytes.
    for (std::uint32_t i = 0; i < (count + 7) / 8; ++i) {
        body.Add(0); // signature flags, all clear
    }
    sharedLength = body.Size() - pageOffsetLength;

    // Thumbnail hint table.
    CPDFData* thumbnails = FindStorage(root, PSK_Thumbnails);
    // Both lengths are set by now, so the body is exactly as long as their sum; writeObject takes
    // that as the sign that there is no thumbnail table.
    if (thumbnails == nullptr || !thumbnails->HasChildren()) {
        return;
    }
    std::vector<CSubtreeStats> thumbs;
    for (CPDFData* thumb = thumbnails->GetFirstChild(); thumb != nullptr; thumb = thumb->GetNextSibling()) {
        CSubtreeStats stat;
        addSubtree(thumb, stat);
        // The table gives 2 as the object count of a thumbnail with a difference width of 0, which
        // holds only if no thumbnail departs from it.
        KV_ASSERT(stat.objects == 2 && stat.length != 0);
        thumbs.push_back(stat);
    }
    // Lengths of 900 and 1200 differ by 300, so the items are 0 and 300 in 16 bits each.
    auto [minThumb, maxThumb] = std::minmax_element(
        thumbs.begin(), thumbs.end(), [](const auto& a, const auto& b) { return a.length < b.length; });
    const int leastThumb = minThumb->length;
    const int thumbBits = bitsNeeded(static_cast<std::uint32_t>(maxThumb->length - leastThumb));
    CPDFData* first = thumbnails->GetFirstChild();
    appendItem(body, static_cast<std::uint32_t>(first->GetObjectNumber()), 32);
    appendItem(body, static_cast<std::uint32_t>(first->GetStartOffset()), 32);
    appendItem(body, static_cast<std::uint32_t>(thumbs.size()), 32);
    appendItem(body, 0, 16);
    appendItem(body, static_cast<std::uint32_t>(leastThumb), 32);
    appendItem(body, static_cast<std::uint32_t>(thumbBits), 16);
    appendItem(body, 2, 32);
    appendItem(body, 0, 16);
    appendItem(body, 0, 32);
    appendItem(body, static_cast<std::uint32_t>(root->GetWrittenBytes()), 32);
    appendItem(body, 0, 32);
    appendItem(body, 0, 32);
    if (thumbBits != 0) {
        for (const CSubtreeStats& thumb : thumbs) {
            appendItem(body, static_cast<std::uint32_t>(thumb.length - leastThumb), thumbBits);
        }
    }
}

void CPDFHintTable::writeObject(int& offset)
{
    CPDFLength* length = lengthChild();
    BeginObject();
    BeginDictionary();
    WriteText("/Length ");
    WriteReference(length->GetObjectNumber());
    WriteByte('\r');
    CPDFByteBuffer body;
    int pageOffsetLength = 0;
    int sharedLength = 0;
    BuildTables(body, pageOffsetLength, sharedLength);
    const bool hasThumbnails = body.Size() > pageOffsetLength + sharedLength;
    // The positions of the second and third tables count bytes of the uncompressed tables, so
    // these entries are taken before the buffer is compressed.
    WriteIntEntry("S", pageOffsetLength);
    if (hasThumbnails) {
        WriteIntEntry("T", pageOffsetLength + sharedLength);
    }
    if (CompressStreamBuffer(body, compress ? 2 : 0)) {
        WriteNameEntry("Filter", "FlateDecode");
    }
    EndDictionary();
    BeginStream();
    WriteBytes(body.GetPtr(), body.Size());
    EndStream();
    // Read after the compression, so it is the number of bytes really written to the stream.
    length->SetLength(body.Size());
    EndObject(offset);
    // The length object directly follows the stream, so that the two form one block for
    // GetHintLength to measure.
    length->Write(nullptr, offset);
}

void CPDFHintTable::Write(KV::CFile*, int& offset)
{
    // The insertion may run only once; a second run would push another block into the file.
    KV_ASSERT(writtenBytes == 0);
    archive->Flush();
    CPDFData* root = GetRoot();
    // The page tree must be the root's second child. If it starts at 700 and takes 200 bytes, the
    // hint stream goes to 900.
    CPDFData* pages = root->GetFirstChild() != nullptr ? root->GetFirstChild()->GetNextSibling() : nullptr;
    KV_ASSERT(pages != nullptr && pages->GetKind() == PNK_Pages);
    int position = pages->GetStartOffset() + pages->GetWrittenBytes();
    KV::CFile& file = archive->GetFile();

    constexpr int ChunkSize = 1048576;
    std::vector<char> chunk;
    KV::CUnicodeString tailName;
    try {
        tailName = KV::TempFile::New(KV::CUnicodeString(u"tmp"), KV::CUnicodeString(u"tmp"));
        KV::CFile tail(tailName, KV::CFile::OM_ReadWrite | KV::CFile::OM_Create);
        // Saves everything behind the page tree.
        const std::int64_t tailLength = file.GetLength() - position;
        // One buffer serves both copies. It is never empty and never above 1 MiB; a tail of 2.5
        // MiB goes in three parts, the last half full.
        chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(tailLength, 1), ChunkSize)));
        file.Seek(position, KV::CFile::SO_Begin);
        for (std::int64_t left = tailLength; left > 0;) {
            const int part = static_cast<int>(std::min<std::int64_t>(left, ChunkSize));
            if (file.Read(chunk.data(), part) != part) {
                KV::ThrowFileException(KV::FE_EndOfFile, file.GetFileName());
            }
            tail.Write(chunk.data(), part);
            left -= part;
        }
        KV_ASSERT(tail.GetLength() == tailLength);

        // The hint stream goes where the tail began; the tail follows it.
        file.Seek(position, KV::CFile::SO_Begin);
        int hintEnd = position;
        // Writes over the bytes just saved, which is why the whole tail has to be in the temporary
        // file first. Start offsets recorded in the nodes behind this point are left as they are.
        writeObject(hintEnd);
        // The tail is written straight to the file, past the archive, so the archive's buffer has
        // to be out before it.
        archive->Flush();
        tail.Seek(0, KV::CFile::SO_Begin);
        for (std::int64_t left = tailLength; left > 0;) {
            const int part = static_cast<int>(std::min<std::int64_t>(left, ChunkSize));
            if (tail.Read(chunk.data(), part) != part) {
                KV::ThrowFileException(KV::FE_EndOfFile, tailName);
            }
            file.Write(chunk.data(), part);
            left -= part;
        }
        tail.Close();
        KV::TempFile::Delete(tailName);
        // Grows by the inserted bytes, while hintEnd followed the position inside the file. With a
        // block of 600 bytes at 900 the tail now starts at 1500, and the offset is 600 higher.
        offset += GetHintLength();
    } catch (...) {
        // The name is empty when making it was what failed. The tail object belongs to the try
        // block, so it is already destroyed when its file is deleted here.
        if (!tailName.IsEmpty()) {
            KV::TempFile::Delete(tailName);
        }
        throw;
    }
}
