#pragma once
// The running application as the block kinds reach it.
//
// Blocks that carry a caption keep the name of a data-model field in step with
// their text; they find the field in the data model of the application's open
// document, and after changing a caption they ask the page view to lay the
// block's presentation out again. Both belong to the application shell, above
// this library, which registers its implementation at start-up. Until then
// there is no document (finding a bound field is an internal error) and no
// page view (nothing is laid out again).
#include "kv/String.h"

class CDocModelNode;
class CDocumentModel;
class IBlock;

class IBlockKindsApplication {
public:
    virtual ~IBlockKindsApplication() = default;
    // The data-model root of the application's open document; null when none
    // is open.
    virtual CDocumentModel* GetDocumentModel() = 0;
    // The page view's presentation of the block, when the view has one, lays
    // itself out again and redraws; nothing otherwise.
    virtual void RelayoutPresentation(IBlock* block) = 0;
};

// Registers the application (null removes it). Not owned.
void RegisterBlockKindsApplication(IBlockKindsApplication* application);
IBlockKindsApplication* GetBlockKindsApplication();

// The data-model node of the identifier in the application's document. No
// registered application, no open document, or no node of that identifier is
// an internal error.
CDocModelNode* FindDocumentField(const KV::CUnicodeString& uid);
// Asks the registered application, if any, to lay the block's presentation
// out again.
void RelayoutBlockPresentation(IBlock* block);
