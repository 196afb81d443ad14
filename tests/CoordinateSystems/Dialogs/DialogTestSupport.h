#pragma once
// Shared helpers of the dialog tests: the application object, and seams that answer modal forms and
// message boxes in place of a user while recording what was shown.

#include <QDialog>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "Libraries/Controls/FormUtils.h"
#include "tests/CoordinateSystems/CatalogFixtures.h"

// Answers every message box with a fixed button and keeps "caption|text" of each; restores the
// handler before it on destruction.
class TMessageBoxSpy {
public:
  explicit TMessageBoxSpy(int anAnswer = IDOK) {
    FBefore = SetAppMessageBoxHandler([this, anAnswer](const std::string& aText, const std::string& aCaption, int aFlags) {
      FTexts.push_back(aText);
      FCaptions.push_back(aCaption);
      FFlags.push_back(aFlags);
      return anAnswer;
    });
  }
  ~TMessageBoxSpy() { SetAppMessageBoxHandler(std::move(FBefore)); }

  std::vector<std::string> FTexts;
  std::vector<std::string> FCaptions;
  std::vector<int> FFlags;

private:
  TAppMessageBoxHandler FBefore;
};

// Runs every modal form through aRunner (which plays the user and answers the modal result); restores
// the real modal loop on destruction.
class TModalScope {
public:
  explicit TModalScope(TModalFormRunner aRunner) : FBefore(SetModalFormRunner(std::move(aRunner))) {}
  ~TModalScope() { SetModalFormRunner(std::move(FBefore)); }

private:
  TModalFormRunner FBefore;
};

// The child of aForm with the object name aName, as T; fails the test when missing.
template <class T> T* Child(QObject& aForm, const char* aName) {
  T* child = aForm.findChild<T*>(QString::fromLatin1(aName));
  if (!child) throw std::runtime_error(std::string("no child ") + aName);
  return child;
}

// ---- A catalog for the coordinate-system dialogs ----


// Offers "LOCAL" and "PROJ4" with three predefined systems; a def whose parameters hold "bad" is
// refused with "bad parameters".
class TDialogProvider : public TCoordinateSystemProvider {
public:
  TDialogProvider() : TCoordinateSystemProvider("Test.Dialogs") {}

  void Initialize() override {}
  void LoadCoordinateReferenceFormats(TCoordinateReferenceFormatList& aFormats) override {
    aFormats.Add(MakeRef<TCoordinateReferenceFormat>("LOCAL", "Local", "Local plane systems").Get());
    aFormats.Add(MakeRef<TCoordinateReferenceFormat>("PROJ4", "PROJ.4", "Text of PROJ.4 parameters").Get());
  }
  void LoadCoordinateReferences(TCoordinateReferenceList& aReferences) override {
    for (const auto& [caption, format, parameters] : {std::tuple{"Pulkovo 1942 / zone 7", "PROJ4", "+proj=tmerc +lon_0=39"},
                                                      std::tuple{"WGS 84", "PROJ4", "+proj=longlat"},
                                                      std::tuple{"Plant grid", "LOCAL", "plant"}}) {
      TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(format, parameters);
      def.FCaption = caption;
      aReferences.Add(MakeRef<TCoordinateReference>(def).Get());
    }
  }
  void LoadCoordinateTransformations(TCoordinateTransformationList&) override {}
  bool TryCreateCoordinateReference(const TCoordinateReferenceDef& aDef, TRef<TCoordinateReference>& aReference) override {
    if (aDef.FParameters.find("bad") != std::string::npos) return false;
    aReference = MakeRef<TCoordinateReference>(aDef);
    return true;
  }
  bool TryCreateCoordinateTransformation(const TCoordinateReferenceDef&, const TCoordinateReferenceDef&,
                                         TRef<TCoordinateTransformation>&) override {
    return false;
  }
  std::string GetLastError() override { return "bad parameters"; }
};

// The catalog of that provider and the built-in zoned one, with no list files.
struct TDialogCatalog {
  TRef<TDialogProvider> FProvider = MakeRef<TDialogProvider>();
  TCoordinateSystemCatalog FCatalog{FProvider.Get()};

  TDialogCatalog() {
    FCatalog.SetConfigurator(MakeRef<TCoordinateSystemConfigurator>(CatalogScratchFolder("dialogs")).Get());
    FCatalog.Initialize();
  }
};

inline TCoordinateReferenceDef DialogDef(const char* aCaption, const char* aFormat, const char* aParameters) {
  TCoordinateReferenceDef def = CoordinateReferenceDefFromDatum(aFormat, aParameters);
  def.FCaption = aCaption;
  return def;
}
