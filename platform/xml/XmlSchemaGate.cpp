// Long content models, compiled in pieces (see XmlSchemaGate.h).
//
// libxml2 2.9 turns each content model into an automaton whose cost grows
// faster than the model: for a sequence of required elements it fills a table
// of states times distinct names (5,000 fields directly under the document:
// 300 MB and seconds), and for a run of optional elements it adds a
// transition from every element to each later one, each checked against the
// others (n cubed: 2,000 optional fields take twenty seconds). The schemas the
// program writes hold every field of a group in one sequence, so a large form
// met those costs in full.
//
// A long sequence is therefore handed to libxml2 in pieces of PieceLength
// element particles: the first stays where it is, each further one moves into
// a complex type of its own, appended to the schema under an unused name, and
// goes back once libxml2 has compiled. Whether a schema is refused stays the
// same:
// - Every check libxml2 makes on a particle concerns the particle alone (its
//   declaration, type, occurrences, identifiers, references), and is made
//   wherever the particle stands. The piece's type carries the namespace
//   declarations the particles saw on their way up, so their qualified names
//   resolve alike.
// - The one check that spans a sequence is unique particle attribution
//   (libxml2's "not determinist"): no element may match two particles that
//   compete at one point. It is made here over the whole sequence, in linear
//   time; a whole sequence that passes it gives pieces that pass it too.
//   libxml2 does not check Element Declarations Consistent.
// Only sequences where that holds exactly are cut:
// - the whole content of a complex type that is no derivation and is not
//   named as the base of one (whose content model would join it to another),
//   the sequence occurring once;
// - of element particles only, declarations or references, occurring 0..1,
//   1..1, 0..unbounded or 1..unbounded: libxml2 builds those without
//   counters, and its check over them is the one below;
// - in a schema without substitution groups or abstract elements, where a
//   particle stands for its own name alone.
#include "XmlSchemaGate.h"
#include "XmlLibrary.h"

#include "XmlDomPrivate.h"

#include "kv/Errors.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {
namespace gate {

constexpr std::string_view XsdNamespaceName = "http://www.w3.org/2001/XMLSchema";

// Short enough that a piece's table and optional runs cost little, long
// enough that the pieces' own types stay few.
constexpr int DefaultPieceLength = 32;
int pieceLength = DefaultPieceLength;

const xmlChar* xmlChars(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

bool isSchemaElement(const xmlNode* node, std::string_view local)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
        XmlTextView(node->ns->href) == XsdNamespaceName && XmlTextView(node->name) == local;
}

// The attribute without namespace, trimmed; false when absent.
bool attribute(const xmlNode* node, const char* name, std::string& value)
{
    if (!XmlAttributeValue(node, name, value)) {
        return false;
    }
    std::string_view view = value;
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; };
    while (!view.empty() && blank(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && blank(view.back())) {
        view.remove_suffix(1);
    }
    value = std::string(view);
    return true;
}

// An element particle as the attribution check sees it: the name it
// matches (local name, then "|" and the namespace when it has one, as libxml2
// spells its transitions) and its occurrences.
struct CParticle {
    xmlNodePtr node = nullptr;
    std::string key;
    bool required = false;
    bool unbounded = false;
};

// Occurrences libxml2 builds without counters; false for anything else
// (other numbers, other spellings), whose sequence is then compiled whole.
bool readOccurrences(const xmlNode* node, CParticle& particle)
{
    std::string minimum = "1";
    std::string maximum = "1";
    attribute(node, "minOccurs", minimum);
    attribute(node, "maxOccurs", maximum);
    if ((minimum != "0" && minimum != "1") || (maximum != "1" && maximum != "unbounded")) {
        return false;
    }
    particle.required = minimum == "1";
    particle.unbounded = maximum == "unbounded";
    return true;
}

// Whether every element that may come next can be told to one particle.
// Reading left to right, the particles an element may match are those met
// since the last required particle, and that one itself while it may
// repeat: an element name met twice among them is ambiguous. A particle that
// occurs exactly once ends the candidates before it and is never one again.
bool attributable(const std::vector<CParticle>& particles)
{
    std::unordered_map<std::string_view, unsigned> candidates;
    unsigned generation = 1;
    for (const CParticle& particle : particles) {
        const auto found = candidates.find(particle.key);
        if (found != candidates.end() && found->second == generation) {
            return false;
        }
        if (particle.required) {
            ++generation;
            if (!particle.unbounded) {
                continue;
            }
        }
        candidates[particle.key] = generation;
    }
    return true;
}

// What the scan of the schema found.
struct CSchemaFacts {
    // Cutting is exact only without these.
    bool substitutions = false;
    bool formsUnknown = false;
    bool qualifiedByDefault = false;
    bool hasTargetNamespace = false;
    std::string targetNamespace;
    // Local names used as the base of a derivation.
    std::unordered_set<std::string> baseNames;
    // Names of the global types.
    std::unordered_set<std::string> typeNames;
    // Sequences that are the whole particle of a complex type.
    std::vector<xmlNodePtr> sequences;
};

std::string_view localPart(std::string_view qualified)
{
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

CSchemaFacts scanSchema(xmlNodePtr root)
{
    CSchemaFacts facts;
    std::string value;
    if (attribute(root, "targetNamespace", value)) {
        // An empty target namespace: leave its meaning to libxml2.
        facts.formsUnknown = value.empty();
        facts.hasTargetNamespace = true;
        facts.targetNamespace = value;
    }
    if (attribute(root, "elementFormDefault", value)) {
        facts.qualifiedByDefault = value == "qualified";
    }
    xmlNodePtr node = root;
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            if (isSchemaElement(node, "element")) {
                facts.substitutions = facts.substitutions || attribute(node, "substitutionGroup", value) ||
                    attribute(node, "abstract", value);
            } else if (isSchemaElement(node, "extension") || isSchemaElement(node, "restriction")) {
                if (attribute(node, "base", value)) {
                    facts.baseNames.emplace(localPart(value));
                }
            } else if (isSchemaElement(node, "sequence") && isSchemaElement(node->parent, "complexType")) {
                facts.sequences.push_back(node);
            } else if (node->parent == root && (isSchemaElement(node, "complexType") || isSchemaElement(node, "simpleType"))) {
                if (attribute(node, "name", value)) {
                    facts.typeNames.insert(value);
                }
            }
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != root && node->next == nullptr) {
            node = node->parent;
        }
        node = node == root ? nullptr : node->next;
    }
    return facts;
}

