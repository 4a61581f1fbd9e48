/*
 * Builds big-endian TrueType data in memory, with no state shared between the functions. The glyph
 * builders and format4 return byte vectors; cmapOf joins subtables behind their records, and
 * smallFont derives the offsets and metrics from the glyph list before makeSfnt lays out the file.
 * Data flows one way, from parts to whole, so an offset is fixed when its part is appended and
 * later changes to a part do not reach a finished font.
 */
#pragma once
// TrueType fonts made by hand for the tests of the TrueType reader and of the
// PDF font objects: a directory of the tables given, 'cmap' subtables, and a
// small font of the glyphs given (simple glyphs and composites of one part).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace TrueTypeTestFont {

// Overwrites two bytes, high byte first. It does not grow the vector: at() throws
// std::out_of_range when the field lies beyond the end, so the buffer must be sized beforehand.
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t value)
{
    b.at(at) = static_cast<std::uint8_t>(value >> 8);
    b.at(at + 1) = static_cast<std::uint8_t>(value);
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value)
{
    put16(b, at, static_cast<std::uint16_t>(value >> 16));
    put16(b, at + 2, static_cast<std::uint16_t>(value));
}

struct CTableBytes {
    std::string tag;
    std::vector<std::uint8_t> data;
};

// The directory follows the order given and is not sorted here, so callers pass the tags in
// ascending order if the reader needs that. The search fields and the table checksums stay zero.
inline std::vector<std::uint8_t> makeSfnt(const std::vector<CTableBytes>& tables)
{
    std::vector<std::uint8_t> file(12 + 16 * tables.size(), 0);
    put32(file, 0, 0x00010000);
    put16(file, 4, static_cast<std::uint16_t>(tables.size()));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const std::size_t entry = 12 + 16 * i;
        // Four bytes are copied whatever the length of the tag, so a tag has to be four characters
        // long.
        std::memcpy(file.data() + entry, tables[i].tag.data(), 4);
        // The data is appended right after this entry is filled in, so the current file size is
        // its offset. With one table of 3 bytes the entry is at 12 and the data at 28.
        put32(file, entry + 8, static_cast<std::uint32_t>(file.size()));
        put32(file, entry + 12, static_cast<std::uint32_t>(tables[i].data.size()));
        file.insert(file.end(), tables[i].data.begin(), tables[i].data.end());
        // Pads the next table to a multiple of four: a size of 31 becomes (31 + 3) & ~3 = 32. The
        // length in the directory remains the unpadded one.
        file.resize((file.size() + 3) & ~std::size_t{3}, 0);
    }
    return file;
}

inline std::vector<std::uint8_t> bytesOf(std::initializer_list<std::uint16_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        bytes.push_back(static_cast<std::uint8_t>(w));
    }
    return bytes;
}

// A format 4 subtable of segments {first, last, first glyph}.
inline std::vector<std::uint8_t> format4(const std::vector<std::array<std::uint16_t, 3>>& segments)
{
    std::vector<std::array<std::uint16_t, 3>> all = segments;
    // Format 4 ends with a segment for 0xFFFF. Its delta is 0 - 0xFFFF, which wraps to 1, so
    // 0xFFFF maps to glyph 0. The given segments must already ascend and not include that code.
    all.push_back({0xFFFF, 0xFFFF, 0});
    const std::uint16_t n = static_cast<std::uint16_t>(all.size());
    // The length is 14 header bytes, 2 of padding and four arrays of 2 * n bytes. One given
    // segment makes n = 2 and a length of 32. The search fields stay zero.
    std::vector<std::uint8_t> table = bytesOf({4, static_cast<std::uint16_t>(16 + 8 * n), 0, static_cast<std::uint16_t>(2 * n), 0, 0, 0});
    for (const auto& s : all) {
        const auto more = bytesOf({s[1]});
        table.insert(table.end(), more.begin(), more.end());
    }
    // The reserved word that format 4 has between the end codes and the start codes.
    table.push_back(0);
    table.push_back(0);
    for (const auto& s : all) {
        const auto more = bytesOf({s[0]});
        table.insert(table.end(), more.begin(), more.end());
    }
    for (const auto& s : all) {
        // The delta is taken modulo 65536. For {65, 90, 3} it is 3 - 65 = 0xFFC2, and 65 + 0xFFC2
        // wraps back to glyph 3.
        const auto more = bytesOf({static_cast<std::uint16_t>(s[2] - s[0])});
        table.insert(table.end(), more.begin(), more.end());
    }
    // Range offsets of zero make a reader take the glyph from the delta alone, so no glyph array
    // follows.
    table.resize(table.size() + 2 * n, 0);
    return table;
}

