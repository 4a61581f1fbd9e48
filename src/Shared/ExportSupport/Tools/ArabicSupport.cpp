// Arabic contextual shaping of the text drawer's rows, over the tables that the
// build generates from Unicode's decompositions.
#include "ArabicSupport.h"

#include "kv/Errors.h"
#include "lang/Unicode.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The generated tables: ArabicLetterTable and, per position, the nodes and
// edges of its ligature trie.
#include "ArabicTables.inc"

} // namespace

bool IsArabicCharacter(char16_t ch)
{
    return (ch >= 0x0600 && ch <= 0x06FF) || (ch >= 0x0750 && ch <= 0x077F) || (ch >= 0xFB50 && ch <= 0xFDFF) ||
           (ch >= 0xFE70 && ch <= 0xFEFF);
}

// ----- Tables --------------------------------------------------------------------

char16_t CArabicLigatureTable::Find(const char16_t* text, int length) const
{
    int node = 0;
    for (int i = 0; i < length; ++i) {
        const CArabicTrieEdge* first = edges + nodes[node].FirstEdge;
        const CArabicTrieEdge* last = first + nodes[node].EdgeCount;
        const CArabicTrieEdge* edge = std::lower_bound(
            first, last, text[i], [](const CArabicTrieEdge& e, char16_t ch) { return e.Character < ch; });
        if (edge == last || edge->Character != text[i]) {
            return 0;
        }
        node = edge->Child;
    }
    return nodes[node].Result;
}

int CArabicLigatureTable::GetEntryCount() const
{
    return countLeaves(0);
}

int CArabicLigatureTable::countLeaves(int node) const
{
    if (nodes[node].Result != 0) {
        return 1;
    }
    int count = 0;
    for (int e = 0; e < nodes[node].EdgeCount; ++e) {
        count += countLeaves(edges[nodes[node].FirstEdge + e].Child);
    }
    return count;
}

namespace ArabicTables {

const CArabicLetterForms* GetLetters()
{
    return ArabicLetterTable;
}

int GetLetterCount()
{
    return static_cast<int>(std::size(ArabicLetterTable));
}

const CArabicLetterForms* FindLetter(char16_t ch)
{
    const CArabicLetterForms* end = std::end(ArabicLetterTable);
    const CArabicLetterForms* row = std::lower_bound(std::begin(ArabicLetterTable), end, ch,
        [](const CArabicLetterForms& r, char16_t c) { return r.Letter < c; });
    return row != end && row->Letter == ch ? row : nullptr;
}

const CArabicLigatureTable& GetLigatures(TArabicPosition position)
{
    static const CArabicLigatureTable tables[4] = {
        {IsolatedLigatureNodes, IsolatedLigatureEdges},
        {InitialLigatureNodes, InitialLigatureEdges},
        {MedialLigatureNodes, MedialLigatureEdges},
        {FinalLigatureNodes, FinalLigatureEdges},
    };
    KV_ASSERT(position >= AP_Isolated && position <= AP_Final);
    return tables[position];
}

bool JoinsToPreceding(char16_t ch)
{
    const CArabicLetterForms* row = FindLetter(ch);
    return row != nullptr && (row->Forms[AP_Medial] != 0 || row->Forms[AP_Final] != 0);
}

bool JoinsToFollowing(char16_t ch)
{
    const CArabicLetterForms* row = FindLetter(ch);
    return row != nullptr && (row->Forms[AP_Initial] != 0 || row->Forms[AP_Medial] != 0);
}

namespace {

using CFormLetters = std::vector<std::pair<char16_t, std::u16string>>;

void collectLigatures(const CArabicTrieNode* nodes, const CArabicTrieEdge* edges, int node, std::u16string& key,
    CFormLetters& out)
{
    if (nodes[node].Result != 0) {
        out.emplace_back(nodes[node].Result, key);
        return;
    }
    for (int e = 0; e < nodes[node].EdgeCount; ++e) {
        const CArabicTrieEdge& edge = edges[nodes[node].FirstEdge + e];
        key.push_back(edge.Character);
        collectLigatures(nodes, edges, edge.Child, key, out);
        key.pop_back();
    }
}

// Every form of the letter and ligature tables with what it stands for,
// sorted by form; made once.
const CFormLetters& formLetters()
{
    static const CFormLetters table = [] {
        CFormLetters out;
        for (const CArabicLetterForms& row : ArabicLetterTable) {
            for (char16_t form : row.Forms) {
                if (form != 0) {
                    out.emplace_back(form, std::u16string(1, row.Letter));
                }
            }
        }
        const std::pair<const CArabicTrieNode*, const CArabicTrieEdge*> tries[] = {
            {IsolatedLigatureNodes, IsolatedLigatureEdges},
            {InitialLigatureNodes, InitialLigatureEdges},
            {MedialLigatureNodes, MedialLigatureEdges},
            {FinalLigatureNodes, FinalLigatureEdges},
        };
        for (const auto& [nodes, edges] : tries) {
            std::u16string key;
            collectLigatures(nodes, edges, 0, key, out);
        }
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    }();
    return table;
}

} // namespace

KV::CUnicodeString LettersOf(char16_t form)
{
    const CFormLetters& table = formLetters();
    const auto found = std::lower_bound(
        table.begin(), table.end(), form, [](const auto& entry, char16_t c) { return entry.first < c; });
    if (found == table.end() || found->first != form) {
        return KV::CUnicodeString();
    }
    return KV::CUnicodeString(found->second.data(), static_cast<int>(found->second.size()));
}

} // namespace ArabicTables

