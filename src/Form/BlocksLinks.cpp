#include "Form/BlocksLinks.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <cstdint>

// CBlocksLink ------------------------------------------------------------------------

CBlocksLink::CBlocksLink(CBaseBlock* first, CBaseBlock* second)
    : firstBlock(first), secondBlock(second), isResolved(true)
{
    KV_ASSERT(first != nullptr && second != nullptr);
}

CBlocksLink::CBlocksLink(int firstId, int secondId) : firstId(firstId), secondId(secondId) {}

CBaseBlock* CBlocksLink::GetFirstBlock() const
{
    KV_ASSERT(isResolved);
    return firstBlock.Ptr();
}

CBaseBlock* CBlocksLink::GetSecondBlock() const
{
    KV_ASSERT(isResolved);
    return secondBlock.Ptr();
}

bool CBlocksLink::Involves(const IBlock* block) const
{
    return static_cast<const IBlock*>(GetFirstBlock()) == block || static_cast<const IBlock*>(GetSecondBlock()) == block;
}

bool CBlocksLink::Joins(const IBlock* a, const IBlock* b) const
{
    const IBlock* first = GetFirstBlock();
    const IBlock* second = GetSecondBlock();
    return (first == a && second == b) || (first == b && second == a);
}

void CBlocksLink::Resolve(CShellBlocks* blocks)
{
    KV_ASSERT(!isResolved && blocks != nullptr);
    const int first = blocks->FindById(firstId);
    const int second = blocks->FindById(secondId);
    if (first < 0 || second < 0) {
        return;
    }
    firstBlock = KV::CheckCast<CBaseBlock>(blocks->GetAt(first));
    secondBlock = KV::CheckCast<CBaseBlock>(blocks->GetAt(second));
    isResolved = true;
}

void CBlocksLink::SetFirstBlock(CBaseBlock* block)
{
    KV_ASSERT(block != nullptr && firstBlock == nullptr && !isResolved);
    firstBlock = block;
    isResolved = secondBlock != nullptr;
}

void CBlocksLink::SetSecondBlock(CBaseBlock* block)
{
    KV_ASSERT(block != nullptr && secondBlock == nullptr && !isResolved);
    secondBlock = block;
    isResolved = firstBlock != nullptr;
}

KV::CUnicodeString CBlocksLink::GetXmlText() const
{
    KV_ASSERT(firstBlock != nullptr && secondBlock != nullptr);
    KV::CUnicodeString text = XmlOpenTag(u"BlocksLink");
    text += XmlTextElement(u"FirstBlock", firstBlock->GetIdText());
    text += XmlTextElement(u"SecondBlock", secondBlock->GetIdText());
    text += XmlCloseTag(u"BlocksLink", true);
    return text;
}

void CBlocksLink::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        firstId = GetFirstBlock()->GetId();
        secondId = GetSecondBlock()->GetId();
    }
    KV::SerializeInt(firstId, archive);
    KV::SerializeInt(secondId, archive);
}

// CBlocksLinks --------------------------------------------------------------------------

CBlocksLinks::~CBlocksLinks() = default;

void CBlocksLinks::OnBlockRemoved(IBlocks*, int, IBlock* block)
{
    DeleteLinksOfBlock(KV::CheckCast<CShellBlock>(block));
}

CBlocksLink CBlocksLinks::GetLink(int index) const
{
    KV_ASSERT(index >= 0 && index < links.Size());
    return links[index];
}

int CBlocksLinks::AddLinkRaw(CBaseBlock* first, CBaseBlock* second)
{
    KV_ASSERT(FindLink(first, second) < 0);
    links.Add(CBlocksLink(first, second));
    return links.Size() - 1;
}

int CBlocksLinks::AddLink(CBaseBlock* first, CBaseBlock* second)
{
    const int index = AddLinkRaw(first, second);
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CAddBlocksLinkUndoEvent(this, index));
    }
    return index;
}

int CBlocksLinks::AddUnresolvedLink(int firstId, int secondId)
{
    links.Add(CBlocksLink(firstId, secondId));
    return links.Size() - 1;
}

void CBlocksLinks::DeleteLink(int index)
{
    DeleteLinkAt(index, true);
}

