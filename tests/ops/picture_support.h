// Pictures of what a read-only command must leave as it was: the files below a host folder and the
// logged model of a volume, each as one comparable value.
#pragma once

#include <map>
#include <string>

struct DISKINFO;

namespace ops_test {

// Every file and folder below a host path with its kind, mode, size, written time and contents.
std::map<std::string, std::string> hostPicture(const std::string& root);
// The logged model of a volume: each node's path, read state and its files' names, sizes and stamps.
std::string modelPicture(DISKINFO* pdi);

}  // namespace ops_test
