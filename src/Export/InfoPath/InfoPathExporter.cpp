// The InfoPath template export: the field list and the template's files.
#include "Export/InfoPath/InfoPathExporter.h"

#include "Export/InfoPath/InfoPathNamespaces.h"
#include "Export/InfoPath/InfoPathView.h"
#include "Export/InfoPath/TemplateFiles.h"
#include "Export/InfoPath/XmlFileWriter.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Layout.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/SystemInfo.h"

#include <cstdio>
#include <string>
#include <unordered_set>

namespace {

using KV::CUnicodeString;

// Two namespace declarations joined by a single space, so that one line of the manifest's start
// tag can carry two attributes.
CUnicodeString pairOf(const char16_t* prefix1, const char16_t* name1, const char16_t* prefix2, const char16_t* name2)
{
    return InfoPathNs::Declaration(prefix1, name1) + u" " + InfoPathNs::Declaration(prefix2, name2);
}

} // namespace

// Fixes the template, namespace and solution names once, so the files written by one exporter
// agree on them. The template name carries only the day, so two exports on the same day get the
// same name and namespace.
CInfoPathExporter::CInfoPathExporter(const CUnicodeString& folder, const KV::CArray<ILayout*>& pages)
    : folder(folder), pages(pages)
{
    // Without a page there would be neither a view nor fields to write, so an empty list is an
    // internal error.
    KV_ASSERT(!pages.IsEmpty());
    // Local time, so the name shows the calendar day where the export runs. The format pads with
    // zeros: month 3 and day 7 come out as 03 and 07.
    const KV::CTime today = KV::GetSystemInformation().CurrentTime().ToLocal();
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.GetYear(), today.GetMonth(), today.GetDay());
    templateName = CUnicodeString(u"Template-") + CUnicodeString(date);
    KV_ASSERT(!templateName.IsEmpty());
    // Both names are kept unescaped here; each writer passes them through XmlEscape when it puts
    // them into markup.
    templateNamespace = CUnicodeString(InfoPathNs::NamespacePrefix) + templateName + u"_xsd";
    solutionName = CUnicodeString(InfoPathNs::SolutionPrefix) + templateName;
}

// Walks the pages, and the blocks of each page, in their order. That order becomes the order of
// the schema's sequence and of the fields in both instance files, so this must run before any of
// them is written.
void CInfoPathExporter::collectFields()
{
    // Starts from an empty list, so a second Export on the same object does not double the fields.
    fields.DeleteAll();
    // Blocks bound to one field give one element name, and a schema that
    // declares an element twice does not compile. Each name is declared and
    // held once, where it first comes; the view binds every block of the field
    // to it.
    std::unordered_set<std::u16string> seen;
    for (ILayout* page : pages) {
        IBlocks* blocks = page->GetBlocks();
        for (int i = 0; i < blocks->GetCount(); ++i) {
            IBlock* block = blocks->GetAt(i);
            const int kind = block->GetBlockType();
            KV_ASSERT(kind >= 0 && kind < BlockTypeCount);
            if (kind == BT_Checkmark || IsEntryFieldKind(kind)) {
                // The name is escaped once, here. The writers insert it as it stands, and escaping
                // it again there would spoil names that hold escaped characters.
                const CUnicodeString name = XmlEscape(ExportTools::MakeExportFieldName(block));
                // The insert reports true only for a name not met before. The first block of a
                // name therefore also decides whether the field is boolean.
                if (seen.insert(std::u16string(name.GetView())).second) {
                    fields.Add(CField{name, kind == BT_Checkmark});
                }
            }
        }
    }
}

