// XML Schema over libxml2 (see XmlSchema.h): finding the schema element,
// copying and compiling it behind closed doors, and the walk over the copy.
#include "XmlSchema.h"
#include "XmlLibrary.h"

#include "XmlDomPrivate.h"
#include "XmlSchemaGate.h"

#include "kv/Errors.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using KV::CUnicodeString;

const char16_t* const XmlSchemaNamespaceName = u"http://www.w3.org/2001/XMLSchema";

namespace {

constexpr std::string_view XsdNamespace = "http://www.w3.org/2001/XMLSchema";

const xmlChar* xmlText(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// Whether the node is an element of the XML Schema namespace with that local name.
bool isXsd(const xmlNode* node, std::string_view local)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
        XmlTextView(node->ns->href) == XsdNamespace && XmlTextView(node->name) == local;
}

bool isXsdElement(const xmlNode* node)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
        XmlTextView(node->ns->href) == XsdNamespace;
}

// The value of an attribute without namespace; false when there is none.
bool getAttribute(const xmlNode* node, const char* name, std::string& value)
{
    return XmlAttributeValue(node, name, value);
}

CUnicodeString attributeText(const xmlNode* node, const char* name)
{
    std::string value;
    return getAttribute(node, name, value) ? CUnicodeString::FromUtf8(value) : CUnicodeString();
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// minOccurs or maxOccurs of the node: 1 when absent, -1 for "unbounded",
// values beyond 32 bits held at INT_MAX. libxml2 has refused other forms.
int occursOf(const xmlNode* node, const char* name)
{
    std::string value;
    if (!getAttribute(node, name, value)) {
        return 1;
    }
    std::string_view text = trimmed(value);
    if (text == "unbounded") {
        return -1;
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return 1;
    }
    long long number = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return 1;
        }
        number = number * 10 + (ch - '0');
        if (number > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(number);
}

// The first child in the XML Schema namespace other than annotations.
xmlNodePtr firstXsdChild(const xmlNode* node)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (isXsdElement(child) && !isXsd(child, "annotation")) {
            return child;
        }
    }
    return nullptr;
}

bool isCompositor(const xmlNode* node)
{
    return isXsd(node, "sequence") || isXsd(node, "all") || isXsd(node, "choice");
}

// The particle of a complex type or of its derivation: the first model
// group or group reference among the children.
xmlNodePtr particleChild(const xmlNode* node)
{
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
        if (isCompositor(child) || isXsd(child, "group")) {
            return child;
        }
    }
    return nullptr;
}

struct CSchemaParserContextDeleter {
    void operator()(xmlSchemaParserCtxtPtr context) const { XmlLibrary::Xml().xmlSchemaFreeParserCtxt(context); }
};

struct CDocDeleter {
    void operator()(xmlDocPtr document) const { XmlLibrary::Xml().xmlFreeDoc(document); }
};

void ignoreSchemaError(void*, xmlErrorPtr) {}

// Compiling never loads anything: every external entity, schema document or
// DTD that libxml2 asks for is refused.
xmlParserInputPtr refuseEveryLoad(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

// Puts the refusing loader in place while it lives.
class CRefusingEntityLoader {
public:
    CRefusingEntityLoader() : previous(XmlLibrary::Xml().xmlGetExternalEntityLoader()) { XmlLibrary::Xml().xmlSetExternalEntityLoader(refuseEveryLoad); }
    ~CRefusingEntityLoader() { XmlLibrary::Xml().xmlSetExternalEntityLoader(previous); }
    CRefusingEntityLoader(const CRefusingEntityLoader&) = delete;
    CRefusingEntityLoader& operator=(const CRefusingEntityLoader&) = delete;

private:
    xmlExternalEntityLoader previous;
};

// How deep elements may nest below the schema element. Copying and compiling
// recurse per level inside libxml2, so a hostile document nested tens of
// thousands deep would overflow the stack; the program's own schemas nest a
// few levels per level of the data model, whose depth is bounded far below.
constexpr int MaxSchemaDepth = 2048;

// Whether the schema may be copied and compiled: no element would make
// libxml2 read another schema document, and nothing nests too deep.
bool staysInside(const xmlNode* root)
{
    const xmlNode* node = root;
    int depth = 0;
    while (node != nullptr) {
        if (isXsd(node, "import") || isXsd(node, "include") || isXsd(node, "redefine")) {
            return false;
        }
        if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
            if (++depth > MaxSchemaDepth) {
                return false;
            }
            node = node->children;
            continue;
        }
        while (node != root && node->next == nullptr) {
            node = node->parent;
            --depth;
        }
        node = node == root ? nullptr : node->next;
    }
    return true;
}

