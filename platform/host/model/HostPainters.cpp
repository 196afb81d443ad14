/*
 * Stores and restores a style's painters as one byte string of fixed-size values copied byte for
 * byte. WritePainters writes a version byte and the painter count, then each painter's kind and
 * its kind's fields: pen and brush, font, or paint method, zoom scale, picture bounds and figures.
 * After all painters come a tag byte and every painter's data text in the same order. ReadPainters
 * makes each painter by kind through NewHostPainter and fills it through setters in the same
 * order, also taking a form that ends before the tag. A short read, wrong version, wrong tag or
 * trailing bytes throws EKorvanHostError.
 */
#include "platform/host/model/HostDb.h"
#include "platform/host/model/HostPainters.h"
#include "platform/host/model/HostSysObjects.h"

#include <cstring>

namespace {

// Little-endian writer and reader of the stored form.
class TWriter {
public:
  // Copies the value's bytes as they lie in memory, so T must be a fixed-size type without
  // pointers; an int32_t adds 4 bytes, a double 8.
  template <class T> void Put(T aValue) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &aValue, sizeof(T));
    FData.append(bytes, sizeof(T));
  }
  // A text is its byte count as a 4-byte uint32_t followed by its bytes, with no terminator; an
  // empty text takes just the 4 count bytes.
  void PutText(const std::string& aText) {
    Put(static_cast<uint32_t>(aText.size()));
    FData += aText;
  }
  std::string FData;
};

class TReader {
public:
  // Holds a view, not a copy: aData must outlive the reader.
  explicit TReader(std::string_view aData) : FData(aData) {}
  // Need runs first, so a short buffer throws before anything is copied and FAt moves only on
  // success.
  template <class T> T Get() {
    Need(sizeof(T));
    T value;
    std::memcpy(&value, FData.data() + FAt, sizeof(T));
    FAt += sizeof(T);
    return value;
  }
  std::string GetText() {
    // The count is checked against the bytes left, so a spoiled length such as 4000000000 throws
    // instead of reading past the end.
    uint32_t n = Get<uint32_t>();
    Need(n);
    std::string text(FData.substr(FAt, n));
    FAt += n;
    return text;
  }
  // ReadPainters uses this to tell a form that ends right after the painters from one that has the
  // data block.
  bool AtEnd() const { return FAt == FData.size(); }

private:
  // Written as size minus position, not position plus n, so a huge n cannot wrap around; FAt never
  // passes the size, so the subtraction never goes below zero.
  void Need(size_t n) {
    if (FData.size() - FAt < n) throw EKorvanHostError("Сохранённые отрисовщики стиля повреждены");
  }
  std::string_view FData;
  size_t FAt = 0;
};

// ReadPen reads these back as int32, double, double, int32, so the getters' types and this order
// must match, or every later field shifts.
void WritePen(TWriter& w, IKorvanPen& aPen) {
  w.Put(aPen.Style());
  w.Put(aPen.Width());
  w.Put(aPen.WidthScale());
  w.Put(aPen.Color());
}

void ReadPen(TReader& r, IKorvanPen& aPen) {
  aPen.SetStyle(r.Get<int32_t>());
  aPen.SetWidth(r.Get<double>());
  aPen.SetWidthScale(r.Get<double>());
  aPen.SetColor(r.Get<int32_t>());
}

// Four values read back as int32 in this same order by ReadBrush.
void WriteBrush(TWriter& w, IKorvanBrush& aBrush) {
  w.Put(aBrush.Style());
  w.Put(aBrush.BackColor());
  w.Put(aBrush.HatchColor());
  w.Put(aBrush.Transparency());
}

void ReadBrush(TReader& r, IKorvanBrush& aBrush) {
  aBrush.SetStyle(r.Get<int32_t>());
  aBrush.SetBackColor(r.Get<int32_t>());
  aBrush.SetHatchColor(r.Get<int32_t>());
  aBrush.SetTransparency(r.Get<int32_t>());
}

// The name as a counted text, then the size, read back as int32.
void WriteFont(TWriter& w, IKorvanFont& aFont) {
  w.PutText(aFont.Name());
  w.Put(aFont.Size());
}

void ReadFont(TReader& r, IKorvanFont& aFont) {
  aFont.SetName(r.GetText());
  aFont.SetSize(r.Get<int32_t>());
}

