// The morphology component over Hunspell: the engine by name, dictionaries,
// word checks and alphabets, other encodings, and word machines run alone.
#include "morph/Morphology.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using KV::CUnicodeString;

// Tests that open this path need the en_US word list and its affix file installed there; without
// them OpenDictionary throws CFileException and those tests fail.
const char16_t* const EnglishDictionary = u"/usr/share/hunspell/en_US.dic";

// The least a word machine can be built on: word checks go straight to the dictionary, the options
// are 0, and the character set is public but stays empty in these tests.
class CPlainLanguage : public Morphology::IContextLanguage {
public:
    explicit CPlainLanguage(Morphology::IDictionary* dictionary) : dictionary(dictionary) {}
    Morphology::IDictionary* GetDictionary() const override { return dictionary.Ptr(); }
    const KV::CUnicodeSet& GetCharacters() const override { return characters; }
    bool CheckWord(const CUnicodeString& text) const override { return dictionary->CheckWord(text); }
    int GetOptions() const override { return 0; }

    KV::CUnicodeSet characters;

private:
    KV::CPtr<Morphology::IDictionary> dictionary;
};

class CListCollector : public Morphology::IStateCollector {
public:
    // States are kept in the order the machine reports them. The merge test relies on that order
    // when it picks states by index.
    void AddState(const KV::CPtr<Morphology::IMachineState>& state) override { states.push_back(state); }
    std::vector<KV::CPtr<Morphology::IMachineState>> states;
};

// Whether the machine, run alone, reads the whole text as one word.
bool readsWord(Morphology::IMachine& machine, std::u16string_view text)
{
    // A breadth-first run: `current` holds the states alive after the characters read so far,
    // beginning with one fresh state.
    std::vector<KV::CPtr<Morphology::IMachineState>> current{machine.CreateState(nullptr)};
    for (char16_t ch : text) {
        // Step takes a zero-terminated string of alternatives for one position, so a single
        // character is wrapped in a two-element array.
        const char16_t position[2] = {ch, 0};
        CListCollector next;
        for (const auto& state : current) {
            state->Step(position, 0, next);
        }
        // When no state survives a character, `current` becomes empty, the remaining rounds do
        // nothing and the answer is false.
        current.swap(next.states);
    }
    // One final state among the survivors is enough. For an empty text the loop above never runs,
    // so the fresh state itself is asked.
    for (const auto& state : current) {
        if (state->IsFinal()) {
            return true;
        }
    }
    return false;
}

class Morphology_ : public ::testing::Test {
protected:
    // The class has to be registered before SetUp asks for the engine by its name; once for the
    // whole suite is enough.
    static void SetUpTestSuite() { Morphology::RegisterEngineClass(); }
    void SetUp() override { engine = KV::CreateObject<Morphology::IEngine>(u"Morphology.Engine"); }

    // Wraps the dictionary in a plain language and builds a machine from it. `mode` is a
    // combination of WMM_ flags.
    KV::CPtr<Morphology::IMachine> wordMachine(Morphology::IDictionary* dictionary, int mode)
    {
        KV::CPtr<CPlainLanguage> language(new CPlainLanguage(dictionary));
        return engine->GetFactory()->CreateWordMachine(language.Ptr(), 0, mode);
    }

    KV::CPtr<Morphology::IEngine> engine;
};

TEST_F(Morphology_, TheEnglishDictionaryChecksWordsAndTheirForms)
{
    const KV::CPtr<Morphology::IDictionary> english = engine->OpenDictionary(EnglishDictionary);
    EXPECT_EQ(engine->OpenDictionary(EnglishDictionary), english); // read once
    for (const char16_t* word : {u"hello", u"Hello", u"walked", u"unhappy", u"children's"}) {
        EXPECT_TRUE(english->CheckWord(word)) << CUnicodeString(word).ToUtf8();
    }
    // A misspelling, the empty word, and a word whose first letter is Greek while the rest is
    // Latin.
    for (const char16_t* word : {u"helol", u"", u"\u03A9mega"}) {
        EXPECT_FALSE(english->CheckWord(word)) << CUnicodeString(word).ToUtf8();
    }
    // The constructor repeats the letter, giving a word one character over MaxWordLength, the
    // shortest that breaks the limit.
    EXPECT_FALSE(english->CheckWord(CUnicodeString(u'a', Morphology::MaxWordLength + 1)));

    const KV::CUnicodeSet& alphabet = english->GetAlphabet();
    // Samples both ends of each case range, the apostrophe that "children's" needs, and a digit.
    for (char16_t ch : std::u16string_view(u"azAZ'0")) {
        EXPECT_TRUE(alphabet.Has(ch)) << int(ch);
    }
    // The word machine test depends on this: there a step on # has to yield no state.
    EXPECT_FALSE(alphabet.Has(u'#'));
}

