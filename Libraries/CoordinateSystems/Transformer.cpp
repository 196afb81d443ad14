/*
 * Keeps an ordered list of affine operations (translation, scaling, rotation, shear) and turns it
 * into a coordinate space, a matrix or a projection, and into stream, string-list, XML and
 * clipboard forms. Each item reports its changes to the owning list through Changed, and the list
 * folds the changes made inside BeginUpdate/EndUpdate into one OnChanged call. Every loader first
 * clears the list inside one update scope, so a whole load reaches the handler as a single change.
 * The stream form is also what the clipboard carries, behind a four-byte byte count.
 */
#include "Libraries/CoordinateSystems/Transformer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "Libraries/CoordinateSystems/Clipboards.h"
#include "Libraries/CoordinateSystems/Projections.h"
#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "platform/text/UserLocale.h"
#include "platform/xml/XmlDocument.h"

namespace {

constexpr std::string_view CodeTranslation = "T";
constexpr std::string_view CodeScaling = "S";
constexpr std::string_view CodeRotation = "R";
constexpr std::string_view CodeShear = "Shear";

constexpr std::string_view XmlTransform = "Transform";
constexpr std::string_view XmlType = "Type";
constexpr std::string_view XmlTranslation = "Translation";
constexpr std::string_view XmlScaling = "Scaling";
constexpr std::string_view XmlRotation = "Rotation";

// The texts of X and Y: before and after the first blank.
std::pair<std::string_view, std::string_view> SplitXY(std::string_view aText) {
  // For "1.5 2" the blank is at 3, giving "1.5" and "2"; with no blank Y is the empty text.
  const size_t blank = aText.find(' ');
  return {aText.substr(0, blank), blank == std::string_view::npos ? std::string_view() : aText.substr(blank + 1)};
}

// Reads the bytes up to aStop (which is consumed, not kept); the end of the stream raises EReadError.
void ReadUpTo(TStream& aStream, char aStop, std::string& aText) {
  for (;;) {
    // Reading one byte at a time lets the caller stop right after the delimiter, with the stream
    // placed on the next field.
    const char c = static_cast<char>(TStreamEx::ReadUInt8(aStream));
    if (c == aStop) return;
    aText.push_back(c);
  }
}

// Makes the item of aCode, fills it from aValueText and appends it; a failure frees the item.
void AddItemByType(TTransformData& aData, std::string_view aCode, std::string_view aValueText) {
  // The unique_ptr owns the item until Add takes it, so a throw from SetAsString frees it and the
  // list stays unchanged.
  std::unique_ptr<TTransformItem> item = CreateTransformItemByType(aCode);
  item->SetAsString(aValueText);
  aData.Add(std::move(item));
}

// Runs EndUpdate when it goes out of scope, also on an exception; while one is in flight, a failure of
// the change handler is dropped so that the first error is the one that passes on.
class TUpdateScope {
public:
  // The count of exceptions in flight is taken now, so the destructor can tell a normal exit from
  // unwinding.
  explicit TUpdateScope(TTransformData& aData) : FData(aData), FExceptions(std::uncaught_exceptions()) {
    FData.BeginUpdate();
  }
  // noexcept(false) lets an exception from the change handler leave a normal exit.
  ~TUpdateScope() noexcept(false) {
    if (std::uncaught_exceptions() == FExceptions) {
      FData.EndUpdate();
      return;
    }
    // During unwinding a second exception leaving a destructor would end the program, so it is
    // swallowed here.
    try {
      FData.EndUpdate();
    } catch (...) {
    }
  }

private:
  TTransformData& FData;
  int FExceptions;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Items

void TTransformItem::Changed() {
  // An item outside any list has no owner, and its setters then notify no one.
  if (FOwner) FOwner->Changed();
}

void TTransformPointItem::SetX(double aValue) {
  FX = aValue;
  Changed();
}

void TTransformPointItem::SetY(double aValue) {
  FY = aValue;
  Changed();
}

void TTransformPointItem::Assign(const TDPoint& aPoint) {
  // Each coordinate notifies on its own, so outside an update this fires the change handler twice.
  SetX(aPoint.X);
  SetY(aPoint.Y);
}

std::string TTransformPointItem::GetAsString() const { return LocaleFormat("%g %g", {FX, FY}); }

void TTransformPointItem::SetAsString(std::string_view aText) {
  const auto [x, y] = SplitXY(aText);
  // X is set and notified before Y is parsed.
  SetX(StrToFloatInv(x));
  SetY(StrToFloatInv(y));
}

std::unique_ptr<TTransformItem> TTransformTranslationItem::CreateCopy() const { return CopyAs<TTransformTranslationItem>(); }

void TTransformTranslationItem::AddTo(TCoordSpace& aTransform) const { CoordSpaceTranslate(aTransform, FX, FY); }

std::string TTransformTranslationItem::GetCaption() const {
  // The caption passes its numbers to LocaleFormat, so they appear with the user's decimal
  // separator.
  return LocaleFormat("Смещение: по X = %f; по Y = %f", {FX, FY});
}

std::unique_ptr<TTransformItem> TTransformScalingItem::CreateCopy() const { return CopyAs<TTransformScalingItem>(); }

void TTransformScalingItem::AddTo(TCoordSpace& aTransform) const { CoordSpaceScale(aTransform, FX, FY); }

std::string TTransformScalingItem::GetCaption() const {
  return LocaleFormat("Увел./Сжатие: по X = %f; по Y = %f", {FX, FY});
}

std::unique_ptr<TTransformItem> TTransformShearItem::CreateCopy() const { return CopyAs<TTransformShearItem>(); }

void TTransformShearItem::AddTo(TCoordSpace& aTransform) const { CoordSpaceShear(aTransform, FX, FY); }

std::string TTransformShearItem::GetCaption() const {
  return LocaleFormat("Сдвиг: по X = %f; по Y = %f", {FX, FY});
}

void TTransformShearItem::SetAsString(std::string_view aText) {
  const auto [x, y] = SplitXY(aText);
  // Unlike the base class, the values are stored straight into the fields, so one Changed covers
  // both.
  FX = StrToFloatInv(x);
  FY = StrToFloatInv(y);
  Changed();
}

void TTransformRotationItem::SetAngle(double aValue) {
  FAngle = aValue;
  Changed();
}

std::unique_ptr<TTransformItem> TTransformRotationItem::CreateCopy() const {
  // The copy gets only the angle and no owner; the list that receives it becomes the owner.
  auto copy = std::make_unique<TTransformRotationItem>();
  copy->FAngle = FAngle;
  return copy;
}

void TTransformRotationItem::AddTo(TCoordSpace& aTransform) const { CoordSpaceRotate(aTransform, FAngle); }

std::string TTransformRotationItem::GetCaption() const {
  // The angle is shown in degrees, converted from the radians it is stored in.
  return Format("Поворот: Угол = %s", {AngleToStr(FAngle, afDegree360, false)});
}

std::string TTransformRotationItem::GetAsString() const { return LocaleFormat("%g", {FAngle}); }

void TTransformRotationItem::SetAsString(std::string_view aText) { SetAngle(StrToFloatInv(aText)); }

std::string TransformItemTypeToString(const TTransformItem* anItem) {
  // The four classes are separate branches, so at most one cast succeeds and the order of the
  // checks does not matter.
  if (dynamic_cast<const TTransformTranslationItem*>(anItem)) return std::string(CodeTranslation);
  if (dynamic_cast<const TTransformScalingItem*>(anItem)) return std::string(CodeScaling);
  if (dynamic_cast<const TTransformRotationItem*>(anItem)) return std::string(CodeRotation);
  if (dynamic_cast<const TTransformShearItem*>(anItem)) return std::string(CodeShear);
  throw EInternal("TransformItemTypeToString", "Ошибка конвертации");
}

std::unique_ptr<TTransformItem> CreateTransformItemByType(std::string_view aType) {
  // The comparison is exact: "t" or "shear" raise.
  if (aType == CodeTranslation) return std::make_unique<TTransformTranslationItem>();
  if (aType == CodeScaling) return std::make_unique<TTransformScalingItem>();
  if (aType == CodeRotation) return std::make_unique<TTransformRotationItem>();
  if (aType == CodeShear) return std::make_unique<TTransformShearItem>();
  throw EInternal("CreateTransformItemByType", "Ошибка конвертации");
}

// ---------------------------------------------------------------------------------------------------
// The list

TTransformData::TTransformData(TNotifyEvent anOnChanged) : FOnChanged(std::move(anOnChanged)) {}

// Clearing the handler first means that destroying the list can never call back into a
// half-destroyed owner.
TTransformData::~TTransformData() {
  // Nobody is told about a list that goes away.
  FOnChanged = nullptr;
  // Setting the owners to null means a setter called on an item during the list's destruction
  // calls no list.
  for (auto& item : FItems)
    item->FOwner = nullptr;
}

TTransformItem* TTransformData::Items(int32_t anIndex) const {
  CheckIndex(anIndex);
  return FItems[static_cast<size_t>(anIndex)].get();
}

void TTransformData::CheckIndex(int32_t anIndex) const {
  if (anIndex < 0 || anIndex >= Count()) ListError("List index out of bounds (%d)", anIndex);
}

void TTransformData::AddItem(std::unique_ptr<TTransformItem> anItem) {
  QEL_ASSERT(anItem != nullptr, "TTransformData.Add: item is nil");
  TTransformItem* item = anItem.get();
  FItems.push_back(std::move(anItem));
  Notify(item, lnAdded);
}

void TTransformData::Delete(int32_t anIndex) {
  CheckIndex(anIndex);
  // The item is moved out before the erase so that it is still alive when Notify clears its owner;
  // it is freed when this method returns.
  std::unique_ptr<TTransformItem> item = std::move(FItems[static_cast<size_t>(anIndex)]);
  FItems.erase(FItems.begin() + anIndex);
  Notify(item.get(), lnDeleted);
}

void TTransformData::Exchange(int32_t anIndex1, int32_t anIndex2) {
  CheckIndex(anIndex1);
  CheckIndex(anIndex2);
  if (anIndex1 == anIndex2) return;
  std::swap(FItems[static_cast<size_t>(anIndex1)], FItems[static_cast<size_t>(anIndex2)]);
  // Only the order changes, so no owner is touched and Changed is called directly instead of
  // Notify.
  Changed();
}

void TTransformData::Clear() {
  // Without the scope each Delete would fire the handler; with it a list of any length reports one
  // change.
  TUpdateScope update(*this);
  while (!FItems.empty())
    Delete(Count() - 1);
}

void TTransformData::Assign(const TTransformData& aData) {
  // Without this check Clear would empty the source before it is copied.
  if (&aData == this) return;
  // Clear opens a nested scope, and only this outer one fires, once, for the removals and
  // additions together.
  TUpdateScope update(*this);
  Clear();
  for (const auto& item : aData.FItems)
    AddItem(item->CreateCopy());
}

void TTransformData::Notify(TTransformItem* anItem, TListNotification anAction) {
  // Adding takes ownership for this list and deleting drops it, so a deleted item no longer
  // notifies the list.
  anItem->FOwner = anAction == lnAdded ? this : nullptr;
  Changed();
}

void TTransformData::BeginUpdate() {
  // Only the outermost bracket starts collecting, so an inner one loses no earlier change.
  if (FUpdateCount++ == 0) FChanged = false;
}

void TTransformData::EndUpdate() {
  QEL_ASSERT(FUpdateCount > 0, "TTransformData.EndUpdate without BeginUpdate");
  // The handler fires once for the whole bracket, and only when some change came in during it.
  if (--FUpdateCount == 0 && FChanged) Changed();
}

void TTransformData::Changed() {
  // With no handler the change is not recorded, so a handler set later inside an update does not
  // see earlier changes.
  if (!FOnChanged) return;
  FChanged = true;
  if (FUpdateCount == 0) {
    // The flag is reset before the handler runs, so changes the handler makes are not lost.
    FChanged = false;
    FOnChanged(this);
  }
}

TCoordSpace TTransformData::GetCoordSpace() const {
  TCoordSpace s;
  // The space starts from the identity, so an empty list yields the identity matrix.
  CoordSpaceInit(s);
  AddToCoordSpace(s);
  return s;
}

void TTransformData::AddToCoordSpace(TCoordSpace& aTransform) const {
  for (const auto& item : FItems)
    item->AddTo(aTransform);
}

TTransformMatrix TTransformData::ToMatrix() const { return GetCoordSpace().Matrix; }

void TTransformData::BuildTransformation(TMatrixProjection& aMapProjection) const {
  aMapProjection.Clear();
  for (const auto& item : FItems) {
    if (const auto* t = dynamic_cast<const TTransformTranslationItem*>(item.get()))
      aMapProjection.AddTranslation(t->X(), t->Y());
    else if (const auto* s = dynamic_cast<const TTransformScalingItem*>(item.get()))
      aMapProjection.AddScaling(s->X(), s->Y());
    else if (const auto* r = dynamic_cast<const TTransformRotationItem*>(item.get()))
      aMapProjection.AddRotation(r->Angle());
  }
}

bool TTransformData::IsEqual(const TTransformData& aData) const {
  const auto xmlText = [](const TTransformData& aList) {
    TXmlDocument document;
    TXmlElement root = document.CreateDocumentElement("transform");
    aList.SaveToXML(root);
    return document.XML();
  };
  // The numbers are compared as their XML text, not as doubles.
  return xmlText(*this) == xmlText(aData);
}

void TTransformData::SaveToStream(TStream& aStream) const {
  // For a translation (1, 2) and a rotation of 0.5 the text is "<T(1 2)R(0.5)>".
  std::string text = "<";
  for (const auto& item : FItems) {
    text += TransformItemTypeToString(item.get());
    text += '(';
    text += item->GetAsString();
    text += ')';
  }
  text += '>';
  aStream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TTransformData::LoadFromStream(TStream& aStream) {
  TUpdateScope update(*this);
  Clear();
  if (TStreamEx::ReadUInt8(aStream) != '<')
    throw Exception("Ошибка при считывании трансформации. Ожидается \"<\"");
  for (;;) {
    // The first byte is read on its own so that ">" can end the list; otherwise it starts the
    // code, e.g. "S" followed by "hear" for a shear.
    const char first = static_cast<char>(TStreamEx::ReadUInt8(aStream));
    if (first == '>') return;
    std::string code(1, first);
    ReadUpTo(aStream, '(', code);
    // The item is made as soon as its code is read, before its value text.
    std::unique_ptr<TTransformItem> item = CreateTransformItemByType(code);
    std::string valueText;
    ReadUpTo(aStream, ')', valueText);
    item->SetAsString(valueText);
    // Each item is added as soon as it is read, so on a later failure the items already read stay
    // in the list.
    Add(std::move(item));
  }
}

void TTransformData::SaveToStrings(std::vector<std::string>& aList) const {
  // The output list is emptied first, so the lines hold this list only.
  aList.clear();
  for (const auto& item : FItems)
    aList.push_back(Format("%s(%s)", {TransformItemTypeToString(item.get()), item->GetAsString()}));
}

void TTransformData::LoadFromStrings(const std::vector<std::string>& aList) {
  TUpdateScope update(*this);
  Clear();
  for (const std::string_view line : aList) {
    const size_t open = line.find('(');
    const size_t close = line.find(')');
    // Empty lines and lines without parentheses are passed over without raising.
    if (open == std::string_view::npos || close == std::string_view::npos) continue;
    // A ")" before the "(" belongs to the code, which then names no kind.
    AddItemByType(*this, line.substr(0, open),
                  close > open ? line.substr(open + 1, close - open - 1) : std::string_view());
  }
}

void TTransformData::SaveToXML(TXmlElement& aNode) const {
  // Old Transform children are removed first, so saving twice into one node does not double the
  // items.
  aNode.RemoveChildren(XmlTransform);
  for (const auto& item : FItems) {
    if (const auto* t = dynamic_cast<const TTransformTranslationItem*>(item.get())) {
      TXmlElement e = aNode.AppendElement(XmlTransform);
      e.SetAttr(XmlType, XmlTranslation);
      e.SetFloatAttr("X", t->X());
      e.SetFloatAttr("Y", t->Y());
    } else if (const auto* s = dynamic_cast<const TTransformScalingItem*>(item.get())) {
      TXmlElement e = aNode.AppendElement(XmlTransform);
      e.SetAttr(XmlType, XmlScaling);
      e.SetFloatAttr("X", s->X());
      e.SetFloatAttr("Y", s->Y());
    } else if (const auto* r = dynamic_cast<const TTransformRotationItem*>(item.get())) {
      TXmlElement e = aNode.AppendElement(XmlTransform);
      e.SetAttr(XmlType, XmlRotation);
      e.SetFloatAttr("Angle", r->Angle());
    } else {
      throw Exception(Format("TTransformData.SaveToXML не известный тип элемента \"%s\"", {item->ClassName()}));
    }
  }
}

void TTransformData::LoadFromXML(const TXmlElement& aNode) {
  TUpdateScope update(*this);
  Clear();
  for (const TXmlElement& e : aNode.ChildElements()) {
    // Children with another name are passed over, so the node can hold other data too.
    if (e.NodeName() != XmlTransform) continue;
    const std::string type = e.GetAttr(XmlType);
    if (type == XmlTranslation) {
      auto item = std::make_unique<TTransformTranslationItem>();
      item->Assign(TDPoint{e.GetFloatAttr("X", 0), e.GetFloatAttr("Y", 0)});
      Add(std::move(item));
    } else if (type == XmlScaling) {
      auto item = std::make_unique<TTransformScalingItem>();
      item->Assign(TDPoint{e.GetFloatAttr("X", 0), e.GetFloatAttr("Y", 0)});
      Add(std::move(item));
    } else if (type == XmlRotation) {
      auto item = std::make_unique<TTransformRotationItem>();
      item->Assign(e.GetFloatAttr("Angle", 0));
      Add(std::move(item));
    } else {
      // A bad type stops the load, and the items read before it stay.
      throw Exception(Format("TTransformData.LoadFomXML не известный тип элемента \"%s\"", {type}));
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Clipboard

void CopyTransformDataToClipboard(IClipboard& aClipboard, const TTransformData& aData, bool aClearClipboard) {
  TMemoryStream data;
  // A zero count is written first as a placeholder, because the length is only known after the
  // list has been written.
  TStreamEx::WriteUInt32(data, 0);
  aData.SaveToStream(data);
  data.SetPosition(0);
  // For "<T(1 2)>" the stream holds 12 bytes and the count becomes 8, the size of the list text
  // alone.
  TStreamEx::WriteUInt32(data, static_cast<uint32_t>(data.Size() - 4));
  aClipboard.SetData(TransformDataClipboardFormat, data.Bytes(), aClearClipboard);
}

bool PasteTransformDataFromClipboard(IClipboard& aClipboard, TTransformData& aData) {
  if (!aClipboard.HasFormat(TransformDataClipboardFormat)) return false;
  const std::vector<uint8_t> data = aClipboard.GetData(TransformDataClipboardFormat);
  TMemoryStream stream;
  // With fewer than four bytes the stream stays empty, and reading the opening "<" from it fails.
  if (data.size() >= 4) {
    uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
      count = (count << 8) | data[static_cast<size_t>(i)];
    // The count comes from outside: never read past what the clipboard holds.
    const size_t available = std::min<size_t>(count, data.size() - 4);
    stream.WriteBuffer(data.data() + 4, static_cast<int64_t>(available));
    stream.SetPosition(0);
  }
  // The list is loaded into a temporary first, so a failure during the load leaves aData as it
  // was.
  TTransformData loaded;
  loaded.LoadFromStream(stream);
  aData.Assign(loaded);
  return true;
}
