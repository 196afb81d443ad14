/*
 * Checks how contour parts and whole contours are written to XML and read back. PartXml saves one
 * part into a wrapper document and cuts out just that element's text, so tests can compare the
 * exact attribute layout. Other tests round-trip a contour through saved bytes and check that
 * loading replaces earlier content. They also check that loading fills defaults and throws on
 * missing or malformed attributes.
 */
#include "Libraries/QelLib/geometry/Contours.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/xml/XmlDocument.h"

namespace {

// The element is appended under root "r", and the text from "<ContourPart" up to "</r>" is taken
// with trailing newlines and spaces stripped. The result keeps the indentation the document gives
// the part's children.
std::string PartXml(const TContourPart& aPart) {
  TXmlElement element = TXmlElement::CreateElement("ContourPart");
  aPart.SaveToXML(element);
  TXmlDocument doc;
  TXmlElement root = doc.CreateDocumentElement("r");
  root.AppendChild(element);
  std::string xml = doc.XML();
  size_t start = xml.find("<ContourPart");
  size_t end = xml.rfind("</r>");
  std::string text = xml.substr(start, end - start);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(ContoursXmlTest, PartForm) {
  TRef<TContourPart> part = MakeRef<TContourPart>();
  EXPECT_EQ(PartXml(*part), "<ContourPart/>");
  part->AddVertex(0, 0, 0);
  part->AddVertex(2.5, -0.1, 1);
  part->AddVertex(1e-3, 6378137, 1e-11);
  part->SetClosed(true);
  // Closed is written only when set and Convexity only when nonzero, while a convexity of 1e-11
  // produces no Convexity attribute at all.
  EXPECT_EQ(PartXml(*part),
            "<ContourPart Closed=\"1\">\n"
            "    <Vertex X=\"0\" Y=\"0\"/>\n"
            "    <Vertex X=\"2.5\" Y=\"-0.1\" Convexity=\"1\"/>\n"
            "    <Vertex X=\"0.001\" Y=\"6378137\"/>\n"
            "  </ContourPart>");
}

TEST(ContoursXmlTest, ContourRoundTripThroughSavedText) {
  TRef<TContour> contour = MakeRef<TContour>();
  TContourPart* ring = contour->Add();
  ring->AddVertex(450123.17, 2200456.91, 0);
  ring->AddVertex(450133.17, 2200456.91, -0.41421356237309503);
  ring->AddVertex(1.0 / 3, 2200466.91, 0);
  ring->SetClosed(true);
  contour->Add();  // an empty part comes back as an empty line
  TContourPart* line = contour->Add();
  line->AddVertex(-5, 7, 0);
  line->AddVertex(5, 7, 0);

  TXmlDocument doc;
  contour->SaveToXML(doc.CreateDocumentElement("Contour"));
  TXmlDocument back;
  back.LoadFromBytes(doc.SaveToBytes());
  TRef<TContour> loaded = MakeRef<TContour>();
  loaded->Add()->AddVertex(9, 9, 0);  // replaced by loading
  loaded->LoadFromXML(back.DocumentElement());

  ASSERT_EQ(loaded->Count(), 3);
  // Coordinates such as 1/3 and the irrational bulge must come back bit-equal, so saving keeps
  // full double precision.
  EXPECT_TRUE(loaded->IsSame(contour.Get()));
  for (int32_t p = 0; p < 3; ++p) {
    ASSERT_EQ(loaded->Items(p)->VertexCount(), contour->Items(p)->VertexCount());
    EXPECT_EQ(loaded->Items(p)->Closed(), contour->Items(p)->Closed());
    for (int32_t i = 0; i < contour->Items(p)->VertexCount(); ++i) {
      TDVertex a = loaded->Items(p)->Vertex(i), b = contour->Items(p)->Vertex(i);
      EXPECT_EQ(a.X, b.X);
      EXPECT_EQ(a.Y, b.Y);
      EXPECT_EQ(a.Convexity, b.Convexity);
    }
  }
  EXPECT_FALSE(loaded->Items(1)->Closed());
}

TEST(ContoursXmlTest, LoadingDefaultsAndRequiredCoordinates) {
  TXmlDocument doc;
  // The second part's middle vertex lacks Y, so loading throws. The unrelated Other element adds
  // no part.
  doc.LoadXML("<Contour><ContourPart><Vertex X=\"1\" Y=\"2\" Convexity=\"0.5\"/><Vertex X=\"3\" Y=\"4\"/></ContourPart>"
              "<Other/><ContourPart Closed=\"1\"><Vertex X=\"5\" Y=\"6\"/><Vertex X=\"7\"/><Vertex X=\"8\" Y=\"9\"/>"
              "</ContourPart></Contour>");
  TRef<TContour> contour = MakeRef<TContour>();
  try {
    contour->LoadFromXML(doc.DocumentElement());
    FAIL() << "no error";
  } catch (const EXmlError& e) {
    EXPECT_EQ(e.Message(), "Не задан атрибут \"Y\"");
  }
  // The whole first part was read; the failing one stays with the vertex read before its failure.
  ASSERT_EQ(contour->Count(), 2);
  EXPECT_FALSE(contour->Items(0)->Closed());
  // A missing Convexity reads as 0, and a missing Closed reads as open.
  EXPECT_EQ(contour->Items(0)->Convexity(0), 0.5);
  EXPECT_EQ(contour->Items(0)->Convexity(1), 0);
  ASSERT_EQ(contour->Items(1)->VertexCount(), 1);
  EXPECT_EQ(contour->Items(1)->Point(0).X, 5);

  TRef<TContourPart> part = MakeRef<TContourPart>();
  // Loading the part on its own fails the same way and keeps the one vertex read before the
  // failure.
  EXPECT_THROW(part->LoadFromXML(doc.DocumentElement().SelectNodes("ContourPart")[1]), EXmlError);
  EXPECT_EQ(part->VertexCount(), 1);

  // Closed must be numeric, and a coordinate with a comma as decimal separator is rejected; both
  // cases throw.
  doc.LoadXML("<ContourPart Closed=\"x\"><Vertex X=\"1\" Y=\"2\"/></ContourPart>");
  EXPECT_THROW(part->LoadFromXML(doc.DocumentElement()), EXmlError);
  doc.LoadXML("<ContourPart><Vertex X=\"1,5\" Y=\"2\"/></ContourPart>");
  EXPECT_THROW(part->LoadFromXML(doc.DocumentElement()), EXmlError);
}

} // namespace
