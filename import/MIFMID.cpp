#include "import/MIFMID.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "Libraries/QelLib/foundation/QelSysUtils.h"
#include "import/IUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCase.h"

namespace {

constexpr int kMifBufferSize = 102400;
constexpr TMIFObjectType kObjectTypes[] = {mitNone,   mitPoint, mitLine,       mitPolyLine,
                                           mitArc,    mitRect,  mitRoundRect,  mitEllipse,
                                           mitRegion, mitText,  mitCollection, mitMultipoint};

bool MatchObjectKeyword(const std::string& aLine, TMIFObjectType& aType, std::string& aRest) {
  for (TMIFObjectType type : kObjectTypes) {
    if (StartsWithKeyword(aLine, MIFObjectTypeKeyword(type), aRest)) {
      aType = type;
      return true;
    }
  }
  return false;
}

// Blank-separated numbers taken one by one from a text.
class TNumberScan {
public:
  explicit TNumberScan(std::string_view aText) : FText(aText) {}

  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  double Float() { return StrToFloatInv(Token("Ошибка при считывании вещественного числа")); }
  int32_t Integer() { return StrToInt(Token("Ошибка при считывании числа")); }
  TDPoint Pair() {
    const double x = Float();
    return TDPoint{x, Float()};
  }

private:
  std::string_view FText;
  size_t FPos = 0;

  void SkipBlanks() {
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) <= 32)
      ++FPos;
  }
  std::string_view Token(const char* aMissing) {
    SkipBlanks();
    if (FPos >= FText.size()) throw EMifMidError(aMissing);
    const size_t start = FPos;
    while (FPos < FText.size() && static_cast<unsigned char>(FText[FPos]) > 32)
      ++FPos;
    return FText.substr(start, FPos - start);
  }
};

std::string QuotedArgument(const std::string& anArg, const char* aTag) {
  if (anArg.size() < 3 || anArg.front() != '"' || anArg.back() != '"')
    throw EMifMidError(std::string("Неправильный тег ") + aTag);
  return anArg.substr(1, anArg.size() - 2);
}

std::string Unquoted(const std::string& aText) {
  return UndoubleChar(StripQuotes(aText, U'"', U'"'), U'"');
}

void ParenthesisedParts(const std::string& anArg, std::vector<std::string>& aParts) {
  SplitString(StripQuotes(anArg, U'(', U')'), ",", aParts);
}

bool IsInteger(const std::string& aText) {
  int32_t value = 0;
  return TryStrToInt(TrimExceptDelimiter(aText, ""), value);
}

} // namespace

TMIFMIDParser::TMIFMIDParser(const std::string& aMIFFileName, const std::string& aMIDFileName,
                             TMIFInfo* anInfo, TConvertFieldName aConvertFieldName, int aCodePage,
                             int aSemFieldMaxCount)
    : FAsFile(true), FConvertFieldName(std::move(aConvertFieldName)), FSemFieldMaxCount(aSemFieldMaxCount),
      FInfo(anInfo) {
  FMIFFile = std::make_unique<TStringFile>(aMIFFileName, aCodePage, kMifBufferSize);
  FImportSem = !aMIDFileName.empty();
  std::error_code error;
  if (FImportSem && std::filesystem::is_regular_file(aMIDFileName, error))
    FMIDFile = std::make_unique<TStringFile>(aMIDFileName, aCodePage, kMifBufferSize);
  ReadHeader();
}

TMIFMIDParser::TMIFMIDParser(TStream* aMIFFile, TStream* aMIDFile, TMIFInfo* anInfo,
                             TConvertFieldName aConvertFieldName, int aCodePage, int aSemFieldMaxCount)
    : FConvertFieldName(std::move(aConvertFieldName)), FSemFieldMaxCount(aSemFieldMaxCount), FInfo(anInfo) {
  const auto bufferOf = [](TStream* s) {
    return static_cast<int>(std::clamp<int64_t>(s->Size(), 4, std::numeric_limits<int>::max()));
  };
  FMIFFile = std::make_unique<TStringFile>(aMIFFile, aCodePage, bufferOf(aMIFFile));
  FImportSem = aMIDFile != nullptr;
  if (FImportSem) FMIDFile = std::make_unique<TStringFile>(aMIDFile, aCodePage, bufferOf(aMIDFile));
  ReadHeader();
}

