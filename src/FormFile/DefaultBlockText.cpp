// The default texts of new blocks: a static text and a checkmark's caption
// start with a text of the catalogue rather than empty, so that the user sees
// the block and knows what to change.
#include "Form/Block.h"
#include "Form/Blocks/StaticText.h"
#include "FormFile/FormDocumentServices.h"
#include "kv/Errors.h"

namespace {

const KV::CMessage MsgDefaultStaticText("MSG_DEFAULT_STATIC_TEXT_VALUE");
const KV::CMessage MsgDefaultCheckmark("MSG_DEFAULT_CHECKMARK_VALUE");

} // namespace

void SetDefaultBlockText(IBlock* block)
{
    if (block == nullptr) {
        return;
    }
    const KV::CMessage* text = nullptr;
    switch (block->GetBlockType()) {
    case BT_StaticText:
        text = &MsgDefaultStaticText;
        break;
    case BT_Checkmark:
        text = &MsgDefaultCheckmark;
        break;
    default:
        return;
    }
    // The static text block is its own text part; a checkmark's caption is
    // its text part.
    auto* part = KV::CheckCast<CStaticText>(block);
    if (part->GetText().IsEmpty()) {
        part->SetText(text->UnicodeStr());
    }
}
