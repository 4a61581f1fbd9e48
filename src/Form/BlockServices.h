#pragma once
// What blocks ask of the subsystems above the form model: the form file's
// index of blocks by field uid and its rule definitions, and the page view that
// shows the current page. Those subsystems implement the interfaces below and
// register them at start-up; until then blocks get the answers given here.
#include "kv/Geometry.h"
#include "kv/Rational.h"
#include "kv/String.h"

class IBlock;
class IRuleDef;
class CFormFile;
template <class T>
class IArray;

// The form file as blocks reach it.
class IFormFileBlockServices {
public:
    virtual ~IFormFileBlockServices() = default;
    // Adds the block under the uid to the form file's index of blocks and tells
    // the data model that the node found under the uid changed.
    virtual void RegisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile) = 0;
    // Removes the entry (uid, block) from the index; when the data model has a
    // node under the uid, tells it that this node changed.
    virtual void UnregisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile) = 0;
    // The form file's rule definitions, or null when it has none.
    virtual IArray<IRuleDef>* GetRuleDefs(CFormFile* formFile) = 0;
};

// Registers the services (null removes them).
void RegisterFormFileBlockServices(IFormFileBlockServices* services);
IFormFileBlockServices* GetFormFileBlockServices();

// Bind and unbind a block in the form file's index. The block must be a
// CShellBlock (an internal error otherwise); without registered services,
// nothing else happens.
void RegisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile);
void UnregisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* formFile);

// The page view of the main frame, as far as blocks measure distances in it.
class ICurrentPageView {
public:
    virtual ~ICurrentPageView() = default;
    // Half of the tracker handle of the block's presentation, converted from
    // device pixels to page dots; false when the view shows no presentation of
    // the block.
    virtual bool GetHandleHalfSize(IBlock* block, KV::CPoint& halfSize) = 0;
    // The view's zoom ratio.
    virtual KV::rational GetZoomRatio() = 0;
};

// Registers the current page view (null when there is none).
void RegisterCurrentPageView(ICurrentPageView* view);
ICurrentPageView* GetCurrentPageView();
