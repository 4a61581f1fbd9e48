// Loading the data model from its XML Schema, for schemas of 500 and of 5,000
// fields: the cost per field (items per second) should not depend on the size.
// The schema is the model's own text, parsed once; each iteration finds the
// schema, compiles it with libxml2, walks it and builds the model
// (LoadFromXmlSchema into a model without undo stack).
//
// BM_LoadSchema: fields in groups of ten (every fifth group a table of up to
// 5 rows), of the four field types, every third text field with a length and
// a pattern restriction. BM_LoadFlatSchema: the same fields directly under the
// document, one content model of them all; BM_LoadFlatOptionalSchema: the
// same, every field optional. BM_ParseSchemaText: parsing the grouped text
// into a DOM, beside them, shows what the size alone costs on the machine.
//
// Both sizes are measured alike: one untimed load first, so that neither
// meets a heap that has never held a load; "faults" counts the page faults
// per field of the timed iterations (the kernel's minor faults of the process).
// That first load is what a user meets, once per size, and is not hidden:
// "first_ms" is its processor time (page faults included) and "first_faults"
// its page faults per field. Run one benchmark per process to see it on a
// fresh heap (--benchmark_filter).
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "DocumentModel/XMLSchemaLoader.h"
#include "xml/XmlDom.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include <sys/resource.h>
#include <time.h>

namespace {

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double processorMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The schema text of a model of fieldCount fields, in groups of groupSize
// (0: no groups), optional or not.
std::string schemaOf(int fieldCount, int groupSize, bool optional = false)
{
    KV::CPtr<CDocumentModel> model(new CDocumentModel());
    const int types[] = {DFT_Text, DFT_Date, DFT_Decimal, DFT_Boolean};
    KV::CPtr<CDocModelNode> group;
    for (int i = 0; i < fieldCount; ++i) {
        if (groupSize > 0 && i % groupSize == 0) {
            const int g = i / groupSize;
            const bool table = g % 5 == 4;
            group = CreateDocField(table ? DFT_Table : DFT_Group);
            group->SetName(KV::CUnicodeString(u"Group ") + KV::UnicodeStr(g + 1), false);
            group->SetId(KV::CUnicodeString(u"grp") + KV::UnicodeStr(g + 1));
            model->GetChildren()->Add(group.Ptr());
            if (table) {
                KV::CheckCast<CTableDocField>(group.Ptr())->SetMaxRowsCount(5);
            }
        }
        const int type = types[i % 4];
        KV::CPtr<CDocModelNode> field = CreateDocField(type);
        const int number = groupSize > 0 ? i % groupSize + 1 : i + 1;
        field->SetName(KV::CUnicodeString(u"Field ") + KV::UnicodeStr(number), false);
        field->SetId(model->GenerateFieldId());
        if (optional) {
            field->SetMinOccurs(0);
        }
        if (type == DFT_Text && i % 3 == 0) {
            KV::CheckCast<CDocField>(field.Ptr())->AddRestriction(FRK_MaxLength, u"20");
            KV::CheckCast<CDocField>(field.Ptr())->AddRestriction(FRK_Pattern, u"[A-Z][a-z]*");
        }
        (groupSize > 0 ? group.Ptr() : static_cast<CDocModelNode*>(model.Ptr()))->GetChildren()->Add(field.Ptr());
    }
    return model->WriteXsd().ToUtf8();
}

bool loadOnce(const CXmlDomDocument& document)
{
    KV::CPtr<CDocumentModel> model(new CDocumentModel());
    const bool loaded = model->LoadFromXmlSchema(&document);
    benchmark::DoNotOptimize(model.Ptr());
    return loaded;
}

void loadSchema(benchmark::State& state, int groupSize, bool optional = false)
{
    RegisterXmlSchemaLoader();
    const int fieldCount = static_cast<int>(state.range(0));
    const std::string text = schemaOf(fieldCount, groupSize, optional);
    CXmlDomDocument document;
    document.LoadBytes(text.data(), text.size(), u"bench.xsd");
    // The library calls a benchmark more than once (a trial run, then the
    // measured one): the first load is the one of its first call.
    static std::map<std::tuple<int, int, bool>, std::pair<double, double>> firstLoads;
    const long firstFaults = minorFaults();
    const double firstStart = processorMilliseconds();
    if (!loadOnce(document)) {
        state.SkipWithError("the schema did not load");
        return;
    }
    const auto first = firstLoads.try_emplace(std::make_tuple(fieldCount, groupSize, optional),
        processorMilliseconds() - firstStart,
        static_cast<double>(minorFaults() - firstFaults) / static_cast<double>(fieldCount));
    state.counters["first_ms"] = benchmark::Counter(first.first->second.first);
    state.counters["first_faults"] = benchmark::Counter(first.first->second.second);
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        if (!loadOnce(document)) {
            state.SkipWithError("the schema did not load");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * fieldCount);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore) /
        static_cast<double>(state.iterations() * fieldCount));
}

void BM_LoadSchema(benchmark::State& state)
{
    loadSchema(state, 10);
}
BENCHMARK(BM_LoadSchema)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LoadFlatSchema(benchmark::State& state)
{
    loadSchema(state, 0);
}
BENCHMARK(BM_LoadFlatSchema)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LoadFlatOptionalSchema(benchmark::State& state)
{
    loadSchema(state, 0, true);
}
BENCHMARK(BM_LoadFlatOptionalSchema)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ParseSchemaText(benchmark::State& state)
{
    const int fieldCount = static_cast<int>(state.range(0));
    const std::string text = schemaOf(fieldCount, 10);
    const auto parse = [&text] {
        CXmlDomDocument document;
        document.LoadBytes(text.data(), text.size(), u"bench.xsd");
        benchmark::DoNotOptimize(document.IsLoaded());
    };
    parse();
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        parse();
    }
    state.SetItemsProcessed(state.iterations() * fieldCount);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore) /
        static_cast<double>(state.iterations() * fieldCount));
}
BENCHMARK(BM_ParseSchemaText)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
