/*
 * Implements the counted base: atomic counting, deletion at zero, and disposal that runs
 * ReleaseReferences under a temporary reference.
 */
#include "Libraries/QelLib/RefObjects.h"

int32_t TRefObject::AddRef() { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t TRefObject::Release() {
  RefCheckAlive(RefCount(), this);
  // acq_rel ordering makes other holders' writes visible before the last release deletes.
  int32_t count = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

void TRefObject::GetDebugInfo(TDebugInfoType aType, std::vector<std::string>& aList) {
  if (aType == diNames) aList.emplace_back("RefCount");
  else aList.push_back(std::to_string(RefCount()));
}

void TRefObject::FreeNonReferenced(TRefObject* anObject) {
  if (!anObject) return;
  // The temporary reference lifts a count of 0 to 1, so the final Release deletes the object even
  // when ReleaseReferences throws.
  anObject->AddRef();
  try {
    anObject->ReleaseReferences();
  } catch (...) {
    anObject->Release();
    throw;
  }
  anObject->Release();
}

void TRefObject::Free() {
  throw Exception(Format("Внутренняя ошибка: прямое уничтожение ссылочного объекта [%s]", {ClassName()}));
}

std::string RefClassName(const TObject* anObject) {
  if (!anObject) return "Не известно";
  return anObject->ClassName();
}

void RefCheckAlive(int32_t aCount, const TObject* anObject) {
  if (aCount > 0) return;
  AssertFailed(Format("Объект не инициализирован, имя класса \"%s\"", {RefClassName(anObject)}), __FILE__,
               __LINE__);
}

void RefFreeObject(TRefObject* anObject) {
  RefCheckAlive(anObject->RefCount(), anObject);
  anObject->AddRef();
  try {
    anObject->ReleaseReferences();
  } catch (...) {
    anObject->Release();
    throw;
  }
  anObject->Release();
  // The first Release drops the temporary hold and the second drops the owner's reference,
  // deleting the object when the owner was its only holder.
  anObject->Release();
}
