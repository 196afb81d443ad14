#pragma once
// Stand-in for the import wizard until the wizard itself is built: a small non-modal window that shows
// what the command received from the host.

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "shell/controls/FormUtils.h"
#include "platform/korvan/Korvan_TLB.h"

class QLabel;

class TImportFormPlaceholder : public TNonModalForm {
public:
  explicit TImportFormPlaceholder(QWidget* aParent);

  void Init(TRef<IKorvanApplication> aKorvan, const TCoordinateReferenceDef& aDatabaseCs);
  // Shows the window, or brings it to the front when it is visible already.
  void ShowWizard();

  const TCoordinateReferenceDef& DatabaseCs() const { return FDatabaseCs; }

private:
  TRef<IKorvanApplication> FKorvan;
  TCoordinateReferenceDef FDatabaseCs;
  QLabel* FCsLabel;
};
