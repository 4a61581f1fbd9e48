// Pattern terms: construction, description, alphabets and compilation.
#include "RegExpTerm.h"

#include "CompileTimeRegExpMachine.h"
#include "RegExpSpellMachine.h"
#include "RegExpStandardSets.h"
#include "kv/FileTools.h"

#include <memory>

namespace {

bool needsQuotes(const KV::CUnicodeString& text)
{
    for (int i = 0; i < text.Length(); ++i) {
        switch (text[i]) {
        case u' ':
        case u'\t':
        case u'\r':
        case u'\n':
        case u'\v':
        case u'\f':
        case u'(':
        case u')':
        case u'"':
            return true;
        default:
            break;
        }
    }
    return false;
}

// A text in a dump: between double quotes, with its quotes doubled, when it
// holds a blank, a bracket or a quote; as it is otherwise.
KV::CUnicodeString quoteForDump(const KV::CUnicodeString& text)
{
    if (!needsQuotes(text)) {
        return text;
    }
    KV::CUnicodeString quoted(u"\"");
    for (int i = 0; i < text.Length(); ++i) {
        quoted += text[i];
        if (text[i] == u'"') {
            quoted += u'"';
        }
    }
    quoted += u'"';
    return quoted;
}

// The number of terms from the root down to term, the root counting 1.
int levelOf(const CRegExpTerm* term)
{
    int level = 1;
    for (const CRegExpTerm* parent = term->GetParent(); parent != nullptr; parent = parent->GetParent()) {
        ++level;
    }
    return level;
}

} // namespace

// ---------------------------------------------------------------------------
// Common parts

void CRegExpTerm::CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const
{
    for (const CRegExpTerm* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->CollectAlphabet(scriptPosition, sets);
    }
}

KV::CUnicodeString CRegExpTerm::Dump() const
{
    KV::CUnicodeString text;
    DumpTo(text, levelOf(this));
    return text;
}

void CRegExpTerm::DumpWithChildren(KV::CUnicodeString& text, int level, const char16_t* head) const
{
    text += u'(';
    text += head;
    for (const CRegExpTerm* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        text += u"\r\n";
        for (int tab = 0; tab < level; ++tab) {
            text += u'\t';
        }
        child->DumpTo(text, level + 1);
    }
    text += u')';
}

// ---------------------------------------------------------------------------
// Character sets

CCharacterSetRegExpTerm::CCharacterSetRegExpTerm(const KV::CUnicodeSet& set, bool excluding) : excluding(excluding)
{
    for (int code = set.FindNext(-1); code >= 0; code = set.FindNext(code)) {
        if (!runs.IsEmpty() && runs.Last().last + 1 == code) {
            runs.Last().last = static_cast<char16_t>(code);
        } else {
            runs.Add(CRun{static_cast<char16_t>(code), static_cast<char16_t>(code)});
        }
    }
}

CCharacterSetRegExpTerm::CCharacterSetRegExpTerm(char16_t character) : excluding(false)
{
    runs.Add(CRun{character, character});
}

KV::CUnicodeSet CCharacterSetRegExpTerm::GetSet() const
{
    KV::CUnicodeSet set;
    for (const CRun& run : runs) {
        set.IncludeRange(run.first, run.last);
    }
    return set;
}

void CCharacterSetRegExpTerm::DumpTo(KV::CUnicodeString& text, int) const
{
    text += excluding ? u"(set exc" : u"(set inc";
    const auto set = std::make_unique<KV::CUnicodeSet>(GetSet());
    for (const CRegExpStandardSet& standard : GetRegExpStandardSets()) {
        if (standard.set == *set) {
            text += u" std ";
            text += standard.name;
            text += u')';
            return;
        }
    }
    if (!runs.IsEmpty()) {
        KV::CUnicodeString members;
        for (const CRun& run : runs) {
            for (int code = run.first; code <= run.last; ++code) {
                members += static_cast<char16_t>(code);
            }
        }
        text += u' ';
        text += quoteForDump(members);
    }
    text += u')';
}

