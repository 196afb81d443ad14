#pragma once
// The configuration document a host database keeps about itself: its coordinate reference, its
// generalization parameters and its map-axis parameters.

#include <cstdint>
#include <span>
#include <vector>

#include "Libraries/CoordinateSystems/CoordinateSystems.h"
#include "Libraries/CoordinateSystems/GeneralizationParameters.h"
#include "Libraries/CoordinateSystems/ProjectAxisParameters.h"
#include "Libraries/QelLib/foundation/AClasses.h"

// The in-memory form of the database configuration document with its XML reader and writer.
class TGisDatabaseConfiguration : public TObject {
public:
  TGisDatabaseConfiguration();

  TCoordinateReference* CoordinateReference() const { return FCoordinateReference.Get(); }
  // A copy of the reference's def.
  TCoordinateReferenceDef CoordinateReferenceDef() const { return FCoordinateReference->Def(); }
  TGeneralizationParameters* GeneralizationParameters() const { return FGeneralizationParameters.Get(); }
  TProjectMapAxisParameters* AxisParameters() const { return FAxisParameters.Get(); }

  void Assign(const TGisDatabaseConfiguration& aConfiguration);
  // A cleared reference and both parameter records at their defaults.
  void Reset();
  // A nil reference is an assertion failure.
  void UpdateCoordinateReference(const TCoordinateReference* aValue);
  void UpdateCoordinateReference(const TCoordinateReferenceDef& aValue);

  // Reads the document: code page 1251 whatever its declaration says, UTF-8 only when the bytes really are
  // UTF-8 (no network, no entities). Never raises: a failure is an rsError result with the message, and
  // what was read before it stays. Empty bytes, or a document with no element, read as nothing (rsOK).
  TFunctionResult TryLoad(std::span<const uint8_t> aValue, bool aReset);
  // The document as XML text in "windows-1251".
  std::vector<uint8_t> ToBytes() const;

private:
  void ReadCoordinateReference(const TXmlElement& aNode);

  TRef<TCoordinateReference> FCoordinateReference;
  TRef<TGeneralizationParameters> FGeneralizationParameters;
  TRef<TProjectMapAxisParameters> FAxisParameters;
};
