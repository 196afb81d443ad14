#include "platform/korvan/Korvan_TLB.h"

void RaiseKorvanStatus(int32_t aStatus, const std::string& aMessage) {
  if (aStatus == KorvanStatusAbort) throw EAbort(aMessage);
  throw EKorvanHostError(aMessage, aStatus);
}
