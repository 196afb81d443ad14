#pragma once
// The classic list family: the persistent base, the pointer list TList with its item notifications and
// the string list TStringList with attached objects.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"

// Event that receives the object that raised it.
using TNotifyEvent = std::function<void(TObject* aSender)>;

// What a sorted list does with a value it already holds.
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// Base of objects that can copy their state from another of their kind.
class TPersistent : public TObject {
public:
  // Copies aSource into this object; by default asks aSource to assign itself (AssignTo).
  virtual void Assign(const TPersistent* aSource);

protected:
  // Raises EConvertError "Cannot assign a %s to a %s" unless overridden.
  virtual void AssignTo(TPersistent* aDest) const;
  // Raises the assignment error for aSource (nil named "nil") into this object.
  [[noreturn]] void AssignError(const TPersistent* aSource) const;
};

// Base of lists that report their changes: OnChanging before and OnChange after a change, both held
// back inside update brackets, where the outermost bracket reports once.
class TChangeNotifier : public TPersistent {
public:
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent anEvent) { FOnChange = std::move(anEvent); }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(TNotifyEvent anEvent) { FOnChanging = std::move(anEvent); }

protected:
  virtual void Changing();
  virtual void Changed();

  int32_t FUpdateCount = 0;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};

enum TListNotification : uint8_t { lnAdded, lnExtracted, lnDeleted };

// Raises EListError with aMessage ("List index out of bounds (%d)") formatted with aData.
[[noreturn]] void ListError(const char* aMessage, int64_t aData);

// Growable list of untyped pointers. Adding, removing and replacing non-nil items is reported to the
// virtual Notify after the list has changed; moving and exchanging report nothing.
class TList : public TObject {
public:
  TList() = default;
  // Destroying does not notify: a descendant that overrides Notify clears itself in its own destructor.
  ~TList() override = default;

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Grows with nil items or deletes from the last item down to aCount.
  void SetCount(int32_t aCount);
  int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
  void SetCapacity(int32_t aCapacity);

  // The item at anIndex; an index outside 0..Count-1 raises "List index out of bounds (%d)".
  void* Items(int32_t anIndex) const;
  // Replaces the item: lnDeleted for the old, then lnAdded for the new; nothing when it is the same.
  void SetItems(int32_t anIndex, void* anItem);

  int32_t Add(void* anItem);
  void Insert(int32_t anIndex, void* anItem);
  void Delete(int32_t anIndex);
  // Deletes the first occurrence; returns its former index or -1.
  int32_t Remove(void* anItem);
  // Takes the first occurrence out with lnExtracted; returns it, or nil when absent.
  void* Extract(void* anItem);
  int32_t IndexOf(const void* anItem) const;
  void Move(int32_t aCurIndex, int32_t aNewIndex);
  void Exchange(int32_t anIndex1, int32_t anIndex2);
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  // Deletes every item from the last to the first, then frees the storage.
  virtual void Clear();

  std::vector<void*>::const_iterator begin() const { return FList.begin(); }
  std::vector<void*>::const_iterator end() const { return FList.end(); }

protected:
  virtual void Notify(void* anItem, TListNotification anAction);
  void CheckIndex(int32_t anIndex) const;

private:
  std::vector<void*> FList;
};

// List of strings, each with an attached object (not owned). Comparison ignores case unless
// CaseSensitive is set.
class TStringList : public TChangeNotifier {
public:
  TStringList() = default;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.capacity()); }
  void SetCapacity(int32_t aCapacity);

  const std::string& Strings(int32_t anIndex) const;
  void SetStrings(int32_t anIndex, std::string aText);
  TObject* Objects(int32_t anIndex) const;
  virtual void PutObject(int32_t anIndex, TObject* anObject);

  int32_t Add(std::string aText) { return AddObject(std::move(aText), nullptr); }
  int32_t AddObject(std::string aText, TObject* anObject);
  void Insert(int32_t anIndex, std::string aText) { InsertObject(anIndex, std::move(aText), nullptr); }
  // An index outside 0..Count raises "List index out of bounds (%d)".
  void InsertObject(int32_t anIndex, std::string aText, TObject* anObject);
  virtual void Delete(int32_t anIndex);
  virtual void Clear();

  int32_t IndexOf(std::string_view aText) const;
  int32_t IndexOfObject(const TObject* anObject) const;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool aValue) { FCaseSensitive = aValue; }

protected:
  // Every insertion ends here: Changing, store, Changed.
  virtual void InsertItem(int32_t anIndex, std::string aText, TObject* anObject);
  void CheckIndex(int32_t anIndex) const;

private:
  struct TItem {
    std::string FString;
    TObject* FObject;
  };
  std::vector<TItem> FItems;
  bool FCaseSensitive = false;
};
