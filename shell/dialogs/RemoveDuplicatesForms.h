#pragma once
// The duplicate-removal dialog of one vector map of the open database. It is a frame: its step per layer
// does nothing yet.

#include <string>

#include "platform/korvan/Korvan_TLB.h"
#include "Libraries/Controls/FormUtils.h"

class QPushButton;

class TRemoveDuplicatesForm : public TExForm {
public:
  explicit TRemoveDuplicatesForm(QWidget* aParent = nullptr);

  // Keeps the host and takes the vector map of the global id aMapGUID from the open database; an empty
  // id leaves the dialog without a map. Raises for no host, no open database, an unknown id, and a map
  // that is not a vector map ("Ошибка получения векторной карты. Передан GUID растровой карты." for a
  // raster map).
  void Init(TRef<IKorvanApplication> anKorvan, const std::string& aMapGUID);
  // Walks the layers of the map.
  void Button1Click();

  IKorvanApplication* Korvan() const { return FKorvan.Get(); }
  IKorvanVectorMap* Map() const { return FMap.Get(); }
  QPushButton* Button1;

protected:
  // The step per layer.
  virtual void ProcessLayer(IKorvanLayer& aLayer);

private:
  TRef<IKorvanApplication> FKorvan;
  TRef<IKorvanVectorMap> FMap;
};
