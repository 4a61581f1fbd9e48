#pragma once
// Settings: typed setting objects over one per-user store.
//
// The store stands for the application's registry key. It is one INI file,
// $XDG_CONFIG_HOME/Orvane/Velmora.ini (~/.config when XDG_CONFIG_HOME is not
// set). A setting of type ST_Application names a key path below the
// application key ("Shell\Options\General"): the path's sub-keys are the file's
// groups and the value name is the entry; an empty value name addresses the
// key's default value (the entry "@"). Values are stored as text, so every
// typed setting has a text form; a value that is absent reads as the setting's
// default. CRegistryKey opened on the current user's application key (or a
// key below it) reads and writes the same entries.
//
// ST_FullKeyPath names another program's registration by its full registry
// path ("SOFTWARE\Clients\Mail"). Linux has no such registration: a setting of
// this type reads nothing (it gives its default) and stores nothing.
//
// Declaring a setting (usually a static object):
//   static KV::CCacheSetup<bool> hasGrid(u"Shell\\Options\\Appearance", u"HasGrid", true);
//   if (hasGrid.Get()) ...;  hasGrid.Set(false);
// CSetup<T> reads the store at every Get; CCacheSetup<T> reads it once and
// keeps the value, writing through at every Set. T is CUnicodeString, bool,
// int, CSize, CRect or CArray<CUnicodeString>; another T needs the pair Value (text, T&) / UnicodeStr
// (T) in namespace KV.
//
// Beside them: CSetupEnum (an int stored by the name its table gives it),
// CCacheSetupColor (a COLORREF, 0x00BBGGRR), and CSetupArray (a whole array in
// one value, items joined by "," with "," and "\" escaped by a backslash).
//
// Key paths and value names ignore case, as registry keys do: "Shell\MainFrame"
// and "shell\mainframe" address one value, which keeps the spelling it was
// first stored with.
#include "Array.h"
#include "Errors.h"
#include "Geometry.h"
#include "Memory.h"
#include "String.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>

namespace KV {

enum TSetupType {
    ST_Application = 1,  // a key path below the application key
    ST_FullKeyPath = 2,  // a complete key path of another program's registration
};

// Registry views have no meaning on Linux; every view reads the one store.
enum TSetupRegistryView {
    SRV_Default = 0,
};

// The application key, as the program hands it to the window library at
// start-up ("Software\Orvane\Velmora\10.0" until then).
void SetApplicationKey(const CUnicodeString& key);
CUnicodeString GetApplicationKey();
// The settings file of the current user.
CUnicodeString GetSetupFileName();
// The number of values the settings file holds directly under the key path
// (key and value names ignoring case, as reading does): a bound for counts
// stored in the file, which may claim any number.
int CountSetupValues(const CUnicodeString& keyPath);

// While a scope lives, settings that are set wait to be written (every read
// gives their new value); the outermost scope's end writes them all to the
// file at once (a failure leaves them waiting for the next write). Outside
// any scope a setting is written as it is set. For runs of many settings
// (the start, the save of the shell's settings): each write rewrites the
// whole file.
class CSetupWriteScope {
public:
    CSetupWriteScope();
    ~CSetupWriteScope();
    CSetupWriteScope(const CSetupWriteScope&) = delete;
    CSetupWriteScope& operator=(const CSetupWriteScope&) = delete;
};
// Writes the settings that wait now (file errors raise CFileException).
void FlushSetup();
// A settings file that QSettings cannot read (no text at all: random bytes,
// the zeros a crash leaves) is renamed "<file>.damaged" (or
// "<file>.damaged.2" and on, so that a copy set aside earlier is kept) and
// the settings start from their defaults. A text file of which QSettings
// skips a line (a byte-order mark, a line without "=", a section without
// "]") is read as QSettings reads it. True once after a set-aside, with both
// names, for the one warning the user is given.
bool TakeSetAsideSetupFile(CUnicodeString& file, CUnicodeString& setAside);

// While another process holds the lock on the settings folder (another
// instance writing, or one hung in its write), a write waits a few seconds
// for it, then fails with a sharing violation and the settings stay set in
// this process; the writes after it do not wait again until one finds the
// lock free. True once after such a failure, with the file's name, for the
// one message the user is given.
bool TakeLockedSetupFile(CUnicodeString& file);

namespace SetupDetail {
// How long a write waits for the folder's lock (3000 by default).
void SetLockWaitForTests(int milliseconds);
// Called after each write of the settings file, before the store reads the
// file's stamp (tests: another instance writing at that moment). Null: none.
void SetAfterWriteForTests(void (*hook)());
} // namespace SetupDetail

// Text forms of setting values: bool "1"/"0" (also read: "true"/"false"),
// a size "cx,cy", a rectangle "left,top,right,bottom", a list of texts one per
// line ("\\", "\n" and "\r" escaped; an empty text is no entries). Value gives
// false, and leaves the result alone, for a text that does not parse.
CUnicodeString UnicodeStr(bool value);
CUnicodeString UnicodeStr(const CSize& value);
CUnicodeString UnicodeStr(const CRect& value);
bool Value(const CUnicodeString& text, bool& result);
bool Value(const CUnicodeString& text, CSize& result);
bool Value(const CUnicodeString& text, CRect& result);
CUnicodeString UnicodeStr(const CArray<CUnicodeString>& value);
bool Value(const CUnicodeString& text, CArray<CUnicodeString>& result);

// One stored value: a key path, a value name, its storage type and registry view.
class CSetupBase {
public:
    CSetupBase(const CUnicodeString& keyPath, const CUnicodeString& valueName, TSetupType type = ST_Application,
        TSetupRegistryView view = SRV_Default);
    virtual ~CSetupBase() = default;
    CSetupBase(const CSetupBase&) = delete;
    CSetupBase& operator=(const CSetupBase&) = delete;

