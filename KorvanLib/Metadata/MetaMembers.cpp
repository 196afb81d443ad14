/*
 * Runs the generic operations over member tables: each TDataClass copies its base's chain when
 * constructed, and ClearMembers, SameMembers, CopyMembers and VisitMembers walk that chain from
 * the root class down. For each member, FMember locates the field in the object and the line's
 * function pointers act on it. Covers lets compare and copy skip a class whose own members are all
 * flagged out, class check included. The TOps bodies give the per-type operations for images,
 * transforms, strings, doubles, points, rectangles and variants.
 */
#include "KorvanLib/Metadata/MetaMembers.h"

#include <cmath>

#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "Libraries/CoordinateSystems/Transformer.h"
#include "Libraries/QelLib/foundation/ArrayUtils.h"
#include "platform/rtl/TextCase.h"

// Returns a changed copy so a table line can be written as Member(...).ClearTo(n) inside the list
// of lines; the line it is called on keeps its value.
TDataMember TDataMember::ClearTo(int32_t aValue) const {
  TDataMember line = *this;
  line.FClearValue = aValue;
  return line;
}

TDataClass::TDataClass(const char* aName, const TDataClass& (*aBase)(), bool (*anIsInstance)(const TRefObject*),
                       std::vector<TDataMember> aMembers)
    : FName(aName), FBase(aBase ? &aBase() : nullptr), FIsInstance(anIsInstance), FMembers(std::move(aMembers)) {
  // aBase() has returned a built table in the initializer, so its chain is complete; copying it
  // and appending this gives root-first order, e.g. [Root, Mid] becomes [Root, Mid, This].
  if (FBase) FChain = FBase->FChain;
  FChain.push_back(this);
}

bool TDataClass::Covers(TMemberFlag aFlag) const {
  for (const TDataMember& member : FMembers)
    if (!member.Has(aFlag)) return true;
  return false;
}

void ClearMembers(TRefObject& anObject, const TDataClass& aClass) {
  // Clearing checks neither Covers nor the class of anObject; it resets every member not flagged
  // mfNotCleared in each class of the chain.
  for (const TDataClass* c : aClass.Chain())
    for (const TDataMember& member : c->Members())
      if (!member.Has(mfNotCleared)) member.FClear(member.FMember(anObject), member);
}

bool SameMembers(const TRefObject& anObject, const TRefObject* anOther, const TDataClass& aClass) {
  if (!anOther) return false;
  // The walk does not change the objects; the accessors take them as they are stored.
  TRefObject& self = const_cast<TRefObject&>(anObject);
  TRefObject& other = const_cast<TRefObject&>(*anOther);
  for (const TDataClass* c : aClass.Chain()) {
    // A skipped class also skips its class check: anOther of a base class can still match if every
    // derived class's own members are flagged mfNotCompared.
    if (!c->Covers(mfNotCompared)) continue;
    if (!c->IsInstance(anOther)) return false;
    for (const TDataMember& member : c->Members())
      if (!member.Has(mfNotCompared) && !member.FSame(member.FMember(self), member.FMember(other), member))
        return false;
  }
  return true;
}

void CopyMembers(TRefObject& anObject, const TRefObject* aSource, const TDataClass& aClass) {
  // nil has no part to copy: refused before anything changes
  if (!aSource) throw EInvalidCast("Invalid class typecast");
  // Copying onto itself returns before any member is touched.
  if (aSource == &anObject) return;
  TRefObject& source = const_cast<TRefObject&>(*aSource);
  // Base part first: a source of another class gives the parts of the classes it shares with the object,
  // then fails at the first class it is not of.
  for (const TDataClass* c : aClass.Chain()) {
    if (!c->Covers(mfNotCopied)) continue;
    if (!c->IsInstance(aSource)) throw EInvalidCast("Invalid class typecast");
    for (const TDataMember& member : c->Members())
      if (!member.Has(mfNotCopied)) member.FCopy(member.FMember(anObject), member.FMember(source));
  }
}