// Frame, pen and brush shared by the figures.
template <class I> class THostFrameFigure : public TRefObject, public I {
public:
  double X() override { return FX; }
  void SetX(double aValue) override { FX = aValue; }
  double Y() override { return FY; }
  void SetY(double aValue) override { FY = aValue; }
  double Width() override { return FWidth; }
  void SetWidth(double aValue) override { FWidth = aValue; }
  double Height() override { return FHeight; }
  void SetHeight(double aValue) override { FHeight = aValue; }
  TRef<IKorvanPen> Pen() override { return FPen; }
  TRef<IKorvanBrush> Brush() override { return FBrush; }

private:
  // A new figure is a zero-size frame at the origin.
  double FX = 0, FY = 0, FWidth = 0, FHeight = 0;
  // Each figure owns its pen and brush; Pen and Brush hand out these same objects, so ReadPainters
  // fills them in place through their setters.
  TRef<THostPen> FPen = MakeRef<THostPen>();
  TRef<THostBrush> FBrush = MakeRef<THostBrush>();
};

class THostEllipseFigure : public THostFrameFigure<IKorvanEllipseFigure> {
public:
  int32_t FigureKind() override { return kfkEllipse; }
};

class THostTextFigure : public THostFrameFigure<IKorvanTextFigure> {
public:
  int32_t FigureKind() override { return kfkText; }
  int32_t Alignment() override { return FAlignment; }
  void SetAlignment(int32_t anAlignment) override { FAlignment = anAlignment; }
  std::string Text() override { return FText; }
  void SetText(const std::string& aText) override { FText = aText; }
  TRef<IKorvanFont> Font() override { return FFont; }

private:
  int32_t FAlignment = 0;
  std::string FText;
  TRef<THostFont> FFont = MakeRef<THostFont>();
};

// Only ellipse and text figures are made; any other kind, whether added or read back, throws.
TRef<IKorvanFigure> NewFigure(int32_t aKind) {
  switch (aKind) {
  case kfkEllipse: return MakeRef<THostEllipseFigure>();
  case kfkText: return MakeRef<THostTextFigure>();
  default: throw EKorvanHostError(Format("Фигуры вида %d не поддерживаются", {aKind}));
  }
}

class THostFigures : public TRefObject, public IKorvanFigures {
public:
  // Keeps a reference to the picture's own vector, so Add changes the picture itself; FOwner keeps
  // the picture alive as long as this collection lives.
  THostFigures(std::vector<TRef<IKorvanFigure>>& aFigures, TRef<IInterface> anOwner)
      : FFigures(aFigures), FOwner(std::move(anOwner)) {}

  int32_t Count() override { return static_cast<int32_t>(FFigures.size()); }
  TRef<IKorvanFigure> Item(int32_t anIndex) override {
    CheckIndex(anIndex, Count());
    return FFigures[static_cast<size_t>(anIndex)];
  }
  TRef<IKorvanFigure> Add(int32_t aKind) override {
    FFigures.push_back(NewFigure(aKind));
    return FFigures.back();
  }

private:
  std::vector<TRef<IKorvanFigure>>& FFigures;
  TRef<IInterface> FOwner;
};

class THostPicture : public TRefObject, public IKorvanPicture {
public:
  double MinX() override { return FMinX; }
  void SetMinX(double aValue) override { FMinX = aValue; }
  double MinY() override { return FMinY; }
  void SetMinY(double aValue) override { FMinY = aValue; }
  double MaxX() override { return FMaxX; }
  void SetMaxX(double aValue) override { FMaxX = aValue; }
  double MaxY() override { return FMaxY; }
  void SetMaxY(double aValue) override { FMaxY = aValue; }
  // A new collection object on each call, always over the same list.
  TRef<IKorvanFigures> Figures() override { return MakeRef<THostFigures>(FFigures, TRef<IInterface>(this)); }

  // Lets ReadPainters append figures it has already filled without going through Add.
  std::vector<TRef<IKorvanFigure>>& FigureList() { return FFigures; }

private:
  double FMinX = 0, FMinY = 0, FMaxX = 0, FMaxY = 0;
  std::vector<TRef<IKorvanFigure>> FFigures;
};

