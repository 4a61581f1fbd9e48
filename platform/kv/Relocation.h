#pragma once
// How the containers move an element type.
//
// A bitwise-movable type may be moved with one block move, with no constructor
// or destructor run; every other type is moved by copy-constructing it at its
// new place and destroying the old one. Plain numbers, enumerations and raw
// pointers are bitwise-movable; class types opt in by specialising the trait
// (the strings and the counted pointer do).
#include <type_traits>

namespace KV {

template <class T>
struct IsBitwiseMovable : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>> {
};

template <class T>
inline constexpr bool IsBitwiseMovableV = IsBitwiseMovable<T>::value;

} // namespace KV
