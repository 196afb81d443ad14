#pragma once
// Shared pieces of the dialog tests: the application object, and seams that answer modal forms and
// message boxes in place of a user while recording what was shown.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "Libraries/CoordinateSystems/Dialogs/FormUtils.h"

// Answers every message box with a fixed button and keeps "caption|text" of each; restores the
// handler before it on destruction.
class TMessageBoxSpy {
public:
  explicit TMessageBoxSpy(int anAnswer = IDOK) {
    FBefore = SetAppMessageBoxHandler([this, anAnswer](const std::string& aText, const std::string& aCaption, int aFlags) {
      FTexts.push_back(aText);
      FCaptions.push_back(aCaption);
      FFlags.push_back(aFlags);
      return anAnswer;
    });
  }
  ~TMessageBoxSpy() { SetAppMessageBoxHandler(std::move(FBefore)); }

  std::vector<std::string> FTexts;
  std::vector<std::string> FCaptions;
  std::vector<int> FFlags;

private:
  TAppMessageBoxHandler FBefore;
};

// Runs every modal form through aRunner (which plays the user and answers the modal result); restores
// the real modal loop on destruction.
class TModalScope {
public:
  explicit TModalScope(TModalFormRunner aRunner) : FBefore(SetModalFormRunner(std::move(aRunner))) {}
  ~TModalScope() { SetModalFormRunner(std::move(FBefore)); }

private:
  TModalFormRunner FBefore;
};

// The child of aForm with the object name aName, as T; fails the test when missing.
template <class T> T* Child(QObject& aForm, const char* aName) {
  T* child = aForm.findChild<T*>(QString::fromLatin1(aName));
  if (!child) throw std::runtime_error(std::string("no child ") + aName);
  return child;
}
