#pragma once
// The Cos object wrappers: one class per Cos type over the library's Cos
// object, each with the document context it belongs to. Only the object cache
// makes them (CreateCosObject), so one Cos object has one live wrapper.
#include "Import/DocContext.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

namespace Import {

// What every Cos wrapper holds: the library's Cos object and the document
// context. Its destruction forgets the cache entry under that context.
class CCosObjectWrapper : public CPdfLibLocker {
public:
    CCosObjectWrapper(IDocContext* context, CCosObj object) : object(object), context(context) {}
    virtual ~CCosObjectWrapper();
    CCosObjectWrapper(const CCosObjectWrapper&) = delete;
    CCosObjectWrapper& operator=(const CCosObjectWrapper&) = delete;

    CCosObj GetCosObj() const { return object; }
    IDocContext* GetContext() const { return context.Ptr(); }

protected:
    CCosObj object;
    KV::CPtr<IDocContext> context;
};

// The Cos object behind a wrapper the cache made (an internal error for any
// other object).
CCosObj GetCosObj(const IPDFObject* object);

template <class T>
class CPDFObjectImpl : public T, public CCosObjectWrapper {
public:
    CPDFObjectImpl(IDocContext* context, CCosObj object) : CCosObjectWrapper(context, object) {}
    int GetObjNum() const override;
    int GetGeneration() const override;
    bool IsIndirect() const override;
};

class CPDFNullObjectImpl : public CPDFObjectImpl<IPDFNullObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosNull; }
};

class CPDFIntObjectImpl : public CPDFObjectImpl<IPDFIntObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosInteger; }
    int GetValue() const override;
};

class CPDFFixedObjectImpl : public CPDFObjectImpl<IPDFFixedObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosFixed; }
    void GetValue(rational64& value) const override;
};

class CPDFBoolObjectImpl : public CPDFObjectImpl<IPDFBoolObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosBoolean; }
    bool GetValue() const override;
};

class CPDFNameObjectImpl : public CPDFObjectImpl<IPDFNameObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosName; }
    KV::CString GetName() const override;
};

class CPDFStringObjectImpl : public CPDFObjectImpl<IPDFStringObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosString; }
    bool IsHex() const override;
    KV::CUnicodeString GetText() const override;
    void GetBytes(CByteArray& bytes) const override;
};

class CPDFDictObjectImpl : public CPDFObjectImpl<IPDFDictObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosDictionary; }
    KV::CPtr<IPDFObject> Get(const char* key) const override;
    KV::CPtr<IPDFSElement> GetStructElement() const override;
    void GetNameTree(KV::CPtr<IPDFNameTree>& tree) const override;
    void GetEntries(KV::CMap<KV::CString, KV::CPtr<IPDFObject>>& entries) const override;
};

class CPDFArrayObjectImpl : public CPDFObjectImpl<IPDFArrayObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosArray; }
    int GetCount() const override;
    KV::CPtr<IPDFObject> GetAt(int index) const override;
    bool GetRect(CRationalRect& rect) const override;
    bool GetMatrix(CRationalMatrix& matrix) const override;

private:
    // Item index as a rational when it is an integer or a fixed number.
    bool GetNumberAt(int index, rational64& value) const;
};

class CPDFStreamObjectImpl : public CPDFObjectImpl<IPDFStreamObject> {
public:
    using CPDFObjectImpl::CPDFObjectImpl;
    int GetType() const override { return CosStream; }
    KV::CPtr<IPDFDictObject> GetDict() const override;
    int GetLength() const override;
    KV::CPtr<IPDFStream> OpenStream(int flags) const override;
};

// The wrapper of the object's Cos type, under the caller's context; an
// unknown type code is an internal error.
KV::CPtr<IPDFObject> CreateCosObject(IDocContext* context, CCosObj object);

} // namespace Import
