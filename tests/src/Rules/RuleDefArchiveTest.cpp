// Archives of rule definitions: the byte form of a definition, round trips of
// every class, the rule-definition block of the form file and the list's own
// object archive, and damaged input refused with ERR_BAD_ARCHIVE leaving the
// target as it was.
#include "RulesTestTools.h"

namespace rulestest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes rule definitions to bytes and reads them back, one at a time, as the form file's block
// and as the list's own archive. FillSample gives a list with every class in it, and Describe
// turns a list into text so that two lists, or one list before and after a load, can be compared
// at once. The free function BasePart builds the expected bytes by hand, which pins the stored
// layout and lets tests damage one chosen byte. LoadBlock returns the error's text, empty when the
// load succeeds.
struct RuleDefArchive : RulesFixture {
    // A form list with one definition of each class, every part set.
    void FillSample(CRuleDefs& list)
    {
        // The order matters to other tests: the block is expected to begin with DateSpanRule, and
        // index 3 to be the SpanRule definition.
        auto* dates = KV::CheckCast<CDateSpanRuleDef>(list.Add(Class(u"DateSpanRule"), u"Dates"));
        dates->Items().InsertAt(0, CDateSpan(CRuleDate(1, 2, 2010), CRuleDate()));
        // Set against the enabled state the other definitions keep, so that a flag lost on the way
        // shows in Describe.
        dates->SetEnabled(false);
        auto* choices = KV::CheckCast<CListRuleDef>(list.Add(Class(u"ListRule"), u"Choices"));
        choices->Items().InsertAt(0, u"yes");
        choices->Items().InsertAt(1, u"no");
        choices->SetTextEntry(true);
        auto* patterns = KV::CheckCast<CPatternRuleDef>(list.Add(Class(u"RegExpRule"), u"Patterns"));
        patterns->Items().InsertAt(0, u"N{3}");
        patterns->SetErrorMessage(u"Three digits");
        auto* amounts = KV::CheckCast<CSpanRuleDef>(list.Add(Class(u"SpanRule"), u"Amounts"));
        amounts->Items().InsertAt(0, CSpan(0.5, 10.0));
    }

    // Everything a definition stores, as text, for comparing two lists.
    static std::string Describe(const CRuleDefs& list)
    {
        std::string text;
        for (int i = 0; i < list.GetCount(); ++i) {
            CRuleDef* definition = list.GetDefAt(i);
            text += definition->GetClassName().ToUtf8() + ":" + definition->GetName().ToUtf8() + ":" +
                    (definition->IsEnabled() ? "on" : "off") + ":" + definition->GetErrorMessage().ToUtf8() + ":";
            // The class decides which items are added. A class with no branch here would be
            // compared by its common parts only, so a new one needs its own.
            if (auto* dates = dynamic_cast<CDateSpanRuleDef*>(definition)) {
                for (const CDateSpan& span : dates->Items()) {
                    text += span.GetDescription().ToUtf8() + ";";
                }
            } else if (auto* amounts = dynamic_cast<CSpanRuleDef*>(definition)) {
                for (const CSpan& span : amounts->Items()) {
                    text += span.GetDescription().ToUtf8() + ";";
                }
            } else if (auto* choices = dynamic_cast<CListRuleDef*>(definition)) {
                for (const KV::CUnicodeString& item : choices->Items()) {
                    text += item.ToUtf8() + ";";
                }
                // The text-entry flag belongs to list definitions alone.
                text += choices->IsTextEntry() ? "typed" : "closed";
            } else if (auto* patterns = dynamic_cast<CPatternRuleDef*>(definition)) {
                for (const KV::CUnicodeString& pattern : patterns->Items()) {
                    text += pattern.ToUtf8() + ";";
                }
            }
            text += "|";
        }
        return text;
    }

    Bytes StoreBlock(CRuleDefs* list)
    {
        // An error while storing passes through to the caller, whereas LoadBlock catches it.
        return testbytes::StoreBytes([&](KV::CArchive& archive) { SerializeFormFileRuleDefs(archive, list); });
    }
    std::string LoadBlock(const Bytes& bytes, CRuleDefs* list)
    {
        return ErrorOf([&] {
            testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { SerializeFormFileRuleDefs(archive, list); });
        });
    }
};

// The base part of a definition: version 0, the node part (version 1, tag 0),
// name, class name, enabled byte, error message.
Bytes BasePart(const std::string& name, const std::string& className, bool enabled, const std::string& message)
{
    // The order of these appends is the stored order; changing it changes what every byte test
    // here expects.
    Bytes bytes = Int32(0);
    Append(bytes, Int32(1));
    bytes.push_back(0);
    Append(bytes, AsciiString(name));
    Append(bytes, AsciiString(className));
    bytes.push_back(enabled ? 1 : 0);
    Append(bytes, AsciiString(message));
    return bytes;
}

