#include "Libraries/CoordinateSystems/Dialogs/CoordinateSystemEditors.h"

// Editors the dialog offers from the start.
void RegisterBuiltInCoordinateSystemEditors() {}