TEST_F(Morphology_, AMissingWordListOrAffixFileIsAFileError)
{
    EXPECT_THROW(engine->OpenDictionary(u"/nonexistent/en_US.dic"), KV::CFileException);
    QTemporaryDir folder;
    // Only the word list is written, with no alone.aff beside it, so what fails here is the affix
    // file and not the list.
    QFile list(folder.filePath(QStringLiteral("alone.dic")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // A Hunspell word list begins with its number of entries, here 1.
    list.write("1\nword\n");
    // QFile buffers what it writes; closing puts the content on disk before the dictionary opens
    // the same path.
    list.close();
    EXPECT_THROW(engine->OpenDictionary(CUnicodeString::FromQString(list.fileName()).Ptr()), KV::CFileException);
}

TEST_F(Morphology_, ADictionaryInAnEightBitEncodingReadsAndChecksInIt)
{
    QTemporaryDir folder;
    QFile affixes(folder.filePath(QStringLiteral("fr.aff")));
    ASSERT_TRUE(affixes.open(QIODevice::WriteOnly));
    // SET names the encoding. Suffix class S has one rule: strip nothing (0), add "s", after any
    // stem (the dot).
    affixes.write("SET ISO8859-1\nSFX S Y 1\nSFX S 0 s .\n");
    affixes.close();
    QFile words(folder.filePath(QStringLiteral("fr.dic")));
    ASSERT_TRUE(words.open(QIODevice::WriteOnly));
    // E9 and EF are the Latin-1 bytes of é and ï. A hex escape in C++ runs on over all hex digits
    // that follow; here / and v end it, but a letter from a to f after the escape would need the
    // literal split.
    words.write("2\ncaf\xE9/S\nna\xEFve\n");
    words.close();

    const KV::CPtr<Morphology::IDictionary> french =
        engine->OpenDictionary(CUnicodeString::FromQString(words.fileName()).Ptr());
    EXPECT_TRUE(french->CheckWord(u"caf\u00E9"));
    EXPECT_TRUE(french->CheckWord(u"caf\u00E9s"));
    EXPECT_TRUE(french->CheckWord(u"na\u00EFve"));
    // This entry has no /S flag, so the suffix rule does not reach it.
    EXPECT_FALSE(french->CheckWord(u"na\u00EFves"));
    EXPECT_FALSE(french->CheckWord(u"caf\u03A9")); // no Latin-1 code
    // The nine letters found in café, naïve and the suffix s, in both cases: 18 characters. The
    // digit of the count line is not among them.
    EXPECT_EQ(french->GetAlphabet(), KV::CUnicodeSet(u"acefnsvACEFNSV\u00E9\u00EF\u00C9\u00CF"));
}

TEST_F(Morphology_, AWordMachineReadsOneWordOfItsLanguage)
{
    const KV::CPtr<Morphology::IDictionary> english = engine->OpenDictionary(EnglishDictionary);
    const KV::CPtr<Morphology::IMachine> machine = wordMachine(english.Ptr(), Morphology::WMM_Words);
    EXPECT_TRUE(machine->IsPlain());
    EXPECT_TRUE(readsWord(*machine, u"walked"));
    EXPECT_FALSE(readsWord(*machine, u"walke"));
    EXPECT_FALSE(readsWord(*machine, u""));
    EXPECT_FALSE(readsWord(*machine, u"h\uFFFDllo"));

    // The alphabet of its script position only.
    Morphology::TAlphabets alphabets;
    // Slot 1 is filled beforehand, so finding it empty after the call shows that GetAlphabet
    // clears the other slots as well as setting its own.
    alphabets[1].Include(u'x');
    machine->GetAlphabet(alphabets);
    EXPECT_EQ(alphabets[0], english->GetAlphabet());
    EXPECT_TRUE(alphabets[1].IsEmpty() && alphabets[2].IsEmpty());

    // A character outside the alphabet ends the state.
    CListCollector next;
    machine->CreateState(nullptr)->Step(u"#", 0, next);
    EXPECT_TRUE(next.states.empty());
}

TEST_F(Morphology_, TheUnknownSymbolStandsForAnyLetterUpToTwiceAWord)
{
    const KV::CPtr<Morphology::IDictionary> english = engine->OpenDictionary(EnglishDictionary);
    const KV::CPtr<Morphology::IMachine> machine =
        wordMachine(english.Ptr(), Morphology::WMM_Words | Morphology::WMM_UnknownSymbol);
    EXPECT_TRUE(readsWord(*machine, u"h\uFFFDllo"));
    EXPECT_TRUE(readsWord(*machine, u"\uFFFDell\uFFFD"));
    // The three marks would also fit "hello", so it is the limit of two that refuses this text,
    // not the dictionary.
    EXPECT_FALSE(readsWord(*machine, u"\uFFFD\uFFFDl\uFFFDo"));
    // One mark is within the limit, but no letter in its place makes a word.
    EXPECT_FALSE(readsWord(*machine, u"qq\uFFFDqq"));
}

TEST_F(Morphology_, WordStatesMergeWhenTheyHaveReadTheSameText)
{
    const KV::CPtr<Morphology::IDictionary> english = engine->OpenDictionary(EnglishDictionary);
    const KV::CPtr<Morphology::IMachine> machine = wordMachine(english.Ptr(), Morphology::WMM_Words);
    CListCollector next;
    // One step with three alternatives for the same position gives three states, which have read
    // "a", "a" and "b".
    machine->CreateState(nullptr)->Step(u"aab", 0, next);
    ASSERT_EQ(next.states.size(), 3U);
    CUnicodeString word;
    next.states[2]->GetWord(word);
    EXPECT_EQ(word, CUnicodeString(u"b"));
    // States 0 and 1 both hold "a", so they compare equal and one can absorb the other.
    EXPECT_EQ(next.states[0]->Compare(next.states[1].Ptr()), 0);
    EXPECT_TRUE(next.states[0]->TryMerge(next.states[1].Ptr()));
    EXPECT_FALSE(next.states[0]->TryMerge(next.states[2].Ptr()));
    // "a" sorts before "b". The merge refused just above has left state 0 comparable as before.
    EXPECT_EQ(next.states[0]->Compare(next.states[2].Ptr()), -1);
}

} // namespace
