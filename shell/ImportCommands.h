#pragma once
// The add-on's import command run without a window (IM2AddOnEx::ExecuteCommand): its parameters, the
// files they name, and the wizard's run followed for the host's controller and response writer.

#include <optional>
#include <string>
#include <vector>

#include "platform/korvan/M2SDK.h"
#include "shell/wizard/ImportForms.h"

// What the command's parameters ask for: a JSON object {"files": [PATH, ...], "map": ENTRY,
// "sourceSystem": ROW, "swapXY": SWAP, "ignoreWithoutCoordinates": IGNORE}. ENTRY is one of "new", "one"
// and "project", or left out for the entry saved with the wizard's preferences. ROW, the CSV row of a
// coordinate system, is the files' system: the import transforms from it into the database's by the
// method "По параметрам СК"; left out, the method is the wizard's first. SWAP and IGNORE, true or false,
// tick "Поменять местами координаты X и Y" and "Игнорировать элементы без координат" or not for this run;
// left out, as saved. A path's bytes that are not UTF-8 are written as the lone surrogates of NameToUtf16.
struct TImportCommandParameters {
  std::vector<std::string> Paths;
  TImportForm::TMapEntry Map = TImportForm::meSaved;
  std::optional<TCoordinateReferenceDef> SourceSystem;
  std::optional<bool> ChangeCoordinatesXY;
  std::optional<bool> IgnoreObjectsWithoutGeometry;

  // Raises on a text that is not such an object.
  static TImportCommandParameters Parse(const std::u16string& aText);
};

// The files of the paths in the order given: a folder gives the files in it the wizard takes, in name
// order; a file is itself. A named file the wizard does not take is written to aWriter as an item not
// recognised (counted in aNotTaken when given), and a file that cannot be opened as a failed item with
// the system's reason; both are left out.
std::vector<std::string> ImportCommandFiles(const std::vector<std::string>& aPaths,
                                            IKorvanResponseWriter* aWriter, int* aNotTaken = nullptr);

// Runs the import of the parameters in the wizard without showing it: its lines and the outcome of each
// file go to aWriter, its progress to aController, which is asked for a stop at every check. Either may
// be nil. The outcome of a file that left out objects for want of coordinates has a remark saying how many
// and how to keep them; a file of a kind of the agency that is not imported is skipped. Texts reach aWriter
// and aController as NameToUtf16 makes them. A project without a map to
// import into, when the parameters ask for the project's map, fails every file with what to do; so does a
// run that fails before its first file, with its reason. How the run ends otherwise (a stop, after which
// every file not started is written as such, or a later failure) leaves as an exception, as from the
// wizard's run. Notes for the summary follow the outcomes: the kinds the import reads, when a file was of
// none of them; and, when files were imported into a database of the local system without X and Y
// exchanged, that another GIS shows the map turned, and how to exchange them.
void RunImportCommand(TImportForm& aForm, const std::u16string& aParameters, IKorvanModuleProcessController* aController,
                      IKorvanResponseWriter* aWriter);

// How far this process has read a file, in thousandths, from the places of the descriptors it holds
// open on it (the lower middle one, where a plan's item readers are); -1 when it holds none.
int32_t OpenFileShareRead(const std::string& aPath);
