/*
 * Builds a whole passport extract as one in-memory XML string, then writes it to disk in a single
 * call. TPassportShape supplies the counts: rights, entry plots and parts. It also derives how
 * many holders and map objects a passport of that shape yields, which an importer's output can be
 * checked against. Write builds a generator, which emits the fixed header and plot, then each
 * part, entry plot and right in index order, then two plot-wide encumbrances and the
 * certification. A running holder counter carried across rights makes every holder index unique in
 * the file.
 */
#pragma once
// Writes a passport extract about a land plot of a chosen size for the benchmarks: one large shared
// agricultural plot without a contour of its own, made of entry plots that each have a contour, with
// parts that each have a contour and an encumbrance, many rights of one to three holders and a document
// each, and two encumbrances of the whole plot.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/rtl/SysUtils.h"

struct TPassportShape {
  int FRights = 3000;
  int FEntryParcels = 350;
  int FParts = 7;

  // Holders of right aRight (0-based): one, two and three in turn.
  static int HoldersOf(int aRight) { return aRight % 3 + 1; }
  // Sums the one-two-three cycle over all rights. The defaults give 1000 × (1 + 2 + 3) = 6000
  // holders, the same number Right draws from FHolders.
  int Holders() const {
    int holders = 0;
    for (int r = 0; r < FRights; ++r)
      holders += HoldersOf(r);
    return holders;
  }
  // The map objects the import makes of it: one per part and one per entry plot.
  int Objects() const { return FParts + FEntryParcels; }
};

class TPassportGenerator {
public:
  static constexpr const char* kPlotNumber = "63:17:0000000:512";

  // Writes the passport to aPath and returns its size in bytes; raises when the file cannot be written.
  static int64_t Write(const std::string& aPath, const TPassportShape& aShape) {
    TPassportGenerator generator(aShape);
    generator.WriteAll();
    std::FILE* file = std::fopen(aPath.c_str(), "wb");
    // Nothing reaches the disk until the whole text has been built, so a failure here leaves no
    // partial file behind.
    if (!file) throw Exception("Cannot write " + aPath);
    const bool written =
        std::fwrite(generator.FText.data(), 1, generator.FText.size(), file) == generator.FText.size();
    // fclose runs even when the write came up short, and either failure raises.
    if (std::fclose(file) != 0 || !written) throw Exception("Write failed");
    return static_cast<int64_t>(generator.FText.size());
  }

private:
  // Only Write constructs a generator, so each one is used for exactly one passport.
  explicit TPassportGenerator(const TPassportShape& aShape) : FShape(aShape) {}

  void Put(const std::string& aText) { FText += aText; }
  static std::string N(int64_t aValue) { return std::to_string(aValue); }
  // A date in the years 2004 to 2015 that varies with aSeed.
  static std::string Date(int aSeed) {
    char text[16];
    // Month is 1 + seed % 12 and day is 1 + seed % 28, so every day exists. Seed 30 gives month 7,
    // day 3.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2004 + aSeed % 12, 1 + aSeed % 12, 1 + aSeed % 28);
    return text;
  }

