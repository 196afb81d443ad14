#pragma once
// Member tables of the metadata classes: each class lists its fields once, with their exceptions to the
// value operations, and the table drives Clear, IsEqual, Assign and the walk over the members.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "KorvanLib/Model/GisTypes.h"
#include "KorvanLib/Serial/GraphicUtils.h"
#include "Libraries/QelLib/foundation/BinIds.h"
#include "Libraries/QelLib/geometry/Geometry.h"
#include "platform/ole/Guid.h"
#include "platform/ole/Variant.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/RefObjects.h"

class TDataClass;
class TTransformData;
class TVectImageData;
class TPainterDataList;

// A member's exceptions to the value operations.
enum TMemberFlag : uint8_t {
  mfNotCleared = 0x01,  // Clear leaves it
  mfNotCompared = 0x02, // IsEqual ignores it
  mfNotCopied = 0x04,   // Assign leaves it
  mfNotCovered = mfNotCleared | mfNotCompared | mfNotCopied,
  mfTolerant = 0x08,   // doubles within 1e-15 (a NaN on either side counts as equal); points and
                       // rectangles corner by corner within 1e-12
  mfIgnoreCase = 0x10, // texts ignoring case
};

// An enumeration member (every one has a one-byte ordinal).
struct TEnumMember {
  uint8_t* FOrdinal;
};

// A held object that has a member table of its own.
struct TObjectMember {
  TRefObject* FObject;
  const TDataClass* FClass;
};

// A list of objects that have a member table of their own.
struct TListMember {
  void* FList;
  const TDataClass* FItemClass;
  int32_t (*FCount)(const void* aList);
  TRefObject* (*FItem)(const void* aList, int32_t anIndex);
  TRefObject* (*FAdd)(void* aList);

  int32_t Count() const { return FCount(FList); }
  TRefObject* Item(int32_t anIndex) const { return FItem(FList, anIndex); }
  // Appends a new empty item and returns it.
  TRefObject* Add() const { return FAdd(FList); }
};

// A member as its walk hands it on: a typed pointer into the object. A painter list holds painters of
// several kinds (each with the table of its class); a vector image has its own forms.
using TMemberValue = std::variant<TBinId*, std::string*, std::vector<std::string>*, TGUID*, bool*, int16_t*,
                                  int32_t*, double*, TPoint*, TDPoint*, TDRect*, TVariant*, TEnumMember,
                                  TObjectMember, TListMember, TTransformData*, TPenAttrsEx*, TBrushAttrsEx*,
                                  TFontAttrsEx*, TID*, TVectImageData*, TPainterDataList*>;

// One line of a member table. Built by MetaMembers::Member, never by hand.
struct TDataMember {
  const char* FName = "";
  uint8_t FFlags = 0;
  int32_t FClearValue = 0; // what Clear gives an enumeration, an integer or a Boolean (not 0: True)
  void* (*FMember)(TRefObject& anObject) = nullptr;
  TMemberValue (*FValue)(void* aMember) = nullptr;
  void (*FClear)(void* aMember, const TDataMember& aLine) = nullptr;
  bool (*FSame)(const void* aMember, const void* anOther, const TDataMember& aLine) = nullptr;
  void (*FCopy)(void* aMember, const void* aSource) = nullptr;

  bool Has(uint8_t aFlag) const { return (FFlags & aFlag) != 0; }
  // Clear gives this value (an enumeration's ordinal, an integer, a Boolean) in place of 0.
  TDataMember ClearTo(int32_t aValue) const;
};

// The member table of one class: its own members and the table of its base.
class TDataClass {
public:
  TDataClass(const char* aName, const TDataClass& (*aBase)(), bool (*anIsInstance)(const TRefObject*),
             std::vector<TDataMember> aMembers);
  TDataClass(const TDataClass&) = delete;
  TDataClass& operator=(const TDataClass&) = delete;

  const char* Name() const { return FName; }
  // Nil for a root class.
  const TDataClass* Base() const { return FBase; }
  // The tables from the root class down to this one.
  const std::vector<const TDataClass*>& Chain() const { return FChain; }
  const std::vector<TDataMember>& Members() const { return FMembers; }
  // anObject is of this class or a descendant.
  bool IsInstance(const TRefObject* anObject) const { return anObject && FIsInstance(anObject); }
  // Some own member is not flagged with aFlag. A class whose own members an operation does not cover
  // takes no part in it, not even in the check of the other object's class.
  bool Covers(TMemberFlag aFlag) const;

private:
  const char* FName;
  const TDataClass* FBase;
  bool (*FIsInstance)(const TRefObject*);
  std::vector<TDataMember> FMembers;
  std::vector<const TDataClass*> FChain;
};

