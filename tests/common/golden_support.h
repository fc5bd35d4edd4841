// Golden screens: texts kept in tests/<folder>/golden/ and compared with what a test drew.
#pragma once

#include <string>

// Compares text with the golden file tests/<folder>/golden/<name>.txt (QDR_UPDATE_GOLDEN=1 writes
// it instead).
void expectGoldenText(const std::string& folder, const std::string& name, const std::u16string& text);
