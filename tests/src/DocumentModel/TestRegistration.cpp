// The field classes are created by name while archives are read and nodes
// copied: every test program of the data model registers them, as the
// program does at start-up.
#include "DocumentModel/DocModelNode.h"

namespace {

const CDocFieldClassesRegistration fieldClasses;

} // namespace
