// The spell machine over the morphology component's word machines.
#include "RegExpSpellMachine.h"

#include "kv/Errors.h"
#include "kv/FileTools.h"

namespace {

const KV::CError ErrUnknownDictionary("ERR_REGEXP_UNKNOWN_DICTIONARY");

// Where Debian installs Hunspell dictionaries (hunspell-en-us and the rest).
const char16_t* const DictionaryFolder = u"/usr/share/hunspell/";

bool isPlainFileName(const KV::CUnicodeString& name)
{
    if (name.IsEmpty() || name[0] == u'.') {
        return false;
    }
    for (int i = 0; i < name.Length(); ++i) {
        if (name[i] == u'/' || name[i] == u'\\' || name[i] < 0x20) {
            return false;
        }
    }
    return true;
}

} // namespace

KV::CUnicodeString FindRegExpDictionary(const KV::CUnicodeString& name)
{
    const KV::CUnicodeString path = DictionaryFolder + name + u".dic";
    if (!isPlainFileName(name) || !KV::FileSystem::AccessFile(path)) {
        KV::GenerateCheck(ErrUnknownDictionary, name);
    }
    return path;
}

CRegExpContextLanguage::CRegExpContextLanguage(Morphology::IDictionary* dictionary) : dictionary(dictionary)
{
    KV_ASSERT(dictionary != nullptr);
}

CRegExpSpellMachine::CRegExpSpellMachine(const KV::CUnicodeString& path, int scriptPosition, bool admitUnknown)
{
    // The engine takes no empty path, and a missing file is the user's
    // pattern naming a dictionary that is not there, not a fault here.
    if (path.IsEmpty() || !KV::FileSystem::AccessFile(path)) {
        KV::GenerateCheck(ErrUnknownDictionary, path);
    }
    const KV::CPtr<Morphology::IDictionary> dictionary = MorphologyHolder::Engine()->OpenDictionary(path.Ptr());
    context = new CRegExpContextLanguage(dictionary.Ptr());
    const int mode = admitUnknown ? Morphology::WMM_Words | Morphology::WMM_UnknownSymbol : Morphology::WMM_Words;
    wordMachine = MorphologyHolder::Factory()->CreateWordMachine(context.Ptr(), scriptPosition, mode);
}

Morphology::IMachine& CRegExpSpellMachine::wordMachineRef() const
{
    KV_ASSERT(!wordMachine.IsNull());
    return *wordMachine;
}

KV::CPtr<Morphology::IMachineState> CRegExpSpellMachine::CreateState(Morphology::IMachineState* parent)
{
    return wordMachineRef().CreateState(parent);
}

bool CRegExpSpellMachine::IsPlain() const
{
    return wordMachineRef().IsPlain();
}

void CRegExpSpellMachine::GetAlphabet(Morphology::TAlphabets& sets) const
{
    wordMachineRef().GetAlphabet(sets);
}