bool compiles(xmlDocPtr document)
{
    CRefusingEntityLoader loader;
    std::unique_ptr<xmlSchemaParserCtxt, CSchemaParserContextDeleter> context(XmlLibrary::Xml().xmlSchemaNewDocParserCtxt(document));
    if (context == nullptr) {
        throw KV::CMemoryException();
    }
    XmlLibrary::Xml().xmlSchemaSetParserStructuredErrors(context.get(), ignoreSchemaError, nullptr);
    xmlSchemaPtr schema = XmlLibrary::Xml().xmlSchemaParse(context.get());
    if (schema == nullptr) {
        return false;
    }
    XmlLibrary::Xml().xmlSchemaFree(schema);
    return true;
}

} // namespace

// The copied schema document and its named components.
class CXmlSchemaTree {
public:
    explicit CXmlSchemaTree(xmlDocPtr document) : document(document) {}

    xmlNodePtr Root() const { return XmlLibrary::Xml().xmlDocGetRootElement(document.get()); }

    // Fills the tables of global components, each by its local name.
    void Index()
    {
        std::string value;
        targetNamespace = getAttribute(Root(), "targetNamespace", value) ? value : std::string();
        for (xmlNodePtr child = Root()->children; child != nullptr; child = child->next) {
            if (!isXsdElement(child) || !getAttribute(child, "name", value)) {
                continue;
            }
            const std::string_view local = XmlTextView(child->name);
            if (local == "element") {
                elements.emplace(value, child);
                globalElements.push_back(child);
            } else if (local == "complexType" || local == "simpleType") {
                types.emplace(value, child);
            } else if (local == "group") {
                groups.emplace(value, child);
            }
        }
    }

    // A qualified name written in an attribute value, resolved against the
    // namespace declarations in scope at the node.
    struct CName {
        bool resolved = false;
        std::string nameSpace;
        std::string local;
    };
    CName Resolve(const xmlNode* node, std::string_view qualified) const
    {
        CName name;
        qualified = trimmed(qualified);
        const std::size_t colon = qualified.find(':');
        std::string prefix;
        if (colon == std::string_view::npos) {
            name.local = std::string(qualified);
        } else {
            prefix = std::string(qualified.substr(0, colon));
            name.local = std::string(qualified.substr(colon + 1));
        }
        xmlNsPtr ns = XmlLibrary::Xml().xmlSearchNs(document.get(), const_cast<xmlNodePtr>(node),
            prefix.empty() ? nullptr : xmlText(prefix.c_str()));
        if (ns == nullptr && !prefix.empty()) {
            return name;
        }
        name.resolved = true;
        name.nameSpace = ns == nullptr ? std::string() : std::string(XmlTextView(ns->href));
        return name;
    }

    // The global component of the name in the schema's target namespace, or null.
    static xmlNodePtr Find(const std::unordered_map<std::string, xmlNodePtr>& table, const CName& name,
        const std::string& targetNamespace)
    {
        if (!name.resolved || name.nameSpace != targetNamespace) {
            return nullptr;
        }
        const auto found = table.find(name.local);
        return found == table.end() ? nullptr : found->second;
    }

    std::unique_ptr<xmlDoc, CDocDeleter> document;
    std::string targetNamespace;
    std::unordered_map<std::string, xmlNodePtr> elements;
    std::unordered_map<std::string, xmlNodePtr> types;
    std::unordered_map<std::string, xmlNodePtr> groups;
    std::vector<xmlNodePtr> globalElements;
};

// Makes the handles and answers for them.
struct CXmlSchemaWalk {
    using CTree = std::shared_ptr<CXmlSchemaTree>;

    static CXmlSchemaType Type(const CTree& tree, TXmlSchemaTypeKind kind, xmlNodePtr node,
        const CUnicodeString& builtIn = CUnicodeString())
    {
        CXmlSchemaType type;
        type.tree = tree;
        type.present = true;
        type.kind = kind;
        type.node = node;
        type.builtIn = builtIn;
        return type;
    }

    static CXmlSchemaParticle Particle(const CTree& tree, TXmlSchemaParticleKind kind, xmlNodePtr node,
        xmlNodePtr occursNode, xmlNodePtr extension = nullptr)
    {
        CXmlSchemaParticle particle;
        particle.tree = tree;
        particle.present = true;
        particle.kind = kind;
        particle.node = node;
        particle.occursNode = occursNode;
        particle.extension = extension;
        return particle;
    }