TMIFMIDParser::~TMIFMIDParser() = default;

bool TMIFMIDParser::ReadHeaderLine(std::string& aLine) {
  while (!FMIFFile->Eof()) {
    aLine = TrimExceptDelimiter(FMIFFile->ReadString(), "");
    if (!aLine.empty()) return true;
  }
  return false;
}

void TMIFMIDParser::ReadHeader() {
  std::string line;
  std::string arg;
  if (!ReadHeaderLine(line) || !StartsWithKeyword(line, "VERSION", arg))
    throw EMifMidError("Не найден тег VERSION, либо неправильно выбрана кодировка файла.");
  FInfo->Version = arg;
  std::vector<std::string> parts;
  while (ReadHeaderLine(line)) {
    if (StartsWithKeyword(line, "CHARSET", arg)) {
      FInfo->Charset = QuotedArgument(arg, "CHARSET");
    } else if (StartsWithKeyword(line, "DELIMITER", arg)) {
      FInfo->Delimiter = QuotedArgument(arg, "DELIMITER");
    } else if (const bool unique = StartsWithKeyword(line, "UNIQUE", arg);
               unique || StartsWithKeyword(line, "INDEX", arg)) {
      std::vector<int32_t>& target = unique ? FInfo->Unique : FInfo->Index;
      SplitString(arg, ",", parts);
      for (const std::string& part : parts)
        target.push_back(StrToInt(part));
    } else if (StartsWithKeyword(line, "COORDSYS", arg)) {
      FInfo->Coordsys = arg;
    } else if (StartsWithKeyword(line, "TRANSFORM", arg)) {
      SplitString(arg, ",", parts);
      if (parts.size() != 4) throw EMifMidError("Неправильный тег TRANSFORM");
      FInfo->Transform = TMIFTransform{StrToFloatInv(parts[0]), StrToFloatInv(parts[1]),
                                       StrToFloatInv(parts[2]), StrToFloatInv(parts[3])};
    } else if (StartsWithKeyword(line, "COLUMNS", arg)) {
      const int count = std::min(StrToInt(arg), FSemFieldMaxCount);
      for (int i = 0; i < count && ReadHeaderLine(line); ++i)
        ReadColumn(line);
    } else if (StartsWithKeyword(line, "DATA", arg)) {
      return;
    }
  }
  throw EMifMidError("Не найдена секция DATA");
}

void TMIFMIDParser::ReadColumn(const std::string& aLine) {
  const size_t blank = aLine.find_first_of(" \t");
  const std::string name = aLine.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : aLine.substr(blank + 1);
  const size_t open = rest.find('(');
  const std::string typeText = UpperCase(TrimExceptDelimiter(rest.substr(0, open), ""));
  const std::string params = open == std::string::npos ? std::string() : rest.substr(open + 1);
  const std::string fieldError = "Ошибка при описании табличного поля \"" + name + "\". ";

  auto column = std::make_unique<TMIFColumnInfo>();
  if (!TryMIFColumnTypeFromKeyword(typeText, column->ColumnType))
    throw EMifMidError(fieldError + "Неизвестный тип \"" + typeText + "\"");
  column->OriginName = name;
  const std::string converted = FConvertFieldName ? FConvertFieldName(name) : name;
  std::string unique = converted;
  const auto taken = [this](const std::string& aName) {
    return std::any_of(FMifColumns.begin(), FMifColumns.end(),
                       [&](const std::string& c) { return SameText(c, aName); });
  };
  for (int i = 1; taken(unique); ++i)
    unique = Format("%s_%d", {converted, i});
  column->Name = unique;
  FMifColumns.push_back(unique);

  std::string left = params;
  if (open == std::string::npos && MIFColumnTypeParamCount(column->ColumnType) > 0)
    throw EMifMidError("Ошибка при считывании числа");
  if (MIFColumnTypeParamCount(column->ColumnType) == 0) {
    if (open != std::string::npos) throw EMifMidError(fieldError + "Лишние данные");
  } else {
    const auto integerBefore = [&](char aStop) {
      const size_t at = left.find(aStop);
      if (at == std::string::npos) throw EMifMidError("Ошибка при считывании числа");
      const int32_t value = StrToInt(TrimExceptDelimiter(left.substr(0, at), ""));
      left.erase(0, at + 1);
      return value;
    };
    if (MIFColumnTypeParamCount(column->ColumnType) == 2) {
      column->Width = integerBefore(',');
      column->Decimals = integerBefore(')');
    } else {
      column->Width = integerBefore(')');
    }
    if (!TrimExceptDelimiter(left, "").empty()) throw EMifMidError(fieldError + "Лишние данные");
  }
  if (!FInfo->ColumnInfoList.ExistBy(column->Name)) FInfo->ColumnInfoList.Add(std::move(column));
}