    // The default value in text form.
    virtual CUnicodeString GetDefaultString() const = 0;

    // The stored text; the default text when nothing is stored.
    CUnicodeString GetString() const;
    // Stores the text: at once, or at the end of the open CSetupWriteScope
    // (file errors raise CFileException).
    void SetString(const CUnicodeString& text);

    const CUnicodeString& GetKeyPath() const { return keyPath; }
    const CUnicodeString& GetValueName() const { return valueName; }
    TSetupType GetSetupType() const { return type; }
    TSetupRegistryView GetRegistryView() const { return view; }

private:
    CUnicodeString keyPath;
    CUnicodeString valueName;
    TSetupType type;
    TSetupRegistryView view;
};

// A setting of type T with its default.
template <class T>
class CSetup : public CSetupBase {
public:
    CSetup(const CUnicodeString& keyPath, const CUnicodeString& valueName, const T& defaultValue,
        TSetupType type = ST_Application, TSetupRegistryView view = SRV_Default)
        : CSetupBase(keyPath, valueName, type, view), defaultValue(defaultValue)
    {
    }

    CUnicodeString GetDefaultString() const override { return ToString(defaultValue); }

    // The stored value; the default when nothing usable is stored.
    virtual T Get() const { return FromString(GetString()); }
    virtual void Set(const T& value) { SetString(ToString(value)); }

    // T from its text form; the default when the text does not parse.
    virtual T FromString(const CUnicodeString& text) const
    {
        if constexpr (std::is_same_v<T, CUnicodeString>) {
            return text;
        } else {
            T value = defaultValue;
            return Value(text, value) ? value : defaultValue;
        }
    }
    virtual CUnicodeString ToString(const T& value) const
    {
        if constexpr (std::is_same_v<T, CUnicodeString>) {
            return value;
        } else {
            return UnicodeStr(value);
        }
    }

    T GetDefault() const { return defaultValue; }

protected:
    T defaultValue;
};

// A critical section: a lock the same thread may enter again.
class CCriticalSection {
public:
    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }
    bool TryEnter() { return mutex.try_lock(); }

private:
    std::recursive_mutex mutex;
};

