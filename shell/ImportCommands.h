#pragma once
// The add-on's import command run without a window (IM2AddOnEx::ExecuteCommand): its parameters, the
// files they name, and the wizard's run followed for the host's controller and response writer.

#include <string>
#include <vector>

#include "platform/korvan/M2SDK.h"
#include "shell/wizard/ImportForms.h"

// What the command's parameters ask for: a JSON object {"files": [PATH, ...], "map": ENTRY}, ENTRY one
// of "new", "one" and "project", or left out for the entry saved with the wizard's preferences.
struct TImportCommandParameters {
  std::vector<std::string> Paths;
  TImportForm::TMapEntry Map = TImportForm::meSaved;

  // Raises on a text that is not such an object.
  static TImportCommandParameters Parse(const std::u16string& aText);
};

// The files of the paths in the order given: a folder gives the files in it the wizard takes, in name
// order; a file is itself. A named file the wizard does not take is written to aWriter as an item not
// recognised and left out.
std::vector<std::string> ImportCommandFiles(const std::vector<std::string>& aPaths, IKorvanResponseWriter* aWriter);

// Runs the import of the parameters in the wizard without showing it: its lines and the outcome of each
// file go to aWriter, its progress to aController, which is asked for a stop at every check. Either may
// be nil. How the run ends (a stop, a failure) leaves as an exception, as from the wizard's run.
void RunImportCommand(TImportForm& aForm, const std::u16string& aParameters, IKorvanModuleProcessController* aController,
                      IKorvanResponseWriter* aWriter);

// The thousandths of a file this process has read through a descriptor it holds open on it; -1 when it
// holds none.
int32_t OpenFileShareRead(const std::string& aPath);
