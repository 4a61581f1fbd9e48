#pragma once
// The InfoPath export (CInfoPathExporter): the open form as an InfoPath form
// template, a folder holding the solution definition (manifest.xsf), the
// schema of the form's fields (myschema.xsd), an empty instance
// (template.xml), a sample instance (sampledata.xml), the view (view.xsl,
// InfoPathView.h) and one PNG file per picture the view shows.
//
// The fields are the checkmarks, entry fields, date fields and decimal fields
// of every page, in page order and block-list order (members of groups and
// table cells included); each is an element named by its export field name
// (ExportTools::MakeExportFieldName, a valid NCName); blocks bound to one
// field share one element, declared once where it first comes. Checkmarks are
// xsd:boolean and hold "false" in the instances; the others are xsd:string.
//
// All files are written under temporary names and renamed together at the
// end (TemplateFiles.h): a failure leaves the folder's earlier files as they
// were. Failures of files and image services are the foundation's exceptions
// and pass to the caller. The command that starts the export refuses a form
// without fields before it gets here; the exporter does not check again.
#include "kv/Array.h"
#include "kv/String.h"

class ILayout;
class CXmlFileWriter;

class CInfoPathExporter {
public:
    // The template folder and the document's pages (at least one). The
    // template name is "Template-" and today's date (YYYY-MM-DD, local time)
    // from the system-information source, computed here once.
    CInfoPathExporter(const KV::CUnicodeString& folder, const KV::CArray<ILayout*>& pages);

    // Creates the folder when missing (only its last level), then writes
    // view.xsl, manifest.xsf, myschema.xsd, template.xml and sampledata.xml
    // and the pictures' PNG files, replacing files of those names.
    void Export();

    const KV::CUnicodeString& GetTemplateName() const { return templateName; }
    // The solution name without "urn:".
    const KV::CUnicodeString& GetSolutionName() const { return solutionName; }
    const KV::CUnicodeString& GetTemplateNamespace() const { return templateNamespace; }

private:
    struct CField {
        KV::CUnicodeString name;
        bool isBoolean;
    };
    void collectFields();
    void writeManifest(CXmlFileWriter& writer, const KV::CArray<KV::CUnicodeString>& pictures) const;
    void writeSchema(CXmlFileWriter& writer) const;
    void writeTemplate(CXmlFileWriter& writer) const;
    void writeSampleData(CXmlFileWriter& writer) const;

    KV::CUnicodeString folder;
    KV::CArray<ILayout*> pages;
    KV::CUnicodeString templateName;
    KV::CUnicodeString solutionName;
    KV::CUnicodeString templateNamespace;
    KV::CArray<CField> fields;
};