  void WriteAll() {
    Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<?xml-stylesheet type=\"text/xsl\" "
        "href=\"https://portal.talmir.ru/xsl/EGRP/Reestr_Extract_Gkn/ZU/07/"
        "Common.xsl\"?>\n"
        "<KPZU xmlns:Sp6=\"urn://x-artefacts-talmir-ru/commons/complex-types/entity-spatial/2.0.1\" "
        "xmlns:adrOut6=\"urn://x-artefacts-talmir-ru/commons/complex-types/address-output/4.0.1\" "
        "xmlns:Ce6=\"urn://x-artefacts-talmir-ru/commons/complex-types/certification-doc/1.0\">\n");
    // The plot itself gets no EntitySpatial. Contours appear only inside parts and entry plots.
    Put(std::string("<Parcel CadastralNumber=\"") + kPlotNumber +
        "\" State=\"06\" DateCreated=\"2006-05-12\">\n"
        "<CadastralBlock>63:17:0000000</CadastralBlock>\n<Name>02</Name>\n<Category>003001000000</Category>\n"
        "<Area><Area>18450000</Area><Unit>055</Unit><Inaccuracy>37580</Inaccuracy></Area>\n"
        "<Location><inBounds>1</inBounds><Address><adrOut6:OKATO>36242000000</adrOut6:OKATO>"
        "<adrOut6:Region>63</adrOut6:Region><adrOut6:District Type=\"р-н\" Name=\"Заречный\"/>"
        "<adrOut6:Locality Type=\"с\" Name=\"Ольховка\"/><adrOut6:Note>обл. Талмирская, р-н Заречный, "
        "в границах колхоза «Ольховский»</adrOut6:Note></Address></Location>\n"
        "<Utilization Utilization=\"141001000000\" ByDoc=\"для сельскохозяйственного производства\"/>\n");
    // The sections are written in a fixed order: parts, entry plots, rights, plot encumbrances.
    Put("<SubParcels>\n");
    for (int p = 0; p < FShape.FParts; ++p)
      Part(p);
    Put("</SubParcels>\n<CompositionEZ>\n");
    for (int e = 0; e < FShape.FEntryParcels; ++e)
      EntryParcel(e);
    Put("</CompositionEZ>\n<Rights>\n");
    for (int r = 0; r < FShape.FRights; ++r)
      Right(r);
    Put("</Rights>\n<Encumbrances>\n");
    Encumbrance("Аренда", "022006000000", "ООО «Ольховские нивы»", 1);
    Encumbrance("Ипотека", "022002000000", "АО «Талмирский земельный банк»", 2);
    Put("</Encumbrances>\n</Parcel>\n"
        "<CertificationDoc><Ce6:Organization>Филиал Талмира по Талмирской области</Ce6:Organization>"
        "<Ce6:Number>63/301/16-218456</Ce6:Number><Ce6:Date>2016-04-11</Ce6:Date>"
        "<Ce6:Official><Ce6:FamilyName>Кожевникова</Ce6:FamilyName><Ce6:FirstName>Алла</Ce6:FirstName>"
        "</Ce6:Official></CertificationDoc>\n</KPZU>\n");
  }

  // A ring of aCount vertices around (aX, aY), the first repeated at the end.
  void Ring(double aX, double aY, double aSize, int aCount) {
    Put("<EntitySpatial><Sp6:SpatialElement>");
    // Runs aCount + 1 times; the last pass has i = 0 and repeats the first point, closing the
    // ring. Corner offsets alternate on x with i % 2 and on y with i / 2 % 2. Each vertex also
    // drifts by i × 0.5 in x and i × 0.25 in y; for i = 3 this gives (aX + aSize + 1.5, aY + aSize
    // + 0.75).
    for (int v = 0; v <= aCount; ++v) {
      const int i = v % aCount;
      char text[256];
      std::snprintf(text, sizeof text,
                    "<Sp6:SpelementUnit TypeUnit=\"Точка\" SuNmb=\"%d\"><Sp6:Ordinate X=\"%.2f\" Y=\"%.2f\" "
                    "OrdNmb=\"%d\"/></Sp6:SpelementUnit>",
                    i + 1, aX + (i % 2 ? aSize : 0) + i * 0.5, aY + (i / 2 % 2 ? aSize : 0) + i * 0.25,
                    i + 1);
      Put(text);
    }
    Put("</Sp6:SpatialElement></EntitySpatial>\n");
  }

  void Part(int aPart) {
    Put("<SubParcel NumberRecord=\"" + N(aPart + 1) +
        "\" State=\"01\">"
        "<Area><Area>" +
        N(1500 + aPart * 250) +
        "</Area><Unit>055</Unit></Area>"
        "<Encumbrance><Name>Охранная зона линии электропередачи</Name><Type>022001000000</Type>"
        "<AccountNumber>63.17.2." +
        N(40 + aPart) +
        "</AccountNumber>"
        "<OwnersRestrictionInFavorem><OwnerRestrictionInFavorem><Organization><Name>ОАО «Талмирские "
        "сети»</Name>"
        "</Organization></OwnerRestrictionInFavorem></OwnersRestrictionInFavorem>"
        "<Document><CodeDocument>558203000000</CodeDocument><Name>Постановление</Name><Number>" +
        N(118 + aPart) + "</Number><Date>" + Date(aPart) + "</Date></Document></Encumbrance>\n");
    // Parts sit 300 apart along x. With size 40 and at most 3.5 of drift, neighbouring rings never
    // meet.
    Ring(452000.0 + aPart * 300, 1324000.0, 40, 8);
    Put("</SubParcel>\n");
  }

  void EntryParcel(int anEntry) {
    // Fifty entries share a block number, and the plot number rises with the entry index. Entry
    // 120 is block 401003, number 132.
    Put("<EntryParcel CadastralNumber=\"63:17:" + N(401001 + anEntry / 50) + ":" + N(12 + anEntry) +
        "\" State=\"06\"><Area><Area>" + N(20000 + anEntry * 37) + "</Area><Unit>055</Unit></Area>\n");
    // Entries tile a grid 25 wide at 400 spacing, so entry 60 sits at (454000, 1320800). Size 350
    // plus at most 5.5 of drift stays inside each cell.
    Ring(450000.0 + (anEntry % 25) * 400, 1320000.0 + (anEntry / 25) * 400, 350, 12);
    Put("</EntryParcel>\n");
  }

  void Holder(int aHolder) {
    static const char* const kFamily[] = {"Ковалёв", "Прохоров", "Зуев", "Лапин", "Мухин", "Ершов", "Гусев"};
    static const char* const kFirst[] = {"Пётр", "Егор", "Степан", "Фёдор", "Илья", "Роман", "Глеб"};
    static const char* const kPatronymic[] = {"Ильич", "Семёнович", "Андреевич", "Павлович", "Олегович"};
    Put("<Owner>");
    // The organisation test comes first, so an index matching both moduli becomes an organisation.
    // Persons pick family, first name and patronymic from the index. Holder 100 takes family entry
    // 2, first-name entry 0 and patronymic entry 2.
    if (aHolder % 40 == 39)
      Put("<Organization><Name>СПК «Ольховский-" + N(aHolder % 7) + "»</Name></Organization>");
    else if (aHolder % 97 == 96)
      Put("<Governance><Name>Администрация сельского поселения Ольховка</Name></Governance>");
    else
      Put(std::string("<Person><FamilyName>") + kFamily[aHolder % 7] + "</FamilyName><FirstName>" +
          kFirst[aHolder / 7 % 7] + "</FirstName><Patronymic>" + kPatronymic[aHolder / 49 % 5] +
          "</Patronymic></Person>");
    Put("</Owner>");
  }

  void Right(int aRight) {
    Put("<Right><Name>Общая долевая собственность</Name><Type>001002000000</Type><Owners>");
    // FHolders keeps counting across rights, so holder indexes run 0 to Holders() - 1 with no
    // repeats.
    for (int h = 0; h < TPassportShape::HoldersOf(aRight); ++h)
      Holder(FHolders++);
    // Every share has the right count as its denominator. The numerator cycles 1 to 4, so right 6
    // holds 3 out of FRights.
    Put("</Owners><Share Numerator=\"" + N(1 + aRight % 4) + "\" Denominator=\"" + N(FShape.FRights) +
        "\"/><ShareText>" + N(1 + aRight % 4) + "/" + N(FShape.FRights) + " доли в праве, " +
        N(52 + aRight % 9) +
        " баллогектаров</ShareText>"
        "<Registration><RegNumber>63-63-17/" +
        N(10 + aRight % 90) + "/" + N(2004 + aRight % 12) + "-" + N(100 + aRight) + "</RegNumber><RegDate>" +
        Date(aRight) +
        "</RegDate></Registration>"
        "<Documents><Document><CodeDocument>558401010000</CodeDocument>"
        "<Name>Свидетельство о праве на наследство по закону</Name><Series>63 АА</Series><Number>" +
        N(700000 + aRight) + "</Number><Date>" + Date(aRight + 5) +
        "</Date>"
        "<IssueOrgan>Нотариус Заречного района Талмирской области</IssueOrgan></Document></Documents>"
        "</Right>\n");
  }

  // aNumber is used both as the registration suffix and as the document number, so the two calls
  // differ only in those numbers and their texts.
  void Encumbrance(const char* aName, const char* aType, const char* aBeneficiary, int aNumber) {
    Put(std::string("<Encumbrance><Name>") + aName + "</Name><Type>" + aType +
        "</Type><OwnersRestrictionInFavorem><OwnerRestrictionInFavorem><Organization><Name>" + aBeneficiary +
        "</Name></Organization></OwnerRestrictionInFavorem></OwnersRestrictionInFavorem>"
        "<Duration><Started>2010-01-01</Started><Term>15 лет</Term></Duration>"
        "<Registration><RegNumber>63-63-17/001/2010-" +
        N(aNumber) +
        "</RegNumber><RegDate>2010-01-20</RegDate>"
        "</Registration><Document><CodeDocument>558101010000</CodeDocument><Name>Договор</Name><Number>" +
        N(aNumber) + "</Number><Date>2009-12-15</Date></Document></Encumbrance>\n");
  }

  TPassportShape FShape;
  std::string FText;
  // Rises by one for each holder written, across all rights of the passport.
  int FHolders = 0;
};
