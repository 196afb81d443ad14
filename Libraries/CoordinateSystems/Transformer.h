#pragma once
// Affine transform lists: an ordered list of translations, scalings, rotations and shears, the first
// acting first, with its coordinate space and its stream, string-list, XML and clipboard forms.

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/QelLib/geometry/Geometry.Affine.h"
#include "platform/rtl/Lists.h"

class IClipboard;
class TMatrixProjection;
class TStream;
class TTransformData;
class TXmlElement;

// One elementary operation of a transform list. Every setter notifies the owning list.
class TTransformItem : public TObject {
public:
  // A new item of the same kind with the same values.
  virtual std::unique_ptr<TTransformItem> CreateCopy() const = 0;
  // Appends the operation after what aTransform already holds.
  virtual void AddTo(TCoordSpace& aTransform) const = 0;
  // Display text; numbers with the user's decimal separator.
  virtual std::string GetCaption() const = 0;
  // The values as text: "%g %g" (X, Y) or "%g" (an angle in radians), with the user's decimal separator.
  virtual std::string GetAsString() const = 0;
  // Reads the values of GetAsString, ',' or '.' as decimal separator; a bad number raises EConvertError.
  virtual void SetAsString(std::string_view aText) = 0;

  TTransformData* Owner() const { return FOwner; }

protected:
  void Changed();

private:
  friend class TTransformData;
  TTransformData* FOwner = nullptr;
};

// An operation with two values, X and Y.
class TTransformPointItem : public TTransformItem {
public:
  double X() const { return FX; }
  void SetX(double aValue);
  double Y() const { return FY; }
  void SetY(double aValue);
  void Assign(const TDPoint& aPoint);
  std::string GetAsString() const override;
  // The text before the first blank is X, the rest Y; each value is set (and notified) in turn, so a
  // bad Y leaves X set.
  void SetAsString(std::string_view aText) override;

protected:
  TTransformPointItem(double aX, double aY) : FX(aX), FY(aY) {}
  template <class T> std::unique_ptr<TTransformItem> CopyAs() const {
    auto copy = std::make_unique<T>();
    copy->FX = FX;
    copy->FY = FY;
    return copy;
  }
  double FX;
  double FY;
};

class TTransformTranslationItem : public TTransformPointItem {
public:
  TTransformTranslationItem() : TTransformPointItem(0, 0) {}
  std::unique_ptr<TTransformItem> CreateCopy() const override;
  void AddTo(TCoordSpace& aTransform) const override;
  std::string GetCaption() const override;
};

// Scale factors along X and Y.
class TTransformScalingItem : public TTransformPointItem {
public:
  TTransformScalingItem() : TTransformPointItem(1, 1) {}
  std::unique_ptr<TTransformItem> CreateCopy() const override;
  void AddTo(TCoordSpace& aTransform) const override;
  std::string GetCaption() const override;
};

// X' = x + Y * y, Y' = X * x + y.
class TTransformShearItem : public TTransformPointItem {
public:
  TTransformShearItem() : TTransformPointItem(0, 0) {}
  std::unique_ptr<TTransformItem> CreateCopy() const override;
  void AddTo(TCoordSpace& aTransform) const override;
  std::string GetCaption() const override;
  // Stores X, then Y, then notifies once; a bad Y leaves X stored without a notification.
  void SetAsString(std::string_view aText) override;
};

// Counter-clockwise rotation, radians.
class TTransformRotationItem : public TTransformItem {
public:
  double Angle() const { return FAngle; }
  void SetAngle(double aValue);
  void Assign(double anAngle) { SetAngle(anAngle); }
  std::unique_ptr<TTransformItem> CreateCopy() const override;
  void AddTo(TCoordSpace& aTransform) const override;
  std::string GetCaption() const override;
  std::string GetAsString() const override;
  void SetAsString(std::string_view aText) override;

private:
  double FAngle = 0;
};

