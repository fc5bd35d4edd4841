// qshell's screen: the terminal's alternate screen, cleared, with the object's path on the top
// row; given back when the program is done or hands the terminal to a program it waits for.
#pragma once

#include <string_view>

void shellOpenScreen(std::u16string_view topRow);
void shellCloseScreen();
