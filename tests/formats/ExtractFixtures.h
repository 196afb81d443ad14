#pragma once
// The unified-register extract fixtures: their files and their document elements.

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "tests/formats/XmlTestNodes.h"

inline std::string ExtractFile(const std::string& aName) {
  return std::string(QEL_TEST_DATA_DIR) + "/formats/extracts/" + aName + ".xml";
}

inline std::string ReadText(const std::string& aFile) {
  std::ifstream input(aFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
}

inline TMemoryStream TextStream(std::string_view aText) {
  return TMemoryStream(std::vector<uint8_t>(aText.begin(), aText.end()));
}

// The document element of a fixture, with the parser that keeps its tree alive.
struct TFixture {
  explicit TFixture(const std::string& aName) : FXml(ReadText(ExtractFile(aName))) {
    while ((FRoot = FXml.Node()) && FRoot->NodeType() != ntElement) {
    }
  }
  std::string Text(std::string_view aPath) const {
    const TXMLNode* node = FRoot->SelectNode(aPath);
    EXPECT_NE(node, nullptr) << aPath;
    return node ? node->Text() : std::string();
  }

  TXmlText FXml;
  TXMLNodeRef FRoot;
};
