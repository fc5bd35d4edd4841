/*
 * Defines the program's one hook table, constant-initialized to nulls before any dynamic
 * initializer runs.
 */
#include "search/uphooks.h"

SEARCHUPHOOKS gSearchUpHooks;
