#pragma once
// Dialog of a scaling item.

#include "Libraries/CoordinateSystems/Dialogs/TrTranslations.h"

class TTrScalingForm : public TTrPointForm {
public:
  explicit TTrScalingForm(QWidget* aParent = nullptr) : TTrPointForm(aParent, "Увел./Сжатие", 1) {}
};
