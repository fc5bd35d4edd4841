// The model's test support (synthetic volumes and the recount checker) for the command tests.
#include "core/model_support.cpp"