// Holds a critical section from construction until Unlock or destruction.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : section(&section)
    {
        section.Enter();
        held = true;
    }
    ~CCriticalSectionLock() { Unlock(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

    // Leaves the section if it is held; nothing otherwise.
    void Unlock()
    {
        if (held) {
            held = false;
            section->Leave();
        }
    }

private:
    CCriticalSection* section;
    bool held = false;
};

// The one section of all cached settings of the process.
extern CCriticalSection cacheSetupSection;

namespace SetupDetail {

// A copy that shares no storage with the original, so that a cached value is
// made by the default memory manager whatever manager made the original.
template <class T>
T DetachedCopy(const T& value)
{
    if constexpr (std::is_same_v<T, CUnicodeString>) {
        return value.IsEmpty() ? CUnicodeString() : CUnicodeString(value.Ptr(), value.Length());
    } else {
        return value;
    }
}

} // namespace SetupDetail

// A setting that reads the store once and keeps the value; Set updates the
// cache and the store. The first read and every write happen inside
// cacheSetupSection with the default memory manager current.
template <class T>
class CCacheSetup : public CSetup<T> {
public:
    using CSetup<T>::CSetup;

    T Get() const override
    {
        CCriticalSectionLock lock(cacheSetupSection);
        if (!filled) {
            CMemoryManagerSwitcher scope(nullptr);
            cached = SetupDetail::DetachedCopy(CSetup<T>::Get());
            filled = true;
        }
        T copy(cached);
        lock.Unlock();
        return copy;
    }

    void Set(const T& value) override
    {
        CCriticalSectionLock lock(cacheSetupSection);
        CMemoryManagerSwitcher scope(nullptr);
        cached = SetupDetail::DetachedCopy(value);
        filled = true;
        CSetup<T>::Set(value);
    }

private:
    mutable T cached{};
    mutable bool filled = false;
};

// ----- Enumerations and colours ---------------------------------------------------

// One entry of an enumeration's name table; a table ends with a null name.
struct CEnumItem {
    int value;
    const char16_t* name;
};

// An int stored by its name in a table: users see the names in the store.
// Reading takes the exact name first, then one that differs only in case; a
// stored text that names no entry gives the default. A value the table lacks
// is stored as its number and so reads back as the default.
class CSetupEnum : public CSetupBase {
public:
    CSetupEnum(const CUnicodeString& keyPath, const CUnicodeString& valueName, const CEnumItem* items,
        int defaultValue, TSetupType type = ST_Application, TSetupRegistryView view = SRV_Default);

    CUnicodeString GetDefaultString() const override { return ToString(defaultValue); }
    virtual int Get() const { return FromString(GetString()); }
    virtual void Set(const int& value) { SetString(ToString(value)); }
    virtual int FromString(const CUnicodeString& text) const;
    virtual CUnicodeString ToString(int value) const;
    int GetDefault() const { return defaultValue; }
    const CEnumItem* GetItems() const { return items; }

private:
    const CEnumItem* items;
    int defaultValue;
};

// A colour (COLORREF, 0x00BBGGRR), stored as "0x" and six hexadecimal digits;
// decimal text is read too. Other text gives the default.
class CSetupColor : public CSetupBase {
public:
    CSetupColor(const CUnicodeString& keyPath, const CUnicodeString& valueName, std::uint32_t defaultValue,
        TSetupType type = ST_Application, TSetupRegistryView view = SRV_Default)
        : CSetupBase(keyPath, valueName, type, view), defaultValue(defaultValue)
    {
    }

    CUnicodeString GetDefaultString() const override { return ToString(defaultValue); }
    virtual std::uint32_t Get() const { return FromString(GetString()); }
    virtual void Set(const std::uint32_t& value) { SetString(ToString(value)); }
    virtual std::uint32_t FromString(const CUnicodeString& text) const;
    virtual CUnicodeString ToString(std::uint32_t value) const;
    std::uint32_t GetDefault() const { return defaultValue; }

private:
    std::uint32_t defaultValue;
};

namespace SetupDetail {

// The cache of an integer-like setting: once filled, read without the section.
template <class Base, class V>
class CCachedNumber : public Base {
public:
    using Base::Base;

    V Get() const override
    {
        if (filled.load(std::memory_order_acquire)) {
            return cached.load(std::memory_order_relaxed);
        }
        CCriticalSectionLock lock(cacheSetupSection);
        if (!filled.load(std::memory_order_relaxed)) {
            cached.store(Base::Get(), std::memory_order_relaxed);
            filled.store(true, std::memory_order_release);
        }
        return cached.load(std::memory_order_relaxed);
    }

    void Set(const V& value) override
    {
        CCriticalSectionLock lock(cacheSetupSection);
        CMemoryManagerSwitcher scope(nullptr);
        cached.store(value, std::memory_order_relaxed);
        filled.store(true, std::memory_order_release);
        Base::Set(value);
    }

private:
    mutable std::atomic<V> cached{};
    mutable std::atomic<bool> filled{false};
};

} // namespace SetupDetail

// The integer setting reads its flag, and once filled its value, without the section.
template <>
class CCacheSetup<int> : public SetupDetail::CCachedNumber<CSetup<int>, int> {
public:
    using CCachedNumber::CCachedNumber;
};

// The cached enumeration and colour: read once, written through.
class CCacheSetupEnum : public SetupDetail::CCachedNumber<CSetupEnum, int> {
public:
    using CCachedNumber::CCachedNumber;
};

class CCacheSetupColor : public SetupDetail::CCachedNumber<CSetupColor, std::uint32_t> {
public:
    using CCachedNumber::CCachedNumber;
};

// ----- Arrays in one value ---------------------------------------------------------

// The text form of an array of items: empty for no items; otherwise each
// item's text with a backslash before every "," and "\", joined by ",".
CUnicodeString JoinSetupArrayItems(const CArray<CUnicodeString>& items);
// Splits such a text back: a backslash makes the next character literal, an
// unescaped "," ends an item, and the end of the text ends the last one. An
// empty text gives no items. A backslash as the last character makes the whole
// text unreadable: false, and the items are left empty.
bool SplitSetupArrayItems(const CUnicodeString& text, CArray<CUnicodeString>& items);

// The item conversions of CSetupArray for texts. Another item type provides
// the pair SetupArrayItemToString(const Item&) and
// SetupArrayItemFromString(const CUnicodeString&, Item&) -> bool beside it.
inline CUnicodeString SetupArrayItemToString(const CUnicodeString& item) { return item; }
inline bool SetupArrayItemFromString(const CUnicodeString& text, CUnicodeString& item)
{
    item = text;
    return true;
}

// A whole array in one value (TArray is a CArray of the item type). The
// default is the empty array; an item that does not read back, or a dangling
// backslash, gives the empty array as a whole.
template <class TArray>
class CSetupArray : public CSetupBase {
public:
    CSetupArray(const CUnicodeString& keyPath, const CUnicodeString& valueName, TSetupType type = ST_Application,
        TSetupRegistryView view = SRV_Default)
        : CSetupBase(keyPath, valueName, type, view)
    {
    }

    CUnicodeString GetDefaultString() const override { return CUnicodeString(); }
    virtual TArray Get() const { return FromString(GetString()); }
    virtual void Set(const TArray& value) { SetString(ToString(value)); }

    virtual TArray FromString(const CUnicodeString& text) const
    {
        TArray result;
        CArray<CUnicodeString> texts;
        if (!SplitSetupArrayItems(text, texts)) {
            return result;
        }
        for (int i = 0; i < texts.Size(); ++i) {
            std::remove_cvref_t<decltype(result[0])> item{};
            if (!SetupArrayItemFromString(texts[i], item)) {
                return TArray();
            }
            result.Add(item);
        }
        return result;
    }

    virtual CUnicodeString ToString(const TArray& value) const
    {
        CArray<CUnicodeString> texts;
        for (int i = 0; i < value.Size(); ++i) {
            texts.Add(SetupArrayItemToString(value[i]));
        }
        return JoinSetupArrayItems(texts);
    }

    TArray GetDefault() const { return TArray(); }
};

// The cached array: every read and write holds the section.
template <class TArray>
class CCacheSetupArray : public CSetupArray<TArray> {
public:
    using CSetupArray<TArray>::CSetupArray;

    TArray Get() const override
    {
        CCriticalSectionLock lock(cacheSetupSection);
        if (!filled) {
            CMemoryManagerSwitcher scope(nullptr);
            cached = CSetupArray<TArray>::Get();
            filled = true;
        }
        return cached;
    }

    void Set(const TArray& value) override
    {
        CCriticalSectionLock lock(cacheSetupSection);
        CMemoryManagerSwitcher scope(nullptr);
        cached = value;
        filled = true;
        CSetupArray<TArray>::Set(value);
    }

private:
    mutable TArray cached;
    mutable bool filled = false;
};

// The registry stand-in over the settings store.
enum TRegistryRoot {
    RR_ClassesRoot = 0,
    RR_CurrentUser = 1,
    RR_LocalMachine = 2,
};

enum TRegistryAccess {
    RA_Read = 0,
    RA_Write = 1,
};

class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Opens a key for reading (RA_Read) or reading and writing (RA_Write);
    // false when the key has no place in the store: only the current user's
    // application key and the keys below it have one.
    bool Open(TRegistryRoot root, const CUnicodeString& path, int access, TSetupRegistryView view = SRV_Default);
    bool IsOpen() const { return open; }
    // A value of the open key (empty name: the key's default value); the
    // default when the value is absent.
    CUnicodeString QueryStringValue(const CUnicodeString& name, const CUnicodeString& defaultValue) const;
    // Stores a value at once; the key must be open for writing.
    void SetStringValue(const CUnicodeString& name, const CUnicodeString& value);
    void Close();

private:
    CUnicodeString keyPath; // below the application key
    bool open = false;
    bool writable = false;
};

} // namespace KV