bool TMIFMIDParser::NextMifLine(std::string& aLine, int& aLineNo) {
  if (FHasLastStr) {
    FHasLastStr = false;
    aLine = std::move(FLastStr);
    aLineNo = FLastStrLineNo;
    return true;
  }
  while (!FMIFFile->Eof()) {
    aLineNo = FMIFFile->LineNo();
    aLine = FMIFFile->ReadString();
    if (!TrimExceptDelimiter(aLine, "").empty()) return true;
  }
  return false;
}

void TMIFMIDParser::ReadBody() {
  FProps.clear();
  std::string line;
  int lineNo = 0;
  TMIFObjectType type;
  std::string rest;
  while (NextMifLine(line, lineNo)) {
    if (MatchObjectKeyword(line, type, rest)) {
      FHasLastStr = true;
      FLastStr = line;
      FLastStrLineNo = lineNo;
      return;
    }
    FProps.push_back(TBodyLine{TrimExceptDelimiter(line, ""), lineNo});
  }
}

const std::string& TMIFMIDParser::BodyLine(size_t anIndex) const {
  static const std::string kEmpty;
  return anIndex < FProps.size() ? FProps[anIndex].Text : kEmpty;
}

bool TMIFMIDParser::LoadMIFObject(TMIFObject& anObject) {
  FErrorLineNo = -1;
  std::string line;
  int lineNo = 0;
  if (!NextMifLine(line, lineNo)) return false;
  TMIFObjectType type;
  std::string rest;
  if (!MatchObjectKeyword(line, type, rest)) throw EMifMidError("Ожидается объект");
  ReadBody();
  anObject.SetObjectType(type);
  anObject.PropSet = TMIFPropSet();
  anObject.Semantics.clear();
  std::unique_ptr<TMifObjectData> data = ReadData(type, rest, anObject);
  data->CalculateBounds();
  FErrors.insert(FErrors.end(), data->Errors.begin(), data->Errors.end());
  anObject.SetData(std::move(data));
  return true;
}

void TMIFMIDParser::ReadSections(TMifObjectSectionsData& aData, int aCount, size_t& aLine) {
  for (int s = 0; s < aCount; ++s) {
    const int32_t points = TNumberScan(BodyLine(aLine++)).Integer();
    TDPointList* section = aData.AddSection();
    for (int32_t i = 0; i < points; ++i)
      section->AddPoint(TNumberScan(BodyLine(aLine++)).Pair());
  }
}

void TMIFMIDParser::ReadSinglePointSection(TMifObjectSectionsData& aData, const std::string& aRest,
                                           size_t& aLine) {
  int32_t points = 0;
  if (aRest.empty() && IsInteger(BodyLine(aLine)))
    points = TNumberScan(BodyLine(aLine++)).Integer();
  else
    points = TNumberScan(aRest).Integer();
  TDPointList* section = aData.AddSection();
  for (int32_t i = 0; i < points; ++i)
    section->AddPoint(TNumberScan(BodyLine(aLine++)).Pair());
}