    static xmlNodePtr NodeOf(const CXmlSchemaType& type) { return static_cast<xmlNodePtr>(type.node); }
    static xmlNodePtr NodeOf(const CXmlSchemaParticle& particle) { return static_cast<xmlNodePtr>(particle.node); }

    // The type named in an attribute value at the node.
    static CXmlSchemaType NamedType(const CTree& tree, const xmlNode* node, std::string_view qualified)
    {
        const CXmlSchemaTree::CName name = tree->Resolve(node, qualified);
        if (name.resolved && name.nameSpace == XsdNamespace) {
            return Type(tree, XSTK_BuiltIn, nullptr, CUnicodeString::FromUtf8(name.local));
        }
        xmlNodePtr found = CXmlSchemaTree::Find(tree->types, name, tree->targetNamespace);
        if (found == nullptr) {
            return Type(tree, XSTK_Unknown, const_cast<xmlNodePtr>(node));
        }
        return Type(tree, isXsd(found, "complexType") ? XSTK_Complex : XSTK_Simple, found);
    }

    // The type of an element declaration: named, inline, or "anyType".
    static CXmlSchemaType ElementType(const CTree& tree, xmlNodePtr declaration)
    {
        std::string value;
        if (getAttribute(declaration, "type", value)) {
            return NamedType(tree, declaration, value);
        }
        for (xmlNodePtr child = declaration->children; child != nullptr; child = child->next) {
            if (isXsd(child, "complexType")) {
                return Type(tree, XSTK_Complex, child);
            }
            if (isXsd(child, "simpleType")) {
                return Type(tree, XSTK_Simple, child);
            }
        }
        return Type(tree, XSTK_BuiltIn, nullptr, CUnicodeString(u"anyType"));
    }

    // The particle that a child of a model group (or of a complex type) stands for.
    static CXmlSchemaParticle ParticleOf(const CTree& tree, xmlNodePtr node)
    {
        std::string value;
        if (isXsd(node, "element")) {
            if (!getAttribute(node, "ref", value)) {
                return Particle(tree, XSPK_Element, node, node);
            }
            xmlNodePtr declaration =
                CXmlSchemaTree::Find(tree->elements, tree->Resolve(node, value), tree->targetNamespace);
            return declaration == nullptr ? Particle(tree, XSPK_Unknown, node, node)
                                          : Particle(tree, XSPK_Element, declaration, node);
        }
        if (isXsd(node, "any")) {
            return Particle(tree, XSPK_Any, node, node);
        }
        if (isXsd(node, "sequence")) {
            return Particle(tree, XSPK_Sequence, node, node);
        }
        if (isXsd(node, "all")) {
            return Particle(tree, XSPK_All, node, node);
        }
        if (isXsd(node, "choice")) {
            return Particle(tree, XSPK_Choice, node, node);
        }
        if (isXsd(node, "group") && getAttribute(node, "ref", value)) {
            xmlNodePtr group = CXmlSchemaTree::Find(tree->groups, tree->Resolve(node, value), tree->targetNamespace);
            xmlNodePtr compositor = group == nullptr ? nullptr : firstXsdChild(group);
            if (compositor != nullptr && isCompositor(compositor)) {
                CXmlSchemaParticle particle = ParticleOf(tree, compositor);
                particle.occursNode = node;
                return particle;
            }
        }
        return Particle(tree, XSPK_Unknown, node, node);
    }

