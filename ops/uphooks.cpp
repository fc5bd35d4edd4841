/*
 * Holds the single hook table, with all entries null at start.
 */
#include "ops/uphooks.h"

OPSUPHOOKS gOpsUpHooks;