// Makes the folder if needed, collects the fields, writes the five fixed files and then commits
// them. The view goes first because writing it fills the picture list that the manifest needs.
void CInfoPathExporter::Export()
{
    if (!KV::FileSystem::AccessDir(folder)) {
        // Only the template's own folder is made; its parent must exist.
        KV::CUnicodeString parent = folder;
        // Trailing slashes go first, so that the parent is taken from the folder's own name:
        // /out/form// is cut to /out/form. The length check leaves a lone slash as it is.
        while (parent.Length() > 1 && parent[parent.Length() - 1] == u'/') {
            parent = parent.Left(parent.Length() - 1);
        }
        parent = KV::FileSystem::GetDrivePath(parent);
        // An empty parent means the path names no directory above the folder, so there is nothing
        // to check. When the parent is missing, the error names the folder that was asked for, not
        // the parent.
        if (!parent.IsEmpty() && !KV::FileSystem::AccessDir(parent)) {
            KV::ThrowFileException(KV::FE_NotFound, folder);
        }
        KV::FileSystem::CreateDir(folder);
    }
    collectFields();
    // The files are written under temporary names and take their own names only
    // once all are complete, so a failure never leaves a template of old and
    // new files.
    CTemplateFiles files(folder);
    // Names of the picture files, gathered while the view is written and then listed in the
    // manifest.
    KV::CArray<CUnicodeString> pictures;
    {
        // Each file has a writer of its own, closed before the next one is begun, so all five are
        // closed when Commit runs.
        CXmlFileWriter writer;
        writer.Open(files.Add(u"view.xsl").File());
        WriteInfoPathView(writer, pages, templateNamespace, &files, pictures);
        writer.Close();
    }
    {
        CXmlFileWriter writer;
        writer.Open(files.Add(u"manifest.xsf").File());
        writeManifest(writer, pictures);
        writer.Close();
    }
    {
        CXmlFileWriter writer;
        writer.Open(files.Add(u"myschema.xsd").File());
        writeSchema(writer);
        writer.Close();
    }
    {
        CXmlFileWriter writer;
        writer.Open(files.Add(u"template.xml").File());
        writeTemplate(writer);
        writer.Close();
    }
    {
        CXmlFileWriter writer;
        writer.Open(files.Add(u"sampledata.xml").File());
        writeSampleData(writer);
        writer.Close();
    }
    // An exception from any step above skips this call.
    files.Commit();
}

