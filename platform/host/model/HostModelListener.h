#pragma once
// What the host's data model tells of its commits that change layers, maps, semantic tables, the fields
// of database tables or the shapes of map objects: the store's listener hears each inside the transaction
// that makes the change, so that what it keeps of them changes with them, or not at all.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/model/HostShapes.h"
#include "platform/rtl/RefObjects.h"

class THostDb;

// The binary form of an object id: the id space in the high 32 bits, the number in the low 32; 0 is no
// object. Its text is the local id text (TryParseLocalId, LocalIdText).
using THostKey = uint64_t;

// What one commit of map objects writes of the shapes of one layer, as the listener takes it: made on the
// commit's first write to an object of the layer (whether or not its shapes change), told every change of
// the shapes in order, and Done before the commit ends.
class IHostShapeWrites : public virtual IInterface {
public:
  // The rows of the object's shapes are deleted next: the object goes, or its shapes are written anew.
  virtual void Removing(THostKey anObject) = 0;
  // The rows of the object's shapes were added, one per item of aShapes in order: for a new object, and
  // for one whose shapes changed (after Removing); aShapes is empty when it has none.
  virtual void Written(THostKey anObject, const std::vector<const THostPartRefs*>& aShapes) = 0;
  // A stored object is written with its shapes as stored: whether what the listener keeps of them still
  // holds (another program may have spoiled it). When not, Removing and Written follow with the stored
  // shapes, whose rows stay as they are.
  virtual bool Kept(THostKey anObject) = 0;
  // Every change of the commit to the layer's shapes was made.
  virtual void Done() = 0;
};

class IHostModelListener : public virtual IInterface {
public:
  // A store was opened for writing, after the upgrades opening makes (not for a store just created).
  virtual void Opened(THostDb& aDb) = 0;
  // The names of the tables, indexes and triggers it makes beside a layer's feature table aTable, or drops
  // with it: a new layer takes a feature table whose names are all free.
  virtual std::vector<std::string> LayerTableNames(const std::string& aTable) = 0;
  // A new layer's feature table aTable was made; the layer's row is stored next.
  virtual void LayerAdded(THostDb& aDb, THostKey aLayer, const std::string& aTable, const std::string& aName) = 0;
  // A layer, or one of its semantic tables or styles, was stored or deleted (nothing for a key that is no
  // layer).
  virtual void LayerChanged(THostDb& aDb, THostKey aLayer) = 0;
  // A stored map was saved again.
  virtual void MapChanged(THostDb& aDb, THostKey aMap) = 0;
  // A layer's feature table aTable and its row are deleted next.
  virtual void LayerRemoving(THostDb& aDb, THostKey aLayer, const std::string& aTable) = 0;
  // A database table is dropped or made again next.
  virtual void TableChanging(THostDb& aDb, const std::string& aTable) = 0;
  // The fields of a database table changed, or the table went.
  virtual void TableChanged(THostDb& aDb, const std::string& aTable) = 0;
  // The shapes a commit of map objects writes to a layer whose feature table is aTable.
  virtual TRef<IHostShapeWrites> ShapeWrites(THostDb& aDb, THostKey aLayer, const std::string& aTable) = 0;
};