std::unique_ptr<TMifObjectData> TMIFMIDParser::ReadData(TMIFObjectType aType, const std::string& aRest,
                                                        TMIFObject& anObject) {
  std::unique_ptr<TMifObjectData> data = CreateMifObjectData(aType);
  size_t line = 0;
  TNumberScan rest(aRest);
  switch (aType) {
  case mitNone:
    break;
  case mitPoint:
    static_cast<TMifObjectPointData&>(*data).Point = rest.Pair();
    break;
  case mitLine:
  case mitRect:
  case mitEllipse:
  case mitArc:
  case mitRoundRect: {
    auto& two = static_cast<TMifObjectTwoPointData&>(*data);
    two.Point1 = rest.Pair();
    two.Point2 = rest.Pair();
    if (aType == mitArc || aType == mitRoundRect) {
      TNumberScan line0(BodyLine(0));
      TNumberScan& source = rest.AtEnd() ? line0 : rest;
      if (&source == &line0) line = 1;
      if (aType == mitArc) {
        auto& arc = static_cast<TMifObjectArcData&>(*data);
        arc.Angle1 = source.Float();
        arc.Angle2 = source.Float();
      } else {
        static_cast<TMifObjectRoundRectData&>(*data).Degree = source.Float();
      }
    }
    break;
  }
  case mitPolyLine: {
    auto& polyline = static_cast<TMifObjectPolylineData&>(*data);
    std::string multiple;
    if (StartsWithKeyword(aRest, "MULTIPLE", multiple))
      ReadSections(polyline, TNumberScan(multiple).Integer(), line);
    else
      ReadSinglePointSection(polyline, aRest, line);
    polyline.Smooth = false;
    break;
  }
  case mitRegion: {
    auto& region = static_cast<TMifObjectRegionData&>(*data);
    ReadSections(region, rest.Integer(), line);
    region.CenterAssigned = false;
    break;
  }
  case mitMultipoint:
    ReadSinglePointSection(static_cast<TMifObjectMultipointData&>(*data), aRest, line);
    break;
  case mitText: {
    auto& text = static_cast<TMifObjectTextData&>(*data);
    text.Text = Unquoted(aRest.empty() ? BodyLine(line++) : aRest);
    TNumberScan points(BodyLine(line++));
    text.Point1 = points.Pair();
    text.Point2 = points.Pair();
    text.AngleAssigned = false;
    text.LabelLineAssigned = false;
    break;
  }
  case mitCollection: {
    auto& collection = static_cast<TMifObjectCollectionData&>(*data);
    const int32_t parts = rest.Integer();
    ReadProperties(aType, anObject, data.get(), line);
    for (int32_t p = 0; p < parts && FHasLastStr; ++p) {
      TMIFObjectType partType;
      std::string partRest;
      if (!MatchObjectKeyword(FLastStr, partType, partRest)) break;
      if (partType != mitPolyLine && partType != mitRegion && partType != mitMultipoint)
        throw EMifMidError("Неизвестный тип объекта");
      FHasLastStr = false;
      ReadBody();
      // The parts' style lines style the collection.
      std::unique_ptr<TMifObjectData> partData = ReadData(partType, partRest, anObject);
      if (partType == mitPolyLine)
        collection.SetPolylineData(std::unique_ptr<TMifObjectPolylineData>(
            static_cast<TMifObjectPolylineData*>(partData.release())));
      else if (partType == mitRegion)
        collection.SetRegionData(
            std::unique_ptr<TMifObjectRegionData>(static_cast<TMifObjectRegionData*>(partData.release())));
      else
        collection.SetMultipointData(std::unique_ptr<TMifObjectMultipointData>(
            static_cast<TMifObjectMultipointData*>(partData.release())));
    }
    return data;
  }
  }
  ReadProperties(aType, anObject, data.get(), line);
  return data;
}