// Describes the template's package. The file names listed here repeat those given to files.Add in
// Export, and the root element name repeats the one in writeSchema, so a rename has to be made in
// both places.
void CInfoPathExporter::writeManifest(CXmlFileWriter& w, const KV::CArray<CUnicodeString>& pictures) const
{
    const CUnicodeString ns = XmlEscape(templateNamespace);
    // The start tag stays open over the following lines, which add attributes, until the line
    // declaring the my prefix closes it.
    w.WriteLine(u"<xsf:xDocumentClass trustSetting=\"automatic\" trustLevel=\"restricted\" solutionFormatVersion=\"2.0.0.0\"");
    // The solution name, solution version and product version appear again in the first processing
    // instruction of writeTemplate; the two places must be changed together.
    w.WriteLine(CUnicodeString(u"solutionVersion=\"1.0.0.2\" productVersion=\"12.0.0\" name=\"urn:")
        + XmlEscape(solutionName) + u"\"");
    w.WriteLine(pairOf(u"xsf", InfoPathNs::Xsf, u"xsf2", InfoPathNs::Xsf2));
    w.WriteLine(pairOf(u"msxsl", InfoPathNs::Msxsl, u"xd", InfoPathNs::Xd));
    w.WriteLine(pairOf(u"xsi", InfoPathNs::Xsi, u"xdUtil", InfoPathNs::XdUtil));
    w.WriteLine(pairOf(u"xdXDocument", InfoPathNs::XdXDocument, u"xdMath", InfoPathNs::XdMath));
    w.WriteLine(pairOf(u"xdDate", InfoPathNs::XdDate, u"xdExtension", InfoPathNs::XdExtension));
    w.WriteLine(pairOf(u"xdEnvironment", InfoPathNs::XdEnvironment, u"xdUser", InfoPathNs::XdUser));
    w.WriteLine(CUnicodeString(u"xmlns:my=\"") + ns + u"\">");
    w.WriteLine(u"<xsf:package>");
    w.WriteLine(u"<xsf:files>");
    w.WriteLine(u"<xsf:file name=\"myschema.xsd\">");
    w.WriteLine(u"<xsf:fileProperties>");
    w.WriteLine(CUnicodeString(u"<xsf:property name=\"namespace\" type=\"string\" value=\"") + ns + u"\"></xsf:property>");
    w.WriteLine(u"<xsf:property name=\"editability\" type=\"string\" value=\"full\"></xsf:property>");
    w.WriteLine(u"<xsf:property name=\"rootElement\" type=\"string\" value=\"myFields\"></xsf:property>");
    w.WriteLine(u"<xsf:property name=\"useOnDemandAlgorithm\" type=\"string\" value=\"yes\"></xsf:property>");
    w.WriteLine(u"</xsf:fileProperties>");
    w.WriteLine(u"</xsf:file>");
    w.WriteLine(u"<xsf:file name=\"template.xml\"></xsf:file>");
    w.WriteLine(u"<xsf:file name=\"sampledata.xml\">");
    w.WriteLine(u"<xsf:fileProperties>");
    w.WriteLine(u"<xsf:property name=\"fileType\" type=\"string\" value=\"sampleData\"></xsf:property>");
    w.WriteLine(u"</xsf:fileProperties>");
    w.WriteLine(u"</xsf:file>");
    w.WriteLine(u"<xsf:file name=\"view.xsl\">");
    w.WriteLine(u"<xsf:fileProperties>");
    // The view's language is the interface language of the message texts.
    w.WriteLine(CUnicodeString(u"<xsf:property name=\"lang\" type=\"string\" value=\"")
        + KV::UnicodeStr(KV::GetCurrentLanguageCode()) + u"\"></xsf:property>");
    w.WriteLine(u"<xsf:property name=\"componentId\" type=\"string\" value=\"2\"></xsf:property>");
    w.WriteLine(u"<xsf:property name=\"xmlToEditName\" type=\"string\" value=\"2\"></xsf:property>");
    w.WriteLine(u"</xsf:fileProperties>");
    w.WriteLine(u"</xsf:file>");
    // Pictures need no properties, only an entry each. With no pictures the loop adds nothing.
    for (const CUnicodeString& picture : pictures) {
        w.WriteLine(CUnicodeString(u"<xsf:file name=\"") + XmlEscape(picture) + u"\"></xsf:file>");
    }
    w.WriteLine(u"</xsf:files>");
    w.WriteLine(u"</xsf:package>");
    w.WriteLine(u"<xsf:importParameters enabled=\"yes\"></xsf:importParameters>");
    w.WriteLine(u"<xsf:documentVersionUpgrade>");
    w.WriteLine(u"<xsf:useTransform transform=\"\" minVersionToUpgrade=\"0.0.0.0\"></xsf:useTransform>");
    w.WriteLine(u"</xsf:documentVersionUpgrade>");
    w.WriteLine(u"<xsf:extensions>");
    w.WriteLine(u"<xsf:extension name=\"SolutionDefinitionExtensions\">");
    w.WriteLine(u"<xsf2:solutionDefinition runtimeCompatibility=\"client\">");
    w.WriteLine(u"<xsf2:offline openIfQueryFails=\"yes\" cacheQueries=\"yes\"></xsf2:offline>");
    w.WriteLine(u"</xsf2:solutionDefinition>");
    w.WriteLine(u"</xsf:extension>");
    w.WriteLine(u"</xsf:extensions>");
    // The default attribute refers to the view by name, so it must equal the name of the view
    // element on the next line.
    w.WriteLine(u"<xsf:views default=\"View\">");
    w.WriteLine(u"<xsf:view name=\"View\" caption=\"View\">");
    w.WriteLine(u"<xsf:mainpane transform=\"view.xsl\"></xsf:mainpane>");
    w.WriteLine(u"</xsf:view>");
    w.WriteLine(u"</xsf:views>");
    w.WriteLine(u"<xsf:applicationParameters application=\"InfoPath Design Mode\">");
    w.WriteLine(CUnicodeString(u"<xsf:solutionProperties lastOpenView=\"view.xsl\" fullyEditableNamespace=\"") + ns
        + u"\"></xsf:solutionProperties>");
    w.WriteLine(u"</xsf:applicationParameters>");
    w.WriteLine(u"<xsf:documentSchemas>");
    // The location is a pair: the namespace, a space, then the schema's file name.
    w.WriteLine(CUnicodeString(u"<xsf:documentSchema rootSchema=\"yes\" location=\"") + ns
        + u" myschema.xsd\"></xsf:documentSchema>");
    w.WriteLine(u"</xsf:documentSchemas>");
    w.WriteLine(u"<xsf:fileNew>");
    w.WriteLine(u"<xsf:initialXmlDocument caption=\"Template\" href=\"template.xml\"></xsf:initialXmlDocument>");
    w.WriteLine(u"</xsf:fileNew>");
    w.WriteLine(u"</xsf:xDocumentClass>");
}

