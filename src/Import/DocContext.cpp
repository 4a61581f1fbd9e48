// The document context and the current-context variable: see DocContext.h.
#include "Import/DocContext.h"

#include "kv/File.h"

namespace Import {

namespace {

// Keeps one pointer behind the get, exchange and set functions, so the context installed last is
// what the next reader gets. The colour methods of CFakeDocContext end in an internal error
// instead of giving a value.
IDocContext* currentContext = nullptr;

} // namespace

KV::CUnicodeString IDocContext::GetFileName() const
{
    return KV::FileSystem::GetNameExt(GetFilePath());
}

std::uint32_t CFakeDocContext::GetOutputProfile()
{
    KV_INTERNAL_ERROR();
}

bool CFakeDocContext::FindProfileColorSpace(std::uint32_t, int&)
{
    KV_INTERNAL_ERROR();
}

void CFakeDocContext::AddProfileColorSpace(std::uint32_t, int)
{
    KV_INTERNAL_ERROR();
}

bool CFakeDocContext::FindColorTransform(std::uint32_t, std::uint32_t&)
{
    KV_INTERNAL_ERROR();
}

void CFakeDocContext::AddColorTransform(std::uint32_t, std::uint32_t)
{
    KV_INTERNAL_ERROR();
}

IDocContext* GetCurrentDocContext()
{
    return currentContext;
}

IDocContext* ExchangeCurrentDocContext(IDocContext* context)
{
    // Read before it is overwritten, so the caller can put it back later and nested contexts
    // unwind in reverse order.
    IDocContext* previous = currentContext;
    currentContext = context;
    return previous;
}

void SetCurrentDocContext(IDocContext* context)
{
    currentContext = context;
}

} // namespace Import