// A 'cmap' of records {platform, encoding} with their subtables.
inline std::vector<std::uint8_t> cmapOf(const std::vector<std::pair<std::array<std::uint16_t, 2>, std::vector<std::uint8_t>>>& records)
{
    std::vector<std::uint8_t> table = bytesOf({0, static_cast<std::uint16_t>(records.size())});
    // Offsets count from the start of the 'cmap': 4 header bytes and 8 for each record, so a lone
    // subtable starts at 12.
    std::size_t offset = 4 + 8 * records.size();
    for (const auto& [ids, subtable] : records) {
        const auto more = bytesOf({ids[0], ids[1], static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset)});
        table.insert(table.end(), more.begin(), more.end());
        offset += subtable.size();
    }
    // Must run in the same order as the loop above, which worked out the offsets from it.
    for (const auto& record : records) {
        table.insert(table.end(), record.second.begin(), record.second.end());
    }
    return table;
}

// A glyph with a header and no contours, and a composite of one component.
inline std::vector<std::uint8_t> simpleGlyph()
{
    return bytesOf({0, 0, 0, 100, 100});
}
inline std::vector<std::uint8_t> compositeGlyph(std::uint16_t component, std::int16_t contours = -1)
{
    // Flag 0x0002 says the arguments are x and y offsets. As the flag for word arguments is not
    // set, the last word holds both as single zero bytes. No flag announces a further component,
    // so the glyph ends here.
    return bytesOf({static_cast<std::uint16_t>(contours), 0, 0, 100, 100, 0x0002, component, 0});
}

// A TrueType font of the glyphs given (long 'loca'), with the 'cmap' and
// 'name' given and tables no embedding needs.
inline std::vector<std::uint8_t> smallFont(const std::vector<std::vector<std::uint8_t>>& glyphs, const std::vector<std::uint8_t>& cmap,
    const std::vector<std::uint8_t>& name = {})
{
    std::vector<std::uint8_t> head(54, 0);
    put32(head, 0, 0x00010000);
    // The magic number of 'head'. The fields after it are 1000 units per em at 18 and, at 50, the
    // long 'loca' format that the loop below writes.
    put32(head, 12, 0x5F0F3CF5);
    put16(head, 18, 1000);
    put16(head, 50, 1);
    const std::uint16_t n = static_cast<std::uint16_t>(glyphs.size());
    std::vector<std::uint8_t> glyf;
    std::vector<std::uint8_t> loca;
    std::vector<std::uint8_t> hmtx;
    for (const auto& glyph : glyphs) {
        // Taken before the glyph is appended, so it is the glyph's start. An empty glyph gets the
        // same offset as its successor, which is how 'loca' marks a glyph without outline.
        const auto at = bytesOf({static_cast<std::uint16_t>(glyf.size() >> 16), static_cast<std::uint16_t>(glyf.size())});
        loca.insert(loca.end(), at.begin(), at.end());
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        // 'hmtx' grows by 4 bytes a glyph, so the advance widths are 500, 504, 508 and so on, and
        // a test can tell the glyphs apart by width.
        const auto metric = bytesOf({static_cast<std::uint16_t>(500 + hmtx.size()), 0});
        hmtx.insert(hmtx.end(), metric.begin(), metric.end());
    }
    // 'loca' has one entry more than there are glyphs; without it the last glyph would have no
    // length.
    const auto end = bytesOf({static_cast<std::uint16_t>(glyf.size() >> 16), static_cast<std::uint16_t>(glyf.size())});
    loca.insert(loca.end(), end.begin(), end.end());
    std::vector<std::uint8_t> hhea(36, 0);
    // As many metrics as glyphs, so no glyph falls back on the last width.
    put16(hhea, 34, n);
    // Listed by ascending tag because makeSfnt does not sort; 'name' comes after 'maxp' and can
    // therefore be appended. The 3 bytes of the first table make the padding matter.
    std::vector<CTableBytes> tables = {
        {"AAAA", {1, 2, 3}},
        {"cmap", cmap},
        {"glyf", glyf},
        {"head", head},
        {"hhea", hhea},
        {"hmtx", hmtx},
        {"kern", {0, 0}},
        {"loca", loca},
        {"maxp", bytesOf({0, 0x5000, n})},
    };
    if (!name.empty()) {
        tables.push_back({"name", name});
    }
    return makeSfnt(tables);
}

} // namespace TrueTypeTestFont