// Declares myFields as a sequence of references, then every field as a global element with its
// type. A checkmark named Paid gives a reference to my:Paid and, further down, an element Paid of
// type xsd:boolean. References may come before the declarations they point to, since global
// declarations have no order.
void CInfoPathExporter::writeSchema(CXmlFileWriter& w) const
{
    const CUnicodeString ns = XmlEscape(templateNamespace);
    w.WriteLine(u"<xsd:schema");
    w.WriteLine(CUnicodeString(u"targetNamespace=\"") + ns + u"\"");
    w.WriteLine(CUnicodeString(u"xmlns:my=\"") + ns + u"\"");
    w.WriteLine(InfoPathNs::Declaration(u"xsd", InfoPathNs::Xsd));
    w.WriteLine(u">");
    w.WriteLine(u"<xsd:element name=\"myFields\">");
    w.WriteLine(u"<xsd:complexType>");
    w.WriteLine(u"<xsd:sequence>");
    // A reference without occurrence limits means exactly once, so an instance must hold every
    // field, in this order. The instance writers loop over the same list for that reason.
    for (const CField& field : fields) {
        w.WriteLine(CUnicodeString(u"<xsd:element ref=\"my:") + field.name + u"\"/>");
    }
    w.WriteLine(u"</xsd:sequence>");
    // Lets the root carry attributes of the XML namespace, such as xml:lang. With lax processing
    // they are validated only where a declaration for them is found.
    w.WriteLine(CUnicodeString(u"<xsd:anyAttribute namespace=\"") + InfoPathNs::Xml + u"\" processContents=\"lax\"/>");
    w.WriteLine(u"</xsd:complexType>");
    w.WriteLine(u"</xsd:element>");
    for (const CField& field : fields) {
        w.WriteLine(CUnicodeString(u"<xsd:element type=\"") + (field.isBoolean ? u"xsd:boolean" : u"xsd:string")
            + u"\" name=\"" + field.name + u"\"/>");
    }
    w.WriteLine(u"</xsd:schema>");
}

namespace {

// A field of an instance. A checkmark holds the view's off value, since an
// empty one is no xsd:boolean.
CUnicodeString instanceField(const CUnicodeString& name, bool isBoolean)
{
    if (isBoolean) {
        // The name is already escaped, so it goes into both tags unchanged.
        return CUnicodeString(u"<my:") + name + u">false</my:" + name + u">";
    }
    // An empty element is a valid xsd:string, of length zero.
    return CUnicodeString(u"<my:") + name + u"/>";
}

} // namespace

// Writes the instance a new form starts from. The processing instructions stand before the root
// element and tie the document to manifest.xsf and to InfoPath.
void CInfoPathExporter::writeTemplate(CXmlFileWriter& w) const
{
    w.WriteLine(CUnicodeString(u"<?mso-infoPathSolution name=\"urn:") + XmlEscape(solutionName)
        + u"\" href=\"manifest.xsf\" solutionVersion=\"1.0.0.2\" productVersion=\"12.0.0\" PIVersion=\"1.0.0.0\" ?>");
    w.WriteLine(u"<?mso-application progid=\"InfoPath.Document\" versionProgid=\"InfoPath.Document.2\"?>");
    w.WriteLine(CUnicodeString(u"<my:myFields xmlns:my=\"") + XmlEscape(templateNamespace) + u"\">");
    for (const CField& field : fields) {
        w.WriteLine(instanceField(field.name, field.isBoolean));
    }
    w.WriteLine(u"</my:myFields>");
}

// Writes the same fields with the same starting values as writeTemplate, but without the
// processing instructions and with the xd prefix declared on the root.
void CInfoPathExporter::writeSampleData(CXmlFileWriter& w) const
{
    const CUnicodeString ns = XmlEscape(templateNamespace);
    w.WriteLine(CUnicodeString(u"<my:myFields xmlns:my=\"") + ns + u"\"");
    w.WriteLine(InfoPathNs::Declaration(u"xd", InfoPathNs::Xd));
    w.WriteLine(u">");
    for (const CField& field : fields) {
        w.WriteLine(instanceField(field.name, field.isBoolean));
    }
    // No xd:SchemaInfo element follows the fields: the template's own schema
    // does not allow one, and the sample data must pass it.
    w.WriteLine(u"</my:myFields>");
}
