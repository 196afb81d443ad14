#pragma once
// Reading helpers every agency element class uses: texts and attributes of selected children, and the
// forward reads of the sequential parser that yield one text.

#include <string>
#include <string_view>

class TXMLNode;
class TXMLSeqParser;

// The Text of the node selected by aPath under aNode; aDefault when nothing is selected (or aNode is
// nil).
std::string ReadChildText(const TXMLNode* aNode, std::string_view aPath, std::string_view aDefault = {});
// ReadChildText; when aRetry is set and the result is empty, again with aPath's first character
// upper-cased.
std::string ReadChildTextAnyCase(const TXMLNode* aNode, std::string_view aPath, bool aRetry,
                                 std::string_view aDefault = {});
// The node's attribute aName when the node has it, else the text of its child aName; when that is
// empty, the same with aName's first character upper-cased.
std::string ReadValue(const TXMLNode* aNode, std::string_view aName);
// The attribute of the node selected by aPath; empty when nothing is selected or it is absent.
std::string ReadChildAttribute(const TXMLNode* aNode, std::string_view aPath, std::string_view anAttributeName);
// Reads the next element header and returns its attribute; empty when no header is read.
std::string ReadHeaderAttribute(TXMLSeqParser& aParser, std::string_view anAttributeName);
// ReadNextNodeText after GoToPath (aPath) succeeds; aDefault when it does not.
std::string ReadPathText(TXMLSeqParser& aParser, std::string_view aPath, std::string_view aDefault = {});
// The Text of the next child node; aDefault when none is read.
std::string ReadNextNodeText(TXMLSeqParser& aParser, std::string_view aDefault = {});
// A copy with the first character upper-cased (Unicode-aware); empty stays empty.
std::string CapitalizeFirst(std::string_view aText);