    // Whether a particle standing for a complex type's content leaves the
    // content empty: a sequence or all without particles, a choice without
    // particles that may be left out, or a particle that may not occur.
    static bool LeavesContentEmpty(const CXmlSchemaParticle& particle)
    {
        if (particle.GetMaxOccurs() == 0) {
            return true;
        }
        const TXmlSchemaParticleKind kind = particle.GetKind();
        if (kind != XSPK_Sequence && kind != XSPK_All && kind != XSPK_Choice) {
            return false;
        }
        const xmlNode* node = NodeOf(particle);
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (isXsdElement(child) && !isXsd(child, "annotation")) {
                return false;
            }
        }
        return kind != XSPK_Choice || particle.GetMinOccurs() == 0;
    }

    // The content particle of a complex type element, or of a derivation
    // element: null when it leaves the content empty.
    static CXmlSchemaParticle OwnContent(const CTree& tree, const xmlNode* node)
    {
        xmlNodePtr child = particleChild(node);
        if (child == nullptr) {
            return CXmlSchemaParticle();
        }
        CXmlSchemaParticle particle = ParticleOf(tree, child);
        return LeavesContentEmpty(particle) ? CXmlSchemaParticle() : particle;
    }

    // The content model of a complex type element. depth bounds the chain of
    // extensions (libxml2 refuses circular ones; the bound keeps the walk
    // safe regardless).
    static CXmlSchemaParticle ContentModel(const CTree& tree, const xmlNode* complexType, int depth = 0)
    {
        for (xmlNodePtr child = complexType->children; child != nullptr; child = child->next) {
            if (isXsd(child, "simpleContent")) {
                return CXmlSchemaParticle();
            }
            if (!isXsd(child, "complexContent")) {
                continue;
            }
            xmlNodePtr derivation = firstXsdChild(child);
            if (derivation == nullptr) {
                return CXmlSchemaParticle();
            }
            CXmlSchemaParticle own = OwnContent(tree, derivation);
            if (!isXsd(derivation, "extension")) {
                return own;
            }
            CXmlSchemaParticle base = ExtensionBase(tree, derivation, depth);
            if (base.IsNull() || own.IsNull()) {
                return base.IsNull() ? own : base;
            }
            return Particle(tree, XSPK_Sequence, derivation, nullptr, derivation);
        }
        return OwnContent(tree, complexType);
    }

    // The content model of the complex type an extension derives from.
    static CXmlSchemaParticle ExtensionBase(const CTree& tree, const xmlNode* extension, int depth)
    {
        std::string base;
        if (depth > 64 || !getAttribute(extension, "base", base)) {
            return CXmlSchemaParticle();
        }
        const CXmlSchemaType type = NamedType(tree, extension, base);
        if (type.GetKind() != XSTK_Complex) {
            return CXmlSchemaParticle();
        }
        return ContentModel(tree, NodeOf(type), depth + 1);
    }

    // The derivation element of a simple type.
    static xmlNodePtr Derivation(const CXmlSchemaType& type)
    {
        return type.GetKind() == XSTK_Simple ? firstXsdChild(NodeOf(type)) : nullptr;
    }

    // The restriction element of a simple type derived by restriction.
    static xmlNodePtr Restriction(const CXmlSchemaType& type)
    {
        xmlNodePtr derivation = Derivation(type);
        return isXsd(derivation, "restriction") ? derivation : nullptr;
    }

    static void FacetValues(const CXmlSchemaType& type, std::string_view facet, KV::CArray<CUnicodeString>& values)
    {
        values.DeleteAll();
        xmlNodePtr restriction = Restriction(type);
        if (restriction == nullptr) {
            return;
        }
        for (xmlNodePtr child = restriction->children; child != nullptr; child = child->next) {
            if (isXsd(child, facet)) {
                values.Add(attributeText(child, "value"));
            }
        }
    }
};

// ---------------------------------------------------------------------------
// Types

CUnicodeString CXmlSchemaType::GetName() const
{
    if (kind == XSTK_BuiltIn) {
        return builtIn;
    }
    return kind == XSTK_Unknown ? CUnicodeString() : attributeText(CXmlSchemaWalk::NodeOf(*this), "name");
}

TXmlSchemaContentType CXmlSchemaType::GetContentType() const
{
    if (kind != XSTK_Complex) {
        return XSCT_Empty;
    }
    const xmlNode* self = CXmlSchemaWalk::NodeOf(*this);
    std::string mixed;
    bool isMixed = getAttribute(self, "mixed", mixed) && (trimmed(mixed) == "true" || trimmed(mixed) == "1");
    for (xmlNodePtr child = self->children; child != nullptr; child = child->next) {
        if (isXsd(child, "simpleContent")) {
            return XSCT_TextOnly;
        }
        if (isXsd(child, "complexContent") && getAttribute(child, "mixed", mixed)) {
            isMixed = trimmed(mixed) == "true" || trimmed(mixed) == "1";
        }
    }
    if (GetContentModel().IsNull()) {
        return XSCT_Empty;
    }
    return isMixed ? XSCT_Mixed : XSCT_ElementOnly;
}

CXmlSchemaParticle CXmlSchemaType::GetContentModel() const
{
    if (kind != XSTK_Complex) {
        return CXmlSchemaParticle();
    }
    return CXmlSchemaWalk::ContentModel(tree, CXmlSchemaWalk::NodeOf(*this));
}

