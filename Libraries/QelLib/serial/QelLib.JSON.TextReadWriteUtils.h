#pragma once
// JSON text in streams and strings: compact UTF-8 without a byte-order mark.

#include <string>

#include "Libraries/QelLib/serial/QelLib.JSON.h"

class TStream;

// Writes a value as compact UTF-8 JSON text at the stream's position.
class TTextJSONWriter : public TJSONWriter {
public:
  // anOwnedStream: the stream is freed with the writer.
  TTextJSONWriter(TStream* aStream, bool anOwnedStream);
  ~TTextJSONWriter() override;

  using TJSONWriter::Write;
  // Writes the value's text at the stream's position, no terminator.
  static void Write(const TRef<IJSONValue>& aValue, TStream& aStream);
  // The value's text.
  static void Write(const TRef<IJSONValue>& aValue, std::string& aData);

protected:
  void DoWriteValue(const TRef<IJSONValue>& aValue) override;

private:
  TStream* FStream;
  bool FOwnedStream;
};

// Reads a value from the whole UTF-8 JSON text of a stream.
class TTextJSONReader : public TJSONReader {
public:
  // anOwnedStream: the stream is freed with the reader.
  TTextJSONReader(TStream* aStream, bool anOwnedStream);
  // A reader over the text, kept in a stream of its own.
  explicit TTextJSONReader(const std::string& aData);
  ~TTextJSONReader() override;

  using TJSONReader::Read;
  // Reads the stream's whole text (from position 0) into aValue and returns aValue.
  static TRef<IJSONValue> Read(TStream& aStream, const TRef<IJSONValue>& aValue);
  static TRef<IJSONValue> Read(const std::string& aData, const TRef<IJSONValue>& aValue);
  // Read; False when anything is raised (aValue is then left as it was).
  static bool TryRead(TStream& aStream, const TRef<IJSONValue>& aValue);
  static bool TryRead(const std::string& aData, const TRef<IJSONValue>& aValue);
  static TRef<IJSONValue> ReadFromFile(const std::string& aFileName, const TRef<IJSONValue>& aValue);

protected:
  // Replaces the content of aValue with the text's value: a number with no fractional part becomes an
  // integer (Int, or Int64 beyond 32 bits), other numbers Doubles.
  void DoReadValue(const TRef<IJSONValue>& aValue) override;

private:
  TStream* FStream;
  bool FOwnedStream;
};