void CBlocksLinks::DeleteLinkAt(int index, bool recordOnRestore)
{
    KV_ASSERT(index >= 0 && index < links.Size());
    const CBlocksLink link = links[index];
    links.DeleteAt(index);
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CDeleteBlocksLinkUndoEvent(this, link, index, recordOnRestore));
    }
}

void CBlocksLinks::DeleteLinksOfBlock(const IBlock* block)
{
    for (int i = links.Size() - 1; i >= 0; --i) {
        if (links[i].Involves(block)) {
            DeleteLinkAt(i, false);
        }
    }
}

void CBlocksLinks::RestoreLink(int index, const CBlocksLink& link, bool recordOnRestore)
{
    KV_ASSERT(index >= 0 && index <= links.Size());
    KV_ASSERT(FindLink(link.GetFirstBlock(), link.GetSecondBlock()) < 0);
    links.InsertAt(index, link);
    if (recordOnRestore && GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CAddBlocksLinkUndoEvent(this, index));
    }
}

int CBlocksLinks::FindLink(const IBlock* a, const IBlock* b) const
{
    for (int i = 0; i < links.Size(); ++i) {
        if (links[i].Joins(a, b)) {
            return i;
        }
    }
    return -1;
}

bool CBlocksLinks::FindLinkedBlocks(const IBlock* block, bool asFirst, bool anyKind, int kind,
    KV::CArray<CBaseBlock*>& blocks) const
{
    blocks.DeleteAll();
    for (const CBlocksLink& link : links) {
        CBaseBlock* own = asFirst ? link.GetFirstBlock() : link.GetSecondBlock();
        if (static_cast<const IBlock*>(own) != block) {
            continue;
        }
        CBaseBlock* candidate = asFirst ? link.GetSecondBlock() : link.GetFirstBlock();
        if (anyKind || candidate->GetBlockType() == kind) {
            blocks.Add(candidate);
        }
    }
    return !blocks.IsEmpty();
}

bool CBlocksLinks::GetLinkedBlocks(const IBlock* block, bool asFirst, bool anyKind, int kind,
    KV::CArray<IBlock*>& blocks) const
{
    KV::CArray<CBaseBlock*> found;
    FindLinkedBlocks(block, asFirst, anyKind, kind, found);
    blocks.DeleteAll();
    for (CBaseBlock* linked : found) {
        blocks.Add(linked);
    }
    return !blocks.IsEmpty();
}

void CBlocksLinks::ResolveAll(CShellBlocks* blocks)
{
    KV_ASSERT(blocks != nullptr);
    for (CBlocksLink& link : links) {
        link.Resolve(blocks);
    }
    // A link repeating an earlier one (a hand-edited description may hold one)
    // goes too: two links of one pair could not both be restored by undo.
    for (int i = links.Size() - 1; i >= 0; --i) {
        bool drop = !links[i].IsResolved();
        for (int k = 0; k < i && !drop; ++k) {
            drop = links[k].IsResolved() && links[k].Joins(links[i].GetFirstBlock(), links[i].GetSecondBlock());
        }
        if (drop) {
            links.DeleteAt(i);
        }
    }
}

void CBlocksLinks::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(links.Size());
        for (CBlocksLink& link : links) {
            link.Serialize(archive);
        }
        return;
    }
    links.DeleteAll();
    const int count = archive.ReadCount(8);
    for (int i = 0; i < count; ++i) {
        CBlocksLink link;
        link.Serialize(archive);
        links.Add(link);
    }
}

// Undo events ----------------------------------------------------------------------------

CAddBlocksLinkUndoEvent::CAddBlocksLinkUndoEvent(CBlocksLinks* links, int index) : links(links), index(index)
{
    KV_ASSERT(links != nullptr);
}

void CAddBlocksLinkUndoEvent::Apply()
{
    links->DeleteLinkAt(index, true);
}

CDeleteBlocksLinkUndoEvent::CDeleteBlocksLinkUndoEvent(CBlocksLinks* links, const CBlocksLink& link, int index,
    bool recordOnRestore)
    : links(links), link(link), index(index), recordOnRestore(recordOnRestore)
{
    KV_ASSERT(links != nullptr);
}

void CDeleteBlocksLinkUndoEvent::Apply()
{
    links->RestoreLink(index, link, recordOnRestore);
}
