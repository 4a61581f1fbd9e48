#pragma once
// Undoable members of model nodes.
//
// A member belongs to one node (its owner, attached once in the holder's
// constructor). Every change records an undo event into the owner's undo sink
// when there is one, then reports the change to the owner (OnChanged). Applying
// an event calls the member's own public setter, so undoing records the redo
// event. Member events never merge.
#include "ModelTools/ModelNode.h"
#include "kv/Array.h"
#include "kv/Errors.h"

#include <type_traits>
#include <utility>

class CRules;
class CRuleDefs;

// The name of a property's setter, which a change of a deleted owner reports
// (ERR_EN_OBJECT_DELETED). Every instance of CModelProperty names its own; the
// block layer adds, for example,
//   template <> struct CModelPropertyName<TCornerStyle> {
//       static constexpr const char16_t* SetOperation = u"CModelProperty<enum TCornerStyle>::Set"; };
template <class T>
struct CModelPropertyName;

template <>
struct CModelPropertyName<bool> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<bool>::Set";
};
template <>
struct CModelPropertyName<int> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<int>::Set";
};
template <>
struct CModelPropertyName<unsigned long> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<unsigned long>::Set";
};
template <>
struct CModelPropertyName<KV::CUnicodeString> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<class KV::CUnicodeString>::Set";
};
template <>
struct CModelPropertyName<KV::CPtr<CRules>> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<class KV::CPtr<class CRules> >::Set";
};
template <>
struct CModelPropertyName<KV::CPtr<CRuleDefs>> {
    static constexpr const char16_t* SetOperation = u"CModelProperty<class KV::CPtr<class CRuleDefs> >::Set";
};

// The common base of all undoable members.
class CBasicProperty {
public:
    CBasicProperty() = default;
    CBasicProperty(const CBasicProperty&) = delete;
    CBasicProperty& operator=(const CBasicProperty&) = delete;

    // Binds the member to its node, once; a second attach or a null owner is an
    // internal error.
    void Attach(CModelNode* newOwner)
    {
        KV_ASSERT(owner == nullptr && newOwner != nullptr);
        owner = newOwner;
    }
    CModelNode* GetOwner() const { return owner; }

protected:
    CModelNode& attachedOwner() const
    {
        KV_ASSERT(owner != nullptr);
        return *owner;
    }

    CModelNode* owner = nullptr;
};

template <class T>
class CModelProperty : public CBasicProperty {
public:
    // Holds the value before a change; applying it sets that value back.
    class CUndoEvent : public IUndoEvent {
    public:
        CUndoEvent(CModelProperty* property, const T& oldValue) : property(property), oldValue(oldValue) {}
        void Apply() override { property->Set(oldValue); }
        bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

    private:
        CModelProperty* property;
        T oldValue;
    };

    CModelProperty() : value() {}
    explicit CModelProperty(const T& initial) : value(initial) {}
    virtual ~CModelProperty() = default;

    const T& Get() const { return value; }

    // Check (a deleted owner fails, an equal value does nothing), record the
    // old value, change, report to the owner.
    virtual void Set(T newValue)
    {
        CModelNode& node = attachedOwner();
        node.CheckModelNodeNotDeleted(CModelPropertyName<T>::SetOperation);
        if (newValue == value) {
            return;
        }
        if (IUndoStack* sink = node.GetUndoSink()) {
            KV::CPtr<IUndoEvent> event(new CUndoEvent(this, value));
            sink->AddEvent(event.Ptr());
        }
        value = std::move(newValue);
        node.OnChanged();
    }

    // Stores a value read from an archive: no check, no undo event, no report.
    void LoadValue(T newValue) { value = std::move(newValue); }

    // Sets the mask bits all on or all off, keeping the others.
    void SetFlag(bool on, T mask)
        requires std::is_same_v<T, unsigned long>
    {
        Set(on ? (value | mask) : (value & ~mask));
    }
    // Takes the mask bits from bits, keeping the others.
    void SetBits(T bits, T mask)
        requires std::is_same_v<T, unsigned long>
    {
        Set((value & ~mask) | (bits & mask));
    }

    // The value as one byte, 0 or 1; read and written without undo or report.
    void Read(KV::CArchive& archive)
        requires std::is_same_v<T, bool>
    {
        value = archive.ReadBool();
    }
    void Write(KV::CArchive& archive) const
        requires std::is_same_v<T, bool>
    {
        archive.WriteBool(value);
    }

protected:
    T value;
};

