#pragma once
// A fresh stand-in host per test: its database, and a map object whose shape contour the geometry
// tests write into.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/host/HostTestSupport.h"
#include "platform/korvan/Korvan_TLB.h"

class ImportHostFixture : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FFileName = std::string(QEL_TEST_BINARY_DIR) + "/" + info->test_suite_name() + "." + info->name() + ".gpkg";
    RemoveFiles();
    Host = BuildTestHost(FFileName);
  }
  void TearDown() override {
    Host = TTestHost();
    RemoveFiles();
  }
  void RemoveFiles() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((FFileName + suffix).c_str());
  }

  IKorvanDb& Db() { return *Host.Db; }

  // The contour of a new shape of a new object in a layer with one style; pending until committed.
  TRef<IKorvanContour> NewContour() {
    TRef<IKorvanLayer> layer = KorvanCast<IKorvanVectorMap>(Db().GetMap(Host.MapId))->Layers()->Add();
    layer->SetName("Слой");
    layer->Save();
    TRef<IKorvanStyle> style = layer->Styles()->Add();
    style->SetName("Стиль");
    style->Save();
    FObjects = Db().MapObjects();
    TRef<IKorvanMapObject> object = FObjects->AddObject(layer->Id());
    return object->Shapes()->Add(-1, style->Id())->Contour();
  }

  TTestHost Host;

private:
  std::string FFileName;
  TRef<IKorvanMapObjects> FObjects;
};
