// The spell machine over the morphology component's word machines.
#include "RegExpSpellMachine.h"

#include "kv/Errors.h"

CRegExpContextLanguage::CRegExpContextLanguage(Morphology::IDictionary* dictionary) : dictionary(dictionary)
{
    KV_ASSERT(dictionary != nullptr);
}

CRegExpSpellMachine::CRegExpSpellMachine(const KV::CUnicodeString& path, int scriptPosition, bool admitUnknown)
{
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
