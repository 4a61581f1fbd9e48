#pragma once
// Unicode scripts of the language layer, as the blocks of ICU's character
// database: an identifier by block name and the block's range of code points.
#include <string_view>

namespace UnicodeScripts {

// The identifier of a block by its name ("Hiragana", "CJKUnifiedIdeographs";
// ICU matches names loosely: letter case, blanks and underscores do not count);
// 0 for a name that names no block.
int GetId(std::string_view name);
// The first and last code point of a block; false (and both left alone) for an
// identifier that names no block.
bool GetRange(int id, char32_t& first, char32_t& last);

} // namespace UnicodeScripts
