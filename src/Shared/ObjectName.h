#pragma once
// The check of names that the user gives to objects of a form (rule
// definitions, blocks): what a name may not hold and how long it may be.
#include "kv/String.h"

// The longest name a user may give.
constexpr int MaxObjectNameLength = 50;

// Whether the name is acceptable. When it is not and reason is given, reason
// receives the text of the first failing test, in this order: an empty name
// (MSG_EN_EMPTY_NAME); one of \ | / ? " [ ] : ; * < > tab, carriage return or
// line feed (MSG_EN_BAD_CHARACTER_IN_NAME with the first such character); more
// than 50 characters (MSG_EN_NAME_LENGTH_OUT_OF_RANGE with 50); a control
// character that is not white space (MSG_EN_BAD_CHARACTER_IN_NAME with it).
// An acceptable name empties reason.
bool CheckObjectName(const KV::CUnicodeString& name, KV::CUnicodeString* reason = nullptr);
