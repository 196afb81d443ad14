#pragma once
// Reader of a MIF file with its MID attribute table into the MIF object model.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/MifMidClasses.h"

class TStream;
class TStringFile;

// Reads the header on creation, then one object (graphics, style and MID row) per LoadObject.
class TMIFMIDParser : public TObject {
public:
  using TConvertFieldName = std::function<std::string(const std::string&)>;

  // Opens aMIFFileName and, when a name is given and the file exists, aMIDFileName; reads the header
  // into anInfo (kept, not owned, not cleared first). Each file is read in the encoding its byte-order
  // mark names (UTF-8, UTF-16 of either byte order), else in aCodePage; the header's Charset changes
  // neither. A UTF-32 mark is refused.
  TMIFMIDParser(const std::string& aMIFFileName, const std::string& aMIDFileName, TMIFInfo* anInfo,
                TConvertFieldName aConvertFieldName, int aCodePage, int aSemFieldMaxCount);
  // Reads the caller's streams, each from its position and as the files above; aMIDFile may be null.
  TMIFMIDParser(TStream* aMIFFile, TStream* aMIDFile, TMIFInfo* anInfo, TConvertFieldName aConvertFieldName,
                int aCodePage, int aSemFieldMaxCount);
  ~TMIFMIDParser() override;

  // The next object with its MID row; False at the end of the MIF file.
  bool LoadObject(TMIFObject& anObject);
  // The object's graphics and style lines, read line by line; an object declaring more than
  // kMifMaxObjectPoints points or sections is refused before its points are read.
  bool LoadMIFObject(TMIFObject& anObject);
  // The object's MID row. A row with fewer values than columns goes on over the next lines (after
  // aPrevLine, the row so far); one still short after 256 lines or 256 KiB is refused, naming its line.
  // A line of either file longer than 256 KiB is refused the same way (TStringFile::ReadString).
  void LoadMIDObject(TMIFObject& anObject);
  void LoadMIDObject(TMIFObject& anObject, const std::string& aPrevLine);

  // The end of the MIF file: its last line read, also while that line waits as the next object's keyword.
  bool EofReached() const;
  // The MIF line reached, or the line of a property that was not understood.
  int MIFLineNo() const;
  // 0 without a MID file.
  int MIDLineNo() const;
  const std::vector<std::string>& Errors() const { return FErrors; }

private:
  bool FAsFile = false;
  // The files the parser opened itself (FAsFile), which its line readers read.
  std::unique_ptr<TStream> FMIFStream;
  std::unique_ptr<TStream> FMIDStream;
  std::unique_ptr<TStringFile> FMIFFile;
  std::unique_ptr<TStringFile> FMIDFile;
  bool FImportSem = false;
  // The body of the current object is read a line at a time as its data and style lines are taken:
  // FBodyLine is the line read ahead (FHasBodyLine), FBodyLineNo its number or that of the last line
  // taken; FBodyEnded once the next object's keyword line (then held in FLastStr) or the end of the
  // file was reached.
  bool FHasBodyLine = false;
  bool FBodyEnded = true;
  std::string FBodyLine;
  int FBodyLineNo = 0;
  // Points and sections the current object declared so far, held to kMifMaxObjectPoints.
  int64_t FObjectPoints = 0;
  int64_t FObjectSections = 0;
  bool FHasLastStr = false;
  std::string FLastStr;
  int FLastStrLineNo = 0;
  std::vector<std::string> FErrors;
  TConvertFieldName FConvertFieldName;
  int FSemFieldMaxCount;
  std::vector<std::string> FMifColumns;
  // Upper-case forms of FMifColumns, and per upper-case converted name the last suffix it was given, so
  // that making a name unique looks up only names not yet known to be taken.
  std::unordered_set<std::string> FTakenColumnNames;
  std::unordered_map<std::string, int> FLastColumnSuffix;
  TMIFInfo* FInfo;
  int FErrorLineNo = -1;

  void ReadHeader();
  bool ReadHeaderLine(std::string& aLine);
  void ReadColumn(const std::string& aLine);
  bool NextMifLine(std::string& aLine, int& aLineNo);
  void StartBody();
  // The next line of the body, trimmed, left in place; empty at the end of the body.
  const std::string& PeekBodyLine();
  // The next line of the body, trimmed, taken; empty at the end of the body.
  std::string TakeBodyLine();
  void CountSections(int64_t aCount);
  void CountPoints(int64_t aCount);
  std::unique_ptr<TMifObjectData> ReadData(TMIFObjectType aType, const std::string& aRest,
                                           TMIFObject& anObject);
  void ReadSections(TMifObjectSectionsData& aData, int32_t aCount);
  void ReadPoints(TDPointList& aSection, int32_t aCount);
  void ReadSinglePointSection(TMifObjectSectionsData& aData, const std::string& aRest);
  void ReadProperties(TMIFObjectType aType, TMIFObject& anObject, TMifObjectData* aData);
};
