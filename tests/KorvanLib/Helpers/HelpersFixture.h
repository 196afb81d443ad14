#pragma once
// A fresh stand-in host with a facade linked to it. The test map holds the layer "Участки" with the styles
// "Участок" and "Подпись" and the semantic table "Сведения", and the layer "Здания".

#include <memory>
#include <string>
#include <utility>

#include "KorvanLib/Helpers/KorvanAPIHelpers.h"
#include "tests/host/HostFixture.h"

class HelpersFixture : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    Helper = std::make_unique<TKorvanAPIHelper>(Host.App);
    Parcels = AddLayer("Участки");
    Parcel = AddStyle(*Parcels, "Участок");
    Label = AddStyle(*Parcels, "Подпись");
    Info = AddTable(*Parcels, "Сведения",
                    {{"ID", "Ид"}, {"SIMID", "Ид записи"}, {"KN", "Кадастровый номер"}, {"AREA", "Area sq"},
                     {"PRICE", "Стоимость"}});
    Buildings = AddLayer("Здания");
  }
  void TearDown() override {
    Parcels = Buildings = nullptr;
    Parcel = Label = nullptr;
    Info = nullptr;
    Helper.reset();
    HostFixture::TearDown();
  }

  // A saved semantic table with field infos of the given names and captions (no database columns).
  TRef<IKorvanSemTable> AddTable(IKorvanLayer& aLayer, const std::string& aName,
                                 std::initializer_list<std::pair<const char*, const char*>> aFields) {
    TRef<IKorvanSemTable> table = aLayer.SemTables()->Add();
    table->SetName(aName);
    table->SetDbTableName(Db->DbTables()->UniqueTableName("sem_info"));
    for (const auto& [name, caption] : aFields)
      table->Fields()->Add(name, caption, "", "", "");
    table->Save();
    return table;
  }
  std::string Global(const std::string& aLocalId) { return Helper->ToGlobalId(aLocalId); }

  std::unique_ptr<TKorvanAPIHelper> Helper;
  TRef<IKorvanLayer> Parcels, Buildings;
  TRef<IKorvanStyle> Parcel, Label;
  TRef<IKorvanSemTable> Info;
};
