/*
 * Raises the exception a host status calls for, and sets a record's values one at a time, listing
 * each failure and going on.
 */
#include "platform/korvan/Korvan_TLB.h"

void RaiseKorvanStatus(int32_t aStatus, const std::string& aMessage) {
  if (aStatus == KorvanStatusAbort) throw EAbort(aMessage);
  throw EKorvanHostError(aMessage, aStatus);
}

void IKorvanSemData::SetValues(const std::string& aTable, int32_t aRecord, std::span<const TKorvanFieldValue> aValues,
                               std::vector<TKorvanValueFailure>& aFailures) {
  for (size_t i = 0; i < aValues.size(); ++i) {
    const TKorvanFieldValue& value = aValues[i];
    try {
      SetValue(aTable, *value.Field, value.Null ? TVariant::Null() : TVariant(value.Text), aRecord);
    } catch (const std::exception& e) {
      // Only std::exception is caught here; anything else thrown leaves the loop.
      aFailures.push_back({i, e.what()});
    }
  }
}
