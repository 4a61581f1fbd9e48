// Dictionary references over the real English Hunspell dictionary: the
// pattern's alphabet, and machines that read words of it between other terms.
#include "RegExpTestTools.h"

#include "Shared/RegExp/RegExpSpellMachine.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

using KV::CUnicodeString;
using RegExpTest::Accepts;

// Resolves every dictionary name to the installed English dictionary.
class CEnglishCallback : public IRegExpCompilerCallback {
public:
    void ReportCompilationError(int, const CUnicodeString&) override {}
    CUnicodeString ResolveDictionary(const CUnicodeString&, int, int) override
    {
        return u"/usr/share/hunspell/en_US.dic";
    }
};

class RegExpSpellMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Morphology::RegisterEngineClass(); }

    // Parses and compiles a pattern over the alphabet it collects.
    KV::CPtr<IMachine> compile(const char16_t* pattern, bool admitUnknown = false)
    {
        root = RegExpTest::ParseQuorix(pattern, &callback);
        auto alphabets = RegExpTest::CollectedAlphabets(*root);
        if (admitUnknown) {
            (*alphabets)[RSP_Normal].Include(u'\uFFFD');
        }
        return RegExpTest::Compile(*root, alphabets.get(), admitUnknown);
    }

    CEnglishCallback callback;
    std::unique_ptr<CRegExpTerm> root;
};

TEST_F(RegExpSpellMachine, APatternReadsWordsOfTheDictionaryBetweenItsOtherTerms)
{
    const KV::CPtr<IMachine> machine = compile(u"@\"en\" \" \" @\"en\" \".\"{0-1}");
    EXPECT_EQ(root->GetFirstChild()->Dump(), CUnicodeString(u"(dic /usr/share/hunspell/en_US.dic)"));
    EXPECT_FALSE(machine->IsPlain());
    struct Case {
        const char16_t* text;
        bool matches;
    } cases[] = {
        {u"hello world", true},
        {u"walked home.", true},
        {u"Unhappy children's", true},
        {u"hello wrold", false},
        {u"hello", false},
        {u"hello  world", false},
        {u"hello world..", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Accepts(*machine, c.text), c.matches) << CUnicodeString(c.text).ToUtf8();
    }
}

TEST_F(RegExpSpellMachine, RepeatedWordsAndTheUnknownSymbol)
{
    const KV::CPtr<IMachine> words = compile(u"@\"en\" (\" \" @\"en\"){0-}");
    EXPECT_TRUE(Accepts(*words, u"the quick brown fox"));
    EXPECT_FALSE(Accepts(*words, u"the quikc brown fox"));
    EXPECT_FALSE(Accepts(*words, u"h\uFFFDllo"));

    const KV::CPtr<IMachine> admitting = compile(u"@\"en\" (\" \" @\"en\"){0-}", true);
    EXPECT_TRUE(Accepts(*admitting, u"h\uFFFDllo w\uFFFDrld"));
    EXPECT_FALSE(Accepts(*admitting, u"h\uFFFDllo wrold"));
    // Every set admits the unknown symbol too, the blank between words as well.
    EXPECT_TRUE(Accepts(*admitting, u"hello\uFFFDworld"));
}

TEST_F(RegExpSpellMachine, TheDictionaryAlphabetJoinsThePatternAlphabet)
{
    root = RegExpTest::ParseQuorix(u"N @_@\"en\"", &callback);
    const auto alphabets = RegExpTest::CollectedAlphabets(*root);
    EXPECT_TRUE((*alphabets)[RSP_Normal] == KV::CUnicodeSet(u"0123456789"));
    EXPECT_TRUE((*alphabets)[RSP_Sub].Has(u'q'));
    EXPECT_TRUE((*alphabets)[RSP_Sub].Has(u'Q'));
    EXPECT_FALSE((*alphabets)[RSP_Sub].Has(u'#'));
}

// Resolves names as the program's pattern rule does: to the installed
// dictionary of that name.
class CInstalledCallback : public IRegExpCompilerCallback {
public:
    void ReportCompilationError(int, const CUnicodeString&) override {}
    CUnicodeString ResolveDictionary(const CUnicodeString& name, int, int) override
    {
        return FindRegExpDictionary(name);
    }
};

// The identifier and first parameter of the check error f raises; an internal
// error or none fails the test.
template <class F>
std::pair<std::string, std::string> spellCheckErrorOf(F&& f)
{
    try {
        f();
    } catch (const KV::CCheckException& error) {
        return {error.Error().Identifier(), error.Param(0).ToUtf8()};
    } catch (const KV::CException& error) {
        ADD_FAILURE() << "not a check error: " << error.what();
        return {};
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST_F(RegExpSpellMachine, AnInstalledDictionaryCompilesByNameAndAnUnknownOneIsACheckedError)
{
    CInstalledCallback installed;
    root = RegExpTest::ParseQuorix(u"@\"en_US\" \" \" N{2}", &installed);
    const KV::CPtr<IMachine> machine = RegExpTest::Compile(*root);
    EXPECT_TRUE(Accepts(*machine, u"hello 42"));
    EXPECT_FALSE(Accepts(*machine, u"hlelo 42"));

    // A name no dictionary has, and one that would leave the dictionary folder.
    for (const char16_t* name : {u"xx_XX", u"../hunspell/en_US", u""}) {
        const std::string quoted = CUnicodeString(name).ToUtf8();
        EXPECT_EQ(spellCheckErrorOf([&] { RegExpTest::ParseQuorix(u"@\"" + CUnicodeString(name) + u"\"", &installed); }),
            std::make_pair(std::string("ERR_REGEXP_UNKNOWN_DICTIONARY"), quoted));
    }
    // A path where no dictionary is (a resolver that answers nothing, or a
    // file that went away) fails when the machine is made, naming the path.
    for (const char16_t* path : {u"", u"/nonexistent/en_US.dic"}) {
        CDictionaryRegExpTerm term{CUnicodeString(path)};
        EXPECT_EQ(spellCheckErrorOf([&] { RegExpTest::Compile(term); }),
            std::make_pair(std::string("ERR_REGEXP_UNKNOWN_DICTIONARY"), CUnicodeString(path).ToUtf8()));
    }
}

} // namespace
