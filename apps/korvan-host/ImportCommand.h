#pragma once
// The host program's import without a window:
//   korvan-host --import PATH [--import PATH]... [--map new|one|project] [--coordinate-system ROW]
//               [--source-system ROW] [--swap-xy yes|no] [--without-coordinates keep|skip]
//               [--register MODULE]... [DATABASE]
// checks the paths, the rows and the database before anything is written, loads the add-ons, and has the
// import add-on run its import command (the wizard's run, not shown) on the files, transforming from the
// files' system into the database's when --source-system names it, exchanging X and Y of the result as
// --swap-xy says, keeping or leaving out objects without coordinates as --without-coordinates says. The
// run's log lines go to standard output; its progress to standard error (a line redrawn in place on a
// terminal, a line per file as it starts and ends otherwise), then a summary per file with the add-on's
// notes on the run. Every name and line printed has its control characters escaped; the line breaks of the
// program's own messages stay, their further lines begun by a tab. Ctrl-C or SIGTERM
// (THostImportStops, from the start of the program) says at once that the run stops and asks it to stop
// at the importer's next check, inside the file in progress, or before the first file when the run has
// not begun one; a second one, until the program ends, ends it at once, saying what was kept.

#include <optional>
#include <string>
#include <vector>

// What the import is asked to do.
struct THostImportRequest {
  std::vector<std::string> Paths;
  std::string Map; // "new", "one", "project", or empty for the wizard's saved choice
  std::string DatabaseName; // empty: the user's default database
  std::optional<std::string> CoordinateSystem;
  std::optional<std::string> SourceSystem; // the files' system, a row as for CoordinateSystem
  // "yes" or "no": X and Y of the result exchanged or not; none for the wizard's saved choice.
  std::optional<std::string> SwapXY;
  // "keep" or "skip": objects without coordinates imported or left out; none for the wizard's saved choice.
  std::optional<std::string> WithoutCoordinates;
  std::vector<std::string> Modules;
};

// Exit codes of the program.
enum THostImportExit : int {
  hieImported = 0,   // every file imported, but those of kinds of the agency that are not imported
  hieIncomplete = 1, // a file failed or was not recognised, or the import could not run
  hieUsage = 2,      // the command line was wrong
  hieNoDisplay = 3,  // the window was asked for where no display can be opened
  hieStopped = 130,  // stopped on request (Ctrl-C, SIGTERM)
};

// Ctrl-C and SIGTERM of an import without a window. While it lives, the first says at once that the import
// stops and asks the run to stop at its next check; a second ends the program at once, saying what the
// database keeps. Made as the program starts, before Qt, the database and the add-on, each of which may
// take seconds, so that no stop ends the program unanswered; it takes over the handlers
// InstallEarlyImportStops installed, with any stop asked for since.
class THostImportStops {
public:
  THostImportStops();
  ~THostImportStops();
  THostImportStops(const THostImportStops&) = delete;
  THostImportStops& operator=(const THostImportStops&) = delete;
  // Ctrl-C and SIGTERM end the program as they did before.
  void Release();
};

// The handlers of THostImportStops installed before the constructors of the libraries the program links
// run, from the program's first code (its preinit array), for a command line that asks for an import; it
// needs nothing but the C library. ReleaseEarlyImportStops gives Ctrl-C and SIGTERM back where the
// command line turns out to ask for no import.
void InstallEarlyImportStops();
void ReleaseEarlyImportStops();

// Runs the import; returns the exit code. Needs the Qt application object (the add-on's wizard is a
// widget, never shown). After a run that was not stopped, aStops is released.
int RunHostImport(const THostImportRequest& aRequest, THostImportStops& aStops);

// The usage text of the program, in Russian, for the command that started it (HostCommand).
std::string HostUsageText(const std::string& aCommand);

// The command the user started the program with, for the commands its texts suggest: the launcher
// script's own (KORVAN_HOST_COMMAND, "bash path/scripts/run.sh" as typed) when the script started it, else
// the program as it was named (anArgv0), quoted for the shell where it needs to be; control characters
// escaped.
std::string HostCommand(const char* anArgv0);
