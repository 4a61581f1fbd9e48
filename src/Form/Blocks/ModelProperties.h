#pragma once
// The enumerations that block kinds keep in undoable model properties, with
// the operation names their setters report when the owning block was deleted.
#include "ModelTools/ModelProperty.h"

// How a frame draws its corners. Presentations and exports draw them; the
// blocks only hold the value. The XML form description uses the names
// "Normal", "InternalRect", "Radius" and "InternalRadius".
enum TCornerStyle {
    CS_Normal = 0,
    CS_InternalRect = 1,
    CS_Radius = 2,
    CS_InternalRadius = 3,
};
constexpr int CornerStyleCount = 4;

template <>
struct CModelPropertyName<TCornerStyle> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<enum TCornerStyle>::Set";
};
