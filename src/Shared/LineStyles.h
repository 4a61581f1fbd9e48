#pragma once
// Line style codes of blocks, shared by the line drawing tools and the line
// formats of the block kinds: 0 solid, 1 dash, 2 dot, 3 none.
constexpr int LS_Solid = 0;
constexpr int LS_Dash = 1;
constexpr int LS_Dot = 2;
constexpr int LS_None = 3;