TEST_F(RuleDefArchive, AListDefinitionStoresItsItemsAndFlagBeforeTheBasePart)
{
    auto* choices = Add<CListRuleDef>(u"ListRule", u"Yes");
    choices->Items().InsertAt(0, u"a");
    choices->SetTextEntry(true);
    choices->SetErrorMessage(u"m");
    // Version 0, a count of 1, the item "a", then the text-entry byte 1; the base part follows.
    Bytes expected = Int32(0);
    Append(expected, Int32(1));
    Append(expected, AsciiString("a"));
    expected.push_back(1);
    Append(expected, BasePart("Yes", "ListRule", true, "m"));
    EXPECT_EQ(StoreBytes(*choices), expected);
}

TEST_F(RuleDefArchive, EmptyDefinitionsStoreACountOfZero)
{
    // ListRule is left out because its text-entry byte would stand between the count and the base
    // part.
    for (const char16_t* className : {u"DateSpanRule", u"RegExpRule", u"SpanRule"}) {
        CRuleDef* definition = form->definitions->Add(Class(className), u"");
        SCOPED_TRACE(definition->GetName().ToUtf8());
        Bytes expected = Int32(0);
        Append(expected, Int32(0));
        // The name is read from the definition, since it was added without one of the test's
        // choosing.
        Append(expected,
            BasePart(definition->GetName().ToUtf8(), KV::CUnicodeString(className).ToUtf8(), true, ""));
        EXPECT_EQ(StoreBytes(*definition), expected);
    }
}

TEST_F(RuleDefArchive, CopiesOfEveryClassKeepEveryPartWithoutUndoEvents)
{
    FillSample(*form->definitions);
    CTestForm other;
    for (int i = 0; i < form->definitions->GetCount(); ++i) {
        CRuleDef* source = form->definitions->GetDefAt(i);
        // A definition of the same class in another form takes the copy.
        CRuleDef* target = other.definitions->Add(source->IsClassAvailable(), u"");
        // Forgets the adding of the target, so that anything undoable afterwards could come only
        // from the copy.
        other.stack->Clear();
        KV::CopyObject(*source, *target);
        EXPECT_FALSE(other.stack->CanUndo());
    }
    // Describe includes the names, so the copy must also bring the name over the one the target
    // was given.
    EXPECT_EQ(Describe(*other.definitions), Describe(*form->definitions));
}