// Resets the members of aClass and its bases that Clear covers, bases first.
void ClearMembers(TRefObject& anObject, const TDataClass& aClass);
// False for nil; otherwise, from the root class down, every class with compared members requires
// anOther to be of that class and its members to be the same.
bool SameMembers(const TRefObject& anObject, const TRefObject* anOther, const TDataClass& aClass);
// Copies the members of every class with copied members, bases first; raises EInvalidCast at the first
// such class aSource is not of, after the parts of the classes before it were copied. nil raises
// EInvalidCast before anything changes; copying an object onto itself changes nothing.
void CopyMembers(TRefObject& anObject, const TRefObject* aSource, const TDataClass& aClass);
// Hands every member of aClass and its bases, bases first and in declared order, to aVisitor.
using TMemberVisitor = std::function<void(const TDataMember& aMember, TMemberValue aValue)>;
void VisitMembers(TRefObject& anObject, const TDataClass& aClass, const TMemberVisitor& aVisitor);

// ---------------------------------------------------------------------------------------------------------
// Building member tables

namespace MetaMembers {

template <class M> struct TMemberPointer;
template <class V, class C> struct TMemberPointer<V C::*> {
  using TValue = V;
  using TClass = C;
};

// A member of the class being described, with its name; made by QEL_M.
template <auto M> struct TMember {
  const char* FName;
};

// The item class of a list of counted objects (declared only, for decltype).
template <class T> std::type_identity<T> ListItemOf(const Generics::TRefObjectList<T>*);
template <class L> using TItemOf = typename decltype(ListItemOf(static_cast<const L*>(nullptr)))::type;

// Value operations and the walk's view of one member type.
template <class V> struct TOps;

template <class V> struct TPlainOps {
  static void Clear(V& aValue, const TDataMember&) { aValue = V(); }
  static bool Same(const V& a, const V& b, const TDataMember&) { return a == b; }
  static void Copy(V& aValue, const V& aSource) { aValue = aSource; }
  static TMemberValue Value(V& aValue) { return &aValue; }
};

template <> struct TOps<TBinId> : TPlainOps<TBinId> {};
template <> struct TOps<TGUID> : TPlainOps<TGUID> {};
template <> struct TOps<bool> : TPlainOps<bool> {
  static void Clear(bool& aValue, const TDataMember& aLine) { aValue = aLine.FClearValue != 0; }
};
template <> struct TOps<TID> : TPlainOps<TID> {};
// Drawing records reset to their defaults and compare by their ordering (font names ignoring case).
template <> struct TOps<TPenAttrsEx> : TPlainOps<TPenAttrsEx> {
  static void Clear(TPenAttrsEx& aValue, const TDataMember&) { aValue = InitPenAttrs(); }
  static bool Same(const TPenAttrsEx& a, const TPenAttrsEx& b, const TDataMember&) {
    return ComparePenAttrs(a, b) == 0;
  }
};
template <> struct TOps<TBrushAttrsEx> : TPlainOps<TBrushAttrsEx> {
  static void Clear(TBrushAttrsEx& aValue, const TDataMember&) { aValue = InitBrushAttrs(); }
  static bool Same(const TBrushAttrsEx& a, const TBrushAttrsEx& b, const TDataMember&) {
    return CompareBrushAttrs(a, b) == 0;
  }
};
template <> struct TOps<TFontAttrsEx> : TPlainOps<TFontAttrsEx> {
  static void Clear(TFontAttrsEx& aValue, const TDataMember&) { aValue = InitFontAttrs(); }
  static bool Same(const TFontAttrsEx& a, const TFontAttrsEx& b, const TDataMember&) {
    return CompareFontAttrs(a, b) == 0;
  }
};
template <> struct TOps<TPoint> : TPlainOps<TPoint> {};
template <> struct TOps<int16_t> : TPlainOps<int16_t> {
  static void Clear(int16_t& aValue, const TDataMember& aLine) {
    aValue = static_cast<int16_t>(aLine.FClearValue);
  }
};
template <> struct TOps<int32_t> : TPlainOps<int32_t> {
  static void Clear(int32_t& aValue, const TDataMember& aLine) { aValue = aLine.FClearValue; }
};

template <> struct TOps<std::string> : TPlainOps<std::string> {
  static bool Same(const std::string& a, const std::string& b, const TDataMember& aLine);
};
template <> struct TOps<std::vector<std::string>> : TPlainOps<std::vector<std::string>> {
  static bool Same(const std::vector<std::string>& a, const std::vector<std::string>& b, const TDataMember& aLine);
};
template <> struct TOps<double> : TPlainOps<double> {
  static bool Same(double a, double b, const TDataMember& aLine);
};
template <> struct TOps<TDPoint> : TPlainOps<TDPoint> {
  static bool Same(const TDPoint& a, const TDPoint& b, const TDataMember& aLine);
};
template <> struct TOps<TDRect> : TPlainOps<TDRect> {
  static bool Same(const TDRect& a, const TDRect& b, const TDataMember& aLine);
};
// A variant is cleared to Null, the value of a new one; values compare as variants do.
template <> struct TOps<TVariant> : TPlainOps<TVariant> {
  static void Clear(TVariant& aValue, const TDataMember&);
  static bool Same(const TVariant& a, const TVariant& b, const TDataMember&);
};

template <class E>
  requires std::is_enum_v<E>
struct TOps<E> : TPlainOps<E> {
  static_assert(sizeof(E) == 1, "enumerations of the model have one-byte ordinals");
  static void Clear(E& aValue, const TDataMember& aLine) { aValue = static_cast<E>(aLine.FClearValue); }
  static TMemberValue Value(E& aValue) { return TEnumMember{reinterpret_cast<uint8_t*>(&aValue)}; }
};

// A member kind that a class's operations never reach (its flags leave it out).
[[noreturn]] void NotCovered(const TDataMember& aLine);

// A held object with a table: its own Clear, IsEqual and Assign (those it has).
template <class T> struct TOps<TRef<T>> {
  static void Clear(TRef<T>& aValue, const TDataMember& aLine) {
    if constexpr (requires { aValue->Clear(); }) aValue->Clear();
    else NotCovered(aLine);
  }
  static bool Same(const TRef<T>& a, const TRef<T>& b, const TDataMember& aLine) {
    if constexpr (requires { a->IsEqual(b.Get()); }) return a->IsEqual(b.Get());
    else NotCovered(aLine);
  }
  static void Copy(TRef<T>& aValue, const TRef<T>& aSource) { aValue->Assign(aSource.Get()); }
  static TMemberValue Value(TRef<T>& aValue) { return TObjectMember{aValue.Get(), &T::ClassInfo()}; }
};

// The raster transform has no table: it is emptied and copied by its own operations, never compared.
template <> struct TOps<std::unique_ptr<TTransformData>> {
  static void Clear(std::unique_ptr<TTransformData>& aValue, const TDataMember&);
  static bool Same(const std::unique_ptr<TTransformData>&, const std::unique_ptr<TTransformData>&,
                   const TDataMember& aLine);
  static void Copy(std::unique_ptr<TTransformData>& aValue, const std::unique_ptr<TTransformData>& aSource);
  static TMemberValue Value(std::unique_ptr<TTransformData>& aValue) { return aValue.get(); }
};

// A list of objects with a table, held by value or owned through a pointer: emptied, compared by count
// and item by item, copied into new items (by the list's own Assign where it has one). A list that makes
// its items itself (NewItem) does so for the walk as well.
template <class L> struct TListOps {
  using T = TItemOf<L>;
  static TRef<T> NewItem(L& aList) {
    if constexpr (requires { aList.NewItem(); }) return aList.NewItem();
    else return MakeRef<T>();
  }
  static void Clear(L& aValue, const TDataMember&) { aValue.Clear(); }
  static bool Same(const L& a, const L& b, const TDataMember& aLine) {
    if constexpr (requires { a.Items(0)->IsEqual(b.Items(0)); }) {
      if (a.Count() != b.Count()) return false;
      for (int32_t i = 0; i < a.Count(); ++i)
        if (!a.Items(i)->IsEqual(b.Items(i))) return false;
      return true;
    } else {
      NotCovered(aLine);
    }
  }
  static void Copy(L& aValue, const L& aSource) {
    if constexpr (requires { aValue.Assign(&aSource); }) {
      aValue.Assign(&aSource);
    } else {
      if (&aValue == &aSource) return;
      aValue.Clear();
      for (int32_t i = 0; i < aSource.Count(); ++i) {
        TRef<T> item = NewItem(aValue);
        item->Assign(aSource.Items(i));
        aValue.Add(item.Get());
      }
    }
  }
  static TMemberValue Value(L& aValue) {
    return TListMember{&aValue, &T::ClassInfo(),
                       [](const void* aList) { return static_cast<const L*>(aList)->Count(); },
                       [](const void* aList, int32_t anIndex) -> TRefObject* {
                         return static_cast<const L*>(aList)->Items(anIndex);
                       },
                       [](void* aList) -> TRefObject* {
                         TRef<T> item = NewItem(*static_cast<L*>(aList));
                         static_cast<L*>(aList)->Add(item.Get());
                         return item.Get();
                       }};
  }
};

template <class L>
  requires requires { typename TItemOf<L>; }
struct TOps<L> : TListOps<L> {};

// A symbol's picture: emptied, compared and copied as an image.
template <> struct TOps<std::unique_ptr<TVectImageData>> {
  static void Clear(std::unique_ptr<TVectImageData>& aValue, const TDataMember&);
  static bool Same(const std::unique_ptr<TVectImageData>& a, const std::unique_ptr<TVectImageData>& b,
                   const TDataMember&);
  static void Copy(std::unique_ptr<TVectImageData>& aValue, const std::unique_ptr<TVectImageData>& aSource);
  static TMemberValue Value(std::unique_ptr<TVectImageData>& aValue) { return aValue.get(); }
};

// Painters of several kinds: emptied, compared painter by painter, copied as clones.
template <> struct TOps<std::unique_ptr<TPainterDataList>> {
  static void Clear(std::unique_ptr<TPainterDataList>& aValue, const TDataMember&);
  static bool Same(const std::unique_ptr<TPainterDataList>& a, const std::unique_ptr<TPainterDataList>& b,
                   const TDataMember&);
  static void Copy(std::unique_ptr<TPainterDataList>& aValue, const std::unique_ptr<TPainterDataList>& aSource);
  static TMemberValue Value(std::unique_ptr<TPainterDataList>& aValue) { return aValue.get(); }
};

template <class L> struct TOps<std::unique_ptr<L>> {
  static void Clear(std::unique_ptr<L>& aValue, const TDataMember& aLine) { TListOps<L>::Clear(*aValue, aLine); }
  static bool Same(const std::unique_ptr<L>& a, const std::unique_ptr<L>& b, const TDataMember& aLine) {
    return TListOps<L>::Same(*a, *b, aLine);
  }
  static void Copy(std::unique_ptr<L>& aValue, const std::unique_ptr<L>& aSource) {
    TListOps<L>::Copy(*aValue, *aSource);
  }
  static TMemberValue Value(std::unique_ptr<L>& aValue) { return TListOps<L>::Value(*aValue); }
};

template <auto M> void* MemberOf(TRefObject& anObject) {
  using TClass = typename TMemberPointer<decltype(M)>::TClass;
  return &(static_cast<TClass&>(anObject).*M);
}

template <auto M> TDataMember Member(TMember<M> aMember, uint8_t aFlags = 0) {
  using V = typename TMemberPointer<decltype(M)>::TValue;
  using O = TOps<V>;
  TDataMember line;
  line.FName = aMember.FName;
  line.FFlags = aFlags;
  line.FMember = &MemberOf<M>;
  line.FValue = [](void* aValue) { return O::Value(*static_cast<V*>(aValue)); };
  line.FClear = [](void* aValue, const TDataMember& aLine) { O::Clear(*static_cast<V*>(aValue), aLine); };
  line.FSame = [](const void* a, const void* b, const TDataMember& aLine) {
    return O::Same(*static_cast<const V*>(a), *static_cast<const V*>(b), aLine);
  };
  line.FCopy = [](void* aValue, const void* aSource) {
    O::Copy(*static_cast<V*>(aValue), *static_cast<const V*>(aSource));
  };
  return line;
}

template <class T> bool IsInstanceOf(const TRefObject* anObject) {
  return dynamic_cast<const T*>(anObject) != nullptr;
}

} // namespace MetaMembers

