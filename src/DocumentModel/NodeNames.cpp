// Node names: normalising, replacing invalid characters, default and unique
// names; element names of the XML Schema; field types of block kinds and the
// making of new fields.
#include "DocumentModel/NodeNames.h"

#include "DocumentModel/DocumentModel.h"
#include "kv/Errors.h"

#include <iterator>

namespace {

// Block kinds that have a field (the block kind codes of the form model).
constexpr int BlockKindCount = 16;
const int FieldTypeOfBlockKind[BlockKindCount] = {
    -1,          // 0 blocks group
    -1,          // 1 static text
    DFT_Boolean, // 2 checkmark
    DFT_Text,    // 3 entry field
    -1,          // 4 anchor
    -1,          // 5 separator
    -1,          // 6 barcode
    -1,          // 7 frame
    -1,          // 8 picture
    -1,          // 9 identifier
    DFT_Date,    // 10 date field
    DFT_Decimal, // 11 decimal field
    DFT_Table,   // 12 table
    -1,          // 13 align ruler
    DFT_Group,   // 14 group
    -1,          // 15 no block
};

// Block kind and field type, searched in this order: the first pair with the
// field type wins, so a group field gives the blocks group.
struct CKindAndType {
    int blockType;
    int fieldType;
};
const CKindAndType BlockKindsOfFieldTypes[] = {
    {3, DFT_Text},
    {11, DFT_Decimal},
    {10, DFT_Date},
    {2, DFT_Boolean},
    {0, DFT_Group},
    {12, DFT_Table},
    {14, DFT_Group},
};

const char* const BlockNameTemplates[] = {
    "MSG_VM_BLOCK_NAME_TEMPLATE_BLOCKSGROUP",
    "MSG_VM_BLOCK_NAME_TEMPLATE_STATICTEXT",
    "MSG_VM_BLOCK_NAME_TEMPLATE_CHECKMARK",
    "MSG_VM_BLOCK_NAME_TEMPLATE_ENTRYFIELD",
    "MSG_VM_BLOCK_NAME_TEMPLATE_ANCHOR",
    "MSG_VM_BLOCK_NAME_TEMPLATE_LINE",
    "MSG_VM_BLOCK_NAME_TEMPLATE_BARCODE",
    "MSG_VM_BLOCK_NAME_TEMPLATE_FRAME",
    "MSG_VM_BLOCK_NAME_TEMPLATE_PICTURE",
    "MSG_VM_BLOCK_NAME_TEMPLATE_IDENTIFIER",
    "MSG_VM_BLOCK_NAME_TEMPLATE_DATEFIELD",
    "MSG_VM_BLOCK_NAME_TEMPLATE_NUMERICFIELD",
    "MSG_VM_BLOCK_NAME_TEMPLATE_TABLEFIELD",
};

// Whether the character stays in a node name.
bool isValidNameChar(char16_t ch)
{
    return ch == u' ' || (ch != u':' && IsXmlNameChar(ch));
}

} // namespace

// Node names -------------------------------------------------------------------

KV::CUnicodeString NormalizeNameSpaces(const KV::CUnicodeString& name)
{
    KV::CUnicodeString result = name;
    result.Trim();
    while (result.Replace(u"  ", u" ") > 0) {
    }
    return result;
}

KV::CUnicodeString ReplaceInvalidNameChars(const KV::CUnicodeString& name)
{
    KV::CUnicodeString result = name;
    if (!result.IsEmpty() && result[result.Length() - 1] == u':') {
        result.Delete(result.Length() - 1);
    }
    for (int i = 0; i < result.Length(); ++i) {
        if (!isValidNameChar(result[i])) {
            result.SetAt(i, u'_');
        }
    }
    return result;
}

KV::CUnicodeString GetInvalidNameChars(const KV::CUnicodeString& name)
{
    KV::CUnicodeString invalid;
    for (int i = 0; i < name.Length(); ++i) {
        if (!isValidNameChar(name[i])) {
            invalid += name[i];
        }
    }
    return invalid;
}

int CountChildrenWithName(CDocModelNode* group, const KV::CUnicodeString& name)
{
    KV_ASSERT(group != nullptr && group->IsGroup());
    return group->GetChildren()->CountByName(name);
}

KV::CUnicodeString MakeNameUniqueAmongSiblings(const KV::CUnicodeString& name, CDocModelNode* group)
{
    KV_ASSERT(!name.IsEmpty());
    KV::CUnicodeString base = name;
    // Wide, so that a stored suffix of 2147483647 still counts on.
    long long number = 0;
    const int underscore = name.ReverseFind(u'_');
    if (underscore >= 0 && underscore != name.Length() - 1) {
        int suffix = 0;
        if (KV::Value(name.Mid(underscore + 1), suffix, 10)) {
            base = name.Left(underscore);
            number = suffix;
        } else {
            number = 1;
        }
    }
    for (;;) {
        const KV::CUnicodeString suffix = u"_" + KV::UnicodeStr(number++);
        // The base gives way to the suffix, so the name stays within the limit.
        const KV::CUnicodeString candidate = base.Left(MaxNodeNameLength - suffix.Length()) + suffix;
        if (CountChildrenWithName(group, candidate) == 0) {
            return candidate;
        }
    }
}

