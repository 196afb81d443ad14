/*
 * Tests how a vector image and its figures are written to XML, read back, compared, copied and
 * linked. ImageXml and ImageFromXml write an image under a Drawing root and parse text back into a
 * fresh image. The parameterized FigureRoundTrip runs each FigureCases entry, one filled-in figure
 * per kind, through that round trip. The other tests fix the exact XML form of defaults and enum
 * values, and the skipping of figures that are not read. They also cover picture compression and
 * its inflation bound, how much of a figure or image stays read when an element fails, the
 * factories, bounds, back links, and equality and copy rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "KorvanLib/Images/KorvanData.GridFigureData.h"
#include "KorvanLib/Images/KorvanData.VectImagesData.h"
#include "Libraries/QelLib/foundation/BytesUtils.h"
#include "tests/KorvanLib/Model/MessageOf.h"

namespace {

// The image's XML text.
std::string ImageXml(const TVectImageData& anImage) {
  // Each call uses its own document, so two images that write the same content give identical
  // strings; the round-trip test compares these strings directly.
  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Drawing");
  anImage.SaveToXML(root);
  return document.XML();
}

// Reads an image from XML text.
std::unique_ptr<TVectImageData> ImageFromXml(const std::string& aText) {
  // Exceptions from parsing or from LoadFromXML pass to the caller, and the half-filled image is
  // destroyed with the unique_ptr instead of being returned.
  TXmlDocument document;
  document.LoadXML(aText);
  auto image = std::make_unique<TVectImageData>();
  image->LoadFromXML(document.DocumentElement());
  return image;
}

// Runs of one byte value compress to very little, which the picture tests use for both a small
// payload and one just over kMaxPictureSize.
TBytes RepeatedBytes(size_t aCount, uint8_t aByte) { return TBytes(aCount, aByte); }

// One parameter of FigureRoundTrip: FName becomes the test name suffix, and FMake builds a new,
// fully set figure on each call, so no run shares a figure with another.
struct TFigureCase {
  const char* FName;
  std::function<TRef<TFigureData>()> FMake;
};

// gtest calls this overload when it prints a parameter in a failure message, so the case name
// shows instead of the struct's raw bytes.
void PrintTo(const TFigureCase& aCase, std::ostream* aStream) { *aStream << aCase.FName; }

// Every table figure gets a name and FVisible false, both different from the defaults
// (DefaultRectangleForm shows an empty Name and Visible 1), so a reader that dropped either field
// would fail the equality check.
template <class T> TRef<T> Named(const char* aName) {
  TRef<T> figure = MakeRef<T>();
  figure->FName = aName;
  figure->FVisible = false;
  return figure;
}

// Coordinates such as 1.25, 0.5 and 0.125 are exact binary fractions, and pens, brushes and enums
// are set away from their defaults, so every written attribute has a value that must survive the
// trip.
const TFigureCase FigureCases[] = {
    {"Rectangle",
     [] {
       auto f = Named<TRectFigureData>("Рамка");
       f->FRect = {1.25, 2.5, 5, 6};
       f->FPen = MakePenAttrs(psDash, 0x123456, pmXor, 0.5, 1000);
       f->FBrush = MakeBrushAttrs(bsCross, 0xFF0000, 0x00FF00, 3);
       return TRef<TFigureData>(f.Get());
     }},
    {"Ellipse",
     [] {
       auto f = Named<TEllipseFigureData>("Круг");
       f->FRect = {-1, -2, 3, 4};
       f->FBrush = MakeBrushAttrs(bsClear, 0xFFFFFF, 0, 0);
       return TRef<TFigureData>(f.Get());
     }},
    {"Line",
     [] {
       auto f = Named<TLineFigureData>("Линия");
       f->FP1 = {10.5, -3};
       f->FP2 = {-7, 0.125};
       f->FPen = MakePenAttrs(psDot, 0xFF, pmCopy, 2, 500);
       return TRef<TFigureData>(f.Get());
     }},
    {"Polygon",
     [] {
       auto f = Named<TPolygonFigureData>("Участок");
       f->FPoints.Closed = false;
       for (TDPoint p : {TDPoint{0, 0}, TDPoint{1, 0.5}, TDPoint{0.25, 2}})
         f->FPoints.AddPoint(p);
       f->FPen = MakePenAttrs(psSolid, 0x00FF00, pmCopy, 0.1, 1);
       f->FBrush = MakeBrushAttrs(bsBDiagonal, 0x00FFFF, 0x0000FF, 1);
       return TRef<TFigureData>(f.Get());
     }},
    {"Text",
     [] {
       auto f = Named<TTextFigureData>("Подпись");
       f->FRect = {0, 0, 2, 1};
       f->FParseFields = false;
       SetFontName(f->FFont, "Times New Roman");
       f->FFont.Style = fsBold | fsItalic;
       f->FFont.Size = 14;
       f->FAlignment = taCenter;
       f->FOrientation = toBottomToTop;
       // An empty middle line and a line with leading and trailing spaces check that the text
       // keeps empty lines and surrounding whitespace through XML.
       f->FText = {"Первая строка", "", "  третья  "};
       // A non-zero indent forces the Indent attribute to be written, because
       // TextFigureWritesOnlyAttributesThatDifferFromTheFirstValue shows it is left out at its
       // default.
       f->FIndent = 0.003;
       return TRef<TFigureData>(f.Get());
     }},
    {"Picture",
     [] {
       auto f = Named<TPictureFigureData>("Знак");
       f->FRect = {1, 1, 2, 2};
       f->FPictureType = gtPNG;
       // The bytes include 0, 254 and 255, so the payload has to carry arbitrary binary values
       // through its text form.
       f->FPicture = {0x89, 'P', 'N', 'G', 0, 1, 2, 3, 255, 254};
       f->FHorAlign = haRight;
       f->FVerAlign = vaTop;
       f->FStretch = pcsFitToBounds;
       f->FTransparentBack = false;
       return TRef<TFigureData>(f.Get());
     }},
    {"Grid",
     [] {
       auto f = Named<TGridFigureData>("Таблица");
       // Only the rectangle is set: GridCellsHaveNoXmlForm shows that cell texts and the column
       // count do not survive XML, so only a grid otherwise at its defaults can read back equal.
       f->FRect = {0, 0, 0.1, 0.05};
       return TRef<TFigureData>(f.Get());
     }},
};

class FigureRoundTrip : public testing::TestWithParam<TFigureCase> {};

// Each figure kind read back from its XML is equal and writes the same text again.
TEST_P(FigureRoundTrip, ReadsBackEqual) {
  TVectImageData image;
  // X1 is greater than X2 on purpose. Reading normalises the margins, so the read image first
  // differs from the original and equals it only after DRectNormalize turns 0.5 and -0.5 into X1
  // -0.5 and X2 0.5.
  image.Margins = {0.5, -1, -0.5, 1};
  TRef<TFigureData> figure = GetParam().FMake();
  image.Add(figure.Get());
  // A default rectangle after the figure under test checks that a second figure follows it, and
  // that the tested figure stays at index 0.
  image.Add(MakeRef<TRectFigureData>().Get());

  const std::string text = ImageXml(image);
  std::unique_ptr<TVectImageData> back = ImageFromXml(text);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_FALSE(back->IsEqual(image));
  DRectNormalize(image.Margins);
  EXPECT_TRUE(back->IsEqual(image));
  // Equality is checked both ways because IsEqual is not symmetric between a class and its
  // descendants, as AFigureEqualsADescendantOfItsGeometry shows.
  EXPECT_TRUE(back->GetItem(0)->IsEqual(figure.Get()));
  EXPECT_TRUE(figure->IsEqual(back->GetItem(0)));
  EXPECT_EQ(ImageXml(*back), text);
  EXPECT_EQ(back->Margins.X1, -0.5); // margins are normalised
  EXPECT_EQ(back->Margins.X2, 0.5);
}

// The generator turns each FName into the test name, for example
// Kinds/FigureRoundTrip.ReadsBackEqual/Rectangle.
INSTANTIATE_TEST_SUITE_P(Kinds, FigureRoundTrip, testing::ValuesIn(FigureCases),
                         [](const testing::TestParamInfo<TFigureCase>& anInfo) { return anInfo.param.FName; });

TEST(VectImages, DefaultRectangleForm) {
  TVectImageData image;
  image.Add(MakeRef<TRectFigureData>().Get());
  TXmlDocument document;
  TXmlElement root = document.CreateDocumentElement("Drawing");
  image.SaveToXML(root);

  // Default margins come out as four zero attributes. The comparison is against a vector, so the
  // order X1, Y1, X2, Y2 is fixed too.
  EXPECT_EQ(root.Attributes(), (std::vector<std::pair<std::string, std::string>>{
                                   {"X1", "0"}, {"Y1", "0"}, {"X2", "0"}, {"Y2", "0"}}));
  ASSERT_EQ(root.ChildElements().size(), 1u);
  const TXmlElement figure = root.ChildElements()[0];
  EXPECT_EQ(figure.NodeName(), "Figure");
  // A default rectangle writes the type tag rect, an empty name, Visible 1, and a 0.01 by 0.01
  // rectangle at the origin, in exactly this attribute order.
  EXPECT_EQ(figure.Attributes(), (std::vector<std::pair<std::string, std::string>>{{"type", "rect"},
                                                                                    {"Name", ""},
                                                                                    {"Visible", "1"},
                                                                                    {"X1", "0"},
                                                                                    {"Y1", "0"},
                                                                                    {"X2", "0.01"},
                                                                                    {"Y2", "0.01"}}));
  std::vector<std::string> children;
  for (const TXmlElement& child : figure.ChildElements())
    children.push_back(child.NodeName());
  // Pen and brush are written as child elements in this order, even though both hold their default
  // values here.
  EXPECT_EQ(children, (std::vector<std::string>{"Pen", "Brush"}));
}

TEST(VectImages, TextFigureWritesOnlyAttributesThatDifferFromTheFirstValue) {
  TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
  TXmlElement element = text->ToXml();
  // Attributes at the first value of their enum, and a zero indent, are left out, but ParseFields
  // is written even at its default of 1.
  EXPECT_FALSE(element.HasAttr("Alignment"));
  EXPECT_FALSE(element.HasAttr("Orientation"));
  EXPECT_FALSE(element.HasAttr("Indent"));
  EXPECT_EQ(element.GetAttr("ParseFields"), "1");
  text->FAlignment = taRightJustify;
  // Once the alignment leaves its first value the attribute appears, spelled as the enum name
  // without its ta prefix.
  EXPECT_EQ(text->ToXml().GetAttr("Alignment"), "RightJustify");
}

TEST(VectImages, MapAndUnknownFiguresAreSkipped) {
  TVectImageData image;
  image.Add(MakeRef<TMapFigureData>().Get());
  image.Add(MakeRef<TLineFigureData>().Get());
  std::string text = ImageXml(image);
  // The map figure is written with type Map but is dropped when read.
  EXPECT_NE(text.find("type=\"Map\""), std::string::npos);
  const std::string::size_type at = text.find("</Drawing>");
  // Inserts before the closing tag one figure of an unknown type and one rect written in capitals.
  // Reading must skip the map and the unknown figure without raising, and keep the other two in
  // document order.
  text.insert(at, "<Figure type=\"raster\"/><Figure type=\"RECT\" X1=\"0\" Y1=\"0\" X2=\"1\" Y2=\"1\"/>");

  std::unique_ptr<TVectImageData> back = ImageFromXml(text);
  ASSERT_EQ(back->Count(), 2);
  EXPECT_EQ(TVectImageData::FigureType(*back->GetItem(0)), kFigureLine);
  EXPECT_EQ(TVectImageData::FigureType(*back->GetItem(1)), kFigureRect); // type texts ignore case
}

TEST(VectImages, GridCellsHaveNoXmlForm) {
  TRef<TGridFigureData> grid = MakeRef<TGridFigureData>();
  grid->FRect = {0, 0, 4, 3};
  grid->SetText(0, 1, "Ячейка");
  // Neither the cell text nor the column count of 3 is written, so the read grid has an empty cell
  // and the count of a freshly read grid, 2. It keeps its rectangle but no longer equals the
  // source.
  grid->SetColCount(3);
  TVectImageData image;
  image.Add(grid.Get());

  std::unique_ptr<TVectImageData> back = ImageFromXml(ImageXml(image));
  ASSERT_EQ(back->Count(), 1);
  auto* read = dynamic_cast<TGridFigureData*>(back->GetItem(0));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(DRectSame(read->FRect, {0, 0, 4, 3}));
  EXPECT_EQ(read->GetText(0, 1), "");
  EXPECT_EQ(read->ColCount(), 2);
  EXPECT_FALSE(read->IsEqual(grid.Get()));
}

TEST(VectImages, PictureBytesAreCompressedAndReadBack) {
  TRef<TPictureFigureData> picture = MakeRef<TPictureFigureData>();
  picture->FPictureType = gtBitmap;
  picture->FPicture = RepeatedBytes(1000, 'A');
  TXmlElement element = picture->ToXml();
  // DataSize records the raw length of 1000 bytes, Compressed marks the payload, and the repeated
  // byte shrinks the text to under 100 characters.
  EXPECT_EQ(element.GetAttr("DataSize"), "1000");
  EXPECT_EQ(element.GetAttr("Compressed"), "1");
  EXPECT_LT(element.Text().size(), 100u);

  TRef<TPictureFigureData> back = MakeRef<TPictureFigureData>();
  back->LoadFromXML(element);
  EXPECT_EQ(back->FPicture, picture->FPicture);
  EXPECT_EQ(back->FPictureType, gtBitmap);

  // Uncompressed Base64 text, with line breaks, is the picture itself; the type defaults to Bitmap.
  TXmlDocument document;
  // The Base64 text holds a newline and a space, which reading passes over. With no Compressed or
  // Type attribute the four bytes are taken as they are, and the type reads as bitmap.
  document.LoadXML("<Figure type=\"picture\" X1=\"0\" Y1=\"0\" X2=\"1\" Y2=\"1\">AQID\n BA==</Figure>");
  TRef<TPictureFigureData> plain = MakeRef<TPictureFigureData>();
  plain->LoadFromXML(document.DocumentElement());
  EXPECT_EQ(plain->FPicture, (TBytes{1, 2, 3, 4}));
  EXPECT_EQ(plain->FPictureType, gtBitmap);

  // After ResetPicture the type is gtNone, the bytes are empty, and no payload text is written.
  picture->ResetPicture();
  EXPECT_EQ(picture->FPictureType, gtNone);
  EXPECT_TRUE(picture->FPicture.empty());
  EXPECT_EQ(picture->ToXml().Text(), "");
}

// A compressed picture is what its data inflates to, whatever "DataSize" says or whether it is there.
// Data that does not inflate raises zlib's own error, data that inflates beyond the bound of a picture is
// refused; the attributes read before the data are read, the picture stays as it was.
TEST(VectImages, CompressedPicturesInflateWhateverTheirDeclaredSize) {
  TRef<TPictureFigureData> source = MakeRef<TPictureFigureData>();
  // A valid compressed payload of 100000 bytes. The name and HorAlign are set so that the failing
  // cases can show these attributes were read before the data failed.
  source->FPicture = RepeatedBytes(100000, 7);
  source->FName = "read";
  source->FHorAlign = haRight;
  const TXmlElement good = source->ToXml();
  const std::string payload = good.Text();
  TRef<TPictureFigureData> bomb = MakeRef<TPictureFigureData>();
  // One byte over kMaxPictureSize but all zeros, so its compressed text is small and only
  // inflating it shows its real size.
  bomb->FPicture = RepeatedBytes(TPictureFigureData::kMaxPictureSize + 1, 0);
  const std::string bombPayload = bomb->ToXml().Text();

  struct TCase {
    const char* FName;
    std::string FDataSize;
    std::string FText;
    const char* FMessagePart; // the whole message; nullptr: the picture reads
  } cases[] = {
      {"declared smaller", "1000", payload, nullptr},
      {"declared larger", "100001", payload, nullptr},
      {"negative size", "-5", payload, nullptr},
      {"huge size", "2000000000", payload, nullptr},
      {"missing size", "", payload, nullptr},
      {"not zlib", "4", "AQIDBA==", "incorrect header check"},
      {"cut short", "100000", payload.substr(0, payload.size() / 2 / 4 * 4), "buffer error"},
      {"beyond the bound of a picture", "1", bombPayload, "Invalid picture data: more than 67108864 bytes"},
  };
  // In "cut short" the text length is halved and rounded down to a multiple of 4, for example 300
  // to 150 to 148, so it is still valid Base64 and the failure comes from inflation, not decoding.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FName);
    TXmlDocument document;
    TXmlElement element = document.CreateDocumentElement("Figure");
    // Copies every attribute of the valid element except DataSize, which each case then sets or
    // leaves out.
    for (const auto& [name, value] : good.Attributes())
      if (name != "DataSize") element.SetAttr(name, value);
    if (!c.FDataSize.empty()) element.SetAttr("DataSize", c.FDataSize);
    element.SetText(c.FText);

    TRef<TPictureFigureData> figure = MakeRef<TPictureFigureData>();
    figure->FName = "kept";
    // The target starts with another name and a two-byte picture, so a failing read shows both
    // that the name was overwritten and that the picture was left alone.
    figure->FPicture = {9, 9};
    // MessageOf yields the exception message, or the text "<no exception>" when the call returns
    // normally.
    const std::string message = MessageOf([&] { figure->LoadFromXML(element); });
    if (!c.FMessagePart) {
      EXPECT_EQ(message, "<no exception>");
      EXPECT_EQ(figure->FPicture, source->FPicture);
      continue;
    }
    EXPECT_EQ(message, c.FMessagePart);
    EXPECT_EQ(figure->FName, "read");
    EXPECT_EQ(figure->FHorAlign, haRight);
    EXPECT_EQ(figure->FPicture, (TBytes{9, 9}));
  }
}

// A figure reads its element field by field: a bad attribute raises and what was read before it stays.
TEST(VectImages, AFigureReadsItsElementFieldByField) {
  struct TCase {
    const char* Xml;
    const char* Name;       // the name after the failure
    double RectX2;          // the rectangle's X2 after the failure
    const char* Alignment;  // the text's alignment after the failure
  };
  // First case: Y2 is missing, so the name N is already read but the rectangle keeps X2 9 although
  // X2="7" was given. The rectangle is stored only once all four coordinates are read. Second
  // case: the rectangle and Center are stored, then the unknown orientation name raises.
  const TCase cases[] = {
      {"<Figure type=\"text\" Name=\"N\" X1=\"0\" Y1=\"0\" X2=\"7\"/>", "N", 9, "LeftJustify"},
      {"<Figure type=\"text\" Name=\"N\" X1=\"0\" Y1=\"0\" X2=\"7\" Y2=\"1\" Alignment=\"Center\" "
       "Orientation=\"Upwards\"/>",
       "N", 7, "Center"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
    text->FName = "old";
    text->FRect = {0, 0, 9, 9};
    TXmlDocument document;
    document.LoadXML(c.Xml);
    EXPECT_THROW(text->LoadFromXML(document.DocumentElement()), EXmlError);
    EXPECT_EQ(text->FName, c.Name);
    EXPECT_EQ(text->FRect.X2, c.RectX2);
    EXPECT_EQ(text->FAlignment, std::string_view(c.Alignment) == "Center" ? taCenter : taLeftJustify);
  }
  TXmlDocument document;
  document.LoadXML("<Figure type=\"picture\" X1=\"0\" Y1=\"0\" X2=\"1\" Y2=\"1\" Compressed=\"1\">AQIDBA==</Figure>");
  // Compressed data that is valid Base64 but not a compressed stream raises EZDecompressionError,
  // a different exception type from the EXmlError of a bad attribute.
  EXPECT_THROW(MakeRef<TPictureFigureData>()->LoadFromXML(document.DocumentElement()), EZDecompressionError);
}

// Uncompressed picture text is decoded whatever its size: the bytes are in the document already.
TEST(VectImages, UncompressedPicturesReadWhateverTheirSize) {
  // One byte over kMaxPictureSize, written uncompressed, still loads in full. The bound checked in
  // CompressedPicturesInflateWhateverTheirDeclaredSize is on inflated data only.
  const TBytes bytes = RepeatedBytes(TPictureFigureData::kMaxPictureSize + 1, 0x5A);
  TXmlDocument document;
  TXmlElement element = document.CreateDocumentElement("Figure");
  // The default picture's attributes give the element its coordinates and the other fields, and
  // only Compressed is then forced to 0.
  for (const auto& [name, value] : MakeRef<TPictureFigureData>()->ToXml().Attributes())
    element.SetAttr(name, value);
  element.SetAttr("Compressed", "0");
  element.SetText(BytesToBase64(bytes));
  TRef<TPictureFigureData> figure = MakeRef<TPictureFigureData>();
  figure->LoadFromXML(element);
  EXPECT_EQ(figure->FPicture.size(), bytes.size());
}

// Values beyond their name tables (a binary stream holds any byte) are written with the name of the
// first value.
TEST(VectImages, ValuesBeyondTheirNamesWriteTheFirstName) {
  TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
  // Casts put each enum one or more steps past its named values. The writer then falls back to
  // each table's first name, for example LeftJustify and LeftToRight, instead of failing.
  text->FAlignment = static_cast<TAlignment>(3);
  text->FOrientation = static_cast<TTextOrientation>(4);
  TXmlElement textElement = text->ToXml();
  EXPECT_EQ(textElement.GetAttr("Alignment"), "LeftJustify");
  EXPECT_EQ(textElement.GetAttr("Orientation"), "LeftToRight");
  TRef<TPictureFigureData> picture = MakeRef<TPictureFigureData>();
  picture->FHorAlign = static_cast<THorAlign>(3);
  picture->FVerAlign = static_cast<TVerAlign>(4);
  picture->FStretch = static_cast<TPictureStretch>(5);
  picture->FPictureType = static_cast<TPictureGraphicType>(6);
  TXmlElement pictureElement = picture->ToXml();
  EXPECT_EQ(pictureElement.GetAttr("HAlign"), "Left");
  EXPECT_EQ(pictureElement.GetAttr("VAlign"), "Top");
  EXPECT_EQ(pictureElement.GetAttr("Stretch"), "None");
  EXPECT_EQ(pictureElement.GetAttr("Type"), "None");
}

TEST(VectImages, FactoriesByCodeAndTagName) {
  // Codes 1 to 7 and 100 each name one figure kind. Creating a figure by code and by tag must both
  // give a figure whose FigureType returns that code.
  const std::pair<int32_t, const char*> codes[] = {{1, "Rectangle"}, {2, "Ellipse"}, {3, "Line"},
                                                   {4, "Polygon"},   {5, "Text"},    {6, "Picture"},
                                                   {7, "Grid"},      {100, "Map"}};
  for (const auto& [code, tag] : codes) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(TVectImageData::FigureType(*TVectImageData::CreateFigure(code)), code);
    TRef<TFigureData> byTag = TVectImageData::CreateFigure(std::string_view(tag));
    ASSERT_TRUE(byTag);
    EXPECT_EQ(TVectImageData::FigureType(*byTag), code);
  }
  // An unknown code raises with the code in angle brackets, while an unknown tag returns a null
  // reference. Tag lookup is case sensitive, unlike the XML type attribute, which accepted RECT
  // above.
  EXPECT_EQ(MessageOf([] { TVectImageData::CreateFigure(8); }), "Unknown figure type <8>");
  EXPECT_FALSE(TVectImageData::CreateFigure(std::string_view("rectangle")));
}

TEST(VectImages, BoundsLeaveOutEmptyRectangles) {
  TVectImageData image;
  EXPECT_TRUE(DRectEquals(image.GetBounds(), {0, 0, 0, 0}));
  TRef<TFigureData> a = MakeRef<TRectFigureData>();
  TRef<TFigureData> b = MakeRef<TLineFigureData>();
  TRef<TFigureData> c = MakeRef<TTextFigureData>();
  image.Add(a.Get());
  // The lone figure's rectangle is empty, so it adds nothing and the empty image's zero rectangle
  // is returned.
  EXPECT_TRUE(DRectEquals(image.GetBounds(), {0, 0, 0, 0})); // only an empty rectangle
  image.Add(b.Get());
  image.Add(c.Get());
  // The bounds are set after Add, so GetBounds reads each figure's current FBounds. The union is
  // X1 min(1,-1)=-1, Y1 min(2,3)=2, X2 max(3,2)=3 and Y2 max(4,10)=10; if a's empty rectangle were
  // included, Y1 would be 0.
  b->FBounds = {1, 2, 3, 4};
  c->FBounds = {-1, 3, 2, 10};
  const TDRect bounds = image.GetBounds();
  EXPECT_EQ(bounds.X1, -1);
  EXPECT_EQ(bounds.Y1, 2);
  EXPECT_EQ(bounds.X2, 3);
  EXPECT_EQ(bounds.Y2, 10);
}

TEST(VectImages, BackLinkIsKeptByTheImageOnly) {
  TVectImageData image;
  TRef<TFigureData> first = MakeRef<TRectFigureData>();
  TRef<TFigureData> second = MakeRef<TLineFigureData>();
  image.Add(first.Get());
  // Insert at 0 puts second before first, which is now at index 1.
  image.Insert(0, second.Get());
  EXPECT_EQ(first->VectImage(), &image);
  EXPECT_EQ(second->VectImage(), &image);

  TRef<TFigureData> loose = MakeRef<TRectFigureData>();
  // Assign and Clone copy the figure's content but not its link to an image.
  loose->Assign(first.Get());
  EXPECT_EQ(loose->VectImage(), nullptr);
  EXPECT_EQ(first->Clone()->VectImage(), nullptr);

  TVectImageData copy;
  copy.Assign(image);
  // Assign copies the figures: the copy of first links to copy and is a different object from
  // first.
  EXPECT_EQ(copy.GetItem(1)->VectImage(), &copy);
  EXPECT_NE(copy.GetItem(1), first.Get());

  // Removing by pointer and deleting by index both clear the back link. Afterwards the test's TRef
  // holds first's only reference, so the image released its own.
  image.Remove(first.Get());
  EXPECT_EQ(first->VectImage(), nullptr);
  image.Delete(0);
  EXPECT_EQ(second->VectImage(), nullptr);
  EXPECT_EQ(first->RefCount(), 1);
}

// A figure compared with a descendant of its class compares the levels it has: a rectangle equals an
// ellipse (or a text, a picture) of its geometry, while the descendant does not equal the rectangle.
TEST(VectImages, AFigureEqualsADescendantOfItsGeometry) {
  TRef<TRectFigureData> rect = MakeRef<TRectFigureData>();
  TRef<TEllipseFigureData> ellipse = MakeRef<TEllipseFigureData>();
  TRef<TTextFigureData> text = MakeRef<TTextFigureData>();
  TRef<TPictureFigureData> picture = MakeRef<TPictureFigureData>();
  for (TRectFigureData* figure : std::initializer_list<TRectFigureData*>{rect.Get(), ellipse.Get(), text.Get(),
                                                                         picture.Get()}) {
    figure->FRect = {1, 2, 3, 4};
    figure->FPen = MakePenAttrs(psDash, 0x112233, pmCopy, 1, 1);
  }
  for (TFigureData* other : std::initializer_list<TFigureData*>{ellipse.Get(), text.Get(), picture.Get()}) {
    EXPECT_TRUE(rect->IsEqual(other)) << other->FigureType();
    EXPECT_FALSE(other->IsEqual(rect.Get())) << other->FigureType();
  }
  // Ellipse and text are siblings, not descendants of each other, so neither equals the other.
  EXPECT_FALSE(ellipse->IsEqual(text.Get()));
  EXPECT_FALSE(text->IsEqual(ellipse.Get()));
  // Changing a field of the shared rectangle level is enough to break the rectangle's equality
  // with the ellipse.
  ellipse->FRect.X2 = 5;
  EXPECT_FALSE(rect->IsEqual(ellipse.Get()));
  // A line is not a rectangle descendant, and a null figure compares unequal instead of raising.
  EXPECT_FALSE(rect->IsEqual(MakeRef<TLineFigureData>().Get()));
  EXPECT_FALSE(rect->IsEqual(nullptr));

  // Assign copies the levels the two share.
  text->FRect = {1, 2, 3, 4};
  text->FName = "Текст";
  // Assigning from a descendant copies the rectangle level and the name from the base level.
  rect->Assign(text.Get());
  EXPECT_TRUE(DRectEquals(rect->FRect, {1, 2, 3, 4}));
  EXPECT_EQ(rect->FName, "Текст");
}

TEST(VectImages, CopiesShareNothing) {
  TRef<TPolygonFigureData> polygon = MakeRef<TPolygonFigureData>();
  polygon->FPoints.AddPoint({1, 1});
  // The clone gets its own point list, so a vertex added to the source afterwards leaves the clone
  // at one point.
  TRef<TFigureData> copy = polygon->Clone();
  polygon->FPoints.AddPoint({2, 2});
  EXPECT_EQ(static_cast<TPolygonFigureData*>(copy.Get())->FPoints.Count(), 1);

  TVectImageData image;
  image.Add(polygon.Get());
  image.Margins = {0, 0, 1, 1};
  std::unique_ptr<TVectImageData> clone = image.Clone();
  EXPECT_TRUE(clone->IsEqual(image));
  // A difference of 1e-13 is within IsEqual's tolerance for margins, while a difference of 1 is
  // not.
  clone->Margins.X2 = 1 + 1e-13;
  EXPECT_TRUE(clone->IsEqual(image));
  clone->Margins.X2 = 2;
  EXPECT_FALSE(clone->IsEqual(image));

  // Assigning an image or a figure to itself keeps it.
  image.Assign(image);
  ASSERT_EQ(image.Count(), 1);
  EXPECT_EQ(image.GetItem(0), polygon.Get());
  polygon->Assign(polygon.Get());
  EXPECT_EQ(polygon->FPoints.Count(), 2);
}

// Missing margins leave the image as it was; a bad figure raises after the image was emptied, and the
// figures read before it stay.
TEST(VectImages, BadElementKeepsTheFiguresReadBeforeIt) {
  struct TCase {
    const char* Text;
    int Count;
    double MarginX2;
  };
  // Case one lacks Y2 on the Drawing, so the image is untouched. In the other cases the margins
  // are read, the image is emptied, and figures are read in order until one fails: a line without
  // Y2 leaves the rect, while an unknown alignment name or a vertex without Y leaves nothing.
  const TCase cases[] = {
      {"<Drawing X1=\"0\" Y1=\"0\" X2=\"1\"/>", 1, 5},
      {"<Drawing X1=\"0\" Y1=\"0\" X2=\"1\" Y2=\"1\"><Figure type=\"rect\" X1=\"0\" Y1=\"0\" X2=\"1\" "
       "Y2=\"1\"/><Figure type=\"line\" X1=\"0\" Y1=\"0\" X2=\"1\"/></Drawing>",
       1, 1},
      {"<Drawing X1=\"0\" Y1=\"0\" X2=\"2\" Y2=\"1\"><Figure type=\"text\" X1=\"0\" Y1=\"0\" X2=\"1\" "
       "Y2=\"1\" Alignment=\"Justify\"/></Drawing>",
       0, 2},
      {"<Drawing X1=\"0\" Y1=\"0\" X2=\"3\" Y2=\"1\"><Figure type=\"polygon\"><Vertex X=\"1\"/></Figure>"
       "</Drawing>",
       0, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TVectImageData image;
    image.Margins = {0, 0, 5, 5};
    TRef<TFigureData> kept = MakeRef<TEllipseFigureData>();
    image.Add(kept.Get());
    TXmlDocument document;
    document.LoadXML(c.Text);
    EXPECT_THROW(image.LoadFromXML(document.DocumentElement()), EXmlError);
    ASSERT_EQ(image.Count(), c.Count);
    EXPECT_EQ(image.Margins.X2, c.MarginX2);
    if (c.MarginX2 == 5) {
      EXPECT_EQ(image.GetItem(0), kept.Get());
    } else {
      // Once the image was emptied, the ellipse that was in it lost its back link.
      EXPECT_EQ(kept->VectImage(), nullptr);
      if (c.Count == 1) EXPECT_NE(dynamic_cast<TRectFigureData*>(image.GetItem(0)), nullptr);
    }
  }
}

} // namespace
