// The interactive form of the PDF export: forms of 20 and 200 pages with 40
// fields a page (entry fields, list fields, date and decimal fields, square
// and round check boxes), each bound to a field of its own in the data model.
//
// Goals: the cost per field of the form part (the XFA page model with its
// buttons, the widgets and their appearances, written; FormFields/n) at 200
// pages stays within 1.3 times that at 20 pages; the whole export with a form
// description (ExportWithForm/200) takes at most twice the same form's export
// without one (ExportWithoutForm/200).
#include "DocumentModel/DocumentModel.h"
#include "Export/Pdf/PDFExporter.h"
#include "Export/Pdf/PDFFormFields.h"
#include "Export/Pdf/Xfa/XfaForm.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/ShellLayout.h"
#include "Rules/TextRules.h"
#include "Shared/UndoStack/UndoStack.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include "Blocks/BlockKindsTestTools.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

constexpr int Dpi = 300;
// Every run takes its pages from the front of form.pages without a range check, so no registered
// page count may exceed this.
constexpr int MaxPages = 200;
constexpr int FieldsPerPage = 40;

// 200 pages of 40 bound fields (A4 at 300 dpi), their data model and one
// white page image, made once.
struct CBenchForm {
    // Makes all 200 pages and 8,000 fields whatever the run asks for. A run of 20 pages therefore
    // works with the same model of 8,000 nodes as one of 200, and only the pages it takes differ.
    CBenchForm()
    {
        Image::RegisterImageLibrary();
        RegisterUndoStackClass();
        RegisterBlockKinds();
        model = KV::CPtr<CDocumentModel>(new CDocumentModel);
        list = KV::CPtr<CListRuleDef>(new CListRuleDef(KV::CUnicodeString(u"ListRule"), KV::CUnicodeString(u"List")));
        for (const char16_t* item : {u"one", u"two", u"three", u"four"}) {
            list->Items().InsertAt(list->Items().GetCount(), KV::CUnicodeString(item));
        }
        // Field i takes kinds[i % 6]. Two places are altered below: 1, an entry field, gets the
        // list rule, and 5, a check box, becomes round. Forty fields are six full turns and four
        // more, so a page has seven each of plain entry, list, date and decimal fields and six
        // each of square and round check boxes.
        const int kinds[] = {BT_EntryField, BT_EntryField, BT_DateField, BT_DecimalField, BT_Checkmark, BT_Checkmark};
        int uid = 0;
        for (int p = 0; p < MaxPages; ++p) {
            KV::CPtr<CFormLayout> page = CreateA4FormLayout(nullptr);
            page->SetPageTag(p + 1);
            for (int i = 0; i < FieldsPerPage; ++i) {
                const int x = 100 + (i % 4) * 580;
                const int y = 200 + (i / 4) * 300;
                const int kind = kinds[i % 6];
                KV::CPtr<IBlock> block = page->CreateBlockInRect(kind, KV::CRect(x, y, x + 520, y + 120));
                auto* shell = KV::CheckCast<CFieldBaseBlock>(block.Ptr());
                if (i % 6 == 1) {
                    CRules* rules = shell->GetRules();
                    rules->InsertAt(0, KV::CPtr<CRule>(new CRule(list.Ptr(), shell->GetRuleField())));
                }
                if (i % 6 == 5) {
                    KV::CheckCast<IFormCheckmarkBlock>(block.Ptr())->SetMarkShape(CMS_Circle);
                }
                KV::CPtr<CDocModelNode> node = CreateDocField(kind == BT_Checkmark ? DFT_Boolean : DFT_Text);
                // uid runs on across the pages, from 1 to 8,000, so no two blocks share a node.
                // The node gets its id before it joins the model, and the block is bound by that
                // id afterwards.
                const KV::CUnicodeString id = KV::CUnicodeString(u"fld") + KV::UnicodeStr(++uid);
                node->SetName(KV::CUnicodeString(u"Field") + KV::UnicodeStr(uid), false);
                node->SetId(id);
                model->GetChildren()->Add(node.Ptr());
                shell->BindToModelFieldRaw(nullptr, id);
            }
            pages.push_back(page);
        }
        // One image serves every page, sized from the first, as all the pages come from the same
        // layout call.
        QImage picture(pages[0]->GetSize().cx, pages[0]->GetSize().cy, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.setDotsPerMeterX(static_cast<int>(Dpi / 0.0254 + 0.5));
        picture.setDotsPerMeterY(static_cast<int>(Dpi / 0.0254 + 0.5));
        const QString path = folder.path() + QStringLiteral("/page.png");
        picture.save(path, "PNG");
        auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
        image = services->OpenImageFile(KV::CUnicodeString::FromQString(path))->GetPage(0)->GetImage();
        description.formIdentifier = KV::CUnicodeString(u"Not published");
        description.dataModel = model.Ptr();
        CPdfResponseTypes& buttons = description.responseTypes;
        buttons.hasSubmitByEmailButton = buttons.hasSubmitByHttpButton = buttons.hasClearButton = true;
        buttons.submitByEmailButtonText = KV::CUnicodeString(u"Mail");
        buttons.submitByHttpButtonText = KV::CUnicodeString(u"Send");
        buttons.clearButtonText = KV::CUnicodeString(u"Clear");
        buttons.emailAddress = KV::CUnicodeString(u"forms@example.org");
        buttons.url = KV::CUnicodeString(u"https://forms.example.org/in");
        buttons.buttonsPosition = 2;
    }

    // Members are destroyed in reverse order, so the pages and the image are released while the
    // drawer and application doubles still stand, and the folder, with the files written into it,
    // goes last.
    QTemporaryDir folder;
    kindtest::CTextDrawerDouble drawer;
    kindtest::CApplicationDouble application;
    KV::CPtr<CDocumentModel> model;
    KV::CPtr<CListRuleDef> list;
    std::vector<KV::CPtr<CFormLayout>> pages;
    KV::CPtr<Image::IImage> image;
    CPdfFormDescription description;
};

CBenchForm& BenchForm()
{
    // Made on the first call, ahead of the timed loops, and kept to the end of the program, so the
    // 8,000 fields are set up once for all the benchmarks here.
    static CBenchForm form;
    return form;
}

// The form part alone: per page the XFA model and its widgets with their
// appearances, numbered and written to a file.
void FormFields(benchmark::State& state)
{
    const int pageCount = static_cast<int>(state.range(0));
    CBenchForm& form = BenchForm();
    const KV::CUnicodeString path = KV::CUnicodeString::FromQString(form.folder.path() + QStringLiteral("/fields.bin"));
    for (auto _ : state) {
        KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        CPDFData root(&archive);
        // The pages hang from a root of their own: the widgets are given them, but only the tree
        // under fields is numbered and written, which keeps the pages' own output out of the time.
        CPDFData pageHolder(&archive);
        auto* fields = new CPdfPagesFields(&archive);
        root.AddChild(fields);
        for (int p = 0; p < pageCount; ++p) {
            auto* page = new CPDFPage(&archive, p);
            pageHolder.AddChild(page);
            KV::CPtr<CXfaPage> xfa(new CXfaPage(form.pages[static_cast<std::size_t>(p)].Ptr(), form.model.Ptr()));
            // The flags mark the first and the last page of this run: with 20 pages, p 0 and p 19.
            // The call has to come before GetFields is walked, as the buttons are among the fields
            // read there.
            xfa->AddResponseButtons(form.description.responseTypes, p == 0, p == pageCount - 1);
            auto* subform = new CPdfFields(&archive, xfa->GetPageName(), page);
            fields->AddChild(subform);
            for (const KV::CPtr<CXfaField>& field : xfa->GetFields()) {
                const CXfaRect& r = field->GetPdfRect();
                const CPDFRect rect{r.x0, r.y0, r.x1, r.y1};
                // The kind decides both the widget and the cast, so each static_cast holds only
                // under its own case label. Whatever is not a list, check mark or button becomes a
                // plain text field.
                switch (field->GetKind()) {
                case XFK_List: {
                    auto* widget = new CPdfTxListField(&archive, rect, field->GetName(), page, true);
                    widget->SetOptions(static_cast<CXfaListField*>(field.Ptr())->GetListDef()->Items().GetArray());
                    subform->AddChild(widget);
                    break;
                }
                case XFK_Checkmark:
                    if (static_cast<CXfaCheckmark*>(field.Ptr())->GetShape() == XCS_Round) {
                        subform->AddChild(new CPdfRoundCmrkField(&archive, rect, field->GetName(), page, true));
                    } else {
                        subform->AddChild(new CPdfRectCmrkField(&archive, rect, field->GetName(), page, true));
                    }
                    break;
                case XFK_Button: {
                    auto* widget = new CPdfBtnField(&archive, rect, field->GetName(), page, true);
                    widget->SetCaption(static_cast<CXfaButton*>(field.Ptr())->GetCaption());
                    widget->SetSubmitTarget(static_cast<CXfaButton*>(field.Ptr())->GetTarget());
                    subform->AddChild(widget);
                    break;
                }
                default: subform->AddChild(new CPdfTxField(&archive, rect, field->GetName(), page, true));
                }
            }
        }
        // Numbers start at 1, since PDF keeps object 0 for the list of free objects. Numbering
        // runs before anything is written, so an object can refer to one that comes later in the
        // file.
        int counter = 1;
        fields->Number(counter);
        int offset = 0;
        fields->Write(nullptr, offset);
        // Pushes out what the archive still buffers, so that writing it counts in the time.
        archive.Flush();
        benchmark::DoNotOptimize(offset);
    }
    // Counts the 40 bound fields of each page; response buttons are written and timed but not
    // counted.
    state.SetItemsProcessed(state.iterations() * pageCount * FieldsPerPage);
    state.SetLabel("items are fields");
}

void Export(benchmark::State& state, bool withForm)
{
    const int pageCount = static_cast<int>(state.range(0));
    CBenchForm& form = BenchForm();
    const KV::CUnicodeString target = KV::CUnicodeString::FromQString(form.folder.path() + QStringLiteral("/form.pdf"));
    CPdfExportSettings settings;
    settings.isWriteThumbnails = false;
    for (auto _ : state) {
        // The description, given or null, is the sole difference between the two benchmarks, so
        // the gap in their times is the cost of the form.
        CPDFExporter exporter(target, pageCount, withForm ? &form.description : nullptr, &settings, nullptr);
        for (int p = 0; p < pageCount; ++p) {
            exporter.AddPage(form.image.Ptr(), form.pages[static_cast<std::size_t>(p)].Ptr());
        }
        exporter.Close();
    }
    state.SetItemsProcessed(state.iterations() * pageCount);
    state.SetLabel("items are pages");
}

void ExportWithForm(benchmark::State& state)
{
    Export(state, true);
}

void ExportWithoutForm(benchmark::State& state)
{
    Export(state, false);
}

// From 800 to 8,000 fields the time may grow 13-fold at most: ten times the fields, by 1.3.
BENCHMARK(FormFields)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportWithForm)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportWithoutForm)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
