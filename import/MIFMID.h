#pragma once
// Reader of a MIF file with its MID attribute table into the MIF object model.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import/MifMidClasses.h"

class TStream;
class TStringFile;

// Reads the header on creation, then one object (graphics, style and MID row) per LoadObject.
class TMIFMIDParser : public TObject {
public:
  using TConvertFieldName = std::function<std::string(const std::string&)>;

  // Opens aMIFFileName and, when a name is given and the file exists, aMIDFileName; reads the header
  // into anInfo (kept, not owned, not cleared first).
  TMIFMIDParser(const std::string& aMIFFileName, const std::string& aMIDFileName, TMIFInfo* anInfo,
                TConvertFieldName aConvertFieldName, int aCodePage, int aSemFieldMaxCount);
  // Reads the caller's streams; aMIDFile may be null.
  TMIFMIDParser(TStream* aMIFFile, TStream* aMIDFile, TMIFInfo* anInfo, TConvertFieldName aConvertFieldName,
                int aCodePage, int aSemFieldMaxCount);
  ~TMIFMIDParser() override;

  // The next object with its MID row; False at the end of the MIF file.
  bool LoadObject(TMIFObject& anObject);
  bool LoadMIFObject(TMIFObject& anObject);
  void LoadMIDObject(TMIFObject& anObject);
  void LoadMIDObject(TMIFObject& anObject, const std::string& aPrevLine);

  bool EofReached() const;
  // The MIF line reached, or the line of a property that was not understood.
  int MIFLineNo() const;
  // 0 without a MID file.
  int MIDLineNo() const;
  const std::vector<std::string>& Errors() const { return FErrors; }

private:
  struct TBodyLine {
    std::string Text;
    int LineNo;
  };

  bool FAsFile = false;
  std::unique_ptr<TStringFile> FMIFFile;
  std::unique_ptr<TStringFile> FMIDFile;
  bool FImportSem = false;
  std::vector<TBodyLine> FProps;
  bool FHasLastStr = false;
  std::string FLastStr;
  int FLastStrLineNo = 0;
  std::vector<std::string> FErrors;
  TConvertFieldName FConvertFieldName;
  int FSemFieldMaxCount;
  std::vector<std::string> FMifColumns;
  TMIFInfo* FInfo;
  int FErrorLineNo = -1;

  void ReadHeader();
  bool ReadHeaderLine(std::string& aLine);
  void ReadColumn(const std::string& aLine);
  bool NextMifLine(std::string& aLine, int& aLineNo);
  void ReadBody();
  std::unique_ptr<TMifObjectData> ReadData(TMIFObjectType aType, const std::string& aRest,
                                           TMIFObject& anObject);
  void ReadSections(TMifObjectSectionsData& aData, int aCount, size_t& aLine);
  void ReadSinglePointSection(TMifObjectSectionsData& aData, const std::string& aRest, size_t& aLine);
  void ReadProperties(TMIFObjectType aType, TMIFObject& anObject, TMifObjectData* aData, size_t aFirstLine);
  const std::string& BodyLine(size_t anIndex) const;
};
