// The factory of record sources and the registration of their dialogs.
#include "DatabaseReader.h"

#include "AdoDatabaseReader.h"
#include "TextDatabaseReader.h"

#include "kv/Errors.h"

namespace {

// Not owned: whoever registers a chooser keeps it alive until another one, or null, takes its
// place.
IDatabaseSourceChooser* registeredChooser = nullptr;

} // namespace

KV::CPtr<IDatabaseReader> CreateDatabaseReader(int kind)
{
    switch (kind) {
    case DRK_TextFile: return KV::CPtr<IDatabaseReader>(new CTextDatabaseReader());
    case DRK_Database: return KV::CPtr<IDatabaseReader>(new CAdoDatabaseReader());
    // ParseFillDataProfile yields just the two kinds, so another number here comes from calling
    // code, not from a damaged settings text.
    default: KV_INTERNAL_ERROR();
    }
}

void SetDatabaseSourceChooser(IDatabaseSourceChooser* chooser)
{
    registeredChooser = chooser;
}

IDatabaseSourceChooser* GetDatabaseSourceChooser()
{
    return registeredChooser;
}
