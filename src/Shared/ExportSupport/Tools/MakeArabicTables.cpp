// A build tool: writes the letter and ligature tables of the Arabic shaper
// (ArabicSupport.cpp) from ICU's decomposition data, so that the tables follow
// the Unicode data rather than a hand-typed copy of it.
//
// Every presentation form of U+FB50..U+FDFF and U+FE70..U+FEFF whose
// compatibility decomposition carries a positional tag (isolated, initial,
// medial, final) is one entry: a form of one Arabic letter of U+0600..U+06FF
// goes into the letter table, a form of a longer sequence into the ligature
// table of its position. The exclusions below keep out forms that the shaper
// must not produce (mostly second forms of a sequence that already has one).
// The tool stops with a message and a nonzero status when the data would give
// a letter two forms of one position, two ligatures one key, or a key that is
// the beginning of another: the shaper's lookups could not tell them apart.
//
// Usage: MakeArabicTables <output file>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

enum { Isolated = 0, Initial = 1, Medial = 2, Final = 3, PositionCount = 4 };
const char* const positionNames[PositionCount] = {"Isolated", "Initial", "Medial", "Final"};

bool excluded(int position, char32_t form, std::size_t keyLength)
{
    static const std::set<char32_t> isolated = {0xFBF9, 0xFC5E, 0xFC5F, 0xFC60, 0xFC61, 0xFC62, 0xFC63, 0xFDF2, 0xFDF3,
        0xFDF4, 0xFDFA, 0xFDFC};
    static const std::set<char32_t> medial = {0xFCF2, 0xFCF3, 0xFCF4};
    static const std::set<char32_t> final = {0xFBFA, 0xFD67, 0xFD69, 0xFD6A, 0xFD6C, 0xFD87, 0xFD9A, 0xFD9B, 0xFD9C,
        0xFDA3, 0xFDA4, 0xFDAA, 0xFDAD, 0xFDB0, 0xFDB1, 0xFDB7, 0xFDBB};
    switch (position) {
    case Isolated: return isolated.count(form) != 0;
    case Initial: return keyLength >= 3 || form == 0xFBFB;
    case Medial: return medial.count(form) != 0;
    default: return final.count(form) != 0;
    }
}

int positionOf(char32_t c)
{
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE)) {
    case U_DT_ISOLATED: return Isolated;
    case U_DT_INITIAL: return Initial;
    case U_DT_MEDIAL: return Medial;
    case U_DT_FINAL: return Final;
    default: return -1;
    }
}

struct CTables {
    std::map<char16_t, std::array<char16_t, PositionCount>> letters;
    std::map<std::u16string, char16_t> ligatures[PositionCount];
};

[[noreturn]] void fail(const char* what, char32_t form)
{
    std::fprintf(stderr, "MakeArabicTables: %s (U+%04X)\n", what, static_cast<unsigned>(form));
    std::exit(1);
}

void addForm(CTables& tables, int position, char16_t form, const std::u16string& key)
{
    const bool letter = key.size() == 1 && key[0] >= 0x0600 && key[0] <= 0x06FF;
    if (letter) {
        // Alef maksura keeps only its isolated and final forms: its initial and
        // medial forms are those of other languages' letters.
        if (key[0] == 0x0649 && (position == Initial || position == Medial)) {
            return;
        }
        auto& forms = tables.letters[key[0]];
        if (forms[position] != 0) {
            fail("a letter with two forms of one position", form);
        }
        forms[position] = form;
        return;
    }
    if (excluded(position, form, key.size())) {
        return;
    }
    if (!tables.ligatures[position].emplace(key, form).second) {
        fail("two ligatures with one key", form);
    }
}

CTables readTables()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) {
        fail("ICU has no compatibility decompositions", 0);
    }
    CTables tables;
    for (char32_t c = 0xFB50; c <= 0xFEFF; ++c) {
        if (c > 0xFDFF && c < 0xFE70) {
            continue;
        }
        const int position = positionOf(c);
        icu::UnicodeString raw;
        if (position < 0 || !nfkc->getRawDecomposition(static_cast<UChar32>(c), raw)) {
            continue;
        }
        addForm(tables, position, static_cast<char16_t>(c),
            std::u16string(reinterpret_cast<const char16_t*>(raw.getBuffer()), static_cast<std::size_t>(raw.length())));
    }
    return tables;
}

