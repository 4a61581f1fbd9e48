#pragma once
// The two parts that the line-drawing block kinds derive from.
//
//   CLineFormatInfoImpl   style, width and colour of the lines a block draws
//                         (frame, separator, group box, table)
//   CFrameCornerInfoImpl  style and radius of a frame's corners (frame, group box)
//
// Both are always bases of a block: they reach the block's undo stack and its
// change notifications through the block they are part of. Widths and radii
// are in hundredths of a millimetre; the page's MetricToDots turns them into
// page units.
#include "Form/Blocks/ModelProperties.h"
#include "Form/FormatInfo.h"
#include "Form/GreyScalePalette.h"
#include "ModelTools/ModelNode.h"
#include "ModelTools/ModelProperty.h"

#include "kv/Archive.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

class ILayout;

// The line format part of a block. It owns its colour (an ordinary colour,
// Black at first, attached to the page's colour system) and listens to it, so
// that a colour change is recorded and announced like a change of style or
// width. The colour object is made when first asked for (or when an archive
// gives another value than Black): Black converts to itself in every mode
// change, so a colour made late is the one an early one would have become. A deriving block overrides OnLineFormatChanging and
// OnLineFormatChanged to fire its own change notifications.
class CLineFormatInfoImpl : public ILineFormatInfo, public virtual IColorInfoNotification {
public:
    // Solid, 50 hundredths of a millimetre, colour Black with RGB 0. A null page
    // is an internal error.
    explicit CLineFormatInfoImpl(ILayout* layout);
    ~CLineFormatInfoImpl() override;
    CLineFormatInfoImpl(const CLineFormatInfoImpl&) = delete;
    CLineFormatInfoImpl& operator=(const CLineFormatInfoImpl&) = delete;

    // Undoable: nothing for an equal value; otherwise OnLineFormatChanging, the
    // undo event, the change, OnLineFormatChanged. No range check.
    virtual void SetLineStyle(int style);
    int GetLineStyle() const override { return lineStyle; }
    virtual void SetLineWidth(int width);
    int GetLineWidth() const override { return lineWidth; }
    // The colour is changed through its own setters; the line format hears it.
    // Made now if it is not yet.
    CColorInfo* GetLineColor() const override;
    // The colour's stored value, without making it.
    CColorValue GetStoredLineColor() const;
    // Whether the colour info is the line colour (made already).
    bool IsLineColor(const CColorInfo* info) const { return info != nullptr && info == lineColor.Ptr(); }

    // Empty here; blocks fire their NotifyBeforeChange / NotifyAfterChange.
    virtual void OnLineFormatChanging() {}
    virtual void OnLineFormatChanged() {}

    // Takes the source's style, width and stored colour value (not the value
    // as the current colour mode shows it), each undoably. A null source is an
    // internal error.
    void CopyLineFormatFrom(const ILineFormatInfo* source);

    // Version 2: the style as a small value, the width as 4 bytes, then the
    // colour's own archive. Versions 0 and 1 are read only (see the .cpp).
    void SerializeLineFormat(KV::CArchive& archive);

    // The line colour: before a change the undo event is recorded, then
    // OnLineFormatChanging; after it OnLineFormatChanged.
    void OnColorInfoChanging(CColorInfo* info) override;
    void OnColorInfoChanged(CColorInfo* info) override;

private:
    friend class CLineFormatChangeUndoEvent;

    // Records a CLineFormatChangeUndoEvent in its own undo group on the stack of
    // the block this part belongs to; nothing without a stack.
    void recordUndoEvent();
    // A setter's order: compare, OnLineFormatChanging, undo event, store,
    // OnLineFormatChanged.
    void changeField(int& field, int value);
    // Sets the colour's stored value undoably, making the colour only for a
    // value other than the initial one.
    void setLineColor(const CColorValue& value);

    int lineStyle = LS_Solid;
    int lineWidth = 50;
    // The page's colour system, for the colour when it is made.
    KV::CPtr<CColorSystem> colorSystem;
    mutable KV::CPtr<CColorInfo> lineColor;
};

// Restores a line format as it was before a change: style, width and the
// colour's stored value and RGB. The stored value, not the one the current
// colour mode shows, so that undoing in a mode that shows a dropout colour as
// Black does not store Black. Inside a group it absorbs newer events of the
// same line format, keeping the oldest state.
class CLineFormatChangeUndoEvent : public IUndoEvent {
public:
    // A null line format is an internal error.
    explicit CLineFormatChangeUndoEvent(CLineFormatInfoImpl* lineFormat);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

private:
    KV::CPtr<CLineFormatInfoImpl> lineFormat;
    int lineStyle;
    int lineWidth;
    CColorValue color;
};

// The corners of a frame.
class IFrameCornerInfo : public virtual KV::IObject {
public:
    virtual TCornerStyle GetCornerStyle() const = 0;
    virtual void SetCornerStyle(TCornerStyle style) = 0;
    // In hundredths of a millimetre.
    virtual int GetCornerRadius() const = 0;
    virtual void SetCornerRadius(int radius) = 0;
};

// The corner part: two undoable properties of the model node it shares with
// its block (CModelNode is a virtual base of both). Their undo events are the
// property template's own, recorded in the node's undo sink.
class CFrameCornerInfoImpl : public IFrameCornerInfo, public virtual CModelNode {
public:
    // Normal corners, radius 0.
    CFrameCornerInfoImpl();

    TCornerStyle GetCornerStyle() const override { return cornerStyle.Get(); }
    // A deleted node raises ERR_EN_OBJECT_DELETED; an equal value does nothing.
    void SetCornerStyle(TCornerStyle style) override { cornerStyle.Set(style); }
    int GetCornerRadius() const override { return cornerRadius.Get(); }
    void SetCornerRadius(int radius) override { cornerRadius.Set(radius); }

    // The node's own change handling, then, when the part belongs to a block,
    // the block's NotifyAfterChange. A corner change fires no before-change
    // notification.
    void OnChanged() override;

    // Version 0: the model node's part, the style as a small value, the radius
    // as 4 bytes.
    void SerializeCornerInfo(KV::CArchive& archive);

private:
    CModelProperty<TCornerStyle> cornerStyle{CS_Normal};
    CModelProperty<int> cornerRadius{0};
};

// The filled areas of a frame line width page units wide along the rectangle
// frame: the left, right, top and bottom side, overlapping at the corners,
// when the frame is wider and higher than twice the width, else the frame
// alone. rects is emptied first. The corner style does not change them.
void GetFrameLineRects(const KV::CRect& frame, int width, KV::CArray<KV::CRect>& rects);
