#pragma once
// The namespace prefixes the newer agency schemas need: declared by the root element of the file being
// read, looked up by the readers to build qualified element names ("p:SpatialElement").

#include <string>

#include "platform/rtl/RefObjects.h"

class TRunContext;
class TXMLNode;
class TXMLSeqParser;

// Registry of the prefix under which the files read declare each known namespace (empty until one
// declares it); one per run context and never cleared within it, so that a prefix a file does not
// declare keeps the value an earlier file of the run left.
class TNameSpace : public TRefObject {
public:
  std::string FSmevNS;
  std::string FAddressNS;
  std::string FEntitySpatialNS;
  std::string FCertificationDocNS;
  std::string FDocumentNS;
  std::string FParametersOksNS;
  std::string FNumbersNS;
  std::string FNaturalObjectsNS;

  // Takes the prefixes from the namespace declarations ("xmlns", "xmlns:p") among aNode's attributes:
  // a declaration whose value contains a known namespace text (ignoring case) sets that namespace's
  // prefix; a later one for the same namespace wins. Nothing for nil.
  void LoadFromXml(const TXMLNode* aNode);
};

// The registry of the run context.
TNameSpace* NameSpace(TRunContext& aRunContext);
// The registry of the current run context.
TNameSpace* NameSpace();

// Reads the next element header (the root) and, when one is read, takes the prefixes it declares into
// the registry; the others stay as they were.
void ReadRootNamespaces(TXMLSeqParser& aParser);