void CCharacterSetRegExpTerm::CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const
{
    KV_ASSERT(scriptPosition >= 0 && scriptPosition < 3);
    KV::CUnicodeSet& alphabet = sets[static_cast<std::size_t>(scriptPosition)];
    // An excluding set reads every character it does not name, so those are
    // the alphabet it adds; adding nothing would leave the set (and "*") no
    // character to read in a machine compiled over the collected alphabet.
    if (excluding) {
        const auto others = std::make_unique<KV::CUnicodeSet>(GetSet());
        others->Complement();
        alphabet = alphabet | *others;
        return;
    }
    for (const CRun& run : runs) {
        alphabet.IncludeRange(run.first, run.last);
    }
}

// One new state, entered from every state of in by the set's characters that
// the alphabet of the script position holds.
TRegExpStateSet CCharacterSetRegExpTerm::Build(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    auto codes = std::make_unique<KV::CUnicodeSet>(GetSet());
    if (excluding) {
        codes->Complement();
    }
    if (context.admitUnknown) {
        codes->Include(GetRegExpUnknownSymbol());
    }
    *codes = *codes & (*context.alphabets)[static_cast<std::size_t>(context.scriptPosition)];
    const int state = context.machine->NewState();
    context.machine->AddFollower(in, state);
    context.machine->AddEntries(context.scriptPosition, *codes, state);
    TRegExpStateSet out;
    out.Include(state);
    return out;
}

// ---------------------------------------------------------------------------
// Subexpressions

CSubexpressionRegExpTerm::CSubexpressionRegExpTerm(CRegExpTerm* child, int scriptPosition)
    : scriptPosition(scriptPosition)
{
    KV_ASSERT(child != nullptr);
    KV_ASSERT(scriptPosition >= RSP_Normal && scriptPosition <= RSP_Super);
    AddChild(child);
}

