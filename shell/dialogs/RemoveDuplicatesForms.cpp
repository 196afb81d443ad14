/*
 * Implements the duplicate-removal dialog. Init binds it to the host and, for a non-empty id, to
 * one vector map of the active database. Button1Click then walks that map's layers and hands each
 * non-null layer to the virtual ProcessLayer, whose base version is empty.
 */
#include "shell/dialogs/RemoveDuplicatesForms.h"

#include <QPushButton>

#include "import/TableStructure.h"
#include "platform/rtl/SysUtils.h"

TRemoveDuplicatesForm::TRemoveDuplicatesForm(QWidget* aParent) : TExForm(aParent) {
  setObjectName(QStringLiteral("RemoveDuplicatesForm"));
  setWindowTitle(QStringLiteral("Удаление дубликатов"));
  // Button1 is placed at fixed coordinates with no layout, so the form's size is set by hand.
  resize(721, 489);
  Button1 = new QPushButton(QStringLiteral("Button1"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->move(8, 8);
  connect(Button1, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
}

void TRemoveDuplicatesForm::Init(TRef<IKorvanApplication> anKorvan, const std::string& aMapGUID) {
  if (!anKorvan) throw Exception("Нет связи с программой");
  // The host is kept before any map lookup, so it stays set even when a later check throws.
  FKorvan = anKorvan;
  // Clearing the map first means an empty id or a failed lookup never leaves an earlier map in
  // place.
  FMap = nullptr;
  // The wizard gives no map: the dialog opens without one.
  if (aMapGUID.empty()) return;
  const TRef<IKorvanDb> db = anKorvan->ActiveDb();
  if (!db) throw Exception("Ошибка получения векторной карты. Нет открытой базы данных.");
  // The global id is turned into the database's local id before the lookup.
  const TRef<IKorvanMap> map = db->GetMap(DbGlobalIdToLocalId(aMapGUID, db.Get()));
  if (!map) throw Exception(Format("Ошибка получения векторной карты. Карта %s не найдена.", {aMapGUID}));
  const int32_t kind = map->MapKind();
  // Raster maps are caught before the cast so they get their own message.
  if (kind == kmkRaster) throw Exception("Ошибка получения векторной карты. Передан GUID растровой карты.");
  auto* vector = dynamic_cast<IKorvanVectorMap*>(map.Get());
  // Both the reported kind and the cast must agree before the map is accepted.
  if (kind != kmkVector || !vector)
    throw Exception(Format("Ошибка получения векторной карты. Карта %s не является векторной.", {aMapGUID}));
  FMap = vector;
}

void TRemoveDuplicatesForm::Button1Click() {
  // Without a map, for example after Init with an empty id, the click does nothing.
  if (!FMap) return;
  const TRef<IKorvanLayers> layers = FMap->Layers();
  const int32_t count = layers->Count();
  for (int32_t i = 0; i < count; ++i) {
    const TRef<IKorvanLayer> layer = layers->Item(i);
    // Null layers are skipped.
    if (layer) ProcessLayer(*layer);
  }
}

void TRemoveDuplicatesForm::ProcessLayer(IKorvanLayer&) {}
