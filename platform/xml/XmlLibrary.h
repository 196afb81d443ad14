#pragma once
// libxml2 plumbing shared by the reader and the document (not part of the layer's interface): one-time
// initialisation, parser options, capture of the first error, checks of refused constructs.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <string>

namespace xml_detail {

// No network, no external entities, no DTD loading or validation.
constexpr int kSafeParseOptions = XML_PARSE_NONET;

void EnsureLibrary();

// The first fatal error libxml2 reports for one parse; nothing reaches stderr.
struct TErrorCapture {
  bool Failed = false;
  std::string Message;
  int Line = 0;
  int Column = 0;

  void Reset() { *this = TErrorCapture(); }
  // Records anError when it is the first fatal one; warnings and recoverable errors (an undeclared
  // namespace prefix) do not stop reading and are passed over.
  void Take(const xmlError* anError);
  void Set(std::string aMessage, int aLine, int aColumn);
  // "XML error at line L, column C: message", with the source named when given and the position
  // left out when unknown.
  std::string Describe(const std::string& aSource) const;
};

// True when a document type node declares general or parameter entities.
bool DeclaresEntities(const xmlDtd* aDtd);

extern const char* const kEntityDeclarationsRefused;
extern const char* const kEntityReferencesRefused;

} // namespace xml_detail