// ----- Mirrored pairs ------------------------------------------------------------

namespace MirroredPairs {

namespace {

// The paired characters with a stand-in, the stand-in of each being U+FDD0
// plus its place: the brackets, quotation marks and comparison signs a text
// of any script may hold. Each one's mirror is in the table too.
constexpr char16_t FirstStandIn = 0xFDD0;
constexpr char16_t PairedCharacters[] = {
    u'(', u')', u'<', u'>', u'[', u']', u'{', u'}', u'\u00AB', u'\u00BB', u'\u2039', u'\u203A',
    u'\u2045', u'\u2046', u'\u207D', u'\u207E', u'\u208D', u'\u208E', u'\u2264', u'\u2265',
    u'\u2308', u'\u2309', u'\u230A', u'\u230B', u'\u27E8', u'\u27E9', u'\u3008', u'\u3009',
};
static_assert(std::size(PairedCharacters) <= 32, "the stand-ins are the 32 noncharacters U+FDD0..U+FDEF");

} // namespace

char16_t StandInOf(char16_t typed)
{
    const auto* found = std::find(std::begin(PairedCharacters), std::end(PairedCharacters), typed);
    return found == std::end(PairedCharacters)
        ? char16_t(0)
        : static_cast<char16_t>(FirstStandIn + (found - std::begin(PairedCharacters)));
}

char16_t TypedOf(char16_t ch)
{
    const int place = ch - FirstStandIn;
    return place >= 0 && place < static_cast<int>(std::size(PairedCharacters)) ? PairedCharacters[place] : char16_t(0);
}

char16_t DrawnOf(char16_t ch)
{
    const char16_t typed = TypedOf(ch);
    return typed != 0 ? Unicode::GetMirroredPair(typed) : ch;
}

} // namespace MirroredPairs

// ----- Shaper --------------------------------------------------------------------

CArabicShaper::CArabicShaper(CDrawRow* row) : row(row)
{
    KV_ASSERT(row != nullptr);
}

bool CArabicShaper::Shape()
{
    const KV::CUnicodeString& text = row->Text;
    const bool arabic = std::any_of(text.Ptr(), text.Ptr() + text.Length(), IsArabicCharacter);
    bool rightToLeft = false;
    for (const CDrawRun* run = row->Runs.GetFirst(); run != nullptr && !rightToLeft; run = run->GetNext()) {
        rightToLeft = run->RightToLeft;
    }
    // Every right-to-left run turns into the visual order the page view shows,
    // also in a row without Arabic: runs of other scripts (Hebrew) need no
    // shaping, but in logical order they would read backwards.
    if (!arabic && !rightToLeft) {
        return false;
    }
    row->Text.Empty();
    for (CDrawRun* run = row->Runs.GetFirst(); run != nullptr; run = run->GetNext()) {
        joining = false;
        if (arabic) {
            shapeRun(*run);
        }
        if (run->RightToLeft) {
            reverseRun(*run);
        }
        row->Text += run->Text;
    }
    return true;
}

