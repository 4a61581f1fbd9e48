#pragma once
// What the form document library registers at start-up for the libraries
// below it, and what it asks of the XVM reader, which a later library provides
// and registers.
//
// RegisterFormDocumentServices, called once at start-up (and by tests that
// open forms): the form file's index of blocks by field UID and its rule
// definitions for the blocks (Form/BlockServices.h), the blocks of a field
// for the data model's occurrences (DocumentModel/DocumentModelServices.h)
// and the default texts of new blocks (Form/BlockKindServices.h).
#include "kv/String.h"

#include <memory>

class CFormFile;
class IBlock;

void RegisterFormDocumentServices();

// A new static text (kind 1) whose text is empty gets the text of
// MSG_DEFAULT_STATIC_TEXT_VALUE, a new checkmark (kind 2) whose caption is
// empty the caption MSG_DEFAULT_CHECKMARK_VALUE, each as an undoable change;
// any other block, a text already set, or null: nothing.
void SetDefaultBlockText(IBlock* block);

// The reader of XML form descriptions, made afresh for each file.
class IXVMReader {
public:
    virtual ~IXVMReader() = default;
    // Loads the file and checks its root; with confirmCreator the user is
    // asked about another creator version. False only when the user declined;
    // every other failure is an exception.
    virtual bool Open(const KV::CUnicodeString& path, bool confirmCreator) = 0;
    // Fills the form from the loaded file: data model, rule definitions, pages
    // (CFormFile::InsertPage with initial set) and their blocks. Called once,
    // after Open answered true, on a form without pages.
    virtual void ReadForm(CFormFile* form) = 0;
};

// Makes a reader; the library of the XVM reader registers it at start-up.
using TCreateXVMReaderFunction = std::unique_ptr<IXVMReader> (*)();
// Registers the function (null removes it).
void RegisterXVMReader(TCreateXVMReaderFunction function);
// A new reader; an internal error while none is registered.
std::unique_ptr<IXVMReader> CreateXVMReader();
