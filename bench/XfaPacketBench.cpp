// The XFA packets of an interactive PDF export: the template and the
// datasets of forms of 10 and 1,000 fields (40 a page), every field with a
// rule (patterns on entry fields, lists, spans on decimal fields, date spans
// on date fields) or a check box, all bound to the data model.
//
// Goals: the cost per field of writing both packets (Packets/n) at 1,000
// fields stays within 1.3 times that at 10 fields; writing the 1,000 fields'
// packets (Packets/1000) takes at most 3 times as long as libxml2 parsing the
// text they make (LibxmlParse/1000).
#include "DocumentModel/DocumentModel.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Export/Pdf/Xfa/XfaPackets.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/ShellLayout.h"
#include "Rules/SpanRules.h"
#include "Rules/TextRules.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

#include "Blocks/BlockKindsTestTools.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int FieldsPerPage = 40;

// The XFA model of a form of n fields, made once per n.
struct CXfaBenchForm {
    explicit CXfaBenchForm(int fieldCount)
    {
        RegisterUndoStackClass();
        RegisterBlockKinds();
        model = KV::CPtr<CDocumentModel>(new CDocumentModel);
        list = KV::CPtr<CListRuleDef>(new CListRuleDef(KV::CUnicodeString(u"ListRule"), KV::CUnicodeString(u"L")));
        for (const char16_t* item : {u"one", u"two", u"three", u"four"}) {
            list->Items().InsertAt(list->Items().GetCount(), KV::CUnicodeString(item));
        }
        patterns = KV::CPtr<CPatternRuleDef>(new CPatternRuleDef(KV::CUnicodeString(u"RegExpRule"), KV::CUnicodeString(u"P")));
        patterns->Items().InsertAt(0, KV::CUnicodeString(u"A{2}N{3-5}"));
        patterns->SetErrorMessage(KV::CUnicodeString(u"Two letters and three to five digits"));
        spans = KV::CPtr<CSpanRuleDef>(new CSpanRuleDef(KV::CUnicodeString(u"SpanRule"), KV::CUnicodeString(u"S")));
        spans->Items().InsertAt(0, CSpan(1, 10));
        spans->SetErrorMessage(KV::CUnicodeString(u"From 1 to 10"));
        dates = KV::CPtr<CDateSpanRuleDef>(new CDateSpanRuleDef(KV::CUnicodeString(u"DateSpanRule"), KV::CUnicodeString(u"D")));
        dates->Items().InsertAt(0, CDateSpan(CRuleDate(1, 1, 2024), CRuleDate(31, 12, 2024)));
        dates->SetErrorMessage(KV::CUnicodeString(u"In 2024"));
        const int kinds[] = {BT_EntryField, BT_EntryField, BT_DateField, BT_DecimalField, BT_Checkmark};
        IRuleDef* rules[] = {patterns.Ptr(), list.Ptr(), dates.Ptr(), spans.Ptr(), nullptr};
        root = KV::CPtr<CXfaRoot>(new CXfaRoot(KV::CUnicodeString(u"4006381333931")));
        for (int made = 0, p = 0; made < fieldCount; ++p) {
            KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
            page->SetPageTag(p + 1);
            for (int i = 0; i < FieldsPerPage && made < fieldCount; ++i, ++made) {
                const int x = 100 + (i % 4) * 580;
                const int y = 200 + (i / 4) * 300;
                KV::CPtr<IBlock> block = page->CreateBlockInRect(kinds[made % 5], KV::CRect(x, y, x + 520, y + 120));
                auto* field = KV::CheckCast<CFieldBaseBlock>(block.Ptr());
                if (IRuleDef* rule = rules[made % 5]) {
                    field->GetRules()->InsertAt(0, KV::CPtr<CRule>(new CRule(rule, field->GetRuleField())));
                }
                field->SetRequired(made % 2 == 0);
                KV::CPtr<CDocModelNode> node = CreateDocField(kinds[made % 5] == BT_Checkmark ? DFT_Boolean : DFT_Text);
                const KV::CUnicodeString id = KV::CUnicodeString(u"fld") + KV::UnicodeStr(made);
                node->SetName(KV::CUnicodeString(u"Field") + KV::UnicodeStr(made), false);
                node->SetId(id);
                model->GetChildren()->Add(node.Ptr());
                field->BindToModelFieldRaw(nullptr, id);
            }
            root->AddPage(KV::CPtr<CXfaPage>(new CXfaPage(page.Ptr(), model.Ptr())).Ptr());
            pages.push_back(page);
        }
    }

    kindtest::CTextDrawerDouble drawer;
    kindtest::CApplicationDouble application;
    KV::CPtr<CDocumentModel> model;
    KV::CPtr<CListRuleDef> list;
    KV::CPtr<CPatternRuleDef> patterns;
    KV::CPtr<CSpanRuleDef> spans;
    KV::CPtr<CDateSpanRuleDef> dates;
    std::vector<KV::CPtr<CFormLayout>> pages;
    KV::CPtr<CXfaRoot> root;
};

CXfaBenchForm& BenchForm(int fieldCount)
{
    static std::map<int, std::unique_ptr<CXfaBenchForm>> forms;
    std::unique_ptr<CXfaBenchForm>& form = forms[fieldCount];
    if (!form) {
        form = std::make_unique<CXfaBenchForm>(fieldCount);
    }
    return *form;
}

// The template and the datasets, as the streams take them when written.
void Packets(benchmark::State& state)
{
    const int fieldCount = static_cast<int>(state.range(0));
    const CXfaRoot* root = BenchForm(fieldCount).root.Ptr();
    for (auto _ : state) {
        std::string xfaTemplate = WriteXfaTemplate(root);
        std::string datasets = WriteXfaDatasets(root);
        benchmark::DoNotOptimize(xfaTemplate.data());
        benchmark::DoNotOptimize(datasets.data());
    }
    state.SetItemsProcessed(state.iterations() * fieldCount);
    state.SetLabel("items are fields");
}

// libxml2 reading the same two packets, in the XDP document around them.
void LibxmlParse(benchmark::State& state)
{
    const int fieldCount = static_cast<int>(state.range(0));
    const CXfaRoot* root = BenchForm(fieldCount).root.Ptr();
    const std::string xdp = WriteXfaPreamble() + WriteXfaTemplate(root) + WriteXfaDatasets(root) + WriteXfaPostamble();
    for (auto _ : state) {
        xmlDocPtr document = xmlReadMemory(xdp.data(), static_cast<int>(xdp.size()), "xdp", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(document);
        xmlFreeDoc(document);
    }
    state.SetItemsProcessed(state.iterations() * fieldCount);
    state.SetLabel("items are fields");
}

} // namespace

BENCHMARK(Packets)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(LibxmlParse)->Arg(1000)->Unit(benchmark::kMicrosecond);
