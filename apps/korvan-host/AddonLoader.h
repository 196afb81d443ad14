#pragma once
// Add-on modules of the stand-in host: registering a module (its server registration and its add-on
// registration), and loading every active add-on listed in the registry by class id through the
// module's DllGetClassObject, with its attributes, connection, commands, bitmaps and disconnection.
// A module that is missing or fails is reported and passed over; a module registered by anything but an
// absolute path of a file is not loaded.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/korvan-host/HostAddonServices.h"

class TRegistry;

struct THostAddon {
  std::string ClassId;
  std::string FileName;
  TComPtr<IM2AddOn> AddOn;
  TM2AddOnAttrs Attrs{};
  std::vector<TM2MacroAttrs> Macros;
  bool Initialized = false;
};

class THostAddons {
public:
  using TReport = std::function<void(const std::string& aCaption, const std::string& aMessage)>;

  THostAddons(THostAddonManager* aManager, TReport aReport);
  ~THostAddons();
  THostAddons(const THostAddons&) = delete;
  THostAddons& operator=(const THostAddons&) = delete;

  // Loads the module and calls its DllRegisterServer and M2DllRegisterAddOn (no id, active).
  bool RegisterModule(const std::string& aFileName);
  // Loads and connects every active add-on of the registry that is not loaded yet. With aConnect False
  // (a database open for viewing only, which connecting would let an add-on write) the add-ons are
  // loaded and their commands read, but they are not connected.
  void LoadRegistered(bool aConnect = true);
  const std::vector<std::unique_ptr<THostAddon>>& Addons() const { return FAddons; }

  // Runs a command; a failure the add-on did not report itself is reported here.
  HRESULT Execute(THostAddon& anAddon, int32_t aCommand);
  // The BMP file image of a command's bitmap; False when the add-on has none.
  bool Bitmap(THostAddon& anAddon, TM2Bitmap aBitmap, std::vector<uint8_t>& anImage);
  // Disconnects and releases every add-on, the last first.
  void UninitializeAll();

private:
  void Report(const std::string& aMessage);
  void LoadAddon(TRegistry& aClasses, const std::string& aClassId, bool aConnect);

  TComPtr<IM2AddOnManager> FManager;
  TReport FReport;
  std::vector<std::unique_ptr<THostAddon>> FAddons;
};
