#pragma once
// Painters of host styles (standard pen and brush, text, symbol with a picture of figures) and their
// stored form, kept so that every value set can be read back.

#include <string>
#include <string_view>
#include <vector>

#include "platform/korvan/Korvan_TLB.h"

class THostPen : public TRefObject, public IKorvanPen {
public:
  int32_t Style() override { return FStyle; }
  void SetStyle(int32_t aStyle) override { FStyle = aStyle; }
  double Width() override { return FWidth; }
  void SetWidth(double aWidth) override { FWidth = aWidth; }
  double WidthScale() override { return FWidthScale; }
  void SetWidthScale(double aScale) override { FWidthScale = aScale; }
  int32_t Color() override { return FColor; }
  void SetColor(int32_t aColor) override { FColor = aColor; }

private:
  int32_t FStyle = 0;
  double FWidth = 0;
  double FWidthScale = 0;
  int32_t FColor = 0;
};

class THostBrush : public TRefObject, public IKorvanBrush {
public:
  int32_t Style() override { return FStyle; }
  void SetStyle(int32_t aStyle) override { FStyle = aStyle; }
  int32_t BackColor() override { return FBackColor; }
  void SetBackColor(int32_t aColor) override { FBackColor = aColor; }
  int32_t HatchColor() override { return FHatchColor; }
  void SetHatchColor(int32_t aColor) override { FHatchColor = aColor; }
  int32_t Transparency() override { return FTransparency; }
  void SetTransparency(int32_t aTransparency) override { FTransparency = aTransparency; }

private:
  int32_t FStyle = 0;
  int32_t FBackColor = 0xFFFFFF;
  int32_t FHatchColor = 0;
  int32_t FTransparency = 0;
};

class THostFont : public TRefObject, public IKorvanFont {
public:
  std::string Name() override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  int32_t Size() override { return FSize; }
  void SetSize(int32_t aSize) override { FSize = aSize; }

private:
  std::string FName = "Arial";
  int32_t FSize = 10;
};

// The painters of a style in their stored form, and back; a damaged form raises EKorvanHostError.
std::string WritePainters(const std::vector<TRef<IKorvanPainter>>& aPainters);
std::vector<TRef<IKorvanPainter>> ReadPainters(std::string_view aData);

// A new painter of a kind (standard, text or symbol); other kinds raise.
TRef<IKorvanPainter> NewHostPainter(int32_t aKind);

// The painters of a style as a collection.
class THostPainters : public TRefObject, public IKorvanPainters {
public:
  explicit THostPainters(std::vector<TRef<IKorvanPainter>>& aPainters, TRef<IInterface> anOwner)
      : FPainters(aPainters), FOwner(std::move(anOwner)) {}

  int32_t Count() override { return static_cast<int32_t>(FPainters.size()); }
  TRef<IKorvanPainter> Item(int32_t anIndex) override;
  TRef<IKorvanPainter> Add(int32_t aKind) override;

private:
  std::vector<TRef<IKorvanPainter>>& FPainters;
  TRef<IInterface> FOwner; // keeps the vector's owner alive
};