// Clusters are shaped in logical order: a right-to-left run lists them in
// visual order, so it is walked backwards and its texts are put in front.
void CArabicShaper::shapeRun(CDrawRun& run)
{
    run.Text.Empty();
    if (run.RightToLeft) {
        for (CDrawCluster* cluster = run.Clusters.GetLast(); cluster != nullptr; cluster = cluster->GetPrev()) {
            shapeCluster(*cluster, cluster->GetPrev());
            run.Text = cluster->Text + run.Text;
        }
    } else {
        for (CDrawCluster* cluster = run.Clusters.GetFirst(); cluster != nullptr; cluster = cluster->GetNext()) {
            shapeCluster(*cluster, cluster->GetNext());
            run.Text += cluster->Text;
        }
    }
}

void CArabicShaper::shapeCluster(CDrawCluster& cluster, const CDrawCluster* neighbour)
{
    const bool joins = neighbourJoins(neighbour);
    const bool joinedLigature = applyLigature(cluster, joins);
    applyForm(cluster, joins);
    if (joinedLigature) {
        // An initial or medial ligature joins to the letter after it, though no
        // letter-table row says so: without this the next letter would take its
        // unjoined form and leave a gap in the word.
        joining = true;
    }
}

bool CArabicShaper::neighbourJoins(const CDrawCluster* neighbour)
{
    return neighbour != nullptr && !neighbour->Text.IsEmpty() && ArabicTables::JoinsToPreceding(neighbour->Text[0]);
}

// The whole cluster text is the key: a ligature replaces it only on an exact
// match. Answers whether the ligature found joins to the next cluster (it came
// from the initial or the medial table).
bool CArabicShaper::applyLigature(CDrawCluster& cluster, bool neighbourJoins) const
{
    const char16_t* key = cluster.Text.Ptr();
    const int length = cluster.Text.Length();
    if (neighbourJoins) {
        const char16_t ligature = ArabicTables::GetLigatures(joining ? AP_Medial : AP_Initial).Find(key, length);
        if (ligature != 0) {
            cluster.Text = KV::CUnicodeString(ligature, 1);
            return true;
        }
    }
    const char16_t ligature = ArabicTables::GetLigatures(joining ? AP_Final : AP_Isolated).Find(key, length);
    if (ligature != 0) {
        cluster.Text = KV::CUnicodeString(ligature, 1);
    }
    return false;
}

// The form of the cluster's first character. The joining flag for the next
// cluster is set before the lookup, whether or not the form exists.
void CArabicShaper::applyForm(CDrawCluster& cluster, bool neighbourJoins)
{
    if (cluster.Text.IsEmpty()) {
        // No character: nothing to replace, and nothing that joins on.
        joining = false;
        return;
    }
    const char16_t first = cluster.Text[0];
    TArabicPosition position;
    if (!neighbourJoins) {
        position = joining ? AP_Final : AP_Isolated;
        joining = false;
    } else {
        position = joining ? AP_Medial : AP_Initial;
        joining = ArabicTables::JoinsToFollowing(first);
    }
    const CArabicLetterForms* row = ArabicTables::FindLetter(first);
    const char16_t form = row != nullptr ? row->Forms[position] : 0;
    if (form == 0) {
        return;
    }
    if (position == AP_Isolated) {
        // An isolated letter stands alone: the cluster's marks go with it.
        cluster.Text = KV::CUnicodeString(form, 1);
    } else {
        cluster.Text.SetAt(0, form);
    }
}

// A right-to-left run drawn left to right: its clusters already stand in
// visual order, each cluster's characters are turned round, and every paired
// character takes its mirror ('(' for ')'), as the bidi algorithm draws
// paired characters at a right-to-left level, so that a bracket opens
// towards the text it encloses as the page view shows it. The mirror goes as
// the character's stand-in where it has one, so that its text stays the
// character typed.
void CArabicShaper::reverseRun(CDrawRun& run)
{
    run.Text.Empty();
    for (CDrawCluster* cluster = run.Clusters.GetFirst(); cluster != nullptr; cluster = cluster->GetNext()) {
        const int length = cluster->Text.Length();
        if (length > 0) {
            char16_t* characters = cluster->Text.GetBuffer(length);
            std::reverse(characters, characters + length);
            std::transform(characters, characters + length, characters, [](char16_t ch) {
                const char16_t standIn = Unicode::GetMirroredPair(ch) != ch ? MirroredPairs::StandInOf(ch) : 0;
                return standIn != 0 ? standIn : Unicode::GetMirroredPair(ch);
            });
            cluster->Text.ReleaseBuffer(length);
        }
        run.Text += cluster->Text;
    }
    run.RightToLeft = false;
}
