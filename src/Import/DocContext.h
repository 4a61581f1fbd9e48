#pragma once
// The document context: which PDF file the import is reading at this moment.
//
// Every call into the PDF library runs under a current document context, a
// process-wide pointer that the library's error messages take the file's path
// from. The open document is a context; while a file is being sniffed or
// opened, the reader installs a CFakeDocContext that carries only the path.
// Operations follow one rule: save the current context, install their own (or
// none), call the library, and restore the saved one, also when an exception
// leaves them. CDocContextSwitcher is that rule as a scope object.
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>

namespace Import {

class IDocContext : public virtual KV::IObject {
public:
    // Name and extension of the file: the last component of GetFilePath.
    virtual KV::CUnicodeString GetFileName() const;
    // The full path of the file as the user gave it (also when the library
    // reads a temporary copy); messages name the file by it.
    virtual KV::CUnicodeString GetFilePath() const = 0;
    // The colour state of the document, kept for the colour conversion: the
    // output colour profile (made once), and the caches of profile colour-space
    // kinds and of colour transforms.
    virtual std::uint32_t GetOutputProfile() = 0;
    virtual bool FindProfileColorSpace(std::uint32_t key, int& value) = 0;
    virtual void AddProfileColorSpace(std::uint32_t key, int value) = 0;
    virtual bool FindColorTransform(std::uint32_t key, std::uint32_t& value) = 0;
    virtual void AddColorTransform(std::uint32_t key, std::uint32_t value) = 0;
};

// The context of a file before it is a document: only its path. It has no
// colour state; asking it for any is an internal error.
class CFakeDocContext : public IDocContext {
public:
    explicit CFakeDocContext(const KV::CUnicodeString& path) : path(path) {}
    KV::CUnicodeString GetFilePath() const override { return path; }
    std::uint32_t GetOutputProfile() override;
    bool FindProfileColorSpace(std::uint32_t key, int& value) override;
    void AddProfileColorSpace(std::uint32_t key, int value) override;
    bool FindColorTransform(std::uint32_t key, std::uint32_t& value) override;
    void AddColorTransform(std::uint32_t key, std::uint32_t value) override;

private:
    KV::CUnicodeString path;
};

// The current context (null at start). The variable never holds a reference:
// whoever installs a context keeps it alive while it is installed.
IDocContext* GetCurrentDocContext();
// Installs a context (or null) and gives back the one it replaces.
IDocContext* ExchangeCurrentDocContext(IDocContext* context);
void SetCurrentDocContext(IDocContext* context);

// Installs a context for its lifetime and restores the previous one when it
// ends, also on unwinding.
class CDocContextSwitcher {
public:
    explicit CDocContextSwitcher(IDocContext* context) : saved(ExchangeCurrentDocContext(context)) {}
    ~CDocContextSwitcher() { SetCurrentDocContext(saved); }
    CDocContextSwitcher(const CDocContextSwitcher&) = delete;
    CDocContextSwitcher& operator=(const CDocContextSwitcher&) = delete;

private:
    IDocContext* saved;
};

} // namespace Import