// The name an element particle matches; false when the particle is not one
// the cut can account for.
bool particleKey(xmlDocPtr document, const CSchemaFacts& facts, xmlNodePtr element, std::string& key)
{
    std::string name;
    std::string reference;
    const bool named = attribute(element, "name", name);
    const bool referring = attribute(element, "ref", reference);
    if (named == referring) {
        return false;
    }
    std::string nameSpace;
    bool inNamespace = false;
    if (named) {
        std::string form;
        const bool qualified = attribute(element, "form", form) ? form == "qualified" : facts.qualifiedByDefault;
        inNamespace = qualified && facts.hasTargetNamespace;
        nameSpace = facts.targetNamespace;
        key = name;
    } else {
        const std::size_t colon = reference.find(':');
        const std::string prefix = colon == std::string::npos ? std::string() : reference.substr(0, colon);
        xmlNsPtr ns = XmlLibrary::Xml().xmlSearchNs(document, element, prefix.empty() ? nullptr : xmlChars(prefix.c_str()));
        if (ns == nullptr && !prefix.empty()) {
            // Resolves to nothing: libxml2 refuses it wherever it stands.
            return false;
        }
        inNamespace = ns != nullptr && ns->href != nullptr && ns->href[0] != 0;
        nameSpace = inNamespace ? std::string(XmlTextView(ns->href)) : std::string();
        key = std::string(localPart(reference));
    }
    if (inNamespace) {
        key += '|';
        key += nameSpace;
    }
    return true;
}

// The element particles of a sequence that may be cut, in order; false when
// the sequence must be compiled whole.
bool cuttableParticles(xmlDocPtr document, const CSchemaFacts& facts, xmlNodePtr sequence,
    std::vector<CParticle>& particles)
{
    xmlNodePtr type = sequence->parent;
    std::string value;
    if (attribute(type, "name", value) && facts.baseNames.count(value) != 0) {
        return false;
    }
    CParticle once;
    if (!readOccurrences(sequence, once) || !once.required || once.unbounded) {
        return false;
    }
    for (xmlNodePtr child = sequence->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        if (isSchemaElement(child, "annotation") && particles.empty()) {
            continue;
        }
        CParticle particle;
        particle.node = child;
        if (!isSchemaElement(child, "element") || !readOccurrences(child, particle) ||
            !particleKey(document, facts, child, particle.key)) {
            return false;
        }
        particles.push_back(std::move(particle));
    }
    return true;
}