TXmlSchemaDerivation CXmlSchemaType::GetDerivation() const
{
    const xmlNode* derivation = CXmlSchemaWalk::Derivation(*this);
    if (isXsd(derivation, "restriction")) {
        return XSDM_Restriction;
    }
    if (isXsd(derivation, "list")) {
        return XSDM_List;
    }
    return isXsd(derivation, "union") ? XSDM_Union : XSDM_None;
}

void CXmlSchemaType::GetBaseTypes(KV::CArray<CXmlSchemaType>& types) const
{
    types.DeleteAll();
    const xmlNode* derivation = CXmlSchemaWalk::Derivation(*this);
    std::string value;
    if (isXsd(derivation, "restriction")) {
        if (getAttribute(derivation, "base", value)) {
            types.Add(CXmlSchemaWalk::NamedType(tree, derivation, value));
            return;
        }
    } else if (isXsd(derivation, "union")) {
        if (getAttribute(derivation, "memberTypes", value)) {
            std::string_view rest = value;
            while (!(rest = trimmed(rest)).empty()) {
                const std::size_t end = rest.find_first_of(" \t\r\n");
                types.Add(CXmlSchemaWalk::NamedType(tree, derivation, rest.substr(0, end)));
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
            }
        }
    } else {
        return;
    }
    for (xmlNodePtr child = derivation->children; child != nullptr; child = child->next) {
        if (isXsd(child, "simpleType")) {
            types.Add(CXmlSchemaWalk::Type(tree, XSTK_Simple, child));
        }
    }
}

bool CXmlSchemaType::GetFacet(TXmlSchemaFacet facet, CUnicodeString& value) const
{
    static const char* const names[] = {"minExclusive", "minInclusive", "maxExclusive", "maxInclusive", "length",
        "minLength", "maxLength", "totalDigits", "fractionDigits"};
    KV_ASSERT(facet >= XSF_MinExclusive && facet <= XSF_FractionDigits);
    const xmlNode* restriction = CXmlSchemaWalk::Restriction(*this);
    if (restriction == nullptr) {
        return false;
    }
    for (xmlNodePtr child = restriction->children; child != nullptr; child = child->next) {
        if (isXsd(child, names[facet])) {
            value = attributeText(child, "value");
            return true;
        }
    }
    return false;
}

void CXmlSchemaType::GetPatterns(KV::CArray<CUnicodeString>& values) const
{
    CXmlSchemaWalk::FacetValues(*this, "pattern", values);
}

void CXmlSchemaType::GetEnumerations(KV::CArray<CUnicodeString>& values) const
{
    CXmlSchemaWalk::FacetValues(*this, "enumeration", values);
}

TXmlSchemaWhiteSpace CXmlSchemaType::GetWhiteSpace() const
{
    KV::CArray<CUnicodeString> values;
    CXmlSchemaWalk::FacetValues(*this, "whiteSpace", values);
    if (values.IsEmpty()) {
        return XSWS_None;
    }
    const std::string value(trimmed(values[0].ToUtf8()));
    if (value == "preserve") {
        return XSWS_Preserve;
    }
    if (value == "replace") {
        return XSWS_Replace;
    }
    return value == "collapse" ? XSWS_Collapse : XSWS_None;
}

// ---------------------------------------------------------------------------
// Particles

int CXmlSchemaParticle::GetMinOccurs() const
{
    return occursOf(static_cast<const xmlNode*>(occursNode), "minOccurs");
}

int CXmlSchemaParticle::GetMaxOccurs() const
{
    return occursOf(static_cast<const xmlNode*>(occursNode), "maxOccurs");
}

CUnicodeString CXmlSchemaParticle::GetId() const
{
    if (extension != nullptr || kind == XSPK_Unknown) {
        return CUnicodeString();
    }
    return attributeText(CXmlSchemaWalk::NodeOf(*this), "id");
}

CUnicodeString CXmlSchemaParticle::GetName() const
{
    return kind == XSPK_Element ? attributeText(CXmlSchemaWalk::NodeOf(*this), "name") : CUnicodeString();
}

CXmlSchemaType CXmlSchemaParticle::GetType() const
{
    return kind == XSPK_Element ? CXmlSchemaWalk::ElementType(tree, CXmlSchemaWalk::NodeOf(*this)) : CXmlSchemaType();
}

