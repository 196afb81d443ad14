#pragma once
// Writes a plan of a territory of a chosen size for the benchmarks: version 10 or the unified-register
// form, blocks of parcels whose rings have a chosen number of vertices, a hole in every tenth parcel, a
// circle in every twenty-fifth (read as two arcs), comma decimals in every other parcel, and a block
// contour, survey points and a zone per block; on request buildings after each block's parcels, and the
// block's own parts before its item sections.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/rtl/SysUtils.h"

struct TPlanShape {
  bool FUnified = false; // the unified-register form instead of version 10
  int FBlocks = 4;
  int64_t FParcels = 1000;
  int FVertices = 40; // per outer ring, the closing repeat not counted; 0: parcels without coordinates (version 10 only)
  int FBuildings = 0;           // per block, in a realty section after its parcels (version 10 only)
  bool FOwnPartsFirst = false;  // survey points, contour and zone before the item sections (version 10 only)
  int64_t FWrittenParcels = -1; // only the plan's first parcels are written, this many (all when negative)
};

class TPlanGenerator {
public:
  // Writes the plan to aPath and returns its size in bytes; raises when the file cannot be written.
  static int64_t Write(const std::string& aPath, const TPlanShape& aShape) {
    TPlanGenerator generator(aPath, aShape);
    generator.WriteAll();
    return generator.FBytes;
  }

private:
  TPlanGenerator(const std::string& aPath, const TPlanShape& aShape) : FShape(aShape) {
    FFile = std::fopen(aPath.c_str(), "wb");
    if (!FFile) throw Exception("Cannot write " + aPath);
    FBuffer.reserve(1 << 20);
  }
  ~TPlanGenerator() {
    if (FFile) std::fclose(FFile);
  }

  void Put(std::string_view aText) {
    FBuffer.append(aText);
    if (FBuffer.size() > (1 << 20) - 4096) Flush();
  }
  void Flush() {
    if (std::fwrite(FBuffer.data(), 1, FBuffer.size(), FFile) != FBuffer.size()) throw Exception("Write failed");
    FBytes += static_cast<int64_t>(FBuffer.size());
    FBuffer.clear();
  }
  // A coordinate with two decimals, with ',' as separator when asked.
  void Number(double aValue, bool aComma) {
    char text[32];
    int length = std::snprintf(text, sizeof text, "%.2f", aValue);
    if (aComma)
      for (int i = 0; i < length; ++i)
        if (text[i] == '.') text[i] = ',';
    Put(std::string_view(text, length));
  }