void TMIFMIDParser::ReadProperties(TMIFObjectType aType, TMIFObject& anObject, TMifObjectData* aData,
                                   size_t aFirstLine) {
  const bool pointType = aType == mitPoint || aType == mitMultipoint;
  const bool penType = aType == mitLine || aType == mitPolyLine || aType == mitArc || aType == mitRect ||
                       aType == mitRoundRect || aType == mitEllipse || aType == mitRegion;
  const bool brushType = aType == mitPolyLine || aType == mitRect || aType == mitRoundRect ||
                         aType == mitEllipse || aType == mitRegion;
  TMIFPropSet& props = anObject.PropSet;
  const TMIFSymbol defaultSymbol;
  if (pointType && aFirstLine >= FProps.size()) props.SetSymbol(&defaultSymbol);
  std::vector<std::string> parts;
  std::string arg;
  for (size_t i = aFirstLine; i < FProps.size(); ++i) {
    const std::string& line = FProps[i].Text;
    if (pointType && StartsWithKeyword(line, "SYMBOL", arg)) {
      ParenthesisedParts(arg, parts);
      TMIFSymbol symbol;
      if (parts.size() == 3) {
        symbol.Style = mssMapInfo30;
        symbol.Shape = StrToInt(parts[0]);
      } else if (parts.size() == 4) {
        symbol.Style = mssCustomBitmapFile;
        symbol.FileName = Unquoted(parts[0]);
        symbol.CustomStyle = StrToInt(parts[3]);
      } else if (parts.size() == 6) {
        symbol.Style = mssTrueTypeFont;
        symbol.Shape = StrToInt(parts[0]);
        symbol.FontName = Unquoted(parts[3]);
        symbol.FontStyle = StrToInt(parts[4]);
        symbol.Rotation = StrToFloatInv(parts[5]);
      } else {
        throw EMifMidError("Неправильный тег SYMBOL");
      }
      symbol.Color = StrToInt(parts[1]);
      symbol.Size = StrToInt(parts[2]);
      props.SetSymbol(&symbol);
      continue;
    }
    if (pointType) props.SetSymbol(&defaultSymbol);
    if (penType && StartsWithKeyword(line, "PEN", arg)) {
      ParenthesisedParts(arg, parts);
      if (parts.size() != 3) throw EMifMidError("Неправильный тег PEN");
      TMIFPen pen;
      pen.Width = StrToInt(parts[0]);
      pen.Pattern = StrToInt(parts[1]);
      pen.Color = StrToInt(parts[2]);
      props.SetPen(&pen);
    } else if (brushType && StartsWithKeyword(line, "BRUSH", arg)) {
      ParenthesisedParts(arg, parts);
      if (parts.size() != 2 && parts.size() != 3) throw EMifMidError("Неправильный тег BRUSH");
      TMIFBrush brush;
      brush.Pattern = StrToInt(parts[0]);
      brush.ForeColor = StrToInt(parts[1]);
      brush.BackColorAssigned = parts.size() == 3;
      if (brush.BackColorAssigned) brush.BackColor = StrToInt(parts[2]);
      props.SetBrush(&brush);
    } else if (aType == mitText && StartsWithKeyword(line, "FONT", arg)) {
      ParenthesisedParts(arg, parts);
      if (parts.size() != 4 && parts.size() != 5) throw EMifMidError("Неправильный тег FONT");
      TMIFFont font;
      font.FontName = Unquoted(parts[0]);
      font.Style = StrToInt(parts[1]);
      font.Size = StrToInt(parts[2]);
      font.ForeColor = StrToInt(parts[3]);
      font.BackColorAssigned = parts.size() == 5;
      if (font.BackColorAssigned) font.BackColor = StrToInt(parts[4]);
      props.SetTextFont(&font);
    } else if (aType == mitText && StartsWithKeyword(line, "SPACING", arg)) {
      if (SameText(arg, "1.0"))
        props.TextSpacing = mts1p0;
      else if (SameText(arg, "1.5"))
        props.TextSpacing = mts1p5;
      else if (SameText(arg, "2.0"))
        props.TextSpacing = mts2p0;
      else
        throw EMifMidError("Неправильное значение свойства SPACING: " + arg);
    } else if (aType == mitText && StartsWithKeyword(line, "JUSTIFY", arg)) {
      if (SameText(arg, "LEFT"))
        props.TextJustify = mtjLeft;
      else if (SameText(arg, "CENTER"))
        props.TextJustify = mtjCenter;
      else if (SameText(arg, "RIGHT"))
        props.TextJustify = mtjRight;
      else
        throw EMifMidError("Неправильное значение свойства JUSTIFY: " + arg);
    } else if (aType == mitText && StartsWithKeyword(line, "ANGLE", arg)) {
      auto* text = static_cast<TMifObjectTextData*>(aData);
      text->Angle = TNumberScan(arg).Float();
      text->AngleAssigned = true;
    } else if (aType == mitText && StartsWithKeyword(line, "LABEL LINE", arg)) {
      auto* text = static_cast<TMifObjectTextData*>(aData);
      std::string point;
      if (StartsWithKeyword(arg, "SIMPLE", point))
        props.TextLabelLine = mtllSimple;
      else if (StartsWithKeyword(arg, "ARROW", point))
        props.TextLabelLine = mtllArrow;
      else
        throw EMifMidError("Неправильное значение свойства LABEL LINE: " + arg);
      text->LabelLinePoint = TNumberScan(point).Pair();
      text->LabelLineAssigned = true;
    } else if (aType == mitPolyLine && StartsWithKeyword(line, "SMOOTH", arg)) {
      static_cast<TMifObjectPolylineData*>(aData)->Smooth = true;
    } else if (aType == mitRegion && StartsWithKeyword(line, "CENTER", arg)) {
      auto* region = static_cast<TMifObjectRegionData*>(aData);
      region->Center = TNumberScan(arg).Pair();
      region->CenterAssigned = true;
    } else {
      FErrorLineNo = FProps[i].LineNo;
      throw EMifMidError("Неизвестное свойство объекта \"" + line + "\"");
    }
  }
}