TEST_F(RuleDefArchive, DamagedItemsAreRefusedAndLeaveTheDefinitionAsItWas)
{
    auto* choices = Add<CListRuleDef>(u"ListRule", u"Keep");
    choices->Items().InsertAt(0, u"old");
    const std::string before = Describe(*form->definitions);
    struct Row {
        const char* what;
        Bytes bytes;
    };
    Bytes negative = Int32(0);
    Append(negative, Int32(-1));
    Bytes flagTwo = Int32(0);
    Append(flagTwo, Int32(0));
    // The flag byte may be 0 or 1 only; the base part after it is intact, so this byte is the sole
    // damage.
    flagTwo.push_back(2);
    Append(flagTwo, BasePart("New", "ListRule", true, ""));
    Bytes enabledTwo = Int32(0);
    Append(enabledTwo, Int32(0));
    enabledTwo.push_back(0);
    Append(enabledTwo, BasePart("New", "ListRule", true, ""));
    // Overwrites the enabled byte, which is second from the end because the message after it takes
    // a single byte here.
    enabledTwo[enabledTwo.size() - 2] = 2;
    // The item is whole and the data ends after it, so a reader that stored items as it went would
    // already have replaced "old".
    Bytes truncated = Int32(0);
    Append(truncated, Int32(1));
    Append(truncated, AsciiString("new"));
    const Row rows[] = {{"negative count", negative}, {"text-entry byte 2", flagTwo},
        {"enabled byte 2", enabledTwo}, {"no base part", truncated}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows load into the same definition, so a change left by one row would also show in
        // the rows after it.
        EXPECT_EQ(ErrorOf([&] { LoadBytes(*choices, row.bytes); }), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(Describe(*form->definitions), before);
    }
}

TEST_F(RuleDefArchive, TheFormFileBlockRebuildsEveryDefinitionThroughItsClass)
{
    FillSample(*form->definitions);
    const Bytes bytes = StoreBlock(form->definitions.Ptr());
    // The block opens with the number of definitions, four in the sample, and the first entry
    // opens with its class name.
    Bytes head = Int32(4);
    Append(head, AsciiString("DateSpanRule"));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    CTestForm other;
    // Must be gone after the load: the block replaces the list and does not add to it.
    other.definitions->Add(Class(u"SpanRule"), u"Replaced");
    EXPECT_EQ(LoadBlock(bytes, other.definitions.Ptr()), "");
    EXPECT_EQ(Describe(*other.definitions), Describe(*form->definitions));
    for (int i = 0; i < other.definitions->GetCount(); ++i) {
        // The rebuilt definitions must know the list they now belong to.
        EXPECT_EQ(other.definitions->GetDefAt(i)->FindDefinitionList(), other.definitions.Ptr());
    }
}

TEST_F(RuleDefArchive, TheFormFileBlockKeepsStoredNamesEvenWhenTheyCollide)
{
    // The definitions are made by the class itself, outside any list, so both can carry the same
    // name.
    CPtr<IRuleClass> spans = GetRulesSupport()->CreateRuleClass(Class(u"SpanRule"));
    Bytes bytes = Int32(2);
    for (int i = 0; i < 2; ++i) {
        CPtr<IRuleDef> same = spans->CreateDefinition(u"Same");
        // Each entry is the class name followed by the definition's own bytes, which name the
        // class again in their base part.
        Append(bytes, AsciiString("SpanRule"));
        Append(bytes, StoreBytes(*KV::CheckCast<CRuleDef>(same.Ptr())));
    }
    EXPECT_EQ(LoadBlock(bytes, form->definitions.Ptr()), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Same", "Same"}));
}

TEST_F(RuleDefArchive, ADamagedFormFileBlockLeavesTheListAsItWas)
{
    FillSample(*form->definitions);
    const Bytes good = StoreBlock(form->definitions.Ptr());
    CTestForm other;
    other.definitions->Add(Class(u"ListRule"), u"Kept");
    const std::string before = Describe(*other.definitions);

    // An unregistered class in front of good entries.
    Bytes unknownClass = Int32(2);
    Append(unknownClass, AsciiString("NoSuchRule"));
    // Skips the four bytes of the old count, so the first good entry follows directly where the
    // unknown class's data would be.
    Append(unknownClass, Bytes(good.begin() + 4, good.end()));
    // An entry whose definition names another class.
    Bytes otherClass = Int32(1);
    // The entry announces SpanRule with no items, but the base part inside says ListRule; the two
    // names must agree.
    Append(otherClass, AsciiString("SpanRule"));
    Append(otherClass, Int32(0));
    Append(otherClass, Int32(0));
    Append(otherClass, BasePart("X", "ListRule", true, ""));
    struct Row {
        const char* what;
        Bytes bytes;
    };
    // Three bytes are cut from the last definition, so the first three are still whole. Even so
    // none of them may reach the list.
    const Row rows[] = {{"unregistered class", unknownClass}, {"another class inside", otherClass},
        {"truncated", Bytes(good.begin(), good.end() - 3)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LoadBlock(row.bytes, other.definitions.Ptr()), "ERR_BAD_ARCHIVE");
        EXPECT_EQ(Describe(*other.definitions), before);
    }
}

TEST_F(RuleDefArchive, ReadingTheFormFileBlockIsUndoable)
{
    FillSample(*form->definitions);
    const Bytes bytes = StoreBlock(form->definitions.Ptr());
    CTestForm other;
    other.definitions->Add(Class(u"ListRule"), u"Kept");
    const std::string before = Describe(*other.definitions);
    // Leaves nothing to undo but the load that follows.
    other.stack->Clear();
    {
        // Gathers all events of the load until the end of the scope, so that the single Undo below
        // takes back the whole replacement, "Kept" included.
        CUndoGroupGuard group(other.stack.Ptr());
        EXPECT_EQ(LoadBlock(bytes, other.definitions.Ptr()), "");
    }
    other.stack->Undo();
    EXPECT_EQ(Describe(*other.definitions), before);
}

TEST_F(RuleDefArchive, WritingTheFormFileBlockNeedsAList)
{
    // Storing without a list is a caller's error, reported as "internal" and not as a bad archive.
    EXPECT_EQ(ErrorOf([&] { StoreBlock(nullptr); }), "internal");
}

TEST_F(RuleDefArchive, TheListsObjectArchiveRecreatesEachDefinitionClass)
{
    FillSample(*form->definitions);
    // The list is stored as an object here, not through SerializeFormFileRuleDefs, so its bytes
    // differ from the block's: a node part comes first.
    const Bytes bytes = StoreBytes(*form->definitions);
    CTestForm other;
    LoadBytes(*other.definitions, bytes);
    EXPECT_EQ(Describe(*other.definitions), Describe(*form->definitions));
    // Index 3 is the sample's last definition; its type shows that the class itself was recreated,
    // not just the common base.
    EXPECT_NE(dynamic_cast<CSpanRuleDef*>(other.definitions->GetDefAt(3)), nullptr);
    EXPECT_EQ(other.definitions->GetDefAt(0)->GetParent(), other.definitions.Ptr());
}

TEST_F(RuleDefArchive, TheListsObjectArchiveRefusesNegativeCountsAndForeignObjects)
{
    Add<CSpanRuleDef>(u"SpanRule", u"Kept");
    // The node part that opens the list's archive: version 1 and a tag byte of 0. It is valid, so
    // the refusal is due to what follows.
    Bytes node = Int32(1);
    node.push_back(0);
    Bytes negative = node;
    Append(negative, Int32(-1));
    Bytes foreign = node;
    Append(foreign, Int32(1));
    // The class name of an object that is no rule definition, which the list must not take in.
    Append(foreign, AsciiString("UndoStack"));
    for (const Bytes& bytes : {negative, foreign}) {
        EXPECT_EQ(ErrorOf([&] { LoadBytes(*form->definitions, bytes); }), "ERR_BAD_ARCHIVE");
        // The definition added at the start must survive both refused loads.
        EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
    }
}

} // namespace
} // namespace rulestest