  void WriteAll() {
    if (FShape.FUnified)
      Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<extract_cadastral_plan_territory>\n<cadastral_blocks>\n");
    else
      Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<?xml-stylesheet type=\"text/xsl\" href=\"https://portal.talmir.ru/xsl/GKN/KPT/10/common.xsl\"?>\n"
          "<KPT xmlns=\"urn://x-artefacts-talmir-ru/outputs/kpt/10.0.1\" "
          "xmlns:ns3=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\" "
          "xmlns:adrOut4=\"urn://x-artefacts-talmir-ru/commons/complex-types/address-output/4.0.1\">\n"
          "<CadastralBlocks>\n");
    int64_t parcel = 0;
    for (int b = 0; b < FShape.FBlocks; ++b) {
      const int64_t end = FShape.FParcels * (b + 1) / FShape.FBlocks;
      const std::string number = "77:01:" + std::to_string(1000000 + b);
      if (FShape.FUnified) {
        Put("<cadastral_block>\n<cadastral_number>" + number + "</cadastral_number>\n"
            "<area_quarter><area>125.5</area><unit>Га</unit></area_quarter>\n<record_data><base_data><land_records>\n");
        for (; parcel < end; ++parcel) UnifiedParcel(number, parcel);
        Put("</land_records></base_data></record_data>\n<spatial_data><entity_spatial><spatials_elements>");
        UnifiedRing(0, 0, 5000, 16, false);
        Put("</spatials_elements></entity_spatial></spatial_data>\n</cadastral_block>\n");
      } else {
        Put("<CadastralBlock CadastralNumber=\"" + number +
            "\">\n<Area><Total>125.5</Total><Unit>059</Unit></Area>\n");
        if (FShape.FOwnPartsFirst) KptOwnParts(b);
        Put("<Parcels>\n");
        for (; parcel < end; ++parcel)
          if (FShape.FWrittenParcels < 0 || parcel < FShape.FWrittenParcels) KptParcel(number, parcel);
        Put("</Parcels>\n");
        if (FShape.FBuildings > 0) {
          Put("<ObjectsRealty>\n");
          for (int i = 0; i < FShape.FBuildings; ++i)
            KptBuilding(number, i);
          Put("</ObjectsRealty>\n");
        }
        if (!FShape.FOwnPartsFirst) KptOwnParts(b);
        Put("<CoordSystems><ns3:CoordSystem Name=\"МСК-77\" CsId=\"ID0\"/></CoordSystems>\n"
            "</CadastralBlock>\n");
      }
    }
    Put(FShape.FUnified ? "</cadastral_blocks>\n</extract_cadastral_plan_territory>\n"
                        : "</CadastralBlocks>\n</KPT>\n");
    Flush();
  }

  // Vertex aIndex of a ring of aCount vertices around (aX, aY); holes run the other way.
  static void RingPoint(int aIndex, int aCount, bool aHole, double aX, double aY, double aRadius, double& aPX,
                        double& aPY) {
    const double angle = (aHole ? -1 : 1) * 6.283185307179586 * (aIndex % aCount) / aCount;
    aPX = aX + aRadius * std::cos(angle);
    aPY = aY + aRadius * std::sin(angle);
  }

  // A ring of aCount vertices around (aX, aY), the first repeated at the end.
  void KptRing(double aX, double aY, double aRadius, int aCount, bool aComma, bool aHole) {
    Put("<ns3:SpatialElement>");
    for (int v = 0; v <= aCount; ++v) {
      double x, y;
      RingPoint(v, aCount, aHole, aX, aY, aRadius, x, y);
      Put("<ns3:SpelementUnit TypeUnit=\"Точка\" SuNmb=\"");
      Put(std::to_string(v % aCount + 1));
      Put("\"><ns3:Ordinate X=\"");
      Number(x, aComma);
      Put("\" Y=\"");
      Number(y, aComma);
      Put("\" OrdNmb=\"");
      Put(std::to_string(v % aCount + 1));
      Put("\" DeltaGeopoint=\"0.1\"/></ns3:SpelementUnit>\n");
    }
    Put("</ns3:SpatialElement>\n");
  }

  // A block's survey point, contour and zone.
  void KptOwnParts(int aBlock) {
    Put("<OMSPoints><OMSPoint><PNmb>1</PNmb><PName>Пункт</PName><PKlass>ОМС</PKlass>"
        "<OrdX>100.5</OrdX><OrdY>200.5</OrdY></OMSPoint></OMSPoints>\n<SpatialData><EntitySpatial>");
    KptRing(0, 0, 5000, 16, false, false);
    Put("</EntitySpatial></SpatialData>\n<Zones><Zone><Description>Зона</Description><AccountNumber>77.1." +
        std::to_string(aBlock) + "</AccountNumber><EntitySpatial>");
    KptRing(0, 0, 100, 8, false, false);
    Put("</EntitySpatial></Zone></Zones>\n");
  }

  void KptBuilding(const std::string& aBlock, int anIndex) {
    Put("<ObjectRealty><Building CadastralNumber=\"" + aBlock + ":9" + std::to_string(anIndex + 1) +
        "\"><ObjectType>002001002000</ObjectType><Area>120.5</Area><EntitySpatial>\n");
    KptRing(1000.0 + anIndex * 30, 1000, 10, 4, false, false);
    Put("</EntitySpatial></Building></ObjectRealty>\n");
  }

  void UnifiedRing(double aX, double aY, double aRadius, int aCount, bool aHole) {
    Put("<spatial_element><ordinates>");
    for (int v = 0; v <= aCount; ++v) {
      double x, y;
      RingPoint(v, aCount, aHole, aX, aY, aRadius, x, y);
      Put("<ordinate><x>");
      Number(x, false);
      Put("</x><y>");
      Number(y, false);
      Put("</y><ord_nmb>");
      Put(std::to_string(v % aCount + 1));
      Put("</ord_nmb><delta_geopoint>0.1</delta_geopoint></ordinate>\n");
    }
    Put("</ordinates></spatial_element>\n");
  }

  void Centre(int64_t aParcel, double& aX, double& aY) {
    aX = 400000.0 + static_cast<double>(aParcel % 1000) * 60;
    aY = 1200000.0 + static_cast<double>(aParcel / 1000) * 60;
  }

  void KptParcel(const std::string& aBlock, int64_t aParcel) {
    const std::string number = aBlock + ":" + std::to_string(aParcel + 1);
    const bool comma = aParcel % 2 == 1;
    double x, y;
    Centre(aParcel, x, y);
    Put("<Parcel CadastralNumber=\"" + number + "\" State=\"06\" DateCreated=\"2012-03-01\">"
        "<Name>01</Name><Category>003002000000</Category>"
        "<Area><Area>1200</Area><Unit>055</Unit><Inaccuracy>12</Inaccuracy></Area>"
        "<Location><inBounds>1</inBounds><Address><adrOut4:OKATO>45286555000</adrOut4:OKATO>"
        "<adrOut4:Region>77</adrOut4:Region><adrOut4:City Type=\"г\" Name=\"Велигорск\"/>"
        "<adrOut4:Street Type=\"ул\" Name=\"Ольховая\"/><adrOut4:Note>г. Велигорск, ул. Ольховая, д. " +
        std::to_string(aParcel + 1) + "</adrOut4:Note></Address></Location>"
        "<Utilization Utilization=\"141001000000\" ByDoc=\"для ИЖС\"/>"
        "<CadastralCost Value=\"1250000.5\" Unit=\"383\"/>\n");
    // A parcel whose boundary is not surveyed carries no spatial element.
    if (FShape.FVertices == 0) {
      Put("</Parcel>\n");
      return;
    }
    Put("<EntitySpatial EntSys=\"ID0\">\n");
    KptRing(x, y, 20, FShape.FVertices, comma, false);
    if (aParcel % 10 == 9) KptRing(x, y, 5, 10, comma, true);
    if (aParcel % 25 == 24) {
      Put("<ns3:SpatialElement><ns3:SpelementUnit TypeUnit=\"Окружность\"><ns3:Ordinate X=\"");
      Number(x + 10, comma);
      Put("\" Y=\"");
      Number(y + 10, comma);
      Put("\"/><ns3:R>1.5</ns3:R></ns3:SpelementUnit></ns3:SpatialElement>\n");
    }
    Put("</EntitySpatial></Parcel>\n");
  }

  void UnifiedParcel(const std::string& aBlock, int64_t aParcel) {
    double x, y;
    Centre(aParcel, x, y);
    Put("<land_record><object><common_data><type><code>002001001000</code></type><cad_number>" + aBlock + ":" +
        std::to_string(aParcel + 1) +
        "</cad_number></common_data><subtype><code>01</code></subtype></object>"
        "<params><category><type><code>003002000000</code></type></category><area><value>1200</value></area>"
        "<permitted_use><permitted_use_established><by_document>для ИЖС</by_document>"
        "</permitted_use_established></permitted_use></params><address_location><address><address_fias>"
        "<level_settlement><region><code>77</code></region></level_settlement></address_fias>"
        "<readable_address>г. Велигорск</readable_address></address></address_location>"
        "<cost><value>1250000.5</value></cost><contours_location><contours><contour><number_pp>1</number_pp>"
        "<entity_spatial><spatials_elements>\n");
    UnifiedRing(x, y, 20, FShape.FVertices, false);
    if (aParcel % 10 == 9) UnifiedRing(x, y, 5, 10, true);
    Put("</spatials_elements></entity_spatial></contour></contours></contours_location></land_record>\n");
  }

  TPlanShape FShape;
  std::FILE* FFile = nullptr;
  std::string FBuffer;
  int64_t FBytes = 0;
};
