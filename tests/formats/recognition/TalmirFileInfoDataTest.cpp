/*
 * Tests the helpers that pull header values out of XML, reading both from the node tree that
 * TXmlText builds and from its sequential parser, and the capitalisation some of them retry with.
 * Tree reads take a slash-separated child path and a default. Parser reads must stay inside the
 * element they start in, so the test checks where the parser stands after each one.
 */
#include "formats/recognition/TalmirFileInfoData.h"

#include <gtest/gtest.h>

#include "tests/formats/XmlTestNodes.h"

namespace {

TEST(TalmirFileInfoDataTest, ReadChildText) {
  TXmlText xml("<p><Name>01</Name><Empty/><Location><Address><Region>77</Region><City>M</City></Address>"
               "</Location><Area><Area>600</Area><Unit>055</Unit></Area></p>");
  TXMLNodeRef p = xml.Node();
  // "Location" gives "77M" because an element's text joins the texts below it. An element that is
  // there but empty gives "", and only an absent one gives the default. Names match letter case
  // exactly, so "name" finds nothing.
  struct TCase {
    const char* Path;
    const char* Default;
    const char* Expected;
  } cases[] = {
      {"Name", "", "01"},
      {"Area/Area", "", "600"},
      {"Location", "", "77M"},
      {"Empty", "d", ""},
      {"Missing", "d", "d"},
      {"name", "", ""},
      {"Area/Missing", "", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(ReadChildText(p, c.Path, c.Default), c.Expected) << c.Path;
  // A null node gives the text default. ReadChildAttribute takes a child name and then an
  // attribute name, and on a null node it gives "".
  EXPECT_EQ(ReadChildText(nullptr, "Name", "d"), "d");
  EXPECT_EQ(ReadChildAttribute(nullptr, "Name", "a"), "");
}

TEST(TalmirFileInfoDataTest, AnyCaseAndValueRetryCapitalised) {
  TXmlText xml("<n name=\"\" Name=\"N\" type=\"t\"><code>c</code><Code>C</Code><Note>x</Note>"
               "<Category Category=\"003\"/></n>");
  TXMLNodeRef n = xml.Node();
  // With the flag set, a name that finds no child is tried again capitalised, so "note" reaches
  // Note. An exact match comes first, so "code" gives c rather than C. Without the flag, "note"
  // finds nothing.
  EXPECT_EQ(ReadChildTextAnyCase(n, "note", true), "x");
  EXPECT_EQ(ReadChildTextAnyCase(n, "note", false), "");
  EXPECT_EQ(ReadChildTextAnyCase(n, "code", true), "c");
  // An attribute wins over a child; an empty one leads to the capitalised retry.
  EXPECT_EQ(ReadValue(n, "name"), "N");
  EXPECT_EQ(ReadValue(n, "type"), "t");
  EXPECT_EQ(ReadValue(n, "code"), "c");
  EXPECT_EQ(ReadValue(n, "note"), "x");
  EXPECT_EQ(ReadValue(n, "missing"), "");
  EXPECT_EQ(ReadValue(nullptr, "name"), "");
  EXPECT_EQ(ReadChildAttribute(n, "Category", "Category"), "003");
  EXPECT_EQ(ReadChildAttribute(n, "Category", "Other"), "");
  EXPECT_EQ(ReadChildAttribute(n, "Missing", "Category"), "");
}

TEST(TalmirFileInfoDataTest, ParserReadsStayInsideTheirElement) {
  // The block area reader: two relative texts, then leave the area; a missing one ends at the area's
  // end and the reading goes on after it.
  TXmlText xml("<KPT><Block CadastralNumber=\"77:01:0001001\"><Area><Total>12.5</Total></Area>"
               "<Parcels><Parcel/></Parcels></Block></KPT>");
  TXMLSeqParser& parser = xml.Parser();
  ASSERT_TRUE(parser.GoToPath("/KPT/Block"));
  EXPECT_EQ(ReadHeaderAttribute(parser, "CadastralNumber"), "77:01:0001001");
  ASSERT_TRUE(parser.GoToPath("Area"));
  TXMLNodeRef header;
  ASSERT_TRUE(parser.ReadNextChildElementHeader(header));
  // Paths here are relative to the area. A missing one gives its default and stops at the area's
  // end.
  EXPECT_EQ(ReadPathText(parser, "Total", "d"), "12.5");
  EXPECT_EQ(ReadPathText(parser, "Unit", "d"), "d");
  EXPECT_TRUE(parser.GoToPath(".."));
  EXPECT_EQ(ReadHeaderAttribute(parser, "x"), "");
  // The next header after leaving the area is the Parcel inside Parcels, so the failed "Unit" read
  // did not consume the elements after the area.
  ASSERT_TRUE(parser.ReadNextChildElementHeader(header));
  EXPECT_EQ(header->NodeName(), "Parcel");
  // Parcel has no text, so the default is returned.
  EXPECT_EQ(ReadNextNodeText(parser, "none"), "none");
}

TEST(TalmirFileInfoDataTest, CapitalizeFirst) {
  struct TCase {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"name", "Name"},
      {"Name", "Name"},
      {"", ""},
      {"1st", "1st"},
      {"\xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE", "\xD0\xAF\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE"},
  };
  // Only the first letter changes. Empty text and a leading digit stay as they are, and a
  // multi-byte UTF-8 text is covered too.
  for (const TCase& c : cases) EXPECT_EQ(CapitalizeFirst(c.Text), c.Expected) << c.Text;
}

} // namespace