// Declares a class described by a member table: ClassInfo gives the table. Put it first in the class body.
#define QEL_DATA_CLASS(aClass)                                                                               \
public:                                                                                                      \
  using Self = aClass;                                                                                       \
  static const TDataClass& ClassInfo();                                                                      \
                                                                                                             \
private:                                                                                                     \
  static std::vector<TDataMember> DeclareMembers();                                                          \
                                                                                                             \
public:

// Defines ClassInfo of aClass from its base's ClassInfo (or nullptr) and the table lines that follow, in
// declared order: QEL_DATA_MEMBERS(TAreaData, &TMetaObjectData::ClassInfo, Member(QEL_M(FBounds), mfTolerant), ...).
#define QEL_DATA_MEMBERS(aClass, aBase, ...)                                                                 \
  const TDataClass& aClass::ClassInfo() {                                                                    \
    static const TDataClass info(#aClass, aBase, &MetaMembers::IsInstanceOf<aClass>, DeclareMembers());      \
    return info;                                                                                             \
  }                                                                                                          \
  std::vector<TDataMember> aClass::DeclareMembers() {                                                        \
    using namespace MetaMembers;                                                                             \
    return {__VA_ARGS__};                                                                                    \
  }

// A member of the class being described (Self), with its name.
#define QEL_M(aMember) ::MetaMembers::TMember<&Self::aMember>{#aMember}