KV::CUnicodeString MakeValidNodeName(const KV::CUnicodeString& proposal, int fieldType, CDocModelNode* group)
{
    KV::CUnicodeString name = ReplaceInvalidNameChars(NormalizeNameSpaces(proposal));
    if (name.IsEmpty()) {
        KV_ASSERT(group != nullptr);
        auto* model = dynamic_cast<CDocumentModel*>(group->GetRoot());
        KV_ASSERT(model != nullptr);
        name = model->MakeDefaultFieldName(fieldType);
    }
    if (name.Length() > MaxNodeNameLength) {
        name = name.Left(MaxNodeNameLength);
    }
    if (CountChildrenWithName(group, name) > 0) {
        name = MakeNameUniqueAmongSiblings(name, group);
    }
    return name;
}

KV::CUnicodeString MakeValidNodeNameForBlockType(const KV::CUnicodeString& proposal, int blockType,
    CDocModelNode* group)
{
    const int fieldType = BlockTypeToDocFieldType(blockType);
    return fieldType < 0 ? proposal : MakeValidNodeName(proposal, fieldType, group);
}

// Element names ----------------------------------------------------------------

KV::CUnicodeString NameToXmlElementName(const KV::CUnicodeString& name)
{
    // Most names are element names as they are: handed back without a copy.
    const int length = name.Length();
    bool unchanged = length == 0 || !IsXmlNameChar(name[0]) || IsXmlNameStartChar(name[0]);
    for (int i = 0; unchanged && i < length; ++i) {
        const char16_t ch = name[i];
        unchanged = ch != u'_' && ch != u' ' && isValidNameChar(ch);
    }
    if (unchanged) {
        return name;
    }
    KV::CUnicodeString xmlName = name;
    if (!xmlName.IsEmpty() && IsXmlNameChar(xmlName[0]) && !IsXmlNameStartChar(xmlName[0])) {
        xmlName.Insert(0, u" ");
    }
    for (int i = 0; i < xmlName.Length(); ++i) {
        if (!isValidNameChar(xmlName[i])) {
            xmlName.SetAt(i, u'_');
        }
    }
    xmlName.Replace(u"_", u"__");
    xmlName.Replace(u" ", u"_");
    return xmlName;
}

KV::CUnicodeString XmlElementNameToName(const KV::CUnicodeString& elementName)
{
    int start = 0;
    if (elementName.Length() > 1 && elementName[0] == u'_' && elementName[1] != u'_') {
        start = 1;
    }
    KV::CUnicodeString name;
    for (int i = start; i < elementName.Length(); ++i) {
        if (elementName[i] != u'_') {
            name += elementName[i];
        } else if (i + 1 < elementName.Length() && elementName[i + 1] == u'_') {
            name += u'_';
            ++i;
        } else {
            name += u' ';
        }
    }
    return name;
}

// Field types of block kinds ---------------------------------------------------

int BlockTypeToDocFieldType(int blockType)
{
    KV_ASSERT(blockType >= 0 && blockType < BlockKindCount);
    return FieldTypeOfBlockKind[blockType];
}

int DocFieldTypeToBlockType(int fieldType)
{
    for (const CKindAndType& pair : BlockKindsOfFieldTypes) {
        if (pair.fieldType == fieldType) {
            return pair.blockType;
        }
    }
    return -1;
}

KV::CUnicodeString GetBlockNameTemplate(int blockType)
{
    // Align rulers (13) and group boxes (14) have no template: an empty one,
    // so that the page view's order labels of a page holding them are the bare
    // position numbers instead of an internal error.
    if (blockType == 13 || blockType == 14) {
        return KV::CUnicodeString();
    }
    KV_ASSERT(blockType >= 0 && blockType < static_cast<int>(std::size(BlockNameTemplates)));
    return KV::MessageText(BlockNameTemplates[blockType]);
}

// New fields -------------------------------------------------------------------

KV::CPtr<CDocModelNode> CreateDocField(int fieldType)
{
    switch (fieldType) {
    case DFT_Text:
    case DFT_Date:
    case DFT_Decimal:
    case DFT_Boolean:
        return KV::CPtr<CDocModelNode>(new CDocField(fieldType));
    case DFT_GroupAlias:
    case DFT_Group:
        return KV::CPtr<CDocModelNode>(new CGroupDocField());
    case DFT_Table:
        return KV::CPtr<CDocModelNode>(new CTableDocField());
    default:
        KV_INTERNAL_ERROR();
    }
}

KV::CPtr<CDocModelNode> CreateNamedDocField(int fieldType, const KV::CUnicodeString& proposedName,
    const KV::CUnicodeString& uid, CDocModelNode* group)
{
    KV::CPtr<CDocModelNode> field = CreateDocField(fieldType);
    field->SetId(uid);
    field->SetName(MakeValidNodeName(proposedName, fieldType, group), false);
    return field;
}

KV::CPtr<CDocModelNode> CreateDocFieldForBlockType(int blockType, const KV::CUnicodeString& proposedName,
    const KV::CUnicodeString& uid, CDocModelNode* group)
{
    const int fieldType = BlockTypeToDocFieldType(blockType);
    if (fieldType < 0) {
        return KV::CPtr<CDocModelNode>();
    }
    return CreateNamedDocField(fieldType, proposedName, uid, group);
}
