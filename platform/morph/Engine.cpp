// The Hunspell morphology engine and its registration under "Morphology.Engine".
#include "HunspellDictionary.h"
#include "WordMachine.h"

#include <map>
#include <string>

namespace Morphology {

namespace {

// Keeps every dictionary it opened, so that a pattern naming one dictionary
// many times reads its files once.
class CHunspellEngine : public IEngine {
public:
    KV::CPtr<IDictionary> OpenDictionary(const char16_t* path) override
    {
        KV_ASSERT(path != nullptr);
        const std::u16string key(path);
        auto found = dictionaries.find(key);
        if (found != dictionaries.end()) {
            return found->second;
        }
        KV::CPtr<IDictionary> dictionary(new CHunspellDictionary(KV::CUnicodeString(path)));
        dictionaries.emplace(key, dictionary);
        return dictionary;
    }

    KV::CPtr<IWordMachineFactory> GetFactory() override
    {
        if (factory.IsNull()) {
            factory = new CWordMachineFactory();
        }
        return factory;
    }

private:
    std::map<std::u16string, KV::CPtr<IDictionary>> dictionaries;
    KV::CPtr<IWordMachineFactory> factory;
};

} // namespace

void RegisterEngineClass()
{
    static KV::CObjectRegistration<CHunspellEngine> registration(u"Morphology.Engine");
}

} // namespace Morphology