void VisitMembers(TRefObject& anObject, const TDataClass& aClass, const TMemberVisitor& aVisitor) {
  // The walk ignores the flags: members flagged mfNotCovered are handed to aVisitor as well.
  for (const TDataClass* c : aClass.Chain())
    for (const TDataMember& member : c->Members())
      aVisitor(member, member.FValue(member.FMember(anObject)));
}

namespace MetaMembers {

void NotCovered(const TDataMember& aLine) {
  AssertFailed(std::string("The operation does not cover the member: ") + aLine.FName, __FILE__, __LINE__);
}

void TOps<std::unique_ptr<TVectImageData>>::Clear(std::unique_ptr<TVectImageData>& aValue, const TDataMember&) {
  // The owned image is emptied in place, not released, so the pointer must hold an image.
  aValue->Clear();
  aValue->Margins = {0, 0, 0, 0};
}

bool TOps<std::unique_ptr<TVectImageData>>::Same(const std::unique_ptr<TVectImageData>& a,
                                                 const std::unique_ptr<TVectImageData>& b, const TDataMember&) {
  return a->IsEqual(*b);
}

void TOps<std::unique_ptr<TVectImageData>>::Copy(std::unique_ptr<TVectImageData>& aValue,
                                                 const std::unique_ptr<TVectImageData>& aSource) {
  aValue->Assign(*aSource);
}

bool TOps<std::string>::Same(const std::string& a, const std::string& b, const TDataMember& aLine) {
  // With mfIgnoreCase, "Abc" and "aBC" compare equal through SameText.
  return aLine.Has(mfIgnoreCase) ? SameText(a, b) : a == b;
}

bool TOps<std::vector<std::string>>::Same(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                          const TDataMember& aLine) {
  return aLine.Has(mfIgnoreCase) ? SameStrArrays(a, b) : a == b;
}

bool TOps<double>::Same(double a, double b, const TDataMember& aLine) {
  if (!aLine.Has(mfTolerant)) return a == b;
  // With mfTolerant, 1.0 and 1.0 + 1e-16 compare equal, and a NaN against 5.0 also gives true.
  return std::isnan(a) || std::isnan(b) || std::fabs(a - b) <= 1e-15;
}

bool TOps<TDPoint>::Same(const TDPoint& a, const TDPoint& b, const TDataMember& aLine) {
  return aLine.Has(mfTolerant) ? SamePoint(a, b) : a.X == b.X && a.Y == b.Y;
}

bool TOps<TDRect>::Same(const TDRect& a, const TDRect& b, const TDataMember& aLine) {
  if (aLine.Has(mfTolerant)) return SamePoint({a.X1, a.Y1}, {b.X1, b.Y1}) && SamePoint({a.X2, a.Y2}, {b.X2, b.Y2});
  return a.X1 == b.X1 && a.Y1 == b.Y1 && a.X2 == b.X2 && a.Y2 == b.Y2;
}

void TOps<TVariant>::Clear(TVariant& aValue, const TDataMember&) { aValue = TVariant::Null(); }

bool TOps<TVariant>::Same(const TVariant& a, const TVariant& b, const TDataMember&) { return VarSameValue(a, b); }

void TOps<std::unique_ptr<TTransformData>>::Clear(std::unique_ptr<TTransformData>& aValue, const TDataMember&) {
  aValue->Clear();
}

bool TOps<std::unique_ptr<TTransformData>>::Same(const std::unique_ptr<TTransformData>&,
                                                 const std::unique_ptr<TTransformData>&, const TDataMember& aLine) {
  // Comparing always fails the assertion and returns false, so a transform member needs
  // mfNotCompared for a compare to succeed.
  QEL_ASSERT(false, std::string("A transform is never compared: ") + aLine.FName);
  return false;
}

void TOps<std::unique_ptr<TTransformData>>::Copy(std::unique_ptr<TTransformData>& aValue,
                                                 const std::unique_ptr<TTransformData>& aSource) {
  aValue->Assign(*aSource);
}

} // namespace MetaMembers
