#pragma once
// Dialog of a shear item.

#include "Libraries/CoordinateSystems/Dialogs/TrTranslations.h"

class TTrShearForm : public TTrPointForm {
public:
  explicit TTrShearForm(QWidget* aParent = nullptr) : TTrPointForm(aParent, "Сдвиг", 1) {}
};
