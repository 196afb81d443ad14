/*
 * Binds each schema family's location fields; the six cadastral families share one field list and
 * differ only in the address class created before the address is read.
 */
#include "formats/elements/Location.h"

namespace {

// Self is the class being bound, so one list serves every version; TAddressClass sets what the
// address subobject becomes.
template <class Self, class TAddressClass> std::vector<TElementField> CadastralLocation() {
  using namespace TalmirFields;
  // CreateAs picks the address class, and Read then fills FAddress from "Address".
  return {CreateAs<TAddressClass>(QEL_F(FAddress)), Read(QEL_F(FInBounds), "inBounds"),
          Read(QEL_F(FPlaced), "Placed"), Read(QEL_F(FElaboration), "Elaboration"),
          Read(QEL_F(FAddress), "Address")};
}

} // namespace

// KVZU 07 passes the same address class as KVZU 06.
QEL_TALMIR_FIELDS(TKptLocation10, CadastralLocation<Self, TKptAddress10>())
QEL_TALMIR_FIELDS(TKptLocation09, CadastralLocation<Self, TKptAddress09>())
QEL_TALMIR_FIELDS(TKptLocation08, CadastralLocation<Self, TKptAddress08>())
QEL_TALMIR_FIELDS(TKvzuLocation07, CadastralLocation<Self, TKvzuAddress06>())
QEL_TALMIR_FIELDS(TKvzuLocation06, CadastralLocation<Self, TKvzuAddress06>())
QEL_TALMIR_FIELDS(TKpzuLocation06, CadastralLocation<Self, TKpzuAddress06>())

QEL_TALMIR_FIELDS(TLocationLfr05, CreateAs<TAddressLfr05>(QEL_F(FAddress)), Read(QEL_F(FInBounds), "inBounds"),
                  Read(QEL_F(FElaboration), "Elaboration"), Read(QEL_F(FAddress), "Address"))

QEL_TALMIR_FIELDS(TEKptLocation01, CreateAs<TEKptAddress01>(QEL_F(FAddress)),
                  Read(QEL_F(FInBounds), "in_boundaries_mark").In("rel_position").AsBoolean(),
                  Read(QEL_F(FAddress), "address"))