void CXmlSchemaParticle::GetParticles(KV::CArray<CXmlSchemaParticle>& particles) const
{
    particles.DeleteAll();
    if (extension != nullptr) {
        const auto* derivation = static_cast<const xmlNode*>(extension);
        particles.Add(CXmlSchemaWalk::ExtensionBase(tree, derivation, 0));
        particles.Add(CXmlSchemaWalk::OwnContent(tree, derivation));
        return;
    }
    if (kind != XSPK_Sequence && kind != XSPK_All && kind != XSPK_Choice) {
        return;
    }
    for (xmlNodePtr child = CXmlSchemaWalk::NodeOf(*this)->children; child != nullptr; child = child->next) {
        if (isXsdElement(child) && !isXsd(child, "annotation")) {
            particles.Add(CXmlSchemaWalk::ParticleOf(tree, child));
        }
    }
}

// ---------------------------------------------------------------------------
// The schema

CXmlSchema::CXmlSchema() = default;
CXmlSchema::~CXmlSchema() = default;

CXmlDomNode CXmlSchema::FindSchemaNode(const CXmlDomDocument& document)
{
    xmlDocPtr doc = CXmlDomAccess::Document(document);
    if (doc == nullptr) {
        return CXmlDomNode();
    }
    xmlXPathContextPtr context = XmlLibrary::Xml().xmlXPathNewContext(doc);
    if (context == nullptr) {
        throw KV::CMemoryException();
    }
    xmlNodePtr found = nullptr;
    const std::string ns(XsdNamespace);
    if (XmlLibrary::Xml().xmlXPathRegisterNs(context, xmlText("tempNS"), xmlText(ns.c_str())) == 0) {
        // The first schema element in document order, the same node as the
        // first of "//tempNS:schema"; a positional step lets libxml2 stop at
        // it instead of collecting every node of the document first.
        xmlXPathObjectPtr result = XmlLibrary::Xml().xmlXPathEvalExpression(xmlText("/descendant::tempNS:schema[1]"), context);
        if (result != nullptr && result->nodesetval != nullptr && result->nodesetval->nodeNr > 0) {
            found = result->nodesetval->nodeTab[0];
        }
        XmlLibrary::Xml().xmlXPathFreeObject(result);
    }
    XmlLibrary::Xml().xmlXPathFreeContext(context);
    return CXmlDomAccess::MakeNode(document.GetDocumentNode(), found);
}

TXmlSchemaLoadResult CXmlSchema::Load(const CXmlDomDocument& document)
{
    const CXmlDomNode schemaNode = FindSchemaNode(document);
    if (schemaNode.IsNull()) {
        return XSLR_NoSchema;
    }
    xmlNodePtr original = CXmlDomAccess::Node(schemaNode);
    if (!staysInside(original)) {
        return XSLR_Refused;
    }

    auto loaded = std::make_shared<CXmlSchemaTree>(XmlLibrary::Xml().xmlNewDoc(xmlText("1.0")));
    if (loaded->document == nullptr) {
        throw KV::CMemoryException();
    }
    xmlNodePtr copy = XmlLibrary::Xml().xmlDocCopyNode(original, loaded->document.get(), 1);
    if (copy == nullptr) {
        throw KV::CMemoryException();
    }
    XmlLibrary::Xml().xmlDocSetRootElement(loaded->document.get(), copy);
    // Qualified names in attribute values ("xsd:string", "tns:Item") may use
    // prefixes declared above the schema element; the copy declares them all
    // (xmlNewNs leaves a prefix the copy already declares alone).
    if (xmlNsPtr* inScope = XmlLibrary::Xml().xmlGetNsList(original->doc, original)) {
        for (xmlNsPtr* ns = inScope; *ns != nullptr; ++ns) {
            XmlLibrary::Xml().xmlNewNs(copy, (*ns)->href, (*ns)->prefix);
        }
        XmlLibrary::Free(inScope);
    }

    {
        // Long sequences are compiled in pieces and put back before the walk.
        CXmlSchemaGate gate(loaded->document.get());
        if (!gate.Cut() || !compiles(loaded->document.get())) {
            return XSLR_Refused;
        }
    }
    loaded->Index();
    tree = std::move(loaded);
    return XSLR_Compiled;
}

void CXmlSchema::GetElements(KV::CArray<CXmlSchemaParticle>& elements) const
{
    elements.DeleteAll();
    if (!tree) {
        return;
    }
    for (xmlNodePtr declaration : tree->globalElements) {
        elements.Add(CXmlSchemaWalk::Particle(tree, XSPK_Element, declaration, nullptr));
    }
}