bool TMIFMIDParser::LoadObject(TMIFObject& anObject) {
  if (!LoadMIFObject(anObject)) return false;
  if (FImportSem) LoadMIDObject(anObject);
  return true;
}

void TMIFMIDParser::LoadMIDObject(TMIFObject& anObject) {
  anObject.Semantics.clear();
  LoadMIDObject(anObject, std::string());
}

void TMIFMIDParser::LoadMIDObject(TMIFObject& anObject, const std::string& aPrevLine) {
  if (!FMIDFile) return;
  const std::string& delimiter = FInfo->Delimiter;
  std::string text = TrimExceptDelimiter(FMIDFile->ReadString(), delimiter);
  // A row cut short by the end of the file keeps the values it has.
  const bool lastPiece = text.empty() && !aPrevLine.empty();
  if (lastPiece)
    text = aPrevLine;
  else if (text.empty())
    return;
  else if (!aPrevLine.empty())
    text = aPrevLine + "\\n" + text;

  const int quotes = CountOccurrences("\"", text);
  if (!lastPiece && quotes > 0 && text.find("\"\"\"") != std::string::npos && quotes % 2 == 1) {
    for (int k = quotes; k > 0; k -= 2) {
      const std::string run = delimiter + std::string(static_cast<size_t>(k), '"') + delimiter;
      for (size_t at = text.find(run); at != std::string::npos; at = text.find(run, at + run.size() + 1))
        text.insert(at + delimiter.size(), 1, '"');
    }
  }

  const auto takeValue = [&](std::string& aText, std::string& aValue) {
    std::string rest;
    if (!aText.empty() && aText[0] == '"') {
      ExtractQuotedValue(aText, delimiter, aValue, rest);
      aValue = UndoubleChar(DeflateString(aValue), U'"');
    } else {
      SplitPair(aText, delimiter, aValue, rest);
    }
    aText = std::move(rest);
  };

  const size_t columns = FMifColumns.size();
  size_t count = 0;
  {
    std::string left = text;
    std::string value;
    while (!left.empty() && count < columns) {
      takeValue(left, value);
      ++count;
    }
    if (!delimiter.empty() && text.size() >= delimiter.size() &&
        text.compare(text.size() - delimiter.size(), delimiter.size(), delimiter) == 0)
      ++count;
  }
  if (count < columns && !lastPiece) {
    LoadMIDObject(anObject, text);
    return;
  }
  std::string value;
  for (const std::string& column : FMifColumns) {
    takeValue(text, value);
    for (size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 1))
      value.replace(at, 2, "\r");
    anObject.Semantics.push_back(column + "=" + value);
  }
}

bool TMIFMIDParser::EofReached() const {
  return !FHasLastStr && FMIFFile->Eof();
}

int TMIFMIDParser::MIFLineNo() const {
  return FErrorLineNo >= 0 ? FErrorLineNo : FMIFFile->LineNo();
}

int TMIFMIDParser::MIDLineNo() const {
  return FMIDFile ? FMIDFile->LineNo() : 0;
}