// A property that owns a child node: the child gets the owner as parent, and
// the child it replaces is detached and marked deleted. The recorded event
// keeps the old child alive, so undo attaches it again.
template <class T>
class CModelPtr : public CModelProperty<KV::CPtr<T>> {
    using Base = CModelProperty<KV::CPtr<T>>;

public:
    void Set(KV::CPtr<T> newChild) override
    {
        if (newChild == this->value) {
            return;
        }
        // A deleted owner fails before any child is touched.
        this->attachedOwner().CheckModelNodeNotDeleted(CModelPropertyName<KV::CPtr<T>>::SetOperation);
        if (this->value != nullptr) {
            this->value->SetParent(nullptr);
            this->value->MarkDeleted(true);
        }
        if (newChild != nullptr) {
            newChild->SetParent(this->owner);
            newChild->MarkDeleted(false);
        }
        Base::Set(std::move(newChild));
    }
};

// An ordered array owned by a model node; its changes are undoable. Its own
// reads are plain; the array's other operations are not reachable, so no
// change escapes the undo stack.
template <class T>
class CModelArray : public CBasicProperty, private KV::CArray<T> {
    using Array = KV::CArray<T>;

public:
    class CUndoEvent_Insert : public IUndoEvent {
    public:
        CUndoEvent_Insert(CModelArray* array, int index) : array(array), index(index) {}
        void Apply() override { array->DeleteAt(index); }
        bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

    private:
        CModelArray* array;
        int index;
    };

    class CUndoEvent_Delete : public IUndoEvent {
    public:
        CUndoEvent_Delete(CModelArray* array, int index, const T& element) : array(array), index(index), element(element)
        {
        }
        void Apply() override { array->InsertAt(index, element); }
        bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

    private:
        CModelArray* array;
        int index;
        T element;
    };

    class CUndoEvent_Set : public IUndoEvent {
    public:
        CUndoEvent_Set(CModelArray* array, const Array& elements) : array(array), elements(elements) {}
        void Apply() override { array->Assign(elements); }
        bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

    private:
        CModelArray* array;
        Array elements;
    };

    int GetCount() const { return Array::Size(); }
    const T& GetAt(int index) const { return Array::GetAt(index); }
    const T& operator[](int index) const { return Array::GetAt(index); }
    const Array& GetArray() const { return *this; }
    const T* begin() const { return Array::begin(); }
    const T* end() const { return Array::end(); }

    void InsertAt(int index, const T& element)
    {
        CModelNode& node = attachedOwner();
        KV_ASSERT(index >= 0 && index <= Array::Size());
        Array::InsertAt(index, element);
        if (IUndoStack* sink = node.GetUndoSink()) {
            KV::CPtr<IUndoEvent> event(new CUndoEvent_Insert(this, index));
            sink->AddEvent(event.Ptr());
        }
        node.OnChanged();
    }

    void DeleteAt(int index)
    {
        CModelNode& node = attachedOwner();
        KV_ASSERT(index >= 0 && index < Array::Size());
        IUndoStack* sink = node.GetUndoSink();
        KV::CPtr<IUndoEvent> event;
        if (sink != nullptr) {
            event = new CUndoEvent_Delete(this, index, Array::GetAt(index));
        }
        Array::DeleteAt(index);
        if (sink != nullptr) {
            sink->AddEvent(event.Ptr());
        }
        node.OnChanged();
    }

    void Assign(const Array& other)
    {
        CModelNode& node = attachedOwner();
        IUndoStack* sink = node.GetUndoSink();
        KV::CPtr<IUndoEvent> event;
        if (sink != nullptr) {
            event = new CUndoEvent_Set(this, *this);
        }
        Array::CopyFrom(other);
        if (sink != nullptr) {
            sink->AddEvent(event.Ptr());
        }
        node.OnChanged();
    }

    void RemoveAll()
    {
        if (Array::IsEmpty()) {
            return;
        }
        Assign(Array());
    }

    // Inserts copies of all elements of other at the index as one undo step.
    // The step holds the whole former content, so that undoing it takes back
    // every inserted element, not only the one at the index; nothing happens
    // when other is empty.
    void InsertRange(int index, const Array& other)
    {
        CModelNode& node = attachedOwner();
        KV_ASSERT(index >= 0 && index <= Array::Size());
        if (other.IsEmpty()) {
            return;
        }
        IUndoStack* sink = node.GetUndoSink();
        KV::CPtr<IUndoEvent> event;
        if (sink != nullptr) {
            event = new CUndoEvent_Set(this, *this);
        }
        Array::InsertAt(index, other);
        if (sink != nullptr) {
            sink->AddEvent(event.Ptr());
        }
        node.OnChanged();
    }

    // Replaces the content by elements read from an archive: no undo event, no
    // report.
    void LoadArray(const Array& elements) { Array::CopyFrom(elements); }
};
