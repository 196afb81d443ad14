#pragma once
// The stand-in host fixture with a map object whose shape contour the geometry tests write into.

#include "tests/host/HostFixture.h"

class ImportHostFixture : public HostFixture {
protected:
  // The contour of a new shape of a new object in a new layer with one style; pending until committed.
  TRef<IKorvanContour> NewContour() {
    TRef<IKorvanLayer> layer = AddLayer("Слой");
    TRef<IKorvanStyle> style = AddStyle(*layer, "Стиль");
    FObjects = Db->MapObjects();
    return FObjects->AddObject(layer->Id())->Shapes()->Add(-1, style->Id())->Contour();
  }

private:
  TRef<IKorvanMapObjects> FObjects;
};