void CSubexpressionRegExpTerm::DumpTo(KV::CUnicodeString& text, int level) const
{
    switch (scriptPosition) {
    case RSP_Normal:
        DumpWithChildren(text, level, u"exp normal");
        break;
    case RSP_Sub:
        DumpWithChildren(text, level, u"exp sub");
        break;
    case RSP_Super:
        DumpWithChildren(text, level, u"exp super");
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

void CSubexpressionRegExpTerm::CollectAlphabet(int, TRegExpAlphabets& sets) const
{
    GetFirstChild()->CollectAlphabet(scriptPosition, sets);
}

TRegExpStateSet CSubexpressionRegExpTerm::Build(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    CRegExpBuildContext own = context;
    own.scriptPosition = scriptPosition;
    return GetFirstChild()->Build(in, own);
}

// ---------------------------------------------------------------------------
// Nested machines and dictionaries

// A new state stands for the whole nested occurrence; the enclosing run
// enters the nested machine there. A nested machine that accepts the empty
// text makes the occurrence optional.
TRegExpStateSet CNestedMachineRegExpTerm::Build(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    const KV::CPtr<IMachine> machine = CreateMachine(context);
    KV_ASSERT(!machine.IsNull());
    const int state = context.machine->NewState();
    context.machine->AddNestedMachine(machine, state);
    context.machine->AddFollower(in, state);
    TRegExpStateSet out;
    out.Include(state);
    if (machine->CreateState(nullptr)->IsFinal()) {
        out |= in;
    }
    return out;
}

KV::CPtr<IMachine> CDictionaryRegExpTerm::CreateMachine(const CRegExpBuildContext& context)
{
    return KV::CPtr<IMachine>(new CRegExpSpellMachine(path, context.scriptPosition, context.admitUnknown));
}

void CDictionaryRegExpTerm::DumpTo(KV::CUnicodeString& text, int) const
{
    text += u"(dic ";
    text += quoteForDump(path);
    text += u')';
}

void CDictionaryRegExpTerm::CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const
{
    KV_ASSERT(scriptPosition >= 0 && scriptPosition < 3);
    if (!KV::FileSystem::AccessFile(path)) {
        return;
    }
    const KV::CPtr<Morphology::IDictionary> dictionary = MorphologyHolder::Engine()->OpenDictionary(path.Ptr());
    KV_ASSERT(!dictionary.IsNull());
    KV::CUnicodeSet& alphabet = sets[static_cast<std::size_t>(scriptPosition)];
    alphabet = alphabet | dictionary->GetAlphabet();
}

// ---------------------------------------------------------------------------
// Concatenations and alternations

void CConcatenationRegExpTerm::DumpTo(KV::CUnicodeString& text, int level) const
{
    DumpWithChildren(text, level, u"cat");
}

TRegExpStateSet CConcatenationRegExpTerm::Build(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    TRegExpStateSet out = in;
    for (CRegExpTerm* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        out = child->Build(out, context);
    }
    return out;
}

void CAlternationRegExpTerm::DumpTo(KV::CUnicodeString& text, int level) const
{
    DumpWithChildren(text, level, u"alt");
}

TRegExpStateSet CAlternationRegExpTerm::Build(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    TRegExpStateSet out;
    for (CRegExpTerm* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        out |= child->Build(in, context);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Loops

CLoopRegExpTerm::CLoopRegExpTerm(int min, int max, CRegExpTerm* child) : min(min), max(max)
{
    KV_ASSERT(child != nullptr);
    KV_ASSERT(min >= 0 && (max == -1 || max >= min));
    AddChild(child);
}

void CLoopRegExpTerm::DumpTo(KV::CUnicodeString& text, int level) const
{
    const KV::CUnicodeString upper = IsUnbounded() ? KV::CUnicodeString(u"inf") : KV::UnicodeStr(max);
    const KV::CUnicodeString head = u"loop " + KV::UnicodeStr(min) + u" " + upper;
    DumpWithChildren(text, level, head.Ptr());
}

TRegExpStateSet CLoopRegExpTerm::Build(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    return IsUnbounded() ? buildUnbounded(in, context) : buildBounded(in, context);
}

// Builds count copies of the child one after the other from in and returns
// the exit set of the last; exits, when given, gains the exit set of each.
// A copy that adds no state and leaves its entry set as it was would repeat
// itself unchanged, so the copies stop there: a loop of a child without
// characters ends at once however large its bounds.
TRegExpStateSet CLoopRegExpTerm::buildCopies(int count, const TRegExpStateSet& in, CRegExpBuildContext& context,
    TRegExpStateSet* exits)
{
    TRegExpStateSet current = in;
    for (int copy = 0; copy < count; ++copy) {
        const int statesBefore = context.machine->GetStateCount();
        TRegExpStateSet next = GetFirstChild()->Build(current, context);
        const bool unchanged = next == current && context.machine->GetStateCount() == statesBefore;
        current = next;
        if (exits != nullptr) {
            *exits |= current;
        }
        if (unchanged) {
            break;
        }
    }
    return current;
}

TRegExpStateSet CLoopRegExpTerm::buildBounded(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    TRegExpStateSet out = buildCopies(min, in, context, nullptr);
    buildCopies(max - min, out, context, &out);
    return out;
}

// The child's copy is entered again from its own exits: the states that the
// copy added to the follow row of an entry state are its first states.
TRegExpStateSet CLoopRegExpTerm::buildUnbounded(const TRegExpStateSet& in, CRegExpBuildContext& context)
{
    const TRegExpStateSet current = buildCopies(min >= 2 ? min - 1 : 0, in, context, nullptr);
    if (current.IsEmpty()) {
        return current;
    }
    const int entry = current.FindFirst();
    const TRegExpStateSet before = context.machine->GetFollowers(entry);
    TRegExpStateSet last = GetFirstChild()->Build(current, context);
    TRegExpStateSet first = context.machine->GetFollowers(entry);
    first.SetBits(before, false);
    context.machine->AddFollowers(last, first);
    if (min == 0) {
        last |= current;
    }
    return last;
}
