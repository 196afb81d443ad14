#pragma once
// The module's own XML documents (schema, configuration, settings, styles, contours): a DOM over
// libxml2's tree with typed attributes, saved as text in "windows-1251" unless another encoding is
// given.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlNodes.h"

class TStream;
struct _xmlNode;
struct TXmlDocumentCore;

// Handle to an element. It keeps the document the element lives in alive, so a handle never dangles
// while that document holds the element. A default handle is nil; using a nil handle fails the
// internal check.
class TXmlElement {
public:
  TXmlElement() = default;

  // A new element that belongs to no document; AppendChild moves it into one.
  static TXmlElement CreateElement(std::string_view aName);

  explicit operator bool() const { return FNode != nullptr; }
  bool operator==(const TXmlElement& anOther) const { return FNode == anOther.FNode; }

  // Qualified name as written.
  std::string NodeName() const;

  // All descendant text.
  std::string Text() const;
  // Replaces the element's own text (child elements are kept) by aText.
  void SetText(std::string_view aText);

  TXmlElement ParentElement() const;
  // Child elements in document order.
  std::vector<TXmlElement> ChildElements() const;
  // The first element reached by a path of child steps ("RefBooks", "a/b"); nil when none.
  TXmlElement SelectNode(std::string_view aPath) const;
  // Every element the path reaches, in document order.
  std::vector<TXmlElement> SelectNodes(std::string_view aPath) const;
  // Text of the first child element named aName; aDefault when there is none.
  std::string GetChildText(std::string_view aName, std::string_view aDefault = {}) const;
  // Sets the text of the first child element named aName, appending one when there is none.
  void SetChildText(std::string_view aName, std::string_view aText);

  // A new child element appended after the existing children.
  TXmlElement AppendElement(std::string_view aName);
  // Moves anElement (a free element, or one from elsewhere) to the end of the children; anElement
  // then refers to it in its new place.
  void AppendChild(TXmlElement& anElement);
  // Removes and frees every child element named aName.
  void RemoveChildren(std::string_view aName);

  // Attributes by qualified name.
  bool HasAttr(std::string_view aName) const;
  std::string GetAttr(std::string_view aName, std::string_view aDefault = {}) const;
  // Required attribute: raises EXmlError "Не задан атрибут \"name\"" when absent.
  std::string NeedAttr(std::string_view aName) const;
  // Typed forms: an absent attribute gives the default (or raises for the Need forms); a value that
  // does not convert raises EXmlError. Integers are decimal, numbers use '.', Booleans are written
  // "1"/"0" and read from "1", "0", "-1", "true", "false" in any letter case.
  int GetIntAttr(std::string_view aName, int aDefault) const;
  int NeedIntAttr(std::string_view aName) const;
  double GetFloatAttr(std::string_view aName, double aDefault) const;
  double NeedFloatAttr(std::string_view aName) const;
  bool GetBoolAttr(std::string_view aName, bool aDefault) const;
  bool NeedBoolAttr(std::string_view aName) const;
  // Index of the attribute's value in aNames, compared ignoring case; a text not in the list raises
  // EXmlError. NeedEnumAttr raises "Не найден атрибут \"name\"" when absent.
  int GetEnumAttr(std::string_view aName, std::span<const std::string_view> aNames, int aDefault) const;
  int NeedEnumAttr(std::string_view aName, std::span<const std::string_view> aNames) const;

  void SetAttr(std::string_view aName, std::string_view aValue);
  void SetIntAttr(std::string_view aName, int aValue);
  // The general float text with the fewest digits that read back the same double (FloatToStrShortest).
  void SetFloatAttr(std::string_view aName, double aValue);
  void SetBoolAttr(std::string_view aName, bool aValue);
  void RemoveAttr(std::string_view aName);
  void RemoveAllAttrs();
  // Name and value of every attribute, in order.
  std::vector<std::pair<std::string, std::string>> Attributes() const;

private:
  friend class TXmlDocument;
  TXmlElement(std::shared_ptr<TXmlDocumentCore> aCore, _xmlNode* aNode) : FCore(std::move(aCore)), FNode(aNode) {}
  _xmlNode* Node() const;
  std::string RequiredText(std::string_view aName, const char* aMissingFormat) const;
  bool FindText(std::string_view aName, std::string& aValue) const;

  std::shared_ptr<TXmlDocumentCore> FCore;
  _xmlNode* FNode = nullptr;
};

// An XML document of the module. Loading failures raise EXmlParseError (line and column of the first
// error) or the file error, and leave the document as it was; an element nested deeper than 256 levels
// or with more than 256 attributes fails the load so as well.
class TXmlDocument {
public:
  TXmlDocument();

  // aText is UTF-8 whatever its declaration says.
  void LoadXML(std::string_view aText);
  // The encoding comes from the byte-order mark or the declaration unless anEncoding forces one.
  void LoadFromBytes(std::span<const uint8_t> aBytes, std::string_view anEncoding = {});
  void LoadFromStream(TStream& aStream, std::string_view anEncoding = {});
  void LoadFromFile(const std::string& aFileName, std::string_view anEncoding = {});

  // The document as UTF-8 text with a declaration saying so.
  std::string XML() const;
  // The document as text in anEncoding, declared in the first line; characters the encoding cannot
  // hold are written as character references.
  std::vector<uint8_t> SaveToBytes(std::string_view anEncoding = "windows-1251") const;
  void SaveToStream(TStream& aStream, std::string_view anEncoding = "windows-1251") const;
  void SaveToFile(const std::string& aFileName, std::string_view anEncoding = "windows-1251") const;

  // Nil when the document is empty.
  TXmlElement DocumentElement() const;
  // Replaces the document element (and everything under it) by a new one.
  TXmlElement CreateDocumentElement(std::string_view aName);
  // Empties the document.
  void Clear();

private:
  void Parse(std::span<const uint8_t> aBytes, const char* anEncoding, const std::string& aSource);

  std::shared_ptr<TXmlDocumentCore> FCore;
};