// Appends a node without merging it into a text node before it.
void appendChild(xmlNodePtr parent, xmlNodePtr node)
{
    node->parent = parent;
    node->next = nullptr;
    node->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = node;
    } else {
        parent->children = node;
    }
    parent->last = node;
}

// Moves the node and its following siblings, up to before the node end (null:
// all of them), to the end of the target.
void moveSiblings(xmlNodePtr first, xmlNodePtr end, xmlNodePtr target)
{
    for (xmlNodePtr node = first; node != end;) {
        xmlNodePtr next = node->next;
        XmlLibrary::Xml().xmlUnlinkNode(node);
        appendChild(target, node);
        node = next;
    }
}

} // namespace gate
} // namespace

// The pieces of one cut sequence.
struct CXmlSchemaGate::CPieces {
    xmlNodePtr sequence = nullptr;
    // The complex types holding the pieces after the first, in order.
    std::vector<xmlNodePtr> types;
};

CXmlSchemaGate::CXmlSchemaGate(xmlDocPtr document) : document(document) {}

CXmlSchemaGate::~CXmlSchemaGate()
{
    Restore();
}

int CXmlSchemaGate::SetPieceLength(int length)
{
    KV_ASSERT(length >= 0);
    const int previous = gate::pieceLength;
    gate::pieceLength = length;
    return previous;
}

bool CXmlSchemaGate::Cut()
{
    xmlNodePtr root = XmlLibrary::Xml().xmlDocGetRootElement(document);
    if (root == nullptr || gate::pieceLength == 0) {
        return true;
    }
    gate::CSchemaFacts facts = gate::scanSchema(root);
    if (facts.substitutions || facts.formsUnknown) {
        return true;
    }
    // Check every sequence before cutting any.
    std::vector<std::pair<xmlNodePtr, std::vector<gate::CParticle>>> longSequences;
    for (xmlNodePtr sequence : facts.sequences) {
        std::vector<gate::CParticle> particles;
        if (!gate::cuttableParticles(document, facts, sequence, particles) ||
            particles.size() <= static_cast<std::size_t>(gate::pieceLength)) {
            continue;
        }
        if (!gate::attributable(particles)) {
            return false;
        }
        longSequences.emplace_back(sequence, std::move(particles));
    }
    int number = 0;
    for (auto& [sequence, particles] : longSequences) {
        auto pieces = std::make_unique<CPieces>();
        pieces->sequence = sequence;
        CPieces* cut = pieces.get();
        cuts.push_back(std::move(pieces));
        for (std::size_t first = gate::pieceLength; first < particles.size(); first += gate::pieceLength) {
            std::string name;
            do {
                name = "gatePiece" + std::to_string(++number);
            } while (facts.typeNames.count(name) != 0);
            xmlNodePtr type = XmlLibrary::Xml().xmlNewDocNode(document, sequence->ns, gate::xmlChars("complexType"), nullptr);
            if (type == nullptr) {
                throw KV::CMemoryException();
            }
            gate::appendChild(root, type);
            cut->types.push_back(type);
            xmlNodePtr holder = XmlLibrary::Xml().xmlNewDocNode(document, sequence->ns, gate::xmlChars("sequence"), nullptr);
            if (holder == nullptr || XmlLibrary::Xml().xmlNewProp(type, gate::xmlChars("name"), gate::xmlChars(name.c_str())) == nullptr) {
                XmlLibrary::Xml().xmlFreeNode(holder);
                throw KV::CMemoryException();
            }
            gate::appendChild(type, holder);
            // The declarations the particles saw on their way up to the
            // schema element, the nearest first (a prefix the type already
            // declares is left alone).
            for (xmlNodePtr above = sequence; above != root; above = above->parent) {
                for (xmlNsPtr ns = above->nsDef; ns != nullptr; ns = ns->next) {
                    XmlLibrary::Xml().xmlNewNs(type, ns->href, ns->prefix);
                }
            }
            const std::size_t next = first + gate::pieceLength;
            gate::moveSiblings(particles[first].node, next < particles.size() ? particles[next].node : nullptr, holder);
        }
    }
    return true;
}

void CXmlSchemaGate::Restore()
{
    while (!cuts.empty()) {
        CPieces& pieces = *cuts.back();
        for (xmlNodePtr type : pieces.types) {
            xmlNodePtr holder = type->children;
            if (holder != nullptr) {
                gate::moveSiblings(holder->children, nullptr, pieces.sequence);
            }
            XmlLibrary::Xml().xmlUnlinkNode(type);
            XmlLibrary::Xml().xmlFreeNode(type);
        }
        cuts.pop_back();
    }
}
