#pragma once
// CFF programs made by hand for the tests of the CFF reader and of the PDF
// font objects (and of the CFF fuzzer): a header, one name, a Top DICT of
// fixed size (with ROS for a CID-keyed program), strings, an encoding, a
// charset, global subroutines and a charstring for every glyph (endchar
// alone by default); the Private DICT, the FDArray and the FDSelect follow
// the rest of it where a helper puts them.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>


using CffBytes = std::vector<unsigned char>;

inline CffBytes cffIndex(const std::vector<CffBytes>& items)
{
    CffBytes out;
    out.push_back(static_cast<unsigned char>(items.size() >> 8));
    out.push_back(static_cast<unsigned char>(items.size()));
    if (items.empty()) {
        return out;
    }
    out.push_back(2); // offSize
    int offset = 1;
    const auto put = [&](int value) {
        out.push_back(static_cast<unsigned char>(value >> 8));
        out.push_back(static_cast<unsigned char>(value));
    };
    put(offset);
    for (const CffBytes& item : items) {
        offset += static_cast<int>(item.size());
        put(offset);
    }
    for (const CffBytes& item : items) {
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

inline CffBytes cffText(const std::string& text)
{
    return CffBytes(text.begin(), text.end());
}

// A 29 operand: four bytes of integer.
inline void cffInt(CffBytes& dict, int value)
{
    dict.push_back(29);
    for (int shift = 24; shift >= 0; shift -= 8) {
        dict.push_back(static_cast<unsigned char>(value >> shift));
    }
}

struct CCffProgram {
    std::vector<std::string> names = {"TestFont"};
    std::vector<std::string> strings;
    CffBytes extraDict;      // Top DICT entries before the offsets
    bool ros = false;
    CffBytes encoding;       // empty: encoding offset 0
    int encodingOffset = -1; // a predefined encoding instead
    CffBytes charset;        // empty: charset offset charsetOffset
    int charsetOffset = 0;   // 0 (ISOAdobe): no charset operator
    int glyphs = 4;
    std::vector<CffBytes> globalSubrItems; // the Global Subr INDEX
    CffBytes charString = {14};            // every glyph's charstring
    std::vector<CffBytes> charStrings;     // each glyph's, instead, when given

    CffBytes Build() const
    {
        // The Top DICT has a fixed size (five-byte operands), so the offsets
        // can be computed before it is built.
        const auto dictWith = [&](int encodingAt, int charsetAt, int charStringsAt) {
            CffBytes dict = extraDict;
            if (ros) {
                for (const int value : {391, 392, 4}) {
                    cffInt(dict, value);
                }
                dict.push_back(12);
                dict.push_back(30);
            }
            if (!charset.empty() || charsetOffset != 0) {
                cffInt(dict, charsetAt);
                dict.push_back(15);
            }
            cffInt(dict, encodingAt);
            dict.push_back(16);
            cffInt(dict, charStringsAt);
            dict.push_back(17);
            return dict;
        };
        std::vector<CffBytes> nameItems;
        for (const std::string& n : names) {
            nameItems.push_back(cffText(n));
        }
        std::vector<CffBytes> stringItems;
        for (const std::string& s : strings) {
            stringItems.push_back(cffText(s));
        }
        CffBytes head = {1, 0, 4, 2};
        const CffBytes nameIndex = cffIndex(nameItems);
        const CffBytes stringIndex = cffIndex(stringItems);
        const CffBytes globalSubrs = cffIndex(globalSubrItems);
        const std::size_t dictSize = cffIndex({dictWith(0, 0, 0)}).size();
        const int tables = static_cast<int>(head.size() + nameIndex.size() + dictSize + stringIndex.size() + globalSubrs.size());
        const int encodingAt = encoding.empty() ? (encodingOffset < 0 ? 0 : encodingOffset) : tables;
        const int charsetAt = charset.empty() ? charsetOffset : tables + static_cast<int>(encoding.size());
        const int charStringsAt = tables + static_cast<int>(encoding.size() + charset.size());
        CffBytes out = head;
        out.insert(out.end(), nameIndex.begin(), nameIndex.end());
        const CffBytes dictIndex = cffIndex({dictWith(encodingAt, charsetAt, charStringsAt)});
        out.insert(out.end(), dictIndex.begin(), dictIndex.end());
        out.insert(out.end(), stringIndex.begin(), stringIndex.end());
        out.insert(out.end(), globalSubrs.begin(), globalSubrs.end());
        out.insert(out.end(), encoding.begin(), encoding.end());
        out.insert(out.end(), charset.begin(), charset.end());
        const CffBytes charStringIndex = cffIndex(
            charStrings.empty() ? std::vector<CffBytes>(static_cast<std::size_t>(glyphs), charString) : charStrings);
        out.insert(out.end(), charStringIndex.begin(), charStringIndex.end());
        out.push_back(0); // something follows, as the Private DICT would
        return out;
    }
};

inline CffBytes joined(std::initializer_list<CffBytes> parts)
{
    CffBytes out;
    for (const CffBytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline CffBytes intOperand(int value)
{
    CffBytes out;
    cffInt(out, value);
    return out;
}

// The program with a Private DICT of the entries given placed after the rest
// of it, and the bytes given after the DICT.
inline CffBytes withPrivate(CCffProgram program, const CffBytes& entries, const CffBytes& after = {})
{
    const auto privateEntry = [&](int at) {
        return joined({intOperand(static_cast<int>(entries.size())), intOperand(at), {18}});
    };
    program.extraDict = privateEntry(0);
    program.extraDict = privateEntry(static_cast<int>(program.Build().size()));
    return joined({program.Build(), entries, after});
}

// Programs damaged where CFF readers have been known to disagree, each of
// which every reader refuses.
inline std::vector<std::pair<std::string, CffBytes>> DamagedCffPrograms()
{
    std::vector<std::pair<std::string, CffBytes>> out;
    for (const unsigned char first : {0, 2}) {
        CffBytes firstOffset = CCffProgram().Build();
        // The Name INDEX at 4: count, offSize 2, then its first offset.
        firstOffset[7] = 0;
        firstOffset[8] = first;
        out.emplace_back("an INDEX whose first offset is " + std::to_string(first), firstOffset);
    }
    CCffProgram longRange;
    longRange.encoding = {0, 1, 65};
    longRange.charset = {1, 0, 34, 9}; // ten glyphs named for three
    out.emplace_back("a charset range past the last glyph", longRange.Build());
    CCffProgram reserved;
    reserved.extraDict = {22};
    out.emplace_back("a reserved byte in the Top DICT", reserved.Build());
    return out;
}
