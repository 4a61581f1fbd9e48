// The doubles of the rules tests.
#include "RulesTestTools.h"

namespace rulestest {

namespace {

// Stands in for a rule dialog without showing a window: the test's edit function plays the user
// and works on the copy. The factory is held by reference and must outlive the dialog.
class CFakeDialog : public IRuleDefinitionDialog {
public:
    CFakeDialog(CFakeDialogFactory& factory, CRuleDef* definition) : factory(factory)
    {
        // A new definition of the same class, as the real dialogs make it.
        copy = KV::CreateObject<CRuleDef>(KV::GetRegisteredClassName(typeid(*definition)));
        KV::CopyObject(*definition, *copy);
    }
    // Both the edit function and the answer are read at the time of the call, so a test may set
    // them at any point before editing. Without an edit function the copy stays as it was made.
    int DoModal() override
    {
        if (factory.edit) {
            factory.edit(*copy);
        }
        return factory.answer;
    }
    CRuleDef* GetWorkingCopy() const override { return copy.Ptr(); }

private:
    CFakeDialogFactory& factory;
    CPtr<CRuleDef> copy;
};

} // namespace

// Each request is recorded before the dialog exists, so empty lists mean that no dialog was ever
// asked for.
std::unique_ptr<IRuleDefinitionDialog> CFakeDialogFactory::CreateDialog(const KV::CUnicodeString& className,
    CRuleDef* definition, HWND parent)
{
    classNames.push_back(className.ToUtf8());
    parents.push_back(parent);
    return std::make_unique<CFakeDialog>(*this, definition);
}

std::vector<std::string> RulesFixture::Names() const
{
    std::vector<std::string> names;
    for (int i = 0; i < form->definitions->GetCount(); ++i) {
        names.push_back(form->definitions->GetAt(i)->GetName().ToUtf8());
    }
    return names;
}

// Gives the identifier of a check error, "internal" for an internal one and an empty string when
// nothing is thrown. Exceptions of other types pass through to the test.
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KV::CCheckException& error) {
        return error.Error().Identifier();
    } catch (const KV::CInternalException&) {
        return "internal";
    }
    return "";
}

KV::CArray<KV::CUnicodeString> Texts(std::initializer_list<const char16_t*> texts)
{
    KV::CArray<KV::CUnicodeString> result;
    for (const char16_t* text : texts) {
        result.Add(text);
    }
    return result;
}

std::vector<std::string> Utf8(const CModelArray<KV::CUnicodeString>& texts)
{
    std::vector<std::string> result;
    for (const KV::CUnicodeString& text : texts) {
        result.push_back(text.ToUtf8());
    }
    return result;
}

} // namespace rulestest