// Owning list of transform items. Every change (an item added, deleted, moved or set) runs Changed;
// inside BeginUpdate/EndUpdate the changes are collected into one OnChanged after the outermost end.
class TTransformData : public TObject {
public:
  explicit TTransformData(TNotifyEvent anOnChanged = nullptr);
  ~TTransformData() override;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // An index outside 0..Count-1 raises EListError.
  TTransformItem* Items(int32_t anIndex) const;
  TTransformItem* GetItem(int32_t anIndex) const { return Items(anIndex); }
  // Appends the item; the list owns it.
  template <std::derived_from<TTransformItem> T> T* Add(std::unique_ptr<T> anItem) {
    T* item = anItem.get();
    AddItem(std::unique_ptr<TTransformItem>(std::move(anItem)));
    return item;
  }
  void Delete(int32_t anIndex);
  // Swaps two items when the indexes differ.
  void Exchange(int32_t anIndex1, int32_t anIndex2);
  // Removes all items inside one update.
  virtual void Clear();
  // Inside one update: Clear, then a copy of each item of aData.
  void Assign(const TTransformData& aData);

  void BeginUpdate();
  // Without a matching BeginUpdate: assertion failure.
  void EndUpdate();
  void Changed();
  const TNotifyEvent& OnChanged() const { return FOnChanged; }
  void SetOnChanged(TNotifyEvent anEvent) { FOnChanged = std::move(anEvent); }

  TCoordSpace GetCoordSpace() const;
  // Each item's AddTo in list order.
  void AddToCoordSpace(TCoordSpace& aTransform) const;
  TTransformMatrix ToMatrix() const;
  // Clears the projection, then adds each translation, scaling and rotation in list order; shear items
  // are passed over.
  void BuildTransformation(TMatrixProjection& aMapProjection) const;
  // The two lists' XML forms (under a root "transform") are the same text; a shear, which has no XML
  // form, raises.
  bool IsEqual(const TTransformData& aData) const;

  // "<" type code "(" values ")" ... ">" as ANSI bytes.
  void SaveToStream(TStream& aStream) const;
  // Inside one update: Clear, then the items of the stream form. A stream not starting with "<" raises
  // Exception; an unknown code EInternal; the end of the stream before ">" EReadError. Items read
  // before a failure stay.
  void LoadFromStream(TStream& aStream);
  // One line per item: "code(values)".
  void SaveToStrings(std::vector<std::string>& aList) const;
  // Lines without "(" or without ")" are passed over; the code is the text before the first "(", the
  // values lie between it and the first ")".
  void LoadFromStrings(const std::vector<std::string>& aList);
  // Replaces the "Transform" children of aNode. Shear has no XML form: it raises Exception and the
  // elements written before it stay.
  void SaveToXML(TXmlElement& aNode) const;
  // Inside one update: Clear, then one item per "Transform" child; absent values read as 0 (a scaling
  // without "X" scales by 0).
  void LoadFromXML(const TXmlElement& aNode);

protected:
  virtual void Notify(TTransformItem* anItem, TListNotification anAction);

private:
  void AddItem(std::unique_ptr<TTransformItem> anItem);
  void CheckIndex(int32_t anIndex) const;

  std::vector<std::unique_ptr<TTransformItem>> FItems;
  TNotifyEvent FOnChanged;
  int FUpdateCount = 0;
  bool FChanged = false;
};

// Type code of the item's kind: "T", "S", "R" or "Shear"; another class raises EInternal.
std::string TransformItemTypeToString(const TTransformItem* anItem);
// A new item with its creation values for "T", "S", "R" or "Shear" (case-sensitive); another code
// raises EInternal.
std::unique_ptr<TTransformItem> CreateTransformItemByType(std::string_view aType);

// Clipboard format of transform lists: a 32-bit little-endian byte count, then the stream form.
constexpr std::string_view TransformDataClipboardFormat =
    "VELNOR_TRANSFORM_DATA_{890F8EBE-82CC-4EE3-AC0D-24DD8ACB5BCB}";
// Puts the list on the clipboard under its format; aClearClipboard empties the clipboard first.
void CopyTransformDataToClipboard(IClipboard& aClipboard, const TTransformData& aData, bool aClearClipboard);
// False, with aData unchanged, when the clipboard holds no transform list. Otherwise the list is read
// (never past the bytes the clipboard holds) into a temporary list and assigned to aData; a corrupt
// list raises and leaves aData unchanged.
bool PasteTransformDataFromClipboard(IClipboard& aClipboard, TTransformData& aData);
