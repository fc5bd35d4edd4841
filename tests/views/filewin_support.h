// A file window on the headless console: one directory T:\Files with a given list of files, its
// file list built and the pane's window laid out enlarged (or small under the tree), and readers
// for the cursor slot and the golden screens kept in tests/views/golden.
#pragma once

#include <string>
#include <vector>

#include "views_support.h"

class FileWindowTest : public ViewTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A screen of cols x rows in display mode `mode`, split or not, whose current directory holds
  // `files`; the list built and laid out, nothing drawn yet.
  void openFiles(SHORT cols, SHORT rows, WORD mode, bool split, const std::vector<model_test::FileSpec>& files,
                 bool treeVisible = false);
  // n files named "f00000.dat", "f00001.dat", ...
  static std::vector<model_test::FileSpec> numbered(int n);
  // The name (without the tag cell and trailing blanks) of list entry i as the window shows it,
  // and the text of the slot the bar covers.
  std::u16string listName(LONG i);
  std::u16string barText();
  // The screen rows first..last, every row cut to `width` cells, joined by line breaks.
  std::u16string screenText(WORD first, WORD last, int width);
  // Compares text with the golden file `name` (QDR_UPDATE_GOLDEN=1 writes it instead).
  void expectGolden(const std::string& name, const std::u16string& text);

  SUBDIRINFO* dir = nullptr;

 private:
  // Screen settings the fixture changes, put back for the tests that follow.
  struct Saved {
    WCHAR track, thumb, first, last;
    WORD dateFormat;
    int clock12;
    DWORD kilo;
    char group, thousands;
    BYTE tagN, tagG, dmNormal;
  } saved_{};
};
