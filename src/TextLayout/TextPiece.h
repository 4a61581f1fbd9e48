#pragma once
// A positioned piece of laid-out text (CTextPiece), as the text drawer hands
// pieces out for the PDF export and for the cells of entry fields: the
// characters of one cluster or of one run, where they lie on the page, their
// character format and their direction.
//
// A piece is independent of the drawer and the text it came from: it holds its
// own characters and its own copy of the format.
#include "Form/FormatInfo.h"

#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

class CTextPiece {
public:
    // The characters of the piece.
    KV::CUnicodeString Text;
    // Where they lie, in page coordinates.
    KV::CRect Rect;
    // A copy of the format of the piece's first character (never null in a
    // piece of the drawer; callers may make pieces of their own).
    KV::CPtr<ICharFormatInfo> Format;
    // Whether the piece belongs to a right-to-left run.
    bool RightToLeft = false;
};

using CTextPieces = KV::CArray<CTextPiece>;