// A trie in two flat arrays: node n holds its result (0 for an inner node) and
// the range of its edges, which are sorted by character.
struct CFlatTrie {
    struct CNode {
        char16_t result = 0;
        int firstEdge = 0;
        int edgeCount = 0;
    };
    std::vector<CNode> nodes;
    std::vector<std::pair<char16_t, int>> edges;
};

// Appends the node for the keys of [begin, end) that share their first depth
// characters, its edges in one block and then its children; returns its index.
int buildNode(CFlatTrie& trie, std::map<std::u16string, char16_t>::const_iterator begin,
    std::map<std::u16string, char16_t>::const_iterator end, std::size_t depth)
{
    const int index = static_cast<int>(trie.nodes.size());
    trie.nodes.emplace_back();
    if (begin->first.size() == depth) {
        if (std::next(begin) != end) {
            fail("a ligature key that begins another", begin->second);
        }
        trie.nodes[index].result = begin->second;
        return index;
    }
    std::vector<std::pair<decltype(begin), decltype(begin)>> groups;
    for (auto first = begin; first != end;) {
        auto last = first;
        while (last != end && last->first[depth] == first->first[depth]) {
            ++last;
        }
        groups.emplace_back(first, last);
        first = last;
    }
    const int firstEdge = static_cast<int>(trie.edges.size());
    trie.nodes[index].firstEdge = firstEdge;
    trie.nodes[index].edgeCount = static_cast<int>(groups.size());
    trie.edges.resize(trie.edges.size() + groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const char16_t ch = groups[g].first->first[depth];
        const int child = buildNode(trie, groups[g].first, groups[g].second, depth + 1);
        trie.edges[static_cast<std::size_t>(firstEdge) + g] = {ch, child};
    }
    return index;
}

void writeHex(std::ofstream& out, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    out << text;
}

void writeLetters(std::ofstream& out, const CTables& tables)
{
    out << "const CArabicLetterForms ArabicLetterTable[" << tables.letters.size() << "] = {\n";
    for (const auto& [letter, forms] : tables.letters) {
        out << "    {";
        writeHex(out, letter);
        out << ", {";
        for (int p : {Isolated, Initial, Medial, Final}) {
            if (p != Isolated) {
                out << ", ";
            }
            writeHex(out, forms[p]);
        }
        out << "}},\n";
    }
    out << "};\n\n";
}

void writeTrie(std::ofstream& out, const char* name, const std::map<std::u16string, char16_t>& keys)
{
    CFlatTrie trie;
    if (!keys.empty()) {
        buildNode(trie, keys.begin(), keys.end(), 0);
    }
    out << "const CArabicTrieNode " << name << "Nodes[" << trie.nodes.size() << "] = {\n";
    for (const CFlatTrie::CNode& node : trie.nodes) {
        out << "    {";
        writeHex(out, node.result);
        out << ", " << node.firstEdge << ", " << node.edgeCount << "},\n";
    }
    out << "};\n";
    out << "const CArabicTrieEdge " << name << "Edges[" << (trie.edges.empty() ? 1 : trie.edges.size()) << "] = {\n";
    for (const auto& [ch, child] : trie.edges) {
        out << "    {";
        writeHex(out, ch);
        out << ", " << child << "},\n";
    }
    out << "};\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeArabicTables <output file>\n");
        return 2;
    }
    const CTables tables = readTables();
    std::ofstream out(argv[1], std::ios::trunc);
    out << "// Written at build time by MakeArabicTables from the character data of ICU " U_ICU_VERSION
           " (Unicode " U_UNICODE_VERSION "); not to be edited.\n\n";
    writeLetters(out, tables);
    for (int p = 0; p < PositionCount; ++p) {
        writeTrie(out, (std::string(positionNames[p]) + "Ligature").c_str(), tables.ligatures[p]);
    }
    out.close();
    if (!out) {
        std::fprintf(stderr, "MakeArabicTables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
