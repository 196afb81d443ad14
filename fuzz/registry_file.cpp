// The registry file: every key below the three roots listed and its values read, then one value written
// back through the same registry.
#include <cstdlib>
#include <deque>

#include "fuzz/FuzzSupport.h"
#include "platform/registry/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  // Points KORVAN_REGISTRY at the scratch file holding the input, overwriting any earlier value,
  // before the registry is opened.
  const std::string path = fuzz::ScratchFile("registry.txt", fuzz::Text(aData, aSize));
  ::setenv("KORVAN_REGISTRY", path.c_str(), 1);
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    for (TRegRootKey root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      registry.SetRootKey(root);
      // Breadth-first walk from the root key; the visited cap of 1000 keys per root makes an input
      // naming very many keys still finish.
      std::deque<std::string> keys{"\\"};
      for (int visited = 0; !keys.empty() && visited < 1000; ++visited) {
        const std::string key = keys.front();
        keys.pop_front();
        // A key that does not open is skipped, and its subkeys are never queued.
        if (!registry.OpenKey(key, false)) continue;
        for (const std::string& name : registry.GetValueNames()) registry.ReadString(name);
        for (const std::string& name : registry.GetKeyNames()) keys.push_back(key + "\\" + name);
      }
    }
    // Writes under the root the last loop pass set, HKEY_LOCAL_MACHINE, then reopens the key under
    // that root to read the value back.
    registry.WriteKeyValue("\\Software\\Drumo\\GIS\\AddOns\\{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", "Active", "1");
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.OpenKey("\\Software\\Drumo\\GIS\\AddOns\\{C0EE6F5E-298D-4ED8-AEFA-324D5168D17E}", false);
    registry.ReadString("Active");
  } catch (const Exception&) {
  }
  return 0;
}