// The data text every painter keeps: its binary form as Base64 text, set and read as a whole or as a
// data block.
template <class I> class THostPainterBase : public TRefObject, public I, public IKorvanPainterBlob {
public:
  // Only flags 0 are accepted; any other value throws before the data is read or changed.
  std::string GetData(int32_t aFlags) override {
    CheckFlags(aFlags);
    return FData;
  }
  void SetData(const std::string& aData, int32_t aFlags) override {
    CheckFlags(aFlags);
    // The check comes before the assignment, so a rejected text leaves the old data in place.
    CheckHostBase64Text(aData, "отрисовщика");
    FData = aData;
  }
  // Sets the data as the two-argument form does and always leaves anOut an empty variant.
  void SetData(const std::string& aData, int32_t aFlags, TVariant& anOut) override {
    SetData(aData, aFlags);
    anOut = TVariant();
  }

private:
  static void CheckFlags(int32_t aFlags) {
    if (aFlags != 0) throw EKorvanHostError(Format("Флаги данных отрисовщика %d не поддерживаются", {aFlags}));
  }

  std::string FData;
};

class THostStdPainter : public THostPainterBase<IKorvanStdPainter> {
public:
  int32_t PainterKind() override { return kpkStandard; }
  TRef<IKorvanPen> Pen() override { return FPen; }
  TRef<IKorvanBrush> Brush() override { return FBrush; }

private:
  TRef<THostPen> FPen = MakeRef<THostPen>();
  TRef<THostBrush> FBrush = MakeRef<THostBrush>();
};

class THostTextPainter : public THostPainterBase<IKorvanTextPainter> {
public:
  int32_t PainterKind() override { return kpkText; }
  TRef<IKorvanFont> Font() override { return FFont; }

private:
  TRef<THostFont> FFont = MakeRef<THostFont>();
};

class THostSymbolPainter : public THostPainterBase<IKorvanSymbolPainter> {
public:
  int32_t PainterKind() override { return kpkSymbol; }
  int32_t PaintMethod() override { return FPaintMethod; }
  void SetPaintMethod(int32_t aMethod) override { FPaintMethod = aMethod; }
  double PictureZoomScale() override { return FZoomScale; }
  void SetPictureZoomScale(double aScale) override { FZoomScale = aScale; }
  TRef<IKorvanPicture> Picture() override { return FPicture; }

  THostPicture& HostPicture() { return *FPicture; }

private:
  int32_t FPaintMethod = 0;
  double FZoomScale = 0;
  TRef<THostPicture> FPicture = MakeRef<THostPicture>();
};

// ReadPainters takes only a first byte equal to this; any other value throws.
constexpr uint8_t StoredFormVersion = 1;
// The painters' data texts follow the painters under this tag; forms stored before have none.
constexpr uint8_t DataBlockTag = 2;

} // namespace

// A new painter with default fields and empty data; an unknown kind throws.
TRef<IKorvanPainter> NewHostPainter(int32_t aKind) {
  switch (aKind) {
  case kpkStandard: return MakeRef<THostStdPainter>();
  case kpkText: return MakeRef<THostTextPainter>();
  case kpkSymbol: return MakeRef<THostSymbolPainter>();
  default: throw EKorvanHostError(Format("Отрисовщики вида %d не поддерживаются", {aKind}));
  }
}

TRef<IKorvanPainter> THostPainters::Item(int32_t anIndex) {
  CheckIndex(anIndex, Count());
  return FPainters[static_cast<size_t>(anIndex)];
}

// NewHostPainter throws on an unknown kind before push_back, so the list is left unchanged.
TRef<IKorvanPainter> THostPainters::Add(int32_t aKind) {
  FPainters.push_back(NewHostPainter(aKind));
  return FPainters.back();
}

// For one standard painter with empty data, taking the sizes ReadPen and ReadBrush read: 1 version
// + 4 count + 4 kind + 24 pen + 16 brush + 1 tag + 4 text count = 54 bytes.
std::string WritePainters(const std::vector<TRef<IKorvanPainter>>& aPainters) {
  TWriter w;
  w.Put(StoredFormVersion);
  w.Put(static_cast<uint32_t>(aPainters.size()));
  for (const auto& painter : aPainters) {
    // The kind goes first so that the reader can make the matching class before reading its
    // fields.
    w.Put(painter->PainterKind());
    if (auto* std = dynamic_cast<IKorvanStdPainter*>(painter.Get())) {
      WritePen(w, *std->Pen());
      WriteBrush(w, *std->Brush());
    } else if (auto* text = dynamic_cast<IKorvanTextPainter*>(painter.Get())) {
      WriteFont(w, *text->Font());
    } else if (auto* symbol = dynamic_cast<IKorvanSymbolPainter*>(painter.Get())) {
      w.Put(symbol->PaintMethod());
      w.Put(symbol->PictureZoomScale());
      TRef<IKorvanPicture> picture = symbol->Picture();
      w.Put(picture->MinX());
      w.Put(picture->MinY());
      w.Put(picture->MaxX());
      w.Put(picture->MaxY());
      TRef<IKorvanFigures> figures = picture->Figures();
      // The count is written as int32, and ReadPainters reads it back as int32.
      w.Put(figures->Count());
      for (int32_t i = 0; i < figures->Count(); ++i) {
        TRef<IKorvanFigure> figure = figures->Item(i);
        w.Put(figure->FigureKind());
        // Both figure kinds are frame figures, so the frame, pen and brush always come first, with
        // the text fields after them.
        auto* frame = dynamic_cast<IKorvanFrameFigure*>(figure.Get());
        w.Put(frame->X());
        w.Put(frame->Y());
        w.Put(frame->Width());
        w.Put(frame->Height());
        WritePen(w, *frame->Pen());
        WriteBrush(w, *frame->Brush());
        if (auto* textFigure = dynamic_cast<IKorvanTextFigure*>(figure.Get())) {
          w.Put(textFigure->Alignment());
          w.PutText(textFigure->Text());
          WriteFont(w, *textFigure->Font());
        }
      }
    }
  }
  // The data texts follow all painters instead of sitting inside each one, so the part before the
  // tag has the same layout as forms stored without the block.
  w.Put(DataBlockTag);
  for (const auto& painter : aPainters) w.PutText(painter->GetData(0));
  return w.FData;
}

std::vector<TRef<IKorvanPainter>> ReadPainters(std::string_view aData) {
  std::vector<TRef<IKorvanPainter>> painters;
  TReader r(aData);
  if (r.Get<uint8_t>() != StoredFormVersion) throw EKorvanHostError("Сохранённые отрисовщики стиля повреждены");
  // A count larger than the bytes can hold stops at the first short read, which throws.
  uint32_t count = r.Get<uint32_t>();
  for (uint32_t p = 0; p < count; ++p) {
    TRef<IKorvanPainter> painter = NewHostPainter(r.Get<int32_t>());
    if (auto* std = dynamic_cast<IKorvanStdPainter*>(painter.Get())) {
      ReadPen(r, *std->Pen());
      ReadBrush(r, *std->Brush());
    } else if (auto* text = dynamic_cast<IKorvanTextPainter*>(painter.Get())) {
      ReadFont(r, *text->Font());
    } else if (auto* symbol = dynamic_cast<THostSymbolPainter*>(painter.Get())) {
      symbol->SetPaintMethod(r.Get<int32_t>());
      symbol->SetPictureZoomScale(r.Get<double>());
      THostPicture& picture = symbol->HostPicture();
      picture.SetMinX(r.Get<double>());
      picture.SetMinY(r.Get<double>());
      picture.SetMaxX(r.Get<double>());
      picture.SetMaxY(r.Get<double>());
      // A count of zero or below reads no figures.
      int32_t figures = r.Get<int32_t>();
      for (int32_t i = 0; i < figures; ++i) {
        TRef<IKorvanFigure> figure = NewFigure(r.Get<int32_t>());
        auto* frame = dynamic_cast<IKorvanFrameFigure*>(figure.Get());
        frame->SetX(r.Get<double>());
        frame->SetY(r.Get<double>());
        frame->SetWidth(r.Get<double>());
        frame->SetHeight(r.Get<double>());
        ReadPen(r, *frame->Pen());
        ReadBrush(r, *frame->Brush());
        if (auto* textFigure = dynamic_cast<IKorvanTextFigure*>(figure.Get())) {
          textFigure->SetAlignment(r.Get<int32_t>());
          textFigure->SetText(r.GetText());
          ReadFont(r, *textFigure->Font());
        }
        // Appended only after all its fields were read, so a failed read never leaves a
        // half-filled figure in the picture.
        picture.FigureList().push_back(figure);
      }
    }
    painters.push_back(painter);
  }
  // A form that ends here has no data block, and its painters keep empty data.
  if (!r.AtEnd()) {
    if (r.Get<uint8_t>() != DataBlockTag) throw EKorvanHostError("Сохранённые отрисовщики стиля повреждены");
    // One text per painter in list order; each passes SetData's Base64 check, and a missing text
    // throws on the short read.
    for (const auto& painter : painters) painter->SetData(r.GetText(), 0);
  }
  // Bytes left after the data block mean the form does not match, so it throws instead of being
  // partly taken.
  if (!r.AtEnd()) throw EKorvanHostError("Сохранённые отрисовщики стиля повреждены");
  return painters;
}

